#pragma once
// What the voice client tests share: the controller peer, a recording game callback, captured
// log lines and a clean recording façade.
#include "ivc/src/client/ivc_client.h"
#include "ivc/src/client/ivc_log.h"
#include "../../../../../tests/fakes/held_port.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ivctest {

// The voice client's tests see a recording façade: no server is connected, calls are recorded.
inline const bool kRecordingFacade = [] {
    auto& r = zuzodu::api::Client::record();
    std::lock_guard<std::mutex> hold(r.lock);
    r.recording = true;
    return true;
}();

inline std::string peerCommand(const std::string& args)
{
    return std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/controller.py " + args;
}

inline std::string quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string runPeer(const std::string& args)
{
    FILE* p = popen(peerCommand(args).c_str(), "r");
    std::string out;
    char line[4096];
    while (p && fgets(line, sizeof line, p))
        out += line;
    if (p)
        pclose(p);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

inline std::vector<uint8_t> fromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string toHex(const std::vector<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes)
        out += std::string{digits[b >> 4], digits[b & 15]};
    return out;
}

// Bodies the peer encodes from their JSON forms, in one run.
inline std::vector<std::vector<uint8_t>> peerBodies(const std::vector<std::string>& jsons)
{
    std::string args = "encode";
    for (const std::string& j : jsons)
        args += " " + quote(j);
    std::vector<std::vector<uint8_t>> out;
    std::string all = runPeer(args) + "\n";
    for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(fromHex(all.substr(at, end - at)));
    out.resize(jsons.size());
    return out;
}
inline std::vector<uint8_t> peerBody(const std::string& json) { return peerBodies({json})[0]; }


// A running serve script; lines() reads its reports as they come.
class Peer {
public:
    // The peer takes a port the kernel gives and reports it first; it becomes `port` (the
    // settings' controller port, applied by the test after this).
    Peer(uint16_t& port, const std::string& script)
    {
        pipe_ = popen(peerCommand("serve 0 " + quote(script)).c_str(), "r");
        const std::string first = next();
        if (first.compare(0, 5, "PORT ") == 0)
            port = uint16_t(std::stoi(first.substr(5)));
        else
            ADD_FAILURE() << "the controller peer reported no port: " << first;
    }
    ~Peer()
    {
        if (pipe_)
            pclose(pipe_);
    }
    std::string next()
    {
        char line[8192];
        if (!pipe_ || !fgets(line, sizeof line, pipe_))
            return "";
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }

private:
    FILE* pipe_ = nullptr;
};

class Callback : public ivc::api::Client::CallbackInterface {
public:
    void OnChannelList(std::vector<ivc::api::ChannelInfo>& list) override
    {
        std::lock_guard<std::mutex> hold(lock);
        lists.push_back(list);
    }
    void OnVoiceText(std::string) override {}
    void OnVoiceEvent() override {}
    void OnVoiceTextList(std::string, std::vector<std::string>) override {}
    void OnBanStatus(ivc::api::BanStatus& status) override
    {
        std::lock_guard<std::mutex> hold(lock);
        bans.push_back(status);
    }
    void Service() override {}
    bool GetListenerPosition(double position[3], double facing[3]) override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++positionReads;
        position[0] = 1, position[1] = 2, position[2] = 3;
        facing[0] = 4, facing[1] = 5, facing[2] = 0;
        return true;
    }
    size_t listCount()
    {
        std::lock_guard<std::mutex> hold(lock);
        return lists.size();
    }

    std::mutex lock;
    std::vector<std::vector<ivc::api::ChannelInfo>> lists;
    std::vector<ivc::api::BanStatus> bans;
    int positionReads = 0;
};

// Log lines of the voice categories while it lives.
class LogCapture {
public:
    LogCapture()
    {
        id_ = ivc::client::ivcLogAddSink([this](int, const std::string& line) {
            std::lock_guard<std::mutex> hold(lock_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { ivc::client::ivcLogRemoveSink(id_); }
    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    int count(const std::string& part)
    {
        int n = 0;
        for (const std::string& l : lines())
            n += l.find(part) != std::string::npos;
        return n;
    }
    // Waits up to ms for a line holding part.
    bool waitFor(const std::string& part, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (count(part))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

private:
    int id_ = 0;
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// Each test starts with a clean recording façade and short link times on a port of its own.
class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& r = zuzodu::api::Client::record();
        {
            std::lock_guard<std::mutex> hold(r.lock);
            r.calls.clear();
            r.failingHosts.clear();
            r.refusedChannels.clear();
            r.addWaitMs = 0;
            r.nextId = 1;
            r.unreadyServers.clear();
            r.users.clear();
            r.talkers.clear();
            r.activeUsers.clear();
            r.devices.clear();
        }
        settings.controllerPort = held.port;
        settings.recvTimeoutMs = 20;
        settings.sendTimeoutMs = 300;
        settings.voiceServerPort = 7000;
        ivc::client::ivcSetSettings(settings);
    }
    void apply() { ivc::client::ivcSetSettings(settings); }
    static std::vector<std::string> calls() { return zuzodu::api::Client::takeCalls(); }

    HeldPort held; // the controller's port in a test without one: refused
    ivc::client::IvcSettings settings;
};

inline std::string channel(uint32_t id, const std::string& server, const std::string& name, const std::string& type)
{
    return "{\"refId\":" + std::to_string(id) + ",\"server\":\"" + server + "\",\"friendlyName\":\"F" + name +
           "\",\"channelName\":\"" + name + "\",\"channelType\":\"" + type + "\"}";
}

inline std::string listJson(const std::vector<std::string>& channels)
{
    std::string s = "{\"type\":1,\"channels\":[";
    for (size_t i = 0; i < channels.size(); ++i)
        s += (i ? "," : "") + channels[i];
    return s + "]}";
}

} // namespace ivctest
