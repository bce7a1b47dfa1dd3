#pragma once
// A server link against our voice server (tests/peers/voice_server.py) and DNS responder: the
// test certificates (made once per program by the openssl command line), a published context
// in a temporary home, and a link whose callbacks and signals are recorded.
#include <QSslConfiguration>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "peer_process.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {

// The folder of the test certificates; empty when they could not be made.
inline QString certFolder()
{
    // A static object, not a leaked one: its folder goes when the test program ends.
    static QTemporaryDir dir;
    static const bool made = [] {
        PeerProcess maker("voice_server.py", {"certs", dir.path().toStdString()});
        if (!maker.waitFor("CERTS", nullptr, 60000))
            dir.remove();
        return true;
    }();
    (void)made;
    return dir.isValid() && QFileInfo::exists(dir.filePath(QStringLiteral("ca.pem"))) ? dir.path() : QString();
}
inline std::string cert(const char* name) { return (certFolder() + QLatin1Char('/') + QLatin1String(name)).toStdString(); }

// Our DNS responder with a zone, named to the resolver for the scope.
class DnsResponder {
public:
    explicit DnsResponder(const std::string& zoneJson)
    {
        const std::string zone = dir_.filePath(QStringLiteral("zone.json")).toStdString();
        std::ofstream(zone) << zoneJson;
        // The responder takes port 53 (all the resolver asks) on a loopback address of its own
        // choosing, one no other test holds, and names it.
        auto peer = std::make_unique<PeerProcess>("dns_responder.py", std::vector<std::string>{"--zone", zone});
        std::string line;
        if (peer->waitFor("READY ", &line, 20000)) {
            peer_ = std::move(peer);
            env_ = std::make_unique<ScopedEnv>("VY7_VOICE_DNS_SERVER", line.substr(6).c_str());
        }
    }
    bool ready() const { return peer_ != nullptr; }
    PeerProcess& peer() { return *peer_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<PeerProcess> peer_;
    std::unique_ptr<ScopedEnv> env_;
};

// The voice server on 127.0.0.1 (or --host), serving `chain` with `key`, on a port the kernel
// chose (for each address it holds).
class VoiceServer : public PeerProcess {
public:
    explicit VoiceServer(const char* chain = "server-chain.pem", const char* key = "server.key",
                         std::vector<std::string> extra = {})
        : PeerProcess("voice_server.py", args(chain, key, std::move(extra)))
    {
        std::string line;
        if (waitFor("PORT ", &line, 20000))
            port = uint16_t(std::stoi(line.substr(5)));
    }
    uint16_t port = 0;

private:
    static std::vector<std::string> args(const char* chain, const char* key, std::vector<std::string> extra)
    {
        std::vector<std::string> all = {"serve", "--cert", cert(chain), "--key", cert(key)};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
};

// A link started on host:port, every callback and signal recorded.
class RecordedLink {
public:
    RecordedLink(const QString& host, uint16_t port, const QString& user = QStringLiteral("amy_5150"),
                 const QString& password = QStringLiteral("secret-pass1"), bool start = true)
        : link(std::make_shared<ServerLink>())
    {
        link->messageCallback = [this](ServerLinkEvent* event) {
            std::lock_guard<std::mutex> hold(lock);
            if (!event) {
                ++ends;
            } else {
                events.push_back({event->type, event->payload});
                if (onMessage)
                    onMessage(event->type);
            }
            delete event;
        };
        QObject::connect(link.get(), &ServerLink::error, [this](QAbstractSocket::SocketError e, const QString& r) {
            note("error " + std::to_string(int(e)) + " " + r.toStdString());
        });
        QObject::connect(link.get(), &ServerLink::disconnected,
                         [this](QAbstractSocket::SocketError e, const QString& r) {
                             note("disconnected " + std::to_string(int(e)) + " " + r.toStdString());
                         });
        QObject::connect(link.get(), &ServerLink::connected, [this] { note("connected"); });
        link->setConnectionInfo(host, port, user, password);
        if (start)
            link->start();
    }
    ~RecordedLink()
    {
        link->requestDisconnect();
        link->wait();
    }

    void note(const std::string& text)
    {
        std::lock_guard<std::mutex> hold(lock);
        signalsSeen.push_back(text);
    }
    int endCount()
    {
        std::lock_guard<std::mutex> hold(lock);
        return ends;
    }
    bool saw(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& s : signalsSeen)
            if (s.compare(0, prefix.size(), prefix) == 0)
                return true;
        return false;
    }
    int countSignals(const std::string& prefix)
    {
        std::lock_guard<std::mutex> hold(lock);
        int n = 0;
        for (const std::string& s : signalsSeen)
            n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    std::vector<unsigned> types()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<unsigned> out;
        for (const auto& e : events)
            out.push_back(e.first);
        return out;
    }
    // The run ended: its one null callback came (and a second would have had time to).
    bool waitEnd(int limitMs = 30000)
    {
        if (!pumpUntil([&] { return endCount() > 0; }, limitMs))
            return false;
        return link->wait(20000);
    }
    bool waitConnected(int limitMs = 30000)
    {
        return pumpUntil([&] { return saw("connected") || endCount() > 0; }, limitMs) && saw("connected");
    }

    std::shared_ptr<ServerLink> link;
    std::mutex lock;
    std::vector<std::pair<unsigned, QByteArray>> events;
    std::vector<std::string> signalsSeen;
    std::function<void(unsigned)> onMessage; // on the link's thread, under `lock`
    int ends = 0;
};

// A context in a temporary home, the test CA as the system's trust store, our DNS responder.
struct LinkEnvironment {
    TempHome home;
    ScopedEnv certFile{"SSL_CERT_FILE", cert("ca.pem").c_str()};
    ScopedEnv certDir{"SSL_CERT_DIR", (certFolder() + QStringLiteral("/none")).toUtf8().constData()};
    PublishedContext context;
    DnsResponder dns{R"({
      "a": {"voice.test": ["127.0.0.1"], "dual.test": ["127.0.0.1"], "silent.test": ["127.0.0.1"],
            "split.test": ["127.0.0.1"], "refuse.test": ["127.0.0.1"], "other.test": ["127.0.0.1"],
            "slow.test": ["127.0.0.1"]},
      "aaaa": {"dual.test": ["::1"], "silent.test": ["::1"], "split.test": ["::1"]},
      "delay": {"slow.test": 40}
    })"};
    bool ready() const { return dns.ready() && !certFolder().isEmpty(); }
};

} // namespace zuzodu::test
