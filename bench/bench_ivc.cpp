// A 200-channel controller list over five voice servers: verified, read and applied by the
// voice client (recording façade, every pass changing every channel) against verifying and
// reading it alone, in one run so the ratio holds on a noisy machine. Goal: within 5x.
// A frame's readiness test and squad talkers (five servers, 200 users) through the voice
// interface against the façade calls they make. Goal: within 1.5x.
// bench-libs: vy7_ivc
#include "ivc/src/client/ivc_client.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Channel i takes server vs(i % 5) and type kTypes[i / 5 % 5], so every type is spread over all
// five servers: channel 7, for instance, is a "squad" channel on vs2.
const char* const kTypes[] = {"mission", "squad", "side", "crew", "xyz"};

// Two lists over the same servers with different channels; made by the controller peer.
const std::vector<std::vector<uint8_t>>& bodies()
{
    // Built on the first call and kept, so the peer process runs once and both list benchmarks
    // work on the same bytes.
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::string args;
        // The tag goes into channelName alone: channel 0 is "a0" in one list and "b0" in the
        // other. Swapping lists therefore changes each channel while servers, refIds and types
        // stay put.
        for (const char* tag : {"a", "b"}) {
            std::string json = "{\"type\":1,\"channels\":[";
            for (int i = 0; i < 200; ++i)
                json += std::string(i ? "," : "") + "{\"refId\":" + std::to_string(i + 1) + ",\"server\":\"vs" +
                        std::to_string(i % 5) + "\",\"friendlyName\":\"Channel " + std::to_string(i) +
                        "\",\"channelName\":\"" + tag + std::to_string(i) + "\",\"channelType\":\"" + kTypes[i / 5 % 5] +
                        "\"}";
            // The single quotes make the shell pass each list as one argument. They hold because
            // the JSON built above contains no single quote.
            args += " '" + json + "]}'";
        }
        FILE* p = popen((std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/controller.py encode" + args).c_str(), "r");
        std::vector<std::vector<uint8_t>> out;
        // One line of hex digits is one body. The buffer takes 65535 characters; a longer line
        // would arrive in pieces, giving more than two bodies, which the size checks in the
        // benchmarks turn into a skip.
        char line[1 << 16];
        while (p && fgets(line, sizeof line, p)) {
            std::vector<uint8_t> body;
            // Two digits make a byte, so "0a1f" becomes 0x0a, 0x1f. The test of line[i + 1] stops
            // the loop before a lone last digit.
            for (size_t i = 0; line[i] && line[i + 1] && line[i] != '\n'; i += 2)
                body.push_back(uint8_t(std::stoi(std::string(line + i, 2), nullptr, 16)));
            out.push_back(body);
        }
        if (p)
            pclose(p);
        return out;
    }();
    return all;
}

// Empty callbacks keep the receiver's own work out of the timings.
struct Quiet : ivc::api::Client::CallbackInterface {
    void OnChannelList(std::vector<ivc::api::ChannelInfo>&) override {}
    void OnVoiceText(std::string) override {}
    void OnVoiceEvent() override {}
    void OnVoiceTextList(std::string, std::vector<std::string>) override {}
    void OnBanStatus(ivc::api::BanStatus&) override {}
    void Service() override {}
    bool GetListenerPosition(double*, double*) override { return false; }
};

void BM_ControllerListRead(benchmark::State& state)
{
    const auto& b = bodies();
    if (b.size() != 2) {
        state.SkipWithError("the controller peer made no lists");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        // A fresh message per pass keeps one list's contents from carrying over to the next, so
        // its construction and destruction are timed too.
        ivc::client::ControllerMessage m;
        benchmark::DoNotOptimize(ivc::client::ivcReadControllerBody(b[i].data(), b[i].size(), &m));
        i ^= 1;
    }
}
BENCHMARK(BM_ControllerListRead);

void BM_ControllerListReadAndApply(benchmark::State& state)
{
    const auto& b = bodies();
    if (b.size() != 2) {
        state.SkipWithError("the controller peer made no lists");
        return;
    }
    ivc::client::IvcSettings settings;
    settings.controllerPort = 9; // nobody listens: the link only retries
    settings.logLevel = "off";
    ivc::client::ivcSetSettings(settings);
    Quiet quiet;
    {
        // The record is shared by all façade users in the process, hence the lock. The braces
        // release it before the client starts.
        auto& r = zuzodu::api::Client::record();
        std::lock_guard<std::mutex> hold(r.lock);
        r.recording = true;
    }
    ivc::client::Client client;
    // The client is given a pointer to quiet, which is declared first and so outlives it.
    client.registerPlayer(4711, "Jones", "127.0.0.1",
                          {"target", "mission", "crew", "3dchan", "tvk", "gm", "hc", "side", "lobby", "squad", "ch"},
                          &quiet, true);
    size_t i = 0;
    for (auto _ : state) {
        client.handleControllerBody(b[i].data(), b[i].size());
        // Emptied on every pass so that recorded calls don't pile up; the cost of this counts
        // towards the measured time.
        zuzodu::api::Client::takeCalls();
        i ^= 1;
    }
    client.shutdown();
}
BENCHMARK(BM_ControllerListReadAndApply);

// Five servers with a squad channel each (refIds 1 to 5); 200 users, 40 on each server's squad
// channel, a quarter of them talking.
void fillUsers()
{
    auto& r = zuzodu::api::Client::record();
    std::lock_guard<std::mutex> hold(r.lock);
    r.recording = true;
    // The library may run a benchmark function several times, and two benchmarks call this one.
    // Without clearing, users and talkers would double up.
    r.users.clear();
    r.talkers.clear();
    for (int i = 0; i < 200; ++i) {
        const std::string name = "Player" + std::to_string(i) + "_" + std::to_string(1000 + i);
        r.users.push_back({i % 5 + 1, name});
        // 4 and 5 share no factor, so the 50 talkers fall evenly: server 1 gets i = 0, 20, 40 up
        // to 180, ten in all. The readiness check below relies on that ten.
        if (i % 4 == 0)
            r.talkers.push_back({i % 5 + 1, name});
    }
}

std::vector<uint8_t> fiveServerList()
{
    std::string json = "'{\"type\":1,\"channels\":[";
    for (int i = 0; i < 5; ++i)
        json += std::string(i ? "," : "") + "{\"refId\":" + std::to_string(i + 1) + ",\"server\":\"vs" +
                std::to_string(i) + "\",\"friendlyName\":\"Squad\",\"channelName\":\"s" + std::to_string(i) +
                "\",\"channelType\":\"squad\"}";
    json += "]}'";
    FILE* p = popen((std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/controller.py encode " + json).c_str(), "r");
    std::vector<uint8_t> body;
    char line[1 << 14];
    // Only the first line is wanted, as one list was asked for. If the peer fails, the body stays
    // empty.
    if (p && fgets(line, sizeof line, p))
        for (size_t i = 0; line[i] && line[i + 1] && line[i] != '\n'; i += 2)
            body.push_back(uint8_t(std::stoi(std::string(line + i, 2), nullptr, 16)));
    if (p)
        pclose(p);
    return body;
}

void BM_FrameVoiceCallsThroughTheInterface(benchmark::State& state)
{
    ivc::client::IvcSettings settings;
    settings.controllerPort = 9;
    // Kept short because the controller thread sees the link change only when a receive times out.
    settings.recvTimeoutMs = 20;
    settings.sendTimeoutMs = 200;
    settings.logLevel = getenv("BENCH_IVC_LOG") ? "debug" : "off";
    ivc::client::ivcSetSettings(settings);
    fillUsers();
    Quiet quiet;
    ivc::client::Client client;
    client.registerPlayer(4711, "Jones", "127.0.0.1",
                          {"target", "mission", "crew", "3dchan", "tvk", "gm", "hc", "side", "lobby", "squad", "ch"},
                          &quiet, true);
    const std::vector<uint8_t> body = fiveServerList();
    client.handleControllerBody(body.data(), body.size());
    // The link seen up: the controller thread notices at its next receive time-out.
    ivc::client::Client::g_pipe_callback(nng_pipe{}, NNG_PIPE_EV_ADD_POST, nullptr);
    // Waits at most 2000 times 10 ms, about 20 seconds, before giving up.
    for (int i = 0; i < 2000 && !client.isVoiceReady(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The ten talkers are those fillUsers puts on one server. Checking them here ensures the loop
    // times a full answer and not an empty one.
    if (!client.isVoiceReady() || client.getTalkers("squad").size() != 10) {
        state.SkipWithError("the voice client never became ready");
        client.shutdown();
        return;
    }
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.isVoiceReady());
        benchmark::DoNotOptimize(client.getTalkers("squad"));
        // Emptying the record once in 1024 frames bounds its growth while adding little to the
        // time of a frame. The façade benchmark does the same, so the ratio isn't skewed.
        if (++n % 1024 == 0)
            zuzodu::api::Client::takeCalls();
    }
    client.shutdown();
    zuzodu::api::Client::takeCalls();
}
BENCHMARK(BM_FrameVoiceCallsThroughTheInterface);

void BM_FrameVoiceCallsOfTheFacade(benchmark::State& state)
{
    fillUsers();
    zuzodu::api::Client facade;
    // Added in order, the servers are addressed below by the ids 1 to 5, matching the ids
    // fillUsers gives its users.
    for (int i = 0; i < 5; ++i)
        facade.addServer("vs" + std::to_string(i), 7000, "Jones_4711", "", true);
    int n = 0;
    // The calls the interface makes: each of its two readiness tests asks every server.
    for (auto _ : state) {
        // One walk stands for isVoiceReady and the other for the readiness test inside getTalkers.
        // The |= doesn't short-circuit, so each walk really makes five calls.
        for (int walk = 0; walk < 2; ++walk) {
            bool ready = false;
            for (int id = 1; id <= 5; ++id)
                ready |= facade.isServerReady(id);
            benchmark::DoNotOptimize(ready);
        }
        benchmark::DoNotOptimize(facade.getTalkers(1));
        if (++n % 1024 == 0)
            zuzodu::api::Client::takeCalls();
    }
    facade.destroy();
    zuzodu::api::Client::takeCalls();
}
BENCHMARK(BM_FrameVoiceCallsOfTheFacade);

} // namespace
