/*
 * Drives voice chat for the game through Client objects, which share one voice runtime built by
 * the first non-recording Client and torn down when the last one is destroyed. Calls for a server
 * look up its ServerInstance under serversLock_, keep it alive through a shared_ptr and run with
 * the lock released. Settings and devices belong to the published VoiceClientContext, so a change
 * to them reaches every Client. A Client made while recording is switched on never touches the
 * runtime: it writes its calls as text into one shared Record and answers from values set there.
 * The end of the file adds a standalone client configured from the environment and a list of
 * position sources read by the positional plugin.
 */
#include "zuzodu/src/zuzodu/zuzodu_api.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <log4cxx/logger.h>

#include "zuzodu/src/zuzodu/zuzodu_audio.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_instance.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu/src/zuzodu/zuzodu_socket.h"
#include "zuzodu/src/zuzodu/zuzodu_ssl.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu::api {

namespace {
// Clients alive now, recording ones included. A new Client takes the value before its own
// increment as its ordinal: the first gets 0, one made beside it gets 1.
std::atomic<int> g_facades{0};

// Guards g_sources, and is also held while g_newestSource is stored, so the two change together.
std::mutex g_sourceLock;
// A source stands here at most once. When the newest is cleared, the one before it takes over
// again.
std::vector<Client::PositionalInterface*> g_sources; // oldest first
// g_sources' last, for reads inside a plugin manager's fetch.
std::atomic<Client::PositionalInterface*> g_newestSource{nullptr};

const log4cxx::LoggerPtr& facadeLog()
{
    // Allocated once and never deleted, so the logger is still valid for code that logs while
    // static objects are destroyed at exit.
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.api.Client"));
    return *logger;
}

// Qt's message log goes to the client's log, as the voice loggers do.
void toClientLog(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Never deleted either, because Qt can report messages until the process ends.
    static const auto* made = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("globalLog"));
    const log4cxx::LoggerPtr& logger = *made;
    const std::string line = "Qt: " + text.toStdString();
    // Info messages have no branch of their own and end up at debug level with the debug ones.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        LOG4CXX_ERROR(logger, line);
    else if (type == QtWarningMsg)
        LOG4CXX_WARN(logger, line);
    else
        LOG4CXX_DEBUG(logger, line);
}

// The voice runtime: built by the first façade, shared by every façade made while one lives, torn
// down by the last one's destroy.
std::mutex g_runtimeLock;
// Built and reset under g_runtimeLock; the rest of the code reaches it through
// VoiceClientContext::get(), which is why it is published and withdrawn separately.
std::unique_ptr<VoiceClientContext> g_context;
// Clients that hold the runtime. Recording ones are not counted, so this can be lower than
// g_facades.
int g_runtimeUsers = 0;
// The Qt handler that toClientLog replaced, kept so that releaseRuntime() can put it back.
QtMessageHandler g_previousHandler = nullptr;
std::unique_ptr<ControlSocket> g_controlSocket;

// Fills a context that acquireRuntime() has already published, in dependency order: plugins, then
// settings, then the initialisers, then audio.
void create(int ordinal, VoiceClientContext& context)
{
    // No desktop window or codec object exists yet; the codec's initialiser sets its own.
    context.mainWindow = nullptr;
    context.opusCodec = nullptr;
    LOG4CXX_DEBUG(facadeLog(), "Installing new plugin for client: Instance " << ordinal);
    // The record's function pointers are filled in before installBuiltin() receives it, so the
    // plugin manager gets a complete record.
    PositionalPlugin* builtin = builtinPluginRecord();
    builtin->tryLock = builtinPluginTryLock;
    builtin->unlock = builtinPluginUnlock;
    builtin->longDescription = builtinPluginDescription;
    builtin->fetch = builtinPluginFetch;
    auto* plugins = new Plugins();
    plugins->installBuiltin(builtin);
    // The context holds the manager as a bare pointer from here on; releaseRuntime() takes it back
    // and deletes it.
    context.plugins = plugins;
    // Every value before the initialisers and the audio start, which read them.
    context.settings.applyCreationValues();
    StartupHook::runInitializers();
    Audio::start();
    if (!g_controlSocket)
        g_controlSocket = std::make_unique<ControlSocket>(QStringLiteral("Zuzodu"));
    LOG4CXX_DEBUG(facadeLog(), "Zuzodu client instance created");
}

// VY7_VOICE_MODE, after the creation overrides: "continuous" speaks without the transmit key,
// "loop" also plays the player's own voice back through the loopback user.
void applyVoiceModeFromEnvironment(Settings& settings)
{
    const char* mode = std::getenv("VY7_VOICE_MODE");
    // Unset and empty mean the same: the modes stay as create() left them.
    if (!mode || !*mode)
        return;
    const std::string text = mode;
    if (text != "continuous" && text != "loop") {
        std::fprintf(stderr, "VY7_VOICE_MODE: unknown mode \"%s\" (continuous or loop); ignored\n", mode);
        return;
    }
    // Both accepted words switch to continuous transmission. "loop" then sets the loopback mode
    // too, while "continuous" leaves that as it was.
    settings.transmitMode = TransmitMode::Continuous;
    if (text == "loop")
        settings.loopMode = LoopbackMode::Local;
}

// Counts one more user and builds the runtime only when the count goes from 0 to 1. The lock is
// held for the whole build, so a Client constructed on another thread meanwhile waits and then
// finds the runtime complete.
void acquireRuntime(int ordinal)
{
    std::lock_guard<std::mutex> hold(g_runtimeLock);
    if (g_runtimeUsers++ > 0)
        return;
    // The application object comes first, as Qt expects it to exist before other Qt objects are
    // created.
    Client::createApplication();
    g_previousHandler = qInstallMessageHandler(toClientLog);
    g_context = std::make_unique<VoiceClientContext>();
    // Published before create() runs the initialisers and starts audio, so code there that asks
    // for the context through get() finds it.
    VoiceClientContext::publish(g_context.get());
    g_context->logEmitter.set(std::make_shared<LogRelay>());
    ZuzoduSSL::initialize();
    initVoiceProcess();
    create(ordinal, *g_context);
    applyVoiceModeFromEnvironment(g_context->settings);
}

// True for the last user: it tears the runtime down (after its servers stopped).
bool isLastRuntimeUser()
{
    // Only looks at the count. The caller is still included in it, so 1 means the caller alone;
    // releaseRuntime() does the decrement later, after the servers have stopped.
    std::lock_guard<std::mutex> hold(g_runtimeLock);
    return g_runtimeUsers == 1;
}

// Gives up one use and tears the runtime down when none is left. The order matters: what depends
// on the context goes first, then the context is withdrawn and destroyed, then the control socket
// and the message handler.
void releaseRuntime()
{
    std::lock_guard<std::mutex> hold(g_runtimeLock);
    if (--g_runtimeUsers > 0)
        return;
    // The exchange clears the context's pointer before the delete starts, so a reader finds null
    // and not a manager being destroyed.
    delete g_context->plugins.exchange(nullptr);
    g_context->logEmitter.set(nullptr);
    StartupHook::runDestroyers();
    ZuzoduSSL::destroy();
    // Withdrawn before the reset, so get() cannot return a context that is already gone.
    VoiceClientContext::publish(nullptr);
    g_context.reset();
    g_controlSocket.reset();
    // Restored last, so Qt messages raised during the teardown still reach the client's log.
    qInstallMessageHandler(g_previousHandler);
}

// Gives the name as UTF-8, the form in which the local mute set and the returned lists hold names.
std::string userName(const PeerUser& user)
{
    return user.name.get().toStdString();
}
} // namespace

// One record for the whole process, created on first use and shared by every recording Client and
// the tests that set it up. Its fields are read and written with r.lock held.
Client::Record& Client::record()
{
    static Record r;
    return r;
}

// Swaps the list out under the lock, so each recorded call is handed over once and the next take
// starts empty.
std::vector<std::string> Client::takeCalls()
{
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<std::string> out;
    out.swap(r.calls);
    return out;
}

namespace {
// The constructor copies this answer into recording_, so switching the flag later affects Clients
// made afterwards and not existing ones.
bool recordingNow()
{
    Client::Record& r = Client::record();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.recording;
}

// The recording façade's answer to a channel operation: no for a channel the test refuses.
bool recordedChannelAnswer(int channelId)
{
    Client::Record& r = Client::record();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.refusedChannels.count(uint32_t(channelId)) == 0;
}
} // namespace

// A recording Client skips acquireRuntime() and so needs no audio, SSL or Qt application. The mute
// set created here is later shared with each ServerInstance, which lets a name muted now apply to
// servers added later.
Client::Client()
    : recording_(recordingNow())
    , localMuted_(std::make_shared<LocalMuteSet>())
{
    ordinal_ = std::max(0, g_facades.load());
    if (!recording_) {
        acquireRuntime(ordinal_);
        // Set only once the runtime is held; destroy() clears it again, so each Client gives back
        // exactly the one use it took.
        usesRuntime_ = true;
    }
    g_facades.fetch_add(1);
}

Client::~Client()
{
    // Only the owner's own destroy is recorded.
    if (!recording_)
        destroy();
    // Counted down here and not in destroy(), so a destroyed Client still counts towards the
    // ordinals until it is deleted.
    g_facades.fetch_sub(1);
}

// Does nothing when the process already has an application object, such as one the host program or
// a test created.
void Client::createApplication()
{
    if (QCoreApplication::instance())
        return;
    // Kept to exit: Qt's objects may outlive any one voice client.
    static int argc = 1;
    // The program's name, not "-no-gui": Qt derives the data folders from it.
    static char name[] = "VY7";
    // QCoreApplication keeps referring to argc and argv for its whole life, so both are static;
    // the array ends with the null pointer expected of an argv.
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Processes events only on the thread the application object belongs to. Called from another
// thread, or before there is an application, it returns without effect.
void Client::pumpEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents();
}

// Reads the whole set of instance values, changes one and writes it back, so the other values keep
// their current settings.
void Client::setAdministratorAccount(const std::string& name)
{
    InstanceTimes times = instanceTimes();
    times.adminAccount = name;
    setInstanceTimes(times);
}

// Takes r.lock itself, and std::mutex is not recursive, so a caller must not hold that lock. This
// is why the recording branches note the call first and lock afterwards.
void Client::note(const std::string& call)
{
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    r.calls.push_back(call);
}

// Imitates a connection attempt: it notes the call, waits up to the record's addWaitMs, then
// returns a new id or 0. A failing host also waits first, as a real timeout would.
int Client::recordedAdd(const std::string& host, int port, const std::string& userName, bool exclusive)
{
    note("add " + host + " " + std::to_string(port) + " " + userName + " " + std::to_string(int(exclusive)));
    int waitMs = 0;
    bool failing = false;
    {
        // Copies the test's values and lets go of the lock before the wait, so other threads can
        // go on recording meanwhile.
        Record& r = record();
        std::lock_guard<std::mutex> hold(r.lock);
        waitMs = r.addWaitMs;
        failing = r.failingHosts.count(host) != 0;
    }
    std::unique_lock<std::mutex> hold(waitLock_);
    // endWaits() cuts this short through waitsEnded_. With a wait of 0 the condition is checked
    // and the call returns at once.
    waitWake_.wait_for(hold, std::chrono::milliseconds(waitMs), [this] { return waitsEnded_; });
    if (waitsEnded_ || failing)
        return 0;
    Record& r = record();
    std::lock_guard<std::mutex> recordHold(r.lock);
    // The id moves on only for a successful add, which lets isServerReady() treat every positive
    // id below nextId as one that was handed out.
    return r.nextId++;
}

// Registers the instance before connecting it, so other threads can already find it, for example
// to end its waits, while the connection attempt runs without serversLock_. Returns the new id, or
// 0 on failure, after destroy() or once waits have ended.
int Client::addServer(
    const std::string& host, int port, const std::string& userName, const std::string& password, bool exclusive)
{
    if (recording_)
        return recordedAdd(host, port, userName, exclusive);
    std::shared_ptr<ServerInstance> instance;
    int id = 0;
    {
        std::lock_guard<std::mutex> hold(serversLock_);
        // Tested under the same lock in which destroy() sets the flag and empties the map, so no
        // instance can be inserted after that.
        if (destroyed_)
            return 0;
        // Ids only rise, and a failed attempt uses one up too, so an old id never comes to mean a
        // different server.
        id = nextServerId_++;
        instance = std::make_shared<ServerInstance>(id, localMuted_);
        instance->ordinal = ordinal_;
        servers_[id] = instance;
    }
    {
        std::lock_guard<std::mutex> hold(waitLock_);
        // Passes on an endWaits() that ran earlier, when this instance was not yet in the list it
        // worked through.
        if (waitsEnded_)
            instance->endWaits();
    }
    const bool started =
        instance->addServer(id, QCoreApplication::instance(), host, port, userName, password, exclusive, true);
    std::lock_guard<std::mutex> hold(waitLock_);
    // Even a server that started is reported as 0 once waits have ended, since the caller has
    // given up on the attempt.
    return started && !waitsEnded_ ? id : 0;
}

// Stops the server first and forgets it second. An unknown id is ignored, though a recording
// Client notes the call whatever the id.
void Client::removeServer(int serverId)
{
    if (recording_) {
        note("remove " + std::to_string(serverId));
        return;
    }
    std::shared_ptr<ServerInstance> instance;
    {
        std::lock_guard<std::mutex> hold(serversLock_);
        auto it = servers_.find(serverId);
        if (it == servers_.end())
            return;
        instance = it->second;
    }
    // Runs without serversLock_, so calls for other servers are not held up. The local shared_ptr
    // keeps the instance alive throughout.
    instance->stopServer();
    std::lock_guard<std::mutex> hold(serversLock_);
    // Erases by key, because destroy() or a second removal may have changed the map while it was
    // unlocked; a missing key is harmless.
    servers_.erase(serverId);
}

// Makes the call at most once and before returning, so callers may capture locals by reference.
// For an unknown id nothing is called and the caller's preset result stands, which is how the
// channel methods come to answer false.
void Client::forServer(int serverId, std::function<void(ServerInstance*)> call)
{
    std::shared_ptr<ServerInstance> instance;
    {
        std::lock_guard<std::mutex> hold(serversLock_);
        auto it = servers_.find(serverId);
        if (it != servers_.end())
            instance = it->second;
    }
    if (instance)
        call(instance.get());
}

bool Client::isServerReady(int serverId)
{
    if (recording_) {
        Record& r = record();
        std::lock_guard<std::mutex> hold(r.lock);
        // With nextId at 3, ids 1 and 2 are ready unless listed in unreadyServers, while 0 and 3
        // are not.
        return serverId > 0 && serverId < r.nextId && !r.unreadyServers.count(serverId);
    }
    bool ready = false;
    forServer(serverId, [&](ServerInstance* instance) { ready = instance->isServerReady(); });
    return ready;
}

bool Client::joinChannel(int serverId, int channelId, bool exclusive)
{
    if (recording_) {
        note("join " + std::to_string(serverId) + " " + std::to_string(channelId) + " " +
            std::to_string(int(exclusive)));
        return recordedChannelAnswer(channelId);
    }
    bool result = false;
    forServer(serverId, [&](ServerInstance* instance) { result = instance->joinChannel(channelId, exclusive); });
    return result;
}

bool Client::listenChannel(int serverId, int channelId, bool on)
{
    if (recording_) {
        // listenChannel(2, 7, false) is recorded as "unlisten 2 7". A refused channel answers no
        // to both turning on and turning off.
        note(std::string(on ? "listen " : "unlisten ") + std::to_string(serverId) + " " + std::to_string(channelId));
        return recordedChannelAnswer(channelId);
    }
    bool result = false;
    forServer(serverId, [&](ServerInstance* instance) { result = instance->listenChannel(channelId, on); });
    return result;
}

// Presses or releases the transmit key for one server and picks between talking and whispering.
// With base channel 4, channelId 0 or 4 talks on the current channel, while 9 whispers to channel
// 9.
bool Client::enableTransmit(int serverId, bool on, int channelId)
{
    LOG4CXX_TRACE(facadeLog(), "enableTransmit( " << serverId << ", " << int(on) << ", " << channelId << " )");
    if (recording_) {
        note("transmit " + std::to_string(serverId) + " " + std::to_string(int(on)) + " " + std::to_string(channelId));
        return recordedChannelAnswer(channelId);
    }
    bool result = false;
    forServer(serverId, [&](ServerInstance* instance) {
        // The key state sits in the shared context, not in the instance, so it is one state for
        // all servers. An unknown serverId leaves it unchanged, as this lambda then never runs.
        if (VoiceClientContext* context = VoiceClientContext::get())
            context->pushToTalk = on ? 1 : 0;
        // The route is chosen on the press only; the release keeps the one already in use.
        if (on)
            instance->chooseRoute();
        // Read once, so the choice below and its log lines use the same channel even if the user
        // is moved meanwhile.
        const int base = instance->baseChannel;
        if (channelId != 0 && channelId != base) {
            LOG4CXX_TRACE(facadeLog(), "enabled current channel transmit and whispering to channel ");
            result = instance->whisperChannel(channelId, on);
            if (on)
                LOG4CXX_DEBUG(facadeLog(), "whispering to channel " << channelId);
            else
                LOG4CXX_DEBUG(facadeLog(), "whisper to channel " << channelId << " complete");
        } else {
            if (on)
                LOG4CXX_DEBUG(facadeLog(), "Talking on current channel " << base);
            else
                LOG4CXX_DEBUG(facadeLog(), "Done talking on current channel " << base);
            result = instance->transmitChannel(channelId, on);
        }
    });
    LOG4CXX_TRACE(facadeLog(), "-enableTransmit( " << int(result) << " ) ");
    return result;
}

// Wakes attempts that are still waiting and makes later addServer() calls return 0. The instances
// are copied first and told last, so neither serversLock_ nor waitLock_ is held during their own
// endWaits().
void Client::endWaits()
{
    std::vector<std::shared_ptr<ServerInstance>> instances = instancesInOrder();
    {
        std::lock_guard<std::mutex> hold(waitLock_);
        waitsEnded_ = true;
    }
    waitWake_.notify_all();
    for (const auto& instance : instances)
        instance->endWaits();
}

// Copies the shared pointers so callers can walk the servers without holding serversLock_. The map
// is sorted by id and ids rise, so the order is that in which the servers were added.
std::vector<std::shared_ptr<ServerInstance>> Client::instancesInOrder()
{
    std::lock_guard<std::mutex> hold(serversLock_);
    std::vector<std::shared_ptr<ServerInstance>> out;
    for (const auto& entry : servers_)
        out.push_back(entry.second);
    return out;
}

// Shuts this Client down once; later calls, including the one from the destructor, return at the
// first check. For the last runtime user the order is audio, then servers, then the runtime.
void Client::destroy()
{
    std::map<int, std::shared_ptr<ServerInstance>> servers;
    {
        std::lock_guard<std::mutex> hold(serversLock_);
        if (destroyed_)
            return;
        destroyed_ = true;
        // Emptied together with setting the flag, so other calls find no servers from here on
        // while the local map still owns the instances to stop.
        servers.swap(servers_);
    }
    if (recording_) {
        note("destroy");
        return;
    }
    LOG4CXX_DEBUG(facadeLog(), "Destroying zuzodu client instance " << ordinal_);
    // Asked before the servers stop, because the audio has to end first when the runtime is about
    // to go.
    const bool last = usesRuntime_ && isLastRuntimeUser();
    if (last) {
        LOG4CXX_DEBUG(facadeLog(), "This is the base instance object, destroying all ");
        Audio::stop();
    }
    for (auto& entry : servers)
        entry.second->stopServer();
    // Drops this map's references while the context still exists, ahead of releaseRuntime().
    servers.clear();
    if (usesRuntime_) {
        usesRuntime_ = false;
        releaseRuntime();
    }
}

// Null both for an unknown server and for an instance that has no link.
std::shared_ptr<ServerLink> Client::linkOf(int serverId)
{
    std::shared_ptr<ServerInstance> instance = instanceOf(serverId);
    return instance ? instance->link() : nullptr;
}

std::shared_ptr<ServerInstance> Client::instanceOf(int serverId)
{
    std::lock_guard<std::mutex> hold(serversLock_);
    auto it = servers_.find(serverId);
    return it == servers_.end() ? nullptr : it->second;
}

// Returns a copy made under the lock, since the server instances share the set.
std::set<std::string> Client::localMutedNames() const
{
    std::lock_guard<std::mutex> hold(localMuted_->lock);
    return localMuted_->names;
}

// --- users, talkers and mutes
// -----------------------------------------------------------------

std::vector<std::string> Client::recordedUsers(bool talkers, int channelId)
{
    note(std::string(talkers ? "talkers " : "users ") + std::to_string(channelId));
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<std::string> names;
    // Channel 0 stands for all channels, as in the real lists.
    for (const auto& [channel, name] : talkers ? r.talkers : r.users)
        if (channelId == 0 || channel == channelId)
            names.push_back(name);
    return names;
}

// Lists names server by server, so a player connected to two servers appears twice.
std::vector<std::string> Client::getUsers(int channelId)
{
    if (recording_)
        return recordedUsers(false, channelId);
    std::vector<std::string> names;
    for (const auto& instance : instancesInOrder()) {
        const std::shared_ptr<ServerModel> model = instance->serverModel();
        for (uint32_t session : model->sessions()) {
            std::shared_ptr<PeerUser> user = PeerUser::getBySession(*model, session);
            // The user can leave between the listing of sessions and this lookup; such a session
            // is skipped.
            if (!user)
                continue;
            const std::optional<int32_t> in = user->channelId();
            // A user whose channel is not known is listed for channel 0 only.
            if (channelId == 0 || (in && *in == channelId))
                names.push_back(userName(*user));
        }
    }
    return names;
}

// For a given channel this lists those talking in it but leaves out users who are shouting;
// channel 0 lists every talking user, shouting or not.
std::vector<std::string> Client::getTalkers(int channelId)
{
    LOG4CXX_TRACE(facadeLog(), "+@zuzodu::api::Client::getTalkers( " << channelId << " )");
    if (recording_)
        return recordedUsers(true, channelId);
    std::vector<std::string> names;
    for (const auto& instance : instancesInOrder()) {
        for (const std::shared_ptr<PeerUser>& user : PeerUser::getTalkingUsers(*instance->serverModel())) {
            const std::string name = userName(*user);
            // A user without a known channel counts as -1, which matches no channel numbered 0 or
            // above.
            const int in = user->channelId().value_or(-1);
            const int state = int(user->talkState.load());
            if (channelId == 0 || (in == channelId && state != Settings::Shouting)) {
                LOG4CXX_TRACE(
                    facadeLog(), "Added: Talker " << name << " is on channel " << in << " with state " << state);
                names.push_back(name);
            } else {
                LOG4CXX_TRACE(
                    facadeLog(), "Ignored: Talker " << name << " is on channel " << in << " with state " << state);
            }
        }
    }
    LOG4CXX_TRACE(facadeLog(), "-@zuzodu::api::Client::getTalkers( " << names.size() << " )");
    return names;
}

// Changes the mute for one name and returns whether anyone by that name is present. When nobody
// is, the saved set stays as it was, unlike setLocalMuted(), which also keeps absent names.
bool Client::setUserLocalMute(const std::string& name, bool mute)
{
    const QString wanted = QString::fromStdString(name);
    bool found = false;
    if (recording_) {
        note("mute " + name + " " + std::to_string(int(mute)));
        Record& r = record();
        std::lock_guard<std::mutex> hold(r.lock);
        found = r.activeUsers.count(name) != 0;
    }
    // Every server: a player on two of them is heard through both.
    for (const auto& instance : instancesInOrder()) {
        for (const std::shared_ptr<PeerUser>& user : PeerUser::getAll(*instance->serverModel())) {
            if (user->name.get() == wanted) {
                user->setLocalMute(mute);
                found = true;
                // Ends the search on this server only; the outer loop goes on to the next.
                break;
            }
        }
    }
    // A recording Client gets here too: it has no servers to walk, so found comes from the
    // record's activeUsers alone.
    if (found) {
        std::lock_guard<std::mutex> hold(localMuted_->lock);
        if (mute)
            localMuted_->names.insert(name);
        else
            localMuted_->names.erase(name);
    }
    return found;
}

// Replaces the whole set and applies it to everyone present. With {A, B} given and A and C active,
// A is muted, C is unmuted and B is kept for when it joins.
void Client::setLocalMuted(const std::set<std::string>& names)
{
    LOG4CXX_TRACE(facadeLog(), "+Client::setLocalMuted( " << names.size() << ")");
    if (recording_) {
        std::string call = "muted";
        for (const std::string& name : names)
            call += " " + name;
        note(call);
    }
    {
        // Stored before the users are walked; every instance shares this set and so already has
        // the new names during the walk.
        std::lock_guard<std::mutex> hold(localMuted_->lock);
        localMuted_->names = names;
    }
    // Serves only the log lines at the end, which tell the names that matched nobody.
    std::set<std::string> seen;
    for (const auto& instance : instancesInOrder()) {
        const std::shared_ptr<ServerModel> model = instance->serverModel();
        for (uint32_t session : model->sessions()) {
            std::shared_ptr<PeerUser> user = PeerUser::getBySession(*model, session);
            if (!user)
                continue;
            const std::string name = userName(*user);
            const bool muted = names.count(name) != 0;
            user->setLocalMute(muted);
            LOG4CXX_DEBUG(facadeLog(), "Active user " << name << (muted ? " has been muted" : " has been unmuted"));
            seen.insert(name);
        }
    }
    for (const std::string& name : names) {
        if (!seen.count(name))
            LOG4CXX_DEBUG(facadeLog(), "User " << name << " was not active, saved for future");
    }
    LOG4CXX_TRACE(facadeLog(), "-Client::setLocalMuted()");
}

// --- devices and volumes
// ----------------------------------------------------------------------

struct DeviceList {
    struct Listed {
        // The part handed to callers: id, kind, name and the identifier as text.
        DeviceEntry entry;
        QVariant choice; // the back end's identifier as it gave it; never handed out
    };
    // Capture devices first, then playback, in the order in which their back ends list them.
    std::vector<Listed> entries;
};

namespace {
template <typename Registrar>
void appendDevices(int kind, int& next, std::vector<DeviceList::Listed>& out)
{
    // The counter is passed by reference and runs on across back ends and both kinds: two capture
    // devices get ids 1 and 2, and the playback devices after them start at 3.
    Registrar::forEach([&](Registrar& backend) {
        for (const AudioDeviceEntry& device : backend.listDevices())
            out.push_back({DeviceEntry{next++, kind, device.name.toStdString(), device.id.toString().toStdString()},
                device.id});
    });
}

// Hands the first offered device of that name to its back end; that back end's name, or none when
// no back end offers the name.
template <typename Registrar>
std::optional<QString> chooseByName(const std::string& name, Settings& settings)
{
    const QString wanted = QString::fromStdString(name);
    std::optional<QString> chosen;
    Registrar::forEach([&](Registrar& backend) {
        // The return inside the device loop leaves only this lambda, and forEach still visits the
        // remaining back ends. This check makes them do nothing, so the first match wins.
        if (chosen)
            return;
        for (const AudioDeviceEntry& device : backend.listDevices()) {
            if (device.name == wanted) {
                backend.chooseDevice(device.id, settings);
                chosen = backend.name();
                return;
            }
        }
    });
    return chosen;
}
} // namespace

// Call with devicesLock_ held. Kind 1 is capture and 2 is playback. Ids are just positions in one
// listing, so after a rebuild the same id can belong to another device.
void Client::buildDevices()
{
    auto list = std::make_unique<DeviceList>();
    int next = 1;
    appendDevices<CaptureRegistrar>(1, next, list->entries);
    appendDevices<PlaybackRegistrar>(2, next, list->entries);
    devices_ = std::move(list);
}

std::vector<DeviceEntry> Client::getDevices(int kind)
{
    if (recording_) {
        Record& r = record();
        std::lock_guard<std::mutex> hold(r.lock);
        std::vector<DeviceEntry> out;
        for (const DeviceEntry& e : r.devices)
            if (kind == 0 || e.kind == kind)
                out.push_back(e);
        return out;
    }
    std::lock_guard<std::mutex> hold(devicesLock_);
    // Lists afresh on every call, so devices plugged in or removed since show up; ids from an
    // earlier call are then out of date.
    buildDevices();
    std::vector<DeviceEntry> out;
    for (const DeviceList::Listed& listed : devices_->entries) {
        if (kind == 0 || listed.entry.kind == kind)
            out.push_back(listed.entry);
    }
    return out;
}

namespace {
bool recordedDevice(int id)
{
    Client::Record& r = Client::record();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const DeviceEntry& e : r.devices)
        if (e.id == id)
            return true;
    return false;
}
} // namespace

// Resolves the id against the last listing and restarts the input or output on the back end that
// offers the device's name. False means the id is unknown, there is no context, or no back end
// offers the name any more.
bool Client::selectDevice(int id)
{
    if (recording_) {
        note("select " + std::to_string(id));
        return recordedDevice(id);
    }
    std::optional<DeviceEntry> entry;
    {
        std::lock_guard<std::mutex> hold(devicesLock_);
        // An existing list is reused and not rebuilt, so the id keeps the meaning it had when
        // getDevices() gave it out.
        if (!devices_ || devices_->entries.empty())
            buildDevices();
        for (const DeviceList::Listed& listed : devices_->entries) {
            if (listed.entry.id == id) {
                // Copied, so devicesLock_ is not held while audio stops and starts.
                entry = listed.entry;
                break;
            }
        }
    }
    VoiceClientContext* context = VoiceClientContext::get();
    if (!entry || !context)
        return false;
    // The chosen device's back end starts, so the device it was given is the one opened.
    if (entry->kind == 1) {
        // Stopped before the choice is written to the settings and started after it. If the name
        // is no longer offered, the input stays stopped.
        Audio::stopInput();
        const std::optional<QString> backend = chooseByName<CaptureRegistrar>(entry->name, context->settings);
        if (!backend)
            return false;
        Audio::startInput(*backend);
        return true;
    }
    Audio::stopOutput();
    const std::optional<QString> backend = chooseByName<PlaybackRegistrar>(entry->name, context->settings);
    if (!backend)
        return false;
    Audio::startOutput(*backend);
    return true;
}

// Sets the capture sensitivity or the playback volume, depending on the device's kind. It does not
// build the device list, so an id is unknown until a listing has been made.
bool Client::setDeviceVolume(int id, float volume)
{
    if (recording_) {
        char text[64];
        // Volume 0.5 on device 3 is recorded as "volume 3 0.5".
        snprintf(text, sizeof text, "volume %d %g", id, double(volume));
        note(text);
        return std::isfinite(volume) && recordedDevice(id);
    }
    // NaN and infinity are turned away because the conversion to an integer below is undefined for
    // them.
    if (!std::isfinite(volume))
        return false;
    int kind = 0;
    {
        std::lock_guard<std::mutex> hold(devicesLock_);
        if (devices_) {
            for (const DeviceList::Listed& listed : devices_->entries) {
                if (listed.entry.id == id) {
                    kind = listed.entry.kind;
                    break;
                }
            }
        }
    }
    VoiceClientContext* context = VoiceClientContext::get();
    if (kind == 0 || !context)
        return false;
    if (kind == 1) {
        // The amplification in decibels (0 at full volume), as a linear factor, in single precision.
        const float decibels = std::min(-0.000001f, 30.0f * volume - 30.0f);
        // The constant is ln(10)/20, which turns decibels into an amplitude factor. Volume 0.5 is
        // -15 dB, a factor of about 0.178.
        const float gain = std::exp(0.11512925624847413f * decibels);
        // A lower volume raises the threshold: 1.0 gives 2001, 0.5 gives 16800 and 0 gives 19431.
        // The cap just below 0 dB means that values above 1.0 also give 2001.
        context->settings.minLoudness = 20000 - int32_t(std::trunc(18000.0f * gain));
    } else {
        // The playback volume is stored as given, without a cap.
        context->settings.volume = volume;
    }
    return true;
}

void Client::setTransmitMode(int mode)
{
    if (recording_)
        note("transmit mode " + std::to_string(mode));
    VoiceClientContext* context = VoiceClientContext::get();
    // Values outside 0 to 2 are ignored, so the cast never yields a mode beyond these. A recording
    // Client also gets here and changes the settings if a context is published.
    if (context && mode >= 0 && mode <= 2)
        context->settings.transmitMode = TransmitMode(mode);
}

void Client::setLoopMode(int mode)
{
    if (recording_)
        note("loop mode " + std::to_string(mode));
    VoiceClientContext* context = VoiceClientContext::get();
    if (context && mode >= 0 && mode <= 2)
        context->settings.loopMode = LoopbackMode(mode);
}

// Stores the flag, then tells every server. The answer is true even without a context, when
// nothing is stored or sent.
bool Client::setSelfDeaf(bool deaf)
{
    if (recording_)
        note("deaf " + std::to_string(int(deaf)));
    if (VoiceClientContext* context = VoiceClientContext::get())
        context->settings.deaf = deaf;
    updateSelfAll();
    return true;
}

bool Client::setSelfMute(bool mute)
{
    if (recording_)
        note("self mute " + std::to_string(int(mute)));
    if (VoiceClientContext* context = VoiceClientContext::get())
        context->settings.mute = mute;
    updateSelfAll();
    return true;
}

// Sends both flags together, read back from the settings, so a change to one also repeats the
// current state of the other.
void Client::updateSelfAll()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    const bool deaf = context->settings.deaf;
    const bool mute = context->settings.mute;
    for (const auto& instance : instancesInOrder())
        instance->updateSelf(deaf, mute);
}

// --- the standalone voice server
// --------------------------------------------------------------

namespace {
// Guards g_standalone and is held while the client is built, so two simultaneous starts create
// only one.
std::mutex g_standaloneLock;
std::unique_ptr<Client> g_standalone;
} // namespace

// Starts the standalone client from VY7_VOICE_SERVER, written as host:port, or without any server
// when only VY7_VOICE_NULL_AUDIO is set. False means neither is set, the text is malformed or the
// connection failed.
bool startStandaloneServer(const std::string& userName, const std::string& password)
{
    const char* named = std::getenv("VY7_VOICE_SERVER");
    if (!named || !*named) {
        const char* nullAudio = std::getenv("VY7_VOICE_NULL_AUDIO");
        if (!nullAudio || !*nullAudio)
            return false;
        // The null devices alone: the voice client runs on them without a server.
        std::lock_guard<std::mutex> hold(g_standaloneLock);
        if (!g_standalone)
            g_standalone = std::make_unique<Client>();
        return true;
    }
    const std::string text = named;
    // Split at the last colon, because an IPv6 host contains colons of its own.
    const size_t colon = text.rfind(':');
    // Refuses "host", ":5000" and "host:", which lack a colon, a host or a port.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(text.c_str() + colon + 1, &end, 10);
    // A character left after the digits, as in "50x", is refused, as are 0 and 65536. A number too
    // big for strtoul comes back as its maximum and fails the range test.
    if (*end || port == 0 || port > 65535)
        return false;
    std::string host = text.substr(0, colon);
    // IPv6 brackets are removed, as they only separate the host from the port. The length test
    // leaves a bare "[]" alone.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::lock_guard<std::mutex> hold(g_standaloneLock);
    // A second start keeps the running client and does not add another server.
    if (g_standalone)
        return true;
    g_standalone = std::make_unique<Client>();
    return g_standalone->addServer(host, int(port), userName, password, false) != 0;
}

// Takes the client out under the lock and destroys it after releasing it, so the shutdown does not
// block other callers. Without a running client it does nothing.
void stopStandaloneServer()
{
    std::unique_ptr<Client> client;
    {
        std::lock_guard<std::mutex> hold(g_standaloneLock);
        client.swap(g_standalone);
    }
    if (client)
        client->destroy();
}

// --- the position source
// ----------------------------------------------------------------------

void zuzoduSetPositionSource(Client::PositionalInterface* source)
{
    std::lock_guard<std::mutex> hold(g_sourceLock);
    // Removed first, so setting a known source again moves it to the end: with A then B
    // registered, setting A gives B, A.
    g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), source), g_sources.end());
    g_sources.push_back(source);
    g_newestSource.store(source, std::memory_order_release);
}

// Once this returns, no fetch still uses the source through the pointer it read earlier, so its
// owner can destroy it. The wait comes after g_sourceLock is released.
void zuzoduClearPositionSource(Client::PositionalInterface* source)
{
    {
        std::lock_guard<std::mutex> hold(g_sourceLock);
        g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), source), g_sources.end());
        g_newestSource.store(g_sources.empty() ? nullptr : g_sources.back(), std::memory_order_release);
    }
    // A manager's fetch that read the old pointer still holds its data lock.
    Plugins::waitForFetchesInProgress();
}

// Holds g_sourceLock during the source's callback, so a clear on another thread waits until the
// read is over. The callback must not set or clear sources itself, as that would lock the same
// mutex again. With no source, the outputs stay untouched.
bool zuzoduReadPosition(bool& available, float position[3], float front[3], float top[3])
{
    std::lock_guard<std::mutex> hold(g_sourceLock);
    if (g_sources.empty())
        return false;
    return g_sources.back()->getPositionalData(available, position, front, top);
}

// For use inside a plugin manager's fetch only. It takes no lock; what keeps the source alive is
// that clearing it waits for the fetches in progress.
bool zuzoduReadPositionInFetch(bool& available, float position[3], float front[3], float top[3])
{
    // The acquire pairs with the release stores, so whatever the registering thread wrote into the
    // source beforehand is visible here.
    Client::PositionalInterface* source = g_newestSource.load(std::memory_order_acquire);
    return source && source->getPositionalData(available, position, front, top);
}

} // namespace zuzodu::api
