#include "zuzodu/src/zuzodu/zuzodu_api.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace zuzodu::api {

namespace {
std::atomic<int> g_facades{0};

std::mutex g_sourceLock;
std::vector<Client::PositionalInterface*> g_sources; // oldest first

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

Client::Client() : ordinal_(g_facades.fetch_add(1)) {}

Client::~Client() { g_facades.fetch_sub(1); }

void Client::createApplication() {}

int Client::addServer(const std::string& host, uint16_t port, const std::string& userName, const std::string&,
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
    std::lock_guard<std::mutex> recordHold(r.lock);
    return r.nextId++;
}

void Client::removeServer(int serverId) { note("remove " + std::to_string(serverId)); }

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

void Client::destroy() { note("destroy"); }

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
