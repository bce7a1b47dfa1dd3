// The chat host's receivers (class 205): the first byte picks the method, the rest is the
// payload, delivered through the transport's receive path to a game client that owns the
// connection, so the client operations behind each receiver run too.
// fuzz-libs: vy7_net vy7_app
#include "net/chat.h"
#include "net/client.h"
#include "fuzz_endpoint.h"
#include "map/mapaws.h"
#include "nurl/nurl.h"

#include <cstdint>
#include <vector>

namespace {

const uint8_t kMethods[] = {203, 204, 208, 212, 216, 221, 222, 228, 7,  240, 238, 239, 219,
                            229, 227, 242, 243, 247, 249, 19,  20,  100, 5,   253};

bool started()
{
    static bool ok = clientNetworkStart();
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    ENDPOINT* e = started() ? fuzzEndpoint(GameClient::instance()) : nullptr;
    if (!e)
        return 0;
    NURL_CALLBACK* cb = nurlFindCallback(205, kMethods[data[0] % sizeof kMethods]);
    if (!cb || !cb->receiver)
        return 0;
    // A heap copy of exactly the payload, so a read past it is caught.
    std::vector<uint8_t> payload(data + 1, data + size);
    payload.shrink_to_fit();
    uint8_t spare = 0;
    nurlRunCallback(e, cb, payload.empty() ? &spare : payload.data(), int32_t(payload.size()));
    // Keep the client's lists from growing without bound across runs.
    GameClient* client = GameClient::instance();
    if (client->_statedata.waypoints.size() > 2000)
        client->_statedata.waypoints.clear();
    if (client->_statedata.brigadenotices.size() > 2000)
        client->_statedata.brigadenotices.clear();
    if (client->_classdata.missionmembers.size() > 2000)
        client->_classdata.missionmembers.clear();
    // Warning answers start from a new run's grid each time.
    mapGetAwsData().Reset();
    return 0;
}
