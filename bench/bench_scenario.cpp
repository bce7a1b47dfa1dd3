// Scenario definition text: 10,000 generated lines of every keyword through AddContent (objects
// made and forgotten each pass) against sscanf of the same arguments with the same first formats
// alone; the goal is within 3 times.
// The per-frame step of a scenario in the game world with 200 events, 50 waves and 100 proximity
// sounds against a bare walk of the same lists testing their filters and times; the goal is
// within 3 times.
// bench-libs: vy7_client platform
#include "script/scenario.h"

#include "hud/pers.h"
#include "ui/ui.h"
#include "veh/veh.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Line {
    std::string text;
    const char* format; // the keyword's first format
};

std::vector<Line> lines(int count)
{
    // Each line holds exactly one %d, which snprintf below fills with the line's index, and its
    // format describes the arguments after the keyword. No format has more than twelve conversions
    // (place has twelve), the number of slots BM_ScanOnly passes; a longer one would need more
    // slots there.
    static const struct {
        const char* line;
        const char* format;
    } kinds[] = {
        {"river r%d water 1 2 3 90", "%255s %255s %f %f %f %f"},
        {"coast c%d water 1 2 3 0", "%255s %255s %f %f %f %f"},
        {"ocean o%d sea 0 0 0 0", "%255s %255s %f %f %f %f"},
        {"strat town%d de", "%255s %255s"},
        {"wave w%d 10 0 0 0 5 5 1 0.001 0.002 0.003", "%255s %f %f %f %f %f %f %f %f %f %f"},
        {"place.1.2 barn%d farmhouse 100 200 5 0 0 90 1 1 1 0", "%255s %255s %f %f %f %f %f %f %f %f %f %u"},
        {"clutter rock%d 1 2 3 0 0 0 0 0 0 1", "%255s %f %f %f %f %f %f %f %f %f %u"},
        {"terrain tile%d main 0 0 0 0", "%255s %255s %f %f %f %f"},
        {"block wall%d 0 0 5 30 40 5 0.5 10", "%255s %f %f %f %f %f %f %f %f"},
        {"volume v%d 1 1 2 3 90 4 5 6", "%255s %d %f %f %f %f %f %f %f"},
        {"emitter e%d smoke 1 2 3", "%255s %255s %f %f %f"},
        {"fpsfx f%d bullets 1", "%255s %255s %d"},
        {"bombingrun b%d bomb 1 2 3 4 5 6", "%255s %255s %f %f %f %f %f %f"},
        {"barrage b%d shell 1 2 3 4", "%255s %255s %f %f %f %f"},
        {"event e%d 0.5 1000 10 3", "%255s %f %d %d %d"},
        {"sound s%d bell.wav 1 0 1 2 3 4 5", "%255s %255s %f %u %f %f %f %f %f"},
        {"area zone%d h 0 0 0 10", "%255s %255s %f %f %f %d"},
        {"location l%d h 1 2 3 25", "%255s %255s %f %f %f %f"},
        {"boundary b%d 0 0 0", "%255s %f %f %f"},
        {"spawn.2 s%d base 1 2 3 90", "%255s %255s %f %f %f %f"},
        {"waypoint w%d label 1 2 3 #00FF00", "%255s %255s %f %f %f %10s"},
        {"clone c%d tank 1 2 3 0 0 90", "%255s %255s %f %f %f %f %f %f"},
        {"vehicle v%d x 1 2 0 0", "%255s %255s %u %u %u %u"},
        {"ammo a%d shell 5", "%255s %255s %d"},
        {"firepoint f%d c1 2 1 0.5 0.5 0 0 1", "%255s %255s %d %d %f %f %f %f %d"},
        {"handler state%d onstate", "%255s %255s"},
        {"limit tank%d 3", "%255s %d"},
        {"chat c%d key 9", "%255s %255s %d"},
        {"alert a%d key 2 5", "%255s %255s %d %d"},
        {"message m%d key #102030 4", "%255s %255s %32s %d"},
        {"call door%d open game.Open(1, 2)", "%255s %255s"},
        {"command c%d say 2", "%255s %255s %d"},
        {"include main%d main.txt", "%255s %255s"},
        {"clientstate s%d state.txt", "%255s %255s"},
        {"permission p%d text", "%255s %255s"},
    };
    const int n = int(sizeof kinds / sizeof kinds[0]);
    std::vector<Line> out;
    // The 35 kinds repeat in turn and the index keeps the names distinct: i = 39 picks kind 4 and
    // gives a wave named w39. In 10,000 lines the first 25 kinds come 286 times and the other ten
    // 285.
    for (int i = 0; i < count; ++i) {
        char text[256];
        std::snprintf(text, sizeof text, kinds[i % n].line, i);
        out.push_back({text, kinds[i % n].format});
    }
    return out;
}

void BM_AddContent(benchmark::State& state)
{
    const auto input = lines(10000);
    ScenarioManager* m = ScenarioManager::GetInstance();
    size_t made = 0;
    for (auto _ : state) {
        // A result of zero or more counts as accepted, so a drop in the counter shows that lines
        // are being refused.
        for (const Line& l : input)
            made += m->AddContent(l.text.c_str()) >= 0;
        // Timed along with the adding; without it the objects of each pass would pile up in the
        // shared manager.
        m->ClearObjects();
    }
    state.counters["accepted_per_pass"] = double(made) / double(state.iterations());
}
BENCHMARK(BM_AddContent)->Unit(benchmark::kMillisecond);

void BM_ScanOnly(benchmark::State& state)
{
    const auto input = lines(10000);
    // Every field lands in a slot big enough for any of them.
    static char slots[12][256];
    size_t filled = 0;
    for (auto _ : state)
        for (const Line& l : input) {
            // Starts after the first space, so the first river line is scanned from r0, as its
            // format expects. Each generated line has a space; without one, npos + 1 wraps to 0
            // and the keyword would be scanned too.
            const char* args = l.text.c_str() + l.text.find(' ') + 1;
            // All twelve slots are passed whatever the format, and sscanf ignores the surplus. It
            // returns the number of fields filled, six for a river line.
            filled += size_t(std::sscanf(args, l.format, slots[0], slots[1], slots[2], slots[3], slots[4], slots[5],
                                         slots[6], slots[7], slots[8], slots[9], slots[10], slots[11]));
            benchmark::DoNotOptimize(slots);
        }
    state.counters["fields_per_pass"] = double(filled) / double(state.iterations());
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

// Time shared by both frame benchmarks. Being global, it can be read by the captureless lambda in
// frameScenario, and it runs on from one benchmark to the next without a reset.
uint32_t g_clock = 1000;

// Events whose names pick nothing (each firing waits its interval), waves whose objects are not
// placed (each frame looks for them again), sounds far from the player.
void frameScenario(ScenarioManager* m)
{
    // Both frame benchmarks fill the same manager, so whatever is still in it has to go before the
    // lists are built.
    m->ClearObjects();
    m->SetActive(true);
    m->SetClockForTest([] { return g_clock; });
    m->flags |= ScenarioManager::RUN_EVENTS;
    char line[128];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(line, sizeof line, "event e%d 1.0 %d 100 3", i, 200 + i * 10);
        m->AddContent(line);
    }
    for (int i = 0; i < 50; ++i) {
        std::snprintf(line, sizeof line, "wave w%d 10 0 0 0 5 5 1 0.001 0.002 0.003", i);
        m->AddContent(line);
    }
    for (int i = 0; i < 100; ++i) {
        std::snprintf(line, sizeof line, "sound bell.wav 1 0 %d %d 0 5 50", 1000 + i * 100, 2000);
        m->AddContent(line);
    }
    uiSetInGameStandIn(true);
}

void BM_Update(benchmark::State& state)
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    frameScenario(m);
    Vehicle player;
    // Registers the address of a local, so it has to be set back to null before the function
    // returns.
    persSetPlayerVehicleStandIn(&player);
    for (auto _ : state) {
        g_clock += 16;
        m->Update();
    }
    // Read before ClearObjects, while the sounds are still listed.
    state.counters["sounds_armed"] = double(m->proximitySounds.size());
    persSetPlayerVehicleStandIn(nullptr);
    m->ClearObjects();
    m->SetActive(false);
}
BENCHMARK(BM_Update);

void BM_BareWalk(benchmark::State& state)
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    frameScenario(m);
    Vehicle player;
    // Zero makes the sound test run on the first frame; after that it is due every 500 clock
    // units, which at 16 a frame means every 32nd frame.
    uint32_t nextArea = 0;
    size_t due = 0;
    for (auto _ : state) {
        g_clock += 16;
        // An event that fires at clock 1016 with interval 200 gets nextTime 1216 and is next due
        // at 1224, 13 frames later. Interval 0 is left out, as it would be due on every frame.
        for (ScenarioEvent* e : m->events)
            if (m->PassesFilters(e) && e->interval != 0 && g_clock >= uint32_t(e->nextTime)) {
                e->nextTime = int32_t(g_clock) + e->interval;
                ++due;
            }
        if (g_clock >= nextArea) {
            for (ScenarioSound* s : m->proximitySounds) {
                // Compares squared distances in the x-y plane, so no square root is needed and
                // height plays no part.
                const double dx = player.position[0] - s->x, dy = player.position[1] - s->y;
                due += m->PassesFilters(s) && dx * dx + dy * dy <= double(s->farDistance) * s->farDistance;
            }
            nextArea = g_clock + 500;
        }
        for (ScenarioWaveObject* w : m->waves)
            due += m->PassesFilters(w) && w->motion.empty();
        // Keeps the count observable, so the compiler cannot drop the walks that feed it.
        benchmark::DoNotOptimize(due);
    }
    m->ClearObjects();
    m->SetActive(false);
}
BENCHMARK(BM_BareWalk);

} // namespace

BENCHMARK_MAIN();
