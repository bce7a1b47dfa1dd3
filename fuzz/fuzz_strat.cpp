// The strategic block reader and the database built from it, over arbitrary bytes: the first two
// bytes (little-endian) give the length of the strategic block that every supercell near the
// origin serves; the rest is a run of building-state records. Every object reached is walked
// through its parents, children, links and unit-free queries.
// fuzz-libs: vy7_client
#include "app/sdm.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "net/strat.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

const uint8_t* g_block = nullptr;
size_t g_size = 0;
size_t g_at = 0;

int readMem(int, void* dest, int count)
{
    if (count < 0)
        return -1;
    size_t n = std::min(size_t(count), g_size - g_at);
    if (n)
        memcpy(dest, g_block + g_at, n);
    g_at += n;
    return int(n);
}

int loader(int x, int y, SdmStrat* table, int)
{
    if (x < -2 || x > 2 || y < -2 || y > 2)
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
    fs::path root = fs::temp_directory_path() / ("fuzzstrat" + std::to_string(getpid()));
    fs::create_directories(root / "terrain");
    std::ofstream(root / "terrain" / "town_alts.txt") << "Town,10\n";
    appDataDir = root.string();
    fsSetLooseDataDir("");
    fsSetMode(0);
    stratInit(loader);
    fs::remove_all(root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start();
    if (size < 2)
        return 0;
    const size_t length = std::min(size - 2, size_t(data[0] | (data[1] << 8)));
    std::vector<uint8_t> block(data + 2, data + 2 + length); // exact size: a read past it is caught
    std::vector<uint8_t> states(data + 2 + length, data + size);
    g_block = block.data();
    g_size = block.size();

    StratDB::PreloadSupercell(1, 1, 0);
    std::vector<StratDB::StratObject*> all, children;
    StratDB::StratObject::CollectMatching(all, -1, -1, -1, nullptr);
    for (StratDB::StratObject* b : StratDB::LoadedBuildings(1, 1))
        if (b)
            all.push_back(b);
    for (StratDB::StratObject* o : all) {
        int32_t x, y;
        o->ParentStratObject();
        o->GetChildren(children);
        o->ValidMissionOrigin();
        o->GetTownCentre(&x, &y);
        o->IsDeepWaterPort();
        o->IsSameTown(stratIdToU64(o->FullObjID));
        o->PushOwnerToTerrain();
    }
    stratApplyBuildingStateRun(states.data(), states.size());
    stratKill();
    return 0;
}
