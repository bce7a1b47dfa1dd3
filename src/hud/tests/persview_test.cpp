// View modes, view keys, view points, the death view and the cameras, on a vehicle model in code
// and a test clock.
#include "../../../tests/fakes/player_vehicle.h"

#include "app/cam.h"
#include "app/camsettings.h"
#include "app/gmlp.h"
#include "app/look.h"
#include "app/rnmain.h"
#include "core/euler.h"
#include "core/mat.h"
#include "core/pref.h"
#include "core/world.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "fps/fpsunit.h"
#include "hud/perscamera.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "hud/persweap.h"
#include "input/dimain.h"
#include "input/imapfn.h"
#include "net/netjournal.h"
#include "script/scenario.h"
#include "trel/viewport.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "veh/vehcomm.h"
#include "veh/vehend.h"
#include "veh/vehmodel.h"
#include "world/dof.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include "hud/ezstation.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

void key(int code, int value = 1) { persOnViewKey(value, code, nullptr); }

// A tank of two positions with eyes; position 1 has a gunsight view node with a view text.
class PersView : public ::testing::Test {
protected:
    void SetUp() override
    {
        vehSetBailedOutStandIn(0);
        gmlpFrameTime = 100000;
        prefAppFogscaleselector = 0;
        tank_.type.multiStation = 1;
        tank_.type.stationNumber[0] = tank_.type.stationNumber[1] = 1;
        gview_ = model_.dof(60, model_.root);
        std::snprintf(gview_->name, sizeof gview_->name, "gview1");
        gview_->comment = "sight\n0,0,0\n45\n20\n0\n0";
        geometry_ = model_.node("glass", gview_);
        tank_.vehicle.modelRoot = model_.root;
        persSetPlayerVehicle(&tank_.vehicle, 0);
    }
    void TearDown() override
    {
        dimainSetKeyHeld(0x2a, false);
        appConfiguredFieldOfView = 90;
        PersPlayerState* s = persGetPlayerState();
        persClearPlayerVehicle(&tank_.vehicle);
        s->deathKind = 0;
        s->viewMode = s->viewPointKind = 0;
        s->moveTime = 0;
        s->cameraCallback = s->panCallback = nullptr;
        s->shakeValue = 0;
        s->headShakeTime = 0;
        s->exitViewTime = 0;
        s->fieldOfView = s->internalFieldOfView = 90;
        s->fogScale = 1;
    }
    PersPlayerState& s() { return *persGetPlayerState(); }
    FakeCrewModel model_{2};
    FakePlayerVehicle tank_{VEH_TYPE_GROUND};
    OBJECT* gview_ = nullptr;
    OBJECT* geometry_ = nullptr;
};

TEST_F(PersView, FieldOfViewStepsAndTheFogScale)
{
    const std::vector<float> up = {75, 60, 45, 30, 15, 10, 5, 2.5f, 2.5f};
    const float fog[] = {0.75f, 0.5f, 0.25f, 1.0f};
    for (size_t i = 0; i < up.size(); ++i) {
        key(IMAP_TMP_CHANGE_FOV_UP);
        EXPECT_EQ(persGetFieldOfView(), up[i]) << i;
        EXPECT_EQ(s().internalFieldOfView, up[i]) << i;
        // Internal view of a vehicle: every field-of-view key also steps the fog scale.
        EXPECT_EQ(persGetFogScale(), fog[i % 4]) << i;
        EXPECT_EQ(prefAppFogscaleselector, int((i + 1) % 4)) << i;
    }
    key(IMAP_TMP_CHANGE_FOV_DOWN);
    EXPECT_EQ(persGetFieldOfView(), 5.0f);
    key(IMAP_TMP_CHANGE_FOV_UP, 0);
    EXPECT_EQ(persGetFieldOfView(), 5.0f) << "a release";

    // The plain key changes the field of view only outside.
    key(IMAP_TMP_CHANGE_FOV);
    EXPECT_EQ(persGetFieldOfView(), 5.0f);
    key(IMAP_MOM_EXTERNAL_VIEW);
    ASSERT_TRUE(persIsExternalView());
    EXPECT_EQ(persGetFieldOfView(), 90.0f);
    const float fogBefore = persGetFogScale();
    key(IMAP_TMP_CHANGE_FOV);
    EXPECT_EQ(persGetFieldOfView(), 2.5f);
    key(IMAP_TMP_CHANGE_FOV);
    EXPECT_EQ(persGetFieldOfView(), 5.0f);
    EXPECT_EQ(persGetFogScale(), fogBefore) << "outside the fog stays";
    // An orbit move blocks the keys.
    persStartOrbitMove(10, 0, 0, 1);
    key(IMAP_TMP_CHANGE_FOV);
    EXPECT_EQ(persGetFieldOfView(), 5.0f);
}

TEST(PersViewText, CountsAndWidths)
{
    struct Row {
        const char* text;
        int count;
        float fourth;
    } rows[] = {
        {"sight\n0,0,0\n45\n20\n30\n0", 3, 0},
        {"sight\n0,0,0\n45\n20\n30\n12", 4, 12},
        {"sight\n0,0,0\n45\n0\n30\n0", 3, 0},
        {"sight\n0,0,0\n45", 1, 0},
        {"sight\n1,2,3\n0\n0.0005\n0\n0", 1, 0},
        {"sight\nbroken", 1, 0},
        {"", 0, 0},
        {"sight\n0,0,0\n45\n20\n30\n12\n99\n99", 4, 12},
    };
    for (const Row& r : rows) {
        float fov[4] = {-1, -1, -1, -1};
        EXPECT_EQ(persParseViewText(r.text, fov), r.count) << r.text;
        EXPECT_EQ(fov[3], r.fourth) << r.text;
    }
    // A name longer than the buffer is cut, and what follows no longer parses.
    const std::string longName = std::string(300, 'n') + "\n0,0,0\n45\n20";
    float fov[4];
    EXPECT_EQ(persParseViewText(longName.c_str(), fov), 1);
    EXPECT_EQ(fov[0], 0.0f);
}

TEST_F(PersView, ViewPointsFromTheModelAndTheGunsightKey)
{
    ASSERT_EQ(s().gunsightViewNode, gview_);
    EXPECT_EQ(s().viewCount[1], 2);
    EXPECT_EQ(s().instrumentViewNode, nullptr);
    EXPECT_TRUE(gview_->flags2 & 0x10000000u) << "marked as view geometry";
    EXPECT_TRUE(geometry_->flags2 & 0x10000000u);
    ASSERT_NE(geometry_->drawHook, nullptr);
    EXPECT_TRUE(geometry_->drawHook(geometry_));

    struct Step {
        int kind;
        float fov;
    } steps[] = {{2, 45}, {2, 20}, {0, 90}, {2, 45}};
    testing::internal::CaptureStderr();
    key(IMAP_TMP_GUNSIGHT_VIEW);
    key(IMAP_TMP_GUNSIGHT_VIEW, 0);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("View point gunsight 0"), std::string::npos) << shown;
    key(IMAP_TMP_GUNSIGHT_VIEW);
    key(IMAP_TMP_GUNSIGHT_VIEW); // the second point, then the normal view: the steps start over
    for (const Step& st : steps) {
        key(IMAP_TMP_GUNSIGHT_VIEW);
        key(IMAP_TMP_GUNSIGHT_VIEW, 0);
        EXPECT_EQ(s().viewPointKind, st.kind);
        EXPECT_EQ(persGetFieldOfView(), st.fov);
        EXPECT_EQ((gview_->flags & OBJECT_VISIBLE) != 0, st.kind == 2);
    }

    // A gunsight name in the definition always gives two points.
    gview_->comment = "sight\n0,0,0\n45\n20\n30\n10";
    persSetPlayerVehicle(&tank_.vehicle, 0);
    EXPECT_EQ(s().viewCount[1], 4);
    std::snprintf(tank_.type.gunsightNode[0], sizeof tank_.type.gunsightNode[0], "gun");
    persSetPlayerVehicle(&tank_.vehicle, 0);
    EXPECT_EQ(s().viewCount[1], 2);
    // No view node for position 2.
    persSetPlayerVehicle(&tank_.vehicle, 1);
    EXPECT_EQ(s().gunsightViewNode, nullptr);
    key(IMAP_TMP_GUNSIGHT_VIEW);
    EXPECT_EQ(s().viewPointKind, 0);
}

TEST_F(PersView, SelectingAViewPointShowsItsNodeAndFieldOfView)
{
    OBJECT* iview = model_.dof(61, model_.root);
    std::snprintf(iview->name, sizeof iview->name, "iview1");
    iview->comment = "sight\n0,0,0\n60\n30\n0\n0";
    model_.node("dials", iview);
    persSetPlayerVehicle(&tank_.vehicle, 0);
    ASSERT_EQ(s().instrumentViewNode, iview);
    ASSERT_EQ(s().viewCount[0], 2);
    struct Row {
        int kind, index;
        int shownKind;
        float fov;
        bool instrumentVisible, gunsightVisible;
    } rows[] = {
        {PERS_VIEWPOINT_INSTRUMENT, 1, PERS_VIEWPOINT_INSTRUMENT, 30, true, false},
        {PERS_VIEWPOINT_GUNSIGHT, 0, PERS_VIEWPOINT_GUNSIGHT, 45, false, true},
        {PERS_VIEWPOINT_INSTRUMENT, 0, PERS_VIEWPOINT_INSTRUMENT, 60, true, false},
        {PERS_VIEWPOINT_INSTRUMENT, 2, PERS_VIEWPOINT_NONE, 90, false, false}, // past the count
    };
    for (const Row& r : rows) {
        persSelectViewPoint(r.kind, r.index);
        EXPECT_EQ(s().viewPointKind, r.shownKind) << r.kind << " " << r.index;
        EXPECT_EQ(persGetFieldOfView(), r.fov) << r.kind << " " << r.index;
        EXPECT_EQ((iview->flags & OBJECT_VISIBLE) != 0, r.instrumentVisible) << r.kind << " " << r.index;
        EXPECT_EQ((gview_->flags & OBJECT_VISIBLE) != 0, r.gunsightVisible) << r.kind << " " << r.index;
    }
}

TEST_F(PersView, TheToggleAndTheCameraKinds)
{
    EXPECT_TRUE(persIsInternalView());
    key(IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS);
    EXPECT_TRUE(persIsExternalView()) << "offline the toggle works";
    key(IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS, 0);
    EXPECT_TRUE(persIsExternalView()) << "a release";
    key(IMAP_MOM_EXTERNAL_FIXED);
    EXPECT_EQ(s().externalKind, PERS_CAMERA_FIXED);
    EXPECT_TRUE(s().fixedSet);
    key(IMAP_MOM_EXTERNAL_RUBBERBAND);
    EXPECT_EQ(s().externalKind, PERS_CAMERA_ORBIT);
    EXPECT_EQ(s().cameraCallback, persChaseCamera);
    EXPECT_EQ(s().orbitHeading, 7.5f) << "the chase distance of a vehicle";
    key(IMAP_MOM_EXTERNAL_LOCKED);
    EXPECT_EQ(s().cameraCallback, nullptr);
    key(IMAP_MOM_TOGGLE_INTERNAL_EXTERNAL_VIEWS);
    EXPECT_TRUE(persIsInternalView());
    // The fixed camera follows the world origin's shifts.
    const float before = s().fixedPosition[0];
    const float shift[3] = {100, 0, 0};
    persShiftFixedCamera(shift);
    EXPECT_EQ(s().fixedPosition[0], before - 100);
}

TEST_F(PersView, TheScriptsCameraOffsetTurnsAndMovesTheOrbitCamera)
{
    struct Row {
        float x, y, z, w;
        float heading, pitch, distance; // after the whole move: degrees, degrees up, metres
    } rows[] = {
        {30, 10, 5, 0, 30, 30, 20},
        {-45, -30, -20, 0, -45, -10, 0},  // no nearer than the target itself
        {60, 80, 0, 0, 60, 90, 15},       // no steeper than straight down
        {40, 10, 4, 2, 40, 30, 19},       // over two seconds
        {-20, 0, 0, 0.5f, -20, 20, 15},   // over half a second
    };
    for (const Row& r : rows) {
        persSetOrbitCamera(0, 20, 15, false);
        if (persIsExternalView())
            persToggleView();
        ASSERT_FALSE(persIsExternalView());
        persStepOrbitMove();
        persSetCameraOffset(r.x, r.y, r.z, r.w);
        EXPECT_TRUE(persIsExternalView()) << r.x;
        if (r.w > 0) {
            EXPECT_NEAR(s().orbitHeading, 0, 1e-6) << "not at once";
            gmlpFrameTime += uint32_t(r.w * 500);
            persStepOrbitMove();
            EXPECT_NEAR(s().orbitHeading / 0.017453292f, r.heading / 2, 1e-3) << "half way after half the time";
            gmlpFrameTime += uint32_t(r.w * 500);
            persStepOrbitMove();
        }
        EXPECT_NEAR(s().orbitHeading / 0.017453292f, r.heading, 1e-3) << r.x;
        EXPECT_NEAR(-s().orbitPitch / 0.017453292f, r.pitch, 1e-3) << r.x;
        EXPECT_NEAR(s().orbitDistance, r.distance, 1e-3) << r.x;
    }
}

TEST_F(PersView, SlewingOutWithAndWithoutShift)
{
    persSetOrbitCamera(0, 20, 15, true);
    ASSERT_TRUE(persIsExternalView());
    persStepOrbitMove(); // ends the empty move the placement starts
    EXPECT_FLOAT_EQ(s().orbitPitch, -20 * 0.017453292f) << "stored negated";
    float eye[3], angles[3];
    persUpdateExternalCamera(eye, angles);
    key(IMAP_HOLD_SLEWVIEWOUT);
    gmlpFrameTime += 1000;
    persUpdateExternalCamera(eye, angles);
    EXPECT_NEAR(s().orbitDistance, 15 + 2.3561945 * 8, 1e-3);
    dimainSetKeyHeld(0x2a, true);
    gmlpFrameTime += 1000;
    persUpdateExternalCamera(eye, angles);
    EXPECT_NEAR(s().orbitDistance, 15 + 2.3561945 * 8 + 2.3561945 * 250, 1e-2);
    key(IMAP_HOLD_SLEWVIEWOUT, 0);
    gmlpFrameTime += 1000;
    const float held = s().orbitDistance;
    persUpdateExternalCamera(eye, angles);
    EXPECT_EQ(s().orbitDistance, held) << "released";
    // The eye sits at the orbit distance from the raised target, and looks at it.
    const float r = std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
    EXPECT_NEAR(r, held, 1e-2);
}

// The render-frame directions the renderer's rotation of these angles looks along and has above.
void lookAndUp(const float a[3], float look[3], float up[3])
{
    float r[16];
    matIdentity4x4f(r);
    camRotationMatrix(r, a[0], a[1], a[2]);
    for (int k = 0; k < 3; ++k) {
        look[k] = r[4 * k + 2];
        up[k] = r[4 * k + 1];
    }
}

TEST_F(PersView, TheEyeLooksAlongItsNodeAndViewPointsAreAHalfTurnOff)
{
    OBJECT* eye = s().headNodes[2];
    ASSERT_NE(eye, nullptr);
    // Node attitudes (order 0): its second axis is ahead, its third (render z) points down.
    const float attitudes[][3] = {{0, 0, 0}, {0, 0, 0.3f}, {0.2f, 0, 0}, {0, 0.25f, 0}, {0.3f, -0.4f, 2.5f}, {0, 0, -3}};
    for (const auto& at : attitudes) {
        eulerToMatrix(eye->matrix, EULER_XYZ_STATIC, at[0], at[1], at[2]);
        eye->matrix[12] = 3;
        float e[3], a[3], look[3], up[3];
        persUpdateInternalCamera(e, a);
        EXPECT_EQ(e[0], -3.0f);
        EXPECT_GE(a[0], -kPi);
        EXPECT_LE(a[0], kPi);
        lookAndUp(a, look, up);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(look[k], eye->matrix[4 + k], 1e-5) << at[0] << " " << at[1] << " " << at[2] << " axis " << k;
            EXPECT_NEAR(up[k], -eye->matrix[8 + k], 1e-5) << at[0] << " " << at[1] << " " << at[2] << " axis " << k;
        }
    }
    // The plain eye of a vehicle standing level looks ahead: a quarter turn off the renderer's
    // straight-down view, as a look-at camera facing the same way.
    matIdentity4x4f(eye->matrix);
    float e[3], a[3], ahead[3];
    persUpdateInternalCamera(e, a);
    const float target[3] = {e[0], e[1] - 10, e[2]};
    persLookAtAngles(ahead, e, target);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], ahead[k], 1e-5) << k;
    EXPECT_NEAR(a[0], -kPi / 2, 1e-6);

    // A gunsight point with no geometry below it shows the plain eye.
    geometry_->flags2 |= 0x20000000u;
    persSelectViewPoint(PERS_VIEWPOINT_GUNSIGHT, 0);
    ASSERT_EQ(s().viewPointKind, PERS_VIEWPOINT_GUNSIGHT);
    float bare[3];
    persUpdateInternalCamera(e, bare);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(bare[k], ahead[k], 1e-5) << k;
    geometry_->flags2 &= ~0x20000000u;
    persSelectViewPoint(PERS_VIEWPOINT_NONE, 0);

    // Through the gunsight point: its local matrix on the geometry below, a half turn from the
    // eye's first angle, wrapped into -pi..pi.
    matIdentity4x4f(gview_->dof->explicitLocal);
    persSelectViewPoint(PERS_VIEWPOINT_GUNSIGHT, 0);
    ASSERT_EQ(s().viewPointKind, PERS_VIEWPOINT_GUNSIGHT);
    for (float x : {0.0f, 0.3f, -2.0f, 2.0f}) {
        eulerToMatrix(geometry_->matrix, EULER_XYZ_STATIC, x, 0.1f, 0.4f);
        std::memcpy(eye->matrix, geometry_->matrix, sizeof eye->matrix);
        persSelectViewPoint(PERS_VIEWPOINT_NONE, 0);
        persUpdateInternalCamera(e, ahead);
        persSelectViewPoint(PERS_VIEWPOINT_GUNSIGHT, 0);
        persUpdateInternalCamera(e, a);
        float half = ahead[0] + kPi;
        if (half > kPi)
            half -= 2 * kPi;
        EXPECT_NEAR(a[0], half, 1e-5) << x;
        EXPECT_NEAR(a[1], ahead[1], 1e-5) << x;
        EXPECT_NEAR(a[2], ahead[2], 1e-5) << x;
    }
}

TEST_F(PersView, TheEyeNodesOwnTurnReachesTheView)
{
    // Head motion turns the eye node (a DOF node without geometry, whose stored matrix is its
    // parent's): the camera takes that turn on.
    OBJECT* eye = s().headNodes[2];
    ASSERT_NE(eye, nullptr);
    ASSERT_NE(eye->dof, nullptr);
    matIdentity4x4f(eye->matrix);
    float e[3], plain[3], turned[3];
    persUpdateInternalCamera(e, plain);
    eulerToMatrix(eye->dof->explicitLocal, EULER_XYZ_STATIC, 0, 0, 0.5f);
    eye->dof->flags |= DOF_EXPLICIT;
    persUpdateInternalCamera(e, turned);
    float look[3], up[3];
    lookAndUp(turned, look, up);
    float expected[16];
    float local[16];
    ASSERT_TRUE(dofLocalTransform(eye, local));
    matMultiply4x4f(expected, local, eye->matrix);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(look[k], expected[4 + k], 1e-5) << k;
    EXPECT_GT(std::fabs(turned[2] - plain[2]), 0.4f);
    matIdentity4x4f(eye->dof->explicitLocal);
}

TEST_F(PersView, TheHeadShakeRollsOneSinePeriod)
{
    matIdentity4x4f(s().headNodes[2]->matrix);
    persHeadShake(nullptr);
    const uint32_t t0 = gmlpFrameTime;
    struct Sample {
        uint32_t at;
        float roll;
    } samples[] = {{0, 0}, {300, 0.1f}, {600, 0}, {900, -0.1f}, {1199, 0}, {1500, 0}};
    for (const Sample& sm : samples) {
        gmlpFrameTime = t0 + sm.at;
        float e[3], a[3];
        persUpdateInternalCamera(e, a);
        EXPECT_NEAR(a[1], sm.roll, 1e-3) << sm.at;
    }
    gmlpFrameTime = t0 + 500;
    EXPECT_EQ(persHeadShake("other.key"), 500) << "at most once per 1200 ms";
}

TEST_F(PersView, TheConfiguredFieldOfViewDecidesTheHeadTurn)
{
    OwnVehicleState* own = tank_.own();
    auto run = [&](float configured, double ahead = -4, double sideways = 6) {
        appConfiguredFieldOfView = configured;
        headMotionReset();
        s().headTime = 0;
        for (OBJECT* n : s().headNodes)
            matIdentity4x4f(n->matrix);
        matIdentity4x4f(&own->bodyToWorld[0][0]);
        own->worldState.acceleration[0] = sideways;
        own->worldState.acceleration[1] = ahead;
        for (int i = 0; i < 20; ++i) {
            gmlpFrameTime += 16;
            persUpdateHeadMotion();
        }
        Vec3f first, second;
        eulerFromMatrix(&first, s().headNodes[0]->dof->explicitLocal, EULER_XYZ_STATIC);
        eulerFromMatrix(&second, s().headNodes[1]->dof->explicitLocal, EULER_XYZ_STATIC);
        return std::make_pair(first, second);
    };
    auto [still, turned] = run(60);
    EXPECT_EQ(still.x, 0.0f);
    EXPECT_EQ(still.y, 0.0f);
    EXPECT_EQ(still.z, 0.0f);
    EXPECT_EQ(turned.x, 0.0f) << "without rates the second head node follows the look alone";
    auto [half, full] = run(30);
    ASSERT_GT(std::fabs(full.x) + std::fabs(full.y) + std::fabs(full.z), 1e-4f);
    EXPECT_NEAR(half.x, full.x / 2, 1e-3);
    EXPECT_NEAR(half.y, full.y / 2, 1e-3);
    EXPECT_NEAR(half.z, full.z / 2, 1e-3);
    // A sideways or a forward push alone gives one rate; it still turns the second node.
    for (const auto& push : {std::make_pair(0.0, 6.0), std::make_pair(-4.0, 0.0)}) {
        auto [unused, one] = run(30, push.first, push.second);
        EXPECT_GT(std::fabs(one.x) + std::fabs(one.y) + std::fabs(one.z), 1e-5f) << push.first << " " << push.second;
    }
}

// A simplified vehicle's crew position is entered with its own position key.
TEST_F(PersView, TheSimplifiedPositionKeyMovesThePlayer)
{
    ezEnterCrewView(1, 0, 0);
    EXPECT_EQ(persGetCrewPosition(), 1);
    ezEnterCrewView(0, 0, 0);
    EXPECT_EQ(persGetCrewPosition(), 0);
}

TEST_F(PersView, TheViewMatrixSqueezesAlongTheFeltAcceleration)
{
    float m[16];
    auto along = [&](float x, float y, float z) {
        const float v[3] = {x * m[0] + y * m[4] + z * m[8], x * m[1] + y * m[5] + z * m[9], x * m[2] + y * m[6] + z * m[10]};
        return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    };
    persGetViewMatrix(m);
    EXPECT_NEAR(along(0, 0, 1), 0.997f, 1e-6);
    EXPECT_NEAR(along(1, 0, 0), 1.0f, 1e-6);
    EXPECT_NEAR(along(0, 1, 0), 1.0f, 1e-6);
    tank_.own()->worldState.acceleration[2] = -39.2; // 5 g felt
    persGetViewMatrix(m);
    EXPECT_NEAR(along(0, 0, 1), 1.005f, 1e-6);
    // Sideways: the squeeze turns with the acceleration.
    tank_.own()->worldState.acceleration[2] = 9.8;
    tank_.own()->worldState.acceleration[0] = -9.8 * 3;
    persGetViewMatrix(m);
    EXPECT_NEAR(along(1, 0, 0), 1.001f, 1e-6);
    EXPECT_NEAR(along(0, 0, 1), 1.0f, 1e-6);
    persSetExternalView(1, 0);
    persGetViewMatrix(m);
    EXPECT_EQ(along(1, 0, 0), 1.0f) << "identity outside";
}

TEST_F(PersView, ASoldiersDeathCircleAndTheVehicleExitView)
{
    tank_.type.Type = VEH_TYPE_PERSON;
    persOnOwnDeath(1);
    EXPECT_TRUE(persIsExternalView());
    EXPECT_TRUE(persIsKilledKind1());
    EXPECT_EQ(s().cameraCallback, nullptr);
    EXPECT_NE(s().panCallback, nullptr);
    EXPECT_FLOAT_EQ(s().orbitPitch, -50 * 0.017453292f);
    const float h0 = s().orbitHeading;
    for (int i = 0; i < 30; ++i) {
        gmlpFrameTime += 1000;
        persStepOrbitMove();
    }
    EXPECT_NEAR(s().orbitHeading - h0, 5 * 2 * kPi, 1e-3) << "five turns in 30 s";
    EXPECT_EQ(s().moveTime, 0u);
    EXPECT_EQ(s().exitViewTime, 0u) << "kind 1 schedules no exit view";

    // A ground vehicle killed slowly and not wrecked: 1000 degrees in 30 s, then the exit view.
    tank_.type.Type = VEH_TYPE_GROUND;
    persSetPlayerVehicle(&tank_.vehicle, 0);
    tank_.own()->state.velocity[0] = 4.9;
    persOnOwnDeath(2);
    const float g0 = s().orbitHeading;
    EXPECT_EQ(s().orbitDistance, 8.0f);
    gmlpFrameTime += 15000;
    persStepOrbitMove();
    EXPECT_NEAR(s().orbitHeading - g0, 500 * 0.017453292f, 1e-3);
    EXPECT_EQ(s().exitViewTime, 0u);
    gmlpFrameTime += 15000;
    persStepOrbitMove();
    EXPECT_NEAR(s().orbitHeading - g0, 1000 * 0.017453292f, 1e-3);
    gmlpFrameTime += 16; // the next frame ends the move whatever the rounding left
    persStepOrbitMove();
    EXPECT_NEAR(s().orbitHeading - g0, 1000 * 0.017453292f, 1e-3);
    EXPECT_EQ(s().moveTime, 0u);
    EXPECT_NE(s().exitViewTime, 0u);
    // Faster than 5 m/s: no circle.
    persSetPlayerVehicle(&tank_.vehicle, 0);
    tank_.own()->state.velocity[0] = 5.1;
    persOnOwnDeath(2);
    EXPECT_EQ(s().moveHeading, 0.0f);
    // Nothing after bail-out.
    persSetPlayerVehicle(&tank_.vehicle, 0);
    vehSetBailedOutStandIn(1);
    persOnOwnDeath(2);
    EXPECT_EQ(s().deathKind, 0);
    vehSetBailedOutStandIn(0);
}

TEST_F(PersView, AWreckedGroundVehicleStartsTheDespawnTimer)
{
    s().despawnStarted = false;
    model_.root->flags |= 1; // the hulk flag of the model root
    tank_.type.Type = VEH_TYPE_GROUND;
    persOnOwnDeath(2);
    EXPECT_EQ(s().cameraCallback, persDespawnAfterDeath);
    EXPECT_EQ(s().orbitDistance, 20.0f);
    EXPECT_TRUE(s().despawnStarted) << "the callback's first call starts its 4 s";
    EXPECT_EQ(s().despawnTime, gmlpFrameTime + 4000);
    EXPECT_EQ(s().moveHeading, 0.0f) << "no circle for a wreck";
    model_.root->flags &= ~1u;
    s().despawnStarted = false;
}

TEST_F(PersView, TheDespawnWaitsWhileItsPageShowsAndHappensOnce)
{
    ScenarioManager* scenario = ScenarioManager::GetInstance();
    scenario->SetActive(true);
    scenario->SetFlags(0);
    vehSetBailedOutStandIn(0);
    s().despawnStarted = false;
    Trel::Viewport viewport(nullptr, 0, 0, 1024, 768);
    uiSetViewportForTest(&viewport);
    Trel::View* page = new Trel::View;
    page->SetName("despawn");
    viewport.AddChild(page);
    float eye[3] = {}, target[3] = {};
    netJournalClear();
    EXPECT_TRUE(persDespawnAfterDeath(nullptr, nullptr));
    // Before its 4 s nothing happens, page or not.
    page->SetName("other");
    gmlpFrameTime += 3999;
    EXPECT_TRUE(persDespawnAfterDeath(eye, target));
    EXPECT_FALSE(scenario->HasFlag(1024));
    page->SetName("despawn");
    gmlpFrameTime += 1;
    // The page shows: nothing yet, but the call keeps coming.
    EXPECT_TRUE(persDespawnAfterDeath(eye, target));
    EXPECT_TRUE(persDespawnAfterDeath(eye, target));
    EXPECT_FALSE(scenario->HasFlag(1024));
    EXPECT_EQ(vehBailoutTime(), 0u);
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 0);
    // Gone: the despawn, with a bail-out time 4 s back.
    page->SetName("other");
    gmlpFrameTime += 500;
    EXPECT_TRUE(persDespawnAfterDeath(eye, target));
    EXPECT_TRUE(scenario->HasFlag(1024));
    EXPECT_EQ(vehBailoutTime(), gmlpFrameTime - 4000);
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle 2"), 1);
    // Once: the bail-out time stops it.
    scenario->SetFlags(0);
    gmlpFrameTime += 5000;
    persDespawnAfterDeath(nullptr, nullptr);
    gmlpFrameTime += 5000;
    persDespawnAfterDeath(eye, target);
    EXPECT_FALSE(scenario->HasFlag(1024));
    EXPECT_EQ(netJournalCount("vehEndOwnVehicle"), 1);
    uiSetViewportForTest(nullptr);
    scenario->SetActive(false);
    vehSetBailedOutStandIn(0);
    s().despawnStarted = false;
}

TEST_F(PersView, WithoutAnEyeNodeTheOwnStatePlacesTheEye)
{
    FakeCrewModel blind(1, false);
    tank_.vehicle.modelRoot = blind.root;
    persSetPlayerVehicle(&tank_.vehicle, 0);
    persFreeEye().eyeOffset = {7, 8, 9};
    OwnVehicleState* own = tank_.own();
    own->state.position[0] = 100;
    // It looks along the vehicle's own matrix, as its model is placed from the same angles; the
    // free camera (a floater) from its world-convention angles alike.
    const double attitudes[][3] = {{0, 0, 0.5}, {0.3, 0, 0}, {0, -0.4, 0}, {0.2, 0.3, -2.8}};
    for (int floater = 0; floater < 2; ++floater) {
        tank_.type.Type = floater ? VEH_TYPE_FLOATER : VEH_TYPE_GROUND;
        for (const auto& at : attitudes) {
            double* angles = floater ? own->worldState.angles : own->state.angles;
            std::memcpy(angles, at, sizeof at);
            float e[3], a[3];
            persUpdateInternalCamera(e, a);
            EXPECT_NE(e[0], 7.0f) << "a vehicle's own position, not the free eye";
            OBJECT placed{};
            const double origin[3] = {0, 0, 0};
            objSetWorldPosition(&placed, origin, at);
            float look[3], up[3];
            lookAndUp(a, look, up);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(look[k], placed.matrix[4 + k], 1e-5) << floater << " " << at[0] << " " << at[1] << " " << at[2];
                EXPECT_NEAR(up[k], -placed.matrix[8 + k], 1e-5) << floater << " " << at[0] << " " << at[1] << " " << at[2];
            }
            std::memset(angles, 0, 3 * sizeof(double));
        }
    }
    persFreeEye().eyeOffset = {0, 0, 0};
    tank_.vehicle.modelRoot = model_.root;
}

// A soldier with a model looks from its seat node "posit1": the first-person view on that node.
TEST_F(PersView, TheSoldiersModelPlacesHisEyeByItsSeatNode)
{
    FakeCrewModel body(1, false);
    FakePlayerVehicle soldier{VEH_TYPE_PERSON};
    soldier.vehicle.modelRoot = body.root;
    persSetPlayerVehicle(&soldier.vehicle, 0);
    OBJECT* seat = s().viewAnchor;
    ASSERT_NE(seat, nullptr);
    EXPECT_STREQ(seat->name, "posit1");
    // The seat turned a quarter to the left about the vertical, at (10, 20, 30) in the render frame.
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    std::memcpy(seat->matrix, m, sizeof m);
    FPSState& fp = fpFPSGetState();
    fp.eyeOffset = 0.3f;
    fp.aimPitch = 0;
    fp.lastViewUpdate = 0;
    fpFPSUpdateView(nullptr);
    float e[3], a[3];
    persUpdateInternalCamera(e, a);
    // 2 m up the seat's down axis (render z), the camera frame negated.
    EXPECT_NEAR(e[0], -10.0f, 1e-4);
    EXPECT_NEAR(e[1], -20.0f, 1e-4);
    EXPECT_NEAR(e[2], -28.0f, 1e-4);
    float look[3], up[3];
    lookAndUp(a, look, up);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(look[k], m[4 + k], 1e-4) << "along the seat's forward axis";
        EXPECT_NEAR(up[k], -m[8 + k], 1e-4);
    }
    fp.eyeOffset = 0;
    soldier.vehicle.modelRoot = nullptr;
    persClearPlayerVehicle(&soldier.vehicle);
    persSetPlayerVehicle(&tank_.vehicle, 0);
}

// The soldier looks from his own eye: his first-person view on his own state's pose, the eye
// above his feet by 1.7 m and his posture's offset, the look turned by his aim and look offsets.
TEST_F(PersView, TheSoldierLooksFromHisEyeOnHisPose)
{
    FakePlayerVehicle soldier{VEH_TYPE_PERSON};
    ASSERT_NE(s().headNodes[1], nullptr) << "the tank's";
    persSetPlayerVehicle(&soldier.vehicle, 0);
    for (const OBJECT* n : s().headNodes)
        EXPECT_EQ(n, nullptr) << "no node of the tank's model stays";
    EXPECT_EQ(s().seatNode, nullptr);
    EXPECT_EQ(s().viewMode, 0);
    EXPECT_EQ(s().fieldOfView, 75.0f) << "a soldier's internal view";
    persFreeEye().eyeOffset = {7, 8, 9};
    OwnVehicleState* own = soldier.own();
    own->state.position[0] = 100;
    own->state.position[1] = -40;
    own->state.position[2] = 380;
    FPSState& fp = fpFPSGetState();
    fp.eyeOffset = 0.3f;
    const float savedScale = rnmainWorldScale;
    rnmainWorldScale = 2; // world units per metre
    struct Case {
        double roll, heading;
        double aimPitch; // degrees, up positive
    };
    for (const Case c : {Case{0, 0, 0}, Case{0, 0.7, 0}, Case{0, -2.5, 0}, Case{0, 0.7, 20}, Case{0, 0, -30},
                         Case{0.2, 0.7, 10}}) {
        own->state.angles[0] = c.roll;
        own->state.angles[2] = c.heading; // (the second is the pitch, the third the heading)
        fp.aimPitch = c.aimPitch;
        fp.lastViewUpdate = 0;
        fpFPSUpdateView(nullptr);
        float e[3], a[3];
        persUpdateInternalCamera(e, a);
        EXPECT_NE(e[0], -7.0f) << "not the free eye";
        // The way his pose faces (its second axis reversed, as his steps go), tilted by his aim.
        OBJECT placed{};
        const double origin[3] = {0, 0, 0}, pose[3] = {c.roll, 0, c.heading};
        objSetWorldPosition(&placed, origin, pose);
        const float p = float(c.aimPitch) * kPi / 180;
        float look[3], up[3];
        lookAndUp(a, look, up);
        for (int k = 0; k < 3; ++k) {
            const float forward = -placed.matrix[4 + k], down = placed.matrix[8 + k];
            EXPECT_NEAR(look[k], forward * std::cos(p) - down * std::sin(p), 1e-4) << c.heading << " " << c.aimPitch;
            EXPECT_NEAR(up[k], -(down * std::cos(p) + forward * std::sin(p)), 1e-4) << c.heading << " " << c.aimPitch;
        }
        // Looking level, he looks the way a step forward takes him (the render frame's x and y are
        // the world's).
        if (c.aimPitch == 0 && c.roll == 0) {
            const double start[3] = {own->state.position[0], own->state.position[1], own->state.position[2]};
            double forward[3] = {0, 1, 0};
            fpFPSMoveStep(own, forward, 1);
            const double step[2] = {own->state.position[0] - start[0], own->state.position[1] - start[1]};
            std::memcpy(own->state.position, start, sizeof start);
            EXPECT_NEAR(look[0], step[0], 1e-4) << c.heading;
            EXPECT_NEAR(look[1], step[1], 1e-4) << c.heading;
        }
        // The eye: above his feet along his up axis (camera frame, z up), wherever he looks.
        Vec3f r;
        worldToRender(&r, Vec3d{100, -40, 380});
        const float* down = placed.matrix + 8;
        EXPECT_NEAR(e[0], (-r.x + 2.0f * down[0]) * 2, 1e-3) << c.roll;
        EXPECT_NEAR(e[1], (-r.y + 2.0f * down[1]) * 2, 1e-3) << c.roll;
        EXPECT_NEAR(e[2], (-r.z + 2.0f * down[2]) * 2, 1e-3) << c.roll;
    }
    rnmainWorldScale = savedScale;
    own->state.angles[0] = 0;
    persFreeEye().eyeOffset = {0, 0, 0};
    fp.eyeOffset = 0;
    fp.aimPitch = 0;
    persClearPlayerVehicle(&soldier.vehicle);
    persSetPlayerVehicle(&tank_.vehicle, 0);
}

TEST_F(PersView, LookAtAnglesFaceTheTarget)
{
    // The camera's rotation from the angles looks along the render-frame direction to the target
    // (the camera frame is the render frame negated).
    const float eye[3] = {1, 2, 3};
    const float targets[][3] = {{1, -8, 3}, {11, 2, 3}, {4, 6, 8}, {-6, 4, 2}, {1, 12, -4}};
    for (const auto& t : targets) {
        float a[3];
        persLookAtAngles(a, eye, t);
        float r[16];
        matIdentity4x4f(r);
        camRotationMatrix(r, a[0], a[1], a[2]);
        const float d[3] = {-(t[0] - eye[0]), -(t[1] - eye[1]), -(t[2] - eye[2])};
        const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_NEAR(r[2], d[0] / n, 1e-4) << t[0] << " " << t[1] << " " << t[2];
        EXPECT_NEAR(r[6], d[1] / n, 1e-4) << t[0] << " " << t[1] << " " << t[2];
        EXPECT_NEAR(r[10], d[2] / n, 1e-4) << t[0] << " " << t[1] << " " << t[2];
    }
}

} // namespace

namespace {

// The orbit angles the player left a vehicle type with come back at its next spawn; the death
// view's, the chase camera's and the fixed camera's do not.
TEST_F(PersView, TheOrbitAnglesComeBackAtTheNextSpawnOfTheType)
{
    persForgetViewPositions();
    std::snprintf(tank_.type.Id, sizeof tank_.type.Id, "tank1");
    auto set = [this](float h, float p, float r) {
        s().orbitHeading = h;
        s().orbitPitch = p;
        s().orbitRoll = r;
    };
    auto expectAngles = [this](float h, float p, float r, const char* what) {
        EXPECT_FLOAT_EQ(s().orbitHeading, h) << what;
        EXPECT_FLOAT_EQ(s().orbitPitch, p) << what;
        EXPECT_FLOAT_EQ(s().orbitRoll, r) << what;
    };
    set(0.5f, -0.2f, 0.05f);
    persSaveViewPositions(&tank_.vehicle);
    expectAngles(0.5f, -0.2f, 0.05f, "nothing saved yet: the view keeps its angles");

    s().externalKind = PERS_CAMERA_ORBIT;
    set(1.0f, -0.3f, 0.1f);
    persOnOwnDeath(2);
    EXPECT_FLOAT_EQ(s().orbitPitch, -20 * 0.017453292f) << "the death view turned the camera";
    persOnOwnDeath(1); // while dead: the death view's angles are not saved
    persSetPlayerVehicle(&tank_.vehicle, 0);
    persSaveViewPositions(&tank_.vehicle);
    expectAngles(1.0f, -0.3f, 0.1f, "the next spawn");

    // Another type has nothing saved; a vehicle without a type or none at all changes nothing.
    FakePlayerVehicle truck{VEH_TYPE_GROUND};
    std::snprintf(truck.type.Id, sizeof truck.type.Id, "truck1");
    set(2.0f, 0, 0);
    persSaveViewPositions(&truck.vehicle);
    persSaveViewPositions(nullptr);
    expectAngles(2.0f, 0, 0, "another type");

    // The chase camera keeps its distance in the heading; the fixed camera has no orbit.
    for (int kind : {0, 1}) {
        persSetPlayerVehicle(&tank_.vehicle, 0);
        s().externalKind = kind == 0 ? PERS_CAMERA_ORBIT : PERS_CAMERA_FIXED;
        s().cameraCallback = kind == 0 ? persChaseCamera : nullptr;
        set(7.5f, 0, 0);
        persOnOwnDeath(2);
        s().cameraCallback = nullptr;
        persSetPlayerVehicle(&tank_.vehicle, 0);
        persSaveViewPositions(&tank_.vehicle);
        expectAngles(1.0f, -0.3f, 0.1f, kind == 0 ? "chase camera" : "fixed camera");
    }
    s().externalKind = PERS_CAMERA_ORBIT;
    persForgetViewPositions();
    persSaveViewPositions(&tank_.vehicle);
    set(3.0f, 0, 0);
    persSaveViewPositions(&tank_.vehicle);
    EXPECT_FLOAT_EQ(s().orbitHeading, 3.0f) << "forgotten";
}

// At the bombsight position the bomb-bay doors open the view down through its gunsight point and
// closing them takes the normal view back; anywhere else they leave the view alone.
TEST_F(PersView, TheBombBayDoorViewAtTheBombsight)
{
    OBJECT* bombView = model_.dof(60, model_.root);
    std::snprintf(bombView->name, sizeof bombView->name, "gview2");
    bombView->comment = "sight\n0,0,0\n30";
    model_.node("bombglass", bombView);
    tank_.type.bombSightPosition = 1;
    tank_.type.stationNumber[1] = 2;
    persSetPlayerVehicle(&tank_.vehicle, 1);
    ASSERT_EQ(s().gunsightViewNode, bombView);
    persBombBayDoor(1);
    EXPECT_EQ(s().viewPointKind, PERS_VIEWPOINT_GUNSIGHT);
    EXPECT_EQ(persGetFieldOfView(), 30.0f);
    persBombBayDoor(0);
    EXPECT_EQ(s().viewPointKind, PERS_VIEWPOINT_NONE);
    EXPECT_EQ(persGetFieldOfView(), 90.0f);
    // Outside the doors do nothing.
    key(IMAP_MOM_EXTERNAL_VIEW);
    persBombBayDoor(1);
    EXPECT_EQ(s().viewPointKind, PERS_VIEWPOINT_NONE);
    persSetInternalView(1, 0, 0);

    // Position 1 is not the bombsight: its gunsight view stays whatever the doors do.
    persSetPlayerVehicle(&tank_.vehicle, 0);
    persBombBayDoor(1);
    EXPECT_EQ(s().viewPointKind, PERS_VIEWPOINT_NONE);
    key(IMAP_TMP_GUNSIGHT_VIEW);
    ASSERT_EQ(s().viewPointKind, PERS_VIEWPOINT_GUNSIGHT);
    persBombBayDoor(0);
    EXPECT_EQ(s().viewPointKind, PERS_VIEWPOINT_GUNSIGHT);
    // A type whose bombsight line is the first position has none the doors serve.
    tank_.type.bombSightPosition = 0;
    persSetPlayerVehicle(&tank_.vehicle, 0);
    persBombBayDoor(1);
    EXPECT_EQ(s().viewPointKind, PERS_VIEWPOINT_NONE);
}

} // namespace
