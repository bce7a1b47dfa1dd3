// Per-vehicle text files: any bytes as a hit list, sound, state, loadout, turret, ammunition type
// and parameter file read without reading or writing past a field, and within the tables' sizes.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "veh/fmammo.h"
#include "veh/var.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// An array argument decays to a pointer and loses its size, so the caller passes the field's
// width; too large a value would let the search run past the field.
bool terminated(const char* field, size_t width) { return std::memchr(field, 0, width) != nullptr; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kNames[] = {"f.hit", "f.xsound", "f.state", "f.loadout", "f.turret", "f.atp"};
    for (const char* n : kNames)
        if (!fuzzWriteDataFile("fuzz_vehlines", (std::string("vehicles/v/") + n).c_str(), data, size))
            return 0;
    fuzzWriteDataFile("fuzz_vehlines", "vehicles/weapons.txt", data, size);
    // The list holds the single name "a", whose file below carries the fuzzed bytes. The length 2
    // covers the letter and the newline and leaves out the literal's terminator.
    fuzzWriteDataFile("fuzz_vehlines", "vehicles/ammo.txt", reinterpret_cast<const uint8_t*>("a\n"), 2);
    fuzzWriteDataFile("fuzz_vehlines", "vehicles/ammo/a", data, size);
    auto t = std::make_unique<VehicleType>();
    std::strcpy(t->folder, "v");
    t->hasLoadout = 1;
    // The readers fill one type in turn and their results are ignored, so the checks below must
    // also hold after a failed or partial read.
    vehReadHitListFile(t.get(), "v", "f.hit");
    vehReadSoundFile(t.get(), "v", "f.xsound");
    vehReadStateFile(t.get(), "v", "f.state");
    vehReadLoadoutFile(t.get(), "v", "f.loadout");
    vehReadTurretFile(t.get(), "v", "f.turret");
    fuzzCheck(t->componentCount >= 0 && t->componentCount <= VEH_MAX_HITLIST);
    fuzzCheck(t->stateCount >= 0 && t->stateCount <= VEH_MAX_STATES);
    // Covers every slot, not just the first componentCount, so names that were not filled must be
    // terminated as well.
    for (int i = 0; i < VEH_MAX_HITLIST; ++i)
        fuzzCheck(terminated(t->componentNames[i], 32));
    for (const VehicleStateDef& s : t->states)
        fuzzCheck(terminated(s.name, 32) && terminated(s.parentName, 32) && terminated(s.partName, 32));
    for (int p = 0; p < VEH_POSITIONS; ++p) {
        fuzzCheck(terminated(t->gunsightFile[p], 96));
        fuzzCheck(t->childGunPosition[p] >= -1 && t->childGunPosition[p] < VEH_POSITIONS);
        fuzzCheck(t->parentGunPosition[p] >= -1 && t->parentGunPosition[p] < VEH_POSITIONS);
    }
    AutopilotParams ap{};
    varReadFile(&ap, &kAutopilotVarTable, "vehicles/v/f.atp");
    if (fmReadAmmoTypes(nullptr) == 0) {
        // One listed name must give exactly one type, whatever its file holds; the count is
        // checked before index 0 is used.
        fuzzCheck(fmAmmoTypeCount() == 1);
        fuzzCheck(terminated(fmGetAmmoType(0)->name, 32) && terminated(fmGetAmmoType(0)->hitEffect, 32));
    }
    // The cleanup runs even when the ammunition read failed, since the next input runs in the same
    // process.
    fmFreeAmmoTypes(nullptr);
    weapKill();
    return 0;
}
