// The client object's "missions" read: 500 mission records refilled into the held array as
// mission objects, against a script that builds the same 500 plain objects with as many
// members, in the same run. Goal: within 3x.
// bench-libs: vy7_client platform
#include "net/vy7client.h"
#include "trel/js.h"
#include "ui/jsclient.h"
#include "ui/jsgame.h"

#include <benchmark/benchmark.h>

namespace {

Trel::js::Object* game()
{
    static Trel::js::Object* g = [] {
        Trel::js::Object* o = jsGameCreate();
        GameClient* c = GameClient::instance();
        c->GetMissions().assign(500, MissionDetail{});
        for (size_t i = 0; i < 500; ++i)
            c->GetMissions()[i].summary.missionId = uint32_t(i + 1);
        jsClientCreate();
        o->Evaluate("function readMissions() { return game.player.client.missions.length; }"
                    "var plain = [];"
                    "function buildPlain() { plain.length = 0;"
                    "  for (var i = 0; i < 500; i++) plain[i] = { id: i + 1, typeid: 4, type: 'Recon', subtype: 0,"
                    "    current: false, description: '', mobilespawn: false, timelaunch: 0 };"
                    "  return plain.length; }",
                    nullptr);
        return o;
    }();
    return g;
}

void run(benchmark::State& state, const char* call)
{
    Trel::js::Object* g = game();
    JS::RootedValue result(g->Context());
    for (auto _ : state) {
        g->Evaluate(call, nullptr, &result);
        benchmark::DoNotOptimize(result.get().asRawBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 500);
}

void BM_ClientMissionsRead(benchmark::State& state) { run(state, "readMissions()"); }
BENCHMARK(BM_ClientMissionsRead);

// The baseline: the script's own 500 objects of the same members.
void BM_ScriptBuildsPlainMissions(benchmark::State& state) { run(state, "buildPlain()"); }
BENCHMARK(BM_ScriptBuildsPlainMissions);

} // namespace
