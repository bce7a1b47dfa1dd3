#pragma once
// The functions the map's layers are built with: the supercell file loader, the icon lookups of
// the ground and building layers, the strategic icon names and the theatre picture, and the
// high-command links' layer. Main thread only.
#include "map/mapview.h"

#include "app/sdm.h"

#include <cstdint>
#include <map>

namespace StratDB {
class StratObject;
}

// The two blocks of a supercell file the map reads: the heights (and normals) in the height
// readers' buffer, and the texture names, texture map and objects in the tables record.
struct MapHeightBlock {
    int16_t values[SDM_HEIGHT_BUFFER];
};
using MapObjectBlock = SdmTables;

// "Terrain\xxxx_yyyy.sdm" of supercell (x, y); negative coordinates as their low 16 bits.
std::string mapSupercellFileName(int32_t x, int32_t y);
// Fills the given blocks (either may be null) from the file; a missing or short file leaves the
// given blocks zeroed. Always 0. Each file is opened once and kept (16 MB of files at most, the
// least recently read go first), so the layers of one supercell share one read.
int mapLoadSupercellData(int32_t x, int32_t y, MapHeightBlock* heights, MapObjectBlock* objects);
// Drops the kept files: the next load opens them again.
void mapForgetSupercellFiles();

// Icons of texture names for the icon layer: the texture index (negative: none) and the
// rectangle (u0, v0, u1, v1).
int mapLookupRenderedIcon(const char* name, float rect[4]);
int mapLookupIcon(const char* name, float rect[4]);

// The terrain-object layer's icon of a model name: 0 with the icon's texture, offsets, size and
// corners (u0 v0, u1 v0, u1 v1, u0 v1); -1 (index -1) when it has none.
int mapLoadBuildingIcons(const char* model, int* index, int* x, int* y, int* width, int* height, float corners[8]);
// Tests start from an unread building-icon table.
void mapResetBuildingIcons();

// A 9-value icon record: texture index, then the rectangle's four corners.
void mapAtlasIcon(const char* name, float record[9]);
// The control-point layer's icon of a strategic object; the record is untouched for classes and
// types without one.
void mapStratIconName(const StratDB::StratObject* object, float record[9]);
// The name behind it, or null.
const char* mapStratIconFor(int32_t stratClass, int32_t stratType);
// The theatre picture's texture, looked up once.
int mapTheatreTexture();
void mapResetTheatreTexture();

// The layer of the high-command links: no tiles of its own; its index is theirs to fill.
class StrategicLayer : public SuperCellMapView::Renderer {
public:
    ~StrategicLayer() override;
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }

    std::map<uint64_t, Trel::ref_ptr<SuperCellMapView::MapObject>> index;
};
