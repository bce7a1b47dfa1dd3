// The server-tracked object list receiver (205/244) on hostile payloads, through the
// transport's receive path with the game client bound to the connection. The first byte
// chooses whether the player has a vehicle (bit 0) and its crew station (bits 1-2), so the
// vehicle and bail-out kinds are reached; the rest is the payload.
// fuzz-libs: vy7_net vy7_app
#include "net/client.h"
#include "net/netjournal.h"
#include "net/sto.h"
#include "fuzz_endpoint.h"
#include "nurl/nurl.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"

#include <cstdint>
#include <vector>

namespace {

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    clientNetworkStart();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    start();
    NURL_CALLBACK* cb = nurlFindCallback(205, 244);
    if (!cb || !cb->receiver)
        return 0;
    Vehicle own{};
    own.vehicleId = 0xABCDEF;
    own.crewStation = (data[0] >> 1) & 3;
    vehSetPlayerVehicleStandIn((data[0] & 1) ? &own : nullptr);
    GameClient::instance()->_classdata.crewvehicle = 0xABCDEF;
    // A heap copy of exactly the payload, so a read past it is caught.
    std::vector<uint8_t> payload(data + 1, data + size);
    payload.shrink_to_fit();
    uint8_t spare = 0;
    ENDPOINT* e = fuzzEndpoint(GameClient::instance());
    if (!e)
        return 0;
    nurlRunCallback(e, cb, payload.empty() ? &spare : payload.data(),
                    int32_t(payload.size()));
    stoRemoveAll();
    vehSetPlayerVehicleStandIn(nullptr);
    netJournalClear();
    return 0;
}
