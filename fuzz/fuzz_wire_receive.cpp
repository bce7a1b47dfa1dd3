// The receivers of the lobby, mission, instance, spawn and vehicle classes on hostile payloads,
// through the transport's receive path with the game client bound to the connection, so the
// vehicle records reach the vehicle code. The input is (class, method, payload); a pair without
// a receiver picks one from the table instead. Class 255 hands the payload's bytes straight to
// the vehicle receivers as a state record (method 1) or a hit message (method 2), with an own
// vehicle to hit.
// fuzz-libs: vy7_net vy7_app
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "ml/vehupdate.h"
#include "net/client.h"
#include "net/netjournal.h"
#include "net/vehrec.h"
#include "net/vehstate.h"
#include "net/vy7client.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehdamage.h"
#include "veh/vehtype.h"
#include "fuzz_endpoint.h"
#include "nurl/nurl.h"
#include "platform/plat_time.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const uint8_t kReceivers[][2] = {
    {208, 1},   {208, 2},   {208, 3},   {208, 4},   {208, 5},   {208, 6},   {238, 203}, {238, 216},
    {238, 205}, {238, 208}, {238, 209}, {238, 210}, {238, 201}, {238, 212}, {209, 1},   {209, 2},
    {209, 3},   {227, 201}, {227, 202}, {227, 211}, {227, 204}, {227, 206}, {227, 207}, {227, 208},
    {227, 215}, {227, 217}, {227, 222}, {227, 224}, {140, 22},  {140, 20},  {140, 27},  {140, 32},
    {140, 39},  {140, 36},  {140, 37},  {140, 33},  {140, 29},  {140, 133}, {140, 131}, {140, 128},
};
constexpr size_t kCount = sizeof kReceivers / sizeof kReceivers[0];

vy7::Client& fuzzClient() { return *GameClient::instance(); }

constexpr int32_t kOwnId = 1;

void releaseAll()
{
    while (Vehicle* v = vehGetFirstVehicle()) {
        if (v->stateFlags & VEH_STATE_IN_USE)
            vehReleaseVehicle(v);
        else
            vehUnlink(v);
    }
    vehSetPlayerVehicleStandIn(nullptr);
    vehPoolReset();
}

// One type for every key (the key bytes pick index 0 when unknown to the table) and an own vehicle.
void ensureVehicles()
{
    if (!vehtypeGetByIndex(0)) {
        std::vector<VehicleType> table(2);
        table[0].Type = VEH_TYPE_GROUND;
        table[0].WeaponSpec = WEAPON_SPEC{1, 2, 4, 4};
        table[0].stateCount = 64;
        table[0].componentCount = 128;
        table[1].Type = VEH_TYPE_PERSON;
        table[1].WeaponSpec = WEAPON_SPEC{1, 1, 2, 1};
        vehtypeSetTable(table);
    }
    // Keep the list bounded across runs.
    if (vehCountInUse() > 300)
        releaseAll();
    if (!vehFindById(kOwnId)) {
        Vehicle* v = nullptr;
        vehCreateNewVehicle(&v, kOwnId, 0, 0, 0);
        if (v) {
            v->modelData = new VehicleModelData();
            mlInitModelData(v->modelData);
            v->modelData->vehicle = v;
            vehSetPlayerVehicleStandIn(v);
        }
    }
    vehReceivedHitsClear();
}

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // No host answers here: a reply wait a receiver runs lasts its full time. The transport
    // clock runs four times as fast, so the one wait a silent host gets (10 s) stays under the
    // fuzzer's slow-input mark, while waits that stack up still pass its time-out.
    platSetClockScale(4);
    clientNetworkStart();
    rnmainOnline = 1;
    std::atexit(releaseAll);
}

template <typename T>
void fill(T* record, const uint8_t* data, size_t size)
{
    // The record's bytes as they came (every field of any value), the rest zero.
    std::memcpy(static_cast<void*>(record), data, size < sizeof(T) ? size : sizeof(T));
}

void straight(uint8_t kind, const uint8_t* data, size_t size)
{
    ensureVehicles();
    gmlpFrameTime += 37;
    if (kind == 1) {
        VehicleState r;
        fill(&r, data, size);
        fuzzClient().ProcessVehicleState(r);
        for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
            vehupdateRemoteFrame(v);
    } else {
        VehicleHitMessage m;
        fill(&m, data, size);
        if (size && (data[0] & 1))
            m.vehicleIndex = kOwnId;
        fuzzClient().ProcessVehicleHit(m);
    }
    vehupdateSendDamageReports(1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    start();
    if (data[0] == 255) {
        straight(data[1] % 2 + 1, data + 2, size - 2);
        netJournalClear();
        return 0;
    }
    ensureVehicles();
    NURL_CALLBACK* cb = nurlFindCallback(data[0], data[1]);
    if (!cb || !cb->receiver) {
        const uint8_t* pair = kReceivers[(size_t(data[0]) + data[1]) % kCount];
        cb = nurlFindCallback(pair[0], pair[1]);
    }
    if (!cb || !cb->receiver)
        return 0;
    // A heap copy of exactly the payload, so a read past it is caught.
    std::vector<uint8_t> payload(data + 2, data + size);
    payload.shrink_to_fit();
    uint8_t spare = 0;
    ENDPOINT* e = fuzzEndpoint(&fuzzClient());
    if (!e)
        return 0;
    nurlRunCallback(e, cb, payload.empty() ? &spare : payload.data(),
                    int32_t(payload.size()));
    netJournalClear();
    // Keep the client's lists from growing without bound across runs.
    vy7::Client& client = fuzzClient();
    if (client._classdata.missions.size() > 2000)
        client._classdata.missions.clear();
    if (client._classdata.missionroom.size() > 2000)
        client._classdata.missionroom.clear();
    return 0;
}
