// Binding the shadow maps for receivers: the fixed-function receiver pass and the material path.
#include "render/shadow.h"

#include "core/mat.h"
#include "core/world.h"
#include "fx/fx.h"
#include "render/glsl.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"
#include "render/scn_entity.h"
#include "render/texture.h"
#include "render/uniform.h"
#include "script/scenario.h"
#include "world/ob.h"

#include <GL/glew.h>

#include <cstring>

namespace {

// Puts the finished shadow maps on the texture units for the code that draws receivers. In the
// fixed-function path beginReceive inverts the camera view and derives the receiver matrices, the
// bind calls pick maps for one object or position, and endReceive resets the units; they share
// inverseCameraView, receiverUnit and boundTile, so that order matters. The material path writes
// into an oglMaterial's slots instead. Outside scenario mode the tile is found by lookupTile, and
// blankMap fills a unit that has no shadow to show.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr uint32_t kCasterBits = 0x200000u | OBJECT2_SHADOWCASTER;
constexpr float kObjectMapDepth = 800.0f;

bool scenarioMode() { return ScenarioManager::GetInstance()->IsActive(); }

float ambient(float clear) { return fxIsOvercast() ? 0.75f : clear; }

// A texture may have no GL name until it is applied, so apply(0) is tried once and the name read
// again; 0 comes back for a null texture or when there is still no name.
uint32_t glNameOf(Texture2D* t)
{
    if (!t)
        return 0;
    const Texture::TextureObject* o = t->getTextureObject(0);
    if (!o || !o->name()) {
        t->apply(0);
        o = t->getTextureObject(0);
    }
    return o ? o->name() : 0;
}

// Rigid inverse: transposed rotation, translation -t R^T.
void rigidInverse(float out[16], const float m[16])
{
    // Built in a local array first, so out may be the same array as m. Holds for rotation and
    // translation alone: with a scale in m the transpose would no longer be the inverse. An
    // unrotated m with translation (5, 0, 0) gives (-5, 0, 0).
    float r[16];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[4 * i + j] = m[4 * j + i];
    r[3] = r[7] = r[11] = 0.0f;
    for (int j = 0; j < 3; ++j)
        r[12 + j] = -(m[12] * r[j] + m[13] * r[4 + j] + m[14] * r[8 + j]);
    r[15] = 1.0f;
    memcpy(out, r, sizeof r);
}

void setAmbient(glslProgram* program, const char* name, float value)
{
    if (!program)
        return;
    if (Uniform* u = program->findUniform(name))
        u->setVec3(value, value, value);
}

} // namespace

// Leaves the given unit active. A null matrix loads the identity, so the matrix of an earlier
// receiver can't linger on the unit.
void ShadowMap::bindUnit(int unit, Texture2D* map, const float* matrix)
{
    oglSetActiveTextureUnit(unit);
    oglBindTexture(GL_TEXTURE_2D);
    oglBindActiveTexture(glNameOf(map), GL_TEXTURE_2D);
    oglSetTextureMatrix(matrix ? matrix : kIdentity);
}

// Supercell and cell must both agree, since a cell number is counted within its supercell. A
// result of -1 without fail means that no tile matches but the object map is active: the caller
// binds the blank map for the tile and can still use the object map.
int ShadowMap::lookupTile(double x, double y, bool* fail) const
{
    *fail = false;
    int32_t sx, sy, cy, cx;
    worldCellIndex(Vec3d{x, y, 0.0}, &sx, &sy, &cy, &cx);
    for (int i = 0; i < 4; ++i) {
        const ShadowTile& t = tiles[i];
        if (t.superX == sx && t.superY == sy && t.cellX == cx && t.cellY == cy) {
            if (t.ready || objectActive)
                return i;
            *fail = true;
            return -1;
        }
    }
    if (!objectActive)
        *fail = true;
    return -1;
}

void ShadowMap::beginReceive()
{
    if (!enabled)
        return;
    oglSetWorldMatrix(kIdentity);
    if (shadowProgram) {
        shadowProgram->apply();
        setAmbient(shadowProgram, "ambient", ambient(0.5f));
        shadowProgram->applyUniforms();
    }
    // Needed in scenario mode too, where bindObjectReceiver multiplies it with
    // singleTextureMatrix, so it is computed before the early return.
    rigidInverse(inverseCameraView, oglGetViewMatrix());
    if (scenarioMode())
        return;
    for (ShadowTile& t : tiles)
        if (t.ready)
            oglMultiplyMatrix(t.receiverMatrix, inverseCameraView, t.textureMatrix);
    if (objectActive)
        oglMultiplyMatrix(objectReceiverMatrix, inverseCameraView, objectTextureMatrix);
    // Makes the first bind after this one load its maps: with the object map idle a successful
    // lookup gives 0 to 3, never -1.
    boundTile = -1;
}

bool ShadowMap::bindObjectReceiver(OBJECT* object)
{
    if (scenarioMode()) {
        if (object) {
            float m[16];
            memcpy(m, object->matrix, sizeof m);
            m[14] += -0.025f;
            oglSetWorldMatrix(m);
        }
        if (!singleValid && !objectActive)
            return true;
        float single[16];
        oglMultiplyMatrix(single, inverseCameraView, singleTextureMatrix);
        bindUnit(receiverUnit, singleValid ? singleMap.get() : blankMap.get(), singleValid ? single : nullptr);
        bindUnit(receiverUnit + 1, blankMap.get(), nullptr);
        return true;
    }
    // Nothing to read the bounds of: skipped.
    if (!object)
        return false;
    // The centre of the object's sphere, not its origin, decides the tile. It goes through the
    // object matrix and then to world coordinates, which lookupTile expects.
    const float* m = object->matrix;
    const float* s = object->sphereCentre;
    const Vec3f local = {m[0] * s[0] + m[4] * s[1] + m[8] * s[2] + m[12], m[1] * s[0] + m[5] * s[1] + m[9] * s[2] + m[13],
                         m[2] * s[0] + m[6] * s[1] + m[10] * s[2] + m[14]};
    Vec3d world;
    renderToWorld(&world, local);
    bool fail;
    const int match = lookupTile(world.x, world.y, &fail);
    if (fail)
        return false;
    oglSetWorldMatrix(object->matrix);
    // With the object map idle, an unchanged tile means both units already hold the right maps.
    // With it active they are bound again for every object, as the second map depends on
    // viewDepth.
    if (match != boundTile || objectActive) {
        boundTile = match;
        if (match >= 0)
            bindUnit(receiverUnit, tiles[match].map.get(), tiles[match].receiverMatrix);
        else
            bindUnit(receiverUnit, blankMap.get(), nullptr);
        if (objectActive && object->viewDepth <= kObjectMapDepth)
            bindUnit(receiverUnit + 1, objectMap.get(), objectReceiverMatrix);
        else
            bindUnit(receiverUnit + 1, blankMap.get(), nullptr);
    }
    // Casters, and the parts of a caster, don't shadow themselves.
    if ((object->flags2 & kCasterBits) || (object->parent && (object->parent->flags2 & kCasterBits))) {
        // The tile's tree shadows stay on the first unit. Resetting boundTile makes the next
        // receiver bind again instead of inheriting the blank map.
        bindUnit(receiverUnit + 1, blankMap.get(), nullptr);
        boundTile = -1;
    }
    return true;
}

bool ShadowMap::bindPositionReceiver(float x, float y, float z, uint32_t flags)
{
    if (scenarioMode())
        return false;
    Vec3d world = {x, y, z};
    worldAddOrigin(&world);
    bool fail;
    const int match = lookupTile(world.x, world.y, &fail);
    if (fail)
        return false;
    if (match != boundTile || objectActive) {
        boundTile = match;
        if (match >= 0)
            bindUnit(receiverUnit, tiles[match].map.get(), tiles[match].receiverMatrix);
        else
            bindUnit(receiverUnit, blankMap.get(), nullptr);
        bindUnit(receiverUnit + 1, objectActive ? objectMap.get() : blankMap.get(),
                 objectActive ? objectReceiverMatrix : nullptr);
    }
    if (flags & 0x80) {
        bindUnit(receiverUnit + 1, blankMap.get(), nullptr);
        boundTile = -1;
    }
    return true;
}

void ShadowMap::endReceive(int unit)
{
    scnNotifyDraw(SCN_DRAW_SHADOW_END, nullptr, unit);
    if (!enabled)
        return;
    oglUseNoProgram();
    // Clears the pair that bindUnit filled, provided unit equals the receiverUnit used there; with
    // unit 7 the loop stops after one pass.
    for (int u = unit; u <= unit + 1 && u < 8; ++u) {
        oglSetActiveTextureUnit(u);
        oglSetTextureMatrix(kIdentity);
        oglUnbindTexture();
    }
    oglSetWorldMatrix(kIdentity);
    oglSetActiveTextureUnit(0);
}

bool ShadowMap::applyMaterial(oglMaterial* material, int unit)
{
    scnNotifyDraw(SCN_DRAW_SHADOW_APPLY, nullptr, unit);
    if (!material || unit < 0 || (!singleValid && !objectActive))
        return true;
    oglSetActiveTextureUnit(unit);
    if (singleValid && enabled) {
        material->setTextureObject(unsigned(unit), singleMap.get());
        const float* view = oglGetViewMatrix();
        float inverse[16];
        // A last column of 0, 0, 0, 1 allows the affine inverse; other views take the general one.
        // If the inversion fails the identity stands in, so m is never built from unset values.
        const bool affine = view[3] == 0.0f && view[7] == 0.0f && view[11] == 0.0f && view[15] == 1.0f;
        if (!(affine ? matInvertAffine4x4f(inverse, view) : matInvertGeneral4x4f(inverse, view)))
            memcpy(inverse, kIdentity, sizeof inverse);
        float m[16];
        oglMultiplyMatrix(m, inverse, singleTextureMatrix);
        oglSetTextureMatrix(m);
    } else {
        material->setTextureObject(unsigned(unit), blankMap.get());
    }
    setAmbient(material->getProgram(), "shadowambient", ambient(0.7f));
    return true;
}

// The height is ignored. The tile matrix used here is the one beginReceive computed, whereas the
// object matrix is derived from the current view.
bool ShadowMap::bindMaterialAt(oglMaterial* material, double x, double y, double, int unit)
{
    if (!material || unit < 0)
        return false;
    bool fail;
    const int match = lookupTile(x, y, &fail);
    // lookupTile reports both causes of failure alike, so the cells are compared again below to
    // tell them apart.
    if (fail && match < 0 && !objectActive) {
        // A matching tile that isn't ready: skip; no tile at all: the blank map on both units.
        bool onTile = false;
        int32_t sx, sy, cy, cx;
        worldCellIndex(Vec3d{x, y, 0.0}, &sx, &sy, &cy, &cx);
        for (const ShadowTile& t : tiles)
            onTile = onTile || (t.superX == sx && t.superY == sy && t.cellX == cx && t.cellY == cy);
        if (onTile)
            return false;
        material->setTextureObject(unsigned(unit), blankMap.get());
        material->setTextureObject(unsigned(unit) + 1, blankMap.get());
        for (int u = unit; u <= unit + 1; ++u) {
            oglSetActiveTextureUnit(u);
            oglSetTextureMatrix(kIdentity);
        }
        return true;
    }
    oglSetActiveTextureUnit(unit);
    if (match >= 0) {
        material->setTextureObject(unsigned(unit), tiles[match].map.get());
        oglSetTextureMatrix(tiles[match].receiverMatrix);
    } else {
        material->setTextureObject(unsigned(unit), blankMap.get());
    }
    oglSetActiveTextureUnit(unit + 1);
    oglBindTexture(GL_TEXTURE_2D);
    if (objectActive) {
        float inverse[16], m[16];
        rigidInverse(inverse, oglGetViewMatrix());
        oglMultiplyMatrix(m, inverse, objectTextureMatrix);
        oglSetTextureMatrix(m);
        material->setTextureObject(unsigned(unit) + 1, objectMap.get());
    } else {
        material->setTextureObject(unsigned(unit) + 1, blankMap.get());
    }
    setAmbient(material->getProgram(), "shadowambient", ambient(0.5f));
    return true;
}
