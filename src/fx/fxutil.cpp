/*
 * Shared helpers for the effect code: sine and cosine tables, values keyed over time, particle
 * motion, ground lookup, atlas rectangles, grid meshes, material properties and explosions chosen
 * by charge. The tables and the material map are the only state kept here; fxUtlInit fills both
 * and fxUtlKill empties the map. The key and motion helpers read the clock themselves through
 * fxNow, so callers pass times in milliseconds and not a step length. Positions cross between the
 * render frame, where z points down, and the world frame, where it points up, so each helper's
 * frame matters.
 */
#include "fx/fxutil.h"

#include "core/dbg.h"
#include "core/mat.h"
#include "core/rand.h"
#include "core/world.h"
#include "core/xmlloader.h"
#include "fx/fx_local.h"
#include "fx/fxeffect.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "render/ogl.h"
#include "veh/veh.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "app/cam.h"

#include <libxml/tree.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {
// One entry per whole degree, 0 to 359.
float g_cos[360], g_sin[360];
bool g_tablesReady = false;
std::map<std::string, std::unique_ptr<MaterialProps>> g_materials;

void fillTables()
{
    const float pi = 3.1415927f;
    for (int i = 0; i < 360; ++i) {
        const float a = float(i) * pi / 180.0f;
        g_cos[i] = std::cos(a);
        g_sin[i] = std::sin(a);
    }
    g_tablesReady = true;
}

// Fills the tables on first use, so fxCos and fxSin work even before fxUtlInit. Angles are not
// reduced: -1 and -90 both read entry 359, and 360 and 450 both read entry 0, so callers keep to
// one turn.
int tableIndex(int32_t degrees)
{
    if (!g_tablesReady)
        fillTables();
    if (degrees < 0)
        return 359;
    if (degrees >= 360)
        return 0;
    return degrees;
}

// Which of the three segments now falls in and its fraction; times are integers so the
// fraction keeps single milliseconds however long the clock has run.
float keyAt(const FxKeyTimes& k, const float* keys, int stride)
{
    const int32_t now = fxNow();
    // Stays 3 when no key time lies ahead, and the last key is then held. Otherwise the first time
    // still ahead ends the segment.
    int seg = 3;
    for (int i = 1; i <= 3; ++i)
        if (fxMsSince(now, k.t[i]) < 0) {
            seg = i - 1;
            break;
        }
    if (seg == 3)
        return keys[3 * stride];
    const int32_t span = fxMsSince(k.t[seg + 1], k.t[seg]);
    // With times 0, 400, 4400 and 6400 and now at 2400, the segment is 1 and f is 2000 / 4000 =
    // 0.5, so keys 1 and 0.5 give 0.75. Two equal times give 0 rather than a division by zero.
    const float f = span == 0 ? 0.0f : float(fxMsSince(now, k.t[seg])) / float(span);
    // Key n of a component lies at n * stride; the caller has already moved keys to the component
    // it wants.
    const float a = keys[seg * stride], b = keys[(seg + 1) * stride];
    return a + (b - a) * f;
}

float seconds(int32_t lastUpdate) { return float(fxMsSince(fxNow(), lastUpdate)) * 0.001f; }
} // namespace

// Every node reached through chain, child and sibling gets the same matrix, so the links must not
// lead back to a node already visited.
void fxSetNodeMatrix(OBJECT* node, const float m[16])
{
    // Chains are walked in a loop and children recursively, as deep as the model goes.
    for (OBJECT* n = node; n; n = n->chain) {
        std::memcpy(n->matrix, m, sizeof n->matrix);
        if (n->child)
            fxSetNodeMatrix(n->child, m);
        if (n->sibling)
            fxSetNodeMatrix(n->sibling, m);
    }
}

// Walks down first children only, never siblings, to the first object with none of the three
// flags. Null when the chain runs out.
OBJECT* fxUsableObject(OBJECT* object)
{
    for (OBJECT* o = object; o; o = o->child) {
        // Asked before the flags are read, so an object that is no longer registered is not looked
        // into; one such object ends the search.
        if (!obIsRegistered(o))
            return nullptr;
        if (!(o->flags & (0x20000000u | 0x40000000u | 0x80000000u)))
            return o;
    }
    return nullptr;
}

// Uses only the rotation part of the matrix, since a direction must not pick up the translation.
// With a null argument out is left as it was.
void fxNodeDirection(const FxFirePointNode* node, const float* m, Vec3f* out)
{
    if (!node || !m || !out)
        return;
    const float* d = node->direction;
    *out = {d[0] * m[0] + d[1] * m[4] + d[2] * m[8], d[0] * m[1] + d[1] * m[5] + d[2] * m[9],
            d[0] * m[2] + d[1] * m[6] + d[2] * m[10]};
}

void fxNodePointToWorld(const FxFirePointNode* node, const float* m, Vec3d* out)
{
    if (!node || !m || !out)
        return;
    // Worked out in doubles up to the world position, as a float would lose small steps far from
    // the world origin.
    Vec3d r;
    matTransformPointd(&r, Vec3d{node->point[0], node->point[1], node->point[2]}, m);
    renderToWorldD(out, r);
}

void fxAnchorPosition(const FxFirePointNode* anchor, const float* objectMatrix, double out[3])
{
    if (!anchor || !objectMatrix || !out)
        return;
    Vec3d w;
    fxNodePointToWorld(anchor, objectMatrix, &w);
    out[0] = w.x;
    out[1] = w.y;
    out[2] = w.z;
}

float fxKeyScalar(const FxKeyTimes& times, const float keys[4]) { return keyAt(times, keys, 1); }

// The keys are four groups of red, green, blue and alpha, hence the stride of 4: green of key 2 is
// keys[9]. fxKeyAlpha reads the fourth value of the same groups.
void fxKeyColor(const FxKeyTimes& times, const float keys[16], float* r, float* g, float* b)
{
    *r = keyAt(times, keys + 0, 4);
    *g = keyAt(times, keys + 1, 4);
    *b = keyAt(times, keys + 2, 4);
}

void fxKeyAlpha(const FxKeyTimes& times, const float keys[16], float* a) { *a = keyAt(times, keys + 3, 4); }

void fxKeyVector(const FxKeyTimes& times, const float keys[12], float out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = keyAt(times, keys + i, 3);
}

void fxApplyDrag(float v[3], float drag, int32_t lastUpdate)
{
    const float dt = seconds(lastUpdate);
    const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float f = std::exp(-drag * dt);
    // A velocity close to zero is left alone, which avoids dividing zero by zero.
    if (speed > 1e-5f || speed < -1e-5f)
        for (int i = 0; i < 3; ++i)
            v[i] = f * speed * v[i] / speed;
}

void fxIntegrate(float v[3], double p[3], int32_t lastUpdate, uint32_t flags)
{
    const float dt = seconds(lastUpdate);
    const float g = dt * 9.8f;
    // The rise is added before the move and the fall taken off after it. With a step of 0.1 s, a
    // rising particle already moves with the extra 0.98, while a falling one feels it from the
    // next step.
    if (flags & FXIF_RISE)
        v[2] += g;
    float wx, wy;
    fxGetWind(&wx, &wy);
    // Wind shifts the position but is not added to the velocity, so it does not build up from step
    // to step.
    p[0] += double((v[0] + wx) * dt);
    p[1] += double((v[1] + wy) * dt);
    p[2] += double(v[2] * dt);
    if (flags & FXIF_FALL)
        v[2] -= g;
}

// Looks straight down from a render-frame point and gives the world position one unit below the
// surface found. Returns 0 and leaves ground alone when there is nothing below.
int fxGroundBelow(const Vec3f& r, Vec3d* ground)
{
    if (!ground)
        return 0;
    // Down is +z in the render frame, so the segment ends 10000 units below the start.
    const float seg[6] = {r.x, r.y, r.z, r.x, r.y, r.z + 10000.0f};
    Vec3f hit{r.x, r.y, 0};
    bool found = false;
    // The objects round the own vehicle (a bridge, a deck, a roof) before the terrain: the
    // nearest hit that faces the segment.
    if (const OwnVehicleState* own = persGetOwnVehicle(); own && own->nearCount > 0) {
        constexpr int kMost = 32;
        // The collector is told of 32 places; the array has TRNCD_RESERVE more behind them.
        trncdSegmentHit hits[kMost + TRNCD_RESERVE];
        int places = kMost;
        // Nearest first, as the collection sorts them.
        const int n = trncdCollectSegmentHits(hits, &places, own->nearObjects, own->nearCount, seg, seg + 3,
                                              TRNCD_ALL, 0);
        for (int i = 0; i < n && !found; ++i)
            if (hits[i].solid > 0.5f) {
                hit = Vec3f{hits[i].point[0], hits[i].point[1], hits[i].point[2]};
                found = true;
            }
    }
    // The terrain check supplies only the height, so x and y keep the start values given to hit
    // above.
    if (!found && !trncdCheckTerrainDown(seg, &hit.z))
        return 0;
    Vec3d w;
    renderToWorld(&w, hit);
    w.z -= 1.0;
    *ground = w;
    return 1;
}

float fxCos(int32_t degrees) { return g_cos[tableIndex(degrees)]; }
float fxSin(int32_t degrees) { return g_sin[tableIndex(degrees)]; }

// A negative index or absent effect data leaves out untouched, so the caller should fill it first.
// fxAtlasRectByName instead falls back to the whole texture.
void fxAtlasRect(AtlasRect* out, int32_t index)
{
    const DataFx* d = fxGetDataFx();
    if (out && d && index >= 0)
        d->getAtlasRect(index, out);
}

void fxAtlasRectByName(AtlasRect* out, const char* name)
{
    if (!out)
        return;
    const DataFx* d = fxGetDataFx();
    if (!d || !name || !d->getAtlasRectByName(out, name))
        *out = AtlasRect{0, 0, 1, 1};
}

void fxBindAtlasTexture()
{
    const DataFx* d = fxGetDataFx();
    oglSelectTexture(0, d ? d->atlasTexture : -1);
}

void fxWorldToRender(Vec3f* out, const Vec3d& world) { worldToRender(out, world); }

// Squared to spare the root, so compare it with squared limits.
float fxEyeDistanceSq(const Vec3f& p)
{
    const Vec3f e = camEyePosition();
    const float dx = p.x - e.x, dy = p.y - e.y, dz = p.z - e.z;
    return dx * dx + dy * dy + dz * dz;
}

int fxVehicleVelocity(const Vehicle* vehicle, double out[3])
{
    if (!vehicle || !out)
        return 0;
    // A vehicle with its own control block takes its velocity from there and not from the vehicle
    // record.
    const double* v = vehicle->ownControl ? vehicle->ownControl->velocity : vehicle->velocity;
    for (int i = 0; i < 3; ++i)
        out[i] = v[i];
    return 0;
}

// Builds plain triangles without indices, two per cell: 3 by 3 points make 4 cells and 24
// vertices. The array is made with new[] and passes to the holder of out. On a refused size the
// result is 0 and out is unchanged.
int fxBuildGridMesh(int columns, int rows, float width, float height, float u0, float v0, float u1, float v1,
                    FxGridMesh* out)
{
    // At least 2 each way keeps the divisors cx and cy above zero, and 4096 keeps the vertex
    // count, about 100 million at most, within an int.
    if (!out || columns < 2 || rows < 2 || columns > 4096 || rows > 4096)
        return 0;
    const int count = 6 * (columns - 1) * (rows - 1);
    FxGridVertex* verts = new FxGridVertex[size_t(count)]();
    const float cx = float(columns - 1), cy = float(rows - 1);
    int k = 0;
    auto put = [&](int j, int i) {
        FxGridVertex& v = verts[k++];
        v.x = float(j) * width / cx;
        v.y = float(i) * height / cy;
        v.u = u0 + float(j) * (u1 - u0) / cx;
        v.v = v0 + float(i) * (v1 - v0) / cy;
        v.colour = 0xFFFFFFFFu;
        v.specular = 0xFF000000u;
    };
    for (int i = 0; i < rows - 1; ++i)
        for (int j = 0; j < columns - 1; ++j) {
            // Both triangles share the diagonal from (j, i + 1) to (j + 1, i) and wind the same
            // way, so culling treats them alike.
            put(j, i);
            put(j, i + 1);
            put(j + 1, i);
            put(j, i + 1);
            put(j + 1, i + 1);
            put(j + 1, i);
        }
    out->vertices = verts;
    out->count = count;
    return count;
}

void fxGetWind(float* x, float* y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}

// ---------------------------------------------------------------- materials

namespace {
bool named(xmlNodePtr n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && n->name && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

std::string text(xmlNodePtr n)
{
    // libxml2 returns an allocated copy that has to go back through xmlFree, so it is copied into
    // a string first.
    xmlChar* t = xmlNodeGetContent(n);
    std::string s = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return s;
}

// A material without a name is skipped and unknown child elements are ignored. Text that is not a
// number reads as 0.
void readMaterial(xmlNodePtr m)
{
    xmlChar* name = xmlGetProp(m, reinterpret_cast<const xmlChar*>("name"));
    if (!name)
        return;
    auto p = std::make_unique<MaterialProps>();
    p->name = reinterpret_cast<const char*>(name);
    xmlFree(name);
    for (xmlNodePtr c = m->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE)
            continue;
        const std::string v = text(c);
        if (named(c, "sound1"))
            p->sound1 = v;
        else if (named(c, "sound2"))
            p->sound2 = v;
        else if (named(c, "sound3"))
            p->sound3 = v;
        else if (named(c, "minvolume"))
            p->minvolume = float(std::strtod(v.c_str(), nullptr));
        else if (named(c, "maxvolumeenergy"))
            p->maxvolumeenergy = float(std::strtod(v.c_str(), nullptr));
        else if (named(c, "bullettype"))
            p->bullettype = int32_t(std::strtol(v.c_str(), nullptr, 10));
        else if (named(c, "bulleteffectname"))
            p->bulleteffectname = v;
    }
    const std::string key = p->name;
    // A later material of the same name replaces the earlier one and frees it, along with any
    // strings handed out from it.
    g_materials[key] = std::move(p);
}

const MaterialProps* findMaterial(const char* name)
{
    if (!name)
        return nullptr;
    auto it = g_materials.find(name);
    return it == g_materials.end() ? nullptr : it->second.get();
}
} // namespace

// A file that cannot be parsed still gives 1, and lookups then find no material. Only a document
// without a root element gives 0. Either way the loader's input is cleaned up again.
int fxUtlInit(const char* path)
{
    fillTables();
    xmlLoaderRegisterInput();
    int result = 1;
    if (xmlDocPtr doc = xmlLoaderParseFile(path ? path : "fx/xml/materialprops.xml", XMLLoader::kDefaultOptions)) {
        xmlNodePtr root = xmlDocGetRootElement(doc);
        if (!root) {
            dbgMessage(1, 1, "[fxUtlInit] **FAILED** to load material file.");
            result = 0;
        } else if (named(root, "MATERIALPROPS")) {
            for (xmlNodePtr c = root->children; c; c = c->next)
                if (named(c, "material"))
                    readMaterial(c);
        }
        xmlFreeDoc(doc);
    }
    xmlLoaderCleanupInput();
    return result;
}

void fxUtlKill() { g_materials.clear(); }

// The sound pointer belongs to the material and lasts until fxUtlKill or a reload replaces it; the
// string may be empty. For an unknown name the result is 0 and the outputs are untouched.
int fxMaterialRandomSound(const char* name, const char** sound, float* minVolume, float* maxVolumeEnergy)
{
    const MaterialProps* m = findMaterial(name);
    if (!m)
        return 0;
    const int r = int16_t(persRandomShort());
    // The random value can be negative, so its size is taken before the remainder: -7 gives 7 % 3
    // = 1 and so sound2.
    const int k = std::abs(r) % 3;
    if (sound)
        *sound = (k == 0 ? m->sound1 : k == 1 ? m->sound2 : m->sound3).c_str();
    if (minVolume)
        *minVolume = m->minvolume;
    if (maxVolumeEnergy)
        *maxVolumeEnergy = m->maxvolumeenergy;
    return 1;
}

bool fxMaterialHasSounds(const char* name)
{
    const MaterialProps* m = findMaterial(name);
    return m && !(m->sound1.empty() && m->sound2.empty() && m->sound3.empty());
}

// Null both for an unknown material and for one that names no effect.
const char* fxMaterialBulletEffect(const char* name)
{
    const MaterialProps* m = findMaterial(name);
    return m && !m->bulleteffectname.empty() ? m->bulleteffectname.c_str() : nullptr;
}

int fxMaterialBulletType(const char* name)
{
    const MaterialProps* m = findMaterial(name);
    return m ? m->bullettype : -1;
}

// ---------------------------------------------------------------- explosions by size

const char* fxExplosionName(double charge, bool water)
{
    // Tested from the largest down, and a charge equal to a limit falls into the smaller class.
    // The limits over water are lower: 2e7 is a medium explosion there but a small one on land.
    if (charge > (water ? 3.8e7 : 3e8))
        return water ? "water_genericlargeexplosion" : "genericlargeexplosion";
    if (charge > (water ? 1e7 : 1e8))
        return water ? "water_genericmediumexplosion" : "genericmediumexplosion";
    if (charge > (water ? 1e5 : 1e6))
        return water ? "water_genericsmallexplosion" : "genericsmallexplosion";
    return water ? "water_smallcannon" : "smallcannon";
}

TransformEffect* fxSpawnPlacedEffect(const char* name, const Vec3f& vector, const double position[3])
{
    if (!position || !name)
        return nullptr;
    TransformEffect* g = fxSpawnEffect(name, vector, 0, nullptr);
    if (!g)
        return nullptr;
    fxSetEffectState(g, 1);
    // The group is flagged for release when done, so a caller may ignore the returned pointer.
    fxSetEffectFlags(g, FXG_RELEASE_WHEN_DONE);
    // The group's matrix is in the world frame, z up (as a render-frame placement becomes): a
    // negated height put every placed effect as far below the ground as it stood above it.
    double m[16];
    matIdentity4x4d(m);
    matSetTranslation4x4d(m, position[0], position[1], position[2]);
    fxSetEffectPosition(g, m);
    return g;
}

namespace {
// Returns 1 even when no effect of that name could be spawned.
int explode(const double position[3], double charge, bool water)
{
    fxSpawnPlacedEffect(fxExplosionName(charge, water), Vec3f{0, 0, -1}, position);
    return 1;
}
} // namespace

int fxExplosionLand(const double position[3], double charge) { return explode(position, charge, false); }
int fxExplosionWater(const double position[3], double charge) { return explode(position, charge, true); }
int fxDamageParticle(const double*, const float*, float, double) { return 1; }
