// The receivers of the lobby, mission, instance, spawn and vehicle classes on hostile payloads,
// through the transport's receive path with a client bound to the connection. The input is
// (class, method, payload); a pair without a receiver picks one from the table instead.
// fuzz-libs: vy7_net vy7_app
#include "net/client.h"
#include "net/netjournal.h"
#include "fuzz_endpoint.h"
#include "nurl/nurl.h"

#include <cstdint>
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

vy7::Client& fuzzClient()
{
    static vy7::Client client;
    return client;
}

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
    if (size < 2)
        return 0;
    start();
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
