#include "zuzodu/src/zuzodu/zuzodu_api.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>

#include <log4cxx/logger.h>

#include "zuzodu/src/zuzodu/zuzodu_audio.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_ssl.h"

namespace zuzodu::api {

namespace {
std::atomic<int> g_facades{0};

std::mutex g_sourceLock;
std::vector<Client::PositionalInterface*> g_sources; // oldest first

const log4cxx::LoggerPtr& instanceLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.api.ServerInstance"));
    return *logger;
}

// Qt's message log goes to the client's log, as the voice loggers do.
void toClientLog(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    static const auto* made = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("globalLog"));
    const log4cxx::LoggerPtr& logger = *made;
    const std::string line = "Qt: " + text.toStdString();
    if (type == QtCriticalMsg || type == QtFatalMsg)
        LOG4CXX_ERROR(logger, line);
    else if (type == QtWarningMsg)
        LOG4CXX_WARN(logger, line);
    else
        LOG4CXX_DEBUG(logger, line);
}

// The voice runtime of the live façades: built by the first live server, torn down with the
// last façade that used it.
std::mutex g_runtimeLock;
std::unique_ptr<VoiceClientContext> g_runtime;
int g_runtimeUsers = 0;
QtMessageHandler g_previousHandler = nullptr;

void acquireRuntime()
{
    std::lock_guard<std::mutex> hold(g_runtimeLock);
    if (g_runtimeUsers++ > 0)
        return;
    Client::createApplication();
    g_previousHandler = qInstallMessageHandler(toClientLog);
    g_runtime = std::make_unique<VoiceClientContext>();
    VoiceClientContext::publish(g_runtime.get());
    ZuzoduSSL::initialize();
    initVoiceProcess();
    StartupHook::runInitializers();
    Audio::start();
}

void releaseRuntime()
{
    std::lock_guard<std::mutex> hold(g_runtimeLock);
    if (--g_runtimeUsers > 0)
        return;
    Audio::stop();
    StartupHook::runDestroyers();
    ZuzoduSSL::destroy();
    VoiceClientContext::publish(nullptr);
    g_runtime.reset();
    qInstallMessageHandler(g_previousHandler);
}

void note(const std::string& call)
{
    Client::Record& r = Client::record();
    std::lock_guard<std::mutex> hold(r.lock);
    r.calls.push_back(call);
}
} // namespace

Client::Record& Client::record()
{
    static Record r;
    return r;
}

std::vector<std::string> Client::takeCalls()
{
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    std::vector<std::string> out;
    out.swap(r.calls);
    return out;
}

// stand-in: the server instances of the voice library façade replace this: one link per
// server, its messages logged by type, SessionReady giving the link its session.
struct Client::Live {
    struct Instance {
        std::shared_ptr<ServerLink> link;
        std::shared_ptr<ServerModel> model;
    };
    std::mutex lock;
    std::map<int, Instance> instances;
    bool usesRuntime = false;
};

Client::Client() : live_(std::make_unique<Live>()), ordinal_(g_facades.fetch_add(1)) {}

Client::~Client()
{
    stopLive();
    g_facades.fetch_sub(1);
}

void Client::createApplication()
{
    if (QCoreApplication::instance())
        return;
    // Kept to exit: Qt's objects may outlive any one voice client.
    static int argc = 1;
    static char name[] = "VY7";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

void Client::pumpEvents()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread())
        QCoreApplication::processEvents();
}

std::shared_ptr<ServerLink> Client::linkOf(int serverId)
{
    std::lock_guard<std::mutex> hold(live_->lock);
    auto it = live_->instances.find(serverId);
    return it == live_->instances.end() ? nullptr : it->second.link;
}

void Client::stopLive()
{
    std::map<int, Live::Instance> instances;
    bool usedRuntime = false;
    {
        std::lock_guard<std::mutex> hold(live_->lock);
        instances.swap(live_->instances);
        std::swap(usedRuntime, live_->usesRuntime);
    }
    for (auto& entry : instances) {
        entry.second.link->requestDisconnect();
        entry.second.link->wait();
        if (VoiceClientContext* context = VoiceClientContext::get())
            context->route.withdraw(entry.first);
    }
    instances.clear();
    if (usedRuntime)
        releaseRuntime();
}

int Client::addServer(const std::string& host, uint16_t port, const std::string& userName, const std::string& password,
                      bool exclusive)
{
    note("add " + host + " " + std::to_string(port) + " " + userName + " " + std::to_string(int(exclusive)));
    int waitMs = 0;
    bool failing = false;
    {
        Record& r = record();
        std::lock_guard<std::mutex> hold(r.lock);
        waitMs = r.addWaitMs;
        failing = r.failingHosts.count(host) != 0;
    }
    std::unique_lock<std::mutex> hold(waitLock_);
    waitWake_.wait_for(hold, std::chrono::milliseconds(waitMs), [this] { return waitsEnded_; });
    if (waitsEnded_ || failing)
        return 0;
    Record& r = record();
    int id = 0;
    bool live = false;
    {
        std::lock_guard<std::mutex> recordHold(r.lock);
        id = r.nextId++;
        live = r.live;
    }
    if (!live)
        return id;
    {
        std::lock_guard<std::mutex> liveHold(live_->lock);
        if (!live_->usesRuntime) {
            live_->usesRuntime = true;
            acquireRuntime();
        }
    }
    auto link = std::make_shared<ServerLink>();
    auto model = ServerModel::create();
    link->setModel(model);
    ServerLink* raw = link.get();
    link->messageCallback = [raw, id](ServerLinkEvent* event) {
        if (!event) {
            LOG4CXX_INFO(instanceLog(), "serverMessage: server " << id << " connection ended");
            return;
        }
        LOG4CXX_DEBUG(instanceLog(), "serverMessage: type " << event->type << " (" << messageName(uint16_t(event->type))
                                                             << ")");
        if (event->type == unsigned(MessageType::SessionReady)) {
            auto parsed = parseMessage(uint16_t(event->type), event->payload.constData(), event->payload.size(), true);
            if (parsed) {
                raw->setSession(static_cast<ZuzoduProto::SessionReady&>(*parsed).session());
                raw->setSynchronized(true);
            }
        }
        delete event;
    };
    link->setConnectionInfo(QString::fromStdString(host), port, QString::fromStdString(userName),
                            QString::fromStdString(password));
    if (VoiceClientContext* context = VoiceClientContext::get())
        context->route.publish(id, link);
    LOG4CXX_INFO(instanceLog(), "Zuzodu server instance starting");
    link->start(QThread::TimeCriticalPriority);
    std::lock_guard<std::mutex> liveHold(live_->lock);
    live_->instances[id] = {std::move(link), std::move(model)};
    return id;
}

void Client::removeServer(int serverId)
{
    note("remove " + std::to_string(serverId));
    Live::Instance instance;
    {
        std::lock_guard<std::mutex> hold(live_->lock);
        auto it = live_->instances.find(serverId);
        if (it == live_->instances.end())
            return;
        instance = std::move(it->second);
        live_->instances.erase(it);
    }
    instance.link->requestDisconnect();
    instance.link->wait();
    if (VoiceClientContext* context = VoiceClientContext::get())
        context->route.withdraw(serverId);
}

bool Client::joinChannel(int serverId, uint32_t channelId, bool exclusive)
{
    note("join " + std::to_string(serverId) + " " + std::to_string(channelId) + " " + std::to_string(int(exclusive)));
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.refusedChannels.count(channelId) == 0;
}

bool Client::listenChannel(int serverId, uint32_t channelId, bool on)
{
    note(std::string(on ? "listen " : "unlisten ") + std::to_string(serverId) + " " + std::to_string(channelId));
    Record& r = record();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.refusedChannels.count(channelId) == 0;
}

void Client::endWaits()
{
    std::lock_guard<std::mutex> hold(waitLock_);
    waitsEnded_ = true;
    waitWake_.notify_all();
}

void Client::destroy()
{
    note("destroy");
    stopLive();
}

namespace {
std::mutex g_standaloneLock;
std::unique_ptr<Client> g_standalone;
} // namespace

bool startStandaloneServer(const std::string& userName, const std::string& password)
{
    const char* named = std::getenv("VY7_VOICE_SERVER");
    if (!named || !*named)
        return false;
    const std::string text = named;
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    char* end = nullptr;
    const unsigned long port = std::strtoul(text.c_str() + colon + 1, &end, 10);
    if (*end || port == 0 || port > 65535)
        return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    std::lock_guard<std::mutex> hold(g_standaloneLock);
    if (g_standalone)
        return true;
    {
        Client::Record& r = Client::record();
        std::lock_guard<std::mutex> recordHold(r.lock);
        r.live = true;
    }
    g_standalone = std::make_unique<Client>();
    return g_standalone->addServer(host, uint16_t(port), userName, password, false) != 0;
}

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

void zuzoduSetPositionSource(Client::PositionalInterface* source)
{
    std::lock_guard<std::mutex> hold(g_sourceLock);
    g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), source), g_sources.end());
    g_sources.push_back(source);
}

void zuzoduClearPositionSource(Client::PositionalInterface* source)
{
    std::lock_guard<std::mutex> hold(g_sourceLock);
    g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), source), g_sources.end());
}

bool zuzoduReadPosition(bool& available, float position[3], float front[3], float top[3])
{
    std::lock_guard<std::mutex> hold(g_sourceLock);
    if (g_sources.empty())
        return false;
    return g_sources.back()->getPositionalData(available, position, front, top);
}

} // namespace zuzodu::api
