#pragma once
// A server link without a network: its thread runs an event loop, delivers the messages a test
// hands it (in order, on that thread, as a real link does) and records every message the instance
// sends. A test ends its run with `drop` (the server went away) or the owner with
// requestDisconnect; either way the run ends with the one null callback.
#include <QCoreApplication>
#include <QEvent>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_api.h"
#include "zuzodu/src/zuzodu/zuzodu_instance.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"

namespace zuzodu::test {

class ScriptedLink : public ServerLink {
public:
    struct Sent {
        unsigned type;
        std::string bytes;
    };

    // Handed to the callback as soon as the run starts (before the starter's wait, usually).
    std::vector<std::pair<unsigned, std::string>> script;

    void sendMessage(const google::protobuf::Message& message, unsigned type) override
    {
        std::lock_guard<std::mutex> hold(lock_);
        sent_.push_back({type, message.SerializeAsString()});
    }
    void deliver(unsigned type, const google::protobuf::Message& message)
    {
        deliverRaw(type, message.SerializeAsString());
    }
    void deliver(MessageType type, const google::protobuf::Message& message) { deliver(unsigned(type), message); }
    void deliverRaw(unsigned type, const std::string& bytes)
    {
        ++posted_;
        QCoreApplication::postEvent(this, new Deliver(type, bytes));
    }
    // The server ends the connection.
    void drop()
    {
        ++posted_;
        QCoreApplication::postEvent(this, new Deliver(kDrop, std::string()));
    }

    std::vector<Sent> sent()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return sent_;
    }
    // The messages of one type sent so far, parsed.
    template <typename M> std::vector<M> sentOf(MessageType type)
    {
        std::vector<M> out;
        for (const Sent& s : sent()) {
            if (s.type == unsigned(type)) {
                M m;
                m.ParseFromString(s.bytes);
                out.push_back(m);
            }
        }
        return out;
    }
    void clearSent()
    {
        std::lock_guard<std::mutex> hold(lock_);
        sent_.clear();
    }
    // Every delivery so far has been handled.
    bool settle(int limitMs = 10000)
    {
        const unsigned target = posted_.load();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (handled_.load() < target || (isRunning() && !looping_.load())) {
            if (std::chrono::steady_clock::now() > end || !isRunning())
                return handled_.load() >= target;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

protected:
    static constexpr unsigned kDrop = 0xFFFFFFFFu;
    struct Deliver : QEvent {
        Deliver(unsigned type, const std::string& bytes)
            : QEvent(QEvent::Type(QEvent::User + 71))
            , type(type)
            , bytes(bytes)
        {
        }
        unsigned type;
        std::string bytes;
    };

    void run() override
    {
        if (!stopRequested()) {
            for (const auto& [type, bytes] : script)
                handOver(type, bytes);
            looping_ = true;
            exec();
            looping_ = false;
        }
        setSynchronized(false);
        if (messageCallback)
            messageCallback(nullptr);
    }
    void customEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Type(QEvent::User + 71)) {
            auto* d = static_cast<Deliver*>(event);
            if (d->type == kDrop)
                exit(0);
            else
                handOver(d->type, d->bytes);
            ++handled_;
        } else if (event->type() == ServerLinkEvent::kType) {
            if (static_cast<ServerLinkEvent*>(event)->payload.isEmpty())
                exit(0);
        }
    }

private:
    void handOver(unsigned type, const std::string& bytes)
    {
        if (messageCallback)
            messageCallback(new ServerLinkEvent(QByteArray(bytes.data(), int(bytes.size())), type));
    }
    friend class ScriptedLinks;
    std::mutex lock_;
    std::vector<Sent> sent_;
    std::atomic<unsigned> posted_{0};
    std::atomic<unsigned> handled_{0};
    std::atomic<bool> looping_{false};
};

// Every link the instances make in one test is scripted; the default factory again after it. `next`
// is the script of the next link; hosts in `failing` make no link.
class ScriptedLinks {
public:
    ScriptedLinks()
    {
        api::setLinkFactory([this] {
            std::lock_guard<std::mutex> hold(lock);
            if (failNext) {
                failNext = false;
                return std::shared_ptr<ScriptedLink>();
            }
            auto link = std::make_shared<ScriptedLink>();
            link->script = next;
            made.push_back(link);
            return link;
        });
    }
    ~ScriptedLinks()
    {
        api::setLinkFactory(nullptr);
        api::setBackoffDraw(nullptr);
    }
    std::shared_ptr<ScriptedLink> last()
    {
        std::lock_guard<std::mutex> hold(lock);
        return made.empty() ? nullptr : made.back();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return made.size();
    }

    std::mutex lock;
    std::vector<std::shared_ptr<ScriptedLink>> made;
    std::vector<std::pair<unsigned, std::string>> next;
    bool failNext = false;
};

// Test times for one test; the defaults again after it.
struct TestTimes {
    explicit TestTimes(const std::function<void(api::InstanceTimes&)>& change = nullptr)
    {
        saved = api::instanceTimes();
        api::InstanceTimes t = saved;
        t.firstSyncWaitMs = 3000;
        t.retrySyncWaitMs = 3000;
        t.pollIntervalMs = 500;
        t.listenWaitSteps = 3;
        t.listenWaitStepMs = 20;
        if (change)
            change(t);
        api::setInstanceTimes(t);
    }
    ~TestTimes() { api::setInstanceTimes(saved); }
    api::InstanceTimes saved;
};

inline std::string encoded(const google::protobuf::Message& m)
{
    return m.SerializeAsString();
}

} // namespace zuzodu::test
