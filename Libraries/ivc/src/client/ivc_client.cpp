/*
 * Runs the voice client between the game, a controller and the voice servers. A controller thread
 * registers over an nng socket and receives channel lists and ban messages; each list starts a
 * pass that connects, updates or drops one SlaveInfo record per server through facade_. The game's
 * calls answer from shared state or go to the façade, and a change of silenced types asks the
 * controller thread for another pass. mutex_ guards the state, passMutex_ keeps passes one at a
 * time, and stopLock_ guards the stop and request flags; where they nest, the order is passMutex_,
 * mutex_, stopLock_. registerPlayer starts the link and shutdown ends it for good.
 */
#include "ivc/src/client/ivc_client.h"

#include "ivc/src/client/ivc_log.h"

#include <chrono>
#include <sstream>
#include <ctime>

namespace ivc::client {

namespace {
// One flag for the whole process, written by g_pipe_callback on the messaging library's threads
// and read by the controller thread, hence atomic. The thread compares it with its own linkSeenUp_
// to notice a change.
std::atomic<bool> g_linkUp{false};

// Looked up once (a lookup by name costs more than a channel's pass) and kept past the logging
// library's own teardown at exit.
const log4cxx::LoggerPtr& clientLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(ivcLogger("ivc.Client"));
    return *logger;
}
const log4cxx::LoggerPtr& slaveLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(ivcLogger("ivc.SlaveInfo"));
    return *logger;
}

// Releases a held client mutex for one call that waits.
struct Released {
    // A null hold makes both ends do nothing. Guarded state can change while this object lives, so
    // whatever the waiting call needs, such as serverId, is copied before it is made.
    explicit Released(std::unique_lock<std::mutex>* hold) : hold_(hold)
    {
        if (hold_)
            hold_->unlock();
    }
    // Locking again here also covers a call that throws: the caller's unique_lock owns the mutex
    // once more before unwinding reaches it.
    ~Released()
    {
        if (hold_)
            hold_->lock();
    }
    std::unique_lock<std::mutex>* hold_;
};

// Reads the wall clock, since ban ends are dates and not intervals. One tick is 100 ns, so one
// second adds 10,000,000.
api::TimePoint nowTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string describe(const ControllerChannelInfo& c)
{
    std::ostringstream s;
    s << c.channelName << " with refid " << c.refId << " and type " << c.channelType << " with friendly name "
      << c.friendlyName << " on server " << c.server;
    return s.str();
}
} // namespace

std::string localTime(api::TimePoint ticks)
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // floor, unlike a cast, rounds towards the earlier second before 1970 too: tick -1 belongs to
    // second -1, not 0.
    std::time_t t = static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(Ticks(ticks)).count());
    std::tm tm{};
    char text[64];
    // localtime_r writes to the caller's own tm, so threads do not share a buffer. It fails when
    // the year does not fit, and strftime gives 0 when the text does not fit; both read "?".
    if (!localtime_r(&t, &tm) || !std::strftime(text, sizeof text, "%Y-%m-%d %X", &tm))
        return "?";
    return text;
}

// Adds seconds to now in ticks and saturates instead of wrapping: 3 seconds from tick 5 is
// 30,000,005, while 1,000,000,000,000 seconds is 10^19 ticks, more than 64 bits hold, and gives
// the maximum. A negative span that overflows stops one above the minimum.
api::TimePoint ivcBanEnd(api::TimePoint now, int64_t seconds)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t span = 0;
    int64_t end = 0;
    if (__builtin_mul_overflow(seconds, int64_t(10000000), &span) || __builtin_add_overflow(now, span, &end))
        return seconds < 0 ? api::kNoTime + 1 : kMax;
    // The minimum means "no end": a ban never ends there.
    return end == api::kNoTime ? end + 1 : end;
}

// --- per-server records ---------------------------------------------------------------------

SlaveInfo::SlaveInfo(ChannelMasterInterface& owner_, std::string host_, std::vector<std::string> channelTypes_,
                     bool exclusive_)
    : host(std::move(host_)), exclusive(exclusive_), owner(owner_), channelTypes(std::move(channelTypes_))
{
    IVC_TRACE(slaveLog(), "Creating slave for " << host);
    // The thread only sleeps until stopFlag is set. The predicate is tested before the first wait,
    // so a stop() that comes before the thread gets there ends it at once.
    idleThread = std::thread([this] {
        std::unique_lock<std::mutex> hold(idleLock_);
        idleWake_.wait(hold, [this] { return stopFlag.load(); });
    });
}

// Destroying a std::thread that is still joinable terminates the process, so a record dropped
// without an earlier stop() is joined here.
SlaveInfo::~SlaveInfo() { stop(); }

// May be called more than once: after the first join the thread is no longer joinable, and the
// second call only sets the flag again.
void SlaveInfo::stop()
{
    {
        // The flag changes under idleLock_ so that it cannot slip in between the thread's test of
        // the predicate and its wait, where the notification would be lost.
        std::lock_guard<std::mutex> hold(idleLock_);
        stopFlag = true;
        idleWake_.notify_all();
    }
    if (idleThread.joinable())
        idleThread.join();
}

// With several channels of one type the first in the set's order wins. 0 means none; an empty type
// finds only a channel whose own type is empty.
uint32_t SlaveInfo::channelIdOfType(const std::string& type) const
{
    for (const ControllerChannelInfo& c : channels)
        if (c.channelType == type)
            return c.refId;
    return 0;
}

// Tries preferredType first, then channelTypes in the order the game gave them, and passes over a
// type that is absent or silenced. With types "a", "b" and "a" silenced, the first "b" channel is
// chosen; 0 means no candidate. It reads the owner's silenced types, so the client's mutex must be
// held.
uint32_t SlaveInfo::choosePreferredChannel()
{
    auto firstOf = [this](const std::string& type) -> const ControllerChannelInfo* {
        for (const ControllerChannelInfo& c : channels)
            if (c.channelType == type)
                return &c;
        return nullptr;
    };
    if (!preferredType.empty())
        if (const ControllerChannelInfo* c = firstOf(preferredType); c && !owner.isChannelTypeSilenced(*c))
            return c->refId;
    for (const std::string& type : channelTypes)
        if (const ControllerChannelInfo* c = firstOf(type); c && !owner.isChannelTypeSilenced(*c))
            return c->refId;
    return 0;
}

// Compares the new set with the old one: from {1, 2} to {2, 3}, channel 1 is dropped, 3 is added
// and 2 is left alone. Removals come first, then a possible move to the preferred channel, then
// listening to the additions. The loops that call the façade walk the local copies added and
// removed, because the lock is let go during each of those calls.
void SlaveInfo::setActiveChannels(ChannelSet incoming, zuzodu::api::Client& facade, std::unique_lock<std::mutex>* hold)
{
    IVC_DEBUG(slaveLog(), "Setting active channels size: " << incoming.size());
    std::vector<ControllerChannelInfo> added, removed;
    for (const ControllerChannelInfo& c : incoming)
        if (!channels.count(c)) {
            added.push_back(c);
            IVC_DEBUG(slaveLog(), "Found new channel " << describe(c));
        }
    IVC_DEBUG(slaveLog(), "Have " << channels.size() << " active channels");
    for (const ControllerChannelInfo& c : channels)
        if (!incoming.count(c)) {
            removed.push_back(c);
            IVC_DEBUG(slaveLog(), "Channel " << describe(c) << " is no longer an active channel, adding to remove list");
        }
    IVC_DEBUG(slaveLog(), "Have " << removed.size() << " removed channels");
    // The id is copied while the lock is held; the lock is back before the result is used, so the
    // loops may touch the record again between two calls.
    auto listen = [&](uint32_t channel, bool on) {
        const int32_t id = serverId;
        Released released(hold);
        return facade.listenChannel(id, channel, on);
    };
    for (const ControllerChannelInfo& c : removed) {
        // The channel we sit in was joined, not listened to, so there is nothing to switch off.
        // Setting it to 0 makes any preferred channel count as a change below, and keeps
        // joinChannel from listening to the channel that is gone.
        if (c.refId == currentChannel) {
            currentChannel = 0;
            continue;
        }
        IVC_DEBUG(slaveLog(), "Asking server to stop listening on channel: " << c.refId);
        if (!listen(c.refId, false))
            IVC_DEBUG(slaveLog(), "API reports error when asked to stop listening on channel");
    }
    // Must come before choosePreferredChannel, which searches channels: with the old set it could
    // pick a channel that was just removed.
    channels = std::move(incoming);

    uint32_t joined = 0;
    const uint32_t preferred = choosePreferredChannel();
    if (preferred != 0 && preferred != currentChannel) {
        IVC_DEBUG(slaveLog(), "Preferred channel changed from " << currentChannel << " to " << preferred);
        joinChannel(preferred, facade, hold);
        // Read back rather than assumed, as a failed join leaves currentChannel as it was. Moving
        // from 5 to a new 7, success gives 7 and the loop below skips it; failure gives 5, and 7
        // is at least listened to.
        joined = currentChannel;
    }
    IVC_DEBUG(slaveLog(), "Have " << added.size() << " new channels");
    for (const ControllerChannelInfo& c : added) {
        // joinChannel has just switched listening off for the joined channel, and this loop must
        // not switch it on again. The silenced test is repeated although the pass filtered its
        // list, because the lock was released meanwhile and the game may have silenced a type.
        if (c.refId == joined || owner.isChannelTypeSilenced(c))
            continue;
        IVC_DEBUG(slaveLog(), "Asking server to listen to channel: " << c.refId);
        if (!listen(c.refId, true))
            IVC_DEBUG(slaveLog(), "API reports error listening on channel");
    }
}

// Moves to the preferred channel; the argument counts only when choosePreferredChannel finds none.
// After a move from 5 to 7, listening is switched off on 7 and on for 5, so that the channel left
// behind is still heard.
void SlaveInfo::joinChannel(uint32_t channel, zuzodu::api::Client& facade, std::unique_lock<std::mutex>* hold)
{
    if (uint32_t preferred = choosePreferredChannel(); preferred != 0) {
        IVC_DEBUG(slaveLog(), "Overriding choice with user preference");
        channel = preferred;
    }
    IVC_TRACE(slaveLog(), "SlaveInfo::+joinChannel(" << channel << "," << 1 << ")");
    const int32_t id = serverId;
    if (!facade.joinChannel(id, channel, exclusive)) {
        IVC_WARN(slaveLog(), "Unable to join channel " << channel << " after type status changed");
    } else {
        // Kept before currentChannel is overwritten. 0 means there was no channel before, and then
        // relistened stays true and no warning is logged.
        const uint32_t left = currentChannel;
        bool unlistened, relistened = true;
        {
            Released released(hold);
            unlistened = facade.listenChannel(id, channel, false);
            if (left != 0)
                relistened = facade.listenChannel(id, left, true);
        }
        if (!unlistened)
            IVC_WARN(slaveLog(), "Unable to unlisten channel " << channel << " after type status changed");
        if (!relistened)
            IVC_WARN(slaveLog(), "Unable to set listen to " << 1 << " on channel " << left
                                                             << " after type status changed");
        // Set even if a listen call failed, since the join itself took effect. After a failed join
        // it keeps the old channel, which setActiveChannels relies on.
        currentChannel = channel;
    }
    IVC_TRACE(slaveLog(), "SlaveInfo::-joinChannel()");
}

// --- the client -------------------------------------------------------------------------------

Client::Client() : settings_(ivcSettings()) { ivcLogInit(); }

Client::~Client()
{
    // A virtual call made in a destructor reaches this class's own version. It returns at once if
    // shutdown already ran or no player was registered.
    shutdown();
    // Records of a client never registered, or left by a shutdown that could not run.
    for (auto& entry : servers_)
        entry.second->stop();
}

// Joins name and id with "_": ("Ann", 42) becomes "Ann_42". The mute operations name other players
// the same way, and cutVoiceUserName takes it apart again, so the form must change in both places
// together.
std::string Client::voiceUserName(const std::string& name, uint32_t id) { return name + "_" + std::to_string(id); }
std::string Client::voiceUserName() const { return voiceUserName(playerName_, playerId_); }

// Builds the link in a fixed order: socket, the two operations, pipe notifications, dial, thread.
// A failure once the socket is open goes through closeLink and leaves registered_ false, so the
// game may call again. mutex_ is held throughout.
api::ApiReturnCode Client::registerPlayer(uint32_t playerId, std::string playerName, std::string controllerHost,
                                          std::vector<std::string> channelTypes, CallbackInterface* callback,
                                          bool exclusive)
{
    std::lock_guard<std::mutex> hold(mutex_);
    IVC_TRACE(clientLog(), "Client::+registerPlayer( " << playerId << ", " << playerName << ", " << controllerHost
                                                       << ", " << channelTypes.size() << " )");
    exclusive_ = exclusive;
    blocked_ = false;
    banReason_.clear();
    banEnd_ = api::kNoTime;
    if (registered_) {
        IVC_ERROR(clientLog(), "Client::-registerPlayer( API_ALREADY_REGISTERED )");
        return api::API_ALREADY_REGISTERED;
    }
    // Player 0 registers without a link: no socket, no thread and no callback. Later calls still
    // answer API_ALREADY_REGISTERED.
    if (playerId == 0) {
        callback_ = nullptr;
        registered_ = true;
        playerId_ = 0;
        IVC_TRACE(clientLog(), "Client::-registerPlayer( API_OK )");
        return api::API_OK;
    }
    playerName_ = std::move(playerName);
    channelTypes_ = std::move(channelTypes);
    callback_ = callback;

    if (nng_pair1_open(&socket_) != 0) {
        IVC_ERROR(clientLog(), "Client::-registerPlayer( API_INTERNAL_ERROR )");
        return api::API_INTERNAL_ERROR;
    }
    // Allocated without callbacks, since receive and sendMessage wait on them directly. If only
    // the first allocation succeeds, closeLink frees that one.
    if (nng_aio_alloc(&recvAio_, nullptr, nullptr) != 0 || nng_aio_alloc(&sendAio_, nullptr, nullptr) != 0) {
        closeLink();
        IVC_ERROR(clientLog(), "Client::-registerPlayer( API_INTERNAL_ERROR )");
        return api::API_INTERNAL_ERROR;
    }
    // The receive and send time-outs are set on their operations, not on the socket.
    int rv;
    // Asked for before dialling, or the first connection could be made before anyone is told of
    // it. A failure is only logged.
    if (nng_pipe_notify(socket_, NNG_PIPE_EV_ADD_POST, g_pipe_callback, nullptr) != 0)
        IVC_WARN(clientLog(), "Failed to set add pipe notification");
    if (nng_pipe_notify(socket_, NNG_PIPE_EV_REM_POST, g_pipe_callback, nullptr) != 0)
        IVC_WARN(clientLog(), "Failed to set pipe removed notification");
    const std::string url = "tcp://" + controllerHost + ":" + std::to_string(settings_.controllerPort);
    // Non-blocking, so the connection is made in the background and the game does not wait for it.
    // A controller that refuses for now is therefore no failure; any other error ends the
    // registration.
    rv = nng_dial(socket_, url.c_str(), &dialer_, NNG_FLAG_NONBLOCK);
    if (rv != 0 && rv != NNG_ECONNREFUSED) {
        // A later registerPlayer opens a socket of its own.
        closeLink();
        IVC_ERROR(clientLog(), "Client::-registerPlayer( API_SERVICES_UNAVAILABLE )");
        return api::API_SERVICES_UNAVAILABLE;
    }
    rv = nng_dialer_set_bool(dialer_, NNG_OPT_TCP_KEEPALIVE, true);
    if (rv == 0)
        IVC_DEBUG(clientLog(), "Keep alive set on dialer");
    else if (rv == NNG_ENOTSUP)
        IVC_WARN(clientLog(), "Keep alive not set: keep alive not supported");
    else if (rv == NNG_ESTATE)
        IVC_WARN(clientLog(), "Keep alive not set: Dialer in incorrect state");
    else
        IVC_WARN(clientLog(), "Keep alive not set: Unknown resp " << rv);

    // The thread's first Registration carries the id: stored before it starts.
    playerId_ = playerId;
    try {
        controller_ = std::thread(&Client::fromControllerUnsolicited, this);
    } catch (...) {
        // registered_ is still false here, so shutdown would return early and leave the socket
        // open. It is closed before the exception goes on to the caller.
        closeLink();
        playerId_ = 0;
        throw;
    }
    socketOpen_ = true;
    registered_ = true;
    {
        // Until this flag is set requestPass does nothing. Nothing is lost by that: the types
        // silenced so far are remembered and the first pass reads them.
        std::lock_guard<std::mutex> stopHold(stopLock_);
        controllerRunning_ = !stop_;
    }
    IVC_TRACE(clientLog(), "Client::-registerPlayer( API_OK )");
    return api::API_OK;
}

// The steps depend on their order: mark, raise stop_, end the waits, join the controller thread,
// close the socket, then remove the servers. mutex_ is not held over the join, because the thread
// takes it in its passes and the two would wait for each other.
void Client::shutdown()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!registered_ || shutDown_)
            return;
        shutDown_ = true;
    }
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        // Set under stopLock_, where receive tests it: the thread either sees the flag and starts
        // nothing, or has already started a receive that the stop below ends.
        stop_ = true;
        controllerRunning_ = false;
        stopWake_.notify_all();
    }
    // A pass waiting on the façade returns, the receive or send in progress ends at once. The
    // socket closes only once the thread is gone: the messaging library (1.5) aborts when a
    // socket is closed under an operation still running in it (its time-out fires on freed state).
    facade_.endWaits();
    if (socketOpen_) {
        // A stopped operation also refuses later starts, unlike a cancelled one, which requestPass
        // uses to wake the thread. So the thread cannot block in a new receive or send before it
        // is joined.
        nng_aio_stop(recvAio_);
        nng_aio_stop(sendAio_);
    }
    if (controller_.joinable())
        controller_.join();
    if (socketOpen_) {
        closeLink();
        socketOpen_ = false;
    }
    // A pass handed out this pointer through zuzoduSetPositionSource; it is taken back before the
    // client can be destroyed.
    zuzodu::api::zuzoduClearPositionSource(this);
    std::map<std::string, std::unique_ptr<SlaveInfo>> records;
    {
        // A pass on another thread than the controller's, woken by the ended waits, still
        // writes to its server records: they go once it is over.
        std::lock_guard<std::mutex> onePass(passMutex_);
        std::lock_guard<std::mutex> hold(mutex_);
        // Swapping the records out lets the removals and thread joins below run with no lock held,
        // while game calls already find no servers.
        records.swap(servers_);
    }
    for (auto& entry : records) {
        // Id 0 marks a server that was never added, so the façade has nothing to remove; the
        // record's own thread still has to be joined.
        if (entry.second->serverId != 0)
            facade_.removeServer(entry.second->serverId);
        entry.second->stop();
    }
    facade_.destroy();
}

// Waits up to ms milliseconds and returns false if the client is stopping. The deadline is fixed
// at the start, so passes run meanwhile do not lengthen it: with 1000 ms and a pass from 300 to
// 500, another 500 are waited.
bool Client::pause(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> hold(stopLock_);
    while (!stop_) {
        if (!stopWake_.wait_until(hold, end, [this] { return stop_.load() || passRequested_; }))
            break;
        if (stop_)
            break;
        // A pass asked for while the link waits runs now, not after the delay.
        hold.unlock();
        // stopLock_ is let go first because runRequestedPass takes it itself, and a plain mutex
        // locked twice by one thread would hang.
        runRequestedPass();
        hold.lock();
    }
    return !stop_;
}

// Only raises a flag and wakes the controller thread, so it is quick and may be called with mutex_
// held. It must not wait for the pass, which needs that same mutex.
void Client::requestPass()
{
    std::lock_guard<std::mutex> hold(stopLock_);
    if (!controllerRunning_ || stop_)
        return;
    // A flag, not a count: several requests made before the thread gets to them are served by one
    // pass, which reads the latest state anyway.
    passRequested_ = true;
    stopWake_.notify_all();
    // Makes a waiting receive return NNG_ECANCELED. shutdown clears controllerRunning_ under this
    // same lock before it frees the operation, so the pointer is still valid here.
    if (recvAio_)
        nng_aio_cancel(recvAio_);
}

void Client::runRequestedPass()
{
    {
        std::lock_guard<std::mutex> hold(stopLock_);
        if (!passRequested_ || stop_)
            return;
        // Cleared before the pass starts, so a request made while it runs raises the flag again
        // and gets a pass of its own.
        passRequested_ = false;
    }
    ++requestedPasses_;
    processChannelListLocal();
}

// --- controller link -------------------------------------------------------------------------

void Client::g_pipe_callback(nng_pipe, nng_pipe_ev event, void*)
{
    // Only the flag changes here. The controller thread reacts to it when its receive next times
    // out, so the channel work stays off the library's threads.
    if (event == NNG_PIPE_EV_ADD_POST) {
        g_linkUp = true;
        IVC_DEBUG(clientLog(), "Pipe established to server");
    } else if (event == NNG_PIPE_EV_REM_POST) {
        g_linkUp = false;
        IVC_DEBUG(clientLog(), "Pipe lost to server");
    }
}

// Body of the controller thread: registers, then alternates between requested passes and a single
// receive until stop_ is set or an unexpected error comes. Messages are handled on this thread
// too, so the next receive starts only after the pass for the last list is over.
void Client::fromControllerUnsolicited()
{
    IVC_TRACE(clientLog(), "Client::+fromControllerUnsolicited()");
    int keepAlive = 0;
    sendRegistration();
    while (!stop_) {
        // Has to come before receive, which answers NNG_ECANCELED without waiting while a request
        // is pending. Without this call the loop would spin.
        runRequestedPass();
        nng_msg* msg = nullptr;
        const int rv = receive(&msg);
        if (rv == NNG_ECANCELED && stop_) {
            break;
        } else if (rv == NNG_ECANCELED) {
            continue; // woken for a pass
        } else if (rv == 0) {
            // A received message belongs to us, so it is freed here, once its body has been
            // handled.
            handleControllerBody(static_cast<const uint8_t*>(nng_msg_body(msg)), nng_msg_len(msg));
            nng_msg_free(msg);
        } else if (rv == NNG_ETIMEDOUT) {
            IVC_INFO(clientLog(), "Client::fromControllerUnsolicited: timeout ...");
            // The time-out doubles as the check of the link. linkSeenUp_ is the state last acted
            // on, and voiceReadyLocked reports no voice until it is set.
            const bool up = g_linkUp;
            if (linkSeenUp_ && !up) {
                IVC_WARN(clientLog(), "Connection to IVC Server Lost");
                linkSeenUp_ = false;
                // An empty list puts every known server on the stop list, so losing the controller
                // also drops the voice servers, and the game receives an empty channel list.
                processChannelList({});
            } else if (!linkSeenUp_ && up) {
                IVC_WARN(clientLog(), "Connection to IVC Server Restored");
                linkSeenUp_ = true;
                sendRegistration();
            } else if (++keepAlive > settings_.keepAliveTimeouts) {
                // Reached after keepAliveTimeouts + 1 time-outs: with a setting of 3, the fourth
                // sends. Only time-outs without a change of the link are counted, and received
                // messages do not reset the count.
                keepAlive = 0;
                sendKeepAlive();
            }
        } else if (rv == NNG_ECLOSED || rv == NNG_ESTATE) {
            IVC_WARN(clientLog(), "Client::fromControllerUnsolicited:socket issue? delaying ...");
            if (!pause(settings_.pauseMs))
                break;
            sendRegistration();
        } else {
            IVC_ERROR(clientLog(), "Unexpected error " << rv << " shutting down");
            break;
        }
    }
}

// One receive that another thread can interrupt. It returns the library's result code and sets
// *msg, which the caller must free, only on 0.
int Client::receive(nng_msg** msg)
{
    {
        // A request made after this point cancels the receive started here.
        std::lock_guard<std::mutex> hold(stopLock_);
        // Uses the same code as a receive that was cancelled, so the loop treats a request made
        // before and one made during the wait alike.
        if (passRequested_ || stop_)
            return NNG_ECANCELED;
        nng_aio_set_timeout(recvAio_, settings_.recvTimeoutMs);
        nng_recv_aio(socket_, recvAio_);
    }
    // Waited for without stopLock_, since requestPass and shutdown need that lock to interrupt the
    // wait.
    nng_aio_wait(recvAio_);
    const int rv = nng_aio_result(recvAio_);
    if (rv == 0)
        *msg = nng_aio_get_msg(recvAio_);
    return rv;
}

// Sends and waits for the outcome, through an operation that shutdown can stop. On 0 the library
// has taken the message; otherwise it still belongs to the caller, who may send it again or must
// free it.
int Client::sendMessage(nng_msg* msg)
{
    nng_aio_set_msg(sendAio_, msg);
    nng_aio_set_timeout(sendAio_, settings_.sendTimeoutMs);
    nng_send_aio(socket_, sendAio_);
    nng_aio_wait(sendAio_);
    const int rv = nng_aio_result(sendAio_);
    // Drops the operation's pointer, which would otherwise outlast a message the library has taken
    // or the caller frees.
    nng_aio_set_msg(sendAio_, nullptr);
    return rv;
}

// No operation may still be running: shutdown joins the controller thread first, and
// registerPlayer calls this only when no thread was started. Either operation may be missing, and
// the pointers are reset so that a later registration starts afresh.
void Client::closeLink()
{
    if (recvAio_)
        nng_aio_free(recvAio_);
    if (sendAio_)
        nng_aio_free(sendAio_);
    recvAio_ = sendAio_ = nullptr;
    nng_close(socket_);
    socket_ = NNG_SOCKET_INITIALIZER;
}

// *msg must be null on entry: if the allocation itself fails it is left untouched, and the
// clean-up frees whatever it points to. The body is copied into the message.
int Client::makeMessage(const std::vector<uint8_t>& body, nng_msg** msg)
{
    if (nng_msg_alloc(msg, 0) != 0 || nng_msg_append(*msg, body.data(), body.size()) != 0) {
        if (*msg)
            nng_msg_free(*msg);
        *msg = nullptr;
        return NNG_ENOMEM;
    }
    return 0;
}

// Runs on the controller thread without mutex_. That works because the id and name are stored
// before the thread starts and stay unchanged while the client is registered.
void Client::sendRegistration()
{
    IVC_TRACE(clientLog(), "Client::+sendRegistration");
    nng_msg* msg = nullptr;
    if (makeMessage(ivcWriteRegistration(playerId_, playerName_), &msg) != 0) {
        IVC_ERROR(clientLog(), "Client::-fromControllerUnsolicited( allocation error)");
        return;
    }
    IVC_TRACE(clientLog(), "Client::sendRegistration: sending...");
    int rv = sendMessage(msg);
    // The same message is sent again after each delay, as a failed send leaves it with us. pause
    // serves requested passes in between and returns false on shutdown, which ends the retries.
    while ((rv == NNG_ECLOSED || rv == NNG_ESTATE) && pause(settings_.pauseMs)) {
        IVC_TRACE(clientLog(), "Client::sendRegistration: retry send");
        rv = sendMessage(msg);
    }
    if (rv == 0) {
        IVC_TRACE(clientLog(), "Client::-sendRegistration");
        return;
    }
    nng_msg_free(msg); // a failed send leaves the message with us
    if (rv != NNG_ECLOSED && rv != NNG_ESTATE && !stop_)
        IVC_ERROR(clientLog(), "Client::-fromControllerUnsolicited( error sending login )");
}

// Tried once, without the retry of sendRegistration. A closed socket is no error here, because the
// next receive meets it and handles the delay.
void Client::sendKeepAlive()
{
    IVC_TRACE(clientLog(), "Client::+sendKeepAlive");
    nng_msg* msg = nullptr;
    if (makeMessage(ivcWriteKeepAlive(playerId_), &msg) != 0) {
        IVC_ERROR(clientLog(), "Client::-sendKeepAlive( allocation error)");
        return;
    }
    IVC_TRACE(clientLog(), "Client::sendKeepAlive: sending...");
    const int rv = sendMessage(msg);
    if (rv != 0)
        nng_msg_free(msg);
    if (rv == 0 || rv == NNG_ECLOSED || rv == NNG_ESTATE || stop_)
        IVC_TRACE(clientLog(), "Client::-sendKeepAlive");
    else
        IVC_ERROR(clientLog(), "Client::-sendKeepAlive( error sending login )");
}

void Client::handleControllerBody(const uint8_t* body, size_t size)
{
    ControllerMessage m;
    // A message that cannot be read is dropped whole and changes no state; the link goes on.
    if (!ivcReadControllerBody(body, size, &m)) {
        IVC_ERROR(clientLog(), "Client::fromControllerUnsolicited: malformed message of " << size << " bytes dropped");
        return;
    }
    if (m.type == CONTROLLER_CHANNEL_LIST) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            // The count the controller sent decides, not the size of the parsed set: 0 blocks
            // voice, and any other count lifts a ban and clears its reason and end.
            blocked_ = m.listedCount == 0;
            if (!blocked_) {
                banReason_.clear();
                banEnd_ = api::kNoTime;
            }
        }
        IVC_DEBUG(clientLog(), "fromControllerUnsolicited recevied channel list of size " << m.listedCount);
        // Called after the lock above is released, because the pass takes mutex_ itself.
        processChannelList(std::move(m.channels));
    } else if (m.type == CONTROLLER_BAN_INFO) {
        api::BanStatus status;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            banReason_ = m.reason;
            // The reason decides whether there is a ban: an empty one lifts it. The end is counted
            // from the arrival of the message, so 60 seconds is 600,000,000 ticks from now.
            blocked_ = !banReason_.empty();
            banEnd_ = ivcBanEnd(nowTicks(), m.banSeconds);
            IVC_DEBUG(clientLog(), "Received updated ban information "
                                       << "state = " << (blocked_ ? 1 : 0) << ", reason = " << banReason_
                                       << ", banUntil = " << localTime(banEnd_) << ", from secs = " << m.banSeconds);
            status.banned = blocked_ ? 1 : 0;
            status.banUntil = banEnd_;
            status.reason = banReason_;
        }
        // The status was copied under the lock and is delivered without it, so the game may call
        // operations such as getBanStatus from inside the callback.
        if (CallbackInterface* callback = callback_)
            callback->OnBanStatus(status);
    } else {
        IVC_WARN(clientLog(), "Client::fromControllerUnsolicited: Unhandled message type " << int(m.type));
    }
}

// --- channel-list passes -----------------------------------------------------------------------

void Client::processChannelList(ChannelSet list)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Kept, not just processed, so that a pass requested after a change of silenced types can
        // work from the last list without a new one from the controller.
        channelList_ = std::move(list);
    }
    processChannelListLocal();
}

// One pass brings the servers in line with channelList_: it groups the channels by server,
// connects new servers, updates each one's channels, drops servers no longer listed and reports
// the list to the game.
void Client::processChannelListLocal()
{
    // Held to the end, also while mutex_ is released for waiting calls. That is what keeps the
    // SlaveInfo pointers valid in those gaps, because records are erased only by a pass or taken
    // by shutdown under this lock.
    std::lock_guard<std::mutex> onePass(passMutex_);
    std::unique_lock<std::mutex> hold(mutex_);
    IVC_TRACE(clientLog(), "Client::+processChannelList( " << channelList_.size() << " )");
    std::set<std::string> listed;
    std::map<std::string, ChannelSet> byServer;
    std::vector<api::ChannelInfo> gameList;
    for (const ControllerChannelInfo& c : channelList_) {
        // Silenced channels are left out of the grouping as well as the game's list, so a server
        // whose channels are all silenced is not listed and gets disconnected below.
        if (isChannelTypeSilenced(c))
            continue;
        listed.insert(c.server);
        byServer[c.server].insert(c);
        gameList.push_back(api::ChannelInfo{c.refId, c.server, c.friendlyName, c.channelName, c.channelType});
        IVC_DEBUG(clientLog(), "processChannelList: Adding channel " << c.channelName << " to server " << c.server);
    }
    // Starts with every known server, and each one still listed is taken off. With A and B
    // connected and B and C listed, A is left to be stopped.
    std::set<std::string> stopList;
    for (const auto& entry : servers_) {
        stopList.insert(entry.first);
        IVC_DEBUG(clientLog(), "Adding server " << entry.first << " to stop list (just temporary)");
    }
    for (const std::string& server : listed) {
        if (stop_)
            break; // shutting down: shutdown removes what is left
        SlaveInfo* record;
        int32_t id = 0;
        auto it = servers_.find(server);
        if (it == servers_.end()) {
            auto made = std::make_unique<SlaveInfo>(*this, server, channelTypes_, exclusive_);
            record = made.get();
            // Stored before connecting, so that a shutdown during the wait finds the record and
            // joins its thread. Its serverId is set only after the connection is made.
            servers_[server] = std::move(made);
            const std::string user = voiceUserName();
            IVC_DEBUG(clientLog(), "Client " << user << " need to connect to Server " << server);
            // Copied because setTransmitChannel can change exclusive_ while the lock is released
            // for addServer.
            const bool exclusive = exclusive_;
            {
                Released released(&hold);
                id = facade_.addServer(server, settings_.voiceServerPort, user, settings_.password, exclusive);
            }
            // Tested again because addServer can be ended by shutdown. The id is stored even then,
            // or the server just added could not be removed.
            if (stop_) {
                record->serverId = id; // shutdown removes it with the others
                break;
            }
            if (id != 0) {
                zuzodu::api::zuzoduSetPositionSource(this);
                IVC_DEBUG(clientLog(), "Client connected to server API returning server id " << id);
                record->serverId = id;
                stopList.erase(server);
                IVC_DEBUG(clientLog(), "Servers to stop count now a size of " << stopList.size());
            } else {
                IVC_ERROR(clientLog(), "Error occurred by underlying API while connecting with server " << server);
            }
        } else {
            record = it->second.get();
            stopList.erase(server);
            id = record->serverId;
            IVC_DEBUG(clientLog(), "Already connected to server " << server << " the underlying ID is " << id);
        }
        if (id != 0) {
            IVC_DEBUG(clientLog(), "Adding server connection for " << server << " and setting active channels");
            record->setActiveChannels(std::move(byServer[server]), facade_, &hold);
        } else {
            IVC_DEBUG(clientLog(), "Not updating channel list for server " << server << " could not identify server");
        }
    }
    // A pass cut short by shutdown neither stops servers nor reports to the game: shutdown removes
    // the records itself and promises no callback once it has returned.
    if (stop_)
        return;
    stopServers(std::move(stopList), hold);
    // The game is called without mutex_, so it may use the client from the callback. passMutex_
    // stays held, which keeps the lists in the order of their passes.
    hold.unlock();
    if (CallbackInterface* callback = callback_)
        callback->OnChannelList(gameList);
    IVC_TRACE(clientLog(), "Client::-processChannelList( )");
}

// Expects hold to be locked and returns with it locked, but lets go of it for each removal and
// join. The caller must also hold passMutex_, so that no other pass touches the records meanwhile.
void Client::stopServers(std::set<std::string> hosts, std::unique_lock<std::mutex>& hold)
{
    for (const std::string& host : hosts) {
        auto it = servers_.find(host);
        if (it == servers_.end()) {
            IVC_ERROR(clientLog(), "Asked to stop connection with server " << host << " but we have no connection");
            continue;
        }
        IVC_DEBUG(clientLog(), "Stopping connection with server " << host);
        // The pointer stays good through the unlocked part: the record remains in servers_, where
        // game calls can still find it, and is erased only after its thread is joined.
        SlaveInfo* record = it->second.get();
        const int32_t id = record->serverId;
        {
            Released released(&hold);
            if (id != 0) {
                IVC_DEBUG(clientLog(), "Stopping slave server with ID " << id);
                facade_.removeServer(id);
            } else {
                IVC_ERROR(clientLog(), "No slave ID found in slave info object");
            }
            record->stop();
        }
        servers_.erase(host);
    }
}

// --- the interface's other operations ------------------------------------------------------------

namespace {
// The façade numbers device kinds the other way round (1 capture, 2 playback); the translation
// is its own inverse.
int32_t otherKind(int32_t kind) { return kind == 1 ? 2 : kind == 2 ? 1 : 0; }

api::DeviceInfo deviceInfo(const zuzodu::api::DeviceEntry& e)
{
    // The cast to unsigned is undone by the int casts in setOutputDevice and its neighbours, so
    // the façade gets back the id it gave.
    return api::DeviceInfo{uint32_t(e.id), otherKind(e.kind), e.name, e.uid};
}

// atoi's reading of a decimal number (blanks, a sign, digits; 0 for none) without its undefined
// overflow: as glibc does it, saturated at the long's limits and cut to the int's 32 bits. Read in
// place, it stops at the next "_" as the text up to it would.
uint32_t readId(const char* p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    // The magnitude may reach 2^63 for a negative number but one less for a positive one.
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t value = 0;
    // Eighteen digits stay below either limit: only later ones are tested.
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = uint64_t(*p - '0');
        // Rearranged from value * 10 + digit > limit so that the test itself cannot overflow. For
        // "9223372036854775808", the last digit finds 922337203685477580 above 922337203685477579
        // and the result saturates.
        if (++digits > 18 && value > (limit - digit) / 10)
            return negative ? 0u : 0xFFFFFFFFu; // the limit's low 32 bits
        value = value * 10 + digit;
    }
    // Keeps the low 32 bits: "42" gives 42, "4294967338" (2^32 + 42) gives 42 as well, and "-1"
    // gives 0xFFFFFFFF.
    return uint32_t(negative ? 0 - value : value);
}

// A voice name (not empty) cut to its player's name in place; the id after the first "_" (0
// without one).
uint32_t cutVoiceUserName(std::string& name)
{
    const size_t first = name.find('_');
    if (first == std::string::npos)
        return 0;
    // The id is read before the string is cut, since the cut removes its digits. "Ann_42" becomes
    // "Ann" and 42; "Ann_x" becomes "Ann" and 0.
    const uint32_t id = readId(name.c_str() + first + 1);
    name.resize(first);
    return id;
}
} // namespace

std::optional<api::User> Client::parseVoiceUserName(const std::string& voiceName)
{
    if (voiceName.empty())
        return std::nullopt;
    std::string name = voiceName;
    const uint32_t id = cutVoiceUserName(name);
    return api::User{id, std::move(name)};
}

bool Client::isChannelTypeSilenced(const ControllerChannelInfo& channel)
{
    // Looked up with find so that asking does not add an entry. A type switched back on stays in
    // the map with false, so the value is tested and not just the presence. The caller holds
    // mutex_.
    auto it = silencedTypes_.find(channel.channelType);
    return it != silencedTypes_.end() && it->second;
}

bool Client::typeAvailable(const std::string& type) const
{
    // The empty type stands for no particular type and cannot be silenced: silenceChannelByType
    // refuses it.
    if (type.empty())
        return true;
    auto it = silencedTypes_.find(type);
    return it == silencedTypes_.end() || !it->second;
}

// Voice is ready when the player is not blocked, the link has been seen up and at least one server
// is ready; without servers it is false. The caller holds mutex_.
bool Client::voiceReadyLocked()
{
    if (blocked_ || !linkSeenUp_)
        return false;
    bool ready = false;
    // Every server is asked: the test neither waits nor sends.
    for (const auto& entry : servers_)
        ready |= facade_.isServerReady(entry.second->serverId);
    return ready;
}

// An empty name picks the first server in name order; an unknown one gives null. The pointer may
// be used only while mutex_ is held, since a pass can erase the record afterwards.
SlaveInfo* Client::recordOf(const std::string& server)
{
    if (servers_.empty())
        return nullptr;
    if (server.empty())
        return servers_.begin()->second.get();
    auto it = servers_.find(server);
    return it == servers_.end() ? nullptr : it->second.get();
}

api::BanStatus Client::getBanStatus()
{
    std::lock_guard<std::mutex> hold(mutex_);
    api::BanStatus status;
    status.banned = blocked_ ? 1 : 0;
    status.banUntil = banEnd_;
    status.reason = banReason_;
    return status;
}

std::u16string Client::reservedOperation4()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return {};
}

std::vector<api::DeviceInfo> Client::getDevices(int32_t kind)
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<api::DeviceInfo> out;
    // The kind is translated on the way in and back on the way out: a request for kind 1 asks the
    // façade for 2, and its entries return as 1.
    for (const zuzodu::api::DeviceEntry& e : facade_.getDevices(otherKind(kind)))
        out.push_back(deviceInfo(e));
    return out;
}

namespace {
// The first device of the façade's list of that (translated) kind that `match` takes.
template <typename Match>
std::optional<zuzodu::api::DeviceEntry> findDevice(zuzodu::api::Client& facade, int32_t kind, Match&& match)
{
    // A kind other than 1 or 2 becomes 0 and matches devices of both kinds. The entry is returned
    // by value, because the list it comes from is gone after the loop.
    const int wanted = otherKind(kind);
    for (const zuzodu::api::DeviceEntry& e : facade.getDevices(wanted))
        if ((wanted == 0 || e.kind == wanted) && match(e))
            return e;
    return std::nullopt;
}
} // namespace

uint32_t Client::getDeviceIdByName(int32_t kind, std::string name)
{
    auto e = findDevice(facade_, kind, [&](const zuzodu::api::DeviceEntry& d) { return d.name == name; });
    // 0 stands for no such device. If several devices share a name, the first in the façade's list
    // is taken.
    return e ? uint32_t(e->id) : 0;
}

std::string Client::getDeviceUidByName(int32_t kind, std::string name)
{
    auto e = findDevice(facade_, kind, [&](const zuzodu::api::DeviceEntry& d) { return d.name == name; });
    return e ? e->uid : std::string();
}

api::DeviceInfo Client::getDeviceById(int32_t kind, uint32_t id)
{
    auto e = findDevice(facade_, kind, [&](const zuzodu::api::DeviceEntry& d) { return uint32_t(d.id) == id; });
    return e ? deviceInfo(*e) : api::DeviceInfo{};
}

api::DeviceInfo Client::getDeviceByUid(int32_t kind, std::string uid)
{
    auto e = findDevice(facade_, kind, [&](const zuzodu::api::DeviceEntry& d) { return d.uid == uid; });
    return e ? deviceInfo(*e) : api::DeviceInfo{};
}

api::ApiReturnCode Client::setOutputDevice(uint32_t id)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Output and input selection make the same façade call: the id alone tells which device is
    // meant.
    return facade_.selectDevice(int(id)) ? api::API_OK : api::API_FAILED;
}

api::ApiReturnCode Client::setInputDevice(uint32_t id)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return facade_.selectDevice(int(id)) ? api::API_OK : api::API_FAILED;
}

api::ApiReturnCode Client::setAudioOption(uint32_t, int32_t, int32_t option, int32_t value)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (!voiceReadyLocked())
        return api::API_SERVICES_UNAVAILABLE;
    // Other values, like options other than 1 and 2, change nothing and still answer API_OK.
    if (value >= 0 && value <= 2) {
        // The two scales run in opposite directions: value 0 becomes mode 2, 1 stays 1 and 2
        // becomes 0.
        if (option == 1)
            facade_.setTransmitMode(2 - value); // push-to-talk, voice activity, continuous
        else if (option == 2)
            facade_.setLoopMode(value);
    }
    return api::API_OK;
}

api::ApiReturnCode Client::setDeviceProperty(uint32_t id, int32_t, int32_t property, double value)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Property 0 is the volume; other properties are accepted without effect.
    if (property != 0)
        return api::API_OK;
    return facade_.setDeviceVolume(int(id), float(value)) ? api::API_OK : api::API_FAILED;
}

api::ApiReturnCode Client::reservedOperation14()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return api::API_SERVICES_UNAVAILABLE;
}

api::ApiReturnCode Client::reservedOperation15()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return api::API_SERVICES_UNAVAILABLE;
}

api::ApiReturnCode Client::reservedOperation16()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return api::API_OK;
}

api::ApiReturnCode Client::reservedOperation17(api::User)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return api::API_OK;
}

api::ApiReturnCode Client::reservedOperation18(std::string)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return api::API_OK;
}

api::ApiReturnCode Client::silenceChannelByType(std::string type, bool silence)
{
    std::lock_guard<std::mutex> hold(mutex_);
    IVC_TRACE(clientLog(), "+@" << "ivc::client::Client::silenceChannelByType" << "(" << type << "," << "enable" << ")");
    if (type.empty()) {
        IVC_TRACE(clientLog(), "-@" << "ivc::client::Client::silenceChannelByType" << "( no type provided ");
        return api::API_FAILED;
    }
    IVC_DEBUG(clientLog(), "Remembering type " << type << " to " << silence << " where there were " << servers_.size()
                                               << " voice servers notified");
    // Takes effect at once for lookups through typeAvailable. The requested pass cannot start on
    // the state before this call returns, since it needs mutex_, so it sees the new value.
    silencedTypes_[type] = silence;
    // The pass connects servers and waits for them: it runs on the controller thread, never on
    // the game's.
    requestPass();
    IVC_TRACE(clientLog(), "-@" << "ivc::client::Client::silenceChannelByType" << " ( API_OK ) ");
    return api::API_OK;
}

api::ApiReturnCode Client::setSelfDeaf(bool deaf)
{
    std::lock_guard<std::mutex> hold(mutex_);
    facade_.setSelfDeaf(deaf);
    return api::API_OK;
}

api::ApiReturnCode Client::setSelfMute(bool mute)
{
    std::lock_guard<std::mutex> hold(mutex_);
    facade_.setSelfMute(mute);
    return api::API_OK;
}

void Client::muteUser(const std::string& voiceName, bool mute)
{
    if (facade_.setUserLocalMute(voiceName, mute))
        return;
    // Nobody of that name talked lately: the remembered set still takes him, so he is muted when
    // he next appears (and at once, if he is present but silent).
    std::set<std::string> names = facade_.localMutedNames();
    // insert and erase tell whether the set changed, and only then is it sent: muting a name
    // already remembered does nothing more.
    if (mute ? names.insert(voiceName).second : names.erase(voiceName) != 0)
        facade_.setLocalMuted(names);
}

api::ApiReturnCode Client::setUserLocalMute(uint32_t playerId, std::string name, bool mute)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Needs a ready server, unlike the two operations below that take a set of users.
    if (!voiceReadyLocked())
        return api::API_SERVICES_UNAVAILABLE;
    muteUser(voiceUserName(name, playerId), mute);
    return api::API_OK;
}

api::ApiReturnCode Client::setUsersLocalMute(std::set<api::User> users, bool mute)
{
    std::lock_guard<std::mutex> hold(mutex_);
    for (const api::User& user : users)
        muteUser(voiceUserName(user.second, user.first), mute);
    return api::API_OK;
}

api::ApiReturnCode Client::setLocalMutedUsers(std::set<api::User> users)
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::set<std::string> names;
    for (const api::User& user : users)
        names.insert(voiceUserName(user.second, user.first));
    // Replaces the whole remembered set, so anyone not in users is no longer muted and an empty
    // set mutes nobody.
    facade_.setLocalMuted(names);
    return api::API_OK;
}

api::ApiReturnCode Client::setTransmitChannel(std::string type, bool exclusive)
{
    std::lock_guard<std::mutex> hold(mutex_);
    IVC_TRACE(clientLog(), "+setTransmitChannel( " << type << " )");
    if (!typeAvailable(type)) {
        IVC_DEBUG(clientLog(), "Channel type " << type << " not currently available for transmit");
        IVC_TRACE(clientLog(), "-setTransmitChannel( API_TYPE_NOT_REGISTERED )");
        return api::API_TYPE_NOT_REGISTERED;
    }
    transmitType_ = type;
    // Records made by later passes start with this value; the existing ones are updated in the
    // loop below.
    exclusive_ = exclusive;
    IVC_TRACE(clientLog(), "We have " << servers_.size() << " voice servers known");
    for (auto& entry : servers_) {
        SlaveInfo& record = *entry.second;
        // choosePreferredChannel tries this type first from now on. An empty type clears the
        // preference, and the game's own order of types applies again.
        record.preferredType = type;
        record.exclusive = exclusive;
        const uint32_t channel = record.channelIdOfType(type);
        IVC_DEBUG(clientLog(), "Sending enable info to zuzodu where " << type << " is the channel type and " << channel
                                                                       << " is the channel Id");
        // The record's current channel stays: the next pass moves and listens as it chooses.
        if (channel != 0)
            facade_.joinChannel(record.serverId, int(channel), exclusive);
    }
    IVC_TRACE(clientLog(), "-setTransmitChannel( OK )");
    return api::API_OK;
}

// Switches transmission on the first server, in name order, that has a channel of the type.
// Returns whether the façade accepted it; a silenced type is refused before any server is asked.
// The caller holds mutex_.
bool Client::sendTransmit(bool on, const std::string& type)
{
    IVC_TRACE(clientLog(), "+sendTransmit( " << on << " for channel type " << type << " )");
    bool result = false;
    if (!typeAvailable(type)) {
        IVC_DEBUG(clientLog(), "enableTransmit::Channel type " << type << " is currently silenced, returning no channel");
    } else {
        IVC_TRACE(clientLog(), "We have " << servers_.size() << " voice servers known");
        for (auto& entry : servers_) {
            SlaveInfo& record = *entry.second;
            const uint32_t channel = record.channelIdOfType(type);
            IVC_DEBUG(clientLog(), "Sending enable info to zuzodu where " << type << " is the channel type and "
                                                                           << channel << " is the channel Id");
            // An empty type has no channel to look up, so it goes to the first server as channel
            // 0. A named type without a channel there moves on to the next server.
            if (!type.empty() && channel == 0) {
                IVC_DEBUG(clientLog(), "No valid channel to transmit on for type specified");
                continue;
            }
            IVC_DEBUG(clientLog(), "enableTransmit( " << record.serverId << ", " << on << ", " << channel << ")");
            if (facade_.enableTransmit(record.serverId, on, int(channel))) {
                IVC_TRACE(clientLog(), "Success talking to zuzodu for enable xmit");
                // Recorded only on success, so after a failure enableTransmit still sees a
                // difference and sends again on the next call.
                transmittingTypes_[type] = on;
                result = true;
            } else {
                IVC_WARN(clientLog(), "zuzodu returned failure on transmit set");
            }
            // One server is asked, whether it accepts or not.
            break;
        }
    }
    IVC_TRACE(clientLog(), "-sendTransmit( " << result << " )");
    return result;
}

api::ApiReturnCode Client::enableTransmit(bool on, std::string type)
{
    IVC_TRACE(clientLog(), "+enableTransmit( " << on << " for channel type " << type << " )");
    std::lock_guard<std::mutex> hold(mutex_);
    if (!voiceReadyLocked()) {
        IVC_TRACE(clientLog(), "-enableTransmit( UNAVAILABLE )");
        return api::API_SERVICES_UNAVAILABLE;
    }
    bool outcome = false;
    if (on) {
        // One type transmits at a time.
        for (auto& entry : transmittingTypes_) {
            if (entry.first == type || !entry.second)
                continue;
            IVC_DEBUG(clientLog(), "Disabling transmit on type " << entry.first << " before enabling " << type);
            entry.second = false;
            // sendTransmit writes to transmittingTypes_ as well, but for a key that is already
            // there, so the map does not grow while this loop walks it.
            outcome = sendTransmit(false, entry.first);
        }
    }
    // A type never sent before counts as a change, so its first request goes out even when it is
    // to switch off.
    auto it = transmittingTypes_.find(type);
    if (it == transmittingTypes_.end() || it->second != on)
        outcome = sendTransmit(on, type);
    else
        IVC_DEBUG(clientLog(), "Ignoring " << type << " transmit state transition to " << on << " as it is the current state");
    IVC_TRACE(clientLog(), "-enableTransmit( " << outcome << " )");
    return outcome ? api::API_OK : api::API_FAILED;
}

uint32_t Client::getChannelIdFromType(std::string type, std::string server)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (!typeAvailable(type)) {
        IVC_DEBUG(clientLog(), "getChannelIdFromType::Channel type " << type << " not available.");
        return 0;
    }
    SlaveInfo* record = recordOf(server);
    if (!record) {
        IVC_DEBUG(clientLog(), "getChannelIdFromType::Channel type " << type << " not found on Server: " << server);
        return 0;
    }
    return record->channelIdOfType(type);
}

namespace {
// field is a pointer to member, so one search serves both kinds of name. The first match in the
// set's order wins; 0 covers an unknown server as well as an unknown name.
template <typename Field> uint32_t refIdWhere(const SlaveInfo* record, const std::string& name, Field field)
{
    if (record)
        for (const ControllerChannelInfo& c : record->channels)
            if (c.*field == name)
                return c.refId;
    return 0;
}
} // namespace

uint32_t Client::getChannelIdByFriendlyName(std::string friendlyName, std::string server)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return refIdWhere(recordOf(server), friendlyName, &ControllerChannelInfo::friendlyName);
}

uint32_t Client::getChannelIdByChannelName(std::string channelName, std::string server)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return refIdWhere(recordOf(server), channelName, &ControllerChannelInfo::channelName);
}

std::vector<api::User> Client::getUsers(std::string type) { return usersOf(type, false); }
std::vector<api::User> Client::getTalkers(std::string type) { return usersOf(type, true); }

// Shared by getUsers and getTalkers. An empty result can mean that voice is not ready, the type is
// silenced or has no channel, or nobody is there.
std::vector<api::User> Client::usersOf(const std::string& type, bool talkers)
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<api::User> out;
    if (!voiceReadyLocked())
        return out;
    if (!typeAvailable(type)) {
        if (talkers)
            IVC_DEBUG(clientLog(), "getTalkers::Channel type " << type << " not enabled");
        else
            IVC_DEBUG(clientLog(), "getUsers::Channel type " << type << " not available");
        return out;
    }
    // An empty type is channel 0: every channel.
    uint32_t channel = 0;
    for (const auto& entry : servers_)
        if ((channel = entry.second->channelIdOfType(type)) != 0)
            break;
    // Without this test a type that no server has would be asked for as channel 0 and return the
    // users of every channel.
    if (channel == 0 && !type.empty())
        return out;
    std::vector<std::string> names = talkers ? facade_.getTalkers(int(channel)) : facade_.getUsers(int(channel));
    out.reserve(names.size());
    // Each name is cut to its player's part in its own string, which then moves once.
    for (std::string& name : names) {
        if (name.empty())
            continue;
        // "Ann_42" yields {42, "Ann"}. A name without "_" has id 0: getUsers lists it, getTalkers
        // drops it.
        const uint32_t id = cutVoiceUserName(name);
        // A talker must be a player.
        if (!talkers || id != 0)
            out.emplace_back(id, std::move(name));
    }
    return out;
}

bool Client::isVoiceReady()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return voiceReadyLocked();
}

// Called on the voice library's threads, and takes no client lock. When it returns false the three
// vectors are left untouched, and without a callback so is available.
bool Client::getPositionalData(bool& available, float position[3], float front[3], float top[3])
{
    CallbackInterface* callback = callback_;
    if (!callback)
        return false;
    double p[3] = {}, f[3] = {};
    available = callback->GetListenerPosition(p, f);
    if (!available)
        return false;
    // Swaps the game's second and third axes and negates the third: (1, 2, 3) becomes (1, -3, 2).
    position[0] = float(p[0]), position[1] = float(-p[2]), position[2] = float(p[1]);
    // The facing is flattened: its first two components go to the first and third places, its
    // third is dropped, and top is always (0, 1, 0), at right angles to it.
    front[0] = float(f[0]), front[1] = 0.0f, front[2] = float(f[1]);
    top[0] = 0.0f, top[1] = 1.0f, top[2] = 0.0f;
    return true;
}

} // namespace ivc::client

std::shared_ptr<ivc::api::Client> ivc::api::createVoiceClient()
{
    ivc::client::ivcLogInit();
    // The application-wide setup comes before the client is made, and logging before both. The
    // constructor calls ivcLogInit again, so that function has to bear repeated calls.
    zuzodu::api::Client::createApplication();
    zuzodu::api::Client::setAdministratorAccount(ivc::client::ivcSettings().adminAccount);
    return std::make_shared<ivc::client::Client>();
}
