// The voice server's name through its DNS answers: a responder on a loopback address of its own
// (port 53, the only one the resolver asks) answers every question with the input: two bytes of
// flags, the three record counts, then the records, after the question it was asked. However
// the answers read, the look-up ends once, every result has a port and its addresses are real.
// Without the right to port 53 (not root) the target does nothing.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_lookup.h"

namespace {

std::mutex g_answerLock;
std::vector<uint8_t> g_answer;

// The question's end in a query: after the 12-byte header, the name's labels, type and class.
size_t questionEnd(const uint8_t* q, size_t n)
{
    size_t at = 12;
    while (at < n && q[at] != 0) {
        if (q[at] & 0xC0)
            return 0;
        at += 1 + q[at];
    }
    at += 1 + 4;
    return at <= n ? at : 0;
}

void serve(int sock)
{
    uint8_t query[1500];
    for (;;) {
        sockaddr_in from {};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(sock, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 12)
            continue;
        const size_t end = questionEnd(query, size_t(n));
        if (!end)
            continue;
        std::vector<uint8_t> reply(query, query + 2); // its id
        {
            std::lock_guard<std::mutex> hold(g_answerLock);
            std::vector<uint8_t> a = g_answer;
            a.resize(std::max<size_t>(a.size(), 8), 0);
            reply.push_back(uint8_t(a[0] | 0x80)); // a reply
            reply.push_back(a[1]);
            reply.push_back(0);
            reply.push_back(1); // the one question
            reply.insert(reply.end(), a.begin() + 2, a.begin() + 8);
            reply.insert(reply.end(), query + 12, query + end);
            reply.insert(reply.end(), a.begin() + 8, a.end());
        }
        sendto(sock, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
}

// The responder's address, or empty when port 53 can't be had.
std::string startResponder()
{
    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return {};
    srand(unsigned(getpid()));
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Not 127.0.0.1 (real services) nor 127.0.0.53 (the system's stub resolver).
        const std::string address = "127." + std::to_string(rand() % 256) + "." + std::to_string(rand() % 256) + "." +
                                    std::to_string(2 + rand() % 250);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(53);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (bind(sock, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            std::thread(serve, sock).detach();
            return address;
        }
        if (errno == EACCES)
            break;
    }
    close(sock);
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_zuzodu_srv";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    static const std::string responder = startResponder();
    if (responder.empty() || size > 1400)
        return 0;
    static const bool named = (setenv("VY7_VOICE_DNS_SERVER", responder.c_str(), 1), true);
    (void)named;
    {
        std::lock_guard<std::mutex> hold(g_answerLock);
        g_answer.assign(data, data + size);
    }
    zuzodu::HostLookup lookup;
    int ends = 0;
    QEventLoop loop;
    QObject::connect(&lookup, &zuzodu::HostLookup::resolved, &loop, [&] {
        ++ends;
        loop.quit();
    });
    // The resolver's own time-outs bound a look-up whose answers it refuses.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    lookup.startLookup(QStringLiteral("voice.test"), 64738);
    loop.exec();
    // A second end would be queued behind the first: let what is queued run.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    fuzzCheck(ends == 1);
    for (const zuzodu::ResolvedServerRecord& r : lookup.results()) {
        fuzzCheck(r.port != 0);
        for (const zuzodu::HostAddress& a : r.addresses)
            fuzzCheck(a.isValid());
    }
    return 0;
}
