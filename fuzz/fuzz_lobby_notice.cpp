// The lobby notice receivers on hostile payloads, through the transport's receive path with a
// client bound to the connection and one supercell of buildings loaded. The first byte picks
// the notice, the rest is its payload.
// fuzz-libs: vy7_client
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/hostinfo.h"
#include "net/client.h"
#include "net/netjournal.h"
#include "net/strat.h"
#include "fuzz_endpoint.h"
#include "nurl/nurl.h"
#include "ui/hcunit.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

const uint8_t kMethods[] = {0, 7, 9, 14, 15, 17, 18, 19};

// Strategic block of supercell (1, 1): one town and three buildings, little-endian.
std::vector<uint8_t> g_block;
size_t g_at = 0;

void put(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void makeBlock()
{
    auto& b = g_block;
    for (uint32_t count : {1u, 0u, 3u, 0u, 0u, 0u, 0u, 0u})
        put(b, count, 2);
    put(b, 1, 2), put(b, 1, 1), put(b, 2, 1), put(b, 0, 4); // town: id, class, type, word
    put(b, 0, 4), put(b, 0, 4), put(b, 0, 4);               // x, y, sub/side/country/spare
    b.insert(b.end(), 96, 0);                                // name, file
    for (uint32_t id : {5u, 6u, 7u}) {
        put(b, id, 2), put(b, 3, 1), put(b, 1, 1), put(b, 0, 4);
        put(b, 1, 2), put(b, 1, 1), put(b, 2, 1);            // parent id, class, type
        put(b, 0, 4), put(b, 0, 4), put(b, 0, 3);
        b.insert(b.end(), 96, 0);
    }
}

int readMem(int, void* dest, int count)
{
    if (count < 0)
        return -1;
    size_t n = std::min(size_t(count), g_block.size() - g_at);
    if (n)
        memcpy(dest, g_block.data() + g_at, n);
    g_at += n;
    return int(n);
}

int loader(int x, int y, SdmStrat* table, int)
{
    if (x != 1 || y != 1)
        return -1;
    g_at = 0;
    return sdmReadStrat(0, readMem, nullptr, table);
}

void start()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("fuzznotice" + std::to_string(getpid()));
    fs::create_directories(root / "terrain");
    std::ofstream(root / "terrain" / "town_alts.txt") << "Town,10\n";
    appDataDir = root.string();
    fsSetLooseDataDir("");
    fsSetMode(0);
    makeBlock();
    stratInit(loader);
    StratDB::PreloadSupercell(1, 1, 0);
    fs::remove_all(root);

    clientNetworkStart();
    GameClient::instance();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    start();
    NURL_CALLBACK* cb = nurlFindCallback(208, kMethods[data[0] % sizeof kMethods]);
    if (!cb || !cb->receiver)
        return 0;
    // A heap copy of exactly the payload, so a read past it is caught.
    std::vector<uint8_t> payload(data + 1, data + size);
    payload.shrink_to_fit();
    uint8_t spare = 0;
    static vy7::Client client;
    ENDPOINT* e = fuzzEndpoint(&client);
    if (!e)
        return 0;
    nurlRunCallback(e, cb, payload.empty() ? &spare : payload.data(),
                    int32_t(payload.size()));
    // Keep the registry and the table from growing across runs.
    if (hcunitCount() > 4096)
        hcunitClear();
    if (hostSettings.size() > 4096)
        hostInfoClear();
    netJournalClear();
    return 0;
}
