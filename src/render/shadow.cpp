// Shadow-map targets and the three depth passes (tree tiles, object map, single map).
#include "render/shadow.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/world.h"
#include "hud/pers.h"
#include "ml/ownstate.h"
#include "phys/phys.h"
#include "phys/physspace.h"
#include "render/framebuffer.h"
#include "render/frustum.h"
#include "render/glsl.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/scn.h"
#include "render/texture.h"
#include "script/scenario.h"
#include "ui/ui.h"
#include "vegetation/atf.h"
#include "world/light.h"
#include "world/ob.h"
#include "world/trn.h"
#include "world/trncd.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>

// Read against the SCN_RECEIVE_ bits, 53 is 0x35: vehicles (0x4), the late pass (0x10) and
// characters (0x20) are on, structures (0x2) are off.
int shadowReceivers = 53;

namespace {

// Holds one reference, taken in instance() and given back in release().
ShadowMap* g_instance;
ShadowTreeDraw g_tileTrees = atfDrawShadowBillboards;
// Null makes renderSingle fall back to atfDrawTrees.
ShadowTreeDraw g_singleTrees = nullptr;

// Half the side of the square each map covers, in world units: 800 across for a tree tile, 40 for
// the object map, 128 for the single map.
constexpr float kTileHalf = 400.0f;
constexpr float kObjectHalf = 20.0f;
constexpr float kSingleHalf = 64.0f;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Appended after view and projection, it takes clip coordinates from -1..1 to texture coordinates
// 0..1: -1 gives 0, 0 gives 0.5 and 1 gives 1. The shift sits in elements 12 to 14.
const float kBias[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};

// Decides which maps are in use: the single map in scenario mode, the tree tiles and the object
// map otherwise.
bool scenarioMode() { return ScenarioManager::GetInstance()->IsActive(); }

// An eye offset of exactly zero on all three axes counts as a camera not set yet, and the tile and
// object passes are skipped.
bool cameraPlaced()
{
    const CamViewPoint& v = camGetViewPoint();
    return !(v.eyeOffset.x == 0.0f && v.eyeOffset.y == 0.0f && v.eyeOffset.z == 0.0f);
}

// The own vehicle once it is set up.
const OwnVehicleState* spawnedVehicle()
{
    const OwnVehicleState* v = persGetOwnVehicle();
    return v && v->spawnTime != 0 ? v : nullptr;
}

// A depth texture with comparison: sampling gives the lit fraction, 1 outside the map.
RefPtr<Texture2D> makeDepthMap(int width, int height, int32_t internalFormat)
{
    RefPtr<Texture2D> t(new Texture2D);
    t->setTextureSize(width, height);
    t->setInternalFormat(internalFormat);
    t->setSourceFormat(GL_DEPTH_COMPONENT);
    t->setSourceType(GL_FLOAT);
    t->setWrap(Texture::WRAP_S, GL_CLAMP_TO_BORDER);
    t->setWrap(Texture::WRAP_T, GL_CLAMP_TO_BORDER);
    t->setFilter(Texture::MIN_FILTER, GL_LINEAR);
    t->setFilter(Texture::MAG_FILTER, GL_LINEAR);
    // glTexParameter acts on the bound texture, so these settings depend on apply(0) having bound
    // it.
    if (oglIsDeviceUp() && t->apply(0)) {
        // A border depth of 1 passes the GL_LEQUAL comparison for every reference depth up to 1,
        // which is what makes points beside the map lit.
        static const float border[4] = {1, 1, 1, 1};
        glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        // This parameter exists only in the compatibility profile. GL_LUMINANCE spreads the
        // comparison result over red, green and blue.
        if (oglIsLegacyProfile())
            glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        oglUnbindTexture();
    }
    return t;
}

// Depth is the only attachment. unbindTarget recognises these targets by their attachment count of
// 1.
RefPtr<FrameBufferObject> makeTarget(Texture2D* depth)
{
    RefPtr<FrameBufferObject> f(new FrameBufferObject);
    f->setAttachment(FrameBufferObject::DEPTH, depth);
    return f;
}

// Binds the window again; a depth-only target leaves draw and read buffers at GL_BACK.
void unbindTarget(FrameBufferObject* target)
{
    fboBindDefault();
    if (target && target->attachmentCount() == 1) {
        const FrameBufferAttachment* a = target->attachment(FrameBufferObject::DEPTH);
        if (a && a->texture && oglIsDeviceUp()) {
            glDrawBuffer(GL_BACK);
            glReadBuffer(GL_BACK);
        }
    }
}

void clearTarget(FrameBufferObject* target, int width, int height)
{
    if (!target || !oglIsDeviceUp() || !target->bind())
        return;
    // The viewport stays at the target's size afterwards, so callers follow with
    // oglRestoreViewport.
    oglSetViewport(0, 0, width, height);
    oglClear(2);
    unbindTarget(target);
}

// Top-down look-at: eye above the target, up = view direction x (1, 0, 0).
void lookDown(float out[16], const float eye[3], const float target[3])
{
    float dir[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    vec3Normalize(dir);
    // In render space a smaller z is higher, so looking straight down gives dir (0, 0, 1) and up
    // (0, 1, 0).
    const float up[3] = {0.0f, dir[2], -dir[1]};
    oglLookAt(out, eye, target, up, nullptr);
}

struct SavedCamera {
    CamViewPoint view;
    int32_t normalMaps;
};

} // namespace

// Returns the length from before scaling. A zero vector is left as it is and returns 0, which
// avoids a division by zero.
float vec3Normalize(float v[3])
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0.0f) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return len;
}

// Null for tiles restores the billboard drawing. Null for single is kept and lets renderSingle
// choose atfDrawTrees.
void shadowSetTreeDraw(ShadowTreeDraw tiles, ShadowTreeDraw single)
{
    g_tileTrees = tiles ? tiles : atfDrawShadowBillboards;
    g_singleTrees = single;
}

ShadowTile::ShadowTile()
{
    for (float* m : {textureMatrix, view, projection, receiverMatrix})
        memcpy(m, kIdentity, sizeof kIdentity);
}

// ---------------------------------------------------------------- life cycle

ShadowMap* ShadowMap::instance()
{
    if (!g_instance) {
        g_instance = new ShadowMap;
        g_instance->ref();
    }
    return g_instance;
}

void ShadowMap::releaseInstance()
{
    // Tests the pointer rather than calling instance(), which would create a shadow map just to
    // release it.
    if (g_instance)
        g_instance->release();
}

ShadowMap::ShadowMap()
{
    for (float* m : {lightView, lightProjection, singleTextureMatrix, savedCameraView, objectTextureMatrix, objectView,
                     objectProjection, objectReceiverMatrix, inverseCameraView})
        memcpy(m, kIdentity, sizeof kIdentity);
}

// Covers an object that is destroyed without release(), so that instance() doesn't hand out a
// dangling pointer.
ShadowMap::~ShadowMap()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void ShadowMap::setPolygonOffset(float factor, float units)
{
    polygonOffsetFactor = factor;
    polygonOffsetUnits = units;
}

void ShadowMap::createTargets()
{
    // The new single map holds no picture yet, so isActive must not report it in scenario mode.
    singleValid = 0;
    memset(singleCentre, 0, sizeof singleCentre);
    const int32_t singleFormat = oglHasDepthBufferFloat() ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT24;
    singleMap = makeDepthMap(mapWidth, mapHeight, singleFormat);
    singleTarget = makeTarget(singleMap.get());
    blankMap = makeDepthMap(4, 4, GL_DEPTH_COMPONENT);
    {
        // The framebuffer is needed only for this one clear and goes at the end of the block.
        // blankMap keeps the texture alive, and none of the three passes draws into it.
        RefPtr<FrameBufferObject> blank = makeTarget(blankMap.get());
        clearTarget(blank.get(), 4, 4);
    }
    // clearTarget has left a 4 by 4 viewport behind.
    oglRestoreViewport();
    // Outside the legacy profile the tile and object targets stay as they were, normally null.
    // renderTreeTiles and setupObjectPass test for that before drawing.
    if (!oglIsLegacyProfile())
        return;
    for (ShadowTile& t : tiles) {
        t.ready = 0;
        t.cellX = t.cellY = t.superX = t.superY = -1;
        memcpy(t.textureMatrix, kIdentity, sizeof kIdentity);
        t.map = makeDepthMap(mapWidth, mapHeight, GL_DEPTH_COMPONENT);
        t.target = makeTarget(t.map.get());
    }
    objectActive = 0;
    memset(objectCentre, 0, sizeof objectCentre);
    memcpy(objectTextureMatrix, kIdentity, sizeof kIdentity);
    objectMap = makeDepthMap(objectMapWidth, objectMapHeight, GL_DEPTH_COMPONENT);
    objectTarget = makeTarget(objectMap.get());
    oglRestoreViewport();
    // Looked up by name, so the shader definitions must have been read before this call for the
    // program to be found.
    shadowProgram = OpenGLShader::instance().findProgram("shadow");
}

void ShadowMap::release()
{
    // Only this object's references: a target someone else still holds stays valid for them.
    for (ShadowTile& t : tiles) {
        t.target = nullptr;
        t.map = nullptr;
    }
    objectTarget = nullptr;
    objectMap = nullptr;
    singleTarget = nullptr;
    blankMap = nullptr;
    singleMap = nullptr;
    // The pointer is cleared before unref, which may delete this object, so nothing may touch a
    // member afterwards. A second call finds g_instance changed and doesn't unref again.
    if (g_instance == this) {
        g_instance = nullptr;
        unref();
    }
}

// While not in the game the tiles are drawn anew even if their cells are unchanged.
// renderTreeTiles consumes the flag, so it has to be set again for each forced update.
void ShadowMap::updateForceFlag() { forceTiles = uiInGame() ? 0 : 1; }

bool ShadowMap::isActive() const
{
    if (scenarioMode())
        return singleValid != 0;
    for (const ShadowTile& t : tiles)
        if (t.ready)
            return true;
    return objectActive != 0;
}

// ---------------------------------------------------------------- pass set-up

void ShadowMap::beginPass(FrameBufferObject* target, int width, int height, bool positiveOffset, bool cull)
{
    // Every beginPass needs its endPass, which unlocks and resets the states set here. The set-up
    // methods therefore do all their failing checks before calling it.
    target->bind();
    oglSetViewport(0, 0, width, height);
    oglClear(2);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // A positive offset pushes the stored depth away from the light, a negative one pulls it
    // closer. Only the single map uses the positive one.
    const float sign = positiveOffset ? 1.0f : -1.0f;
    glPolygonOffset(sign * polygonOffsetFactor, sign * polygonOffsetUnits);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_SHADEMODE, GL_FLAT);
    oglSetRenderState(oglRENDERSTATE_COLORWRITEMASK, 0);
    // Locked after being set, so that the drawing code of trees and objects can't replace them
    // during the pass. endPass has to unlock before it writes the normal values.
    for (int s : {oglRENDERSTATE_LIGHTING, oglRENDERSTATE_FOGENABLE, oglRENDERSTATE_SHADEMODE,
                  oglRENDERSTATE_COLORWRITEMASK})
        oglLockRenderState(s, true);
    if (cull)
        oglSetRenderState(oglRENDERSTATE_CULLFACE, GL_BACK);
}

// Top-down passes: the camera culling state follows the pass's view with a 90-degree side test
// whose width at the ground matches the orthographic square.
static void loadTopDownView(const float* projection, const float* view)
{
    oglSetProjectionMatrix(projection);
    // This changes the camera's view point, which is why the tile and object passes save it
    // beforehand and put it back at the end.
    camUpdateShadowView(view);
    oglSetViewMatrix(view);
    frustumSetSideFactors(-1.0f, -1.0f, 1.0f, -1.0f);
    oglLockViewMatrix(1);
    oglLockProjectionMatrix(1);
}

void ShadowMap::endPass(FrameBufferObject* target, bool cull, bool single)
{
    unbindTarget(target);
    oglRestoreViewport();
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
    for (int s : {oglRENDERSTATE_LIGHTING, oglRENDERSTATE_FOGENABLE, oglRENDERSTATE_SHADEMODE,
                  oglRENDERSTATE_COLORWRITEMASK})
        oglLockRenderState(s, false);
    // Fixed values, not the ones from before the pass: lighting and fog are on after every pass.
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetRenderState(oglRENDERSTATE_FOGENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_SHADEMODE, uint32_t(prefAppShademode));
    oglSetRenderState(oglRENDERSTATE_COLORWRITEMASK, 0x01010101);
    if (cull)
        oglSetRenderState(oglRENDERSTATE_CULLFACE, GL_FRONT);
    oglLockViewMatrix(0);
    oglLockProjectionMatrix(0);
    // The single pass replaced only the view matrix and kept the camera's in savedCameraView. The
    // other two passes go back through camSetViewPoint.
    if (single)
        oglSetViewMatrix(savedCameraView);
    // Comes after the unlocking above, since a locked projection could not be replaced.
    gmlpUpdateProjection();
    frustumUpdate(1);
}

// ---------------------------------------------------------------- tree tiles

bool ShadowMap::updateTile(int index)
{
    // True means that the tile has taken a new centre and must be drawn. The caller has to draw it
    // then, because the next call sees the cell as unchanged.
    const OwnVehicleState* v = spawnedVehicle();
    if (!v || index < 0 || index > 3)
        return false;
    // One sample point per tile around the vehicle. At (1000, 500) they are (600, 100), (600,
    // 900), (1400, 900) and (1400, 100), and each tile covers the cell its point falls in.
    static const double kOffsets[4][2] = {{-400, -400}, {-400, 400}, {400, 400}, {400, -400}};
    const Vec3d sample = {v->state.position[0] + kOffsets[index][0], v->state.position[1] + kOffsets[index][1], 0.0};
    int32_t sx, sy, cy, cx;
    worldCellIndex(sample, &sx, &sy, &cy, &cx);
    ShadowTile& t = tiles[index];
    const bool same = t.superX == sx && t.superY == sy && t.cellX == cx && t.cellY == cy;
    // The cell stays the same over many frames of driving, so a tile is redrawn only on a cell
    // change, when forced or during a terrain shift.
    if (!forceTiles && same && !trnIsShiftActive())
        return false;
    const double centreX = cx * WORLD_CELL_SIZE + 400.0 + sx * WORLD_SUPERCELL_SIZE;
    const double centreY = cy * WORLD_CELL_SIZE + 400.0 + sy * WORLD_SUPERCELL_SIZE;
    // Leaves before the new indices are stored, so the tile still counts as changed and is tried
    // again on the next call.
    if (!trnFindLoadedSupercell(sx, sy))
        return false;
    // A vertical line through the cell centre finds the ground height. Where it meets no terrain
    // the height is 0.
    const float seg[6] = {float(centreX), float(centreY), 20000.0f, float(centreX), float(centreY), -20000.0f};
    float ground = 0.0f;
    if (!trncdCheckTerrainDownCell(seg, sx, sy, &ground))
        ground = 0.0f;
    t.superX = sx;
    t.superY = sy;
    t.cellX = cx;
    t.cellY = cy;
    t.centre[0] = float(centreX);
    t.centre[1] = float(centreY);
    t.centre[2] = ground;
    return true;
}

bool ShadowMap::setupTilePass(int index)
{
    ShadowTile& t = tiles[index];
    beginPass(t.target.get(), mapWidth, mapHeight, false, false);
    tileDepthRange = 2.0f * kTileHalf;
    Vec3f ground;
    worldToRender(&ground, Vec3d{t.centre[0], t.centre[1], t.centre[2]});
    const float target[3] = {ground.x, ground.y, ground.z};
    const float eye[3] = {ground.x, ground.y, ground.z - kTileHalf};
    lookDown(t.view, eye, target);
    memcpy(t.projection, kIdentity, sizeof kIdentity);
    // Scales 400 units to 1, so the square's edges land on the edges of the map.
    t.projection[0] = t.projection[5] = 1.0f / kTileHalf;
    // With the term below, a distance z from the eye becomes (z - 1) / 799: 1 gives 0, the ground
    // at 400 gives about 0.5, and 800 gives 1.
    t.projection[10] = 1.0f / (tileDepthRange - 1.0f);
    t.projection[14] = 1.0f / (1.0f - tileDepthRange);
    float vp[16];
    oglMultiplyMatrix(vp, t.view, t.projection);
    // Leads from render space straight to map coordinates: view first, then projection, then bias.
    oglMultiplyMatrix(t.textureMatrix, vp, kBias);
    loadTopDownView(t.projection, t.view);
    return true;
}

void ShadowMap::renderTreeTiles()
{
    if (!enabled)
        return;
    if (scenarioMode()) {
        renderSingle();
        return;
    }
    // Returns before the force flag is consumed, so a forced update waits until the camera is
    // placed.
    if (!cameraPlaced())
        return;
    unsigned mask = 0;
    for (int i = 0; i < 4; ++i)
        if (updateTile(i))
            mask |= 1u << i;
    // Cleared only after all four tiles have read it.
    forceTiles = 0;
    if (!mask || !tiles[0].target)
        return;
    const int32_t normalMaps = prefAppNormalmaps;
    prefAppNormalmaps = 0;
    scnSetRenderPass(SCN_PASS_SHADOW);
    const CamViewPoint saved = camGetViewPoint();
    oglSetWorldMatrix(kIdentity);
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i)))
            continue;
        setupTilePass(i);
        // Set again only if the tree drawing reports that it drew something, so an empty tile
        // doesn't make isActive true.
        tiles[i].ready = 0;
        glPolygonOffset(-polygonOffsetFactor, -polygonOffsetUnits);
        if (g_tileTrees && g_tileTrees())
            tiles[i].ready = 1;
        ++tileRenders;
        endPass(tiles[i].target.get(), false, false);
    }
    oglSetViewMatrix(kIdentity);
    // Undoes the top-down view point, after which the culling planes are rebuilt for the real
    // camera.
    camSetViewPoint(saved);
    frustumUpdate(1);
    scnSetRenderPass(SCN_PASS_NORMAL);
    prefAppNormalmaps = normalMaps ? 1 : 0;
}

// ---------------------------------------------------------------- object map

bool ShadowMap::setupObjectPass()
{
    const OwnVehicleState* v = spawnedVehicle();
    // Fails before beginPass, so renderObjects calls endPass only on success.
    if (!v || !objectTarget)
        return false;
    Vec3f c;
    worldToRender(&c, Vec3d{v->state.position[0], v->state.position[1], v->state.position[2]});
    objectCentre[0] = c.x;
    objectCentre[1] = c.y;
    objectCentre[2] = c.z;
    beginPass(objectTarget.get(), objectMapWidth, objectMapHeight, false, true);
    objectDepthRange = 2.0f * kObjectHalf;
    memcpy(objectProjection, kIdentity, sizeof kIdentity);
    // Comes to -0.05: 20 units map to -1 and -20 to 1. Mirroring both axes is a half turn, which
    // keeps the winding and so the culling valid, and the texture matrix includes the same turn.
    objectProjection[0] = objectProjection[5] = 2.0f / (kObjectHalf * -2.0f);
    objectProjection[10] = 1.0f / (objectDepthRange - 1.0f);
    // Depth becomes (z - 1) / 39, so the vehicle, 20 below the eye, lies at about 0.49.
    objectProjection[14] = 1.0f / (1.0f - objectDepthRange);
    const float eye[3] = {c.x, c.y, c.z - kObjectHalf};
    lookDown(objectView, eye, objectCentre);
    float vp[16];
    oglMultiplyMatrix(vp, objectView, objectProjection);
    oglMultiplyMatrix(objectTextureMatrix, vp, kBias);
    loadTopDownView(objectProjection, objectView);
    return true;
}

void ShadowMap::renderObjects()
{
    if (scenarioMode() || !enabled || !cameraPlaced())
        return;
    scnSetRenderPass(SCN_PASS_SHADOW);
    const int casters = scnCollectShadowCasters(obWorldList());
    // Becomes 1 only when a caster is really drawn below, so a list with nothing drawable leaves
    // the object map inactive.
    objectActive = 0;
    if (casters == 0) {
        // Without casters the map is still cleared, or the shadows of the last drawn frame would
        // stay in it.
        clearTarget(objectTarget.get(), objectMapWidth, objectMapHeight);
        oglRestoreViewport();
        scnSetRenderPass(SCN_PASS_NORMAL);
        return;
    }
    const int32_t normalMaps = prefAppNormalmaps;
    prefAppNormalmaps = 0;
    const CamViewPoint saved = camGetViewPoint();
    if (setupObjectPass()) {
        // Static to keep its storage between frames. The loop walks this copy, so a draw hook that
        // changes the collected list doesn't disturb it.
        static std::vector<OBJECT*> copy;
        scnGetShadowCasterList(copy);
        for (size_t i = 0; i < copy.size(); ++i) {
            OBJECT* o = copy[i];
            if (!o || (o->flags3 & OBJECT3_INTERIOR) || !(o->flags & OBJECT_USERDRAW) || !o->drawHook)
                continue;
            objectActive = 1;
            o->drawHook(o);
        }
        // The cull argument must match the one given to beginPass, since it puts face culling back
        // to GL_FRONT.
        endPass(objectTarget.get(), true, false);
    }
    camSetViewPoint(saved);
    frustumUpdate(1);
    scnSetRenderPass(SCN_PASS_NORMAL);
    prefAppNormalmaps = normalMaps ? 1 : 0;
}

// ---------------------------------------------------------------- single map

bool ShadowMap::findShadowCentre()
{
    const OwnVehicleState* v = spawnedVehicle();
    if (!v)
        return false;
    const double* origin = physGetWorldOrigin();
    // The ray starts 100.1 above the vehicle and runs straight down, in coordinates relative to
    // the physics origin in x and y.
    const double start[3] = {v->state.position[0] - origin[0], v->state.position[1] - origin[1], v->state.position[2] + 100.0 + 0.1};
    const double down[3] = {0, 0, -1};
    const std::vector<colliderContact>& hits = physRayCast(0xFFFFFFFFu, 10000.0, start, down, false);
    singleCentre[0] = float(v->state.position[0]);
    singleCentre[1] = float(v->state.position[1]);
    // Kept with its sign turned, and setupSinglePass turns it back: a hit at 12 is stored as -12
    // and passed on as 12. No hit gives height 0.
    singleCentre[2] = hits.empty() ? 0.0f : -float(hits.front().position[2]);
    return true;
}

bool ShadowMap::setupSinglePass()
{
    const LIGHT_SOURCE* sun = lightFind("sun");
    if (!sun || !singleTarget)
        return false;
    float dir[3] = {sun->direction[0], sun->direction[1], sun->direction[2]};
    // A light without a direction has no view to render from.
    if (dir[0] == 0.0f && dir[1] == 0.0f && dir[2] == 0.0f)
        return false;
    beginPass(singleTarget.get(), mapWidth, mapHeight, true, false);
    Vec3f c;
    worldToRender(&c, Vec3d{singleCentre[0], singleCentre[1], -singleCentre[2]});
    const double centre[3] = {c.x, c.y, c.z};
    // The eye stands back from the centre against the light, by 64 units for a direction of length
    // 1. The depth range of 1 to 128 then has the centre near its middle.
    const double eye[3] = {centre[0] - kSingleHalf * dir[0], centre[1] - kSingleHalf * dir[1],
                           centre[2] - kSingleHalf * dir[2]};
    oglSetOrthoProjection(kSingleHalf, -kSingleHalf, kSingleHalf, -kSingleHalf, 1.0f, 2.0f * kSingleHalf);
    float up[3] = {0.0f, dir[2], -dir[1]}; // dir x (1, 0, 0)
    const float dirLen = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // The cross product shrinks as the light nears the x axis. Direction (0.6, 0, 0.8) gives
    // length 0.8 and is kept; (1, 0, 0) gives 0, so the other axis is used and up becomes (0, -1,
    // 0).
    if (vec3Normalize(up) < 0.5f * dirLen) {
        up[0] = dir[1]; // dir x (0, 0, 1)
        up[1] = -dir[0];
        up[2] = 0.0f;
        vec3Normalize(up);
    }
    float look[16];
    matLookAt(look, Vec3d{eye[0], eye[1], eye[2]}, Vec3d{centre[0], centre[1], centre[2]}, Vec3d{up[0], up[1], up[2]});
    static const float kFlip[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    oglMultiplyMatrix(lightView, look, kFlip);
    // Must be read before the light's view is loaded, as endPass restores the camera from this
    // copy.
    oglCopyMatrix(savedCameraView, oglGetViewMatrix());
    oglCopyMatrix(lightProjection, oglGetProjectionMatrix());
    oglSetViewMatrix(lightView);
    oglLockViewMatrix(1);
    oglLockProjectionMatrix(1);
    float vp[16];
    oglMultiplyMatrix(vp, lightView, lightProjection);
    oglMultiplyMatrix(singleTextureMatrix, vp, kBias);
    return true;
}

void ShadowMap::renderSingle()
{
    // A failure here leaves the previous map and singleValid as they were.
    if (!enabled || !findShadowCentre())
        return;
    const int32_t normalMaps = prefAppNormalmaps, specular = prefAppBspecular;
    prefAppNormalmaps = 0;
    prefAppBspecular = 0;
    scnSetRenderPass(SCN_PASS_SHADOW);
    oglSetWorldMatrix(kIdentity);
    if (setupSinglePass()) {
        // Stays set from the first successful set-up until createTargets, so later frames that
        // can't be drawn go on using the last map.
        singleValid = 1;
        if (oglIsLegacyProfile()) {
            if (g_singleTrees)
                g_singleTrees();
            else
                atfDrawTrees();
        }
        scnRenderShadowCasters();
        endPass(singleTarget.get(), false, true);
    }
    prefAppNormalmaps = normalMaps ? 1 : 0;
    prefAppBspecular = specular ? 1 : 0;
    scnSetRenderPass(SCN_PASS_NORMAL);
    // Also updated when setupSinglePass failed, so it is the time of the last attempt.
    lastSingleRender = int(gmlpFrameTime);
}

// ---------------------------------------------------------------- light volume

void ShadowMap::buildLightVolume()
{
    // Starts again from the untransformed volume; otherwise each call would add its matrix to the
    // one before.
    lightVolume.reset();
    float m[16];
    // Uses the matrices of the last setupSinglePass, so the volume has to be rebuilt after the
    // light view changes. Before the first pass both are identity.
    oglMultiplyMatrix(m, lightView, lightProjection);
    lightVolume.transform(m);
}

// Tests a sphere against the volume as buildLightVolume last left it, with the centre in the space
// the light view starts from.
bool ShadowMap::isOutsideLightVolume(float x, float y, float z, float radius)
{
    const float c[3] = {x, y, z};
    return lightVolume.outside(c, radius);
}
