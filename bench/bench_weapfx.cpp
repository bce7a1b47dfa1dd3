// Weapon effects: 10,000 mixed effect-queue entries (hits on a surface, ricochets, splashes,
// tracers, fly-bys, detaches and torpedo runs) through their handlers, against a plain loop
// making the same calls into the same layers (effect groups, decals, sound slots, particle
// copies), which here are the null layers of a client without effect definitions or sound. Both
// in one run; the goal is within 2x, and no allocation ("allocations" per entry).
// bench-libs: vy7_client
#include "count_alloc.h"

#include "app/gmlp.h"
#include "fx/datafx.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "fx/fxutil.h"
#include "sound/sndslot.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "weap/weapfx.h"
#include "world/ob.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A multiple of the eight kind slots below, so each slot gets exactly 1,250 entries.
constexpr int kEntries = 10000;

// The shared input of both benchmarks. It points into itself: the ammo at the type, the surface at
// the normal, and each entry at the surface and at its own ammo type. A copied or moved Scene
// would still point at the old one, so it has to stay where it was built.
struct Scene {
    weapAmmoType type;
    weapAmmo ammo;
    OBJECT surface;
    float normal[3] = {0, 0, -1};
    std::vector<weapEffectQueueEntry> entries;

    Scene()
    {
        // The structs are cleared before any field is set, so whatever is not named below is zero.
        // The cast to void* keeps compilers from warning about memset on a class type.
        std::memset(static_cast<void*>(&type), 0, sizeof type);
        std::snprintf(type.name, sizeof type.name, "%s", "benchround");
        std::snprintf(type.hitEffect, sizeof type.hitEffect, "%s", "bulletpuff");
        type.kind = weapAT_BALLISTIC;
        type.diameter = 0.0079f;
        type.weight = 0.0128f;
        type.tracerTime = 1;
        std::memset(static_cast<void*>(&ammo), 0, sizeof ammo);
        ammo.type = &type;
        ammo.velocity[1] = 700;
        ammo.position[1] = -1;
        ammo.previousPosition[1] = -2;
        std::memset(static_cast<void*>(&surface), 0, sizeof surface);
        // Ones on the diagonal over the cleared matrix make an identity transform.
        surface.matrix[0] = surface.matrix[5] = surface.matrix[10] = surface.matrix[15] = 1;
        // One face, because faceNormals points at a single x, y, z triple; a higher count would
        // need three more floats in normal for each face.
        surface.triangleCount = 1;
        surface.faceNormals = normal;
        // weapWET_AMMO_HIT stands in two of the eight slots, so hits are a quarter of the entries,
        // 2,500 of 10,000, and the other six kinds have 1,250 each.
        const int kinds[] = {weapWET_AMMO_HIT,        weapWET_RICOCHET,    weapWET_AMMO_WATER_SPLASH,
                             weapWET_AMMO_TRACER,     weapWET_AMMO_FLY_BY, weapWET_DETACH_AMMO,
                             weapWET_TORPEDO,         weapWET_AMMO_HIT};
        // Sized once before the loop, since each entry will hold a pointer into itself; growing
        // the vector later could move the entries and leave those pointers dangling.
        entries.resize(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            weapEffectQueueEntry& e = entries[size_t(i)];
            std::memset(static_cast<void*>(&e), 0, sizeof e);
            e.kind = kinds[i % 8];
            e.ammoType = type;
            e.ammo = ammo;
            // The copied ammo still points at the scene's type, so it is turned to the copy held
            // in this same entry.
            e.ammo.type = &e.ammoType;
            e.hasAmmo = true;
            e.position[1] = 1;
            e.position[2] = -3;
            e.hasHit = true;
            e.hit.object = &surface;
            e.hit.local[2] = -1;
            std::snprintf(e.text, sizeof e.text, "%s", "dirtbullethit");
        }
    }
    // Fresh marks, so every tracer and fly-by does its work again.
    void reset()
    {
        for (weapEffectQueueEntry& e : entries) {
            e.ammo.trailStarted = 0;
            e.ammo.flyByPlayed = 0;
            e.ammo.soundSlot = 0;
        }
    }
};

Scene& scene()
{
    // Built on the first call, which both benchmarks make before their timed loops, and then kept
    // for later runs.
    static Scene s;
    return s;
}

void BM_EffectHandlers(benchmark::State& state)
{
    Scene& s = scene();
    long allocations = 0;
    for (auto _ : state) {
        // The marks are cleared with the clock stopped, and the allocation count is first read
        // after that, so neither figure includes the reset.
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
        const long before = g_allocations.load(std::memory_order_relaxed);
        for (const weapEffectQueueEntry& e : s.entries)
            weapfxPlayEntry(e);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    // An average per entry: a single allocation in every pass would show as 0.0001.
    state.counters["allocations"] = double(allocations) / double(state.iterations()) / kEntries;
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_EffectHandlers)->Unit(benchmark::kMicrosecond);

// The same layer calls made straight: what each entry's handler asks of the layers.
void BM_PlainLayerCalls(benchmark::State& state)
{
    Scene& s = scene();
    // The same direction as the scene surface's normal.
    const Vec3f up{0, 0, -1};
    long allocations = 0;
    for (auto _ : state) {
        const long before = g_allocations.load(std::memory_order_relaxed);
        for (const weapEffectQueueEntry& e : s.entries) {
            // The cases must cover the kinds in the scene's list and follow what the handlers
            // call; a kind missing here would fall to default, cost nothing and tilt the ratio.
            switch (e.kind) {
            case weapWET_AMMO_HIT: {
                fxSpawnPlacedEffect("bulletpuff", up, e.position);
                DecalRequest r{};
                r.object = e.hit.object;
                // DoNotOptimize keeps the unused result alive, so the compiler cannot drop the
                // work behind it.
                benchmark::DoNotOptimize(fxDecalAdd(&r));
                break;
            }
            case weapWET_RICOCHET:
                fxSpawnPlacedEffect(e.text, up, e.position);
                break;
            case weapWET_AMMO_WATER_SPLASH:
                fxSpawnPlacedEffect("watersplash", up, e.position);
                benchmark::DoNotOptimize(sndSlotAlloc());
                break;
            case weapWET_AMMO_TRACER:
                // Without a DataFx the particle copy is skipped and only the effect spawn is left.
                if (DataFx* d = fxGetDataFx())
                    benchmark::DoNotOptimize(d->copyParticleDef("tracerparticle"));
                benchmark::DoNotOptimize(fxSpawnEffect("tracer", up, 0, nullptr));
                break;
            case weapWET_AMMO_FLY_BY:
                benchmark::DoNotOptimize(sndSlotAlloc());
                break;
            case weapWET_DETACH_AMMO:
                benchmark::DoNotOptimize(sndSlotGet(e.ammo.soundSlot));
                break;
            case weapWET_TORPEDO:
                benchmark::DoNotOptimize(fxSpawnEffect("torpedotrail", up, 0, nullptr));
                benchmark::DoNotOptimize(sndSlotAlloc());
                break;
            default:
                break;
            }
        }
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    state.counters["allocations"] = double(allocations) / double(state.iterations()) / kEntries;
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PlainLayerCalls)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
