// The launcher's patch download of a 64 MiB file from a local HTTPS server (tests/peers/
// patch_server.py, a test CA made with the openssl command line), stepped as its timer steps it
// with no dialog (so no status pause), beside a bare libcurl transfer of the same file to a
// file in the same run. Goal: within 1.2x. The peak memory the download adds is reported
// ("peak_kib"): its 512 KiB read buffer and a constant.
// bench-libs: launcher_lib PkgConfig::CURL
#include "game_launch.h"
#include "patch_download.h"

#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Server {
    fs::path dir;
    pid_t pid = -1;
    unsigned port = 0;
    bool ok = false;

    Server()
    {
        dir = fs::temp_directory_path() / ("bench_patch_" + std::to_string(getpid()));
        fs::create_directories(dir / "files");
        const std::string d = dir.string();
        std::ofstream(dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        ok = std::system(("cd " + d + " && openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=BenchCA"
                          " >/dev/null 2>&1 && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1"
                          " >/dev/null 2>&1 && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                          " -out server.pem -days 2 -extfile ext.cnf >/dev/null 2>&1")
                             .c_str()) == 0;
        {
            std::ofstream f(dir / "files" / "update.exe", std::ios::binary);
            std::string block(1 << 20, 'p');
            for (int i = 0; i < 64; ++i) {
                block[0] = char(i);
                f << block;
            }
        }
        int fds[2];
        if (!ok || pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            const std::string root = (dir / "files").string(), cert = (dir / "server.pem").string(),
                              key = (dir / "server.key").string();
            execlp("python3", "python3", VY7_SOURCE_DIR "/tests/peers/patch_server.py", "--root", root.c_str(), "--cert",
                   cert.c_str(), "--key", key.c_str(), "--lifetime", "3600", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        FILE* in = fdopen(fds[0], "r");
        ok = in && fscanf(in, "PORT %u", &port) == 1;
        setenv("VY7_CA_FILE", (dir / "ca.pem").c_str(), 1);
    }
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(dir);
    }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port) + "/ok/update.exe"; }
};

Server& server()
{
    static Server s;
    return s;
}

long peakKib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_PatchDownload(benchmark::State& state)
{
    Server& s = server();
    if (!s.ok) {
        state.SkipWithError("no HTTPS server");
        return;
    }
    static const bool opened = [] {
        dmsOpen(0, nullptr);
        return true;
    }();
    (void)opened;
    const long before = peakKib();
    for (auto _ : state) {
        appLaunch = AuthLaunch{};
        std::snprintf(appLaunch.text, sizeof appLaunch.text, "%s", s.url().c_str());
        appLaunch.port = 2;
        appLaunch.valueE = 1;
        BeginPatchDownload();
        while (downloadActive && downloadState != Run)
            if (PumpPatchDownload() <= 0)
                break;
        if (downloadState != Run || bytesReceived != 64u << 20)
            state.SkipWithError("the download did not complete");
        downloadState = Idle; // not run: the saved file goes with the download
        CloseDownload();
    }
    state.counters["peak_kib"] = double(peakKib() - before);
    state.SetBytesProcessed(int64_t(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_PatchDownload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

size_t toFile(char* data, size_t size, size_t count, void* user)
{
    return fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

void BM_BareCurl(benchmark::State& state)
{
    Server& s = server();
    if (!s.ok) {
        state.SkipWithError("no HTTPS server");
        return;
    }
    const std::string ca = (s.dir / "ca.pem").string();
    const std::string out = (s.dir / "bare.bin").string();
    for (auto _ : state) {
        FILE* f = fopen(out.c_str(), "wb");
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_URL, s.url().c_str());
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, f);
        if (curl_easy_perform(c) != CURLE_OK)
            state.SkipWithError("bare transfer failed");
        curl_easy_cleanup(c);
        fclose(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (64 << 20));
}
BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
