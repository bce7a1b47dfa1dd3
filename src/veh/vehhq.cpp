// The headquarters report of enemy soldiers near the own soldier, and deferred hulks made at a
// measured pace.
#include "veh/veh.h"
#include "veh/vehmodel.h"

#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/hostinfo.h"
#include "ml/mlmodel.h"
#include "net/sto.h"
#include "net/vy7client.h"
#include "ui/chat_session.h"
#include "veh/vehtype.h"
#include "world/ob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {
// Kept apart from 0: an interval of 0 turns the reports off, while this value makes each frame
// look for the setting again.
constexpr int32_t kHqUnknown = -1; // until the host's "hqreports" is known
int32_t hqReportInterval = kHqUnknown; // ms
uint32_t hqNextReportTime = 0;
std::map<int, float> hqSectorWeights;
uint32_t hulkTimer = 0;
// The pointers are not owned; an object can go away while its entry waits, so vehHulkStep checks
// it before use.
std::map<uint32_t, VehicleSTO*> vehDeferredHulks; // by object id
} // namespace

void vehHqReset()
{
    hqReportInterval = kHqUnknown;
    hqNextReportTime = 0;
    hqSectorWeights.clear();
}

void vehHqBeginFrame()
{
    // Once read, the setting holds until vehHqReset. A value of "30" gives 30000 ms; text that
    // isn't a number gives 0.
    if (hqReportInterval == kHqUnknown) {
        if (const char* v = hostInfoFind("hqreports"))
            hqReportInterval = int32_t(std::atoi(v)) * 1000;
    }
    // Weights count for one frame only, so this must run before the frame's vehHqConsider calls,
    // and vehHqReport after them.
    hqSectorWeights.clear();
}

const std::map<int, float>& vehHqWeights() { return hqSectorWeights; }

namespace {
// The signed difference keeps working when the clock wraps: now 5 against 0xFFFFFFF0 gives 21, so
// the report is due.
bool hqDue() { return hqReportInterval > 0 && int32_t(gmlpFrameTime - hqNextReportTime) >= 0; }
} // namespace

void vehHqConsider(const Vehicle* p, const Vehicle* v, int sideBalanceSign, int missionType)
{
    if (!hqDue() || !p || !v || !p->type || !v->type || !p->modelData)
        return;
    if (!(p->stateFlags & VEH_STATE_IN_USE) || !(v->stateFlags & VEH_STATE_IN_USE))
        return;
    if (p->type->Type != VEH_TYPE_PERSON || v->type->Type != VEH_TYPE_PERSON || v->side == p->side)
        return;
    if (sideBalanceSign == 0 || sideBalanceSign == p->side || (missionType != 1 && missionType != 3))
        return;
    // Read directly, hence the model data check above for p only; vehPosition falls back to the
    // received position for v.
    const double* a = p->modelData->state.position;
    const double* b = vehPosition(v);
    const int sector = vehHqSector(b[0] - a[0], b[1] - a[1]);
    const double distance = v->modelRoot ? v->modelRoot->viewDistance : 0.0;
    // A new sector starts at 0, and several enemies in the same sector add up.
    hqSectorWeights[sector] += vehHqWeight(distance);
}

// With "%s, %ls", "few" and "north" the result is "few, north". Inserted text isn't scanned again,
// and a third marker stays as written.
std::string vehHqFillTwo(const std::string& format, const std::string& first, const std::string& second)
{
    // The text's two string markers take the texts; anything else in it stays as written.
    std::string out;
    int used = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && used < 2) {
            size_t j = i + 1;
            if (j < format.size() && format[j] == 'l')
                ++j;
            if (j < format.size() && (format[j] == 's' || format[j] == 'S')) {
                out += used++ == 0 ? first : second;
                i = j;
                continue;
            }
        }
        out += format[i];
    }
    if (out.size() > 255)
        out.resize(255);
    return out;
}

void vehHqReport()
{
    if (!hqDue())
        return;
    if (!hqSectorWeights.empty()) {
        int weightClass = 0;
        const int sector = vehHqPick(hqSectorWeights, &weightClass);
        char key[48];
        std::snprintf(key, sizeof key, "hud.hqintel.weight.%d", weightClass);
        const std::string weight = chatLocString(key);
        std::snprintf(key, sizeof key, "hud.hqintel.dir.%d", sector);
        const std::string direction = chatLocString(key);
        const std::string text = vehHqFillTwo(chatLocString("hud.hqintel.far"), weight, direction);
        uiGameEventCall(11, text);
        chatWPrintfColored(0xff007fff, text);
    }
    // Moves on even when no sector had weight, so an enemy seen just after an empty turn waits for
    // the next interval.
    hqNextReportTime = gmlpFrameTime + uint32_t(hqReportInterval);
}

void vehQueueHulk(VehicleSTO* object)
{
    // Queuing an id again replaces its pointer, so an object is created once.
    if (object)
        vehDeferredHulks[object->id] = object;
}

size_t vehWaitingHulks() { return vehDeferredHulks.size(); }

void vehForgetHulk(const VehicleSTO* object)
{
    if (object)
        vehDeferredHulks.erase(object->id);
}

void vehHulkStep()
{
    if (int32_t(gmlpFrameTime - hulkTimer) <= 500)
        return;
    // Restarted even with nothing waiting, so the queue is looked at no more than once per 500 ms.
    hulkTimer = gmlpFrameTime;
    if (vehDeferredHulks.empty())
        return;
    // The lowest id goes first, whatever the order of queuing.
    const uint32_t id = vehDeferredHulks.begin()->first;
    VehicleSTO* object = vehDeferredHulks.begin()->second;
    vehDeferredHulks.erase(vehDeferredHulks.begin());
    // Only the pointer is compared; the object isn't touched until it is known to be the one
    // registered under this id.
    if (stoFind(id) != object)
        return; // removed while it waited
    object->createVehicle();
    if (Vehicle* v = vehFindById(int32_t(object->vehicleId))) {
        v->markFlags |= VEH_MARK_HULK;
        // A hulk is drawn as its wreck from its first frame with a model.
        v->wreckPending = 1;
    }
}

void vehHulkReset()
{
    vehDeferredHulks.clear();
    hulkTimer = 0;
}
