// The screen tint of a view that slipped inside the terrain, drawn through the device and read
// back: with the client's own overlay settings the whole view goes black when ground lies under
// the eye and nothing over it, and stays as it was when nothing is under it.
#include "../../../tests/fakes/player_vehicle.h"
#include "../../render/tests/ogl_fixture.h"

#include "app/camsettings.h"
#include "app/pi.h"
#include "core/fs.h"
#include "fx/fxmgr.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "net/netjournal.h"
#include "render/shader_session.h"
#include "world/dof.h"
#include "world/ob.h"
#include "world/trncd.h"
#include "core/world.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

class ScreenTint : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(obmainInit());
        // The shade is the effects' screen rectangle, its programs read from the data folder.
        fsSetMode(0);
        fsSetLooseDataDir(std::string(VY7_SOURCE_DIR) + "/data/sample/fx");
        ASSERT_EQ(fxMiscInit(), 1);
        trncdInit();
        netJournalClear();
        worldSetOrigin(Vec3d{0, 0, 0});
        oglSetPerspective(90.0f, 1.0f, 10000.0f);
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetViewMatrix(id);
        // Faces culled, clockwise in front (as a pass may leave them), under the client's projection.
        piSetProjection(90.0f, 0.1f, 10000.0f);
        piSetRenderState(22, 2304);
        piSetRenderState(180, 1);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        if (oglIsDeviceUp()) {
            fxMiscKill();
            oglKillShaders();
            trncdKill();
            obmainKill();
        }
        fsSetLooseDataDir("");
        OglTest::TearDown();
    }
    // A flat ground quad of 200 m around (x, y) at render-frame height z (z grows downwards),
    // wound as the models are: its normal, (b - a) x (c - a), points up out of its front (a deck's
    // top). Turned over, the underside of an object round the eye.
    static OBJECT* ground(float x, float y, float z, bool turnedOver = false)
    {
        OBJECT* o = obCreateMeshObject("ground", 4, 2);
        o->flags = OBJECT_VISIBLE;
        const float v[4][3] = {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
        for (int i = 0; i < 4; ++i)
            std::memcpy(o->baseVertices[i].pos, v[i], sizeof v[i]);
        const uint16_t f[6] = {0, 2, 1, 0, 3, 2}, over[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(o->indices, turnedOver ? over : f, sizeof f);
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
        o->matrix[12] = x;
        o->matrix[13] = y;
        o->matrix[14] = z;
        return o;
    }
    // The quad of ground() placed `below` metres under the player's eye (negative: above it).
    // Off the edge, the quad's middle lies a few metres aside, so that the line up or down from
    // the eye crosses it inside one triangle, not on the edge two of them share.
    static void besideTheEye(float below, bool turnedOver, bool offTheEdge = false)
    {
        Vec3f eye{}, angles{};
        persGetEyePosition(&eye, &angles);
        const float dx = offTheEdge ? 3.0f : 0.0f, dy = offTheEdge ? 1.0f : 0.0f;
        trncdAddTerrainObject(ground(-eye.x + dx, -eye.y + dy, -eye.z + below, turnedOver), 0, 0, 1, 0);
    }
    // A closed box of 10 m by 10 m round the eye's x and y, from `over` to `under` metres under
    // the eye (negative: above it), every face's front and normal outwards (as the models').
    // Its quads are split along the diagonal through the eye; shifted, the box's middle lies
    // `shift` metres along that diagonal from the eye, and its top (across 0) or its underside
    // (across 1), split across, meets the line through the eye inside one of its triangles while
    // the other meets it on their edge.
    static void boxByTheEye(float over, float under, float shift = 0, int across = 0)
    {
        trncdAddTerrainObject(box(over, under, shift, across), 0, 0, 1, 0);
    }
    static OBJECT* box(float over, float under, float shift, int across)
    {
        Vec3f eye{}, angles{};
        persGetEyePosition(&eye, &angles);
        OBJECT* o = obCreateMeshObject("box", 8, 12);
        o->flags = OBJECT_VISIBLE;
        for (int i = 0; i < 8; ++i) {
            const float p[3] = {i & 1 ? 5.0f : -5.0f, i & 2 ? 5.0f : -5.0f, i & 4 ? under : over};
            std::memcpy(o->baseVertices[i].pos, p, sizeof p);
        }
        int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        if (shift != 0) {
            const int split[2][4] = {{1, 3, 2, 0}, {5, 7, 6, 4}};
            std::memcpy(quads[across], split[across], sizeof split[across]);
        }
        const float mid[3] = {0, 0, (over + under) / 2};
        int n = 0;
        for (const auto& q : quads)
            for (const int t : {1, 2}) {
                uint16_t tri[3] = {uint16_t(q[0]), uint16_t(q[t]), uint16_t(q[t + 1])};
                const float* a = o->baseVertices[tri[0]].pos;
                const float* b = o->baseVertices[tri[1]].pos;
                const float* c = o->baseVertices[tri[2]].pos;
                const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                const float nrm[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
                if (nrm[0] * (a[0] - mid[0]) + nrm[1] * (a[1] - mid[1]) + nrm[2] * (a[2] - mid[2]) < 0)
                    std::swap(tri[1], tri[2]);
                std::memcpy(o->indices + 3 * n++, tri, sizeof tri);
            }
        o->matrix[0] = o->matrix[5] = o->matrix[10] = o->matrix[15] = 1.0f;
        o->matrix[12] = -eye.x + shift;
        o->matrix[13] = -eye.y + shift;
        o->matrix[14] = -eye.z;
        return o;
    }
    int darkPixels() const
    {
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const uint32_t c = pixel(x, y);
                n += (c & 0xFF) < 32 && ((c >> 8) & 0xFF) < 32 && ((c >> 16) & 0xFF) < 32;
            }
        return n;
    }
};

// The open ground under the eye leaves the view as it is; the underside of an object round the
// eye (the line down leaves it, while the line up meets no face from outside) blacks it out.
TEST_F(ScreenTint, OnlyAnEyeInsideAnObjectSeesBlack)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    // No ground yet: nothing is drawn.
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0);
    // Ground 50 m below the eye (render frame: the eye at minus the offset, z down).
    besideTheEye(50, false);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0) << "open ground under the eye";
    besideTheEye(20, true);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_) << "inside: the view is black from edge to edge";
    // A roof over the eye, seen from below: the eye is out of the object again.
    glClear(GL_COLOR_BUFFER_BIT);
    besideTheEye(-20, true);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0) << "under a roof";
}

// An eye standing on a closed rock, open sky over it, sees; one inside such a rock is blacked
// out (from below, both rocks' undersides look alike).
TEST_F(ScreenTint, OnlyAClosedObjectRoundTheEyeBlacksItOut)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    boxByTheEye(1, 5);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0) << "on top of the box";
    boxByTheEye(-2, 2);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_) << "inside the box";
}

// The line down from an eye over a rock crosses its underside where two triangles meet: that
// face counts once, so its top, crossed once, still cancels it.
TEST_F(ScreenTint, AFaceMetOnAnEdgeCountsOnce)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    boxByTheEye(1, 5, 2);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0) << "on top of the box";
}

// Every face of the object on the way down tells: inside one box of a rock that has a second one
// under it (their faces met once, then twice on an edge, then once), the eye is still inside.
TEST_F(ScreenTint, EveryFaceOfTheObjectOnTheWayTells)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    OBJECT* rock = box(-2, 2, 2, 1);
    obtreeAppendChild(rock, box(4, 8, 2, 1));
    trncdAddTerrainObject(rock, 0, 0, 1, 0);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_) << "inside the rock's upper box";
}

// A roof over the eye, crossed once, keeps it out of the object under it.
TEST_F(ScreenTint, ARoofOverTheEyeKeepsItOut)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    besideTheEye(20, true, true);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_) << "under the underside alone";
    glClear(GL_COLOR_BUFFER_BIT);
    besideTheEye(-20, true, true);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0) << "under the roof";
}

// A water face round the eye (a ford the soldier stands in, its face where a solid's underside
// would black the view out) is no object to be inside: the view stays as it is.
TEST_F(ScreenTint, WaterRoundTheEyeIsNoObjectToBeInside)
{
    FakePlayerVehicle soldier(VEH_TYPE_PERSON);
    Vec3f eye{}, angles{};
    persGetEyePosition(&eye, &angles);
    OBJECT* water = ground(-eye.x, -eye.y, -eye.z + 1, true);
    water->flags3 |= OBJECT3_WATER;
    trncdAddTerrainObject(water, 0, 0, 1, 0);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0);
    // The same face without the water flag is a solid's underside.
    water->flags3 &= ~uint32_t(OBJECT3_WATER);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_);
    // The water is looked through, not stopped at: a solid's underside under it still tells.
    water->flags3 |= OBJECT3_WATER;
    glClear(GL_COLOR_BUFFER_BIT);
    besideTheEye(3, true);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_) << "under the water";
}

// A boat's crew never sees the blackout (the sea round a hull is no terrain to be inside).
TEST_F(ScreenTint, ABoatsViewIsNeverBlackedOut)
{
    FakePlayerVehicle boat(VEH_TYPE_FLOATER);
    besideTheEye(20, true);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), 0);
}

TEST_F(ScreenTint, TheFreeCameraSeesThroughTheGround)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    besideTheEye(50, true);
    appFreeCamera = true;
    persDrawScreenTint();
    appFreeCamera = false;
    EXPECT_EQ(darkPixels(), 0);
}

// The closed hatch: a position its hatch exposes looks out darker by (0.875 - 0.8) x 4 with the
// hatch shut; open, always exposed, a position without a hatch or the external view, not at all.
TEST_F(ScreenTint, AShutHatchDarkensTheInternalViewByItsShare)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    VehicleModelData* own = tank.own();
    own->crew.exposedByHatch[0] = 1;
    auto centre = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        persDrawScreenTint();
        return int(pixel(width_ / 2, height_ / 2) & 0xFF);
    };
    const int shut = 255 - int(std::lround(255 * (kClosedHatchDarkening - 0.8f) * 4));
    struct Case {
        const char* what;
        int hatchOpen, alwaysExposed, exposedByHatch;
        bool external;
        int want;
    };
    const Case cases[] = {
        {"shut", 0, 0, 1, false, shut},
        {"open", 1, 0, 1, false, 255},
        {"always exposed", 0, 1, 1, false, 255},
        {"no hatch at the position", 0, 0, 0, false, 255},
        {"the external view", 0, 0, 1, true, 255},
    };
    for (const Case& c : cases) {
        own->fm.mount.hatchOpen[0] = c.hatchOpen;
        own->crew.alwaysExposed[0] = c.alwaysExposed;
        own->crew.exposedByHatch[0] = c.exposedByHatch;
        persSetExternalViewStandIn(c.external);
        const int got = centre();
        EXPECT_NEAR(got, c.want, 2) << c.what;
        // The whole view, not the middle alone.
        EXPECT_EQ(int(pixel(0, 0) & 0xFF), got) << c.what;
        EXPECT_EQ(int(pixel(width_ - 1, height_ - 1) & 0xFF), got) << c.what;
    }
    persSetExternalViewStandIn(false);
    // The frame's states come back as they were.
    own->fm.mount.hatchOpen[0] = 0;
    own->crew.alwaysExposed[0] = 0;
    own->crew.exposedByHatch[0] = 1;
    piSetRenderState(23, 515);
    piSetRenderState(14, 1);
    piSetRenderState(27, 0);
    EXPECT_LT(centre(), 255);
    EXPECT_EQ(piGetRenderState(180), 1u);
    EXPECT_EQ(piGetRenderState(23), 515u);
    EXPECT_EQ(piGetRenderState(14), 1u);
    EXPECT_EQ(piGetRenderState(27), 0u);
    // A vehicle without its own-vehicle state has no hatch to shut.
    FakePlayerVehicle bare(VEH_TYPE_GROUND, false);
    EXPECT_EQ(persGetDarkening(), 0.0f);
    EXPECT_EQ(centre(), 255);
}

TEST_F(ScreenTint, TheBlackoutPutsTheFramesStatesBack)
{
    FakePlayerVehicle tank(VEH_TYPE_GROUND);
    besideTheEye(50, true);
    piSetRenderState(23, 515);
    piSetRenderState(14, 1);
    persDrawScreenTint();
    EXPECT_EQ(darkPixels(), width_ * height_);
    EXPECT_EQ(piGetRenderState(180), 1u);
    EXPECT_EQ(piGetRenderState(23), 515u);
    EXPECT_EQ(piGetRenderState(14), 1u);
}

} // namespace
