// A 200-channel controller list over five voice servers: verified, read and applied by the
// voice client (recording façade, every pass changing every channel) against verifying and
// reading it alone, in one run so the ratio holds on a noisy machine. Goal: within 5x.
// bench-libs: vy7_ivc
#include "ivc/src/client/ivc_client.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kTypes[] = {"mission", "squad", "side", "crew", "xyz"};

// Two lists over the same servers with different channels; made by the controller peer.
const std::vector<std::vector<uint8_t>>& bodies()
{
    static const std::vector<std::vector<uint8_t>> all = [] {
        std::string args;
        for (const char* tag : {"a", "b"}) {
            std::string json = "{\"type\":1,\"channels\":[";
            for (int i = 0; i < 200; ++i)
                json += std::string(i ? "," : "") + "{\"refId\":" + std::to_string(i + 1) + ",\"server\":\"vs" +
                        std::to_string(i % 5) + "\",\"friendlyName\":\"Channel " + std::to_string(i) +
                        "\",\"channelName\":\"" + tag + std::to_string(i) + "\",\"channelType\":\"" + kTypes[i / 5 % 5] +
                        "\"}";
            args += " '" + json + "]}'";
        }
        FILE* p = popen((std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/controller.py encode" + args).c_str(), "r");
        std::vector<std::vector<uint8_t>> out;
        char line[1 << 16];
        while (p && fgets(line, sizeof line, p)) {
            std::vector<uint8_t> body;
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
        auto& r = zuzodu::api::Client::record();
        std::lock_guard<std::mutex> hold(r.lock);
        r.recording = true;
    }
    ivc::client::Client client;
    client.registerPlayer(4711, "Jones", "127.0.0.1",
                          {"target", "mission", "crew", "3dchan", "tvk", "gm", "hc", "side", "lobby", "squad", "ch"},
                          &quiet, true);
    size_t i = 0;
    for (auto _ : state) {
        client.handleControllerBody(b[i].data(), b[i].size());
        zuzodu::api::Client::takeCalls();
        i ^= 1;
    }
    client.shutdown();
}
BENCHMARK(BM_ControllerListReadAndApply);

} // namespace
