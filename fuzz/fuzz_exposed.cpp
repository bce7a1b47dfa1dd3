// The scenario terrain's exposure file and its masks: the input is split at a line "====" into
// "exposed.xml" and a DDS mask. Any file reads cleanly into the tables; any mask that reads is
// scanned both ways without reading past its blocks, every position inside the tile square.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "render/image.h"
#include "script/scenario.h"
#include "world/trnscenario.h"

#include <cstdlib>
#include <string>

namespace {

float g_cx = 100, g_cy = -50;

void check(const TrnPositions& positions, int channel, const TerrainTileSettings&)
{
    if (channel < 0 || channel > 2 || positions.empty())
        __builtin_trap();
    for (const auto& p : positions)
        if (p[0] < g_cx - 400 || p[0] > g_cx + 400 || p[1] < g_cy - 400 || p[1] > g_cy + 400)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const size_t split = in.find("\n====\n");
    const std::string xml = in.substr(0, split);
    const std::string dds = split == std::string::npos ? std::string() : in.substr(split + 6);
    if (!fuzzWriteDataFile("fuzz_exposed", "scenarios/terrain/f/exposed.xml",
                           reinterpret_cast<const uint8_t*>(xml.data()), xml.size()) ||
        !fuzzWriteDataFile("fuzz_exposed", "scenarios/terrain/f/m.dds", reinterpret_cast<const uint8_t*>(dds.data()),
                           dds.size()))
        return 0;
    ScenarioManager::GetInstance()->SetActive(true);
    ScenarioManager::GetInstance()->SetTerrain("f");
    trnExposed().reset();
    trnLoadExposedFile();
    const ExposedLoader& l = trnExposed();
    for (const auto& [name, tile] : l.tiles) {
        if (!tile || tile->layerCount < 0)
            __builtin_trap();
        for (const BlendMaskSettings& b : tile->blendMasks)
            for (const std::string& t : b.layerTextures)
                if (t.size() > 255)
                    __builtin_trap();
        if (l.layerIndex < 0 || l.layerIndex > 4)
            __builtin_trap();
    }
    RefPtr<Image> mask(ReadDDSFile("scenarios/terrain/f/m.dds"));
    if (mask) {
        const int32_t weight[3] = {0, 1, -1}, clamp[3] = {0, 100, 0};
        uint32_t target[3];
        const TerrainTileSettings tile;
        trnDrawTargets(weight, target);
        trnScanMaskBlocks(*mask, g_cx, g_cy, target, weight, clamp, check, tile);
        trnScanMaskTexels(*mask, g_cx, g_cy, target, weight, clamp, check, tile);
    }
    return 0;
}
