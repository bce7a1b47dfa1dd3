// View modes, view keys, view points, the death view and the cameras that place the eye.
#include "hud/persview.h"
#include "hud/gunsight.h"

#include "app/camsettings.h"
#include "app/gmlp.h"
#include "app/look.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/euler.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/rand.h"
#include "core/world.h"
#include "fx/fxmgr.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/pers.h"
#include "hud/perscamera.h"
#include "hud/persview_deps.h"
#include "input/dimain.h"
#include "input/imap.h"
#include "input/imapfn.h"
#include "map/map.h"
#include "ml/ezmanager.h"
#include "ml/ownstate.h"
#include "phys/fptpsdeathcam.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "trel/viewport.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "veh/vehend.h"
#include "veh/vehcomm.h"
#include "veh/vehmodel.h"
#include "veh/vehtype.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/ppo.h"
#include "world/sky.h"
#include "world/trn.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kDeg = 0.017453292f;
constexpr float kPi = 3.14159265358979f;
constexpr float kSlewRate = 2.3561945f; // 135 degrees per second
// Must stay in ascending order: stepAbove takes the first larger entry from the front, stepBelow
// the first smaller one from the back.
constexpr float kFovSteps[] = {2.5f, 5, 10, 15, 30, 45, 60, 75, 90};
constexpr uint32_t kGroupNode = 0x20000000u; // flags2: a group node holds no geometry

// The eye used when there is neither an eye node nor an own vehicle state, or in place of the
// other cameras once placed is true. Its matrix starts as the identity, so the view effect without
// a vehicle changes nothing until someone writes it.
PersFreeEye g_freeEye = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1.0f, false};

PersPlayerState& ps() { return *persGetPlayerState(); }
// The helpers from here to pvRoot accept a missing vehicle or type, giving null or VEH_TYPE_NONE,
// so the code below can compare categories without testing the vehicle first.
const VehicleType* pvType() { return ps().vehicle ? ps().vehicle->type : nullptr; }
int pvCategory() { return pvType() ? pvType()->Type : VEH_TYPE_NONE; }
OBJECT* pvRoot() { return ps().vehicle ? ps().vehicle->modelRoot : nullptr; }
uint32_t now() { return gmlpFrameTime; }

float farPlane() { return 2.0f * rnmainGetFogEnd(); }

// Projection changes go through here so that the terrain objects are updated with the new field of
// view and far distance, after the projection is in place.
void setProjection(float fov, float nearPlane, float farDistance)
{
    piSetProjection(fov, nearPlane, farDistance);
    trnUpdateTerrainObjects(1);
}

void clearSlew() { ps().slew[0] = ps().slew[1] = ps().slew[2] = 0; }
// A start time of 0 stands for no move. persStartOrbitMove therefore stores 1 when the clock
// itself reads 0.
bool orbitMoving() { return ps().moveTime != 0; }

void postTutorial(uint32_t kind, int32_t a = 0, int32_t b = 0)
{
    TutorialManager::GetInstance()->PostEvent(kind, {a, b});
}

// Next step above the value among 5..90, or below it among 75..2.5; the value when none.
float stepAbove(float v)
{
    // 50 gives 60 and 75 gives 90, while 90 finds no larger step and stays. 2.5 is left out, so it
    // is reached by stepping down or by the wrap in onFovKey.
    for (float s : kFovSteps)
        if (s >= 5 && s > v)
            return s;
    return v;
}
float stepBelow(float v)
{
    // 60 gives 45 and 5 gives 2.5, while 2.5 finds no smaller step and stays.
    for (int i = int(std::size(kFovSteps)) - 1; i >= 0; --i)
        if (kFovSteps[i] <= 75 && kFovSteps[i] < v)
            return kFovSteps[i];
    return v;
}

void stepFogScale()
{
    // (value + 1) mod 4, for any stored value.
    const int32_t selector = ((int32_t(prefAppFogscaleselector) % 4) + 5) % 4;
    // Adding 5 before the second remainder keeps the sum positive, so the table index is 0..3: a
    // stored 3 gives 8 % 4 = 0, and a stored -1 gives 4 % 4 = 0.
    prefAppFogscaleselector = selector;
    prefSetInt("app.fogscaleselector", selector);
    static const float kScales[4] = {1.0f, 0.75f, 0.5f, 0.25f};
    ps().fogScale = kScales[selector];
    skyUpdate();
    trnUpdateTerrainObjects(1);
}

// Changes the field of view by one step; ignored while an orbit move runs. The down code widens
// the angle and the up code narrows it, both for the current and the remembered internal value.
// The plain code cycles upward from outside or in a floater, going from 90 back to 2.5; in another
// vehicle's internal view it leaves the angle alone and steps the fog scale.
void onFovKey(int code)
{
    PersPlayerState& s = ps();
    if (orbitMoving())
        return;
    if (code == IMAP_TMP_CHANGE_FOV_DOWN) {
        s.fieldOfView = stepAbove(s.fieldOfView);
        s.internalFieldOfView = stepAbove(s.internalFieldOfView);
        persApplyFieldOfView(s.fieldOfView);
    } else if (code == IMAP_TMP_CHANGE_FOV_UP) {
        s.fieldOfView = stepBelow(s.fieldOfView);
        s.internalFieldOfView = stepBelow(s.internalFieldOfView);
        persApplyFieldOfView(s.fieldOfView);
    } else if (s.viewMode == 1 || pvCategory() == VEH_TYPE_FLOATER) {
        s.fieldOfView = s.fieldOfView >= 90 ? 2.5f : stepAbove(s.fieldOfView);
        persApplyFieldOfView(s.fieldOfView);
    }
    if (s.viewMode == 0 && pvCategory() != VEH_TYPE_FLOATER)
        stepFogScale();
}

// Index 0 instrument, 1 gunsight.
OBJECT* viewNode(int which) { return which == 0 ? ps().instrumentViewNode : ps().gunsightViewNode; }

// Brings up one view point: it records the kind, chooses the field of view, sets the projection,
// then shows its node and hides the other kind's node, so the two are not visible together. It
// does nothing outside the internal view, without the node, or for an index beyond the four stored
// angles.
void showPoint(int which, int n)
{
    PersPlayerState& s = ps();
    OBJECT* node = viewNode(which);
    if (s.viewMode != 0 || !node || n < 0 || n > 3)
        return;
    s.viewPointKind = which == 0 ? PERS_VIEWPOINT_INSTRUMENT : PERS_VIEWPOINT_GUNSIGHT;
    dbgPrintf("View point %s %d", which == 0 ? "instrument" : "gunsight", n);
    persGunsightSetBaseFov(n == 1 ? 45.0f : 90.0f);
    float supplied = 0;
    // An angle supplied by the gunsight code wins when it is above 0; otherwise the one parsed
    // from the node's comment for this index is used.
    if (!(which == 0 ? persGunsightInstrumentFov(&supplied) : persGunsightMainFov(&supplied)))
        supplied = 0;
    s.fieldOfView = supplied > 0 ? supplied : s.viewFov[which][n];
    float horizon = 0;
    if (which == 0)
        trnGetHorizonDistance(&horizon);
    setProjection(s.fieldOfView, 0.1f, which == 0 ? horizon : farPlane());
    obSetFlagsTree(node, OBJECT_VISIBLE);
    if (OBJECT* other = viewNode(1 - which))
        obClearFlagsTree(other, OBJECT_VISIBLE);
}

// Steps through the points of one kind and then back to the normal view. With two points, presses
// show point 0, point 1, the normal view, and point 0 again. Each use also resets the other kind's
// counter, so switching kinds starts at its first point. The tutorial event is posted for releases
// too.
void onViewPointKey(int which, int value, int code)
{
    PersPlayerState& s = ps();
    if (value == 1) {
        int& index = s.viewIndex[which];
        if (index < s.viewCount[which]) {
            showPoint(which, index);
            ++index;
        } else {
            persShowNormalView();
        }
        s.viewIndex[1 - which] = 0;
    }
    postTutorial(TUT_EVENT_INPUT, code, value);
}

void setFixedToVehicle()
{
    // The pose comes back in the eye's frame, whose third component grows upward, so adding 1 puts
    // the fixed eye above the vehicle.
    float p[3], r[16];
    persGetVehiclePose(p, r);
    ps().fixedPosition[0] = p[0];
    ps().fixedPosition[1] = p[1];
    ps().fixedPosition[2] = p[2] + 1;
    ps().fixedSet = true;
}

bool alwaysDrawn(OBJECT*) { return true; }

int freeEye(float* eye, float* angles)
{
    const PersFreeEye& f = g_freeEye;
    // The stored offset is already in the form the cameras return, so it is copied without a
    // change of sign or scale.
    eye[0] = f.eyeOffset.x, eye[1] = f.eyeOffset.y, eye[2] = f.eyeOffset.z;
    angles[0] = f.viewAngles.x, angles[1] = f.viewAngles.y, angles[2] = f.viewAngles.z;
    return 0;
}

// Axis helpers for the camera frame.
float wrapPi(float a)
{
    // Brings an angle into -pi..pi by whole turns: 3.5 becomes about -2.78. The loops suit angles
    // a few turns out, as the sums made here are.
    while (a > kPi)
        a -= 2 * kPi;
    while (a < -kPi)
        a += 2 * kPi;
    return a;
}

void addShake(float* angles)
{
    const float v = ps().shakeValue;
    // Each angle gets its own random draw, scaled by the shake value; a value of 0 or below leaves
    // the camera steady.
    if (v > 0)
        for (int k = 0; k < 3; ++k)
            angles[k] += persRandomUnit() * v;
}

// The renderer's angles of a camera whose frame is the node matrix m (row vectors, render frame)
// given the quarter turn `turn` about its first axis. The renderer's rotation of angles a is the
// inverse of the order-0 matrix of -a, and at rest it looks along the render z axis (straight
// down): -pi/2 turns that onto the node's second (forward) axis with its third (down) axis below.
void anglesFromView(float* angles, const float* m, float turn)
{
    Vec3f e;
    // An identity matrix gives angles of 0 here, so the result is the quarter turn alone: -pi/2,
    // 0, 0 for a level view.
    eulerFromMatrix(&e, m, EULER_XYZ_STATIC);
    angles[0] = wrapPi(-e.x + turn);
    angles[1] = -e.y;
    angles[2] = -e.z;
}

// The view along a vehicle's own matrix, made from its angles as its model is placed.
void ownViewAngles(float* angles, const double* own)
{
    float m[16];
    objPlacementTurn(m, own);
    anglesFromView(angles, m, -kPi / 2);
}

// The soldier's eye: the first-person view matrix (rows: the camera's right, up and back axes
// in the soldier's frame of left, up and forward, then the eye point) in the frame of a node
// (right, forward, down), on the own state's pose, or the view anchor's matrix when his model
// has one. The anchor faces its node's +y like a seat; his body faces its -y (he walks that
// way): on the pose the frame is turned half round.
void soldierView(float* view, const OwnVehicleState* own)
{
    const float* fp = fpFPSGetState().viewMatrix;
    const OBJECT* anchor = ps().viewAnchor;
    const float turn = anchor ? 1.0f : -1.0f;
    // Turns a vector of left, up, forward into right, forward, down: left is negated, forward
    // moves to the second place, and up is negated. A turn of -1 negates the first two results,
    // which is the half round about the down axis. The sign argument reverses the vector or, for
    // the eye point, scales it.
    auto node = [turn](float* out, const float* b, float sign) {
        out[0] = -turn * sign * b[0], out[1] = turn * sign * b[2], out[2] = -sign * b[1], out[3] = 0;
    };
    float local[16];
    node(local, fp, 1);         // right
    node(local + 4, fp + 8, -1); // forward: the camera looks along its back axis's opposite
    node(local + 8, fp + 4, -1); // down
    // With a world scale of 1 and an anchor, an eye point of 0 left, 1.7 up, 0 forward becomes 0,
    // 0, -1.7, which is 1.7 above the node, as the third axis points down.
    node(local + 12, fp + 12, rnmainWorldScale); // the eye point, metres to world units
    local[15] = 1;
    float pose[16];
    // The anchor's matrix already holds its place in the world, so it is taken whole. Without one
    // the pose is built from the own state, with the position converted to render coordinates and
    // scaled to match the eye point above.
    if (anchor) {
        std::memcpy(pose, anchor->matrix, sizeof pose);
    } else {
        const double* a = own->state.angles;
        objPlacementTurn(pose, a);
        Vec3f r;
        worldToRender(&r, Vec3d{own->state.position[0], own->state.position[1], own->state.position[2]});
        matSetTranslationf(pose, r.x * rnmainWorldScale, r.y * rnmainWorldScale, r.z * rnmainWorldScale);
    }
    matMultiply4x4f(view, local, pose);
}

void eyeFromView(float* eye, const float* m)
{
    // The cameras return eye positions as negated render coordinates, so the translation changes
    // sign here. Targets and the fixed position follow the same rule; mixing in a plain render
    // point would mirror the view.
    eye[0] = -m[12];
    eye[1] = -m[13];
    eye[2] = -m[14];
}

// The first node below that is not a group node.
OBJECT* firstGeometryBelow(OBJECT* node)
{
    // Goes depth first: a group node's children are searched before its next sibling. The starting
    // node itself is not returned.
    for (OBJECT* c = node ? node->child : nullptr; c; c = c->sibling) {
        if (!(c->flags2 & kGroupNode))
            return c;
        if (OBJECT* d = firstGeometryBelow(c))
            return d;
    }
    return nullptr;
}

// Local matrix of a DOF node's rotation (order 0) and translation, marked for the next update.
void setNodeLocal(OBJECT* node, float a0, float a1, float a2, const float* translation)
{
    // Nodes that are missing or have no DOF data are skipped, so the head-motion code can pass its
    // nodes unchecked. The explicit flag must go with the matrix, as it marks the matrix for use.
    if (!node || !node->dof)
        return;
    float* m = node->dof->explicitLocal;
    eulerToMatrix(m, EULER_XYZ_STATIC, a0, a1, a2);
    if (translation)
        matSetTranslationf(m, translation[0], translation[1], translation[2]);
    node->dof->flags |= DOF_EXPLICIT;
}

// The layout handed to piRenderScene as raw memory: four floats, two colours and two texture
// coordinates make 16 + 8 + 8 = 32 bytes, so fields must not be reordered or added.
struct Vertex {
    float x, y, z, w;
    uint32_t colour, specular;
    float u, v;
};
static_assert(sizeof(Vertex) == 32);

// Corners must run round the outline, since the quad is cut into triangles 0 1 2 and 0 2 3;
// another order would leave part of it uncovered.
void drawQuad(const float corners[4][3], uint32_t colour)
{
    Vertex q[6];
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        const float* c = corners[order[i]];
        q[i] = Vertex{c[0], c[1], c[2], 1.0f, colour, 0xff000000u, 0, 0};
    }
    if (oglMaterial* m = persGetBasicColorMaterial())
        m->apply();
    // No texture is set, so the colour comes from the vertices; the texture coordinates of 0 play
    // no part.
    piSetTexture(-1, 0);
    piRenderScene(4, 1, q, 6);
}

} // namespace

PersFreeEye& persFreeEye() { return g_freeEye; }

// ---------------------------------------------------------------- modes and keys

int persGetViewMode() { return ps().viewMode; }
bool persIsInternalView() { return ps().viewMode == 0; }
bool persIsExternalView() { return ps().viewMode == 1; }
void persSetExternalViewStandIn(bool external) { ps().viewMode = external ? 1 : 0; }
float persGetFieldOfView() { return ps().fieldOfView; }
float persGetFogScale() { return ps().fogScale; }
float persGetVisibilityFactor() { return persGetFogScale(); }
// Shares its field with the fog scale, so the next fog scale step replaces a factor set here with
// one of the four table values.
void persSetVisibilityFactor(float factor) { ps().fogScale = factor; }

// Stores the angle without touching the projection; persApplyFieldOfView does both.
void persSetFieldOfView(float degrees) { ps().fieldOfView = degrees; }

void persApplyFieldOfView(float degrees)
{
    ps().fieldOfView = degrees;
    setProjection(degrees, 1.0f, farPlane());
}

void persSetExternalView(int pressed, int, const int*)
{
    if (pressed != 1)
        return;
    PersPlayerState& s = ps();
    if (s.viewMode != 1) {
        dbgPrintf("View external");
        // Lets the external camera log its starting orbit once for each entry into the external
        // view.
        s.externalLogged = false;
    }
    s.viewMode = 1;
    s.externalKind = PERS_CAMERA_ORBIT;
    s.fieldOfView = 90;
    setProjection(90, 1.0f, farPlane());
    // Every model shows its outside from outside, not only a soldier's.
    if (OBJECT* root = pvRoot()) {
        // The counterpart of the step in persSetInternalView, which sets the same bit on the tree
        // under the same condition. The two must stay paired, or a model would keep the state of
        // the other view.
        if (root->flags & 0x400u)
            obClearFlags2Tree(root, 32);
        vehSetExternalView(root);
    }
    // A slew key held across the switch would otherwise go on turning the camera.
    clearSlew();
}

void persSetInternalView(int pressed, int, int)
{
    if (pressed != 1)
        return;
    PersPlayerState& s = ps();
    if (s.viewMode != 0)
        dbgPrintf("View internal");
    // The mode must change before persShowNormalView is called below, because that function
    // returns at once outside the internal view.
    s.viewMode = 0;
    OBJECT* root = pvRoot();
    if (root && (root->flags & 0x400u))
        obSetFlags2Tree(root, 32);
    // Also before the own vehicle's state exists: the spawn's first view is already the crew's.
    if (root)
        vehFindViews(root, int(s.crewPosition) + 1);
    s.viewPointKind = PERS_VIEWPOINT_NONE;
    persShowNormalView();
    clearSlew();
}

// Switches between the two views and tells the soldier code about it when the player is a person;
// the unit is null for other vehicles. Returns 0, with nothing changed, when there is no vehicle
// or it has no type.
int persToggleView()
{
    if (!pvType())
        return 0;
    const bool person = pvCategory() == VEH_TYPE_PERSON;
    FPSUnitState* unit = person ? fpFPSOwnUnit() : nullptr;
    if (ps().viewMode == 1) {
        persSetInternalView(1, 0, 0);
        fpFPSClearExternalView(unit);
    } else {
        persSetExternalView(1, 0);
        fpFPSSetExternalView(unit);
    }
    return 1;
}

void persToggleViewMode() { persToggleView(); }

void persShowNormalView()
{
    PersPlayerState& s = ps();
    if (s.viewMode != 0)
        return;
    // A person gets a fixed 75 degrees. Other vehicles return to the remembered internal angle,
    // which the view points leave alone, so a zoom chosen earlier survives a look through a sight.
    s.fieldOfView = pvCategory() == VEH_TYPE_PERSON ? 75.0f : s.internalFieldOfView;
    // Without an eye node just the projection is set: the view point kind, its counters and the
    // visibility of its nodes stay as they were.
    if (!s.headNodes[2]) {
        setProjection(s.fieldOfView, 0.1f, farPlane());
        return;
    }
    s.viewIndex[0] = s.viewIndex[1] = 0;
    s.viewPointKind = PERS_VIEWPOINT_NONE;
    setProjection(s.fieldOfView, 0.1f, farPlane());
    for (int which = 0; which < 2; ++which)
        if (OBJECT* node = viewNode(which))
            obClearFlagsTree(node, OBJECT_VISIBLE);
}

void persShowGunsightPoint(int index) { showPoint(1, index); }
void persShowInstrumentPoint(int index) { showPoint(0, index); }

// Selects a point directly instead of stepping through them. An index outside the count found for
// the current crew position, or another kind, leads to the normal view.
void persSelectViewPoint(int kind, int index)
{
    PersPlayerState& s = ps();
    if (kind == PERS_VIEWPOINT_INSTRUMENT && index >= 0 && index < s.viewCount[0]) {
        persShowInstrumentPoint(index);
        s.viewIndex[0] = index;
        s.viewIndex[1] = 0;
    } else if (kind == PERS_VIEWPOINT_GUNSIGHT && index >= 0 && index < s.viewCount[1]) {
        persShowGunsightPoint(index);
        s.viewIndex[1] = index;
        s.viewIndex[0] = 0;
    } else {
        persShowNormalView();
    }
}

void persOnViewKey(int value, int code, const int*)
{
    PersPlayerState& s = ps();
    const bool held = value != 0;
    // Stores a direction while the key is held and 0 on release; persUpdateExternalCamera turns it
    // into motion over time. During an orbit move the keys stop the slews on all three axes, so
    // they cannot work against the move.
    auto slew = [&](int axis, int dir) {
        if (orbitMoving()) {
            clearSlew();
            return;
        }
        s.slew[axis] = held ? dir : 0;
    };
    switch (code) {
    case IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS:
        // In an online game the toggle works just while a tutorial runs or the free camera is
        // allowed.
        if (value == 1 && (!rnmainOnline || TutorialManager::GetInstance()->IsRunning() || appFreeCamera))
            persToggleView();
        break;
    case IMAP_MOM_INTERNAL_VIEW: persSetInternalView(value, 0, 0); break;
    case IMAP_MOM_EXTERNAL_VIEW: persSetExternalView(value, 0); break;
    case IMAP_MOM_EXTERNAL_LOCKED:
        s.cameraCallback = nullptr;
        s.externalKind = PERS_CAMERA_ORBIT;
        break;
    case IMAP_MOM_EXTERNAL_RUBBERBAND:
        s.externalKind = PERS_CAMERA_ORBIT;
        s.cameraCallback = persChaseCamera;
        // The chase camera reads orbitHeading as its distance behind the vehicle and not as an
        // angle, so the value must be set again when the camera kind changes. A person is followed
        // at 2.5, other vehicles at 7.5.
        s.orbitHeading = pvCategory() == VEH_TYPE_PERSON ? 2.5f : 7.5f; // the chase distance
        s.orbitPitch = s.orbitRoll = 0;
        break;
    case IMAP_MOM_EXTERNAL_FIXED:
        s.cameraCallback = nullptr;
        s.externalKind = PERS_CAMERA_FIXED;
        // The fixed eye is placed at the vehicle the first time; later selections return to the
        // same place, until the set key moves it.
        if (!s.fixedSet)
            setFixedToVehicle();
        break;
    case IMAP_HOLD_SLEWVIEWLEFT: slew(0, +1); break;
    case IMAP_HOLD_SLEWVIEWRIGHT: slew(0, -1); break;
    case IMAP_HOLD_SLEWVIEWUP: slew(1, -1); break;
    case IMAP_HOLD_SLEWVIEWDOWN: slew(1, +1); break;
    case IMAP_HOLD_SLEWVIEWIN: slew(2, -1); break;
    case IMAP_HOLD_SLEWVIEWOUT: slew(2, +1); break;
    case IMAP_HOLD_ROLLVIEWLEFT: s.orbitRoll += 0.1f; break;
    case IMAP_HOLD_ROLLVIEWRIGHT: s.orbitRoll -= 0.1f; break;
    case IMAP_MOM_SET_FIXED_CAMERA: setFixedToVehicle(); break;
    case IMAP_TMP_CHANGE_FOV:
    case IMAP_TMP_CHANGE_FOV_UP:
    case IMAP_TMP_CHANGE_FOV_DOWN:
        if (value == 1)
            onFovKey(code);
        break;
    case IMAP_TMP_INSTRUMENT_VIEW: onViewPointKey(0, value, code); break;
    case IMAP_TMP_GUNSIGHT_VIEW: onViewPointKey(1, value, code); break;
    default: break;
    }
}

namespace {
// Fits the map's two-argument handler to the signature the key table needs; the third argument is
// dropped.
void mapZoomKey(int value, int code, const int*) { mapZoomKeyHandler(value, code); }
} // namespace

void persBindViewKeys(bool viewToggles, bool sightViews)
{
    if (viewToggles)
        for (int code : {IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS, IMAP_MOM_INTERNAL_VIEW, IMAP_MOM_EXTERNAL_VIEW})
            imapSetFunctionHandler(code, persOnViewKey);
    // Relies on the codes from the locked view to the field of view keys being numbered without
    // gaps that belong to others: each number in the range gets this handler. A code without a
    // case of its own falls to the default and does nothing.
    for (int code = IMAP_MOM_EXTERNAL_LOCKED; code <= IMAP_TMP_CHANGE_FOV_DOWN; ++code)
        imapSetFunctionHandler(code, persOnViewKey);
    if (sightViews) {
        imapSetFunctionHandler(IMAP_TMP_INSTRUMENT_VIEW, persOnViewKey);
        imapSetFunctionHandler(IMAP_TMP_GUNSIGHT_VIEW, persOnViewKey);
    }
    imapSetFunctionHandler(IMAP_MOM_UI_MAP_ZOOMIN, mapZoomKey);
    imapSetFunctionHandler(IMAP_MOM_UI_MAP_ZOOMOUT, mapZoomKey);
}

// ---------------------------------------------------------------- view points

int persParseViewText(const char* text, float fov[4])
{
    fov[0] = fov[1] = fov[2] = fov[3] = 0;
    if (!text)
        return 0;
    // 63 characters and the terminator fill this buffer, so the width in the format must change
    // together with its size.
    char name[64];
    float ignored[3];
    // Widths on the name; at most four fields of view are read.
    const int n = std::sscanf(text, "%63s\n%f,%f,%f\n%f\n%f\n%f\n%f", name, &ignored[0], &ignored[1], &ignored[2],
                              &fov[0], &fov[1], &fov[2], &fov[3]);
    if (n < 1)
        return 0;
    // Four conversions come before the angles, so n - 4 angles were read. With a name, three
    // numbers and two angles, n is 6 and the entries from index 2 are cleared. A text that stops
    // earlier clears all four.
    for (int k = std::max(0, n - 4); k < 4; ++k)
        fov[k] = 0;
    // The count comes from the last angle above 0.001, so 60 and 30 give 2. A name without angles
    // still counts as one point, with an angle of 0.
    return fov[3] > 0.001f ? 4 : fov[2] > 0.001f ? 3 : fov[1] > 0.001f ? 2 : 1;
}

// Marks the node and its whole subtree and gives each the hook that answers true, so that the view
// geometry is drawn wherever the node lies. A null node is accepted.
void persMarkViewGeometry(OBJECT* node)
{
    if (!node)
        return;
    node->flags2 |= 0x10000000u;
    node->flags |= 0x10u;
    node->drawHook = alwaysDrawn;
    for (OBJECT* c = node->child; c; c = c->sibling)
        persMarkViewGeometry(c);
}

void persFindViewPoints(OBJECT* root, int position)
{
    PersPlayerState& s = ps();
    const VehicleType* t = pvType();
    static const char* const kNames[2] = {"iview%d", "gview%d"};
    for (int which = 0; which < 2; ++which) {
        // Node, counters and angles are cleared before the search, so a position without view
        // points does not keep those of the position before it.
        OBJECT*& slot = which == 0 ? s.instrumentViewNode : s.gunsightViewNode;
        slot = nullptr;
        s.viewCount[which] = s.viewIndex[which] = 0;
        std::fill(std::begin(s.viewFov[which]), std::end(s.viewFov[which]), 0.0f);
        if (!root || position < 0 || position > 15)
            continue;
        // Names count from 1 while positions count from 0: position 0 looks for iview1 and gview1,
        // position 15 for iview16 and gview16.
        char name[16];
        std::snprintf(name, sizeof name, kNames[which], position + 1);
        OBJECT* node = nullptr;
        obtreeFindByName(&node, root, name);
        // The node's comment holds the angles and its DOF matrix is what the internal camera looks
        // through, so a node lacking either is passed over and the count stays 0.
        if (!node || !(node->flags & OBJECT_DOF) || !node->dof || !node->comment)
            continue;
        int count = persParseViewText(node->comment, s.viewFov[which]);
        if (count == 0)
            count = 1;
        // A sight node named by the vehicle type gives two points for this position, whatever
        // number of angles the comment holds.
        const bool named = t && (which == 0 ? t->instSightNode[position][0] : t->gunsightNode[position][0]);
        s.viewCount[which] = named ? 2 : count;
        slot = node;
        persMarkViewGeometry(node);
    }
}

// ---------------------------------------------------------------- orbit and death view

void persSetOrbitCamera(float heading, float pitch, float distance, bool toExternal)
{
    PersPlayerState& s = ps();
    if (toExternal && s.viewMode != 1)
        persToggleView();
    s.orbitRoll = 0;
    s.fieldOfView = 90;
    // Angles come in degrees and are kept in radians. The pitch changes sign: 20 degrees above the
    // target is stored as about -0.349.
    s.orbitHeading = heading * kDeg;
    s.orbitDistance = std::max(0.0f, distance);
    s.orbitPitch = -std::clamp(pitch, -90.0f, 90.0f) * kDeg;
    setProjection(90, 1.0f, farPlane());
    // A move of nothing in no time replaces one still running: the next step finds nothing left,
    // ends it and posts the camera event. The distance must be set before this, as the move takes
    // its target from it. A caller that wants its own move or pan callback must set it after this
    // function, which also clears the pan.
    persStartOrbitMove(0, 0, 0, 0);
    s.panCallback = nullptr;
    postTutorial(TUT_EVENT_CAMERA);
}

// The scripts' four-number camera call. Its numbers have no meaning given beyond "four": read as
// the scripted camera's moves are, they turn the orbit camera by x degrees of heading and y of
// pitch and take it z metres farther out, over w seconds (at once for none).
void persSetCameraOffset(float x, float y, float z, float w)
{
    PersPlayerState& s = ps();
    if (s.viewMode != 1)
        persToggleView();
    // persStartOrbitMove takes the distance to go closer, hence the minus: from 10 m with z = 5
    // the target becomes 10 - (-5) = 15 m.
    if (w > 0) {
        persStartOrbitMove(x, y, -z, w);
        return;
    }
    s.orbitHeading += x * kDeg;
    // The stored pitch is turned back to degrees above the target, changed, limited and stored
    // negated again. From 20 degrees, y = 80 gives 100, which is limited to 90 and stored as about
    // -1.571.
    s.orbitPitch = -std::clamp(-s.orbitPitch / kDeg + y, -90.0f, 90.0f) * kDeg;
    s.orbitDistance = std::max(0.0f, s.orbitDistance + z);
}

bool persOrbitTurn(float heading, float pitch)
{
    PersPlayerState& s = ps();
    if (s.viewMode == 0 || s.externalKind != PERS_CAMERA_ORBIT || !s.vehicle)
        return false;
    // Both changes are in radians and in the stored sign, unlike the degrees that
    // persSetOrbitCamera takes.
    s.orbitHeading += heading;
    // Short of straight over or under the target, where the heading would no longer turn it.
    s.orbitPitch = std::clamp(s.orbitPitch + pitch, -1.5f, 1.5f);
    return true;
}

// Sets up a relative move that persStepOrbitMove then carries out: heading and pitch in degrees,
// the distance as metres to go closer. The angles are kept as amounts still to turn, the distance
// as an absolute target, and the rates are per second. A heading of 1800 over 30 seconds gives 60
// degrees a second, five full turns.
void persStartOrbitMove(float dh, float dp, float dd, float seconds)
{
    PersPlayerState& s = ps();
    s.movePitch = -dp;
    s.moveHeading = dh;
    s.moveTargetDistance = s.orbitDistance - dd;
    if (seconds != 0) {
        s.ratePitch = -dp / seconds;
        s.rateDistance = -dd / seconds;
        s.rateHeading = dh / seconds;
    } else {
        s.ratePitch = s.rateDistance = s.rateHeading = 0;
    }
    s.moveTime = now();
    if (s.moveTime == 0)
        s.moveTime = 1;
}

namespace {
// One angle of the orbit move: returns the change (degrees) taken this step.
float stepRemaining(float& remaining, float rate, float d)
{
    // The last step takes just what is left, so a move never overshoots. With 10 degrees left, a
    // rate of 60 and steps of 0.1 s, the first step takes 6, the second the remaining 4.
    if (remaining == 0)
        return 0;
    float e = rate * d;
    if (std::fabs(e) >= std::fabs(remaining))
        e = remaining;
    const float before = remaining;
    remaining -= e;
    if ((before > 0) != (remaining > 0) || remaining == 0)
        remaining = 0;
    return e;
}
} // namespace

void persStepOrbitMove(bool skip)
{
    PersPlayerState& s = ps();
    persTrace("persStepOrbitMove");
    // Only the clock is brought up to date, so the time passed over is not made up by a jump in
    // the next step.
    if (skip) {
        s.moveTime = now();
        return;
    }
    if (s.moveTime == 0)
        return;
    const float d = float(int32_t(now() - s.moveTime)) / 1000.0f;
    s.orbitPitch += stepRemaining(s.movePitch, s.ratePitch, d) * kDeg;
    // A target of 0 marks the distance part as done. A rate of 0 jumps straight to the target,
    // which is how a move without a duration sets its distance.
    if (s.moveTargetDistance != 0) {
        const float step = s.rateDistance * d;
        const float to = s.moveTargetDistance - s.orbitDistance;
        if (std::fabs(step) >= std::fabs(to) || step == 0) {
            s.orbitDistance = s.moveTargetDistance;
            s.moveTargetDistance = 0;
        } else {
            s.orbitDistance += step;
        }
    }
    s.orbitHeading += stepRemaining(s.moveHeading, s.rateHeading, d) * kDeg;
    // While something is left, the time is stamped again, so the next step measures from here and
    // not from the start of the move.
    if (s.movePitch != 0 || s.moveHeading != 0 || s.moveTargetDistance != 0) {
        s.moveTime = now();
        return;
    }
    // After a death of kind 2 the end of the camera move starts the exit view. The clock value 0
    // is replaced by 1, so that the time passed on is not zero.
    if (s.deathKind == 2)
        persSetExitViewTime(now() ? now() : 1);
    postTutorial(TUT_EVENT_CAMERA);
    s.moveTime = 0;
}

void persSetCameraCallback(PersCameraCallback callback) { ps().cameraCallback = callback; }
void persSetPanCallback(PersCameraCallback callback) { ps().panCallback = callback; }
void persClearCameraCallback() { ps().cameraCallback = nullptr; }

namespace {
float randomHeading() { return persRandomRange(-180.0f, 180.0f); }

// The soldier's death pan: the target follows the body.
bool deathPan(float*, float* target)
{
    // Without a target to write or a body centre it returns false, and the external camera then
    // takes the vehicle's pose as its target.
    float centre[3], orientation[16];
    if (!target || !fpTPSDeathCameraCentre(centre, orientation))
        return false;
    std::copy(centre, centre + 3, target);
    return true;
}

// The first call passes two null pointers, so a callback installed here must accept them.
// persDespawnAfterDeath starts its timer on this call.
void installAndStart(PersCameraCallback callback)
{
    ps().cameraCallback = callback;
    callback(nullptr, nullptr);
}
} // namespace

void persOnOwnDeath(int kind)
{
    persTrace("persOnOwnDeath");
    persRememberViewPositions(); // before the death view turns the camera
    PersPlayerState& s = ps();
    if (vehHasBailedOut())
        return;
    ppoCancel(true);
    s.deathKind = kind;
    const int c = pvCategory();
    if (c == VEH_TYPE_PERSON) {
        s.cameraCallback = fpTPSDeathCameraUpdate;
        // The camera callback can be set before this call, which clears the pan callback but
        // leaves the camera callback in place.
        persSetOrbitCamera(randomHeading(), 50, 2.4f, true);
        s.cameraCallback(nullptr, nullptr);
        if (kind == 1) {
            // The pan is set after persSetOrbitCamera, which would clear it. The camera callback
            // is called once above and then removed, so the orbit circles the body for this kind.
            s.panCallback = deathPan;
            persStartOrbitMove(1800, 0, 0, 30);
            s.cameraCallback = nullptr;
        }
        return;
    }
    const bool wrecked = s.vehicle && vehCheckModelFlag(s.vehicle);
    if (c == VEH_TYPE_GROUND) {
        // A wreck with kind 2 is handled by a callback that goes on working with each camera
        // update; the return skips the slow turn at the end.
        if (wrecked && kind == 2) {
            persSetOrbitCamera(randomHeading(), 20, 20, true);
            installAndStart(persDespawnAfterDeath);
            return;
        }
        persSetOrbitCamera(randomHeading(), 20, wrecked ? 20.0f : 8.0f, true);
        s.cameraCallback = nullptr;
    } else if (c == VEH_TYPE_AIR) {
        if (wrecked && kind == 2) {
            persSetOrbitCamera(randomHeading(), 50, 2, true);
            installAndStart(weapWreckCameraUpdate);
            return;
        }
        persSetOrbitCamera(randomHeading(), 20, 15, true);
        s.cameraCallback = nullptr;
    } else if (c == VEH_TYPE_SEA) {
        persSetOrbitCamera(randomHeading(), 20, 50, true);
    }
    if (const OwnVehicleState* own = persGetOwnVehicle()) {
        const double* v = own->state.velocity;
        // The sum is a squared speed: below 5 m/s the camera circles the vehicle, 1000 degrees in
        // 30 seconds or about 33 a second. A faster vehicle keeps the still orbit set above.
        if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] < 25)
            persStartOrbitMove(1000, 0, 0, 30);
    }
}

bool persIsKilledKind1() { return ps().deathKind == 1; }

bool persDespawnAfterDeath(float* eye, float* target)
{
    PersPlayerState& s = ps();
    // The installing call has both pointers null and starts the four seconds; camera updates pass
    // real pointers and just test the time. despawnStarted keeps a second installing call from
    // putting the end off.
    if (!eye && !target && !s.despawnStarted) {
        s.despawnStarted = true;
        s.despawnTime = now() + 4000;
    }
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    // While the "despawn" page shows the call comes again; the bail-out time set here ends it.
    if (s.despawnStarted && scenario->IsActive() && !vehHasBailedOut() && int32_t(now() - s.despawnTime) >= 0 &&
        !uiFindView("despawn")) {
        scenario->SetFlag(1024);
        vehEndOwnVehicle(2);
        vehSetBailoutTime(now() - 4000);
        s.despawnStarted = false;
    }
    // True tells the external camera that the target is settled, so it is not raised by half the
    // model's height; eye and target are left as they came.
    return true;
}

void persShiftFixedCamera(const float shift[3])
{
    // The fixed position is kept negated like an eye, so the sign is the opposite of a shift added
    // to a render point.
    for (int k = 0; k < 3; ++k)
        ps().fixedPosition[k] -= shift[k];
}

void persShiftFreeCamera(const Vec3f& shift)
{
    const float s[3] = {shift.x, shift.y, shift.z};
    persShiftFixedCamera(s);
}

// ---------------------------------------------------------------- overlay drawing

int persDrawViewOverlay()
{
    // Called ahead of the early returns, so the gunsight's frame begins whether or not something
    // is drawn after it.
    persGunsightBeginFrame();
    PersPlayerState& s = ps();
    if (pvCategory() == VEH_TYPE_PERSON) {
        fpFPSUpdateScope();
        return 1;
    }
    // 1 and 0 match the indices of viewNode; -1 means the normal view, in which no sight is drawn
    // but the function still returns 1.
    const int which = s.viewPointKind == PERS_VIEWPOINT_GUNSIGHT ? 1 : s.viewPointKind == PERS_VIEWPOINT_INSTRUMENT ? 0 : -1;
    if (s.viewMode != 0 || !s.gunsightViewNode || !persGetOwnVehicle())
        return 0;
    piSetRenderState(137, 0);
    if (which >= 0) {
        const VehicleType* t = pvType();
        const int p = int(s.crewPosition);
        const int condition = t ? (which == 1 ? t->gunsightBlocked[p] : t->instSightBlocked[p]) : 0;
        OBJECT* node = viewNode(which);
        // Three cases in order: a blocked opening draws the blind and nothing else, then the
        // gunsight code may draw the sight itself, and the node's own geometry is the fallback.
        // Note that persGunsightDraw numbers the kinds the other way round: 0 gunsight, 1
        // instrument.
        if (persTestOpeningCondition(condition, p))
            persDrawBlind();
        else if (node && !persGunsightDraw(which == 1 ? 0 : 1))
            persDrawViewGeometry(node, false);
    }
    piSetRenderState(137, 1);
    return 1;
}

void persDrawOverlays() { persDrawViewOverlay(); }

void persDrawBlind()
{
    const uint32_t depthFunc = piGetRenderState(23), depthWrite = piGetRenderState(14);
    // The quad faces away under the frame's winding: not culled, whichever way it turns.
    const uint32_t cull = piGetRenderState(180);
    // The old values are read before the first change and written back at the end, because the
    // drawing that follows relies on them.
    piSetRenderState(180, 0);
    piSetRenderState(23, 519);
    piSetRenderState(14, 0);
    float projection[16];
    std::memcpy(projection, piGetProjectionMatrix(), sizeof projection);
    float identity[16];
    matIdentity4x4f(identity);
    piSetWorldMatrix(identity);
    piSetViewMatrix(identity);
    // With identity world and view matrices the quad stands 10 in front of the eye and reaches 100
    // to each side, so it covers a half angle of atan(100 / 10), about 84 degrees, which is more
    // than the widest field of view of 90 needs.
    const float corners[4][3] = {{-100, -100, 10}, {100, -100, 10}, {100, 100, 10}, {-100, 100, 10}};
    drawQuad(corners, 0xff000000u);
    // Sets the projection of the internal view again, with its near plane of 0.1.
    setProjection(ps().fieldOfView, 0.1f, farPlane());
    piSetRenderState(180, cull);
    piSetRenderState(23, depthFunc);
    piSetRenderState(14, depthWrite);
}

void persDrawShade(uint32_t alpha)
{
    const uint32_t depthFunc = piGetRenderState(23), depthWrite = piGetRenderState(14);
    const uint32_t blend = piGetRenderState(27), src = piGetRenderState(19), dst = piGetRenderState(20);
    const uint32_t cull = piGetRenderState(180);
    piSetRenderState(180, 0); // as the blind's
    piSetRenderState(23, 519);
    piSetRenderState(14, 0);
    piSetRenderState(27, 1);
    piSetRenderState(19, 0x0302); // source alpha
    piSetRenderState(20, 0x0303); // one minus source alpha
    // The effects' screen rectangle over the whole viewport, drawn whatever lies in front (depth
    // test always).
    int x = 0, y = 0, w = 0, h = 0;
    oglGetViewport(&x, &y, &w, &h, nullptr, nullptr);
    // The alpha is limited before it moves into the top byte, where larger values would lose their
    // upper bits. 128 gives 0x80000000, half-covering black; 300 is taken as 255 and gives
    // 0xff000000.
    draw2dRect(float(x), float(y), float(x + w), float(y + h), 0.008f, std::min<uint32_t>(alpha, 255) << 24);
    piSetRenderState(19, src);
    piSetRenderState(20, dst);
    piSetRenderState(27, blend);
    piSetRenderState(180, cull);
    piSetRenderState(23, depthFunc);
    piSetRenderState(14, depthWrite);
}

void persDrawViewGeometry(OBJECT* node, bool siblings)
{
    // The top call passes false and stays on its own node, while the recursion passes true to
    // reach the children's siblings. Starting with true would also draw the nodes beside the view
    // point.
    for (OBJECT* n = node; n; n = siblings ? n->sibling : nullptr) {
        if (!(n->flags2 & kGroupNode) && (n->flags2 & 0x2001u) == 1 && !(n->flags & 0x4000u) && n->vertexCount &&
            n->vertices) {
            piSetWorldMatrix(n->matrix);
            if (oglMaterial* m = persGetBasicColorMaterial())
                m->apply();
            // The offset of 24 and the size of 36 belong to the model's own vertices, not to the
            // 32-byte Vertex above; a change to the model's vertex layout must be followed here.
            piDrawArrays(4, &n->vertices[0], nullptr, nullptr, reinterpret_cast<const uint8_t*>(&n->vertices[0]) + 24,
                         n->indices, 36, n->vertexCount, n->indexCount);
        }
        if (n->child)
            persDrawViewGeometry(n->child, true);
        if (!siblings)
            break;
    }
}

// ---------------------------------------------------------------- cameras

void persGetVehiclePose(float position[3], float rotation[16])
{
    // The own state is preferred. Without it the vehicle's position is used with zero angles, and
    // without a vehicle the world origin, so the outputs are set in each case. The rotation may be
    // null, the position may not.
    Vec3d p{0, 0, 0};
    Vec3f a{0, 0, 0};
    if (const OwnVehicleState* own = persGetOwnVehicle()) {
        p = {own->worldState.position[0], own->worldState.position[1], own->worldState.position[2]};
        a = {float(own->worldState.angles[0]), float(own->worldState.angles[1]), float(own->worldState.angles[2])};
    } else if (const Vehicle* v = ps().vehicle) {
        p = {v->position[0], v->position[1], v->position[2]};
    }
    if (rotation)
        eulerToMatrix(rotation, EULER_XYZ_STATIC, a.x, a.y, a.z);
    Vec3f r;
    worldToRender(&r, p);
    position[0] = -r.x;
    position[1] = -r.y;
    position[2] = -r.z;
}

void persLookAtAngles(float angles[3], const float eye[3], const float target[3])
{
    const float dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
    // The heading is 0 for a target along the negative second axis. atan2 keeps both angles finite
    // even when eye and target coincide. A target 10 away and 10 higher has a pitch of pi / 4.
    const float h = std::atan2(dx, -dy);
    const float p = std::atan2(dz, std::sqrt(dx * dx + dy * dy));
    // A quarter turn up from the renderer's straight-down view, the heading, then the pitch.
    float q[16], hm[16], pm[16], m[16];
    eulerToMatrix(q, EULER_ZYX_ROTATING, -kPi / 2, 0, 0);
    eulerToMatrix(hm, EULER_ZYX_ROTATING, 0, -h, 0);
    eulerToMatrix(pm, EULER_XYZ_STATIC, -p, 0, 0);
    matMultiply4x4f(m, q, hm);
    matPostMult4x4f(m, pm);
    Vec3f e;
    eulerFromMatrix(&e, m, EULER_ZYX_ROTATING);
    angles[0] = e.x;
    angles[1] = e.y;
    angles[2] = e.z;
}

int persUpdateInternalCamera(float* eye, float* angles)
{
    PersPlayerState& s = ps();
    const OwnVehicleState* own = persGetOwnVehicle();
    if (OBJECT* eyeNode = s.headNodes[2]) {
        float view[16];
        // A living soldier does not look through view points; the other players do, and so does a
        // soldier once he is dead.
        const bool point = (s.viewPointKind == PERS_VIEWPOINT_INSTRUMENT || s.viewPointKind == PERS_VIEWPOINT_GUNSIGHT) &&
                           !(pvCategory() == VEH_TYPE_PERSON && !fpFPSIsDead());
        OBJECT* node = point ? viewNode(s.viewPointKind == PERS_VIEWPOINT_INSTRUMENT ? 0 : 1) : nullptr;
        OBJECT* below = node ? firstGeometryBelow(node) : nullptr;
        const bool throughPoint = node && below && node->dof;
        float local[16];
        if (throughPoint) {
            // The view through a point joins the node's own DOF matrix with the first geometry
            // below it. If there is no such geometry, the eye node is used as in the normal view.
            matMultiply4x4f(view, node->dof->explicitLocal, below->matrix);
        } else if (!(eyeNode->flags2 & OBJECT2_DOFGEOMETRY) && dofLocalTransform(eyeNode, local)) {
            // A DOF node without geometry keeps its parent's matrix: its own head-motion turn goes on.
            matMultiply4x4f(view, local, eyeNode->matrix);
        } else {
            std::memcpy(view, eyeNode->matrix, sizeof view);
        }
        eyeFromView(eye, view);
        float identity[16];
        // Until the own state exists the angles come from an identity matrix, while the position
        // still follows the eye node. A view point's matrix needs the quarter turn the other way
        // from the eye node's.
        anglesFromView(angles, own ? view : matIdentity4x4f(identity), throughPoint ? kPi / 2 : -kPi / 2);
    } else if (!own) {
        return freeEye(eye, angles);
    } else if (pvCategory() == VEH_TYPE_PERSON) {
        float view[16];
        soldierView(view, own);
        eyeFromView(eye, view);
        anglesFromView(angles, view, -kPi / 2);
    } else if (pvCategory() == VEH_TYPE_FLOATER) {
        Vec3f r;
        worldToRender(&r, Vec3d{own->worldState.position[0], own->worldState.position[1], own->worldState.position[2]});
        eye[0] = -r.x, eye[1] = -r.y, eye[2] = -r.z;
        ownViewAngles(angles, own->worldState.angles);
    } else {
        ownViewAngles(angles, own->state.angles);
        Vec3d scaled{own->state.position[0], own->state.position[1], own->state.position[2]};
        Vec3f r;
        worldToRender(&r, scaled);
        eye[0] = -r.x * rnmainWorldScale, eye[1] = -r.y * rnmainWorldScale, eye[2] = -r.z * rnmainWorldScale;
    }
    // The shake is one sine period of 1.2 seconds with a swing of 0.1 radians: it peaks at 300 ms,
    // passes 0 at 600 ms and reaches the other side at 900 ms. The test for 0 keeps out a start
    // time ahead of the clock.
    const int32_t sinceShake = int32_t(now() - s.headShakeTime);
    if (s.headShakeTime != 0 && sinceShake >= 0 && sinceShake < 1200)
        angles[1] += 0.1f * std::sin(2 * kPi * float(sinceShake) / 1200.0f);
    addShake(angles);
    return 0;
}

int persUpdateExternalCamera(float* eye, float* angles)
{
    PersPlayerState& s = ps();
    // The time since the last call, already multiplied by the slew rate. On the first call there
    // is no earlier time, so nothing moves.
    const float d = s.externalTime ? float(int32_t(now() - s.externalTime)) / 1000.0f * kSlewRate : 0.0f;
    const bool shift = dimainKeyHeld(0x2a) || dimainKeyHeld(0x36);
    // The slew rate is part of d, so the distance changes by about 18.8 a second, or about 589
    // with shift held. It stops at 0 and does not pass through the target.
    s.orbitDistance = std::max(0.0f, s.orbitDistance + float(s.slew[2]) * d * (shift ? 250.0f : 8.0f));
    const float pitchStep = float(s.slew[1]) * d;
    s.orbitPitch += pitchStep;
    s.orbitHeading += float(s.slew[0]) * d;
    s.externalTime = now();

    float target[3] = {0, 0, 0};
    if (s.externalKind == PERS_CAMERA_ORBIT) {
        // A pan callback that returns true has set the target itself; otherwise the camera circles
        // the vehicle.
        if (!s.panCallback || !s.panCallback(eye, target)) {
            float r[16];
            persGetVehiclePose(target, r);
        }
        float m[16];
        // The eye goes out from the target along the second row of this matrix, so heading and
        // pitch set the direction and the orbit distance the length.
        eulerToMatrix(m, EULER_ZYX_ROTATING, s.orbitPitch, s.orbitRoll, s.orbitHeading);
        for (int k = 0; k < 3; ++k)
            eye[k] = target[k] + s.orbitDistance * m[4 + k];
    }
    // How far the look target is raised above the position: half a vehicle's height, a soldier's
    // body height plus 1.2 and not below 0, or 1 without a vehicle.
    float height = 1;
    if (pvCategory() == VEH_TYPE_PERSON)
        height = std::max(0.0f, fpFPSGetBodyHeight() + 1.7f - 0.5f);
    else if (ps().vehicle)
        height = ps().vehicle->modelHeight / 2;
    // The callback runs after the orbit eye is set and may overwrite both eye and target; true
    // means that its target stands as it is.
    if (!s.cameraCallback || !s.cameraCallback(eye, target))
        target[2] += height;

    // The fixed eye replaces what was worked out above and looks at the vehicle's position itself,
    // without the raise. It also skips the ground test, so it stays where it was placed.
    if (s.externalKind == PERS_CAMERA_FIXED) {
        s.fixedPosition[2] += pitchStep / kSlewRate / 100.0f;
        std::copy(s.fixedPosition, s.fixedPosition + 3, eye);
        float r[16];
        persGetVehiclePose(target, r);
    } else {
        // Keep the eye above the ground: the ground point is looked up in the render frame.
        const float render[3] = {-eye[0], -eye[1], -eye[2]};
        float ground[3], normal[3];
        if (trnGetGroundPoint(ground, normal, render)) {
            // Render coordinates grow downward on the third axis, so the negated value is the
            // ground's height in the eye's frame. With a height of 10 and a near plane of 1, the
            // eye is kept at 11.5 or above, so the near plane does not cut into the ground.
            const float g = -ground[2];
            const float lift = g + 1.5f * rnmainGetNearPlane();
            if (eye[2] < lift)
                eye[2] = lift;
        }
    }
    // The angles are worked out last, so they fit an eye that was lifted off the ground; the shake
    // then comes on top and does not alter the aim.
    persLookAtAngles(angles, eye, target);
    addShake(angles);
    if (!s.externalLogged) {
        s.externalLogged = true;
        dbgPrintf("Orbit camera at distance %.1f m, heading %.2f, pitch %.2f", double(s.orbitDistance),
                  double(s.orbitHeading), double(-s.orbitPitch));
    }
    return 0;
}

int persUpdateCamera(float* eye, float* angles)
{
    // A placed free eye wins over both view modes, and their cameras, slews and callbacks do not
    // run meanwhile.
    if (g_freeEye.placed)
        return freeEye(eye, angles);
    if (ps().viewMode == 0)
        return persUpdateInternalCamera(eye, angles);
    return persUpdateExternalCamera(eye, angles);
}

// Runs the whole camera update and not a plain read: slews advance, callbacks are called, and the
// shake draws new random numbers. A second call in the same frame can therefore give slightly
// different angles. Either output may be null.
void persGetEyePosition(Vec3f* eyeOffset, Vec3f* viewAngles)
{
    float e[3] = {0, 0, 0}, a[3] = {0, 0, 0};
    persUpdateCamera(e, a);
    if (eyeOffset)
        *eyeOffset = {e[0], e[1], e[2]};
    if (viewAngles)
        *viewAngles = {a[0], a[1], a[2]};
}

void persUpdateHeadMotion()
{
    persTrace("persUpdateHeadMotion");
    PersPlayerState& s = ps();
    OwnVehicleState* own = persGetOwnVehicle();
    OBJECT* eyeNode = s.headNodes[2];
    OBJECT* head2 = s.headNodes[1];
    if (!own || !eyeNode || !head2)
        return;
    // Seconds since the last update, 0 on the first one and never negative, so the smoothing below
    // keeps its old values instead of jumping.
    const float h = s.headTime ? std::max(0.0f, float(int32_t(now() - s.headTime)) / 1000.0f) : 0.0f;
    s.headTime = now();

    HeadMotionSource src{};
    for (int k = 0; k < 3; ++k)
        src.accel[k] = own->worldState.acceleration[k];
    src.angularVelocity = {own->worldState.angularVelocity[0], own->worldState.angularVelocity[1],
                           own->worldState.angularVelocity[2]};
    src.angularAcceleration = {own->worldState.angularAcceleration[0], own->worldState.angularAcceleration[1],
                               own->worldState.angularAcceleration[2]};
    std::memcpy(src.body, own->bodyToWorld, sizeof src.body);
    std::memcpy(src.body2, own->bodyToWorld, sizeof src.body2);
    const Vec3d rel{head2->matrix[12] - own->viewOffset[0], head2->matrix[13] - own->viewOffset[1],
                    head2->matrix[14] - own->viewOffset[2]};
    Vec3d dsp{0, 0, 0}, rates{0, 0, 0};
    headMotionUpdate(&dsp, &rates, &src, rel, head2->matrix);

    const float t[3] = {float(dsp.x) * rnmainWorldScale, float(dsp.y) * rnmainWorldScale, float(-dsp.z) * rnmainWorldScale};
    // Head rotation is used just for a configured field of view under 45 degrees. Otherwise the
    // rates are set to 0, which also makes the second head node skip its rate matrix further down,
    // while the displacement stays.
    if (appConfiguredFieldOfView < 45) {
        setNodeLocal(s.headNodes[0], float(-rates.y / 2), float(rates.x / 2), float(rates.z / 2), t);
    } else {
        rates = {0, 0, 0};
        setNodeLocal(s.headNodes[0], 0, 0, 0, t);
    }

    Vec3d look{0, 0, 0}, body{0, 0, 0};
    // While a view point is in use the look angles count as 0, so the head swings back to the
    // front through the same smoothing.
    if (s.viewPointKind == PERS_VIEWPOINT_NONE)
        lookGetViewAngles(&look, &body);
    const double hl[3] = {look.x, look.y, look.z}, bl[3] = {body.x, body.y, body.z};
    for (int k = 0; k < 3; ++k) {
        // Moves toward the new angle with a weight of h / (h + 0.05). After 0.05 s the result is
        // the mean of old and new, after 0 s it is the old value. The body's constant of 0.03
        // makes it follow faster than the head.
        s.headLook[k] = (hl[k] * h + s.headLook[k] * 0.05) / (h + 0.05);
        s.bodyLook[k] = (bl[k] * h + s.bodyLook[k] * 0.03) / (h + 0.03);
    }
    float lm[16], m[16];
    eulerToMatrix(lm, EULER_XYZ_STATIC, float(-s.headLook[1]), float(-s.headLook[0]), float(-s.headLook[2]));
    if (rates.x != 0 || rates.y != 0 || rates.z != 0) {
        float rm[16];
        eulerToMatrix(rm, EULER_XYZ_STATIC, float(-rates.y), float(rates.x), float(rates.z));
        matMultiply4x4f(m, lm, rm);
    } else {
        std::memcpy(m, lm, sizeof m); // no head rates: the rotation is the identity
    }
    if (head2->dof) {
        // Copying the rotation overwrites the whole matrix, so the node's translation is saved
        // first and put back; without this the head would jump to its parent's origin.
        const float keep[3] = {head2->dof->explicitLocal[12], head2->dof->explicitLocal[13], head2->dof->explicitLocal[14]};
        std::memcpy(head2->dof->explicitLocal, m, sizeof m);
        matSetTranslationf(head2->dof->explicitLocal, keep[0], keep[1], keep[2]);
        head2->dof->flags |= DOF_EXPLICIT;
    }
    setNodeLocal(eyeNode, float(-s.bodyLook[1]), float(-s.bodyLook[0]), float(-s.bodyLook[2]), nullptr);
}

int persGetViewMatrix(float* m)
{
    matIdentity4x4f(m);
    PersPlayerState& s = ps();
    const OwnVehicleState* own = persGetOwnVehicle();
    // Without a vehicle the free eye's matrix is the effect. The external view, a missing head
    // node or a missing own state leave the identity set above.
    if (!s.vehicle) {
        std::memcpy(m, g_freeEye.viewEffect, 16 * sizeof(float));
        return 0;
    }
    if (s.viewMode != 0 || !s.headNodes[0] || !own)
        return 0;
    const double* a = own->worldState.acceleration;
    // The felt acceleration: at rest it is 0, 0, -9.8, so the length is 9.8 and the scale below
    // 0.995 + 0.002 = 0.997. At twice that load it is 0.999.
    const double v[3] = {-a[0], a[1], a[2] - 9.8};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The rotations onto the first axis leave its length: s follows the felt acceleration.
    const double scale = 0.995 + 0.002 * len / 9.8;
    const double u[3] = {len > 0 ? v[0] / len : 1, len > 0 ? v[1] / len : 0, len > 0 ? v[2] / len : 0};
    // Scales along the direction u and leaves the directions across it alone. At rest u is 0, 0,
    // -1, so m[10] becomes 0.997 and the rest stays the identity. For a length of 0 the first axis
    // stands in, which avoids a division by zero.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[4 * i + j] = float((i == j ? 1.0 : 0.0) + (scale - 1.0) * u[i] * u[j]);
    return 0;
}

void persGetViewEffectMatrix(float* m) { persGetViewMatrix(m); }

bool persChaseCamera(float* eye, float* target)
{
    const OwnVehicleState* own = persGetOwnVehicle();
    // True without an own state leaves the caller's eye and target as they are, and the target is
    // not raised.
    if (!own)
        return true;
    PersPlayerState& s = ps();
    const float (*r)[4] = own->bodyToWorld;
    Vec3d b{r[1][0], r[1][1], r[1][2]}, a{r[0][0], r[0][1], r[0][2]};
    const bool person = pvCategory() == VEH_TYPE_PERSON;
    // The offset follows where the occupant faces: a soldier's model faces backward, hence the
    // half turn, and a crew position follows its turret. The traverse is a fraction of a full
    // turn, so 0.25 gives -pi / 2.
    double turn = 0;
    if (person)
        turn = kPi;
    else if (const float heading = own->fm.turretTraverse[persGetCrewPosition()]; heading != 0)
        turn = -2.0 * heading * kPi;
    if (turn != 0) {
        const double c = std::cos(turn), sn = std::sin(turn);
        b = {b.x * c - b.y * sn, b.x * sn + b.y * c, b.z};
        a = {a.x * c - a.y * sn, a.x * sn + a.y * c, a.z};
    }
    // orbitHeading holds the chase distance here, as set by the view key, and f moves the eye a
    // little sideways. Pose 2 of a soldier brings the eye up to 0.2 behind him.
    double e = s.orbitHeading, f = 0.2;
    if (person && fpFPSGetPlayerPose() == 2)
        e = 0.2, f = 0.2;
    const double* p = own->worldState.position;
    const double raise = person ? 1.8 + fpFPSGetBodyHeight() : 2.5;
    // The raise is added along the world's vertical, whatever the vehicle's tilt. The target lies
    // 10 ahead at the vehicle's own level, so the camera looks slightly down.
    const Vec3d eyeWorld{p[0] - e * b.x + f * a.x, p[1] - e * b.y + f * a.y, p[2] - e * b.z + f * a.z + raise};
    const Vec3d targetWorld{p[0] + 10 * b.x, p[1] + 10 * b.y, p[2] + 10 * b.z};
    Vec3f re, rt;
    worldToRender(&re, eyeWorld);
    worldToRender(&rt, targetWorld);
    if (eye)
        eye[0] = -re.x, eye[1] = -re.y, eye[2] = -re.z;
    if (target)
        target[0] = -rt.x, target[1] = -rt.y, target[2] = -rt.z;
    return true;
}
