// The functions the map's layers are built with, and the layer table of the markup.
#include "map/maplayers.h"
#include "map/map.h"
#include "map/mapcp.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "net/strat.h"
#include "render/ogl.h"
#include "trel/builder.h"
#include "ui/ui.h"
#include "ui/uiatlas.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The supercell files the layers read, kept whole: the icon, contour and terrain-object layers
// each load a supercell, and its file is opened once for all of them. Oldest out first past the
// byte bound; a missing file is remembered as missing.
struct SupercellFile {
    std::vector<uint8_t> bytes;
    bool present = false;
    // The value of g_supercellUse at the last lookup, so the smallest stamp marks the entry to
    // evict.
    uint64_t used = 0;
};
constexpr size_t kSupercellCacheBytes = 16u << 20;
std::map<std::pair<int32_t, int32_t>, SupercellFile> g_supercellFiles;
// Must equal the sum of bytes.size() over g_supercellFiles, so each insert, erase and clear has to
// adjust it too.
size_t g_supercellBytes = 0;
uint64_t g_supercellUse = 0;

// The reference points into the map, so it holds only until the entry is evicted by a later call
// or dropped by mapForgetSupercellFiles. mapLoadSupercellData is done with it before it returns.
const SupercellFile& supercellFile(int32_t x, int32_t y)
{
    auto it = g_supercellFiles.find({x, y});
    if (it != g_supercellFiles.end()) {
        it->second.used = ++g_supercellUse;
        return it->second;
    }
    SupercellFile f;
    f.used = ++g_supercellUse;
    const std::string name = mapSupercellFileName(x, y);
    const int64_t file = fsOpen(name.c_str(), true);
    if (file >= 0) {
        dbgPrintf("Map reads %s", name.c_str());
        uint8_t chunk[16384];
        for (int64_t n; (n = fsRead(file, chunk, sizeof chunk)) > 0;)
            f.bytes.insert(f.bytes.end(), chunk, chunk + n);
        fsClose(file);
        f.present = true;
    }
    // Evicts before inserting, so the new entry can't be its own victim. The empty check ends the
    // loop for a file that alone exceeds the bound: it pushes out all the others and is still
    // kept.
    while (!g_supercellFiles.empty() && g_supercellBytes + f.bytes.size() > kSupercellCacheBytes) {
        auto oldest = g_supercellFiles.begin();
        // A linear scan for the smallest stamp. It runs only on a cache miss that would overflow
        // the bound.
        for (auto i = g_supercellFiles.begin(); i != g_supercellFiles.end(); ++i)
            if (i->second.used < oldest->second.used)
                oldest = i;
        g_supercellBytes -= oldest->second.bytes.size();
        g_supercellFiles.erase(oldest);
    }
    g_supercellBytes += f.bytes.size();
    return g_supercellFiles[{x, y}] = std::move(f);
}

// The readers' view of a kept file.
struct MemoryReader {
    const uint8_t* data = nullptr;
    size_t size = 0, at = 0;
};
// The read callback gets only an int handle, so the current buffer and position are passed through
// this global. mapLoadSupercellData sets it up before parsing and clears it afterwards.
MemoryReader g_reader;

// Stands in for a file read: with 10 bytes left, a request for 16 copies 10 and returns 10, and
// the next returns 0. The position never passes size, which keeps the unsigned subtraction from
// wrapping.
int readMemory(int, void* dest, int count)
{
    if (count < 0)
        return -1;
    const size_t n = std::min(size_t(count), g_reader.size - g_reader.at);
    // An empty file may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n)
        memcpy(dest, g_reader.data + g_reader.at, n);
    g_reader.at += n;
    return int(n);
}

uint64_t fnv1a(const char* s)
{
    uint64_t h = 0xcbf29ce484222325ull;
    // The cast to uint8_t keeps characters above 127 from being sign-extended into the upper bits
    // of the hash.
    for (; *s; ++s)
        h = (h ^ uint8_t(*s)) * 0x100000001b3ull;
    return h;
}

struct BuildingIcon {
    // -2 means not looked up yet. mapLoadBuildingIcons replaces it with the atlas result on first
    // use.
    int texture = -2;
    float rect[4] = {0, 0, 0, 0};
    int32_t x = 0, y = 0;
    // Unscaled size in texture pixels; 0 means not worked out yet.
    int32_t pixelWidth = 0, pixelHeight = 0;
    float scale = 1;
};

// Keyed by the hash alone, the names aren't kept. Writer and reader must therefore hash the same
// spelling, including the "_icon" ending.
std::unordered_map<uint64_t, BuildingIcon> g_buildingIcons;
int g_theatre = -2;

void readBuildingIcons()
{
    const int64_t file = fsOpen("ui/textures/atlas/mapbld_small.xy", true);
    if (file < 0)
        return;
    char line[256];
    // Lines that don't give a name, two integers and a finite scale are skipped. The 31 in the
    // format leaves room for the terminator in name, and a repeated name overwrites the earlier
    // values.
    while (fsReadLine(file, line, 255) > 0) {
        char name[32];
        int x, y;
        float scale;
        if (sscanf(line, "%31s %d %d %f", name, &x, &y, &scale) != 4 || !std::isfinite(scale))
            continue;
        BuildingIcon& icon = g_buildingIcons[fnv1a(name)];
        icon.x = x, icon.y = y, icon.scale = scale;
    }
    fsClose(file);
}

// Name cut at its last ".".
std::string stem(const char* name)
{
    std::string s = name ? name : "";
    const size_t dot = s.rfind('.');
    if (dot != std::string::npos)
        s.resize(dot);
    return s;
}

int lookup(const std::string& name, float rect[4])
{
    int texture = -1;
    atlasLookupImage(name.c_str(), &texture, &rect[0], &rect[1], &rect[2], &rect[3]);
    return texture;
}

} // namespace

// The narrowing to 16 bits keeps negative coordinates at four digits: (-1, 18) gives
// "Terrain\ffff_0012.sdm", where a plain unsigned cast would print ffffffff.
std::string mapSupercellFileName(int32_t x, int32_t y)
{
    char name[260];
    snprintf(name, sizeof name, "%s%04x_%04x%s", "Terrain\\", unsigned(uint16_t(x)), unsigned(uint16_t(y)), ".sdm");
    return name;
}

int mapLoadSupercellData(int32_t x, int32_t y, MapHeightBlock* heights, MapObjectBlock* objects)
{
    // Cleared before the file is looked at, so the early return for a missing file already leaves
    // zeroed blocks.
    if (heights)
        memset(heights, 0, sizeof *heights);
    if (objects)
        memset(objects, 0, sizeof *objects);
    const SupercellFile& file = supercellFile(x, y);
    if (!file.present)
        return 0;
    g_reader = MemoryReader{file.bytes.data(), file.bytes.size(), 0};
    SdmHeader header{};
    bool ok = sdmReadHeights(0, readMemory, &header, heights ? heights->values : nullptr) == 0;
    if (ok && objects) {
        // Without heights the reader stopped before the normals.
        if (!heights) {
            // Skips the normals by their leading 16-bit byte count to put the reader at the
            // tables. A count that runs past the end of the file fails the load instead of moving
            // the position out of range.
            uint16_t bytes = 0;
            ok = readMemory(0, &bytes, 2) == 2 && g_reader.at + bytes <= g_reader.size;
            g_reader.at += ok ? bytes : 0;
        }
        ok = ok && sdmReadTables(0, readMemory, &header, objects) == 0;
    }
    // Leaves no pointer into a cached file that a later load may evict.
    g_reader = MemoryReader{};
    // A damaged file shows as empty ground rather than half a tile.
    if (!ok) {
        if (heights)
            memset(heights, 0, sizeof *heights);
        if (objects)
            memset(objects, 0, sizeof *objects);
    }
    return 0;
}

void mapForgetSupercellFiles()
{
    g_supercellFiles.clear();
    g_supercellBytes = 0;
}

int mapLookupRenderedIcon(const char* name, float rect[4])
{
    // Names starting with "bld" get no icon here.
    if (!name || strncmp(name, "bld", 3) == 0)
        return -1;
    const std::string s = stem(name);
    // "grass.dds" is tried as "grass" first and then as "grass_icon".
    int texture = lookup(s, rect);
    if (texture < 0)
        texture = lookup(s + "_icon", rect);
    return texture;
}

int mapLookupIcon(const char* name, float rect[4]) { return lookup(stem(name) + "_icon_icon", rect); }

// Joins two sources: the .xy table gives offsets and scale, the atlas gives texture and rectangle.
// When it returns -1, only index has been written, so callers must not read the other outputs.
int mapLoadBuildingIcons(const char* model, int* index, int* x, int* y, int* width, int* height, float corners[8])
{
    *index = -1;
    if (g_buildingIcons.empty())
        readBuildingIcons();
    const std::string name = model ? model : "";
    const size_t cut = name.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? "" : name.substr(0, cut);
    const std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
    // Of the models directly in folder "to", just these three go on to the table lookup. The test
    // is on the whole folder part, so "a/to/x" isn't held back by it.
    if (folder == "to" && file != "infantrypit1" && file != "atgunpit1" && file != "farmruin")
        return -1;
    const std::string iconName = file + "_icon";
    auto it = g_buildingIcons.find(fnv1a(iconName.c_str()));
    if (it == g_buildingIcons.end())
        return -1;
    BuildingIcon& icon = it->second;
    // The atlas is asked once per entry and the answer stays in the table.
    if (icon.texture == -2)
        icon.texture = lookup(iconName, icon.rect);
    // Rectangle fractions become pixels: 0.25 to 0.375 of a 512-wide texture is 64, and a scale of
    // 0.5 then returns a width of 32. While there is no texture record the size stays 0 and is
    // tried again on the next call.
    if (icon.texture > 0 && icon.pixelWidth == 0) {
        if (const OglTexture* t = piGetTextureRecord(icon.texture)) {
            icon.pixelWidth = int32_t(std::fabs(icon.rect[2] - icon.rect[0]) * float(t->width[0]));
            icon.pixelHeight = int32_t(std::fabs(icon.rect[3] - icon.rect[1]) * float(t->height[0]));
        }
    }
    *index = icon.texture;
    *x = icon.x;
    *y = icon.y;
    const float* r = icon.rect;
    const float c[8] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
    memcpy(corners, c, sizeof c);
    *width = int(float(icon.pixelWidth) * icon.scale);
    *height = int(float(icon.pixelHeight) * icon.scale);
    return 0;
}

// Also drops the textures and sizes found so far; the next mapLoadBuildingIcons reads the table
// again.
void mapResetBuildingIcons() { g_buildingIcons.clear(); }

void mapAtlasIcon(const char* name, float record[9])
{
    float r[4] = {0, 0, 0, 0};
    const int texture = lookup(name ? name : "", r);
    const float out[9] = {float(texture), r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3]};
    memcpy(record, out, sizeof out);
}

// Class 1 has an icon for type 5 alone; class 2 has them for the types listed below.
const char* mapStratIconFor(int32_t stratClass, int32_t stratType)
{
    if (stratClass == 1)
        return stratType == 5 ? "bridge1_off" : nullptr;
    if (stratClass != 2)
        return nullptr;
    switch (stratType) {
    case 1: return "city1-off";
    case 2: return "factory1-off";
    case 3: return "base1-off";
    case 4: return "gdepot1-off";
    case 7: return "firebase1-off";
    case 8: return "airbase1-off";
    case 9: return "armybase1-off";
    case 10: return "navybase1-off";
    default: return nullptr;
    }
}

void mapStratIconName(const StratDB::StratObject* object, float record[9])
{
    if (!object)
        return;
    if (const char* name = mapStratIconFor(object->StratClass, object->StratType))
        mapAtlasIcon(name, record);
}

int mapTheatreTexture()
{
    // The result is kept even when the lookup finds nothing, so a failure isn't repeated until
    // mapResetTheatreTexture.
    if (g_theatre == -2)
        g_theatre = uiTextureIndexByName("ui/textures/vuvor-map.bmp");
    return g_theatre;
}

void mapResetTheatreTexture() { g_theatre = -2; }

StrategicLayer::~StrategicLayer()
{
    // Scripts may hold the links past the layer: they draw nothing once it went.
    for (auto& [key, object] : index)
        if (auto* links = dynamic_cast<HCLinksMapObject*>(object.get()))
            links->owner = nullptr;
    // Releases only the layer's own references; objects held elsewhere live on with a null owner.
    index.clear();
}
