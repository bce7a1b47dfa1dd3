#pragma once
// One voice server as the façade sees it: its link (the network thread of the current connection),
// its model, the joined channel and the wished listens that outlive a lost connection, the wait for
// the server's synchronisation and the poll that reconnects after a back-off.
//
// Threads: the façade's caller runs addServer, stopServer and the channel operations; the link's
// thread runs serverMessage (once with null as its last act); the poll thread runs queryBans, which
// may start a reconnection. stopServer joins the poll thread and the link before it returns, so
// nothing runs on the instance afterwards and it may be freed.
//
// Locks: channelMutex only for the channel tables and queueing sends; syncMutex only around the
// synchronisation flag and its wait; handlerLock only to copy or replace the link; startMutex
// serialises a start against stopServer. None nests in another.
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class QCoreApplication;

namespace zuzodu {
class ServerLink;
class ServerLinkEvent;
class ServerModel;
} // namespace zuzodu

namespace zuzodu::api {

// Runs one job every `interval` ms on a thread of its own, checking its running flag every step
// (500 ms), so a stop ends the thread within one step after the current job.
class WorkerTimer {
public:
    WorkerTimer() = default;
    ~WorkerTimer() { stop(); }
    WorkerTimer(const WorkerTimer&) = delete;
    WorkerTimer& operator=(const WorkerTimer&) = delete;

    // Stops a running timer first. The job first runs one interval after the start.
    void start(unsigned intervalMs, std::function<void()> job);
    // Joins the thread. From the timer's own thread: std::system_error (resource deadlock).
    void stop();
    bool isRunning() const { return running_.load(); }
    bool onTimerThread() const { return thread_.get_id() == std::this_thread::get_id(); }

private:
    std::atomic<bool> running_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    std::thread thread_;
};

// The users to mute locally when they appear: the façade's, shared by its instances, read by their
// network threads under its lock.
struct LocalMuteSet {
    mutable std::mutex lock;
    std::set<std::string> names;

    bool contains(const std::string& name) const
    {
        std::lock_guard<std::mutex> hold(lock);
        return names.count(name) != 0;
    }
};

// The times and the administrator account of every instance. Process-wide; tests shorten them.
struct InstanceTimes {
    unsigned firstSyncWaitMs = 10000;
    unsigned retrySyncWaitMs = 200;
    unsigned adminRetrySyncWaitMs = 10000;
    unsigned backoffBaseMs = 30000;
    double backoffFactor = 30000.0 / 32768.0; // over a draw of 0 to 32767
    unsigned adminBackoffMs = 5000;
    unsigned pollIntervalMs = 15000;
    unsigned stopReportMs = 2000; // a slower link end is reported, and still awaited
    unsigned listenWaitSteps = 20;
    unsigned listenWaitStepMs = 100;
    std::string adminAccount; // empty: nobody is the administrator
};
InstanceTimes instanceTimes();
void setInstanceTimes(const InstanceTimes& times);

// What makes each connection's link; the default makes a ServerLink. Tests put scripted links here.
// A null result means the connection could not be started.
using LinkFactory = std::function<std::shared_ptr<ServerLink>()>;
void setLinkFactory(LinkFactory factory); // empty: the default again
// The back-off's draw (0 to 32767); tests fix it. Empty: the project's generator.
void setBackoffDraw(std::function<int()> draw);

class ServerInstance {
public:
    ServerInstance(int id, std::shared_ptr<LocalMuteSet> localMuteNames);
    virtual ~ServerInstance();
    ServerInstance(const ServerInstance&) = delete;
    ServerInstance& operator=(const ServerInstance&) = delete;

    // A first connection (wait set): true once started, synchronised in time or not. A reconnection
    // (wait clear): whether the server synchronised within the wait. False during the back-off,
    // after stopServer, or when no link could be made.
    bool addServer(int id, QCoreApplication* application, const std::string& host, int port,
        const std::string& userName, const std::string& password, bool exclusive, bool wait);
    bool isServerReady();
    bool isTerminationTimeWaitExpired();
    // The poll job: a reconnection after the back-off, the ban list, the listen repair.
    void queryBans();
    // Ends the connection for good, whatever its state: the poll thread and the link are joined and
    // the link leaves the route. Any thread but the instance's own.
    void stopServer();
    // Every message of the server; null: the link's thread ends. Takes the event.
    void serverMessage(ServerLinkEvent* event);
    // The caller is shutting down: the sync and listen waits return at once from now on.
    void endWaits();

    bool joinChannel(int channel, bool exclusive);
    bool listenChannel(int channel, bool on);
    bool whisperChannel(int channel, bool on);
    bool transmitChannel(int channel, bool on);
    void updateSelf(bool deafened, bool muted);
    // The poll's listen reconciliation (connection synchronised).
    void reconcileListens();
    // Transmit switched on here: this instance's link is the route's current one.
    void chooseRoute();

    // A copy of the current link (null before the first start).
    std::shared_ptr<ServerLink> link() const;
    std::shared_ptr<ServerModel> serverModel() const { return model_; }

    // Lookups for the façade and tests, each under channelMutex.
    std::set<int> requested() const;
    std::set<int> active() const;
    std::set<uint32_t> known() const;
    std::map<uint32_t, bool> positional() const;

    // Set by the façade right after construction.
    std::atomic<int> ordinal{0};
    const int id;
    std::atomic<int> baseChannel{-1};
    std::atomic<bool> terminated{false};
    std::atomic<int64_t> terminationTimeMs{0}; // steady clock
    std::atomic<uint32_t> reconnectDelayMs{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> exclusive{false};
    std::atomic<uint32_t> ownSession{0};
    std::atomic<int> lastRequestKind{0};

private:
    bool isAdmin() const;
    void endOfConnection();
    void handleMessage(unsigned type, const char* data, int length);
    void sendListen(const std::shared_ptr<ServerLink>& link, int channel, bool on);

    QCoreApplication* application_ = nullptr;
    const int routeKey_; // unique in the process: two façades may both have a server 1
    std::shared_ptr<LocalMuteSet> localMuteNames_;
    std::shared_ptr<ServerModel> model_;
    WorkerTimer pollTimer_;

    mutable std::mutex handlerLock_;
    std::shared_ptr<ServerLink> handler_;

    std::mutex startMutex_;
    mutable std::mutex paramsLock_;
    std::string host_;
    int port_ = 0;
    std::string userName_;
    std::string password_;

    std::mutex syncMutex_;
    std::condition_variable syncCondition_;
    bool synced_ = false;    // this connection's SessionReady came
    bool linkEnded_ = false; // this connection's link ended: no SessionReady can come
    std::atomic<bool> waitsEnded_{false};

    mutable std::mutex channelMutex_;
    std::set<uint32_t> knownChannels_;
    std::map<uint32_t, bool> positionalChannels_;
    std::set<int> requestedListens_;
    std::set<int> activeListens_;
};

} // namespace zuzodu::api
