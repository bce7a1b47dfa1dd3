/*
 * Loads the particle image atlas, built-in materials, particle definitions and effect definitions,
 * and serves them by name. Control starts in fxInitDataFx, which makes the three record pools
 * before DataFx::load runs, because the parsers take their records from those pools. Materials and
 * the atlas load before the effects file, since a particle definition turns its material and image
 * names into indices while it is parsed. The maps hold borrowed pool pointers, so
 * releaseDefinitions has to hand them back before the pools are destroyed. Effects refer to
 * particle definitions by name string only, so the order of elements in the effects file doesn't
 * matter for that link.
 */
#include "fx/datafx.h"

#include "core/dbg.h"
#include "core/xmlloader.h"
#include "render/loadtexture.h"
#include "render/ogl.h"

#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// The pools own every record through unique_ptr; the maps in DataFx and the users of copies hold
// plain pointers that are valid only while the pools exist.
DataFx* g_dataFx = nullptr;
std::unique_ptr<FxDefPool<ParticleDef>> g_particlePool;
std::unique_ptr<FxDefPool<EmitterDef>> g_emitterPool;
std::unique_ptr<FxDefPool<EffectDef>> g_effectPool;

constexpr const char* kAtlasPath = "fx/xml/fx_uv2.xml";
constexpr const char* kEffectsPath = "fx/xml/effects2.xml";
constexpr const char* kAtlasTexture = "fx/fx2.dds";

// mapName is the key that a `material` element uses, while name is what the renderer registers:
// "fire" in a definition selects the material registered as "particlefire".
struct BuiltinMaterial {
    const char* mapName;
    const char* name;
    float diffuse, ambient, emissive;
};
// Grey levels: every built-in is grey with alpha 1 (emissive alpha 0 when its colour is 0).
const BuiltinMaterial kBuiltins[kFxBuiltinMaterials] = {
    {"fire", "particlefire", 1.0f, 0.52549f, 1.0f},          {"smoke", "particlesmoke", 0.5f, 0.52549f, 0.0f},
    {"water", "particlewater", 1.0f, 0.05f, 0.0f},           {"waterwake", "particlewaterwake", 1.0f, 0.05f, 1.0f},
    {"stone", "particlestone", 1.0f, 0.52549f, 0.0f},        {"wood", "particlewood", 0.909804f, 0.52549f, 0.909804f},
};

// ---------------------------------------------------------------- element text and numbers

// An element's text (empty when it has none).
std::string textOf(xmlNodePtr node)
{
    // libxml2 returns a newly allocated string here, so it is copied into s and released. The text
    // isn't trimmed: the number readers skip leading white space, but comparisons with words such
    // as "standalone" need the exact text.
    xmlChar* t = xmlNodeGetContent(node);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

// Spelled out instead of calling isspace, whose answer depends on the process's locale.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Numbers are read in the C locale whatever the process's locale: a number where text-to-double
// would stop gives what it read so far, text that starts no number gives 0 and fails. Values
// that are not finite read as 0.
bool nextDouble(const char*& p, const char* end, double* out)
{
    // p is the caller's cursor. On success it ends just past the number, so repeated calls walk a
    // list: "1.5 2" gives 1.5, then 2, then a failure at the end of the text.
    while (p < end && isSpace(*p))
        ++p;
    const char* start = p;
    // from_chars takes a minus sign but not a plus, so a plus is stepped over by hand. start
    // remembers where the sign stood.
    if (p < end && *p == '+')
        ++p;
    double v = 0;
    auto [next, ec] = std::from_chars(p, end, v, std::chars_format::general);
    // The second half refuses "+-5": with the plus gone, from_chars would read the rest as -5. A
    // number too large for a double also lands here, giving 0 and false.
    if (ec != std::errc() || (p != start && p < end && *p == '-')) {
        *out = 0;
        return false;
    }
    p = next;
    *out = std::isfinite(v) ? v : 0.0;
    return true;
}

bool nextLong(const char*& p, const char* end, long* out)
{
    while (p < end && isSpace(*p))
        ++p;
    const char* start = p;
    if (p < end && *p == '+')
        ++p;
    long v = 0;
    auto [next, ec] = std::from_chars(p, end, v, 10);
    // On overflow from_chars leaves v unchanged, so the limit is picked from the sign at p. This
    // counts as success, unlike an out-of-range value in nextDouble.
    if (ec == std::errc::result_out_of_range) {
        // Text-to-long saturates.
        v = (p < end && *p == '-') ? LONG_MIN : LONG_MAX;
        while (next < end && *next >= '0' && *next <= '9')
            ++next;
    } else if (ec != std::errc() || (p != start && p < end && *p == '-')) {
        *out = 0;
        return false;
    }
    p = next;
    *out = v;
    return true;
}

float readFloat(const std::string& s)
{
    const char* p = s.data();
    double v = 0;
    // The result can be ignored because a failed read has already stored 0. Trailing text is
    // ignored too: "2.5x" gives 2.5.
    nextDouble(p, s.data() + s.size(), &v);
    return float(v);
}

bool tryFloat(const std::string& s, float* out)
{
    const char* p = s.data();
    double v = 0;
    // For callers that must tell a written 0 from text that isn't a number; both leave 0 in out.
    const bool ok = nextDouble(p, s.data() + s.size(), &v);
    *out = float(v);
    return ok;
}

int32_t readInt(const std::string& s)
{
    const char* p = s.data();
    long v = 0;
    // Reading stops at the first character that isn't a digit, so "12.7" gives 12.
    nextLong(p, s.data() + s.size(), &v);
    return int32_t(v);
}

// Up to n floats in a row ("%f %f ..."): the count read; the rest stay 0.
int readFloats(const std::string& s, double* out, int n)
{
    // Zeroing the whole array first gives callers n defined values even when they ignore the
    // count: "1 2" with n = 3 leaves 1, 2, 0.
    const char* p = s.data();
    const char* end = s.data() + s.size();
    for (int i = 0; i < n; ++i)
        out[i] = 0;
    for (int i = 0; i < n; ++i)
        if (!nextDouble(p, end, &out[i]))
            return i;
    return n;
}

const char* nameOf(xmlNodePtr n) { return reinterpret_cast<const char*>(n->name); }
bool is(xmlNodePtr n, const char* name) { return std::strcmp(nameOf(n), name) == 0; }

// The "name" attribute, or false when the element has none.
bool nameAttribute(xmlNodePtr node, std::string* out)
{
    // xmlGetProp returns an allocated copy, hence the xmlFree below. An attribute that is present
    // but empty still counts as a name.
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>("name"));
    if (!v)
        return false;
    *out = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return true;
}

template <typename F> void forEachElement(xmlNodePtr parent, F f)
{
    // Text and comment nodes between elements are skipped. The next pointer is read after f
    // returns, so f must not unlink or free the node it is given.
    for (xmlNodePtr c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            f(c);
}

// Owns the parsed tree and frees it on leaving scope, so nodes taken from root must not outlive
// the Doc. The parsers keep copied strings and numbers, never nodes. A null doc is allowed and
// makes root return null.
struct Doc {
    xmlDocPtr doc;
    explicit Doc(const char* path) : doc(xmlLoaderParseFile(path, XMLLoader::kDefaultOptions)) {}
    ~Doc()
    {
        if (doc)
            xmlFreeDoc(doc);
    }
    // The root element when it has the name, else null.
    xmlNodePtr root(const char* name) const
    {
        xmlNodePtr r = doc ? xmlDocGetRootElement(doc) : nullptr;
        return r && is(r, name) ? r : nullptr;
    }
};

// Why a definition can't be emitted as its flags read it, or null when it can.
const char* shortList(const ParticleDef& d)
{
    // The strings returned are literals, so nobody frees them. The first failing test decides the
    // reason that gets logged.
    if (d.texture.empty())
        return "no texture";
    // A start and end pair needs two values, while keyed lists need four. With `alphastart` and
    // `alphaend` two values pass; a single `alpha` element sets PDEF_ALPHAKEYS, and from then on
    // two or three values are refused.
    if (d.alpha.size() < 2 || ((d.particleFlags & PDEF_ALPHAKEYS) && d.alpha.size() < 4))
        return "too few alpha values";
    if (d.size.size() < 2 || ((d.particleFlags & PDEF_SIZEKEYS) && d.size.size() < 4))
        return "too few size values";
    // Colour may be left out altogether, unlike alpha and size; one colour alone is refused.
    if ((!d.colour.empty() && d.colour.size() < 2) || ((d.particleFlags & PDEF_COLOURKEYS) && d.colour.size() < 4))
        return "too few colours";
    if ((d.particleFlags & PDEF_TIMEKEYS) && d.time.size() < 4)
        return "too few time values";
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- start-up and shutdown

void fxInitDataFx()
{
    // Starting from a clean state lets a second call rebuild everything instead of leaking the
    // first DataFx.
    fxKillDataFx();
    g_particlePool = std::make_unique<FxDefPool<ParticleDef>>(kFxPoolSize);
    g_emitterPool = std::make_unique<FxDefPool<EmitterDef>>(kFxPoolSize);
    g_effectPool = std::make_unique<FxDefPool<EffectDef>>(kFxPoolSize);
    // The pools must exist by now: without them readParticleEffect and readTransformEffect return
    // without storing anything.
    g_dataFx = new DataFx;
    g_dataFx->load();
}

void fxKillDataFx()
{
    // Definitions go back while the pools are alive. The destructor calls releaseDefinitions
    // again, which is harmless because the maps are empty by then and no record is given twice.
    if (g_dataFx) {
        g_dataFx->releaseDefinitions();
        delete g_dataFx;
        g_dataFx = nullptr;
    }
    // Destroys the records themselves, including copies still held by users, so no definition
    // pointer may be used after this.
    g_particlePool.reset();
    g_emitterPool.reset();
    g_effectPool.reset();
}

DataFx* fxGetDataFx() { return g_dataFx; }
FxDefPool<ParticleDef>* fxParticleDefPool() { return g_particlePool.get(); }
FxDefPool<EmitterDef>* fxEmitterDefPool() { return g_emitterPool.get(); }
FxDefPool<EffectDef>* fxEffectDefPool() { return g_effectPool.get(); }

DataFx::~DataFx() { releaseDefinitions(); }

void DataFx::load()
{
    m_materials.clear();
    for (const BuiltinMaterial& b : kBuiltins) {
        OglMaterialDesc d{};
        // One grey level fills all three colour channels: smoke's 0.5 becomes diffuse {0.5, 0.5,
        // 0.5, 1}.
        d.diffuse = {b.diffuse, b.diffuse, b.diffuse, 1.0f};
        d.ambient = {b.ambient, b.ambient, b.ambient, 1.0f};
        d.emissive = {b.emissive, b.emissive, b.emissive, b.emissive > 0.0f ? 1.0f : 0.0f};
        const int index = oglAddMaterial(&d);
        if (index >= 0) {
            oglSetMaterialEntryName(index, b.name);
            oglRegisterMaterialName(b.name, index);
        }
        // A negative index skips the renderer's naming calls but is still stored, so findMaterial
        // hands back a negative number for that name.
        m_materials[b.mapName] = index;
    }
    // The file's v values count from the top and are kept as 1 - v, so the image's top row
    // belongs at t = 1: the rows load bottom first.
    atlasTexture = loadTextureByName(kAtlasTexture, LOADTEX_CLAMP_TO_BORDER | LOADTEX_FLIP_VERTICAL, 0);
    // Must come before readEffects, whose `texture` elements are looked up in the atlas names
    // filled here; a name not found there gets its definition refused.
    readAtlas(kAtlasPath);
    readEffects(kEffectsPath);
    drift[0] = -0.1f;
    drift[1] = -0.1f;
    drift[2] = 0.02f;
}

// ---------------------------------------------------------------- atlas

void DataFx::readAtlas(const char* path)
{
    m_atlasNames.clear();
    m_atlasCounter = 0;
    Doc doc(path);
    xmlNodePtr root = doc.root("FXUV");
    if (!root)
        return;
    m_atlas.clear();
    forEachElement(root, [&](xmlNodePtr p) {
        std::string name;
        if (!is(p, "particle") || !nameAttribute(p, &name))
            return;
        // A coordinate whose element is missing keeps the stored default of 0; the 1 - v flip
        // applies only to values present in the file. A file v1 of 0.25 is stored as 0.75.
        AtlasRect r;
        forEachElement(p, [&](xmlNodePtr k) {
            if (is(k, "u1"))
                r.u1 = readFloat(textOf(k));
            else if (is(k, "v1"))
                r.v1 = 1.0f - readFloat(textOf(k));
            else if (is(k, "u2"))
                r.u2 = readFloat(textOf(k));
            else if (is(k, "v2"))
                r.v2 = 1.0f - readFloat(textOf(k));
        });
        // The rectangle and its number are added together, so the counter always equals the
        // position in m_atlas. Elements skipped above use up no number. If a name occurs twice,
        // both rectangles stay reachable by index and the name leads to the later one.
        m_atlas.push_back(r);
        m_atlasNames[name] = m_atlasCounter++;
    });
}

int32_t DataFx::findAtlasIndex(const char* name) const
{
    // Tested first because a std::string key can't be built from a null pointer.
    if (!name)
        return -1;
    auto it = m_atlasNames.find(name);
    return it == m_atlasNames.end() ? -1 : it->second;
}

bool DataFx::getAtlasRect(int32_t index, AtlasRect* out) const
{
    if (!out || index < 0 || index >= int32_t(m_atlas.size()))
        return false;
    *out = m_atlas[size_t(index)];
    return true;
}

bool DataFx::getAtlasRectByName(AtlasRect* out, const char* name) const
{
    // An unknown name becomes -1, which getAtlasRect rejects, so out stays untouched. Note that
    // the two functions take their arguments in opposite order.
    return getAtlasRect(findAtlasIndex(name), out);
}

int32_t DataFx::findMaterial(const char* name) const
{
    auto it = name ? m_materials.find(name) : m_materials.end();
    return it == m_materials.end() ? -1 : it->second;
}

// ---------------------------------------------------------------- definitions

void DataFx::readEffects(const char* path)
{
    Doc doc(path);
    xmlNodePtr root = doc.root("FXEFFECTS");
    if (!root)
        return;
    forEachElement(root, [&](xmlNodePtr e) {
        if (is(e, "particleeffect"))
            readParticleEffect(e);
        else if (is(e, "transformeffect"))
            readTransformEffect(e);
    });
}

void DataFx::readParticleEffect(void* element)
{
    // The parameter is void* so that the header needs no libxml2 types.
    auto* node = static_cast<xmlNodePtr>(element);
    std::string name;
    if (!nameAttribute(node, &name) || !g_particlePool)
        return;
    // take resets the record, so an element absent from the file leaves the default from
    // ParticleDef in place.
    ParticleDef* d = g_particlePool->take();
    d->name = name;
    // A refusal is only noted during the walk, and the remaining elements are still read. The
    // record is returned at one place, after the loop.
    const char* refused = nullptr;
    forEachElement(node, [&](xmlNodePtr k) {
        const std::string t = textOf(k);
        const char* key = nameOf(k);
        double v[6];
        // List elements append in file order, while scalar elements overwrite, so the last one
        // wins. Flags are only ever added. Elements with unknown names are ignored.
        if (!strcmp(key, "transformeffect")) {
            d->transformEffects.push_back(t);
        } else if (!strcmp(key, "number")) {
            d->number.push_back(readInt(t));
        } else if (!strcmp(key, "animate")) {
            // Both frames are always pushed, and an unreadable one counts as 0: "0 15" adds 0 and
            // 15, while "3" adds 3 and 0. The two entries also satisfy shortList's need for a
            // texture.
            const char* p = t.data();
            long a = 0, b = 0;
            if (nextLong(p, t.data() + t.size(), &a))
                nextLong(p, t.data() + t.size(), &b);
            d->texture.push_back(int32_t(a));
            d->texture.push_back(int32_t(b));
        } else if (!strcmp(key, "texture")) {
            const int32_t index = findAtlasIndex(t.c_str());
            if (index < 0) {
                dbgPrintf("Bad Texture Name \"%s\" in particle effect \"%s\"", t.c_str(), name.c_str());
                refused = "bad texture name";
            }
            d->texture.push_back(index);
        } else if (!strcmp(key, "time")) {
            // The first `time` element sets the flag, so a definition has either no key times or
            // at least four.
            d->time.push_back(readInt(t));
            d->particleFlags |= PDEF_TIMEKEYS;
        } else if (!strcmp(key, "delaystart")) {
            d->delaystart = readInt(t);
        } else if (!strcmp(key, "delayeachparticle")) {
            d->delayeachparticle = readInt(t);
        } else if (!strcmp(key, "lifetime")) {
            d->lifetime = readInt(t);
        } else if (!strcmp(key, "alpha")) {
            d->alpha.push_back(readFloat(t));
            d->particleFlags |= PDEF_ALPHAKEYS;
        } else if (!strcmp(key, "alphastart") || !strcmp(key, "alphaend")) {
            d->alpha.push_back(readFloat(t));
        } else if (!strcmp(key, "color") || !strcmp(key, "colorstart") || !strcmp(key, "colorend")) {
            readFloats(t, v, 3);
            d->colour.push_back({v[0], v[1], v[2]});
            // key[5] is the terminator only for "color"; in "colorstart" and "colorend" it is a
            // letter. So the pair of start and end colours doesn't count as keyed.
            if (key[5] == 0)
                d->particleFlags |= PDEF_COLOURKEYS;
        } else if (!strcmp(key, "size")) {
            d->size.push_back(readFloat(t));
            d->particleFlags |= PDEF_SIZEKEYS;
        } else if (!strcmp(key, "sizestart") || !strcmp(key, "sizeend")) {
            d->size.push_back(readFloat(t));
        } else if (!strcmp(key, "randomsize")) {
            // One element supplies both values, which already meets the minimum of two that
            // shortList asks for.
            readFloats(t, v, 2);
            d->size.push_back(float(v[0]));
            d->size.push_back(float(v[1]));
            d->particleFlags |= PDEF_RANDOMSIZE;
        } else if (!strcmp(key, "posvariance") || !strcmp(key, "velvariance")) {
            readFloats(t, v, 6);
            // Both keys share the six-number form, and the first letter picks the target. The
            // third and sixth numbers are stored with their sign flipped: "1 2 3 4 5 6" becomes 1,
            // 2, -3, 4, 5, -6.
            float* out = key[0] == 'p' ? d->posvariance : d->velvariance;
            for (int i = 0; i < 6; ++i)
                out[i] = float(i == 2 || i == 5 ? -v[i] : v[i]);
            if (key[0] == 'p') {
                d->emitterFlags |= PEMIT_POSVARIANCE;
            } else {
                d->emitterFlags |= PEMIT_VELVARIANCE;
                d->particleFlags |= PDEF_ACCELERATION;
            }
        } else if (!strcmp(key, "drag")) {
            d->drag = readFloat(t);
            d->particleFlags |= PDEF_DRAG;
        } else if (!strcmp(key, "gravity")) {
            d->gravity = readFloat(t);
            d->particleFlags |= PDEF_GRAVITY;
        } else if (!strcmp(key, "speed")) {
            d->speed = readFloat(t);
        } else if (!strcmp(key, "velreduction")) {
            d->velreduction = readFloat(t);
            d->emitterFlags |= PEMIT_VELREDUCTION;
        } else if (!strcmp(key, "rotate")) {
            d->rotate = readFloat(t);
        } else if (!strcmp(key, "stretch")) {
            // The three stretch elements write the same field but set different flags and have
            // different fallbacks. Here an empty element means 0.1, and text that isn't a number
            // gives 0.
            d->stretch = t.empty() ? 0.1f : readFloat(t);
            d->particleFlags |= PDEF_STRETCH;
        } else if (!strcmp(key, "fixstretch")) {
            float f = 0;
            // An empty element gives 0, because tryFloat leaves 0 in f; text that is present but
            // isn't a number gives 8.
            d->stretch = (tryFloat(t, &f) || t.empty()) ? f : 8.0f;
            d->particleFlags |= PDEF_FIXSTRETCH;
        } else if (!strcmp(key, "legacystretch")) {
            float f = 0;
            // Empty and unreadable text both give 1 here.
            d->stretch = tryFloat(t, &f) ? f : 1.0f;
            d->particleFlags |= PDEF_LEGACYSTRETCH;
        } else if (!strcmp(key, "stretchalways")) {
            d->particleFlags |= PDEF_STRETCHALWAYS;
        } else if (!strcmp(key, "stopstretch")) {
            if (!t.empty())
                d->stopstretch = readInt(t);
        } else if (!strcmp(key, "noflip")) {
            d->particleFlags |= PDEF_NOFLIP;
        } else if (!strcmp(key, "separation")) {
            d->separation = readFloat(t);
        } else if (!strcmp(key, "glow")) {
            // An empty element keeps the default of -1 and still sets the flag.
            if (!t.empty())
                d->glow = readInt(t);
            d->particleFlags |= PDEF_GLOW;
        } else if (!strcmp(key, "randomglow")) {
            d->emitterFlags |= PEMIT_RANDOMGLOW;
        } else if (!strcmp(key, "outdofdirection")) {
            d->emitterFlags |= PEMIT_OUTOFDIRECTION;
        } else if (!strcmp(key, "rotate_to_dir")) {
            d->emitterFlags |= PEMIT_ROTATETODIR;
        } else if (!strcmp(key, "dontupdateposition")) {
            d->particleFlags |= PDEF_NOMOVE;
        } else if (!strcmp(key, "randomdirection") || !strcmp(key, "randomxydirection")) {
            // key[6] is 'x' only in "randomxydirection"; in the other name it is 'd'. Both set the
            // same emitter flag, so the two angles are told apart by their fields alone.
            if (!t.empty())
                (key[6] == 'x' ? d->randomxydirection : d->randomdirection) = readInt(t);
            d->emitterFlags |= PEMIT_RANDOMDIRECTION;
        } else if (!strcmp(key, "clampemitter")) {
            d->clampemitter = readInt(t);
            d->emitterFlags |= PEMIT_CLAMPEMITTER;
        } else if (!strcmp(key, "clampbeam")) {
            d->clampbeam = readFloat(t);
            d->emitterFlags |= PEMIT_CLAMPBEAM;
        } else if (!strcmp(key, "material")) {
            // An unknown material name falls back to smoke, whereas a definition without this
            // element keeps -1.
            d->material = findMaterial(m_materials.count(t) ? t.c_str() : "smoke");
        }
    });
    // A bad texture name takes precedence over the list checks, since it was found first.
    if (!refused)
        refused = shortList(*d);
    if (refused) {
        dbgPrintf("Particle effect \"%s\" refused: %s", name.c_str(), refused);
        // The record goes back before it enters the map, so an earlier accepted definition of the
        // same name stays in force.
        g_particlePool->give(d);
        return;
    }
    // A later definition of the name replaces the earlier, whose record goes back to the pool.
    auto [it, inserted] = m_particles.try_emplace(name, d);
    // try_emplace leaves an existing entry alone, so the old pointer is still there to give back.
    // Pointers from earlier findParticleDef calls then refer to a record that can be reused;
    // copies are separate records and unaffected.
    if (!inserted) {
        g_particlePool->give(it->second);
        it->second = d;
    }
}

void DataFx::readTransformEffect(void* element)
{
    auto* node = static_cast<xmlNodePtr>(element);
    std::string name;
    if (!nameAttribute(node, &name) || !g_effectPool || !g_emitterPool)
        return;
    EffectDef* e = g_effectPool->take();
    e->name = name;
    forEachElement(node, [&](xmlNodePtr k) {
        const std::string t = textOf(k);
        if (is(k, "flags")) {
            // The flags element holds one word, and several such elements add up. Other words are
            // ignored.
            if (t == "standalone")
                e->flags |= EFFECT_STANDALONE;
        } else if (is(k, "speed")) {
            e->speed = readFloat(t);
        } else if (is(k, "drag")) {
            e->drag = readFloat(t);
        } else if (is(k, "gravity")) {
            e->gravity = readFloat(t);
        } else if (is(k, "randomdirection")) {
            // The flag is set by the element's presence, and an empty one leaves the angle at 0.
            e->flags |= EFFECT_RANDOMDIRECTION;
            if (!t.empty())
                e->randomdirection = readInt(t);
        } else if (is(k, "emitter")) {
            EmitterDef* m = g_emitterPool->take();
            // Attached at once, so the effect is the one holder of this emitter and returns it on
            // replacement or release.
            e->emitters.push_back(m);
            forEachElement(k, [&](xmlNodePtr c) {
                const std::string ct = textOf(c);
                if (is(c, "particleeffect")) {
                    // Stored as a name and not checked here, so a refused or absent particle
                    // definition doesn't refuse the effect.
                    m->particleEffects.push_back(ct);
                } else if (is(c, "lifetime")) {
                    m->lifetime = readInt(ct);
                } else if (is(c, "fountain")) {
                    m->fountain = readFloat(ct);
                    m->flags |= EMITTER_FOUNTAIN;
                } else if (is(c, "alphadegradation")) {
                    m->flags |= EMITTER_ALPHADEGRADATION;
                } else if (is(c, "flags")) {
                    if (ct == "particleeffectonly")
                        m->flags |= EMITTER_PARTICLEONLY;
                    else if (ct == "particlebeam")
                        m->flags |= EMITTER_BEAM;
                    else if (ct == "animation")
                        m->flags |= EMITTER_ANIMATION;
                    else if (ct == "watersurface")
                        m->flags |= EMITTER_WATERSURFACE;
                }
            });
        }
    });
    auto [it, inserted] = m_effects.try_emplace(name, e);
    if (!inserted) {
        // The earlier definition of the name goes back to its pools: nothing can reach it.
        for (EmitterDef* m : it->second->emitters)
            g_emitterPool->give(m);
        g_effectPool->give(it->second);
        it->second = e;
    }
}

EffectDef* DataFx::findEffect(const char* name) const
{
    auto it = name ? m_effects.find(name) : m_effects.end();
    return it == m_effects.end() ? nullptr : it->second;
}

ParticleDef* DataFx::findParticleDef(const char* name) const
{
    auto it = name ? m_particles.find(name) : m_particles.end();
    return it == m_particles.end() ? nullptr : it->second;
}

ParticleDef* DataFx::allocParticleDef() { return g_particlePool ? g_particlePool->take() : nullptr; }

void DataFx::freeParticleDef(ParticleDef* def)
{
    // A null def is ignored by the pool. Give each record back once only: a second time would
    // queue it twice, and two later takers would share it.
    if (g_particlePool)
        g_particlePool->give(def);
}

ParticleDef* DataFx::copyParticleDef(const char* name)
{
    const ParticleDef* source = findParticleDef(name);
    if (!source)
        return nullptr;
    ParticleDef* copy = allocParticleDef();
    if (!copy)
        return nullptr;
    *copy = *source;
    // The copy isn't entered in m_particles, so releaseDefinitions won't return it.
    copy->copyMark = 1;
    return copy;
}

void DataFx::releaseDefinitions()
{
    for (auto& [name, e] : m_effects) {
        if (g_emitterPool)
            for (EmitterDef* m : e->emitters)
                g_emitterPool->give(m);
        // Leaves the returned effect with no pointers to emitters that may be handed out again.
        e->emitters.clear();
        if (g_effectPool)
            g_effectPool->give(e);
    }
    for (auto& [name, d] : m_particles)
        if (g_particlePool)
            g_particlePool->give(d);
    // Emptying the maps drops the borrowed pointers, which makes another call do nothing.
    m_effects.clear();
    m_particles.clear();
}
