/*
 * Adds up the damage that reports give each building and destroys a loaded building once its sum
 * reaches the entry's threshold. The sums outlive the call, so weak hits count together until the
 * reset clears them.
 */
#include "ml/offlinehits.h"

#include "core/dbg.h"
#include "veh/vehdamage.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {
using BuildingKey = std::tuple<int32_t, int32_t, int32_t>;
std::map<BuildingKey, double> g_damage;
} // namespace

int offlineApplyBuildingHits(const VehDamageBlock& b, uint32_t count)
{
    int changed = 0;
    count = std::min<uint32_t>(count, VEH_MAX_BUILDINGS_HIT);
    for (uint32_t j = 0; j < count; ++j) {
        const double damage = b.buildingHitDamage[j];
        // Repairs (negative) and nothing at all leave the building as it stands.
        if (!(damage > 0) || !std::isfinite(damage))
            continue;
        const BuildingKey key{b.buildingHitCellX[j], b.buildingHitCellY[j], b.buildingHitId[j]};
        double& sum = g_damage[key];
        sum += damage;
        // The sum is already stored here, so damage to a building that isn't loaded counts at its
        // next hit after loading.
        for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
            if (!e->live || e->supercellX != std::get<0>(key) || e->supercellY != std::get<1>(key) ||
                e->objectId != std::get<2>(key))
                continue;
            // With a threshold of 1000, hits of 600 and 500 give 600, then 1100: the second one
            // destroys it.
            if (e->damageState == TRN_DESTROYED || sum < double(e->damageThreshold))
                continue;
            const int before = e->damageState;
            trnSetBuildingState(e->supercellX, e->supercellY, e->objectId, -1, TRN_DESTROYED);
            dbgPrintf("Building %s (%d, %d, %d) hit offline: %.0f J in all, damage state %d -> %d", e->name,
                      e->supercellX, e->supercellY, e->objectId, sum, before, int(e->damageState));
            ++changed;
            break; // the state went to every entry of the building at once
        }
    }
    return changed;
}

void offlineBuildingHitsReset() { g_damage.clear(); }
