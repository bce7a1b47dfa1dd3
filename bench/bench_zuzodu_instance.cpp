// A voice server's user and channel traffic through a server instance: 10,000 UserUpdate and
// ChannelUpdate messages (a few hundred channels, users joining and moving between them) handled
// by serverMessage on one instance's model, against parsing the same messages alone, in one run
// so the ratio holds on a noisy machine. Goal: within 3x of the parsing.
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network PkgConfig::LOG4CXX
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>
#include <log4cxx/logger.h>

#include <memory>
#include <utility>
#include <vector>

#include "Zuzodu.pb.h"
#include "zuzodu/src/zuzodu/zuzodu_instance.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"

namespace {

using Traffic = std::vector<std::pair<unsigned, QByteArray>>;

const Traffic& traffic()
{
    static const Traffic made = [] {
        Traffic t;
        for (uint32_t c = 1; c <= 300; ++c) {
            ZuzoduProto::ChannelUpdate m;
            m.set_channel_id(c);
            m.set_parent(c > 10 ? c % 10 + 1 : 0);
            m.set_name((c % 3 ? "squad-" : "3dchan-") + std::to_string(c));
            const std::string bytes = m.SerializeAsString();
            t.push_back({unsigned(zuzodu::MessageType::ChannelUpdate), QByteArray(bytes.data(), int(bytes.size()))});
        }
        for (uint32_t i = 0; t.size() < 10000; ++i) {
            ZuzoduProto::UserUpdate m;
            m.set_session(100 + i % 700);
            m.set_name("player_" + std::to_string(i % 700));
            m.set_channel_id(1 + i * 7 % 300);
            m.set_own_mute(i % 2);
            const std::string bytes = m.SerializeAsString();
            t.push_back({unsigned(zuzodu::MessageType::UserUpdate), QByteArray(bytes.data(), int(bytes.size()))});
        }
        return t;
    }();
    return made;
}

void quiet()
{
    static const bool done = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getInfo());
        return true;
    }();
    (void)done;
}

void BM_ServerMessages(benchmark::State& state)
{
    quiet();
    const Traffic& t = traffic();
    for (auto _ : state) {
        zuzodu::api::ServerInstance instance(1, nullptr);
        for (const auto& [type, payload] : t)
            instance.serverMessage(new zuzodu::ServerLinkEvent(payload, type));
        instance.stopServer();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_ServerMessages)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state)
{
    const Traffic& t = traffic();
    for (auto _ : state) {
        for (const auto& [type, payload] : t) {
            auto parsed = zuzodu::parseMessage(uint16_t(type), payload.constData(), int(payload.size()), true);
            benchmark::DoNotOptimize(parsed.get());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(t.size()));
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

} // namespace
