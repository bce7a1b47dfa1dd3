#include "world/sdmbuild.h"

#include "world/obpool.h"

#include <filesystem>
#include <ode/ode.h>

namespace {

// The tile's file; its suffix in any case, as the build's listing takes it.
std::string tilePath(const std::string& name)
{
    const std::string stem = sdmBuildState().workingFolder + "/rawTerrain/" + name;
    std::error_code ec;
    for (const char* suffix : {".dtl", ".DTL", ".Dtl"})
        if (std::filesystem::is_regular_file(stem + suffix, ec))
            return stem + suffix;
    return stem + ".dtl";
}

// The tile's file into its contents; a missing file is no warning (the default tile stands in),
// an unreadable one is.
bool readContents(SdmTile* tile, const std::string& name)
{
    const std::string path = tilePath(name);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::string warning;
    if (sdmReadDtlFile(path.c_str(), &tile->dtl, &warning))
        return true;
    sdmBuildState().dtlWarnings << warning << "\n";
    return false;
}

} // namespace

SdmTile* sdmReadDtlTile(int32_t x, int32_t y, const float offset[3])
{
    SdmTile* tile = new SdmTile;
    tile->supercellX = x;
    tile->supercellY = y;
    tile->name = sdmDtlTileName(x, y);
    if (!readContents(tile, tile->name)) {
        tile->name = "Default";
        tile->missing = !readContents(tile, tile->name);
    }
    tile->origin[0] = float(x) * SDM_SUPERCELL_SIZE;
    tile->origin[1] = float(y) * SDM_SUPERCELL_SIZE;
    // The list runs y cell x 16 + x cell, the cells x cell x 16 + y cell.
    for (int i = 0; i < DTL_EDITS && i < tile->dtl.editCount; ++i)
        std::copy(tile->dtl.edits[i], tile->dtl.edits[i] + DTL_EDIT_SIZE, tile->cells[(i % 16) * 16 + i / 16].edit);
    tile->nullTexture = sdmFinishDtlTextures(&tile->dtl, tile->name);
    if (tile->nullTexture < 0)
        tile->nullTexture = 0;
    for (int i = 0; i < 3; ++i)
        tile->matrix[12 + i] = offset[i];
    tile->strat = sdmStratSetOf(x, y, false);
    sdmBuildTileGround(tile, offset);
    return tile;
}

void sdmFreeDtlTile(SdmTile* tile)
{
    if (!tile)
        return;
    for (SdmCell& c : tile->cells) {
        delete c.ground;
        for (SdmPlacement* p : c.placements)
            delete p;
        if (c.space)
            dSpaceDestroy(c.space);
    }
    delete tile->terrain;
    if (tile->mesh)
        obpoolQueueRelease(tile->mesh);
    obpoolRunReleases();
    if (tile->space)
        dSpaceDestroy(tile->space);
    delete tile;
}
