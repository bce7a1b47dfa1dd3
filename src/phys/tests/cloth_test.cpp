// Cloth anchors: reading them from the model tree, the wave angle, and the draw callbacks' choices.
#include "phys/cloth.h"
#include "app/gmlp.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/uniform.h"
#include "world/ob.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Each test starts with an initialised object system, a clock at zero and render pass 0. Single
// tests switch to the core profile, so TearDown puts the legacy one back; otherwise the next test
// would register its objects on the other draw path.
class Cloth : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(obmainInit());
        gmlpFrameTime = 0;
        scnSetRenderPass(0);
    }
    void TearDown() override
    {
        scnSetRenderPass(0);
        oglSetLegacyProfile(true);
        clothResetMaterialCache();
        obmainKill();
        gmlpFrameTime = 0;
    }

    // Appends a new object as the last child of parent, which must not be null. Walking the
    // address of the link, not the object, lets an empty list and a filled one share the same
    // code.
    static OBJECT* child(OBJECT* parent, const char* comment, bool withDof)
    {
        OBJECT* o = obNewWorldObject();
        o->parent = parent;
        OBJECT** link = &parent->child;
        while (*link)
            link = &(*link)->sibling;
        *link = o;
        if (comment)
            obSetComment(o, comment);
        if (withDof)
            o->dof = new DOF_NODE{}; // the record owns it
        return o;
    }
    // A flag: root, a pole node tagged origin1 (frame rows: x, y axis1, z right, origin) and
    // one tagged origin2.
    OBJECT* flag(const float axis1[3], bool secondHasDof = true)
    {
        OBJECT* root = obNewWorldObject();
        OBJECT* o1 = child(root, "origin1", true);
        OBJECT* mid = child(root, nullptr, false);
        // origin2 hangs one level deeper than origin1, below the untagged mid node, so a search of
        // the root's direct children alone would miss it.
        OBJECT* o2 = child(mid, "origin2", secondHasDof);
        // Elements 4 to 6 take the caller's axis, 8 to 10 the right vector and 12 to 14 the
        // origin, which puts the first anchor at (5, 6, 7) and the second at (5, 6, 9).
        const float m1[16] = {1, 0, 0, 0, axis1[0], axis1[1], axis1[2], 0, 0, 0, 1, 0, 5, 6, 7, 1};
        std::memcpy(o1->dof->fromLocal, m1, sizeof m1);
        if (o2->dof) {
            const float m2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 9, 1};
            std::memcpy(o2->dof->fromLocal, m2, sizeof m2);
        }
        return root;
    }
};

// The angle the program was given.
float angleOf(glslProgram* p)
{
    // -999 lies outside the range of the wave angle, so a missing uniform fails the comparison
    // instead of passing for zero.
    Uniform* u = p->findUniform("currentAngle");
    return u ? u->floats()[0] : -999.0f;
}

TEST_F(Cloth, AnchorsComeFromTheTaggedDofFrames)
{
    const float up[3] = {0, 1, 0};
    OBJECT* root = flag(up);
    ClothAnchors a{};
    clothReadAnchors(root, &a);
    EXPECT_TRUE(a.read);
    ASSERT_TRUE(a.valid);
    const float pos1[3] = {5, 6, 7}, pos2[3] = {5, 6, 9}, right[3] = {0, 0, 1};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(a.pos1[k], pos1[k]);
        EXPECT_EQ(a.pos2[k], pos2[k]);
        EXPECT_EQ(a.axis1[k], up[k]);
        EXPECT_EQ(a.right[k], right[k]);
    }
    EXPECT_EQ(a.waveTime, 0);
    EXPECT_EQ(a.waveAngle, 0.0f);
}

TEST_F(Cloth, MissingAnchorsAreReadOnceAndStayInvalid)
{
    const float up[3] = {0, 1, 0};
    struct Row {
        const char* what;
        OBJECT* root;
    } rows[] = {
        {"origin2 tagged but without a DOF record", flag(up, false)},
        {"no origin2 at all", nullptr},
    };
    OBJECT* bare = obNewWorldObject();
    child(bare, "origin1", true);
    rows[1].root = bare;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ClothAnchors a{};
        clothReadAnchors(r.root, &a);
        // A failed search still sets read; only valid tells whether the positions and axes may be
        // used.
        EXPECT_TRUE(a.read);
        EXPECT_FALSE(a.valid);
    }
}

TEST_F(Cloth, WaveGrowsEightDegreesASecondAndWraps)
{
    RefPtr<glslProgram> program = new glslProgram;
    ClothAnchors a{};
    a.axis1[1] = -1; // negative sum: the angle is passed as it is
    struct Step {
        uint32_t clock;
        float angle;
    } steps[] = {
        {1000, 8.0f}, {1000, 8.0f}, {3500, 28.0f}, {44750, 358.0f}, {45250, 2.0f}, {90250, 2.0f},
    };
    // The rows share one record, so their order matters: 1000 to 3500 adds 2.5 s * 8 = 20 degrees,
    // 44750 to 45250 reaches 358 + 4 = 362 and wraps to 2, and the last 45 s make a full turn. The
    // repeated 1000 adds nothing.
    for (const Step& s : steps) {
        gmlpFrameTime = s.clock;
        clothAdvanceWave(nullptr, program.get(), &a);
        SCOPED_TRACE(s.clock);
        EXPECT_NEAR(a.waveAngle, s.angle, 1e-3);
        EXPECT_GE(a.waveAngle, 0.0f);
        EXPECT_LT(a.waveAngle, 360.0f);
        EXPECT_EQ(a.waveTime, int32_t(s.clock));
        EXPECT_NEAR(angleOf(program.get()), s.angle, 1e-3);
    }
    // A positive axis sum flips the sign the program sees.
    a.axis1[0] = 0.5f, a.axis1[1] = 0.25f, a.axis1[2] = 0;
    // 1250 ms after the last row: 2 + 10 = 12. The axis sum is 0.75, so the program gets -12 while
    // the record keeps the positive angle.
    gmlpFrameTime = 91500; // +10 degrees
    clothAdvanceWave(nullptr, program.get(), &a);
    EXPECT_NEAR(a.waveAngle, 12.0f, 1e-3);
    EXPECT_NEAR(angleOf(program.get()), -12.0f, 1e-3);
    // A clock that went back never gives a negative angle.
    gmlpFrameTime = 1000;
    // The clock falls by 90500 ms, or 724 degrees at this rate, so a single added turn would not
    // lift 12 - 724 to zero.
    clothAdvanceWave(nullptr, program.get(), &a);
    EXPECT_GE(a.waveAngle, 0.0f);
    EXPECT_LT(a.waveAngle, 360.0f);
}

TEST_F(Cloth, RegistrationZeroesTheRecordAndPicksTheCallbackOfThePath)
{
    const float up[3] = {0, 1, 0};
    OBJECT* root = flag(up);
    clothRegisterObject(root);
    EXPECT_EQ(root->drawHook, clothDrawLegacy);
    EXPECT_EQ(root->releaseCallback, clothUnregisterObject);
    ClothAnchors* a = clothAnchorsOf(root);
    ASSERT_NE(a, nullptr);
    // Marks set by hand, so that the second registration has something visible to wipe.
    a->read = true;
    a->waveAngle = 99;
    clothRegisterObject(root);
    a = clothAnchorsOf(root);
    EXPECT_FALSE(a->read);
    EXPECT_EQ(a->waveAngle, 0.0f);

    oglSetLegacyProfile(false);
    OBJECT* other = flag(up);
    clothRegisterObject(other);
    EXPECT_EQ(other->drawHook, clothDraw);
    EXPECT_EQ(other->materialIndex, oglFindMaterial("default")); // no "cloth" material

    EXPECT_TRUE(clothUnregisterObject(root));
    EXPECT_FALSE(clothIsRegistered(root));
    EXPECT_TRUE(clothUnregisterObject(root)) << "twice is harmless";
    EXPECT_TRUE(clothInitShaders());
}

TEST_F(Cloth, LegacyDrawSkipsTheLateShadowPassAndLeavesPlainObjectsToTheScene)
{
    const float up[3] = {0, 1, 0};
    RefPtr<oglMaterial> material = new oglMaterial;
    OBJECT* root = flag(up);
    root->material = material.get();
    // Not registered: the scene draws it with the material's default program.
    material->setUseProgram(true);
    // False leaves the drawing to the scene; true means the callback has dealt with the object.
    // The program flag is set beforehand so that its clearing can be seen.
    EXPECT_FALSE(clothDrawLegacy(root));
    EXPECT_FALSE(material->usesProgram());

    // The late shadow pass: skipped, nothing read.
    clothRegisterObject(root);
    scnSetRenderPass(SCN_PASS_RECEIVE);
    EXPECT_TRUE(clothDrawLegacy(root));
    EXPECT_FALSE(clothAnchorsOf(root)->read);
    scnSetRenderPass(SCN_PASS_NORMAL);

    // Missing anchors: the scene draws it, and the tree isn't searched again.
    OBJECT* broken = flag(up, false);
    broken->material = material.get();
    clothRegisterObject(broken);
    material->setUseProgram(true);
    EXPECT_FALSE(clothDrawLegacy(broken));
    EXPECT_TRUE(clothAnchorsOf(broken)->read);
    EXPECT_FALSE(material->usesProgram());
    // The objects live until obmainKill in TearDown, after the local RefPtr has let go of the
    // material, so their pointers to it are cleared here.
    root->material = broken->material = nullptr;
}

TEST_F(Cloth, CoreDrawFallsBackToDrawtextureWithoutAnchors)
{
    oglSetLegacyProfile(false);
    const float up[3] = {0, 1, 0};
    RefPtr<oglMaterial> material = new oglMaterial;
    material->setProgramName("flagprogram");
    OBJECT* plain = flag(up);
    plain->material = material.get();
    EXPECT_FALSE(clothDraw(plain)); // not registered
    EXPECT_EQ(material->programName(), "drawtexture");

    OBJECT* broken = flag(up, false);
    broken->material = material.get();
    clothRegisterObject(broken);
    // Set again because the previous call has already switched the shared material to drawtexture.
    material->setProgramName("flagprogram");
    EXPECT_FALSE(clothDraw(broken));
    EXPECT_EQ(material->programName(), "drawtexture");
    // The late shadow pass only matters to the legacy path.
    scnSetRenderPass(SCN_PASS_RECEIVE);
    EXPECT_FALSE(clothDraw(broken));
    plain->material = broken->material = nullptr;
}

} // namespace
