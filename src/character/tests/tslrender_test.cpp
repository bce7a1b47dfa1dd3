// Skinned drawing: skinning once per clock, shared buffers, passes, visibility, rigid placement,
// the first-person draw routine, and a read-back of a drawn soldier under Xvfb.
#include "char_fixture.h"

#include "character/tsl_local.h"
#include "character/tslmodelset.h"
#include "fps/fps.h"
#include "render/oglobject.h"

#include <GL/glew.h>

using namespace chartest;

namespace {

// The result is a copy in drawing order, so it stays usable after the record is cleared, and tests
// can tell one drawing from the next by index.
std::vector<Draw> drawsOf(const tslModel* m, int mesh)
{
    std::vector<Draw> out;
    for (const Draw& d : draws())
        if (d.model == m && d.mesh == mesh)
            out.push_back(d);
    return out;
}

// A black n x n view with no depth test, culling or lighting: what a model draws shows as drawn.
void clearFlatView(int n)
{
    glViewport(0, 0, n, n);
    glClearColor(0, 0, 0, 1);
    // The clear uses the colour set just above. With the depth test off, later triangles cover
    // earlier ones whatever their depth.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
}

// The soldier playing walk, updated at the clock.
tslModel* walking(tslAnimationBlend* b, uint32_t clock)
{
    tslModel* m = tslLoadModel("soldier", nullptr, nullptr, 1, -1, 1);
    // The blend starts before the clock is moved, so the clock passed in decides how far into the
    // animation the pose is: with a start at 1000, a clock of 1500 is half a second in.
    tslPlayBlendedAnimation(m, b, 0.0f, 0.0f, 0);
    gmlpFrameTime = clock;
    tslUpdateModel(m, 1, 0);
    return m;
}

TEST_F(CharTest, SkinsOncePerClockAndAgainWhenForced)
{
    tslAnimationBlend* b = blend({"anim\\walk"});
    tslModel* m = walking(b, 1500);
    EXPECT_EQ(tslRenderModel(m, 0), 1);
    EXPECT_EQ(tslRenderModel(m, 0), 1);
    EXPECT_EQ(tslRenderModel(m, 1), 1);
    std::vector<Draw> body = drawsOf(m, 0);
    ASSERT_EQ(body.size(), 6u);  // two groups, three drawings
    // Entries 0 and 1 are the first drawing's groups, 2 and 3 the second's, 4 and 5 the forced
    // one's. The flag tells whether the mesh was skinned for that drawing.
    EXPECT_TRUE(body[0].deformed);
    EXPECT_FALSE(body[2].deformed);
    EXPECT_TRUE(body[4].deformed);
    EXPECT_EQ(body[0].format, 5);
    EXPECT_EQ(body[0].indexCount, 6);
    EXPECT_EQ(body[1].indexCount, 3);
    EXPECT_EQ(m->lastDeformClock, 1500);
    setClock(1600);
    // The update is not forced; the clock having moved on is enough to make the next drawing skin
    // again.
    tslUpdateModel(m, 0, 0);
    draws().clear();
    tslRenderModel(m, 0);
    ASSERT_FALSE(drawsOf(m, 0).empty());
    EXPECT_TRUE(drawsOf(m, 0)[0].deformed) << "a new clock skins again";
    EXPECT_TRUE(drawsOf(m, 2).empty()) << "a mesh whose bone indices don't fit is never drawn";
    tslReleaseModel(m);
    freeMasks();
}

TEST_F(CharTest, DepthPassSkinsOncePerClockAndSharesTheSkinningWithTheColourPass)
{
    tslAnimationBlend* b = blend({"anim\\walk"});
    tslModel* m = walking(b, 2500);
    // The order matters for the indices below: entries 0 to 3 are the two depth drawings, 4 and 5
    // the colour drawing, 6 and 7 the forced depth drawing.
    tslRenderModelDepth(m, 0);
    tslRenderModelDepth(m, 0);
    tslRenderModel(m, 0);
    tslRenderModelDepth(m, 1);
    std::vector<Draw> body = drawsOf(m, 0);
    ASSERT_EQ(body.size(), 8u);  // two groups in each of four drawings
    EXPECT_EQ(body[0].format, -1) << "the depth pass draws positions only";
    EXPECT_TRUE(body[0].deformed);
    EXPECT_FALSE(body[2].deformed) << "the same clock: the depth pass skins once";
    EXPECT_FALSE(body[4].deformed) << "the colour pass draws what the depth pass skinned";
    EXPECT_EQ(body[4].format, 5);
    EXPECT_TRUE(body[6].deformed) << "forced: skinned again";
    EXPECT_EQ(m->lastDeformClock, 2500);
    // Both passes have to give exactly the same positions, or the colour pass would not match the
    // depth laid down before it.
    EXPECT_EQ(body[0].positions, body[4].positions);

    setClock(2600);
    tslUpdateModel(m, 0, 0);
    draws().clear();
    tslRenderModelDepth(m, 0);
    ASSERT_FALSE(drawsOf(m, 0).empty());
    EXPECT_TRUE(drawsOf(m, 0)[0].deformed) << "a new clock skins again";
    EXPECT_EQ(m->lastDeformClock, 2600);
    tslReleaseModel(m);
    freeMasks();
}

TEST_F(CharTest, ModelsSharingBuffersEachDrawTheirOwnPose)
{
    tslAnimationBlend* b = blend({"anim\\walk"});
    tslModel* moving = walking(b, 1500);
    tslModel* still = load("soldier");
    tslUpdateModel(still, 1, 0);
    ASSERT_EQ(moving->meshes[0]->shared, still->meshes[0]->shared) << "one shared binding record";
    // The shared buffers hold one pose at a time, so drawing the second model in between
    // overwrites the first one's. The clock stays the same throughout, which means that comparing
    // clocks alone would wrongly skip the third skinning.
    tslRenderModel(moving, 0);
    tslRenderModel(still, 0);
    tslRenderModel(moving, 0);
    std::vector<Draw> a = drawsOf(moving, 0), s = drawsOf(still, 0);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_TRUE(a[2].deformed) << "the other model's pose is in the buffers: skinned again";
    EXPECT_EQ(a[0].positions, a[2].positions);
    EXPECT_NE(a[0].positions, s[0].positions);
    // The arm's far end turned by 45 degrees about the arm bone.
    tsnFileRoot* root = tslLoadFile("soldier", nullptr);
    ASSERT_NE(root, nullptr);
    // With three floats a vertex, index 6 is the x of vertex 2, and element 12 is the x of the
    // bone's origin. The model at rest therefore has this vertex within 0.1 of bone 3.
    EXPECT_NEAR(s[0].positions[6], tslGetModelBoneMatrix(still, 3)[12], 0.1f);
    tslReleaseModel(moving);
    tslReleaseModel(still);
    freeMasks();
}

TEST_F(CharTest, NothingDrawnWhenInvisibleOrInTheWrongPass)
{
    tslModel* m = load("soldier");
    // Three draws are the body's two groups and the helmet's one. A format of -1 marks a drawing
    // with positions only.
    struct Row {
        int pass;
        bool updated, visible, swimming;
        size_t draws;
        int format;
    } rows[] = {
        {1, false, true, false, 3, 5},  // main pass, never updated: still drawn (body 2 groups, helmet)
        {4, false, true, false, 0, 0},  // shadow pass before any update
        {4, true, true, false, 3, -1},  // depth: positions only
        {8, true, true, false, 3, -1},
        {8, true, true, true, 0, 0},    // the first-person player swims
        {2, true, true, false, 0, 0},   // reflection
        {1, true, false, false, 0, 0},  // invisible
        {4, true, false, false, 0, 0},
    };
    for (const Row& r : rows) {
        draws().clear();
        // Each row starts as if the model had never been updated, so an update made for an earlier
        // row can't let a shadow row draw.
        m->lastUpdateTime = 0;
        if (r.updated)
            tslUpdateModel(m, 1, 0);
        tslSetModelVisible(m, r.visible);
        fpFPSSetSwimming(r.swimming);
        scnSetRenderPass(r.pass);
        // The call returns 1 even in the rows that draw nothing, so its result can't be used to
        // tell whether something was drawn.
        EXPECT_EQ(tslRenderModel(m, 0), 1);
        EXPECT_EQ(draws().size(), r.draws) << r.pass << " " << r.updated << r.visible << r.swimming;
        if (!draws().empty()) {
            EXPECT_EQ(draws()[0].format, r.format);
        }
    }
    // The swimming state and the pass are global and would carry over into the tests that follow.
    fpFPSSetSwimming(false);
    scnSetRenderPass(1);
    EXPECT_EQ(tslIsModelVisible(m), 0);
    EXPECT_EQ(tslIsModelVisible(nullptr), 0);
    tslReleaseModel(m);
}

TEST_F(CharTest, HiddenMeshIsSkippedInEveryPass)
{
    tslModel* a = load("soldier");
    tslModel* b = load("soldier");
    tslUpdateModel(a, 1, 0);
    // The name is matched without regard to case. An unknown name and a null model are ignored, as
    // the two calls after this one show.
    tslSetMeshVisible(a, "BODY", 0);
    tslSetMeshVisible(a, "nothing", 0);
    tslSetMeshVisible(nullptr, "body", 0);
    EXPECT_FALSE(a->meshes[0]->visible);
    EXPECT_TRUE(a->meshes[1]->visible);
    // The flag belongs to the model's own mesh and not to the record shared by both soldiers, so
    // hiding the body of one leaves the other's alone.
    EXPECT_TRUE(b->meshes[0]->visible) << "per model";
    tslRenderModel(a, 0);
    tslRenderModelDepth(a, 1);
    EXPECT_TRUE(drawsOf(a, 0).empty());
    // One draw comes from the colour pass and one from the depth pass: the helmet still appears in
    // both while the body is missing from both.
    EXPECT_EQ(drawsOf(a, 1).size(), 2u);
    tslReleaseModel(a);
    tslReleaseModel(b);
}

TEST_F(CharTest, RigidMeshPlacedByBoneZeroOrItsBindingBoneWhenAttached)
{
    tslModel* soldier = load("soldier");
    // An offset is needed here: with bone zero at the origin, a helmet drawn without any placement
    // could pass as well.
    tslSetModelPosition(soldier, 1, 2, 3);
    tslUpdateModel(soldier, 1, 0);
    tslRenderModel(soldier, 0);
    std::vector<Draw> helmet = drawsOf(soldier, 1);
    ASSERT_EQ(helmet.size(), 1u);
    const float* root = tslGetModelCompositeMatrix(soldier, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(helmet[0].world[i], root[i]) << i;
    EXPECT_FLOAT_EQ(oglGetWorldMatrix()[12], 0.0f) << "the world matrix is put back";

    // Attached: the binding's bone (the head), turned with the model's own bone rotation.
    tslModel* gun = load("weapon");
    ASSERT_EQ(tslAttachModel(soldier, nullptr, gun, "muzzle"), 1);
    // The extra turn on bone 4 keeps the head's matrix different from bone zero's. Without it the
    // comparison could succeed with the helmet still placed by bone zero; the check at the end
    // makes sure the two differ.
    tslModelAddBoneRotation(soldier, 4, 2, 40.0);
    tslUpdateModel(gun, 1, 0);
    tslUpdateModel(soldier, 1, 0);
    draws().clear();
    tslRenderModel(soldier, 1);
    helmet = drawsOf(soldier, 1);
    ASSERT_EQ(helmet.size(), 1u);
    const float* head = tslGetModelCompositeMatrix(soldier, 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(helmet[0].world[i], head[i]) << i;
    EXPECT_NE(std::memcmp(head, tslGetModelCompositeMatrix(soldier, 0), 64), 0);
    tslReleaseModel(soldier);
    tslReleaseModel(gun);
}

// Rigid meshes in a row each draw in their bone's place over the model's world, a deformed mesh after
// them draws in the model's world itself, in the colour pass and the depth pass, and the model's
// world is current again afterwards.
TEST_F(CharTest, RigidMeshesInARowAndADeformedMeshAfterThemDrawInTheirOwnWorlds)
{
    tslModel* soldier = load("soldier");
    tslSetModelPosition(soldier, 1, 2, 3);
    tslUpdateModel(soldier, 1, 0);
    const std::vector<tslMesh*> kept = soldier->meshes;
    ASSERT_GE(kept.size(), 2u);
    ASSERT_TRUE(kept[1]->shared && kept[1]->shared->rigid);
    ASSERT_TRUE(kept[0]->shared && !kept[0]->shared->rigid);
    // This order covers each change of world: a second rigid mesh must not add its bone on top of
    // the first one's, the deformed mesh needs the model's world back, and a rigid mesh after it
    // has to be placed anew.
    soldier->meshes = {kept[1], kept[1], kept[0], kept[1]};
    // A quarter turn about z followed by a move of (5, 6, 7): the point (1, 2, 3) turns to (-2, 1,
    // 3) and ends at (3, 7, 10). A lost turn would give (6, 8, 10), so a partly applied world
    // shows up.
    const float world[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    float placed[16];
    tsnMultiplyMatrices(placed, tslGetModelCompositeMatrix(soldier, 0), world);
    ASSERT_NE(std::memcmp(placed, world, sizeof placed), 0) << "a bone place the test can tell from the world";
    for (int pass = 0; pass < 2; ++pass) {
        // The world is set again for each pass, so the depth pass doesn't depend on what the
        // colour pass left behind.
        oglSetWorldMatrix(world);
        draws().clear();
        if (pass == 0)
            tslRenderModel(soldier, 1);
        else
            tslRenderModelDepth(soldier, 1);
        const std::vector<Draw> all = draws();
        ASSERT_EQ(all.size(), 5u) << pass;
        // The helmet twice, the body's two groups, the helmet again.
        for (size_t d : {size_t(0), size_t(1), size_t(4)})
            for (int i = 0; i < 16; ++i)
                EXPECT_FLOAT_EQ(all[d].world[i], placed[i]) << "pass " << pass << " draw " << d << " element " << i;
        for (size_t d : {size_t(2), size_t(3)})
            for (int i = 0; i < 16; ++i)
                EXPECT_FLOAT_EQ(all[d].world[i], world[i]) << "pass " << pass << " draw " << d << " element " << i;
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(oglGetWorldMatrix()[i], world[i]) << "put back, pass " << pass << " element " << i;
    }
    // The real list goes back before the release, because the made-up one names the helmet three
    // times.
    soldier->meshes = kept;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetWorldMatrix(identity);
    tslReleaseModel(soldier);
}

// The draw routine in the next test captures nothing, so it leaves what it saw in these two
// globals.
tslMesh* g_hookInstance;
const uint8_t* g_hookVertices;

TEST_F(CharTest, FirstPersonNormalMapRoutineStillDrawsABoundMesh)
{
    tslModel* m = load("soldier");
    tslUpdateModel(m, 1, 0);
    tslSharedMesh* record = m->meshes[0]->shared;
    // The routine is set on the shared record, so it would apply to every model drawn from it. It
    // notes its arguments and then runs the real first-person routine, and it is taken off again
    // before the model is released.
    record->drawRoutine = [](tslMesh* instance, const uint16_t* indices, int count, const tslMeshGroup* group) {
        g_hookInstance = instance;
        g_hookVertices = tslGetMeshVertices(instance);
        return oglFpsNormalMeshHook(instance, indices, count, group);
    };
    tslRenderModel(m, 0);
    EXPECT_EQ(g_hookInstance, m->meshes[0]);
    ASSERT_NE(g_hookVertices, nullptr);
    EXPECT_EQ(g_hookVertices, record->vertices) << "the 44-byte skinned vertices";
    // An invalid call inside the routine would leave an error here even though the mesh and the
    // vertices look right.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    record->drawRoutine = nullptr;
    tslReleaseModel(m);
}

TEST_F(CharTest, ParentSkeletonMeshesSkinFromTheOwnersPose)
{
    tslModel* soldier = load("soldier");
    tslModel* kit = load("kit", soldier);
    tslAnimationBlend* b = blend({"anim\\walk"});
    tslPlayBlendedAnimation(soldier, b, 0, 0, 0);
    setClock(1500);
    // The skeleton's owner is updated first, so its pose already belongs to clock 1500 when the
    // kit is updated and skinned from it.
    tslUpdateModel(soldier, 0, 0);
    tslUpdateModel(kit, 0, 0);
    tslRenderModel(kit, 0);
    std::vector<Draw> vest = drawsOf(kit, 0);
    ASSERT_EQ(vest.size(), 1u);
    EXPECT_TRUE(vest[0].deformed);
    // The scratch memory has to be large enough for the matrices of two bones at least.
    EXPECT_GE(tslGetState().skinScratchBytes, uint32_t(tsnMatrixBufferSize(2)));
    // Vertex 1 rides on the arm: the arm's skinning matrix carries it.
    const float* arm = tslGetModelCompositeMatrix(soldier, 2);
    // This is the x row of the matrix applied to 0.1 along x and 0.2 along y, plus the bone's own
    // x. It is compared with index 3, the x of vertex 1.
    float x = 0.1f * arm[0] + 0.2f * arm[4] + arm[12];
    EXPECT_NEAR(vest[0].positions[3], x, 1e-5f);
    tslReleaseModel(kit);
    tslReleaseModel(soldier);
    freeMasks();
}

TEST_F(CharTest, AModelOnAnotherSkeletonDrawsThatSkeletonsAttachments)
{
    tslModel* soldier = load("soldier");
    tslModel* kit = load("kit", soldier);
    tslModel* gun = load("weapon");
    tslModel* worn = load("weapon");
    // One weapon hangs on the soldier and the other on the kit, which borrows the soldier's
    // skeleton. Which of them is drawn tells whose attachments were used.
    ASSERT_TRUE(tslModelAttachToBone(gun, soldier, "hand"));
    ASSERT_TRUE(tslModelAttachToBone(worn, kit, "spine"));
    tslUpdateModel(soldier, 1, 0);
    tslUpdateModel(kit, 1, 0);
    tslUpdateModel(gun, 1, 0);
    EXPECT_EQ(tslRenderModelWithParent(kit, 0, 0), 1);
    EXPECT_FALSE(drawsOf(kit, 0).empty());
    EXPECT_TRUE(drawsOf(gun, 0).empty()) << "without attachments";
    draws().clear();
    EXPECT_EQ(tslRenderModelWithParent(kit, 0, 1), 1);
    EXPECT_FALSE(drawsOf(gun, 0).empty()) << "the skeleton owner's attachment";
    EXPECT_TRUE(drawsOf(worn, 0).empty()) << "a model with a skeleton parent draws that one's, not its own";
    draws().clear();
    EXPECT_EQ(tslRenderModelWithParent(soldier, 0, 1), 1);
    EXPECT_FALSE(drawsOf(gun, 0).empty());
    draws().clear();
    // This call goes by the model it is given: it draws what hangs on the kit itself and leaves
    // out the kit's own meshes.
    tslRenderAttachedModels(kit, 0);
    EXPECT_FALSE(drawsOf(worn, 0).empty());
    EXPECT_TRUE(drawsOf(kit, 0).empty());
    tslReleaseModel(kit);
    tslReleaseModel(soldier);
}

// Under Xvfb: a soldier of three coloured levels shows the level its distance selects, with its
// weapon on the hand bone.
TEST_F(CharTest, TheLevelADistanceSelectsIsDrawnWithTheWeaponInHand)
{
    // Without the hook the drawing reaches the frame buffer, where its pixels can be read back.
    tslSetDrawHook(nullptr);
    tslModel* soldier = load("soldier");
    tslModel* gun = load("weapon");
    ASSERT_TRUE(soldier && gun);
    ASSERT_TRUE(tslAttachModelToBone(gun, soldier, "hand"));
    tslModelAlt set;
    // These limits give each distance in the table below its own level: 5 fits within 10, 15
    // within 20, and 50 only the unlimited last one.
    const uint32_t far[3] = {10, 20, 0};
    {
        // The capture has to be open while the levels load, since that is when the texture
        // messages are written. A separate capture follows, so the check for no new texture
        // doesn't see these messages.
        LogCapture log;
        for (int level = 0; level < 3; ++level) {
            char path[16];
            snprintf(path, sizeof path, "lods@%d", level);
            tslModel* m = tslModelAltAdd(&set, 0, load(path, soldier));
            ASSERT_NE(m, nullptr) << path;
            m->lodFar = far[level];
            // The material's texture, and the texture named as the material: the same here.
            const tslSharedMesh* shared = m->meshes[0]->shared;
            ASSERT_NE(shared, nullptr);
            ASSERT_EQ(shared->textures.size(), 1u);
            ASSERT_EQ(shared->nameTextures.size(), 1u);
            EXPECT_GE(shared->textures[0], 0);
            EXPECT_EQ(shared->nameTextures[0], shared->textures[0]);
        }
        const std::string text = log.text();
        EXPECT_NE(text.find("Material (0) >lodgreen< loading texture >lodgreen<"), std::string::npos);
        EXPECT_NE(text.find("createTexture: Creating game texture tslData/textures/lodred"), std::string::npos);
    }
    {
        // A second file naming the same texture reuses the game texture.
        LogCapture log;
        tslModel* copy = load("lods@0");
        EXPECT_EQ(log.text().find("createTexture"), std::string::npos) << "a file read once makes its textures once";
        tslReleaseModel(copy);
    }
    // Only the soldier and the weapon are updated. The level models were loaded onto the soldier's
    // skeleton and take their pose from it.
    tslUpdateModel(soldier, 1, 0);
    tslUpdateModel(gun, 1, 0);
    const int n = 64;
    auto frame = [&](uint32_t distance) {
        tslModelAltSelectByDistance(&set, distance, distance);
        clearFlatView(n);
        // Attachments are asked for because the weapon hangs on the soldier and not on the level
        // being drawn; it shows up through the skeleton's owner.
        EXPECT_EQ(tslRenderModelWithParent(tslModelAltGetCurrent(&set), 1, 1), 1);
        glFinish();
        std::vector<uint8_t> pixels(size_t(n * n * 4));
        glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    // Maps -1..1 to a pixel, with row 0 at the bottom as glReadPixels returns it, so y needs no
    // flip. The point (0, 0.4) gives pixel (32, 44), at byte (44 * 64 + 32) * 4 = 11392. Both
    // coordinates must stay below 1, as 1 would give pixel 64, outside the view.
    auto at = [&](const std::vector<uint8_t>& p, float x, float y) {
        const int px = int((x + 1) / 2 * float(n)), py = int((y + 1) / 2 * float(n));
        return &p[size_t((py * n + px) * 4)];
    };
    // The body's triangle is about (0, 0.45); the gun's 0.1 along the hand from the hand bone.
    const float* hand = tslGetModelBoneMatrix(soldier, 3);
    // Elements 0 and 1 are the direction of the hand's x axis in the view and 12 and 13 its
    // origin, so the point follows the hand wherever the pose puts it.
    const float gx = hand[12] + 0.1f * hand[0], gy = hand[13] + 0.1f * hand[1];
    struct Row {
        uint32_t distance;
        int channel;
    } rows[] = {{5, 0}, {15, 1}, {50, 2}};
    for (const Row& r : rows) {
        const std::vector<uint8_t> p = frame(r.distance);
        const uint8_t* c = at(p, 0.0f, 0.4f);
        // Each level is coloured in the channel with its own number, so the channel that is bright
        // names the level that was drawn. The wide gap between the limits leaves room for shading.
        EXPECT_GT(int(c[r.channel]), 150) << r.distance << " m: level " << r.channel;
        for (int other = 0; other < 3; ++other)
            if (other != r.channel) {
                EXPECT_LT(int(c[other]), 80) << r.distance << " m: channel " << other;
            }
        const uint8_t* g = at(p, gx, gy);
        EXPECT_GT(g[0] + g[1] + g[2], 60) << r.distance << " m: the weapon in the hand";
        EXPECT_LT(at(p, -0.8f, -0.8f)[0] + at(p, -0.8f, -0.8f)[2], 30) << "the rest stays clear";
    }
    // The levels go before the soldier, whose skeleton they use.
    tslModelAltReleaseAll(&set);
    tslReleaseModel(soldier);
}

// Under Xvfb: the soldier drawn into the back buffer in an orthographic view and read back.
TEST_F(CharTest, DrawnSoldierArmReadBack)
{
    tslSetDrawHook(nullptr);
    tslAnimationBlend* b = blend({"anim\\walk"});
    tslModel* m = walking(b, 1000);  // arm along +x
    int width = 64, height = 64;
    // The clock is set before the update and the update comes before the drawing, so each frame
    // shows the pose of its own clock.
    auto frame = [&](uint32_t clock) {
        setClock(clock);
        tslUpdateModel(m, 0, 0);
        clearFlatView(width);
        EXPECT_EQ(tslRenderModel(m, 0), 1);
        glFinish();
        std::vector<uint8_t> pixels(size_t(width * height * 4));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    // A pixel of a point in view space (-1..1).
    auto lit = [&](const std::vector<uint8_t>& p, float x, float y) {
        int px = int((x + 1) / 2 * float(width)), py = int((y + 1) / 2 * float(height));
        const uint8_t* c = &p[size_t((py * width + px) * 4)];
        // The view is cleared to black, so a small sum over the three channels is enough to count
        // a pixel as drawn.
        return c[0] + c[1] + c[2] > 30;
    };
    // The arm runs from the arm bone to the hand; at 0.5 s it has turned 45 degrees about its bone.
    const float* armBone = tslGetModelBoneMatrix(m, 2);
    float ax = armBone[12], ay = armBone[13];
    std::vector<uint8_t> rest = frame(1000);
    // The direction is copied out as plain values, because the rest position is still needed after
    // the update at 1500 has changed the pose.
    float along[2] = {armBone[0], armBone[1]};  // the arm's x axis
    EXPECT_TRUE(lit(rest, ax + 0.35f * along[0], ay + 0.35f * along[1])) << "the arm at rest";
    std::vector<uint8_t> turned = frame(1500);
    armBone = tslGetModelBoneMatrix(m, 2);
    EXPECT_TRUE(lit(turned, ax + 0.35f * armBone[0], ay + 0.35f * armBone[1])) << "the arm turned";
    // The arm turns about its own bone, so the same origin serves both frames. At 0.35 from the
    // bone, 45 degrees moves the point by about 0.27, or some 8 pixels in this view, enough to
    // keep the two places apart.
    EXPECT_FALSE(lit(turned, ax + 0.35f * along[0], ay + 0.35f * along[1])) << "and gone from where it was";
    tslReleaseModel(m);
    freeMasks();
}

// The body's two groups (the arm strip, the head triangle) draw from one copy of the skinned
// vertices: both parts show, each where its own triangles put it.
TEST_F(CharTest, EachGroupDrawsItsOwnTrianglesFromOneCopyOfTheVertices)
{
    tslSetDrawHook(nullptr);
    tslAnimationBlend* b = blend({"anim\\walk"});
    tslModel* m = walking(b, 1000);
    tslSetMeshVisible(m, "helmet", 0); // it would cover the head triangle
    const int n = 64;
    clearFlatView(n);
    // The counters are reset just before the drawing, so they hold this one model's work. With the
    // helmet hidden, the two indexed draws are the body's two groups.
    oglResetRenderCounters();
    EXPECT_EQ(tslRenderModel(m, 1), 1);
    EXPECT_EQ(oglGetRenderCounters().streams, 1u) << "one copy for the body's groups";
    EXPECT_EQ(oglGetRenderCounters().indexedDraws, 2u);
    glFinish();
    std::vector<uint8_t> p(size_t(n * n * 4));
    glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    auto lit = [&](float x, float y) {
        const int px = int((x + 1) / 2 * float(n)), py = int((y + 1) / 2 * float(n));
        const uint8_t* c = &p[size_t((py * n + px) * 4)];
        return c[0] + c[1] + c[2] > 30;
    };
    const float* arm = tslGetModelBoneMatrix(m, 2);
    const float* head = tslGetModelBoneMatrix(m, 4);
    EXPECT_TRUE(lit(arm[12] + 0.35f * arm[0], arm[13] + 0.35f * arm[1])) << "group 0: the arm";
    // The point is just below the head bone, to land inside the triangle and not on its edge.
    EXPECT_TRUE(lit(head[12], head[13] - 0.01f)) << "group 1: the head";
    EXPECT_FALSE(lit(-0.9f, -0.9f)) << "the rest stays clear";
    tslReleaseModel(m);
    freeMasks();
}

// A rigid mesh's vertices never change: they go to the device on its first drawing and serve
// every model drawn from the record after that, frame after frame; a new device start sends them
// again. The helmet alone, read back, looks the same from every model and frame.
TEST_F(CharTest, ARigidMeshGoesToTheDeviceOnceForEveryModelUntilANewDeviceStart)
{
    tslSetDrawHook(nullptr);
    tslAnimationBlend* b = blend({"anim\\walk"});
    tslModel* first = walking(b, 1000);
    tslModel* second = walking(b, 1000);
    ASSERT_GE(first->meshes.size(), 2u);
    ASSERT_TRUE(first->meshes[1]->shared && first->meshes[1]->shared->rigid);
    // Hiding everything but mesh 1 in both models keeps the body out of the picture and out of the
    // stream count.
    for (tslModel* m : {first, second})
        for (size_t i = 0; i < m->meshes.size(); ++i)
            m->meshes[i]->visible = i == 1; // the helmet alone
    const int n = 64;
    auto frame = [&](tslModel* m) {
        clearFlatView(n);
        EXPECT_EQ(tslRenderModel(m, 0), 1);
        glFinish();
        std::vector<uint8_t> p(size_t(n * n * 4));
        glReadPixels(0, 0, n, n, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    };
    auto lit = [](const std::vector<uint8_t>& p) {
        int count = 0;
        for (size_t i = 0; i < p.size(); i += 4)
            count += p[i] + p[i + 1] + p[i + 2] > 30;
        return count;
    };
    oglResetRenderCounters();
    const std::vector<uint8_t> shown = frame(first);
    EXPECT_GT(lit(shown), 0) << "the helmet shows";
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 1u);
    EXPECT_EQ(oglGetRenderCounters().streams, 0u) << "nothing streamed for a rigid mesh";
    // The two models have the same pose, so the frames have to agree byte for byte.
    EXPECT_EQ(frame(second), shown) << "the other model, from the same copy";
    // Only the clock moves here, with no update, so the helmet keeps its place and the frame can
    // be compared with the first one.
    setClock(1100);
    EXPECT_EQ(frame(first), shown) << "a later frame, from the same copy";
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 1u);

    // The buffers end with the device while the mesh record lives on. The record therefore has to
    // notice the new start, or it would draw from a name that no longer means anything.
    oglKill();
    ASSERT_EQ(oglStartDevice(), 1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The projection keeps x and y at -1..1 and scales z by -0.1, so depths from -10 to 10 stay in
    // view. All three matrices are set again for the new device.
    const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1};
    oglSetProjectionMatrix(ortho);
    oglSetViewMatrix(identity);
    oglSetWorldMatrix(identity);
    // A fresh count makes the expected 1 stand for the upload after the restart alone.
    oglResetRenderCounters();
    EXPECT_GT(lit(frame(first)), 0) << "the helmet after a new device start";
    EXPECT_EQ(oglGetRenderCounters().staticUploads, 1u) << "sent again: the old name was the old device's";
    tslReleaseModel(first);
    tslReleaseModel(second);
    freeMasks();
}

} // namespace

namespace {

TEST_F(CharTest, SetsDrawAndUpdateTheirModelsWithTheForceAsked)
{
    tslModel* soldier = load("soldier");
    tslModel* gun = load("weapon");
    ASSERT_TRUE(tslAttachModelToBone(gun, soldier, "hand"));
    tslModelAlt set;
    tslModelAltAdd(&set, 0, soldier);
    setClock(2000);
    // update: the model with the force asked, its attachments without force or events.
    soldier->lastUpdateTime = 0;
    tslModelAltUpdate(&set, true, false);
    EXPECT_FLOAT_EQ(soldier->lastUpdateTime, 2.0f) << "updated";
    gun->lastUpdateTime = 1.0f;
    soldier->update(true, true);
    EXPECT_FLOAT_EQ(gun->lastUpdateTime, 2.0f) << "the attachment is reached";
    soldier->lastUpdateTime = 0;
    // The same is asked of one alternative's set directly, without going through the pair.
    set.sets[0].updateCurrent(true, false);
    EXPECT_FLOAT_EQ(soldier->lastUpdateTime, 2.0f) << "the current level updated";

    // Drawing: skinned once per clock unless forced.
    auto deformedDraws = [&] {
        int n = 0;
        // The whole condition counts as 0 or 1, so this adds up the skinned draws of the soldier's
        // body, one for each group.
        for (const Draw& d : draws())
            n += d.model == soldier && d.mesh == 0 && d.deformed;
        return n;
    };
    draws().clear();
    // Two unforced drawings at one clock: the first has to skin, and the second may reuse the
    // result.
    EXPECT_EQ(tslModelAltRender(&set, 0), 1);
    EXPECT_EQ(tslModelAltRender(&set, 0), 1);
    const int unforced = deformedDraws();
    draws().clear();
    EXPECT_EQ(tslModelAltRender(&set, 1), 1);
    EXPECT_GT(deformedDraws(), 0) << "forced: skinned again";
    EXPECT_GT(unforced, 0);
    draws().clear();
    tslModelList list;
    // The list borrows a soldier that the set already owns, and the drawing by the set just before
    // has left its skinning ready for this clock.
    list.add(soldier)->visible = 1;
    EXPECT_TRUE(list.renderVisible(false));
    EXPECT_EQ(deformedDraws(), 0) << "the same clock: not skinned again";
    EXPECT_TRUE(list.renderVisible(true));
    EXPECT_GT(deformedDraws(), 0);
    list.models.clear();  // the set owns the soldier
    tslModelAltReleaseAll(&set);

    // The braces zero every field, so the mesh has no shared record and the getters must return
    // null without looking into it.
    tslMesh bare{};
    EXPECT_EQ(tslMeshVertexBuffer(&bare), nullptr) << "no shared record";
    EXPECT_EQ(tslMeshVertexBuffer(nullptr), nullptr);
    EXPECT_EQ(tslMeshTangentBuffer(&bare), nullptr);
}

TEST_F(CharTest, ABlendReleasedTwiceLeavesItsAnimationsAlone)
{
    tslAnimationBlend* b = tslTakeAnimationBlend();
    b->animations[0] = tslLoadAnimation("anim\\walk", 1, 0);
    b->animationCount = 1;
    ASSERT_NE(b->animations[0], nullptr);
    tslAnimation* a = b->animations[0];
    // Releasing the blend also releases the animation in it, which puts that record next in line
    // to be taken.
    tslReleaseBlendedAnimation(b);
    // The same record comes out again for a new user, while the old blend pointer may still lead
    // to it. That is the case in which a second release would do damage.
    tslAnimation* again = tslLoadAnimation("anim\\walk", 1, 0);
    EXPECT_EQ(again, a) << "the record released last";
    LogCapture log;
    tslReleaseBlendedAnimation(b);  // refused: the animation now belongs to another user
    // The record must still be taken after the second release, otherwise the pool could hand it
    // out while its new user is playing it.
    EXPECT_TRUE(tslAnimationPool().isTaken(again));
    EXPECT_NE(log.text().find("released twice"), std::string::npos);
    tslReleaseAnimation(again);
}

} // namespace
