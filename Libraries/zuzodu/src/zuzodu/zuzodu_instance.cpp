/*
 * Runs a client's connection to one voice server and keeps it going across losses. addServer()
 * makes a link, publishes it to the route and waits for the sync; the link's messages reach
 * serverMessage(), which feeds the channel and user model and the listen tables, while a null
 * event marks the connection's end. The poll on a WorkerTimer reconnects once the back-off has
 * passed and re-sends listens that got lost. Channel operations go through the current link, with
 * the tables under `channelMutex_`. stopServer() ends the poll first and the link after it.
 */
#include "zuzodu/src/zuzodu/zuzodu_instance.h"

#include "zuzodu/src/zuzodu/zuzodu_capture.h"

#include <QCoreApplication>
#include <QString>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

#include <log4cxx/logger.h>

#include "core/rand.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"
#include "zuzodu/src/zuzodu/zuzodu_connection.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu/src/zuzodu/zuzodu_usermodel.h"

namespace zuzodu::api {

namespace {
const log4cxx::LoggerPtr& instanceLog()
{
    // Never freed, so link and timer threads can log until the process ends.
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.api.ServerInstance"));
    return *logger;
}

// Guards the times, the factory and the draw function below, which all instances share. The route
// key counter is atomic and needs no lock.
std::mutex g_configLock;
InstanceTimes g_times;
LinkFactory g_factory;
std::function<int()> g_draw;
// Counts up from 1, so each instance gets a key of its own for publishing to and withdrawing from
// the route.
std::atomic<int> g_routeKeys{1};

// The steady clock does not jump when the wall clock is set. Only differences between two readings
// mean anything.
int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The project's generator is per thread and starts every thread from one seed: each network thread
// seeds its own once, so clients that lost one server don't all come back together.
int drawBackoff()
{
    {
        // The draw function runs with the lock held, so it must not call instanceTimes() or one of
        // the setters here: the mutex is not recursive and the thread would block on itself.
        std::lock_guard<std::mutex> hold(g_configLock);
        if (g_draw)
            return g_draw();
    }
    thread_local bool seeded = false;
    if (!seeded) {
        randSeed(std::random_device{}());
        seeded = true;
    }
    return randNext();
}

// A warning line handed on as qWarning's formatter would make it ("%s" of a UTF-8 text, "%u"
// in decimal), without the formatter: user traffic brings these by the thousand.
void warnLine(const QString& line)
{
    // Going through qt_message_output() still reaches an installed Qt message handler, as a
    // qWarning line does.
    const QMessageLogContext context(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, "default");
    qt_message_output(QtWarningMsg, context, line);
}

void warnWithNumber(QLatin1String text, uint32_t value)
{
    // The largest value, 4294967295, has exactly ten digits. to_chars writes no terminator, so the
    // length comes from the end pointer.
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    QString line;
    // Room for both parts at once, so the two appends need no second allocation.
    line.reserve(text.size() + int(end - digits));
    line.append(text).append(QLatin1String(digits, int(end - digits)));
    warnLine(line);
}

void warnWithText(QLatin1String text, const char* value)
{
    warnLine(text + QString::fromUtf8(value));
}

// The Qt warning and the info line of one text.
void warnAndInfo(const char* text)
{
    qWarning("%s", text);
    LOG4CXX_INFO(instanceLog(), std::string(text));
}

const char* rejectText(int type)
{
    // Indexed by the numeric reject type, so the order must follow those numbers: type 5 gives the
    // UsernameInUse text. A number outside the table gets the Invalid text.
    static const char* const texts[] = {
        "Login Reject: None: ", "Login Reject: Wrong Version: ", "Login Reject: InvalidUsername: ",
        "Login Reject: BadUserPassword: ", "Login Reject: BadServerPassword: ", "Login Reject: UsernameInUse: ",
        "Login Reject: ServerFull: ", "Login Reject: NoCertificate: ", "Login Reject: ExternalAuthFailed: "};
    return type >= 0 && type < int(std::size(texts)) ? texts[type] : "Login Reject: Invalid: ";
}

std::string refusedTypeText(int type)
{
    // Also indexed by number: type 9 gives ChannelFull. There are 14 names, so type 14 prints as
    // Unknown with its number.
    static const char* const names[] = {"Text", "Permission", "AdminOnly", "ChannelName", "TextTooLong", "Refused",
        "TemporaryChannel", "MissingCertificate", "UserName", "ChannelFull", "NestingLimit", "ChannelCountLimit",
        "ChannelListenerLimit", "UserListenerLimit"};
    if (type >= 0 && type < int(std::size(names)))
        return std::string(", type - ") + names[type];
    return ", type - Unknown: " + std::to_string(type);
}

bool isPositionalName(const std::string& name)
{
    // Looks at the start of the name and minds the case: "3dchan7" is positional, "my3dchan" and
    // "3d" are not.
    return name.compare(0, 6, "3dchan") == 0;
}

// Either of these two bits in the server's permissions makes the client ask for the ban list after
// a sync.
constexpr uint32_t kWritePermission = 0x1;
constexpr uint32_t kBanPermission = 0x20000;
} // namespace

// Hands out a copy, so a caller that needs several times keeps one consistent set while another
// thread replaces them.
InstanceTimes instanceTimes()
{
    std::lock_guard<std::mutex> hold(g_configLock);
    return g_times;
}

// Each later read sees the new times, but a poll that is already running keeps the interval it was
// started with.
void setInstanceTimes(const InstanceTimes& times)
{
    std::lock_guard<std::mutex> hold(g_configLock);
    g_times = times;
}

// Used from the next addServer() on. With an empty factory a plain ServerLink is made; a factory
// that returns null makes addServer() fail.
void setLinkFactory(LinkFactory factory)
{
    std::lock_guard<std::mutex> hold(g_configLock);
    g_factory = std::move(factory);
}

// An empty function brings back the per-thread generator.
void setBackoffDraw(std::function<int()> draw)
{
    std::lock_guard<std::mutex> hold(g_configLock);
    g_draw = std::move(draw);
}

// --- WorkerTimer
// ------------------------------------------------------------------------------

void WorkerTimer::start(unsigned intervalMs, std::function<void()> job)
{
    // Ends and joins an earlier thread first, since assigning to a std::thread that is still
    // joinable terminates the program. It also means that a job cannot restart its own timer:
    // stop() throws on the timer's thread.
    stop();
    running_ = true;
    const unsigned stepMs = 500;
    thread_ = std::thread([this, intervalMs, stepMs, job = std::move(job)] {
        unsigned counter = 0;
        while (running_) {
            // A step at least between two jobs, also for an interval of one step or less.
            if (counter == 0 || counter * stepMs < intervalMs) {
                std::unique_lock<std::mutex> hold(lock_);
                // The predicate ends the sleep as soon as stop() has cleared the flag, so a stop
                // need not sit out the step.
                wake_.wait_for(hold, std::chrono::milliseconds(stepMs), [this] { return !running_; });
            } else {
                // The job runs without the timer's lock, so stop() can set its flag meanwhile. Its
                // join then lasts until the job returns.
                job();
                counter = 0;
            }
            ++counter;
        }
    });
}

void WorkerTimer::stop()
{
    // A thread that joined itself would never return. Callers that may be on the timer's thread
    // have to ask onTimerThread() first, as stopServer() does.
    if (thread_.joinable() && onTimerThread())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    {
        // The flag changes under the lock of the waiting thread. Without it the change could fall
        // between that thread's check and its sleep, and the wake-up would be lost until the step
        // ran out.
        std::lock_guard<std::mutex> hold(lock_);
        running_ = false;
    }
    wake_.notify_all();
    // Before the first start, or after an earlier stop, there is no thread to join and the call
    // does nothing more.
    if (thread_.joinable())
        thread_.join();
}

// --- ServerInstance
// ---------------------------------------------------------------------------

ServerInstance::ServerInstance(int serverId, std::shared_ptr<LocalMuteSet> localMuteNames)
    : id(serverId)
    , routeKey_(g_routeKeys.fetch_add(1))
    , localMuteNames_(std::move(localMuteNames))
    , model_(ServerModel::create())
{
    // A caller may pass no mute set. The instance then gets an empty one of its own, because the
    // user messages use the pointer without a check.
    if (!localMuteNames_)
        localMuteNames_ = std::make_shared<LocalMuteSet>();
}

ServerInstance::~ServerInstance()
{
    // An instance is freed after stopServer; one that never ran it still joins what it started.
    stopServer();
}

// Compares the user name with the configured admin account; an empty account means that nobody is
// admin. It takes `paramsLock_` itself, so a caller must not hold that lock.
bool ServerInstance::isAdmin() const
{
    const InstanceTimes times = instanceTimes();
    std::lock_guard<std::mutex> hold(paramsLock_);
    return !times.adminAccount.empty() && userName_ == times.adminAccount;
}

// The returned reference keeps the link alive while the caller uses it, even if a reconnection
// replaces `handler_` in the meantime.
std::shared_ptr<ServerLink> ServerInstance::link() const
{
    std::lock_guard<std::mutex> hold(handlerLock_);
    return handler_;
}

// Releases threads waiting in addServer() for the sync or in listenChannel() for a channel,
// without marking the instance as stopped.
void ServerInstance::endWaits()
{
    {
        std::lock_guard<std::mutex> hold(syncMutex_);
        waitsEnded_ = true;
    }
    syncCondition_.notify_all();
}

// Starts a connection and waits a limited time for its sync. With `wait` set it returns true once
// the link was started, synced or not; without it the result says whether the sync came. It
// returns false without a start when the instance is stopped, the back-off still runs, another
// live link is in place or no link could be made.
bool ServerInstance::addServer(int, QCoreApplication* application, const std::string& host, int port,
    const std::string& userName, const std::string& password, bool exclusiveFlag, bool wait)
{
    if (stopped)
        return false;
    if (terminated) {
        if (!isTerminationTimeWaitExpired())
            return false;
        LOG4CXX_DEBUG(instanceLog(), "Zuzodu server instance terminated, connecting ... ");
    }
    lastRequestKind = 0;
    exclusive = exclusiveFlag;
    {
        // Held for the whole start, so two starts cannot overlap and stopServer() waits for this
        // one to finish.
        std::lock_guard<std::mutex> hold(startMutex_);
        // Checked again under the mutex: stopServer() sets the flag under it and may have done so
        // since the first check.
        if (stopped)
            return false;
        application_ = application;
        // The previous connection's thread has ended (a reconnection runs after its end): join it
        // before a new one takes its place. A link still running that another start made meanwhile
        // (the poll and a caller both saw the loss) is left alone.
        if (std::shared_ptr<ServerLink> previous = link()) {
            if (!terminated && previous->isRunning())
                return false;
            previous->requestDisconnect();
            previous->wait();
        }
        LinkFactory factory;
        {
            // The factory is copied and then called without the lock, so it may itself use the
            // configuration functions.
            std::lock_guard<std::mutex> hold(g_configLock);
            factory = g_factory;
        }
        std::shared_ptr<ServerLink> made = factory ? factory() : std::make_shared<ServerLink>();
        if (!made)
            return false;
        {
            // Kept so that the poll can reconnect with the same values. The user name has to be
            // stored before isAdmin() is asked below.
            std::lock_guard<std::mutex> params(paramsLock_);
            host_ = host;
            port_ = port;
            userName_ = userName;
            password_ = password;
        }
        if (isAdmin()) {
            LOG4CXX_DEBUG(instanceLog(), "Disabling TCP_NODELAY");
            made->tcpNoDelay = false;
        }
        made->setModel(model_);
        // The callback holds a bare `this`, so the link's thread must end before the instance
        // goes. stopServer() waits for that, however long it takes.
        made->messageCallback = [this](ServerLinkEvent* event) { serverMessage(event); };
        {
            std::lock_guard<std::mutex> hold(handlerLock_);
            // In place before the link starts, so that its first message already finds it through
            // link().
            handler_ = made;
        }
        if (VoiceClientContext* context = VoiceClientContext::get())
            context->route.publish(routeKey_, made);
        made->setConnectionInfo(QString::fromUtf8(host.c_str()), uint16_t(port), QString::fromUtf8(userName.c_str()),
            QString::fromUtf8(password.c_str()));
        {
            // Results of the previous connection are cleared before the start; otherwise the wait
            // below would take an old sync or an old end for the new one.
            std::lock_guard<std::mutex> hold(syncMutex_);
            synced_ = false;
            linkEnded_ = false;
        }
        // Cleared before the start: a link that ends at once marks it again.
        terminated = false;
        LOG4CXX_DEBUG(instanceLog(), "Zuzodu server instance starting");
        made->start(QThread::TimeCriticalPriority);
        // The poll runs from the first start to the stop; a reconnection (the poll's own) keeps it.
        if (!pollTimer_.isRunning() && !pollTimer_.onTimerThread())
            pollTimer_.start(instanceTimes().pollIntervalMs, [this] { queryBans(); });
    }

    // From here on the start mutex is free, so stopServer() can come in while this thread waits.
    const InstanceTimes times = instanceTimes();
    const unsigned waitMs =
        wait ? times.firstSyncWaitMs : (isAdmin() ? times.adminRetrySyncWaitMs : times.retrySyncWaitMs);
    bool connected = false;
    {
        std::unique_lock<std::mutex> hold(syncMutex_);
        // Ends with the sync, the link's end, endWaits() or a stop, or else when the time runs
        // out. In the last case the link keeps running and may still sync later.
        syncCondition_.wait_for(hold, std::chrono::milliseconds(waitMs),
            [this] { return synced_ || linkEnded_ || waitsEnded_ || stopped; });
        connected = synced_;
    }
    if (wait) {
        LOG4CXX_DEBUG(instanceLog(), "Zuzodu server instance started, connected = " << int(connected));
        return true;
    }
    LOG4CXX_DEBUG(instanceLog(), "Zuzodu server retried connect, connected = " << int(connected));
    return connected;
}

// Ready means that a link exists, no stop was asked for, the connection has not ended and the sync
// is done. The channel operations ask this before they send.
bool ServerInstance::isServerReady()
{
    std::shared_ptr<ServerLink> current = link();
    if (!current) {
        LOG4CXX_TRACE(instanceLog(), "isServerReady: No server handler exists");
        return false;
    }
    if (stopped) {
        LOG4CXX_TRACE(instanceLog(), "isServerReady: Waiting to close");
        return false;
    }
    return !terminated && current->isSynchronized();
}

bool ServerInstance::isTerminationTimeWaitExpired()
{
    // Time since the connection ended, against the delay drawn for it: an end at 10000 and a check
    // at 14500 give 4500, so a delay of 5000 has not passed yet. A delay of 0 counts as passed at
    // once.
    const uint32_t elapsed = uint32_t(steadyMs() - terminationTimeMs.load());
    const uint32_t delay = reconnectDelayMs.load();
    LOG4CXX_DEBUG(
        instanceLog(), "Wait Expiration check " << elapsed << "ms have transpired and will expire at " << delay);
    return elapsed >= delay;
}

// Marks the connection as lost and sets the time before which it is not tried again. The
// parameters and the requested listens stay, since the reconnection needs them.
void ServerInstance::endOfConnection()
{
    // Time and delay are stored before `terminated` is set. A poll that sees the flag reads both,
    // and with the order turned round it could work with the values of an earlier loss.
    terminationTimeMs = steadyMs();
    const InstanceTimes times = instanceTimes();
    // The admin account has a fixed delay, others get a random part: a base of 5000, a draw of
    // 3000 and a factor of 0.5 make 6500 ms.
    reconnectDelayMs =
        isAdmin() ? times.adminBackoffMs : times.backoffBaseMs + uint32_t(double(drawBackoff()) * times.backoffFactor);
    terminated = true;
    // What the connection built goes with it; the next connection's first message rebuilds it.
    model_->clear();
    {
        // Lets a start that is still waiting for its sync return at once instead of running out
        // its time.
        std::lock_guard<std::mutex> hold(syncMutex_);
        linkEnded_ = true;
    }
    syncCondition_.notify_all();
    std::string user;
    {
        std::lock_guard<std::mutex> params(paramsLock_);
        user = userName_;
    }
    LOG4CXX_INFO(
        instanceLog(), "User " << user << " will attempt reconnect no sooner than " << reconnectDelayMs.load() << "ms");
}

// The poll's job. After a loss it reconnects once the back-off has passed; with a synced link it
// compares the listen tables and, for the admin, asks for the ban list. A live link without a sync
// is left to go on.
void ServerInstance::queryBans()
{
    if (stopped)
        return;
    std::shared_ptr<ServerLink> current = link();
    if (!current || !current->isSynchronized() || terminated) {
        if (terminated) {
            if (!isTerminationTimeWaitExpired())
                return;
            LOG4CXX_TRACE(instanceLog(), "Wait expired, reconnect server");
            std::string host, user, pass;
            int port = 0;
            {
                // Copied out first, because addServer() takes `paramsLock_` itself.
                std::lock_guard<std::mutex> params(paramsLock_);
                host = host_;
                port = port_;
                user = userName_;
                pass = password_;
            }
            // Passing false for `wait` selects the shorter retry times. The poll's thread stays in
            // here until the sync, the link's end, a stop or the time limit.
            addServer(id, application_, host, port, user, pass, exclusive, false);
            LOG4CXX_TRACE(instanceLog(), "Reconnect attempt started");
        } else {
            LOG4CXX_DEBUG(instanceLog(), "Still waiting for server to sync...");
        }
    }
    // Fetched again, since the reconnection above may have put a new link in place. If it has
    // synced, this same pass goes on with the listens.
    current = link();
    if (!current || !current->isSynchronized() || terminated || stopped)
        return;
    LOG4CXX_TRACE(instanceLog(), "Synchronized with server");
    if (isAdmin()) {
        LOG4CXX_TRACE(instanceLog(), "Sending ban list request to server");
        current->requestBanList();
    }
    reconcileListens();
}

// Ends the instance for good: marks it stopped, wakes the waiters, ends the poll, then disconnects
// the link and waits for its thread. A repeated call, as from the destructor, finds less to do and
// does no harm to the order.
void ServerInstance::stopServer()
{
    {
        // A start in progress finishes first (with its poll timer); later ones see the flag.
        std::lock_guard<std::mutex> hold(startMutex_);
        stopped = true;
    }
    {
        // Under the waiters' mutex: a waiter between its check and its sleep still wakes.
        std::lock_guard<std::mutex> hold(syncMutex_);
    }
    // Wakes addServer() and listenChannel(), whose predicates look at `stopped`. The join of the
    // poll below would otherwise wait out a reconnection's time.
    syncCondition_.notify_all();
    // The poll may be starting a reconnection: its end comes first, so its link is seen below.
    if (!pollTimer_.onTimerThread())
        pollTimer_.stop();
    std::shared_ptr<ServerLink> current;
    {
        // Taken once more so that a start still under way on a caller's thread has put its link in
        // place before it is read.
        std::lock_guard<std::mutex> hold(startMutex_);
        current = link();
    }
    if (current) {
        current->requestDisconnect();
        // The timed wait only decides whether the delay is reported. The second wait has no limit,
        // because the link's callback uses this object.
        if (!current->wait(instanceTimes().stopReportMs)) {
            qCritical("stopServer: ServerLink did not exit within specified time interval");
            current->wait();
        }
    }
    // Withdrawn only after the link has ended; the key is the one that addServer() published it
    // with.
    if (VoiceClientContext* context = VoiceClientContext::get())
        context->route.withdraw(routeKey_);
    // With the link's thread ended, no message can fill the model again after this.
    model_->clear();
}

void ServerInstance::chooseRoute()
{
    if (VoiceClientContext* context = VoiceClientContext::get())
        context->route.choose(routeKey_);
}

// --- the server's messages
// --------------------------------------------------------------------

void ServerInstance::serverMessage(ServerLinkEvent* event)
{
    // A null event is the link's sign that the connection has ended.
    if (!event) {
        endOfConnection();
        return;
    }
    // Takes over the event, which is freed on return whatever the handler does with it.
    std::unique_ptr<ServerLinkEvent> owned(event);
    // An empty model means a new connection. The root, channel 0, has to be there before the
    // message is handled: a channel is added only under a parent that exists, and a user in an
    // unknown channel is put into the root.
    if (model_->channelCount() == 0) {
        warnAndInfo("Adding root channel");
        Channel::add(*model_, 0, QStringLiteral("Root"));
        model_->resetTree();
        warnAndInfo("Added root channel");
    }
    handleMessage(owned->type, owned->payload.constData(), int(owned->payload.size()));
}

// Only sends the wish. `activeListens_` changes when the server answers with a UserUpdate for the
// own session, and `requestedListens_` is the callers' business.
void ServerInstance::sendListen(const std::shared_ptr<ServerLink>& current, int channel, bool on)
{
    if (!current)
        return;
    if (on)
        current->startListening(uint32_t(channel));
    else
        current->stopListening(uint32_t(channel));
}

// Parses one message and applies it to the model, the listen tables or the cipher. The link, the
// tree and the context may each be missing and are checked where they are used.
void ServerInstance::handleMessage(unsigned type, const char* data, int length)
{
    // The accepted types are one range of numbers, from Reject to CipherSync, less the two named
    // here. The rest is noted on the standard output and dropped.
    const bool handled = type >= unsigned(MessageType::Reject) && type <= unsigned(MessageType::CipherSync) &&
        type != unsigned(MessageType::ACL) && type != unsigned(MessageType::UserLookup);
    if (!handled) {
        std::printf("zuzodu.api.intentionally untracked message()Message type: %u\n", type);
        std::fflush(stdout);
        return;
    }
    // A payload that does not parse yields null and is dropped without touching any state.
    std::unique_ptr<google::protobuf::Message> parsed = parseMessage(uint16_t(type), data, length, true);
    if (!parsed)
        return;
    std::shared_ptr<ServerLink> current = link();
    UserModel* tree = model_->tree();
    VoiceClientContext* context = VoiceClientContext::get();

    switch (MessageType(type)) {
    case MessageType::Reject: {
        const auto& m = static_cast<const ZuzoduProto::Reject&>(*parsed);
        LOG4CXX_ERROR(instanceLog(), rejectText(int(m.type())) << m.reason());
        break;
    }
    case MessageType::SessionReady: {
        const auto& m = static_cast<const ZuzoduProto::SessionReady&>(*parsed);
        warnAndInfo("Have a valid server sync");
        // Stored before anything else: the user messages compare with it to tell the own session
        // from others, and the rejoin below sends it.
        ownSession = m.session();
        model_->ownSession = m.session();
        if (current) {
            current->setSession(m.session());
            current->sendPing();
        }
        // Keeps the low 32 bits: 0x100000001 becomes 0x1.
        const uint32_t permissions = uint32_t(m.permissions() & 0xFFFFFFFFu);
        if (context) {
            context->permissions = permissions;
            // The capture side fits its bit rate and packet length to the server's limit. An
            // absent limit is no limit: its wire default 0 would force the lowest rate.
            CaptureEngine::adjustBandwidth(m.has_bandwidth_limit() ? int32_t(m.bandwidth_limit()) : -1);
        }
        // From here on isServerReady() can return true, so other threads may send requests while
        // the state is still being put back.
        if (current)
            current->setSynchronized(true);
        warnAndInfo("Finished server sync processing");
        if (current && (permissions & (kWritePermission | kBanPermission)))
            current->requestBanList();
        // Non-zero only after endOfConnection() has drawn a delay, so a first connection skips
        // this part. A delay of 0 would skip it as well.
        if (reconnectDelayMs != 0) {
            LOG4CXX_INFO(
                instanceLog(), "Previous termination, re-establish state: term delay " << reconnectDelayMs.load());
            // joinChannel() stores the base even when it could not send, so a join asked for
            // during the loss is made up for here. A negative value means that there is no channel
            // to go back to.
            const int base = baseChannel;
            if (base >= 0) {
                LOG4CXX_INFO(instanceLog(), "base chan=" << base);
                if (current)
                    current->joinChannel(ownSession, uint32_t(base));
            } else {
                LOG4CXX_INFO(instanceLog(), "no base chan=" << base);
            }
            std::lock_guard<std::mutex> hold(channelMutex_);
            for (int channel : requestedListens_) {
                // The base was joined just above, so it needs no listen of its own.
                if (channel != base) {
                    LOG4CXX_INFO(instanceLog(), "   and listening to " << channel);
                    sendListen(current, channel, true);
                } else {
                    LOG4CXX_INFO(instanceLog(), "   main channel marked listener " << channel);
                }
            }
            // Marks the state as restored, so that a further SessionReady on this connection does
            // not send it all again.
            reconnectDelayMs = 0;
        }
        // The starter's wait ends after the state is back, so its poll's listen repair never runs
        // ahead of the rejoin.
        {
            std::lock_guard<std::mutex> hold(syncMutex_);
            synced_ = true;
        }
        syncCondition_.notify_all();
        break;
    }
    case MessageType::ChannelDelete: {
        const auto& m = static_cast<const ZuzoduProto::ChannelDelete&>(*parsed);
        std::ostringstream text;
        text << "Channel removed " << m.channel_id() << " removed";
        if (m.has_channel_id())
            text << "(" << m.channel_id() << ")";
        LOG4CXX_DEBUG(instanceLog(), text.str());
        if (m.has_channel_id()) {
            Channel* channel = Channel::getById(*model_, int32_t(m.channel_id()));
            // The root stays whatever the server says, since other parts fall back on channel 0.
            if (channel && tree && channel->id != 0)
                tree->removeChannel(channel);
            std::lock_guard<std::mutex> hold(channelMutex_);
            if (knownChannels_.erase(m.channel_id()))
                positionalChannels_.erase(m.channel_id());
        }
        break;
    }
    case MessageType::ChannelUpdate: {
        const auto& m = static_cast<const ZuzoduProto::ChannelUpdate&>(*parsed);
        std::ostringstream text;
        text << "Channel State: ";
        if (m.has_channel_id()) {
            text << m.channel_id();
            // An update without a name says nothing about the channel's kind, so both tables keep
            // what they had.
            if (!m.name().empty()) {
                const bool positional = isPositionalName(m.name());
                std::lock_guard<std::mutex> hold(channelMutex_);
                // listenChannel() waits for this entry before it decides about a channel.
                knownChannels_.insert(m.channel_id());
                positionalChannels_[m.channel_id()] = positional;
                text << ", 3d = " << int(positional);
            }
        }
        if (m.has_name())
            text << ", name - " << m.name();
        if (m.has_parent())
            text << ", parent - " << m.parent();
        if (m.has_description())
            text << ", desc - " << m.description();
        LOG4CXX_DEBUG(instanceLog(), text.str());
        // Only a channel that the model lacks is added, and only with id, parent and name all
        // given. An update of a known channel changes the tables above but not the model's entry;
        // one whose parent is unknown adds nothing.
        if (m.has_channel_id() && m.has_parent() && m.has_name() && tree &&
            !Channel::getById(*model_, int32_t(m.channel_id()))) {
            if (Channel* parent = Channel::getById(*model_, int32_t(m.parent()))) {
                LOG4CXX_DEBUG(instanceLog(), "Channel added: " << text.str());
                if (Channel* made = tree->addChannel(int32_t(m.channel_id()), parent, QString::fromStdString(m.name())))
                    made->temporary = m.temporary();
            }
        }
        break;
    }
    case MessageType::UserDelete: {
        const auto& m = static_cast<const ZuzoduProto::UserDelete&>(*parsed);
        std::ostringstream text;
        text << "Session " << m.session() << " removed";
        if (m.has_actor())
            text << ", initiated by - " << m.actor();
        if (m.has_reason())
            text << ", why: " << m.reason();
        LOG4CXX_DEBUG(instanceLog(), text.str());
        // The shared reference keeps the user object alive while the tree takes it out.
        std::shared_ptr<PeerUser> user = PeerUser::getBySession(*model_, m.session());
        // The own user is not taken out here; it goes when the connection ends and the model is
        // cleared.
        if (user && user->session != ownSession && tree)
            tree->removeUser(user.get());
        break;
    }
    case MessageType::UserUpdate: {
        const auto& m = static_cast<const ZuzoduProto::UserUpdate&>(*parsed);
        // The text, and the stream (its locale set-up costs), only when it is logged: user
        // traffic is the busiest there is.
        const bool logging = instanceLog()->isDebugEnabled();
        std::optional<std::ostringstream> stream;
        if (logging) {
            std::ostringstream& text = stream.emplace();
            text << "User State: ";
            if (m.has_session())
                text << ", Session - " << m.session();
            if (m.has_actor())
                text << ", actor: " << m.actor();
            if (m.has_name())
                text << ", name: " << m.name();
            if (m.has_user_id())
                text << ", uid: " << m.user_id();
            if (m.has_channel_id())
                text << ", cid: " << m.channel_id();
            if (m.has_mute())
                text << ", mute: " << int(m.mute());
            if (m.has_deaf())
                text << ", deaf: " << int(m.deaf());
            if (m.has_suppress())
                text << ", suppress: " << int(m.suppress());
            if (m.has_own_mute())
                text << ", own_mute: " << int(m.own_mute());
            if (m.has_own_deaf())
                text << ", own_deaf: " << int(m.own_deaf());
            if (m.has_priority_talker())
                text << ", priority_talker: " << int(m.priority_talker());
        }
        {
            // Listens are tracked for the own session only. Those of other users appear in the log
            // and nowhere else.
            const bool own = m.session() == ownSession;
            std::lock_guard<std::mutex> hold(channelMutex_);
            if (m.listen_add_size() > 0) {
                if (logging)
                    *stream << "\nAdded listening channels: ";
                for (uint32_t c : m.listen_add()) {
                    if (logging)
                        *stream << ", " << c;
                    // The table holds what the server has confirmed, not what was asked for;
                    // reconcileListens() compares the two.
                    if (own)
                        activeListens_.insert(int(c));
                }
            }
            if (m.listen_remove_size() > 0) {
                if (logging)
                    *stream << "\nAdded unlistening channels: ";
                for (uint32_t c : m.listen_remove()) {
                    if (logging)
                        *stream << ", " << c;
                    if (own)
                        activeListens_.erase(int(c));
                }
            }
        }
        if (logging)
            LOG4CXX_DEBUG(instanceLog(), stream->str());
        std::shared_ptr<PeerUser> user = PeerUser::getBySession(*model_, m.session());
        // Stays null when the message names no channel or names one whose entry has no name yet,
        // and the user is then not moved. An unknown channel sends the user to the root.
        Channel* target = nullptr;
        if (m.has_channel_id()) {
            Channel* named = Channel::getById(*model_, int32_t(m.channel_id()));
            if (!named) {
                qWarning("userUpdate(): unknown channel");
                LOG4CXX_WARN(instanceLog(), "userUpdate(): unknown channel, using root");
                target = Channel::getById(*model_, 0);
            } else if (named->name.isEmpty()) {
                LOG4CXX_DEBUG(instanceLog(), "userUpdate(): unknown channel " << m.channel_id());
            } else {
                target = named;
            }
        }
        if (!tree)
            break;
        PeerUser* raw = user.get();
        if (!raw) {
            // A user is created only from a message that carries a name; without one, an update
            // for an unknown session is dropped.
            if (!m.has_name())
                break;
            warnWithText(QLatin1String("userUpdate(): user added "), m.name().c_str());
            LOG4CXX_DEBUG(instanceLog(), "userUpdate(): user added " << m.name());
            raw = tree->addUser(m.session(), QString::fromStdString(m.name()));
            if (!raw)
                break;
            // Fetches the shared reference to the new user, so the object stays alive through the
            // steps below.
            user = PeerUser::getBySession(*model_, m.session());
            if (target) {
                warnWithNumber(QLatin1String("userUpdate(): new user placed on channel "), m.channel_id());
                LOG4CXX_DEBUG(instanceLog(), "userUpdate(): new user placed on channel " << m.channel_id());
                tree->moveUser(raw, target);
            }
        }
        if (!m.name().empty()) {
            // The mute set goes by name, so a user who comes back with a new session is muted
            // again as soon as the name arrives.
            const bool muted = localMuteNames_->contains(m.name());
            raw->setLocalMute(muted);
            LOG4CXX_DEBUG(instanceLog(), "User " << m.name() << " local mute is " << int(muted) << " and setting ... ");
        }
        // Most updates leave the user in place; the tree is changed only when the channel really
        // differs.
        if (target && raw->channel() != target) {
            warnWithNumber(QLatin1String("zuzodu.api.userUpdate(): user moved to "), m.channel_id());
            LOG4CXX_DEBUG(instanceLog(), "zuzodu.api.userUpdate(): user moved to " << m.channel_id());
            tree->moveUser(raw, target);
        }
        break;
    }
    // Parsed and accepted, but nothing is kept from it.
    case MessageType::BanTable:
        break;
    case MessageType::ChatText: {
        const auto& m = static_cast<const ZuzoduProto::ChatText&>(*parsed);
        LOG4CXX_DEBUG(instanceLog(), "zuzodu.api.Message type: " << type);
        for (uint32_t c : m.channel_id())
            LOG4CXX_DEBUG(instanceLog(), "   Chan " << c << " with message: " << m.message());
        break;
    }
    case MessageType::AccessRefused: {
        const auto& m = static_cast<const ZuzoduProto::AccessRefused&>(*parsed);
        std::ostringstream text;
        text << "Permission denied: ";
        if (m.has_permission())
            text << ", perm - " << m.permission();
        if (m.has_channel_id())
            text << ", chan - " << m.channel_id();
        if (m.has_session())
            text << ", session - " << m.session();
        if (m.has_reason())
            text << ", reason - " << m.reason();
        if (m.has_type())
            text << refusedTypeText(int(m.type()));
        if (m.has_name())
            text << ", user - " << m.name();
        LOG4CXX_DEBUG(instanceLog(), text.str());
        break;
    }
    case MessageType::CipherSync: {
        const auto& m = static_cast<const ZuzoduProto::CipherSync&>(*parsed);
        warnAndInfo("Cipher set-up received");
        // A connection here implies a link, so the use of `current` in the last branch below needs
        // no check of its own.
        std::shared_ptr<Connection> connection = current ? current->currentConnection() : nullptr;
        if (!connection)
            break;
        PacketCipher& cipher = connection->cipher();
        // The message has three forms. With a key and both nonces it sets the cipher up; with only
        // a server nonce it resets the decrypting side; otherwise the server is asking for the
        // client's nonce and gets the current encrypting one.
        if (m.has_key() && m.has_client_nonce() && m.has_server_nonce()) {
            qWarning("Cipher key set from the server");
            if (!cipher.setKey(m.key(), m.client_nonce(), m.server_nonce())) {
                qWarning("Cipher set-up failed: invalid key or nonce from the server");
                LOG4CXX_WARN(instanceLog(), "Cipher set-up failed: invalid key or nonce from the server");
            }
        } else if (m.has_server_nonce()) {
            // A nonce of another length is ignored and not counted as a resynchronisation.
            if (m.server_nonce().size() == 16) {
                ++cipher.resync;
                qWarning("Cipher nonce resynchronised, count %u", cipher.resync);
                if (!cipher.setDecryptNonce(m.server_nonce())) {
                    qWarning("Cipher set-up failed: invalid nonce from the server");
                    LOG4CXX_WARN(instanceLog(), "Cipher set-up failed: invalid nonce from the server");
                }
            }
        } else {
            ZuzoduProto::CipherSync answer;
            answer.set_client_nonce(cipher.getEncryptNonce());
            qWarning("Cipher nonce requested, answering");
            LOG4CXX_WARN(instanceLog(), "Cipher nonce requested, answering");
            current->sendMessage(answer, unsigned(MessageType::CipherSync));
        }
        break;
    }
    default:
        break;
    }
}

// --- channel operations
// -----------------------------------------------------------------------

bool ServerInstance::joinChannel(int channel, bool exclusiveFlag)
{
    // Joins the channel when the server is ready and, for an exclusive join, also ends listens.
    // The return value says whether the request was sent while ready; the channel is kept as the
    // base in both cases.
    bool result = false;
    if (isServerReady()) {
        LOG4CXX_DEBUG(instanceLog(), "zuzodu.api.Requesting join on channel " << channel);
        qWarning("zuzodu.api.Requesting join on channel %d", channel);
        lastRequestKind = 2;
        std::shared_ptr<ServerLink> current = link();
        if (current)
            current->joinChannel(ownSession, uint32_t(channel));
        exclusive = exclusiveFlag;
        if (exclusiveFlag) {
            // One unlisten per channel, whichever table named it.
            std::set<int> unlistened;
            // Held through both loops, so a UserUpdate on the link's thread cannot change the
            // tables while they are walked.
            std::lock_guard<std::mutex> hold(channelMutex_);
            for (auto it = requestedListens_.begin(); it != requestedListens_.end();) {
                if (positionalChannels_.count(uint32_t(*it)) == 0) {
                    if (activeListens_.count(*it)) {
                        sendListen(current, *it, false);
                        unlistened.insert(*it);
                    }
                    // erase() gives the next position; stepping on from the erased one would be
                    // invalid.
                    it = requestedListens_.erase(it);
                } else {
                    ++it;
                }
            }
            for (int c : activeListens_) {
                if (positionalChannels_.count(uint32_t(c)) == 0 && !unlistened.count(c))
                    sendListen(current, c, false);
            }
        }
        LOG4CXX_DEBUG(instanceLog(), "Joined " << ownSession.load() << " to channel " << channel);
        result = true;
    } else {
        LOG4CXX_DEBUG(instanceLog(), "no server handler exists for join on channel " << channel);
    }
    // Stored also when nothing was sent: the next sync after a loss joins this channel.
    baseChannel = channel;
    return result;
}

// Switches listening to a channel on or off and records the wish in `requestedListens_`. It can
// block for a while when the server has not announced the channel yet. False means not ready,
// stopped or refused by exclusivity, and in these cases the wish is taken out of the table.
bool ServerInstance::listenChannel(int channel, bool on)
{
    if (!isServerReady()) {
        std::lock_guard<std::mutex> hold(channelMutex_);
        // Dropped, so neither the poll nor the next sync sends a listen that the caller was told
        // had failed.
        requestedListens_.erase(channel);
        return false;
    }
    bool active = false, requestedAlready = false, positionalFlag = false;
    {
        std::unique_lock<std::mutex> hold(channelMutex_);
        const InstanceTimes times = instanceTimes();
        // Gives the server time to announce the channel: 10 steps of 100 ms would wait a second at
        // most. A channel that is still unknown afterwards is handled like a normal one.
        for (unsigned i = 0; i < times.listenWaitSteps && !knownChannels_.count(uint32_t(channel)); ++i) {
            if (stopped || waitsEnded_)
                break;
            // The lock must be free during the sleep, as the ChannelUpdate that ends the wait
            // needs it to enter the channel. It is also let go before `syncMutex_` is taken, so
            // the two are not held together here.
            hold.unlock();
            std::unique_lock<std::mutex> sleep(syncMutex_);
            // Nothing signals a new channel; the loop finds it on its next look. Only endWaits()
            // and a stop cut the step short.
            syncCondition_.wait_for(
                sleep, std::chrono::milliseconds(times.listenWaitStepMs), [this] { return stopped || waitsEnded_; });
            sleep.unlock();
            hold.lock();
        }
        // The decision below works on these copies, because sending takes place without the lock.
        active = activeListens_.count(channel) != 0;
        requestedAlready = requestedListens_.count(channel) != 0;
        auto it = positionalChannels_.find(uint32_t(channel));
        // A channel without an entry counts as not positional. find() is used because operator[]
        // would add an entry.
        positionalFlag = it != positionalChannels_.end() && it->second;
    }
    // The wait may have ended because of the stop, so the request is dropped here as it is when
    // the server is not ready.
    if (stopped) {
        std::lock_guard<std::mutex> hold(channelMutex_);
        requestedListens_.erase(channel);
        return false;
    }
    lastRequestKind = 2;
    std::shared_ptr<ServerLink> current = link();
    bool result = true;
    if (on) {
        // A repeated request sends nothing and still returns true.
        if (requestedAlready) {
            LOG4CXX_TRACE(
                instanceLog(), "Request of 1 on channel " << channel << " ignored because current state is 1");
        } else {
            LOG4CXX_DEBUG(instanceLog(), "Requesting listen on channel " << channel << " state 1");
            // The server already has this listen, so only the wish needs recording. That also
            // keeps reconcileListens() from ending it.
            if (active) {
                LOG4CXX_DEBUG(instanceLog(), "already listening to channel");
            } else if (!exclusive || positionalFlag) {
                sendListen(current, channel, true);
            } else {
                LOG4CXX_DEBUG(instanceLog(), "Doesn't pass exclusivity, refuse");
                // While an exclusive join is in force only positional channels may be listened to.
                // The refusal also keeps the channel out of the table below.
                result = false;
            }
        }
    } else {
        if (!requestedAlready) {
            LOG4CXX_TRACE(
                instanceLog(), "Request of 0 on channel " << channel << " ignored because current state is 0");
        } else {
            LOG4CXX_DEBUG(instanceLog(), "Requesting unlisten on channel " << channel << " state 0");
            // Without a confirmed listen there is nothing to end. If the confirmation arrives
            // later, the poll finds it active but not requested and ends it then.
            if (active)
                sendListen(current, channel, false);
            else
                LOG4CXX_DEBUG(instanceLog(), "already not listening to channel");
        }
    }
    std::lock_guard<std::mutex> hold(channelMutex_);
    // The wish is recorded whether or not a message was needed; switching off and a refusal both
    // remove it.
    if (on && result)
        requestedListens_.insert(channel);
    else
        requestedListens_.erase(channel);
    return result;
}

namespace {
// The channel's positional flag; a channel without an entry gets one, false. The caller holds the
// channel mutex.
bool positionalEntry(std::map<uint32_t, bool>& table, int channel)
{
    // emplace() leaves an existing entry alone: a channel stored as true stays true, and an
    // unknown one is entered as false and returned as such.
    return table.emplace(uint32_t(channel), false).first->second;
}

void notePosition(bool positional)
{
    // The context's flag is the opposite one: a normal channel suppresses the position, a
    // positional one lets it through.
    if (VoiceClientContext* context = VoiceClientContext::get())
        context->suppressPosition = !positional;
    LOG4CXX_DEBUG(
        instanceLog(), std::string(positional ? "Transmitting on 3D channel" : "Transmitting on normal channel"));
}
} // namespace

// Sends the voice to another channel, or back to the normal one, by means of target number 1. The
// position flag is updated even when the server is not ready, and the result is true in either
// case.
bool ServerInstance::whisperChannel(int channel, bool on)
{
    LOG4CXX_TRACE(instanceLog(), "+zuzodu::api::ServerInstance::whisperChannel( " << channel << ", " << int(on) << ")");
    bool positional = false;
    {
        std::lock_guard<std::mutex> hold(channelMutex_);
        positional = positionalEntry(positionalChannels_, channel);
    }
    notePosition(positional);
    if (isServerReady()) {
        LOG4CXX_DEBUG(instanceLog(),
            "Transmitting to alternate channel " << channel << " where current is " << baseChannel.load());
        ZuzoduProto::SpeechTarget target;
        // The number must agree with the context's `voiceTarget`, which is set to 1 while the
        // whisper is on.
        target.set_id(1);
        VoiceClientContext* context = VoiceClientContext::get();
        if (on) {
            if (context)
                context->voiceTarget = 1;
            target.add_targets()->set_channel_id(uint32_t(channel));
            LOG4CXX_DEBUG(instanceLog(), "Transmitting ENABLE for channel " << channel << " to server on ID 1");
        } else {
            // Back to target 0, the normal voice. The message then goes out with number 1 and no
            // channels, which empties that target on the server.
            if (context)
                context->voiceTarget = 0;
            LOG4CXX_DEBUG(instanceLog(), "Transmitting CLEAR for channel for ID 1 to server");
        }
        if (std::shared_ptr<ServerLink> current = link())
            current->sendMessage(target, unsigned(MessageType::SpeechTarget));
    }
    LOG4CXX_TRACE(instanceLog(), "-zuzodu::api::ServerInstance::whisperChannel( 1)");
    return true;
}

// Only sets the position flag to match the channel; nothing is sent to the server.
bool ServerInstance::transmitChannel(int channel, bool on)
{
    LOG4CXX_TRACE(
        instanceLog(), "+zuzodu::api::ServerInstance::transmitChannel( " << channel << ", " << int(on) << ")");
    bool positional = false;
    {
        std::lock_guard<std::mutex> hold(channelMutex_);
        positional = positionalEntry(positionalChannels_, channel);
    }
    notePosition(positional);
    LOG4CXX_TRACE(instanceLog(), "-zuzodu::api::ServerInstance::transmitChannel( 1)");
    return true;
}

void ServerInstance::updateSelf(bool deafened, bool muted)
{
    LOG4CXX_TRACE(
        instanceLog(), "+zuzodu::api::ServerInstance::updateSelf( " << int(deafened) << ", " << int(muted) << ")");
    if (isServerReady()) {
        LOG4CXX_TRACE(instanceLog(), "Sending message to server");
        // The link takes the two flags in the other order, mute first. When the server is not
        // ready the change is not sent and not kept here for later.
        if (std::shared_ptr<ServerLink> current = link())
            current->setSelfMuteDeafState(muted, deafened);
    }
    LOG4CXX_TRACE(instanceLog(), "-zuzodu::api::ServerInstance::updateSelf");
}

// Sends again what the server seems to have missed. With 3 and 5 requested and 5 and 7 active it
// asks for 3 and ends 7. Neither table changes here, so the poll repeats a request each time until
// the server confirms it.
void ServerInstance::reconcileListens()
{
    std::shared_ptr<ServerLink> current = link();
    std::lock_guard<std::mutex> hold(channelMutex_);
    // Members, not sizes: two sets of one size can still differ.
    if (requestedListens_ == activeListens_)
        return;
    for (int c : requestedListens_) {
        if (!activeListens_.count(c)) {
            LOG4CXX_TRACE(instanceLog(), "Lost listen request, re-issuing to " << c);
            sendListen(current, c, true);
        }
    }
    for (int c : activeListens_) {
        if (!requestedListens_.count(c)) {
            LOG4CXX_TRACE(instanceLog(), "Lost unlisten request, re-issuing to " << c);
            sendListen(current, c, false);
        }
    }
}

// This and the three functions below return copies taken under the lock, so a caller can walk them
// while the link's thread goes on changing the tables.
std::set<int> ServerInstance::requested() const
{
    std::lock_guard<std::mutex> hold(channelMutex_);
    return requestedListens_;
}

std::set<int> ServerInstance::active() const
{
    std::lock_guard<std::mutex> hold(channelMutex_);
    return activeListens_;
}

std::set<uint32_t> ServerInstance::known() const
{
    std::lock_guard<std::mutex> hold(channelMutex_);
    return knownChannels_;
}

std::map<uint32_t, bool> ServerInstance::positional() const
{
    std::lock_guard<std::mutex> hold(channelMutex_);
    return positionalChannels_;
}

} // namespace zuzodu::api
