// The own vehicle's controls where they meet the player view, the interface, the mouse and the
// simplified controls: the range finder's eye, the placement question, the mouse forms of the
// stick and turret axes, and the codes a simplified-control manager takes.
#include "veh/vehcontrols.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "app/look.h"
#include "hud/pers.h"
#include "input/imap.h"
#include "input/keymaps.h"
#include "ml/ezmanager.h"
#include "ml/mldata.h"
#include "ml/mlinput.h"
#include "ml/mlmodel.h"
#include "net/netjournal.h"
#include "ui/jsgame.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/ppo.h"
#include "world/trncd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The player's own vehicle of a category, at crew position 0.
struct Own {
    VehicleType type{};
    Vehicle vehicle;
    VehicleModelData* d = new VehicleModelData{};
    explicit Own(int category = VEH_TYPE_GROUND)
    {
        mlInitModelData(d);
        type.Type = category;
        vehicle.type = &type;
        vehicle.modelData = d;
        d->vehicle = &vehicle;
        vehSetPlayerVehicleStandIn(&vehicle);
        persGetPlayerState()->crewPosition = 0;
        mlResetControlInputs();
        gmlpFrameTime = 5000;
        netJournalClear();
    }
    ~Own()
    {
        vehSetPlayerVehicleStandIn(nullptr);
        vehicle.modelData = nullptr;
        mlFreeModelData(d);
        mlResetControlInputs();
        persGetPlayerState()->crewPosition = 0;
    }
    Own(const Own&) = delete;
    Own& operator=(const Own&) = delete;
};

// Extras of the key maps: a mouse axis, the same emulating a joystick, a joystick axis.
const int kMouse[3] = {3, 0, 0};
const int kMouseAsStick[3] = {3, 0, 1};
const int kStick[3] = {1, 0, 0};

TEST(VehControlsMouse, TheStickFollowsTheMouseAtItsScaleAboutItsCentre)
{
    Own own(VEH_TYPE_AIR);
    const float scale = imapMouseScale;
    imapMouseScale = 2.0f;
    imapMouseCentreX = 0.1f;
    imapMouseCentreY = -0.05f;
    struct Row {
        const int* extra;
        int value;
        double aileron, elevator;
    } const rows[] = {
        {kMouse, 500, 500 / 1000.0 * 2 * 0.6 + 0.1, -500 / 1000.0 * 2 * 0.6 - 0.05},
        {kMouse, -250, -250 / 1000.0 * 2 * 0.6 + 0.1, 250 / 1000.0 * 2 * 0.6 - 0.05},
        {kMouseAsStick, 500, 0.5, -0.5},
        {kStick, 500, 0.5, -0.5},
        {nullptr, -800, -0.8, 0.8},
    };
    for (const Row& r : rows) {
        vehControlAxis(r.value, 3072, r.extra);
        vehControlAxis(r.value, 3073, r.extra);
        EXPECT_NEAR(mlControlInput(0), r.aileron, 1e-6) << r.value << " " << (r.extra ? r.extra[2] : -1);
        EXPECT_NEAR(mlControlInput(1), r.elevator, 1e-6) << r.value;
    }
    imapMouseScale = scale;
    imapMouseCentreX = imapMouseCentreY = 0;
}

TEST(VehControlsMouse, TheMouseMovesTheTurretsAimTarget)
{
    Own own;
    VehicleMountState& S = own.d->fm.mount;
    const float scale = imapMouseScale;
    imapMouseScale = 1.5f;
    persGetPlayerState()->crewPosition = 1;
    own.type.turretKind[1] = 2; // limited
    S.limitedTraverse[1] = 0.3f;
    S.elevation[1] = 0.9f;
    auto mouse = [](int value, int movement) {
        static int extra[3];
        extra[0] = 3;
        extra[1] = movement;
        extra[2] = 0;
        vehControlAxis(value, 3085, extra);
        vehControlAxis(value, 3086, extra);
    };
    S.traverseInput[1] = S.elevationInput[1] = 0.5f;
    mouse(40, 0); // no movement: aimed where it points, no turning
    EXPECT_FLOAT_EQ(S.traverseInput[1], 0.0f);
    EXPECT_FLOAT_EQ(S.elevationInput[1], 0.0f);
    EXPECT_EQ(S.traverseAimActive[1], 1);
    gmlpFrameTime = 7000;
    mouse(40, 40); // a tenth of the movement at the mouse's scale
    EXPECT_NEAR(S.traverseAimTarget[1], 0.3f + 0.04f / 10 * 1.5f, 1e-6);
    EXPECT_FLOAT_EQ(S.traverseInput[1], 1.0f);
    EXPECT_EQ(S.traverseAimActive[1], 1);
    EXPECT_NEAR(S.elevationAimTarget[1], 0.9f - 0.04f / 10 * 1.5f, 1e-6) << "up on the screen is down";
    EXPECT_FLOAT_EQ(S.elevationInput[1], -1.0f);
    EXPECT_EQ(vehTurretLastMouseTime(), 7000u);
    mouse(40, 40); // it keeps moving from where it was aimed
    EXPECT_NEAR(S.traverseAimTarget[1], 0.3f + 2 * 0.006f, 1e-6);
    mouse(-5000, -5000); // half a turn at most; the elevation stops at its end
    EXPECT_NEAR(S.traverseAimTarget[1], 0.3f + 2 * 0.006f - 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(S.traverseInput[1], -1.0f);
    EXPECT_FLOAT_EQ(S.elevationAimTarget[1], 1.0f);
    mouse(0, 10); // a zero value lets go
    EXPECT_EQ(S.traverseAimActive[1] + S.elevationAimActive[1], 0);
    EXPECT_FLOAT_EQ(S.traverseInput[1], 0.0f);
    EXPECT_FLOAT_EQ(S.traverseAimTarget[1], 0.3f);
    // While mouse look has the shared mouse, the turret stays.
    lookSetMouseLook(1);
    const int shared = imapMouseLookSharesAim();
    mouse(40, 40);
    EXPECT_EQ(S.traverseAimActive[1], shared ? 0 : 1);
    lookSetMouseLook(0);
    // An axis sets the rate and drops the target.
    vehControlAxis(-300, 3085, kStick);
    EXPECT_FLOAT_EQ(S.traverseInput[1], -0.3f);
    EXPECT_EQ(S.traverseAimActive[1], 0);
    imapMouseScale = scale;
}

TEST(VehControlsMouse, AFullTurnTurretAimsTheShorterWayWithinHalfATurn)
{
    Own own;
    VehicleMountState& S = own.d->fm.mount;
    const float scale = imapMouseScale;
    imapMouseScale = 1.0f;
    own.type.turretKind[0] = 1;
    S.traverse[0] = 0.45f;
    const int extra[3] = {3, 1000, 0}; // a tenth of a turn
    vehControlAxis(1000, 3085, extra);
    EXPECT_NEAR(S.traverseAimTarget[0], -0.45f, 1e-6) << "past the end it comes round";
    EXPECT_FLOAT_EQ(S.traverseInput[0], 1.0f) << "still the same way round";
    S.traverse[0] = -0.45f;
    S.traverseAimActive[0] = 0;
    const int far[3] = {3, -3000, 0};
    vehControlAxis(-3000, 3085, far);
    EXPECT_NEAR(S.traverseAimTarget[0], 0.35f, 1e-6) << "0.2 ahead at most";
    EXPECT_FLOAT_EQ(S.traverseInput[0], -1.0f);
    imapMouseScale = scale;
}

class RangeFinder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        trncdInit();
        saved = camGetViewPoint();
    }
    void TearDown() override
    {
        camSetViewPoint(saved);
        trncdKill();
        obmainKill();
    }
    // A box of 2 m at a render-frame point, as a terrain object.
    static void box(float x, float y, float z)
    {
        OBJECT* o = obCreateMeshObject("box", 8, 12);
        o->flags = OBJECT_VISIBLE;
        for (int i = 0; i < 8; ++i) {
            o->baseVertices[i].pos[0] = x + ((i & 1) ? 1 : -1);
            o->baseVertices[i].pos[1] = y + ((i & 2) ? 1 : -1);
            o->baseVertices[i].pos[2] = z + ((i & 4) ? 1 : -1);
        }
        const uint16_t f[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
        std::memcpy(o->indices, f, sizeof f);
        for (int i = 0; i < 16; ++i)
            o->matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        trncdAddTerrainObject(o, 0, 0, 1, 0);
    }
    static void look(Vec3f eye, Vec3f along)
    {
        CamViewPoint v{};
        v.eyeOffset = {-eye.x, -eye.y, -eye.z};
        v.zAxis = along;
        camSetViewPoint(v);
    }
    CamViewPoint saved{};
};

TEST_F(RangeFinder, MeasuresFromThePlayersEyeAlongTheView)
{
    Own own;
    // The vehicle faces -y; the box lies along the view, 150 m from the eye.
    own.d->bodyToWorld[1][1] = -1;
    box(5 + 151 * 0.6f, 10 + 151 * 0.8f, 2);
    look({5, 10, 2}, {0.6f, 0.8f, 0});
    mlSetRangeReport(0, 0);
    vehControlToggle(1, 1027, nullptr);
    EXPECT_FLOAT_EQ(mlReportRange(), 150.0f); // 149 m to the face, to the nearest 50
    look({5, 10, 2}, {0, -1, 0}); // where the hull points: nothing
    mlSetRangeReport(0, 0);
    vehControlToggle(1, 1027, nullptr);
    EXPECT_FLOAT_EQ(mlReportRange(), 0.0f);
}

class BuildQuestion : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        game = jsGameCreate();
        ASSERT_NE(game, nullptr);
        uiState().game = game;
    }
    void TearDown() override
    {
        ppoSetActive(nullptr);
        uiState().game = nullptr;
        obmainKill();
    }
    Trel::js::Object* game = nullptr;
};

TEST_F(BuildQuestion, AYesOpensThePopupAndAPopupThatCantOpenEndsThePlacement)
{
    Own own;
    OBJECT* preview = obCreateMeshObject("preview", 3, 1);
    ppoSetActive(preview);
    ppoSetPlacementText("");
    uiRunScript("function buildirp() { game.uicallback(arguments.length != 0); }");
    vehControlToggle(1, 27, nullptr);
    EXPECT_EQ(netJournalCount("buildirp answer 0"), 1);
    EXPECT_EQ(ppoGetActive(), preview) << "a no leaves the placement as it is";
    uiRunScript("function buildirp() { game.uicallback(); }"); // no answer is no
    vehControlToggle(1, 27, nullptr);
    EXPECT_EQ(netJournalCount("buildirp answer 0"), 2);
    EXPECT_EQ(ppoGetActive(), preview);
    // Yes: the popup is tried; this preview has no placeable-object record, so the placement ends.
    uiRunScript("function buildirp() { game.uicallback(arguments.length == 0); }");
    vehControlToggle(1, 27, nullptr);
    EXPECT_EQ(netJournalCount("buildirp answer 1"), 1);
    EXPECT_EQ(ppoGetActive(), nullptr);
}

// A key holding a lever at an end or the middle is logged; axes in between, and the mouse, not.
TEST(VehControlsKeys, ALeverAKeyHoldsIsLogged)
{
    Own own;
    const int key[3] = {1, 0, 0};
    struct Row {
        int value, code;
        const int* extra;
        const char* line; // null: nothing logged
    } const rows[] = {
        {1000, 3076, key, "Own vehicle gas at 1000 by key"},
        {-1000, 3076, key, "Own vehicle gas at -1000 by key"},
        {0, 3084, key, "Own vehicle steering at 0 by key"},
        {400, 3076, key, nullptr},
        {1000, 3076, kMouse, nullptr},
        {1000, 3076, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        ::testing::internal::CaptureStderr();
        vehControlAxis(r.value, r.code, r.extra);
        const std::string log = ::testing::internal::GetCapturedStderr();
        if (r.line)
            EXPECT_NE(log.find(r.line), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("by key"), std::string::npos) << r.value << " " << log;
    }
    EXPECT_DOUBLE_EQ(mlThrottleInput(), 1.0) << "the gas went down all the same";
}

// A manager whose view blocks the gas pedal.
struct BlockingManager : EZManager {
    bool claimsControlCode(int code) override { return code == 3076; }
};

TEST(VehControlsSimplified, TheManagersCodesNeverReachTheVehicle)
{
    Own own;
    BlockingManager ez;
    ezSetCurrentManager(&ez);
    vehControlDispatch(1000, 3076, nullptr); // gas: the manager's
    EXPECT_DOUBLE_EQ(mlThrottleInput(), 0.0);
    vehControlDispatch(500, 3084, nullptr); // steering: the vehicle's
    EXPECT_DOUBLE_EQ(own.d->fm.steering, 0.5);
    ezSetCurrentManager(nullptr);
    vehControlDispatch(1000, 3076, nullptr);
    EXPECT_DOUBLE_EQ(mlThrottleInput(), 1.0);
}

} // namespace
