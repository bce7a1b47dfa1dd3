// Cloth drawing with a started device: the anchors and the wave reach the cloth program, the
// lighting state comes back, and the core path switches the material's program by the anchors.
#include "phys/cloth.h"
#include "app/gmlp.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/uniform.h"
#include "render/tests/ogl_fixture.h"
#include "world/ob.h"

#include <cstring>
#include <vector>

namespace {

// An absent program or uniform gives an empty vector, which equals none of the expected lists. The
// name decides the length, one float for currentAngle and three otherwise, so another scalar
// uniform needs its own case here.
std::vector<float> valuesOf(glslProgram* p, const char* name)
{
    Uniform* u = p ? p->findUniform(name) : nullptr;
    if (!u)
        return {};
    const int n = std::strcmp(name, "currentAngle") == 0 ? 1 : 3;
    return std::vector<float>(u->floats(), u->floats() + n);
}

class ClothDraw : public OglTest {
protected:
    void SetUp() override
    {
        // Set before the base class starts the device, and put back only after the base TearDown
        // has run.
        oglSetLegacyProfile(legacy_);
        OglTest::SetUp();
        // A fatal failure or a skip inside the base SetUp only returns from that function, so it
        // has to be checked here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(obmainInit());
        scnSetRenderPass(SCN_PASS_NORMAL);
        gmlpFrameTime = 0;
    }
    void TearDown() override
    {
        // The object lets go of the material before the objects are killed; root_ is still null
        // when no flag was built. It holds only the latest flag, so a test that builds two
        // detaches the first itself.
        if (root_)
            root_->material = nullptr;
        obmainKill();
        OpenGLShader::instance().clear();
        clothResetMaterialCache();
        scnSetRenderPass(0);
        gmlpFrameTime = 0;
        OglTest::TearDown();
        oglSetLegacyProfile(true);
    }
    // Root with origin1 (frame: y axis (0, 1, 0), z axis (0, 0, 1), origin (5, 6, 7)) and
    // origin2 at (5, 6, 9).
    OBJECT* flag(bool withAnchors)
    {
        root_ = obNewWorldObject();
        if (withAnchors) {
            const float m1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
            const float m2[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 9, 1};
            const char* tags[2] = {"origin1", "origin2"};
            const float* frames[2] = {m1, m2};
            OBJECT** link = &root_->child;
            for (int i = 0; i < 2; ++i) {
                OBJECT* c = obNewWorldObject();
                c->parent = root_;
                *link = c;
                link = &c->sibling;
                obSetComment(c, tags[i]);
                c->dof = new DOF_NODE{};
                // frames[i] is a pointer, so the size is taken from the array m1: 16 floats, the
                // same for both frames.
                std::memcpy(c->dof->fromLocal, frames[i], sizeof m1);
            }
        }
        root_->material = material_.get();
        return root_;
    }
    bool legacy_ = true;
    OBJECT* root_ = nullptr;
    RefPtr<oglMaterial> material_ = new oglMaterial;
};

TEST_F(ClothDraw, LegacyDrawHandsTheAnchorsToTheMaterialsProgram)
{
    // The material is given the same program name, so the uniforms read below are the ones the
    // draw has set.
    glslProgram* program = OpenGLShader::instance().getProgram("cloth");
    material_->setProgramName("cloth");
    material_->setUseProgram(false);
    OBJECT* o = flag(true);
    clothRegisterObject(o);
    // Switched on first, so that a draw leaving lighting off would show in the check below.
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    gmlpFrameTime = 2500; // 20 degrees from the clock's origin
    EXPECT_TRUE(clothDrawLegacy(o));
    EXPECT_TRUE(material_->usesProgram());
    EXPECT_EQ(valuesOf(program, "pos1"), (std::vector<float>{5, 6, 7}));
    EXPECT_EQ(valuesOf(program, "pos2"), (std::vector<float>{5, 6, 9}));
    EXPECT_EQ(valuesOf(program, "right"), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(valuesOf(program, "currentAngle"), (std::vector<float>{-20})) << "y axis sum is positive";
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 1u);
    EXPECT_EQ(oglGetCurrentProgram(), nullptr);
    // 1250 ms more add 10 degrees to the 20 kept in the record, and the axis sum of 1 turns 30
    // into -30.
    gmlpFrameTime = 3750;
    EXPECT_TRUE(clothDrawLegacy(o));
    EXPECT_EQ(valuesOf(program, "currentAngle"), (std::vector<float>{-30}));
}

// A material named "cloth": the first legacy draw that finds it gives its object that index;
// objects drawn after the cache is filled keep their own.
TEST_F(ClothDraw, TheClothMaterialIsLookedUpOnceAndCached)
{
    OglMaterialDesc d{};
    const int cloth = oglAddMaterial(&d);
    ASSERT_GE(cloth, 0);
    oglRegisterMaterialName("cloth", cloth);
    ASSERT_EQ(oglFindMaterial("cloth"), cloth);
    OBJECT* first = flag(false);
    first->materialIndex = 77;
    // The material lookup does not depend on registration: even this unregistered object gets the
    // index.
    EXPECT_FALSE(clothDrawLegacy(first)); // not registered: the scene draws it
    EXPECT_EQ(first->materialIndex, cloth);
    first->material = nullptr;
    OBJECT* later = flag(false);
    later->materialIndex = 5;
    EXPECT_FALSE(clothDrawLegacy(later));
    EXPECT_EQ(later->materialIndex, 5);
    // The cached index is not looked up again after the release; TearDown empties the cache for
    // the next test.
    oglReleaseMaterial(cloth);
}

class ClothDrawCore : public ClothDraw {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which reads legacy_ to choose the profile.
        legacy_ = false;
        ClothDraw::SetUp();
    }
};

TEST_F(ClothDrawCore, AnchorsChooseFlagprogramAndTheWaveReachesIt)
{
    glslProgram* flagProgram = OpenGLShader::instance().getProgram("flagprogram");
    OBJECT* o = flag(true);
    clothRegisterObject(o);
    EXPECT_EQ(o->drawHook, clothDraw);
    gmlpFrameTime = 1000;
    EXPECT_TRUE(clothDraw(o));
    EXPECT_EQ(material_->programName(), "flagprogram");
    EXPECT_EQ(valuesOf(flagProgram, "pos2"), (std::vector<float>{5, 6, 9}));
    EXPECT_EQ(valuesOf(flagProgram, "currentAngle"), (std::vector<float>{-8}));
}

TEST_F(ClothDrawCore, RegistrationGivesTheClothMaterial)
{
    OglMaterialDesc d{};
    const int cloth = oglAddMaterial(&d);
    ASSERT_GE(cloth, 0);
    oglRegisterMaterialName("cloth", cloth);
    OBJECT* o = flag(true);
    o->materialIndex = 3;
    clothRegisterObject(o);
    // On the core path registration itself sets the index, with no draw needed, unlike the legacy
    // path above.
    EXPECT_EQ(o->materialIndex, cloth);
    oglReleaseMaterial(cloth);
}

} // namespace
