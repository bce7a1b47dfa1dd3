// Voice server links made and connected, 200 in a row, against as many bare QSslSocket
// handshakes with the same server (tests/peers/voice_server.py, our test certificates), in one
// run. The goal is within 2 times the bare handshakes. Both sockets carry the process's roots
// (the link's filtered list, built once) and the test root; a link adds its thread, the
// resolver's SRV question (to our DNS responder), the per-link cipher set-up, the system check
// of the chain, the store's opening and closing and the Version and Authenticate messages.
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"

namespace {

// Times 200 full voice links and 200 bare TLS handshakes against one local server process. The
// first call of setup() makes the certificates, starts a DNS responder and the server as child
// processes, and publishes a client context; both benchmarks then share that state. Environment
// variables carry the temporary home, the test root and the DNS address to the code under test, so
// they are set before the context exists. If a peer does not come up, ok stays false and both
// benchmarks skip.
constexpr int kLinks = 200;

// A peer's first line (its port or readiness), the peer left running.
struct Peer {
    pid_t pid = -1;
    FILE* out = nullptr;
    int in = -1;
    std::string first;
    // Blocks until the child prints a line or closes its output. On a failed pipe, fork or start,
    // first stays empty, which callers take as not ready.
    explicit Peer(const std::string& args)
    {
        int toPeer[2], fromPeer[2];
        if (pipe(toPeer) || pipe(fromPeer))
            return;
        pid = fork();
        if (pid == 0) {
            dup2(toPeer[0], 0);
            dup2(fromPeer[1], 1);
            close(toPeer[1]);
            close(fromPeer[0]);
            execl("/bin/sh", "sh", "-c", args.c_str(), static_cast<char*>(nullptr));
            // Ends the child at once if exec fails, without running the parent's exit handlers or
            // flushing its copied buffers.
            _exit(127);
        }
        close(toPeer[0]);
        // The parent must drop its copy of the write end; otherwise fgets would never see end of
        // file from a child that died silently.
        close(fromPeer[1]);
        in = toPeer[1];
        out = fdopen(fromPeer[0], "r");
        char line[512] = {};
        if (out && fgets(line, sizeof line, out))
            first = line;
    }
    ~Peer()
    {
        // Closing the pipe gives the child end of file on its standard input before the signal
        // follows.
        if (in >= 0)
            close(in);
        // The test matters: pid is -1 when nothing was started, and kill(-1) would signal every
        // process this user may signal. waitpid then reaps the child.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out)
            fclose(out);
    }
};

struct Setup {
    QTemporaryDir home;
    QString certs;
    std::unique_ptr<Peer> dns, server;
    uint16_t port = 0;
    std::unique_ptr<zuzodu::VoiceClientContext> context;
    bool ok = false;

    Setup()
    {
        // Static because QCoreApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "bench_zuzodu_link";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        setenv("HOME", qPrintable(home.path()), 1);
        setenv("XDG_DATA_HOME", qPrintable(home.path() + "/data"), 1);
        certs = home.path() + "/certs";
        const std::string python = VY7_PYTHON, peers = VY7_SOURCE_DIR "/tests/peers/";
        if (system((python + " " + peers + "voice_server.py certs " + certs.toStdString() + " >/dev/null").c_str()) != 0)
            return;
        // Set once the certificates exist and before any TLS use, since the list of roots is built
        // only once.
        setenv("SSL_CERT_FILE", qPrintable(certs + "/ca.pem"), 1);
        QFile zone(home.path() + "/zone.json");
        zone.open(QIODevice::WriteOnly);
        zone.write("{}");
        zone.close();
        // Tries loopback addresses in turn and keeps the first responder whose line starts with
        // READY. A refused one is ended by reset(), so dns is null if all three fail.
        for (const char* address : {"127.0.0.2", "127.0.0.53", "127.0.0.77"}) {
            dns = std::make_unique<Peer>(python + " " + peers + "dns_responder.py --bind " + address + " --zone " +
                                         zone.fileName().toStdString() + " 2>/dev/null");
            if (dns->first.rfind("READY", 0) == 0) {
                setenv("VY7_VOICE_DNS_SERVER", address, 1);
                break;
            }
            dns.reset();
        }
        server = std::make_unique<Peer>(python + " " + peers + "voice_server.py serve --cert " + certs.toStdString() +
                                        "/server-chain.pem --key " + certs.toStdString() + "/server.key");
        // Skips the five characters of the prefix: "PORT 40123" gives 40123. Without that line
        // port stays 0 and ok becomes false.
        if (server->first.rfind("PORT ", 0) == 0)
            port = uint16_t(std::atoi(server->first.c_str() + 5));
        context = std::make_unique<zuzodu::VoiceClientContext>();
        zuzodu::VoiceClientContext::publish(context.get());
        ok = dns && port;
    }
};

Setup& setup()
{
    // Held by a pointer that is not deleted, so the context and the application object are not
    // torn down during static destruction.
    static Setup* s = new Setup;
    return *s;
}

// Polls done while running this thread's Qt events, and gives up after 30 seconds. The 200
// microsecond sleep limits how finely a link's time is resolved.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void BM_ServerLinksToConnected(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no peers");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kLinks; ++i) {
            zuzodu::ServerLink link;
            // Atomic because the connect call names no receiver, so its lambda runs in whichever
            // thread emits the signal.
            std::atomic<bool> connected{false}, ended{false};
            QObject::connect(&link, &zuzodu::ServerLink::connected, [&] { connected = true; });
            link.messageCallback = [&](zuzodu::ServerLinkEvent* event) {
                // A null event marks the end of the link. Other events belong to the callback,
                // which deletes them; deleting null does nothing.
                if (!event)
                    ended = true;
                delete event;
            };
            link.setConnectionInfo(QStringLiteral("127.0.0.1"), s.port, QStringLiteral("bench_1"),
                                   QStringLiteral("bench-passwd"));
            link.start();
            // Waiting for either flag lets a refused link fail at once instead of after 30
            // seconds.
            if (!spinUntil([&] { return connected || ended; }) || !connected)
                state.SkipWithError("link did not connect");
            link.requestDisconnect();
            // The link must have finished before the block ends, because its callbacks write to
            // the two local flags. This shutdown is part of the measured time.
            link.wait();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}
BENCHMARK(BM_ServerLinksToConnected)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BareTlsHandshakes(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no peers");
        return;
    }
    QFile caFile(s.certs + "/ca.pem");
    caFile.open(QIODevice::ReadOnly);
    const QList<QSslCertificate> ca = QSslCertificate::fromDevice(&caFile);
    for (auto _ : state) {
        for (int i = 0; i < kLinks; ++i) {
            QSslSocket socket;
            // The process's roots as a link's socket has them, plus the test root.
            QSslConfiguration config = socket.sslConfiguration();
            // Adds to the default list instead of replacing it, so the socket also carries the
            // process's roots.
            config.addCaCertificates(ca);
            socket.setSslConfiguration(config);
            socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), s.port);
            // Blocks without an event loop, with the same 30-second limit as spinUntil.
            if (!socket.waitForEncrypted(30000))
                state.SkipWithError("handshake failed");
            socket.abort();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLinks);
}
// One iteration already covers 200 handshakes, as in the link benchmark, so the framework does not
// search for a count.
BENCHMARK(BM_BareTlsHandshakes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
