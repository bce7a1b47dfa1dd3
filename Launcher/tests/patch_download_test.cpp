// The patch download against a local HTTPS server (tests/peers/patch_server.py) with a test CA
// and a test signing key, both made here with the openssl command line.
// test-libs: PkgConfig::SODIUM
#include "game_launch.h"
#include "launcher.h"
#include "launcher_dlg.h"
#include "launcher_msg.h"
#include "launcher_test_app.h"
#include "peer_process.h"
#include "patch_download.h"
#include "server_dlg.h"

#include "core/appdirs.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <sodium.h>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string fileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

class PatchServer : public PeerProcess {
public:
    PatchServer(const fs::path& root, const fs::path& cert, const fs::path& key)
        : PeerProcess({VY7_PYTHON, VY7_SOURCE_DIR "/tests/peers/patch_server.py", "--root", root.string(), "--cert",
                       cert.string(), "--key", key.string(), "--lifetime", "120"})
    {
    }
};

struct Shown {
    std::u16string text;
    LauncherColour colour;
};

class PatchDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        keys = fs::temp_directory_path() / ("launcher_patch_keys_" + std::to_string(getpid()));
        fs::remove_all(keys);
        fs::create_directories(keys / "files");
        const std::string k = keys.string();
        std::ofstream(keys / "ext.cnf") << "subjectAltName=IP:127.0.0.1\n";
        ready = sh("cd " + k + " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key"
                   " -out ca.pem -days 2 -subj /CN=WendropTestCA") &&
                sh("cd " + k + " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key"
                   " -out server.csr -subj /CN=127.0.0.1") &&
                sh("cd " + k + " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                   " -out server.pem -days 2 -extfile ext.cnf") &&
                sh("cd " + k + " && openssl genpkey -algorithm ed25519 -out sign.pem") &&
                sh("cd " + k + " && openssl genpkey -algorithm ed25519 -out other.pem") &&
                sh("cd " + k + " && openssl pkey -in sign.pem -pubout -outform DER -out sign.der");
        // The patch: a script that notes where it ran; and a copy signed by another key.
        const std::string script = "#!/bin/sh\nprintf 'ran %s\\n' \"$(pwd)\" >> '" + (keys / "ran.txt").string() + "'\n" +
                                   std::string(300000, '#') + "\n";
        for (const char* name : {"update.exe", "wrong.exe", "update.exe.txt"}) {
            std::ofstream(keys / "files" / name, std::ios::binary) << script;
            const char* key = std::string(name) == "wrong.exe" ? "other.pem" : "sign.pem";
            ready = ready && sh("cd " + k + "/files && openssl pkeyutl -sign -rawin -inkey ../" + key + " -in " + name +
                                " -out " + name + ".sig");
        }
        const std::string der = fileText(keys / "sign.der");
        if (der.size() >= 32) {
            static const char hex[] = "0123456789abcdef";
            for (unsigned char c : der.substr(der.size() - 32))
                publicKey += std::string{hex[c >> 4], hex[c & 15]};
        }
    }
    static void TearDownTestSuite() { fs::remove_all(keys); }

    void SetUp() override
    {
        ASSERT_TRUE(ready) << "the openssl command line made no test keys";
        launcherTestApp();
        setenv("VY7_CA_FILE", (keys / "ca.pem").c_str(), 1);
        setenv("VY7_PATCH_PUBLIC_KEY", publicKey.c_str(), 1);
        setenv("VY7_MSGBOX_ANSWER", "ok", 1);
        opened = keys / "opened.txt";
        const fs::path opener = keys / "opener.sh";
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        setenv("VY7_URL_OPENER", opener.c_str(), 1);
        fs::remove(opened);
        fs::remove(keys / "ran.txt");
        shared = keys / "shared";
        fs::create_directories(shared);
        appWorkDataDir = shared.string();
        savedDir = fs::current_path();
        launcherFlags = patchIdle;
        nurlUpdateClock64();
        launcherStatusObserver = [this](const std::u16string& t, LauncherColour c) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back({t, c});
        };
        server = std::make_unique<PatchServer>(keys / "files", keys / "server.pem", keys / "server.key");
        ASSERT_NE(server->port(), 0);
    }
    void TearDown() override
    {
        server.reset();
        launcherStatusObserver = nullptr;
        fs::current_path(savedDir);
        unsetenv("VY7_CA_FILE");
        unsetenv("VY7_PATCH_PUBLIC_KEY");
        unsetenv("VY7_URL_OPENER");
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
    std::string url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(server->port()) + path;
    }
    // The server answers an update for `address`; the dialog runs until it ends by itself, or
    // until `until` says so (60 s at most).
    int download(const std::string& address, uint32_t kind = 2, uint32_t run = 1,
                 std::function<bool(CWendropDlg&)> until = nullptr)
    {
        appLaunch = AuthLaunch{};
        appLaunch.flag = 0;
        std::snprintf(appLaunch.text, sizeof appLaunch.text, "%s", address.c_str());
        appLaunch.textLength = int32_t(address.size());
        appLaunch.port = kind;
        appLaunch.valueE = run;
        CWendropDlg d;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &d, [&] {
            maxProgress = std::max(maxProgress, d.progress()->value());
            if (until && until(d))
                d.reject();
        });
        QTimer::singleShot(0, &d, [&] {
            BeginPatchDownload();
            tick.start(5);
        });
        QTimer::singleShot(60000, &d, [&] { d.reject(); });
        const int result = d.DoModal();
        return result;
    }
    // The numbers of the messages shown, in order (a formatted one by the text before its first value).
    std::vector<int> numbers()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<int> out;
        for (const Shown& s : seen)
            for (int n = 0; n < LAUNCHER_MESSAGE_COUNT; ++n) {
                // The formatted ones by their English words before the first value.
                const std::u16string m = GetLocalizedMessage(n);
                const size_t head = n == 7 ? 19 : n == 8 ? 11 : n == 12 ? 23 : 0;
                if (s.text == m || (head > 0 && s.text.compare(0, head, m, 0, head) == 0)) {
                    if (out.empty() || out.back() != n || n != 8)
                        out.push_back(n);
                    break;
                }
            }
        return out;
    }
    bool shown(int message)
    {
        const std::vector<int> n = numbers();
        return std::find(n.begin(), n.end(), message) != n.end();
    }
    // The opener runs on its own: its line is waited for (10 s at most) when one is expected.
    std::string openedPages(const std::string& expected = "")
    {
        for (int i = 0; i < 1000 && !expected.empty() && fileText(opened) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fileText(opened);
    }

    static inline fs::path keys;
    static inline bool ready = false;
    static inline std::string publicKey;
    fs::path opened, shared, savedDir;
    std::unique_ptr<PatchServer> server;
    std::mutex mutex;
    std::vector<Shown> seen;
    int maxProgress = 0;
};

} // namespace

// A signed patch: fetched with progress, run from its private folder in the shared working
// folder, and the launcher closes.
TEST_F(PatchDownload, ASignedPatchRunsAndTheLauncherCloses)
{
    for (const char* path : {"/ok/update.exe", "/redirect/update.exe"}) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.clear();
        }
        fs::remove(keys / "ran.txt");
        maxProgress = 0;
        EXPECT_EQ(download(url(path)), QDialog::Rejected) << path; // the quit timer
        EXPECT_EQ(numbers(), (std::vector<int>{16, 1, 9, 12, 8, 7, 3, 5})) << path;
        EXPECT_EQ(maxProgress, 100) << path;
        for (int i = 0; i < 500 && fileText(keys / "ran.txt").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(fileText(keys / "ran.txt"), "ran " + shared.string() + "\n") << path;
        EXPECT_FALSE(downloadActive.load());
        EXPECT_TRUE(launcherFlags.load() & patchIdle);
        EXPECT_TRUE(PatchFolder().empty()); // the saved patch is gone again
        EXPECT_EQ(openedPages(), "");
    }
}

// Never run: unsigned, signed by another key, changed on the way. The dialog stays with message 4.
TEST_F(PatchDownload, AFileWhoseSignatureDoesNotCheckIsNeverRun)
{
    for (const char* path : {"/unsigned/update.exe", "/ok/wrong.exe", "/corrupt/update.exe"}) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.clear();
        }
        const int result = download(url(path), 2, 1, [this](CWendropDlg&) { return shown(4); });
        EXPECT_EQ(result, QDialog::Rejected);
        const std::vector<int> n = numbers();
        ASSERT_GE(n.size(), 3u) << path;
        EXPECT_EQ(std::vector<int>(n.end() - 3, n.end()), (std::vector<int>{7, 3, 4})) << path;
        EXPECT_EQ(seen.back().colour, STATUS_RED);
        EXPECT_FALSE(fs::exists(keys / "ran.txt")) << path;
        EXPECT_EQ(openedPages(), "") << path;
        EXPECT_TRUE(PatchFolder().empty()) << path;
    }
}

// Refusals with their message and support page.
TEST_F(PatchDownload, BrokenDownloadsAreRefusedWithTheirPage)
{
    struct Row {
        std::string address;
        uint32_t kind;
        int message; // -1: none
        const char* page;
    };
    const std::string plain = "http://127.0.0.1:" + std::to_string(server->port()) + "/ok/update.exe";
    const Row rows[] = {
        {url("/short/update.exe"), 2, 6, "/support?error=nopatch"},
        {url("/nolength/update.exe"), 2, 6, "/support?error=ftpconnect"},
        {url("/zero/update.exe"), 2, 6, "/support?error=ftpconnect"},
        {url("/missing/update.exe"), 2, 11, "/support?error=ftpconnect"},
        {plain, 2, 11, "/support?error=ftpconnect"},
        {url("/tohttp/update.exe"), 2, 11, "/support?error=ftpconnect"},
        {url("/refused/update.exe"), 2, 11, "/support?error=ftpconnect"},
        {url("/emptylocation/update.exe"), 2, 11, "/support?error=ftpconnect"},
        {url("/ok/update.exe.txt"), 2, -1, "/support?error=nopatch"},
        {url("/ok/.exe"), 2, -1, "/support?error=nopatch"},
        {"", 2, -1, "/support?error=nopatch"},
        {url("/ok/update.exe"), 0, -1, "/support?error=nopatch"},
    };
    for (const Row& r : rows) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen.clear();
        }
        fs::remove(opened);
        EXPECT_EQ(download(r.address, r.kind), QDialog::Rejected) << r.address;
        const std::string page = "https://www" + currentWebSuffix + r.page + "\n";
        EXPECT_EQ(openedPages(page), page) << r.address;
        const std::vector<int> n = numbers();
        if (r.message >= 0) {
            ASSERT_FALSE(n.empty());
            EXPECT_EQ(n.back(), r.message) << r.address;
        } else {
            EXPECT_EQ(n, (std::vector<int>{16, 1})) << r.address;
        }
        EXPECT_FALSE(shown(7)) << r.address;
        EXPECT_FALSE(fs::exists(keys / "ran.txt")) << r.address;
        EXPECT_FALSE(downloadActive.load());
        EXPECT_TRUE(launcherFlags.load() & patchIdle);
        EXPECT_TRUE(PatchFolder().empty()) << r.address; // nothing left behind
    }
}

// Patch kind 1: the text is a page to open instead.
TEST_F(PatchDownload, KindOneOpensTheTextAsAPage)
{
    EXPECT_EQ(download("https://www.quillon.example/patchnotes", 1), QDialog::Rejected);
    EXPECT_EQ(openedPages("https://www.quillon.example/patchnotes\n"), "https://www.quillon.example/patchnotes\n");
}

// Closing the launcher during a download cancels it.
TEST_F(PatchDownload, QuittingDuringADownloadCancelsIt)
{
    bool quit = false;
    const int result = download(url("/slow/update.exe"), 2, 1, [&](CWendropDlg&) {
        if (!quit && shown(8)) {
            quit = true;
            std::thread([] { QuitLauncher(); }).detach();
        }
        return false;
    });
    EXPECT_EQ(result, QDialog::Rejected);
    // The rate comes from the time since the download began.
    bool rate = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const Shown& s : seen)
            rate = rate || (s.text.rfind(u"Downloaded ", 0) == 0 && s.text.find(u"@ 0.00Mb/s") == std::u16string::npos);
    }
    EXPECT_TRUE(rate);
    EXPECT_TRUE(shown(2));
    EXPECT_FALSE(shown(7));
    EXPECT_FALSE(downloadActive.load());
    EXPECT_FALSE(fs::exists(keys / "ran.txt"));
}

TEST(PatchSignature, OnlyAValidSignatureOfTheWholeFileByTheKey)
{
    unsigned char pk[32], sk[64];
    ASSERT_EQ(sodium_init() < 0, false);
    crypto_sign_keypair(pk, sk);
    char hex[65];
    sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
    const fs::path file = fs::temp_directory_path() / ("launcher_sig_" + std::to_string(getpid()));
    const std::string data = "patch bytes";
    std::ofstream(file, std::ios::binary) << data;
    unsigned char sig[64];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(), sk);
    const int fd = open(file.c_str(), O_RDONLY);
    EXPECT_TRUE(PatchSignatureValid(fd, sig, 64, hex));
    EXPECT_FALSE(PatchSignatureValid(fd, sig, 63, hex));
    EXPECT_FALSE(PatchSignatureValid(fd, sig, 64, ""));
    EXPECT_FALSE(PatchSignatureValid(fd, sig, 64, std::string(hex).substr(0, 62)));
    sig[10] ^= 1;
    EXPECT_FALSE(PatchSignatureValid(fd, sig, 64, hex));
    close(fd);
    fs::remove(file);
}
