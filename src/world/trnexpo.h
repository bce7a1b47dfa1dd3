#pragma once
// The scenario terrain's exposure file "exposed.xml": how its tile models are textured and shaded,
// where trees, grass and clutter go, and the scenario's fog. One process-wide reader fills four
// tables by name; trnLoadExposedFile keeps them in step with the file on disk. Main thread only.
//
// Records are held by shared pointers: a reset empties the tables, but a dressed tile node or a
// ground-type answer that still holds its tile keeps it (and the names it hands out) alive.
#include "core/xmlloader.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct BlendMaskSettings {
    std::string name; // blend texture file
    std::array<std::string, 5> layerTextures;
    std::array<float, 5> layerScales{128, 128, 512, 512, 512};
    std::array<std::string, 5> layerMaterials{"default", "default", "default", "default", "default"};
};

struct TerrainTileSettings {
    std::string name;
    std::vector<BlendMaskSettings> blendMasks;
    int32_t layerCount = 0; // layer elements read inside the tile, over all its blend masks
    std::string shader;     // base program name; the layer count is appended
    std::vector<std::string> clutterMasks;
    std::string treeMask;
    std::string grassMask;
    std::string splatMask;
};

// A channel passes a sample with probability 1 / (weight + 1); 0x7FFF switches it off, a
// negative weight too.
constexpr int32_t EXPOSED_CHANNEL_OFF = 0x7FFF;

struct TreeMaskSettings {
    int32_t weight[3] = {0, 0, 0}; // red, green, blue
    int32_t clamp[3] = {0, 0, 0};
    std::vector<int32_t> types[3];
};

struct GrassMaskSettings {
    int32_t weight[3] = {0, 0, 0};
    int32_t clamp[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    std::vector<int32_t> types[3];
};

struct ClutterMaskSettings {
    int32_t clamp[3] = {255, 255, 255};
    int32_t weight[3] = {255, 255, 255};
    std::vector<float> params[3];
    std::vector<std::string> names[3];
};

template <typename T> using ExposedTable = std::map<std::string, std::shared_ptr<T>>;

constexpr float EXPOSED_FOG_UNSET = -9999999.0f;
constexpr uint32_t EXPOSED_FOGCOLOR_UNSET = 0xFF676981u;

enum ExposedSection : int32_t {
    EXPOSED_NONE = 0,
    EXPOSED_TREES = 1,
    EXPOSED_GRASS = 2,
    EXPOSED_CLUTTER = 8,
    EXPOSED_FOG = 16,
    EXPOSED_TILE = 32,
};

class ExposedLoader : public XMLLoader2<ExposedLoader> {
public:
    ExposedLoader();
    ~ExposedLoader() override;
    // Frees every record and the tables, forgets loaded, unsets the fog and clears the clutter
    // and layer indexes. The handlers and the current section stay.
    void reset();

    ExposedTable<TerrainTileSettings> tiles;
    ExposedTable<TreeMaskSettings> trees;
    ExposedTable<GrassMaskSettings> grass;
    ExposedTable<ClutterMaskSettings> clutter;

    bool loaded = false;
    int32_t section = EXPOSED_NONE;
    float fogStart = EXPOSED_FOG_UNSET;
    float fogEnd = EXPOSED_FOG_UNSET;
    uint32_t fogColor = EXPOSED_FOGCOLOR_UNSET;
    uint32_t clutterIndex = 0;
    int32_t layerIndex = 0;

private:
    bool onTile(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onTrees(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onGrass(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onClutter(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onFogParams(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onBlendMask(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onLayer(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onTileValue(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onChannel(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    bool onFog(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);
    // The children of a section element parsed with its record as user data.
    bool parseSection(xmlNodePtr node, void* record);
};

// The one reader (constructed on first use, lives to exit).
ExposedLoader& trnExposed();

// Brings the tables up to date with the current scenario's "exposed.xml": reset when the file's
// time or resolved path changed since the last call, read again while nothing is loaded. A
// missing or unreadable file leaves the tables as they are.
void trnLoadExposedFile();

// A file of the scenario terrain's folders (scenResolveTerrainPath), or empty when the name is
// empty or would leave those folders ("..", absolute, drive or device forms), logged once a call.
std::string trnResolveTerrainFile(const std::string& file);
// Whether a name stays inside its folder: no "..", not absolute, no drive or colon form.
bool trnIsSafeTerrainName(const std::string& name);
