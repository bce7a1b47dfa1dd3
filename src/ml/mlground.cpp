/*
 * Turns the comma-separated ground data into a table of rows and answers surface questions from
 * it. Text is cut into lines, parseRow fills one row from each kept line, and a map beside the
 * rows leads from the lower-case name to the index. Lookups by path reduce it to the bare name and
 * fall back to the "default" row, so they fail only when that row is absent too. Contact queries
 * then adjust the values for the player's vehicle, while clutter queries copy them out. Clearing
 * or refilling the table invalidates row pointers handed out before.
 */
#include "ml/mlground.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/rand.h"
#include "ml/ml.h"
#include "ml/mlgroundtree.h"
#include "ml/mlmodel.h"
#include "script/scenario.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "world/trnscenario.h"
#include "world/trnwtr.h"
#include "core/world.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <initializer_list>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Written only when mlGetSurfaceBelow hits something; after a miss both keep the previous hit.
int g_surfaceBelow = 0;
const OBJECT* g_surfaceBelowObject = nullptr;

std::vector<GroundType> rows;
// Holds indices, not pointers, because the vector may move its rows as it grows. Cleared together
// with rows.
std::map<std::string, int> byName;

// Copies at most 31 characters: longer names and words are cut, never written past the field.
void copyField(char (&out)[32], const std::string& text, bool lower)
{
    size_t n = text.size() < 31 ? text.size() : 31;
    for (size_t i = 0; i < n; ++i)
        out[i] = lower ? char(std::tolower(static_cast<unsigned char>(text[i]))) : text[i];
    out[n] = 0;
}

// The first word of a column.
std::string word(const std::string& column)
{
    // A blank column gives an empty string, which parseRow uses to recognise columns to skip.
    size_t b = column.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    size_t e = column.find_first_of(" \t\r", b);
    return column.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// Text that is no number reads as 0, and so do "inf" and "nan", which would otherwise spread
// through the contact values.
float toFloat(const std::string& s)
{
    const double v = std::strtod(s.c_str(), nullptr);
    return std::isfinite(v) ? float(v) : 0.0f;
}

// Reads the leading decimal digits only, so "3.7" gives 3. Values outside 32 bits are held at the
// limits where long is wider.
int32_t toInt(const std::string& s)
{
    const long v = std::strtol(s.c_str(), nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

void parseRow(GroundType* g, const std::string& line)
{
    std::vector<std::string> cols;
    size_t at = 0;
    while (at <= line.size()) {
        size_t comma = line.find(',', at);
        std::string col = line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Empty columns between commas are skipped: the next value moves into the field.
        if (!word(col).empty())
            cols.push_back(col);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    // Clears the row first, so an early return leaves the unread fields at 0 and the texts empty.
    std::memset(g, 0, sizeof *g);
    const size_t n = cols.size();
    // Reading stops at the first missing column, which takes its field's default.
    if (n < 1)
        return;
    copyField(g->name, word(cols[0]), true);
    float* floats1[] = {&g->bumpSize, &g->bumpHeight, &g->friction, &g->slidingFriction};
    for (size_t i = 0; i < 4; ++i) {
        if (n <= 1 + i)
            return;
        *floats1[i] = toFloat(cols[1 + i]);
    }
    // Exactly the first five columns present: rolling defaults to 1. A row that ends sooner has
    // already returned with 0 here.
    if (n <= 5) {
        g->rollingFactor = 1.0f;
        return;
    }
    g->rollingFactor = toFloat(cols[5]);
    for (int i = 0; i < 3; ++i) {
        if (n <= size_t(6 + i))
            return;
        g->clutterKinds[i] = toInt(cols[6 + i]);
    }
    // The default goes to the first missing value only; with column 9 absent, clutterValues
    // becomes 1 and 0.
    for (int i = 0; i < 2; ++i) {
        if (n <= size_t(9 + i)) {
            g->clutterValues[i] = 1.0f;
            return;
        }
        g->clutterValues[i] = toFloat(cols[9 + i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (n <= size_t(11 + i))
            return;
        copyField(g->hitSounds[i], word(cols[11 + i]), false);
    }
    for (int i = 0; i < 2; ++i) {
        if (n <= size_t(14 + i)) {
            g->hitValues[i] = 1.0f;
            return;
        }
        g->hitValues[i] = toFloat(cols[14 + i]);
    }
    for (int i = 0; i < 3; ++i) {
        if (n <= size_t(16 + i))
            return;
        g->extraValues[i] = toInt(cols[16 + i]);
    }
    if (n <= 19)
        return;
    g->surfaceId = toInt(cols[19]);
    // The radial kinds: a missing one counts as 0 and reading goes on.
    for (int i = 0; i < 5; ++i)
        g->radialClutterKinds[i] = n > size_t(20 + i) ? toInt(cols[20 + i]) : 0;
    if (n <= 25) {
        g->clutterDensity = 1;
        return;
    }
    // Held within 1 to 4: 7 is reported and becomes 4, while 0 or a negative number becomes 1
    // silently.
    int32_t density = toInt(cols[25]);
    if (density > 4) {
        dbgMessage(DBG_VEHICLE, 2, "Do not set GroundClutterDensity > 4");
        density = 4;
    }
    g->clutterDensity = density < 1 ? 1 : density;
}

// Compares with a tolerance instead of exactly: within 0.01, a factor of 199.005 still counts as
// water.
bool isWater(float rolling, float within) { return std::fabs(rolling - ML_WATER_ROLLING) < within; }

const GroundType* rowOf(const char* path, bool split)
{
    if (path && *path) {
        std::string name = path;
        if (split) {
            // The folder goes before the extension, so a dot in a folder name can't cut the path.
            // Only the last dot counts: "a\b.c.bmp" becomes "b.c".
            const size_t slash = name.find_last_of("\\/:");
            if (slash != std::string::npos)
                name.erase(0, slash + 1);
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos)
                name.erase(dot);
        }
        if (const GroundType* g = mlFindGroundType(name.c_str()))
            return g;
    }
    return mlFindGroundType("default");
}

} // namespace

void mlClearGroundData()
{
    rows.clear();
    byName.clear();
}

int mlGroundRowCount() { return int(rows.size()); }

// Replaces the table even when text is null, which leaves it empty. The text needs no terminator,
// since size bounds the read, but a zero byte ends it early.
int mlParseGroundData(const char* text, uint32_t size)
{
    mlClearGroundData();
    if (!text)
        return 0;
    uint32_t at = 0;
    while (at < size) {
        uint32_t end = at;
        while (end < size && text[end] != '\n' && text[end] != 0)
            ++end;
        // Lines hold at most 511 characters; the rest of a longer one is dropped.
        std::string line(text + at, std::min<uint32_t>(end - at, 511));
        // Steps past the line end. A zero byte moves to the end of the text instead, and the line
        // before it is still parsed.
        at = end + 1;
        if (end < size && text[end] == 0)
            at = size;
        while (!line.empty() && (line.back() == '\r'))
            line.pop_back();
        // Drops blank lines, comments starting with '#', and lines of one or two characters.
        if (line.size() < 3 || line[0] == '#')
            continue;
        if (rows.size() >= size_t(ML_GROUND_ROWS))
            break; // the row past the table ends the read
        GroundType g;
        parseRow(&g, line);
        rows.push_back(g);
        // A repeated name points to its latest row; the earlier row stays in the table and still
        // counts towards the limit.
        byName[g.name] = int(rows.size()) - 1;
    }
    return int(rows.size());
}

int mlReadGroundData()
{
    for (const char* path : {"vehicles\\ground.csv", "vehicles\\ground.txt"}) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // The first file that loads decides, even if it yields no rows. Parsing copies what it
        // needs, so the buffer can be freed at once.
        if (fsLoadFile(path, &data, &size)) {
            mlParseGroundData(reinterpret_cast<const char*>(data), size);
            std::free(data);
            return 0;
        }
    }
    dbgMessage(DBG_VEHICLE, 1, "Can't find ground modelling data file vehicles\\ground.txt");
    return 1;
}

const GroundType* mlFindGroundType(const char* name)
{
    if (!name)
        return nullptr;
    char key[32];
    // The search name is lowered and cut just as the stored names were, so a name over 31
    // characters still finds its row.
    copyField(key, name, true);
    auto it = byName.find(key);
    return it == byName.end() ? nullptr : &rows[size_t(it->second)];
}

const GroundType* mlGroundTypeForSurface(const char* path) { return rowOf(path, true); }

int mlGetGroundEffect(const char** sound, float* value1, float* value2, const char* path)
{
    if (!sound || !value1 || !value2)
        return 1;
    // The sound handed back points into this row, so it lasts only until the table changes. It can
    // be empty text if the row has no such column.
    const GroundType* g = mlGroundTypeForSurface(path);
    if (!g)
        return 1;
    *sound = g->hitSounds[randNext() % 3];
    *value1 = g->hitValues[0];
    *value2 = g->hitValues[1];
    return 0;
}

const char* mlObjectSurfaceName(const OBJECT* o)
{
    if (!o)
        return nullptr;
    if (o->materialName && *o->materialName)
        return o->materialName;
    return o->textureName;
}

// water must not be null for a wet object: it is overwritten when the object's own row isn't
// water, and the result then lives only as long as the caller's storage.
OBJECT* mlContactSurfaceOf(OBJECT* object, OBJECT* water)
{
    if (!object)
        return nullptr;
    const bool wet = (object->flags3 & OBJECT3_WATER) || (object->textureIndex >= 0 && trnwtrIsWaterTexture(object->textureIndex));
    if (!wet)
        return object;
    const GroundType* row = mlGroundTypeForSurface(mlObjectSurfaceName(object));
    if (row && isWater(row->rollingFactor, 0.01f))
        return object;
    *water = OBJECT{};
    // The reset object has no material name, so mlObjectSurfaceName returns this texture name and
    // the lookup finds the "water" row.
    water->textureName = "water";
    return water;
}

int mlGetGroundProperties(float* bumpSize, float* bumpHeight, float* friction, float* slidingFriction,
                          float* rollingFactor, int* surfaceId, OBJECT* object, int applyVehicleFriction)
{
    if (!object)
        return 1;
    const GroundType* g = mlGroundTypeForSurface(mlObjectSurfaceName(object));
    if (!g)
        return 1;
    float bs = g->bumpSize, bh = g->bumpHeight, f = g->friction, sf = g->slidingFriction, rf = g->rollingFactor;
    const Vehicle* own = playerGetVehicle();
    const bool sea = own && own->type && own->type->Type == VEH_TYPE_SEA;
    // Decided from the row's own factor, before the sea branch replaces it.
    const bool water = isWater(rf, 0.01f);
    // A sea vehicle ignores the row's grip: it rolls at 1 on water and at 100 on anything else.
    if (sea) {
        f = sf = 0.2f;
        bs = 0.1f;
        bh = 0;
        rf = water ? 1.0f : 100.0f;
    } else {
        if (water) {
            f = sf = 0.5f;
            bs = 0.1f;
            bh = 0;
        }
        // The vehicle's factors scale the water friction too: 0.5 with a staticFriction of 0.8
        // gives 0.4. They are left out once either of the first two angles reaches 0.8 in size.
        const VehicleModelData* d = own ? own->modelData : nullptr;
        if (applyVehicleFriction && d && std::fabs(d->state.angles[0]) < 0.8 && std::fabs(d->state.angles[1]) < 0.8) {
            f *= d->staticFriction;
            sf *= d->dynamicFriction;
        }
    }
    if (bumpSize)
        *bumpSize = bs;
    if (bumpHeight)
        *bumpHeight = bh;
    if (friction)
        *friction = f;
    if (slidingFriction)
        *slidingFriction = sf;
    if (rollingFactor)
        *rollingFactor = rf;
    if (surfaceId)
        *surfaceId = g->surfaceId;
    return 0;
}

// Returns 0 in either case, so failure shows only in surface, which is -1 for a null node. surface
// must not be null.
int mlGetGroundProperties(OBJECT* node, int* surface, int flag)
{
    // Without a row for the surface the node's own surface code answers.
    if (mlGetGroundProperties(nullptr, nullptr, nullptr, nullptr, nullptr, surface, node, flag) != 0)
        *surface = node ? node->surfaceCode : -1;
    return 0;
}

int mlGetClutterData(int32_t kinds[3], float values[2], int32_t* density, const char* path)
{
    if (!kinds || !values || !density)
        return 1;
    const GroundType* g = mlGroundTypeForSurface(path);
    if (!g)
        return 1;
    std::memcpy(kinds, g->clutterKinds, sizeof g->clutterKinds);
    std::memcpy(values, g->clutterValues, sizeof g->clutterValues);
    *density = g->clutterDensity;
    return 0;
}

// Gives the clutter columns in the form the tree code takes, with the density as the third value.
// The outputs stay untouched on failure.
int mlGetGroundTreeData(int kinds[3], float values[3], const char* textureName)
{
    if (!kinds || !values)
        return 1;
    const GroundType* g = mlGroundTypeForSurface(textureName);
    if (!g)
        return 1;
    // The clutter columns: kinds that are trees (9 is grass), their two values and the density.
    for (int i = 0; i < 3; ++i)
        kinds[i] = g->clutterKinds[i];
    values[0] = g->clutterValues[0];
    values[1] = g->clutterValues[1];
    values[2] = float(g->clutterDensity);
    return 0;
}

int mlGetRadialClutter(int32_t kinds[5], const char* path)
{
    const GroundType* g = mlGroundTypeForSurface(path);
    if (!g || !kinds)
        return 1;
    std::memcpy(kinds, g->radialClutterKinds, sizeof g->radialClutterKinds);
    return 0;
}

// Casts a segment straight down from just above the vehicle, so that a position lying exactly on
// the ground still hits it.
int mlGetSurfaceBelow(const Vehicle* v, int* water)
{
    if (water)
        *water = 0;
    if (!v)
        return 0;
    const double* p = v->position;
    Vec3f a, b;
    worldToRender(&a, Vec3d{p[0], p[1], p[2] + 0.25});
    worldToRender(&b, Vec3d{p[0], p[1], p[2] - 10000});
    float from[3] = {a.x, a.y, a.z}, local[3];
    const float to[3] = {b.x, b.y, b.z};
    OBJECT* node = nullptr;
    int triangle = -1;
    void* vehicle = nullptr;
    // The skip setting outlives the call, so it is switched back right after the test, before the
    // early return; otherwise later hit tests would miss trees too.
    trncdSetSkipTrees(true);
    const int hit = trncdWeaponHitTest(from, to, local, &node, &triangle, &vehicle, TRNCD_ALL);
    trncdSetSkipTrees(false);
    if (!hit)
        return 0;
    // In scenario terrain, rolling keeps this 1, so water is reported as 0.
    const GroundType* g = nullptr;
    float rolling = 1.0f;
    if (scenarioTerrainActive) {
        // A scenario's own tiles say their ground by the blend texture under the point; a dressed
        // node carries its tile, any other hit asks the main tile. Never water.
        const TerrainTileSettings* tile =
            node && node->drawHook == trnDrawTileNode ? static_cast<const TerrainTileSettings*>(node->user) : nullptr;
        const char* name = trnGetGroundTypeAt(p[0], p[1], tile);
        g = name ? mlFindGroundType(name) : nullptr;
        if (!g)
            g = mlFindGroundType("default");
    } else {
        g = mlGroundTypeForSurface(mlObjectSurfaceName(node));
        rolling = g ? g->rollingFactor : 1.0f;
        // Follows mlGetGroundProperties. Both results lie outside the narrow band around 199
        // tested below, so water stays 0 for a sea vehicle.
        if (v->type && v->type->Type == VEH_TYPE_SEA)
            rolling = isWater(rolling, 0.01f) ? 1.0f : 100.0f;
    }
    // What the soldier's footing reads.
    g_surfaceBelow = g ? g->surfaceId : 0;
    g_surfaceBelowObject = node;
    if (water)
        *water = rolling >= 198.999f && rolling <= 199.001f ? 1 : 0;
    return 1;
}

int mlSurfaceBelowId() { return g_surfaceBelow; }
const OBJECT* mlSurfaceBelowObject() { return g_surfaceBelowObject; }
