/*
 * Paints markings on vehicle models by giving a named node an atlas texture and squeezing its
 * texture coordinates into one cell of that atlas. decalLoadIndividualTextures fills g_tex and,
 * through BrigadeDecalLoader, the brigade table; it has to run before the placements find anything
 * to paint. Each placement picks an atlas and a cell, looks up its nodes in the model tree and
 * ends in applyOne, which swaps texture and material and then rewrites the coordinates. Unit nodes
 * without a brigade and personal nodes without a number in range leave the object lists instead.
 */
#include "weap/decal.h"
#include "weap/weapdecal.h"

#include "app/pi.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/referenced.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "ui/hcunit.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/ob.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

constexpr uint32_t kTexture2D = 0x0DE1;
// Side of one cell in texture coordinates: eight cells span 0 to 1, so column 5 starts at 0.625.
constexpr float kCell = 1.0f / 8.0f;
constexpr int kPersonalCells = 64;
constexpr const char* kBrigadeFile = "vehicles/brigadedecals.xml";
constexpr const char* kDecalFolder = "vehicles/decals/";

// The atlases; -1 until loaded.
struct DecalTextures {
    int ukArmor = -1, ukPlane = -1, frArmor = -1, frPlane = -1, deArmor = -1, dePlane = -1;
    int usArmor = -1, usPlane = -1, unit1 = -1, unit2 = -1, personal = -1;
    std::vector<int> numbered;
    // Compared with the wCategory of a vehicle type; these values hold until
    // decalLoadIndividualTextures asks branchCode for them.
    int groundCode = 2, airCode = 1;
};
DecalTextures g_tex;

int loadAtlas(const char* path) { return loadTextureAnyExtension(path, kTexture2D, 0); }

// Builds a weapon key from a prefix such as "GV_" and keeps only its category, so the codes used
// here agree with those in the weapon specs.
int branchCode(const char* prefix)
{
    WEAPON_SPEC key{};
    weapMakeBranchKey(&key, prefix);
    return key.wCategory;
}

// What the walk of the brigade file passes down: the table and, inside a brigade, its record.
struct LoadContext {
    decalBrigadeMap* table;
    // Null outside a brigade, which is how a stray decal element is recognised and ignored.
    decalBrigadeRecord* record;
};

// Individual atlas and its cell count for a country and branch code; texture -1 for none.
struct Atlas {
    int texture;
    int cells;
};
Atlas individualAtlas(int country, int branch)
{
    const bool ground = branch == g_tex.groundCode, air = branch == g_tex.airCode;
    if (!ground && !air)
        return {-1, 0};
    // The cell count is the divisor for the handle's hash, so it must not exceed the cells drawn
    // in the atlas: 45 means five full rows of 8 and five cells of the sixth.
    switch (country) {
    case 1:
        return ground ? Atlas{g_tex.ukArmor, 45} : Atlas{g_tex.ukPlane, 26};
    case 3:
        return ground ? Atlas{g_tex.frArmor, 60} : Atlas{g_tex.frPlane, 26};
    case 4:
        return ground ? Atlas{g_tex.deArmor, 64} : Atlas{g_tex.dePlane, 39};
    default:
        return {-1, 0};
    }
}

bool validTexture(int texture) { return texture >= 0 && oglGetTexture(texture) != nullptr; }

// The node's texture becomes `texture`, with one counted use held while it carries a decal; a
// material it shares with other holders is replaced once by a private copy.
void takeTexture(OBJECT* node, int texture)
{
    // True when this node already holds a use of this very texture; then neither the release above
    // the assignment nor the new reference at the end may run, or placing again would shift the
    // count.
    const bool counted = node->decalFlag && node->textureIndex == texture;
    // Only a texture taken by an earlier marking is given back. With decalFlag clear, textureIndex
    // is the model's own and no use was counted for it here.
    if (node->decalFlag && !counted && node->textureIndex >= 0)
        oglFreeMipTextures(node->textureIndex);
    node->decalFlag = 1;
    node->textureIndex = int16_t(texture);
    // Writing into a material with other holders would paint this marking on their nodes too.
    // After the copy the count is 1, so a repeated placement keeps the same material.
    if (node->material && node->material->referenceCount() > 1) {
        if (auto* own = new (std::nothrow) oglMaterial(*node->material)) {
            refTake(own);
            refDrop(node->material);
            node->material = own;
        }
    }
    if (oglMaterial* m = node->material) {
        if (m->textureSlotCount() < 4)
            m->setTextureCount(4);
        // An index without a loaded texture becomes -1 in slot 0, while textureIndex above keeps
        // the number it was given.
        m->setTexture(0, validTexture(texture) ? texture : -1);
    }
    if (!counted && texture >= 0)
        piRefTexture(texture);
}

// Writable texture coordinates = base ones shrunk to one cell and moved to (u, v).
void mapToCell(OBJECT* node, float u, float v)
{
    // Reading from the base coordinates and not from the current ones keeps repeated placements
    // from shrinking the cell again: 1 becomes 0.125 each time, never 0.015625.
    ObStrided base{}, out{};
    const int n = obGetBaseTexCoords(node, &base);
    const int m = obGetWritableTexCoords(node, &out);
    if (!base.data || !out.data)
        return;
    // The two arrays may differ in length and in stride, so the loop stops at the shorter and
    // steps each by its own stride.
    for (int i = 0; i < n && i < m; ++i) {
        const float* from = reinterpret_cast<const float*>(base.data + size_t(i) * size_t(base.stride));
        float* to = reinterpret_cast<float*>(out.data + size_t(i) * size_t(out.stride));
        // With u = 0.625 a base coordinate of 0 lands on 0.625 and one of 1 on 0.75, the two edges
        // of column 5.
        to[0] = from[0] * kCell + u;
        to[1] = from[1] * kCell + v;
    }
}

void applyOne(OBJECT* node, int texture, float u, float v)
{
    takeTexture(node, texture);
    mapToCell(node, u, v);
}

OBJECT* modelOf(const Vehicle* vehicle) { return vehicle ? vehicle->modelRoot : nullptr; }

// Unlinks the base node and its two copies from the object lists; a name the model lacks is
// skipped and the search goes on with the next suffix.
void hideNodes(OBJECT* root, const char* base)
{
    if (!root)
        return;
    char name[OB_NAME_LEN];
    for (const char* suffix : {"", "_1", "_2"}) {
        std::snprintf(name, sizeof name, "%s%s", base, suffix);
        if (OBJECT* node = obFindInTree(root, name))
            obUnlinkTree(node);
    }
}

// The record of a unit: its name past the three-character branch prefix; a shorter name has
// no brigade part and matches nothing.
const decalBrigadeRecord* recordOfUnit(const HCUnit* unit)
{
    // strnlen keeps the read inside the name array even when no terminator is found. "GV_1st"
    // looks up "1st", while "GV_" has only three characters and stops here.
    if (!unit || strnlen(unit->name, sizeof unit->name) < 4)
        return nullptr;
    const std::string id(unit->name + 3, strnlen(unit->name + 3, sizeof unit->name - 3));
    const decalBrigadeMap& table = decalBrigadeTable();
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
}

// The first entry in file order wins when a brigade lists the same category twice; null when it
// has none.
const decalBrigadeEntry* entryOfCategory(const decalBrigadeRecord& record, int category)
{
    for (const decalBrigadeEntry& e : record.entries)
        if (e.category == category)
            return &e;
    return nullptr;
}

} // namespace

// The table is built on the first call and handed out by reference, so the loader, the placements
// and decalGetBrigadeDecal share one map.
decalBrigadeMap& decalBrigadeTable()
{
    static decalBrigadeMap table;
    return table;
}

bool decalIsSafeTextureName(const char* name)
{
    if (!name || !*name || name[0] == '/' || name[0] == '\\')
        return false;
    if (std::strchr(name, ':'))
        return false; // drive or scheme form
    // ".." as any path component.
    const char* p = name;
    // Walks the components between slashes of either kind. Only a component of exactly two dots is
    // refused, so "a..b.dds" passes and "sub/../a.dds" does not.
    while (*p) {
        const size_t len = std::strcspn(p, "/\\");
        if (len == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p += len;
        if (*p)
            ++p;
    }
    return true;
}

// A null loader falls back to loadAtlas; passing another function lets the file be read without
// loading atlases.
BrigadeDecalLoader::BrigadeDecalLoader(const char* path, TextureLoader loadTexture)
    : XMLLoader2<BrigadeDecalLoader>(path), m_loadTexture(loadTexture ? loadTexture : loadAtlas)
{
    setElementHandler("brigade", this, &BrigadeDecalLoader::decalOnBrigadeElement);
    setElementHandler("decal", this, &BrigadeDecalLoader::decalOnDecalElement);
}

bool BrigadeDecalLoader::read(decalBrigadeMap& table)
{
    // The walk starts with no record, so decals directly under the root have nothing to join.
    LoadContext context{&table, nullptr};
    return load(&context);
}

bool BrigadeDecalLoader::decalOnBrigadeElement(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user)
{
    if (!entering)
        return true;
    auto* context = static_cast<LoadContext*>(user);
    const std::string id = xmlReadString(node, "id");
    if (id.empty())
        return false;
    // Entries are gathered in a local record and reach the table only once all children are read.
    // A nested brigade gets its own record the same way and is stored under its own id.
    decalBrigadeRecord record{id, {}};
    LoadContext inner{context->table, &record};
    for (xmlNodePtr child = node->children; child; child = child->next)
        loader->parseElement(child, &inner);
    // Assignment replaces an earlier record of this id as a whole instead of merging the entries.
    // A brigade left with no entries skips it, so the earlier record survives.
    if (!record.entries.empty())
        (*context->table)[id] = std::move(record);
    // The children were walked here with the brigade's own record.
    return false;
}

bool BrigadeDecalLoader::decalOnDecalElement(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    auto* context = static_cast<LoadContext*>(user);
    if (!entering || !context->record)
        return true;
    const std::string category = xmlReadString(node, "category");
    // An unknown category leaves the code at 0, which the range check below turns away.
    int code = 0;
    if (strcasecmp(category.c_str(), "ground") == 0)
        code = branchCode("gv_");
    else if (strcasecmp(category.c_str(), "air") == 0)
        code = branchCode("ac_");
    else if (strcasecmp(category.c_str(), "sea") == 0)
        code = branchCode("sv_");
    else if (strcasecmp(category.c_str(), "troop") == 0)
        code = branchCode("in_");
    // Starting from -1 makes a missing attribute fail the same check as a negative one.
    int32_t row = -1, column = -1;
    xmlReadTyped(node, XML_READ_INT, &row, "row");
    xmlReadTyped(node, XML_READ_INT, &column, "col");
    const std::string file = xmlReadString(node, "texture");
    if (code < 1 || code > 5 || row < 0 || column < 0)
        return true;
    // The name is checked before the folder is put in front of it, as a leading slash or drive
    // form would no longer stand at the start afterwards.
    if (!decalIsSafeTextureName(file.c_str())) {
        dbgMessage(DBG_WEAP, 1, "decal texture \"%s\" refused", file.c_str());
        return true;
    }
    const int texture = m_loadTexture((kDecalFolder + file).c_str());
    if (texture < 0)
        return true;
    context->record->entries.push_back(decalBrigadeEntry{code, texture, row, column});
    return true;
}

int decalLoadIndividualTextures()
{
    g_tex.ukArmor = loadAtlas("vehicles/decals/uk_armor_individual.dds");
    g_tex.ukPlane = loadAtlas("vehicles/decals/uk_plane_individual.dds");
    g_tex.frArmor = loadAtlas("vehicles/decals/fr_armor_individual.dds");
    g_tex.frPlane = loadAtlas("vehicles/decals/fr_plane_individual.dds");
    g_tex.deArmor = loadAtlas("vehicles/decals/de_armor_individual.dds");
    g_tex.dePlane = loadAtlas("vehicles/decals/de_plane_individual.dds");
    g_tex.usArmor = loadAtlas("vehicles/decals/us_armor_individual.dds");
    g_tex.usPlane = loadAtlas("vehicles/decals/us_plane_individual.dds");
    g_tex.unit1 = loadAtlas("vehicles/decals/de_fr_uk_unit1.dds");
    g_tex.unit2 = loadAtlas("vehicles/decals/de_fr_uk_unit2.dds");
    g_tex.personal = loadAtlas("vehicles/decals/personal.dds");
    g_tex.numbered.clear();
    char path[64];
    // Files are numbered from 1 without gaps; the first number that fails to load ends the list,
    // so 1, 2 and 4 give two textures.
    for (int i = 1;; ++i) {
        std::snprintf(path, sizeof path, "vehicles/decals/personal/%d.dds", i);
        const int texture = loadAtlas(path);
        if (texture < 0)
            break;
        g_tex.numbered.push_back(texture);
    }
    g_tex.groundCode = branchCode("GV_");
    g_tex.airCode = branchCode("AC_");

    // Reading the brigades comes last, so a missing file costs only the unit markings: the atlases
    // and branch codes are already in place when 1 is returned.
    BrigadeDecalLoader loader(kBrigadeFile);
    if (!loader.read(decalBrigadeTable())) {
        dbgMessage(DBG_OLD, 2, "%s** FAILED** to load", kBrigadeFile);
        return 1;
    }
    return 0;
}

void decalReleaseTextures()
{
    if (g_tex.deArmor >= 0)
        oglFreeMipTextures(g_tex.deArmor);
    // Back to -1 so that a second call does not give the same use back twice, and so that later
    // placements find no atlas for these vehicles.
    g_tex.deArmor = -1;
    g_tex.numbered.clear();
}

const std::vector<int>& decalPersonalTextures() { return g_tex.numbered; }

uint64_t decalHandleHash(const char* handle)
{
    uint64_t h = 0;
    // The byte is read unsigned, otherwise characters above 127 would give other cells. The
    // largest product, 13 x 255 x 1301 = 4312815, fits in 32 bits. "A" gives 1 x 65 x 1301 =
    // 84565.
    for (size_t i = 0; handle && i < 13 && handle[i]; ++i)
        h += uint32_t(uint32_t(i + 1) * uint32_t(static_cast<uint8_t>(handle[i])) * 1301u);
    return h;
}

void decalApplyToNode(OBJECT* node, int texture, float uOffset, float vOffset)
{
    // The node and the members linked through chain get the same cell; the guard ends the walk
    // should the chain loop back on itself.
    for (int guard = 0; node && guard < 65536; node = node->chain, ++guard)
        applyOne(node, texture, uOffset, vOffset);
}

void decalHideUnitNodes(OBJECT* root) { hideNodes(root, "unit"); }

void decalPlaceIndividual(Vehicle* vehicle)
{
    OBJECT* root = modelOf(vehicle);
    if (!root || !vehicle->type)
        return;
    const Atlas atlas = individualAtlas(vehicle->type->WeaponSpec.wCountry, vehicle->type->WeaponSpec.wCategory);
    // This must stay ahead of the remainder below: an atlas of -1 comes with 0 cells, which would
    // be a division by zero.
    if (!validTexture(atlas.texture))
        return;
    OBJECT* node = obFindInTree(root, "ind");
    if (!node)
        return;
    // "A" with 64 cells: 84565 % 64 = 21, which is column 5 and row 2, so u = 0.625 and v = 0.25.
    const uint64_t k = decalHandleHash(vehicle->handle) % uint64_t(atlas.cells);
    const float u = float(k % 8) * kCell, v = float(k / 8) * kCell;
    decalApplyToNode(node, atlas.texture, u, v);
    for (const char* name : {"ind_1", "ind_2"})
        if (OBJECT* copy = obFindInTree(root, name))
            decalApplyToNode(copy, atlas.texture, u, v);
}

void decalPlaceUnitNumbers(Vehicle* vehicle)
{
    OBJECT* root = modelOf(vehicle);
    if (!root || !vehicle->type)
        return;
    const decalBrigadeRecord* record = nullptr;
    if (rnmainOnline) {
        record = recordOfUnit(HCUnit::Lookup(vehicle->unitId));
    } else {
        const decalBrigadeMap& table = decalBrigadeTable();
        // Offline there is no unit to ask, so the first brigade in id order serves, not the first
        // in the file.
        record = table.empty() ? nullptr : &table.begin()->second;
    }
    if (!record) {
        decalHideUnitNodes(root);
        return;
    }
    const decalBrigadeEntry* entry = entryOfCategory(*record, vehicle->type->WeaponSpec.wCategory);
    // A brigade without a marking for this branch leaves the nodes visible with the model's own
    // texture; only a missing brigade hides them.
    if (!entry || !validTexture(entry->texture))
        return;
    for (const char* name : {"unit", "unit_1", "unit_2"})
        if (OBJECT* node = obFindInTree(root, name))
            decalApplyToNode(node, entry->texture, float(entry->column) * kCell, float(entry->row) * kCell);
}

void decalPlacePersonal(Vehicle* vehicle)
{
    OBJECT* root = modelOf(vehicle);
    if (!root)
        return;
    const int n = vehicle->personalDecal;
    // Numbers past the atlas come from the server like 0: no marking.
    if (n < 1 || n > kPersonalCells) {
        hideNodes(root, "per");
        return;
    }
    if (!validTexture(g_tex.personal))
        return;
    // Numbers start at 1 and cells at 0: number 9 is cell 8, column 0 of row 1.
    const float u = float((n - 1) % 8) * kCell, v = float((n - 1) / 8) * kCell;
    for (const char* name : {"per", "per_1", "per_2"}) {
        OBJECT* node = obFindInTree(root, name);
        // The copies count as a sequence here, so without "per_1" a "per_2" stays unpainted.
        // applyOne also leaves the node's chain alone, unlike the other two placements.
        if (!node)
            break;
        applyOne(node, g_tex.personal, u, v);
    }
}

void decalPlaceAll(Vehicle* vehicle)
{
    decalPlaceIndividual(vehicle);
    decalPlaceUnitNumbers(vehicle);
    decalPlacePersonal(vehicle);
}

bool decalGetBrigadeDecal(const HCUnit* unit, int* texture, float* uStart, float* vStart, float* uEnd, float* vEnd)
{
    const decalBrigadeRecord* record = recordOfUnit(unit);
    if (!record)
        return false;
    int category = 0;
    // The unit's branch numbers are not the category codes of the weapon specs, so they are
    // translated through the prefixes first. Every output is left untouched when false is
    // returned.
    switch (unit->branch) {
    case 1:
        category = branchCode("GV_");
        break;
    case 2:
        category = branchCode("AC_");
        break;
    case 3:
        category = branchCode("SV_");
        break;
    default:
        return false;
    }
    const decalBrigadeEntry* entry = entryOfCategory(*record, category);
    if (!entry)
        return false;
    // Column 3 of row 2 gives a rectangle from (0.375, 0.25) to (0.5, 0.375). Each output pointer
    // may be null.
    const float u = float(entry->column) * kCell, v = float(entry->row) * kCell;
    if (texture)
        *texture = entry->texture;
    if (uStart)
        *uStart = u;
    if (vStart)
        *vStart = v;
    if (uEnd)
        *uEnd = u + 0.125f;
    if (vEnd)
        *vEnd = v + 0.125f;
    return true;
}

void decalNoteUnit(const HCUnit*) {}

DecalVehicleList& decalVehicleList()
{
    static DecalVehicleList list;
    return list;
}
