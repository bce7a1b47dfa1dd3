// The weapons module's inputs: any bytes as the weapon list, a weapon file, an ammunition file,
// the ballistics chart and an ordnance record handed to its creation slot. Nothing is read or
// written past a record; every name stays terminated; the pool stays whole. A thrown type from a
// record gets a body in the physics world, which goes with its projectile.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "app/gmlp.h"
#include "net/sto.h"
#include "phys/phys.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"
#include "fuzz_common.h"

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is split into four parts at its first three "\x01" bytes.
    const uint8_t* part[4] = {data, data, data, data};
    size_t len[4] = {size, 0, 0, 0};
    int n = 0;
    for (size_t i = 0; i < size && n < 3; ++i)
        if (data[i] == 1) {
            len[n] = size_t(data + i - part[n]);
            part[n + 1] = data + i + 1;
            len[n + 1] = size - i - 1;
            ++n;
        }
    static const uint8_t kList[] = "w\nother\n";
    static const uint8_t kAmmoList[] = "a\n";
    if (!fuzzWriteDataFile("fuzz_weap", "vehicles/weapons.txt", n ? part[0] : kList, n ? len[0] : sizeof kList - 1))
        return 0;
    fuzzWriteDataFile("fuzz_weap", "vehicles/weapons/w", part[n ? 1 : 0], len[n ? 1 : 0]);
    fuzzWriteDataFile("fuzz_weap", "vehicles/ammo.txt", kAmmoList, sizeof kAmmoList - 1);
    fuzzWriteDataFile("fuzz_weap", "vehicles/ammo/a", part[2], len[2]);
    fuzzWriteDataFile("fuzz_weap", "vehicles/mcg1.txt", part[n >= 3 ? 3 : 0], len[n >= 3 ? 3 : 0]);
    gmlpFrameTime = 100000;
    static const bool physics = [] {
        physCreateWorld();
        return physIsCreated();
    }();
    const size_t bodiesBefore = physObjectCount();
    weapInit();
    for (int i = 0; i < weaponTypeCount(); ++i) {
        const weaponType* w = weaponTypeAt(i);
        fuzzCheck(std::memchr(w->name, 0, sizeof w->name) && std::memchr(w->muzzleFlash, 0, sizeof w->muzzleFlash));
        fuzzCheck(w->cycleTime >= 0 && w->ghostCycleTime >= 0);
    }
    const float* chart = weapBallisticsChart();
    fuzzCheck(std::isfinite(weapDragCoefficient(4.9)) || !std::isfinite(chart[980]));
    // The record: its bytes as the fields the server fills.
    OrdnanceSTO record;
    uint8_t raw[64] = {};
    std::memcpy(raw, part[3], len[3] < sizeof raw ? len[3] : sizeof raw);
    std::memcpy(&record.classId, raw, 4);
    record.classId &= 0xFF;
    std::memcpy(record.position, raw + 4, 24);
    std::memcpy(record.orientation, raw + 28, 12);
    std::memcpy(&record.created, raw + 40, 8);
    std::memcpy(&record.vehicleId, raw + 48, 8);
    std::memcpy(&record.extra, raw + 56, 4);
    const bool made = record.activate();
    fuzzCheck(weapLiveCount() == (made ? 1 : 0));
    if (made) {
        const weapAmmo* a = weapFirstLiveAmmo();
        fuzzCheck(std::isfinite(a->launchTime) && std::isfinite(a->position[0]) && std::isfinite(a->velocity[2]));
        for (int i = 0; i < 40; ++i) {
            gmlpFrameTime += 50;
            if (physics)
                physStepWorld(int32_t(gmlpFrameTime));
            weapUpdate();
        }
    }
    weapKill();
    fuzzCheck(weapLiveCount() == 0);
    fuzzCheck(physObjectCount() == bodiesBefore);
    return 0;
}
