#include "character/tslanim.h"
#include "character/tslanim_local.h"

#include "app/pi.h"
#include "app/rnmain.h"
#include "core/euler.h"
#include "core/mat.h"
#include "core/world.h"
#include "fps/fps.h"
#include "hud/pers.h"
#include "ml/mlmodel.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "veh/veh.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/ob.h"

namespace {
float g_lodScale = 0.0f;
float g_lodGlobalFactor = 1.0f;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kRenderState = 22;
constexpr uint32_t kTrooperState = 0x900, kDefaultState = 0x901;
constexpr float kEnlarged = 7.0f;
constexpr uint32_t kEnlargedFlags = 0x402;
constexpr float kNearModels = 50.0f;
int g_forest = -1, g_interior = -1;  // material slots, looked up on first use

int materialOnce(int& slot, const char* name)
{
    if (slot < 0)
        slot = piFindMaterialByName(name);
    return slot;
}

tslModel* bodyOf(tslAnimTrooper* t)
{
    if ((t->flags & TSLANIM_REPLACEMENT_BODY) && t->replacementBody)
        return t->replacementBody;
    return tslModelAltCurrentModel(&t->bodySet);
}

tslModelAlt* weaponSetOf(tslAnimTrooper* t) { return t->row >= 0 && t->row < kTslAnimRows ? &t->weaponSets[t->row] : nullptr; }

// The updates of one game-clock value, whatever the number of passes drawing the soldier.
void updateOncePerClock(OBJECT* object, tslAnimTrooper* t)
{
    const int32_t clock = int32_t(tslClockMs());
    if (t->lastDrawTick == clock)
        return;
    t->lastDrawTick = clock;
    const bool reset = !t->vehicle || t->pose > TPS_POSETYPE_PRONE || (t->flags & (TSLANIM_FALLING | TSLANIM_PARACHUTE));
    tslAnimUpdateTurning(&t->turn, t, reset ? 1 : 0);
    tslAnimUpdateTrooper(object, tslAnimIsOwn(t) ? 1 : 0);
    const bool near = tslAnimIsOwn(t) || object->viewDistance <= kNearModels;
    tslModelUpdate(t->skeletonModel, 0, near ? 1 : 0);
    tslModelUpdate(bodyOf(t), 0, 0);
    if (tslModelAlt* w = weaponSetOf(t))
        tslModelAltUpdate(w, false, true);
    if (!(t->flags & TSLANIM_CHUTE_HIDDEN))
        tslModelUpdate(t->chuteModel, 0, 0);
}

// The own soldier's frame as his eye is placed: his own state's position and attitude (not the
// model origin, which stands off by the centre of gravity), with z turned up as the view model
// has it; the render frame's z points down. His body faces its -y, the view model its +y: turned
// half round about the vertical.
bool ownSoldierFrame(float* m, const Vehicle* v)
{
    const VehicleModelData* own = v ? v->modelData : nullptr;
    if (!own)
        return false;
    const double* a = own->state.angles;
    objPlacementTurn(m, a);
    for (int i = 0; i < 11; ++i)
        if (i % 4 != 3)
            m[i] = -m[i];
    Vec3f r;
    worldToRender(&r, Vec3d{own->state.position[0], own->state.position[1], own->state.position[2]});
    matSetTranslationf(m, r.x * rnmainWorldScale, r.y * rnmainWorldScale, r.z * rnmainWorldScale);
    return true;
}

// The view model's depth range: the near pass's, so it stays clear of the world around the eye.
constexpr float kViewModelNear = 0.02f, kViewModelFar = 500.0f;

// The first-person models at the eye, in the soldier's frame, with a perspective of their own
// (the legacy near list is drawn with the camera's placement loaded as the projection).
void drawViewModel(OBJECT* object, const Vehicle* v)
{
    float m[16];
    if ((object->flags & OBJECT_USEMATRIX) && ownSoldierFrame(m, v))
        piSetWorldMatrix(m);
    float projection[16];
    oglCopyMatrix(projection, oglGetProjectionMatrix());
    const float nearPlane = oglDisplaySettings.nearPlane, farPlane = oglDisplaySettings.farPlane;
    oglSetPerspective(oglGetFieldOfView(), kViewModelNear, kViewModelFar);
    {
        // Lit as the world's models are: the core path keeps the lighting switch locked off over
        // its world pass (its programs light per pixel), and the plain program took the soldier's
        // arms drawn under it for unlit.
        OglLightingOn lit;
        fpFPSUpdateModels(object, 1);
    }
    oglSetProjectionMatrix(projection);
    oglDisplaySettings.nearPlane = nearPlane;
    oglDisplaySettings.farPlane = farPlane;
}

void drawModels(tslAnimTrooper* t)
{
    if (tslModel* body = bodyOf(t))
        tslModelRender(body, 0);
    if (!(t->flags & TSLANIM_WEAPON_HIDDEN))
        if (tslModelAlt* w = weaponSetOf(t))
            tslModelAltRender(w, 0);
    if (!(t->flags & TSLANIM_CHUTE_HIDDEN))
        tslModelRender(t->chuteModel, 0);
    tslRenderModel(t->skeletonModel, 0);
}

} // namespace

int tslAnimDrawTrooper(OBJECT* object)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t || !t->active)
        return 0;
    const int forest = materialOnce(g_forest, "forest1");
    const int interior = materialOnce(g_interior, "interior");
    if (!(object->flags & OBJECT_VISIBLE) || (object->flags & OBJECT_SKIPDRAWING))
        return 1;
    const int material = (object->flags3 & OBJECT3_INTERIOR) ? interior : forest;
    if (material >= 0)
        piSetMaterial(material);
    Vehicle* v = t->vehicle;
    const uint32_t keptFlags = t->flags;
    const bool withMatrix = object->flags & OBJECT_USEMATRIX;
    if (withMatrix) {
        float m[16];
        matMultiply4x4f(m, t->worldMatrix, object->matrix);
        if (v && (v->displayFlags & 0x10) && v != persGetPlayerVehicle()) {
            t->flags = kEnlargedFlags;
            for (int i = 0; i < 12; ++i)
                m[i] *= kEnlarged;
        }
        piSetWorldMatrix(m);
        piSetRenderState(kRenderState, kTrooperState);
    }
    auto finish = [&] {
        t->flags = keptFlags;
        if (withMatrix) {
            piSetRenderState(kRenderState, kDefaultState);
            piSetWorldMatrix(kIdentity);
        }
        return 1;
    };
    if ((object->flags & OBJECT_DYNASHADOW) && !scnIsRenderPass(SCN_PASS_SHADOW | SCN_PASS_RECEIVE)) {
        if (!fpFPSNoFirstPersonView() && !fpFPSGetGuardedState()) {
            drawViewModel(object, v);
            tslAnimUpdateTurning(&t->turn, t, 0);
            return finish();
        }
        fpFPSUpdateModels(object, 0);
    }
    updateOncePerClock(object, t);
    const bool hiddenSwimmer = t->pose == TPS_POSETYPE_SWIM && scnIsRenderPass(SCN_PASS_REFLECTION);
    if (!(t->flags & TSLANIM_DEAD) && !hiddenSwimmer) {
        if (scnIsRenderPass(SCN_PASS_SHADOW)) {
            drawModels(t);
        } else {
            // Lit as the world is, as the own arms are: the core world pass locks the switch off.
            OglLightingOn lit;
            // Each model's drawing turns alpha blending on and back off: on once for them all
            // (the reflection and depth passes' drawing leaves it alone).
            const bool blends = !scnIsRenderPass(SCN_PASS_REFLECTION | SCN_PASS_SHADOW | SCN_PASS_RECEIVE);
            const uint32_t blending = oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE);
            if (blends)
                oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
            drawModels(t);
            if (blends)
                oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, blending);
        }
    }
    return finish();
}

void tslAnimForgetMaterials() { g_forest = g_interior = -1; }

bool tslAnimDrawTrooperHook(OBJECT* object)
{
    tslAnimDrawTrooper(object);
    return true;
}

float tslAnimLodScale() { return g_lodScale; }
void tslAnimSetLodScale(float scale) { g_lodScale = scale; }
float tslAnimLodGlobalFactor() { return g_lodGlobalFactor; }
void tslAnimSetLodGlobalFactor(float factor) { g_lodGlobalFactor = factor; }

bool tslAnimSkipTrooperInPass(OBJECT* object)
{
    tslAnimTrooper* t = tslAnimGetTrooper(object);
    if (!t)
        return true;
    Vehicle* v = t->vehicle;
    // Enlarged soldiers are always drawn.
    if (v && (v->displayFlags & 0x10) && v != persGetPlayerVehicle())
        return false;
    const float d = object->viewDistance;
    if (!v || !t->skeletonModel || !(d <= 1000.0f))
        return true;
    if (!scnIsRenderPass(SCN_PASS_SHADOW))
        return false;
    if (tslAnimLodProduct() * d > 20.0f)
        return true;
    if (v->carrierId) {
        const Vehicle* carrier = vehFindById(v->carrierId);
        if (carrier && carrier->type && carrier->type->Type == VEH_TYPE_AIR)
            return true;
    }
    return false;
}
