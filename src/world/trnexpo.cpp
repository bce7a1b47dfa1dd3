/*
 * Reads the scenario's "exposed.xml" into tables of tile, tree, grass and clutter settings plus
 * the fog values. trnLoadExposedFile compares the file's path and time with those of the last
 * call, resets the loader on a change and parses while nothing is loaded. Each tile, tree, grass
 * or clutter element creates its record, sets the current section and parses its children with a
 * SectionContext on the stack as user data. The value handlers check that context against the
 * current section before they cast the record and write to it. File names are checked both before
 * and after they are resolved.
 */
#include "world/trnexpo.h"

#include "core/fs.h"
#include "script/scenario.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// What a section element hands its children: the record and what kind it is, so that an element
// that follows a nested section (whose section number is still current) never takes the
// enclosing record for one of another kind.
struct SectionContext {
    int32_t kind;
    // Borrowed and untyped: kind alone tells which settings struct it may be cast to.
    void* record;
};

// Splits at spaces only, and runs of spaces give no empty words: "  3 7" yields "3" and "7". A tab
// or line break stays part of its word.
std::vector<std::string> words(const char* text)
{
    std::vector<std::string> out;
    const char* p = text;
    while (*p) {
        while (*p == ' ')
            ++p;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        if (p > start)
            out.emplace_back(start, size_t(p - start));
    }
    return out;
}

// 0 red, 1 green, 2 blue by the element name's prefix; -1 for none.
int channelOf(const char* name)
{
    if (std::strncmp(name, "red", 3) == 0)
        return 0;
    if (std::strncmp(name, "green", 5) == 0 || std::strncmp(name, "grn", 3) == 0)
        return 1;
    if (std::strncmp(name, "blue", 4) == 0 || std::strncmp(name, "blu", 3) == 0)
        return 2;
    return -1;
}

const char* suffixAfterChannel(const char* name)
{
    // The longer "blue" has to be tried before "blu", or "bluetypeint" would leave "etypeint" and
    // match no setting.
    for (const char* prefix : {"green", "grn", "blue", "blu", "red"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return name + std::strlen(prefix);
    return name;
}

const SectionContext* contextOf(void* user) { return static_cast<const SectionContext*>(user); }

// Needs both checks: section may have moved on to a nested element, and the context may belong to
// another kind of record. Either mismatch gives null.
TerrainTileSettings* tileOf(const ExposedLoader& l, void* user)
{
    const SectionContext* c = contextOf(user);
    return l.section == EXPOSED_TILE && c && c->kind == EXPOSED_TILE ? static_cast<TerrainTileSettings*>(c->record)
                                                                     : nullptr;
}

// A second element with the same key replaces the first one's record instead of adding to it. The
// returned pointer keeps the new record alive while its children are parsed.
template <typename T> std::shared_ptr<T> fileRecord(ExposedTable<T>& table, const std::string& key)
{
    auto record = std::make_shared<T>();
    table[key] = record;
    return record;
}

// An element without a name is filed under the usual mask file name given as fallback.
std::string keyOr(xmlNodePtr node, const char* fallback)
{
    std::string key = xmlReadString(node, "name");
    return key.empty() ? fallback : key;
}

} // namespace

ExposedLoader::ExposedLoader()
{
    setElementHandler("terraintile", this, &ExposedLoader::onTile);
    setElementHandler("trees", this, &ExposedLoader::onTrees);
    setElementHandler("grass", this, &ExposedLoader::onGrass);
    setElementHandler("objectclutter", this, &ExposedLoader::onClutter);
    setElementHandler("fogparams", this, &ExposedLoader::onFogParams);
    setElementHandler("blendmask", this, &ExposedLoader::onBlendMask);
    // onLayer takes the layer number from the sixth character of these names and indexes
    // five-element arrays with it, so a new name here has to keep to a digit from 0 to 4.
    for (const char* layer : {"layer0", "layer1", "layer2", "layer3", "layer4"})
        setElementHandler(layer, this, &ExposedLoader::onLayer);
    // onTileValue compares these by text and takes whatever is left as "cluttermask"; a name added
    // here needs its own branch there.
    for (const char* value : {"material", "multitexture", "shader", "treemask", "grassmask", "splatmask", "cluttermask"})
        setElementHandler(value, this, &ExposedLoader::onTileValue);
    // The colours are spelled in two ways, as in "greenweight" and "grnclamp", which is why
    // channelOf accepts both forms.
    for (const char* channel : {"redweight", "greenweight", "blueweight", "redclamp", "grnclamp", "bluclamp",
                                "redscale", "grnscale", "bluscale", "redtypeint", "greentypeint", "bluetypeint",
                                "redtypestring", "greentypestring", "bluetypestring", "redparams", "greenparams",
                                "blueparams"})
        setElementHandler(channel, this, &ExposedLoader::onChannel);
    for (const char* fog : {"start", "end", "fogcolor"})
        setElementHandler(fog, this, &ExposedLoader::onFog);
}

ExposedLoader::~ExposedLoader() = default;

void ExposedLoader::reset()
{
    tiles.clear();
    trees.clear();
    grass.clear();
    clutter.clear();
    // Makes the next trnLoadExposedFile read the file again.
    loaded = false;
    fogStart = fogEnd = EXPOSED_FOG_UNSET;
    fogColor = EXPOSED_FOGCOLOR_UNSET;
    clutterIndex = 0;
    layerIndex = 0;
}

// The result is always true, so even an element without children marks the file as loaded.
bool ExposedLoader::parseSection(xmlNodePtr node, void* record)
{
    for (xmlNodePtr child = node->children; child; child = child->next)
        parseElement(child, record);
    return true;
}

bool ExposedLoader::onTile(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering)
        return true;
    section = EXPOSED_TILE;
    auto tile = fileRecord(tiles, xmlReadString(node, "name"));
    tile->name = xmlReadString(node, "name");
    // Lives on the stack and is valid only while the children are parsed, so no handler may keep
    // the pointer.
    SectionContext c{EXPOSED_TILE, tile.get()};
    if (parseSection(node, &c))
        loaded = true;
    // The children were parsed above with the record as user data; false keeps the loader from
    // walking them a second time without it.
    return false;
}

// Like onTile, but with a fallback key, so an unnamed element is filed under "treemask.dds".
bool ExposedLoader::onTrees(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering)
        return true;
    section = EXPOSED_TREES;
    auto record = fileRecord(trees, keyOr(node, "treemask.dds"));
    SectionContext c{EXPOSED_TREES, record.get()};
    if (parseSection(node, &c))
        loaded = true;
    return false;
}

bool ExposedLoader::onGrass(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering)
        return true;
    section = EXPOSED_GRASS;
    auto record = fileRecord(grass, keyOr(node, "grassmask.dds"));
    SectionContext c{EXPOSED_GRASS, record.get()};
    if (parseSection(node, &c))
        loaded = true;
    return false;
}

bool ExposedLoader::onClutter(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering)
        return true;
    section = EXPOSED_CLUTTER;
    auto record = fileRecord(clutter, keyOr(node, "cluttermask.dds"));
    SectionContext c{EXPOSED_CLUTTER, record.get()};
    if (parseSection(node, &c))
        loaded = true;
    return false;
}

// Creates no record: a file that only sets fog counts as not loaded and is read at every request.
bool ExposedLoader::onFogParams(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    if (!entering)
        return true;
    // Opens the gate for onFog, which ignores user data and goes by the section alone.
    section = EXPOSED_FOG;
    parseSection(node, user);
    return false;
}

bool ExposedLoader::onBlendMask(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    if (!entering)
        return true;
    TerrainTileSettings* tile = tileOf(*this, user);
    if (!tile)
        return false; // skipped with its children
    BlendMaskSettings mask;
    mask.name = xmlReadString(node, "name");
    // Added before the children are parsed, because the layer, material and scale handlers write
    // to the last mask in the list.
    tile->blendMasks.push_back(std::move(mask));
    if (parseSection(node, user))
        loaded = true;
    return false;
}

bool ExposedLoader::onLayer(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    TerrainTileSettings* tile = entering ? tileOf(*this, user) : nullptr;
    if (!tile || tile->blendMasks.empty())
        return true;
    // "layer3" gives 3. The number is kept in layerIndex, where onTileValue finds it for the
    // material and multitexture elements that follow.
    const int layer = node->name[5] - '0';
    layerIndex = layer;
    tile->blendMasks.back().layerTextures[size_t(layer)] = xmlReadString(node, "name");
    // Counts across masks: two blend masks with three layers each give 6.
    ++tile->layerCount;
    return true;
}

bool ExposedLoader::onTileValue(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    TerrainTileSettings* tile = entering ? tileOf(*this, user) : nullptr;
    if (!tile)
        return true;
    const char* name = reinterpret_cast<const char*>(node->name);
    const std::string value = xmlReadString(node, nullptr);
    const size_t layer = size_t(layerIndex);
    // Material and multitexture belong to the current layer of the last blend mask and are dropped
    // when the tile has none yet. The shader and the single masks are overwritten by a later
    // element, while clutter masks add up.
    if (std::strcmp(name, "material") == 0) {
        if (!tile->blendMasks.empty())
            tile->blendMasks.back().layerMaterials[layer] = value;
    } else if (std::strcmp(name, "multitexture") == 0) {
        if (!tile->blendMasks.empty())
            tile->blendMasks.back().layerScales[layer] = float(std::atof(value.c_str()));
    } else if (std::strcmp(name, "shader") == 0) {
        tile->shader = value;
    } else if (std::strcmp(name, "treemask") == 0) {
        tile->treeMask = value;
    } else if (std::strcmp(name, "grassmask") == 0) {
        tile->grassMask = value;
    } else if (std::strcmp(name, "splatmask") == 0) {
        tile->splatMask = value;
    } else {
        tile->clutterMasks.push_back(value);
    }
    return true;
}

bool ExposedLoader::onChannel(XMLLoader2*, xmlNodePtr node, bool entering, void* user)
{
    const SectionContext* c = contextOf(user);
    // Guards the casts below. If a fog element nested in a tree section has moved section on,
    // later channel elements of that tree section are ignored rather than written to the wrong
    // type.
    if (!entering || !c || c->kind != section)
        return true;
    const char* name = reinterpret_cast<const char*>(node->name);
    const std::string text = xmlReadString(node, nullptr);
    if (text.empty())
        return true;
    // "grnclamp" splits into channel 1 and "clamp", so inside a tree section it sets clamp[1].
    const int ch = channelOf(name);
    const std::string what = suffixAfterChannel(name);
    auto* treeRec = section == EXPOSED_TREES ? static_cast<TreeMaskSettings*>(c->record) : nullptr;
    auto* grassRec = section == EXPOSED_GRASS ? static_cast<GrassMaskSettings*>(c->record) : nullptr;
    auto* clutterRec = section == EXPOSED_CLUTTER ? static_cast<ClutterMaskSettings*>(c->record) : nullptr;
    if (ch < 0 || (!treeRec && !grassRec && !clutterRec))
        return true;
    if (what == "weight" || what == "clamp") {
        const int32_t v = std::atoi(text.c_str());
        const bool weight = what == "weight";
        int32_t* field = treeRec ? (weight ? treeRec->weight : treeRec->clamp)
                         : grassRec ? (weight ? grassRec->weight : grassRec->clamp)
                                    : (weight ? clutterRec->weight : clutterRec->clamp);
        field[ch] = v;
    } else if (what == "scale") {
        // Only grass records have a scale; for trees and clutter the element is ignored.
        if (grassRec)
            grassRec->scale[ch] = float(std::atof(text.c_str()));
    } else if (what == "typeint") {
        std::vector<int32_t>* types = treeRec ? treeRec->types : grassRec ? grassRec->types : nullptr;
        // Appends: "3 7" in "redtypeint" adds 3 and 7 to types[0], after the values of any earlier
        // such element.
        if (types)
            for (const std::string& w : words(text.c_str()))
                types[ch].push_back(std::atoi(w.c_str()));
    } else if (what == "typestring") {
        if (clutterRec)
            for (std::string& w : words(text.c_str()))
                clutterRec->names[ch].push_back(std::move(w));
    } else if (what == "params") {
        float v[2] = {0, 0};
        // Stores as many numbers as were read, so "1.5" adds one value. Text of blanks alone makes
        // sscanf return a negative count, and the loop does not run.
        const int n = clutterRec ? std::sscanf(text.c_str(), "%f %f", &v[0], &v[1]) : 0;
        for (int i = 0; i < n; ++i)
            clutterRec->params[ch].push_back(v[i]);
    }
    return true;
}

bool ExposedLoader::onFog(XMLLoader2*, xmlNodePtr node, bool entering, void*)
{
    if (!entering || section != EXPOSED_FOG)
        return true;
    const char* name = reinterpret_cast<const char*>(node->name);
    const std::string text = xmlReadString(node, nullptr);
    if (text.empty())
        return true;
    if (std::strcmp(name, "start") == 0) {
        fogStart = float(std::atof(text.c_str()));
    } else if (std::strcmp(name, "end") == 0) {
        fogEnd = float(std::atof(text.c_str()));
    } else {
        // "255 128 0 255" gives 0xFF0080FF, the first number in the lowest byte. Larger values
        // keep only their low eight bits, so 256 becomes 0.
        int v[4];
        // Fewer than four numbers leave the colour as it was; each is one byte of the word.
        if (std::sscanf(text.c_str(), "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4)
            fogColor = uint32_t(v[0] & 0xFF) | uint32_t(v[1] & 0xFF) << 8 | uint32_t(v[2] & 0xFF) << 16 |
                       uint32_t(v[3] & 0xFF) << 24;
    }
    return true;
}

ExposedLoader& trnExposed()
{
    static ExposedLoader loader;
    return loader;
}

bool trnIsSafeTerrainName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    size_t at = 0;
    // The bound includes size itself because a name ending in a separator leaves an empty last
    // part there, which compare still accepts as a start.
    while (at <= name.size()) {
        size_t end = name.find_first_of("/\\", at);
        if (end == std::string::npos)
            end = name.size();
        // Compares whole parts between separators of either kind: "a/../b" is refused, while
        // "a..b" passes.
        if (name.compare(at, end - at, "..") == 0)
            return false;
        at = end + 1;
    }
    return true;
}

std::string trnResolveTerrainFile(const std::string& file)
{
    if (!trnIsSafeTerrainName(file))
        return {};
    std::string path = scenResolveTerrainPath(file.c_str(), nullptr);
    // The resolved path has to pass the same test, so an absolute path or one with a colon also
    // comes back as empty.
    return trnIsSafeTerrainName(path) ? path : std::string();
}

namespace {
// Path and file time seen by the last trnLoadExposedFile call; a difference from either empties
// the tables.
std::string g_exposedPath;
uint32_t g_exposedTime = 0;
} // namespace

void trnLoadExposedFile()
{
    ExposedLoader& l = trnExposed();
    const std::string path = trnResolveTerrainFile("exposed.xml");
    // Starts from the remembered time, so in mode 0 a failed query that leaves it alone counts as
    // no change. In other modes failure gives 0, which resets the tables if a nonzero time was
    // remembered.
    uint32_t time = g_exposedTime;
    if (!fsFileTime(&time, path.c_str()) && fsGetMode() != 0)
        time = 0;
    if (time != g_exposedTime) {
        g_exposedTime = time;
        l.reset();
    }
    if (path != g_exposedPath) {
        g_exposedPath = path;
        l.reset();
    }
    // The handlers set loaded during the parse. While it stays false, each call tries the file
    // again; an empty path is not tried.
    if (!l.loaded && !path.empty()) {
        l.setPath(path.c_str());
        l.load(nullptr);
    }
}
