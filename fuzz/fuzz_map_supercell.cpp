// Supercell files through the map's loader into its icon, contour and terrain-object tiles: any
// bytes as the file of supercell (2, 3) either load within the tiles' bounds or load as empty
// ground. Every name has an icon here, so every cell, object and footprint is tried.
// fuzz-libs: vy7_client trel_ui
#include "core/fs.h"
#include "fuzz_common.h"
#include "map/maplayers.h"
#include "map/mapground.h"
#include "map/mapterrain.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The first byte of the name picks an icon from 1 to 7: 'A' is 65, 65 % 7 is 2, so the result is
// 3. The cast to uint8_t keeps bytes above 0x7F from giving a negative remainder. A null or empty
// name gives -1, with rect filled in all the same.
int anyIcon(const char* name, float rect[4])
{
    rect[0] = 0, rect[1] = 0, rect[2] = 1, rect[3] = 1;
    return name && *name ? 1 + int(uint8_t(name[0]) % 7) : -1;
}

// Any non-empty model gets index 3 and the same 400 by 300 footprint. A missing name returns -1,
// but every output is still written.
int anyBuilding(const char* model, int* index, int* x, int* y, int* width, int* height, float corners[8])
{
    *index = model && *model ? 3 : -1;
    *x = -8, *y = -8, *width = 400, *height = 300;
    const float c[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 8; ++i)
        corners[i] = c[i];
    return *index < 0 ? -1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = "/tmp/fuzz_map_supercell_" + std::to_string(getpid());
    static const bool once = [] {
        std::filesystem::create_directories(dir + "/terrain");
        fsSetMode(0);
        fsSetLooseDataDir(dir);
        // Registered after dir is constructed, so at exit the handler runs before the string is
        // destroyed.
        atexit([] { std::filesystem::remove_all(dir); });
        return true;
    }();
    (void)once;
    if (!fuzzWriteFile(dir + "/terrain/0002_0003.sdm", data, size))
        return 0;
    // Each input reuses the same supercell, so anything remembered from the last file has to go
    // before the first renderer loads, or the new bytes might not be read.
    mapForgetSupercellFiles();

    Trel::ref_ptr<IconMapRenderer> icons = new IconMapRenderer(mapLoadSupercellData, anyIcon);
    icons->Render(nullptr, 2, 3, 2, 3);
    for (const auto& [key, tile] : icons->tiles) {
        // Tiles are held through a base pointer and the cast is unchecked, so it relies on this
        // renderer storing only its own tile type.
        auto* t = static_cast<IconMapRenderer::SuperCell*>(tile.get());
        fuzzCheck(t->loaded.load() != 0);
        fuzzCheck(t->batches.size() <= size_t(IconMapRenderer::SuperCell::kMaxBatches));
        for (const auto& b : t->batches)
            fuzzCheck(b->vertexCount >= 0 && b->vertexCount <= IconBatch::kMaxVertices && b->vertexCount % 4 == 0);
    }

    Trel::ref_ptr<TopoMapRenderer> topo = new TopoMapRenderer(mapLoadSupercellData);
    // Adding 1 keeps the spacing between 1 and 256, never zero. The byte is also the first of the
    // supercell file, so the two vary together.
    topo->SetSpacing(size ? float(1 + data[0]) : 100.0f);
    topo->Render(nullptr, 2, 3, 2, 3);
    for (const auto& [key, tile] : topo->tiles) {
        auto* t = static_cast<TopoMapRenderer::ContourSuperCell*>(tile.get());
        fuzzCheck(t->segments.size() <= TopoMapRenderer::kMaxSegments);
        for (const ContourSegment& s : t->segments)
            fuzzCheck(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.x2) && std::isfinite(s.y2));
    }

    Trel::ref_ptr<TerrainObjectRenderer> objects = new TerrainObjectRenderer(mapLoadSupercellData, anyBuilding);
    objects->Render(nullptr, 2, 3, 2, 3);
    for (const auto& [key, tile] : objects->tiles) {
        auto* t = static_cast<TerrainObjectRenderer::SuperCell*>(tile.get());
        // Positions and texture coordinates are parallel arrays, so their lengths must match in
        // each bucket.
        for (const auto& [texture, bucket] : t->buckets) {
            fuzzCheck(bucket->vertices.size() == bucket->texcoords.size());
            for (float v : bucket->vertices)
                fuzzCheck(std::isfinite(v));
        }
    }
    return 0;
}
