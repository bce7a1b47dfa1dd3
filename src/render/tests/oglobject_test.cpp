// Normal-map and specular-map queues on both GL paths, their instanced batches, and the
// first-person mesh hook.
#include "render/tests/matfix.h"

#include "character/tslmesh.h"
#include "core/mat.h"
#include "world/light.h"

#include <cmath>

namespace {

using matfix::MatTest;

// Queue hooks either hold an object for a later list draw or draw it on the spot, and these tests
// drive both outcomes for normal-map and specular-map objects. A test builds quads, gives them a
// material, calls a hook directly, then runs the list function of the legacy or core path and
// compares the recorded entity calls, the GL state or the pixels with what it expects. The call
// record and the queues are shared by the whole process, so tests clear the record before the
// phase they measure. The later tests cover the first-person mesh hook, the private vertex copy of
// a mesh instance and the world pass that empties the queues.
class NormalMapTest : public MatTest {
protected:
    glslProgram* program(const char* name) { return OpenGLShader::instance().findProgram(name); }
};

TEST_F(NormalMapTest, SetUpChoosesTheHookOfThePathOrClearsTheFlagWithoutTheProgram)
{
    matfix::Quad* q = quad();
    OBJECT* o = q->object;
    o->flags2 |= OBJECT2_NORMALMAP;
    oglSetupNormalMapObject(o);
    EXPECT_EQ(o->drawHook, legacy_ ? oglNormalMapObjectHook : oglNormalMapObjectHookCore);

    OBJECT* s = quad()->object;
    // The specular request lives in the third flag word, while the normal-map request above lives
    // in the second.
    s->flags3 |= OBJECT3_SPECULARMAP;
    oglSetupSpecularMapObject(s);
    EXPECT_EQ(s->drawHook, legacy_ ? oglSpecularMapObjectHook : oglSpecularMapObjectHookCore);

    // Without a valid texture the object is left alone.
    OBJECT* bare = quad()->object;
    bare->flags2 |= OBJECT2_NORMALMAP;
    bare->textureIndex = -1;
    oglSetupNormalMapObject(bare);
    EXPECT_EQ(bare->drawHook, nullptr);
    // The request survives an invalid texture, unlike the missing program below, which removes it.
    // Set-up with a bad texture must therefore return before it touches the flags.
    EXPECT_TRUE(bare->flags2 & OBJECT2_NORMALMAP);

    // No "normalmap" program: the flag goes, no hook.
    OpenGLShader::instance().clear();
    // A fresh object is needed here: the first two already carry a hook, so a null hook on them
    // would not show what set-up does without a program.
    OBJECT* late = quad()->object;
    late->flags2 |= OBJECT2_NORMALMAP;
    late->flags3 |= OBJECT3_SPECULARMAP;
    oglSetupNormalMapObject(late);
    oglSetupSpecularMapObject(late);
    EXPECT_EQ(late->drawHook, nullptr);
    EXPECT_FALSE(late->flags2 & OBJECT2_NORMALMAP);
    EXPECT_FALSE(late->flags3 & OBJECT3_SPECULARMAP);
}

TEST_F(NormalMapTest, BlendedObjectsAreDrawnAtOnceUnlessTheyOptOut)
{
    // An object is drawn at once only when it is blended and lacks OBJECT_NOFILTER. Blended alone
    // gives queued = false, while blended with OBJECT_NOFILTER goes back to true.
    struct Row {
        uint32_t flags, flags2;
        bool queued;
    } rows[] = {
        {OBJECT_VISIBLE, OBJECT2_MESHRECORD, true},
        {OBJECT_VISIBLE, OBJECT2_MESHRECORD | OBJECT2_BLENDED, false},
        {OBJECT_VISIBLE | OBJECT_NOFILTER, OBJECT2_MESHRECORD | OBJECT2_BLENDED, true},
        {OBJECT_VISIBLE | OBJECT_NOFILTER, OBJECT2_MESHRECORD, true},
    };
    // All four hooks are called directly, whichever GL path is running, because the decision to
    // queue must be the same in each of them.
    for (ObDrawHook hook : {oglNormalMapObjectHook, oglNormalMapObjectHookCore, oglSpecularMapObjectHook,
                            oglSpecularMapObjectHookCore}) {
        for (const Row& r : rows) {
            OBJECT* o = quad()->object;
            give(o, material("normalmap"));
            o->flags = r.flags;
            o->flags2 = r.flags2;
            scnEntityCalls().clear();
            // The sum of both queue sizes must be 0 or 1 for this row alone, so the test relies on
            // this call emptying the specular queue as well as the normal-map one.
            oglClearNormalMapQueue();
            EXPECT_TRUE(hook(o));
            size_t queued = oglNormalMapQueue().size() + oglSpecularMapQueue().size();
            EXPECT_EQ(queued, r.queued ? 1u : 0u) << std::hex << r.flags << " " << r.flags2;
            // An immediate draw is recorded as GEOMETRY or as RENDER depending on the route it
            // takes, so either kind counts as drawn.
            bool drawn = count(ScnEntityCall::GEOMETRY) + count(ScnEntityCall::RENDER) > 0;
            EXPECT_EQ(drawn, !r.queued) << std::hex << r.flags << " " << r.flags2;
        }
    }
}

TEST_F(NormalMapTest, LegacyListBindsTheProgramOnceAndDrawsInOrder)
{
    oglMaterial* a = material("normalmap");
    oglMaterial* b = material("normalmap");
    // Both materials use the same program and differ in the texture of slot 0. Going from a to b
    // must therefore change a texture binding but not the program.
    b->setTexture(0, loadTexture("diffuse_normal.dds", 0, 0));
    std::vector<OBJECT*> objects;
    for (int i = 0; i < 3; ++i) {
        OBJECT* o = quad()->object;
        give(o, i < 2 ? a : b);
        // Element 12 is the x translation. The values 0, 1 and 2 let the recorded world matrices
        // show that each object was drawn with its own transform and in queue order.
        o->matrix[12] = float(i);
        objects.push_back(o);
        ASSERT_TRUE(oglNormalMapObjectHook(o));
        // The tangent bits are set when the object is queued, before anything is drawn, so the
        // mesh already has them when the list is run.
        EXPECT_EQ(o->mesh->format & OB_MESH_TANGENTS, uint32_t(OB_MESH_TANGENTS)) << "tangents switched on";
    }
    ASSERT_EQ(oglNormalMapQueue().size(), 3u);
    EXPECT_EQ(count(ScnEntityCall::GEOMETRY), 0);

    oglDrawNormalMapList();
    EXPECT_TRUE(oglNormalMapQueue().empty());
    const auto& calls = scnEntityCalls();
    ASSERT_EQ(calls.size(), 3u);
    GLuint normalmap = program("normalmap")->glName();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[size_t(i)].object, objects[size_t(i)]);
        EXPECT_FLOAT_EQ(calls[size_t(i)].world[12], float(i)) << "each object at its own place";
        EXPECT_EQ(calls[size_t(i)].program, normalmap) << "one program for the whole queue";
    }
    // The list must hand back fixed-function state: lighting on and no program bound. Drawing that
    // follows would otherwise run under the normal-map program.
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 1u);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // The last material's textures are what the units hold.
    GLint unit0 = 0;
    // GL_TEXTURE_BINDING_2D reports the active unit, so unit 0 has to be selected before the
    // query.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    EXPECT_EQ(GLuint(unit0), b->textureName(0));

    scnEntityCalls().clear();
    oglDrawNormalMapList();
    EXPECT_TRUE(scnEntityCalls().empty()) << "an empty queue draws nothing";
}

// With a scenario active, the object's draw is bracketed by a shadow apply and a shadow end, which
// both carry unit 3, and the shadow program replaces the ordinary one. Without a scenario there is
// a single draw and no bracket.
TEST_F(NormalMapTest, ScenarioWithShadowReceiversDrawsWithTheShadowProgramFromUnitThree)
{
    if (!legacy_)
        GTEST_SKIP() << "the shadow material is the legacy path's";
    ASSERT_NE(oglGetNormalMapShadowMaterial(), nullptr);
    glslProgram* shadow = program("normalmapshadow");
    ASSERT_NE(shadow, nullptr);
    ASSERT_NE(shadow->findUniform("scale"), nullptr);
    EXPECT_FLOAT_EQ(shadow->findUniform("scale")->floats()[0], 1.0f / 2048.0f);

    for (bool scenario : {false, true}) {
        ScenarioManager::GetInstance()->SetActive(scenario);
        // The shadow map is enabled in both rounds, so the scenario flag is the only difference,
        // and an enabled map alone must not select the shadow program.
        ShadowMap::instance()->enabled = 1;
        OBJECT* o = quad()->object;
        give(o, material("normalmap"));
        oglNormalMapObjectHook(o);
        // Cleared after queueing, so the indexes 0 to 2 below refer to calls made by the list
        // alone.
        scnEntityCalls().clear();
        oglDrawNormalMapList();
        const auto& calls = scnEntityCalls();
        if (!scenario) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].program, program("normalmap")->glName());
            continue;
        }
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0].kind, ScnEntityCall::SHADOW_APPLY);
        EXPECT_EQ(calls[0].value, 3);
        EXPECT_EQ(calls[1].program, shadow->glName());
        EXPECT_EQ(calls[2].kind, ScnEntityCall::SHADOW_END);
        EXPECT_EQ(calls[2].value, 3);
    }
}

TEST_F(NormalMapTest, NormalMapsOffDrawsAtOnceWithTheBaseTextureAndClearsTheTangents)
{
    prefAppNormalmaps = 0;
    OBJECT* o = quad()->object;
    give(o, material("normalmap"));
    // The extra bit 0x1 shows that only the tangent bits are taken away: the format must end as
    // 0x1, not 0.
    o->mesh->format = OB_MESH_TANGENTS | 0x1;
    EXPECT_TRUE(oglNormalMapObjectHook(o));
    EXPECT_TRUE(oglNormalMapQueue().empty());
    ASSERT_EQ(count(ScnEntityCall::GEOMETRY), 1);
    EXPECT_EQ(scnEntityCalls()[0].program, 0u) << "no program";
    EXPECT_EQ(o->mesh->format, 0x1u);
    GLint unit0 = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &unit0);
    EXPECT_EQ(GLuint(unit0), o->material->textureName(0));

    // The late shadow pass takes the plain route too, without touching the material.
    prefAppNormalmaps = 1;
    // The preference is on again at this point, so the render pass alone has to cause the plain
    // route.
    scnSetRenderPass(8);
    o->mesh->format = OB_MESH_TANGENTS;
    oglNormalMapObjectHook(o);
    EXPECT_TRUE(oglNormalMapQueue().empty());
    EXPECT_EQ(o->mesh->format, 0u);
}

// ---------------------------------------------------------------- core batches

class NormalMapCore : public NormalMapTest {
protected:
    // The base set-up runs first because legacy_ is read straight after it. A skip raised in SetUp
    // keeps the test body from running, so the tests of this class need no path check of their
    // own.
    void SetUp() override
    {
        NormalMapTest::SetUp();
        if (legacy_)
            GTEST_SKIP() << "instanced batches are the core path's";
    }

    // Gives the object count of each instanced draw in call order and leaves ordinary draws out,
    // so a test has to count RENDER calls separately to account for every object.
    std::vector<int> instancedCounts()
    {
        std::vector<int> out;
        for (const ScnEntityCall& c : scnEntityCalls())
            if (c.kind == ScnEntityCall::INSTANCED)
                out.push_back(c.value);
        return out;
    }
};

TEST_F(NormalMapCore, TwoThousandFiveHundredObjectsOfOneMaterialDrawInBatchesOfAThousand)
{
    oglMaterial* m = material("normalmap");
    std::vector<OBJECT*> objects;
    for (int i = 0; i < 2500; ++i) {
        OBJECT* o = quad()->object;
        give(o, m);
        oglNormalMapObjectHookCore(o);
    }
    ASSERT_EQ(oglNormalMapQueue().size(), 2500u);
    oglDrawNormalMapListCore();
    // A batch is drawn when it reaches 1000 objects, and the remainder goes out when the list
    // ends: 2500 = 1000 + 1000 + 500.
    EXPECT_EQ(instancedCounts(), (std::vector<int>{1000, 1000, 500}));
    EXPECT_EQ(count(ScnEntityCall::RENDER), 0);
    EXPECT_TRUE(oglNormalMapQueue().empty());
    // The count and the records must both be back to empty, or the next list would start with
    // objects left over from this one.
    EXPECT_EQ(oglNormalMapBatchCount(), 0);
    EXPECT_TRUE(oglNormalMapBatchRecords().empty());
}

TEST_F(NormalMapCore, AMaterialChangeFlushesAndALoneObjectTakesTheOrdinaryDraw)
{
    oglMaterial* a = material("normalmap");
    oglMaterial* b = material("normalmap");
    // Only neighbours in the queue share a batch. The last a is not joined to the first three
    // because b lies between them, which gives a batch of 3 and two single draws.
    const oglMaterial* order[] = {a, a, a, b, a};
    for (const oglMaterial* m : order) {
        OBJECT* o = quad()->object;
        give(o, const_cast<oglMaterial*>(m));
        oglNormalMapObjectHookCore(o);
    }
    oglDrawNormalMapListCore();
    EXPECT_EQ(instancedCounts(), std::vector<int>{3});
    EXPECT_EQ(count(ScnEntityCall::RENDER), 2) << "b alone, then the last a alone";

    // A blended object is batched and flushed at once: the ordinary draw.
    scnEntityCalls().clear();
    OBJECT* now = quad()->object;
    give(now, a);
    now->flags2 |= OBJECT2_BLENDED;
    oglNormalMapObjectHookCore(now);
    EXPECT_EQ(count(ScnEntityCall::RENDER), 1);
    EXPECT_TRUE(oglNormalMapQueue().empty());
}

// An instance record is eight floats: the quaternion as x, y, z, w, then the translation, then
// alpha as a fraction. The test reads it first from the gathered records and then from the buffer
// that the draw filled.
TEST_F(NormalMapCore, DynamicGlobalHoldsTheRotationQuaternionTranslationAndAlpha)
{
    OBJECT* o = quad()->object;
    give(o, material("normalmap"));
    // A quarter turn about z (row vectors: x goes to y), then a move to (1, 2, 3).
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    memcpy(o->matrix, m, sizeof m);
    // Alpha is a byte in the object and a fraction in the record: 51 / 255 = 0.2.
    o->alpha = 51;
    oglBatchNormalMapObject(o, false);
    // A quarter turn about z has the quaternion (0, 0, sin 45°, cos 45°), and both of those are
    // the square root of 0.5, about 0.7071.
    const float h = float(std::sqrt(0.5));
    const float expected[8] = {0, 0, h, h, 1, 2, 3, 0.2f};
    const std::vector<float>& r = oglNormalMapBatchRecords();
    ASSERT_EQ(r.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(r[size_t(i)], expected[i], 1e-6) << i;

    OBJECT* p = quad()->object;
    // Sharing the first object's material lets both objects go into one batch.
    give(p, o->material);
    oglBatchNormalMapObject(p, false);
    // Passing true draws what has been gathered and adds no record of its own: the batch below
    // counts 2, not 3.
    oglBatchNormalMapObject(p, true);
    oglTextureObject* buffer = oglFindBlockBuffer("dynamicglobal");
    ASSERT_NE(buffer, nullptr);
    // Sixteen floats are two records, o in elements 0 to 7 and p in 8 to 15, the order in which
    // they were batched.
    float back[16] = {};
    glBindBuffer(GL_TEXTURE_BUFFER, buffer->glBuffer());
    glGetBufferSubData(GL_TEXTURE_BUFFER, 0, sizeof back, back);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(back[i], expected[i], 1e-6) << i;
    const float identityRecord[8] = {0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(back[8 + i], identityRecord[i], 1e-6) << i;
    EXPECT_EQ(instancedCounts(), std::vector<int>{2});
}

// ---------------------------------------------------------------- pixels

TEST_F(NormalMapTest, ANormalMappedQuadLitFromTwoSidesReadsBackTwoShadings)
{
    // Left texel leans its normal to +x, right texel to -x.
    folder_.write("tilt.dds", matfix::dds(2, 1, {0xFFCC80E6, 0xFF3380E6}));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    oglSetViewMatrix(identity);
    oglSetProjectionMatrix(identity);
    oglSetWorldMatrix(identity);
    LIGHT_SOURCE sun = {};
    snprintf(sun.name, sizeof sun.name, "sun");
    sun.flags = LIGHT_ON;
    sun.kind = LIGHT_DIRECTIONAL;
    const float white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    memcpy(sun.diffuse, white, sizeof white);
    memcpy(sun.ambient, none, sizeof none);
    // The light lies along the x axis, the same axis on which the two normals lean opposite ways,
    // so one texel faces it more than the other.
    sun.position[0] = 1;
    ASSERT_NE(lightAdd(&sun, nullptr), nullptr);
    // Link first: the core path's light and matrix blocks exist once a program declares them.
    program("normalmap")->apply();
    oglRefreshStateBlocks();
    oglApplyLights();
    oglUseNoProgram();

    matfix::Quad* q = quad(1.0f);
    q->record.format = OB_MESH_TANGENTS; // the core hook leaves the model's format as it is
    oglMaterial* m = material("normalmap");
    // Slot 1 holds the normal map. Slot 0 keeps its texture, so the difference between the halves
    // comes from the normals.
    m->setTexture(1, loadTexture("tilt.dds", 0, 0));
    give(q->object, m);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLMODE, 1);
    oglSetRenderState(oglRENDERSTATE_AMBIENT, 0xFF333333);
    oglApplyLights();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (legacy_) {
        oglNormalMapObjectHook(q->object);
        oglDrawNormalMapList();
    } else {
        oglNormalMapObjectHookCore(q->object);
        oglDrawNormalMapListCore();
    }
    // A quarter and three quarters of the width are where the centres of two texels fall on a quad
    // that fills the view, so each sample reads one normal with little blending from the other.
    uint32_t left = pixel(kWidth / 4, kHeight / 2);
    uint32_t right = pixel(kWidth * 3 / 4, kHeight / 2);
    int l = int(left & 0xFF), r = int(right & 0xFF);
    // The absolute difference leaves open which side is brighter. The test asks only for two
    // clearly different shades, one of them bright.
    EXPECT_GT(std::abs(l - r), 60) << std::hex << left << " " << right;
    EXPECT_GT(std::max(l, r), 100) << "the lit side is bright";
}

// ---------------------------------------------------------------- first-person meshes

class FpsNormalTest : public MatTest {
protected:
    void writeTextures() override
    {
        MatTest::writeTextures();
        folder_.write("default_spec.dds", matfix::solid(0xFF808080));
        folder_.write("gun.dds", matfix::solid(0xFF806040));
        folder_.write("gun_normal.dds", matfix::solid(0xFF8080FF));
    }

    // One triangle of 44-byte vertices.
    void build()
    {
        // Vertices start as zeros and only the 12-byte position at the front of each is filled in,
        // leaving the other 32 bytes zero.
        vertices_.assign(3 * kTslFpsVertexSize, 0);
        const float pos[3][3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
        for (int i = 0; i < 3; ++i)
            memcpy(&vertices_[size_t(i) * kTslFpsVertexSize], pos[i], sizeof pos[i]);
        mesh_.vertexCount = 3;
        mesh_.indices = indices_;
        // The mesh keeps a plain pointer into vertices_, so the vector must not be resized or
        // destroyed while mesh_ is in use.
        mesh_.vertices = vertices_.data();
        gun_ = loadTexture("gun.dds", 0, 0);
        // Textures and materials have one entry each, so slot 0 is the only valid slot. The test
        // below uses slot 5 to step past both lists.
        mesh_.textures = {gun_};
        mesh_.materials = {-1};
        instance_.shared = &mesh_;
    }

    std::vector<uint8_t> vertices_;
    uint16_t indices_[3] = {0, 1, 2};
    tslSharedMesh mesh_;
    tslMesh instance_;
    tslMeshGroup group_{0, 0, 1};
    int gun_ = -1;
};

TEST_F(FpsNormalTest, SetUpNeedsTheProgramAndTheLegacyPath)
{
    if (!legacy_) // the core definitions have no first-person program: register an empty one
        OpenGLShader::instance().getProgram("fpsnormal");
    tslSharedMesh mesh;
    // The value 1 is a marker that is compared but never called. It separates a routine left alone
    // from one set to null.
    mesh.drawRoutine = reinterpret_cast<tslMeshHook>(1);
    oglSetupFpsNormalMesh(&mesh);
    if (legacy_)
        EXPECT_EQ(mesh.drawRoutine, oglFpsNormalMeshHook);
    else
        EXPECT_EQ(mesh.drawRoutine, reinterpret_cast<tslMeshHook>(1)) << "left as it was on the core path";
    // Without the program the routine becomes null on both paths, so the program is checked before
    // the path: the core path no longer leaves the marker in place.
    OpenGLShader::instance().clear();
    oglSetupFpsNormalMesh(&mesh);
    EXPECT_EQ(mesh.drawRoutine, nullptr);
}

TEST_F(FpsNormalTest, DiffuseNormalAndDefaultSpecularSlots)
{
    build();
    int spec = loadTexture("default_spec.dds", 0, 0);
    ASSERT_GE(spec, 0);
    EXPECT_EQ(oglFindTexture("default_spec"), spec);
    OglTexture* entry = oglGetTexture(gun_);
    ASSERT_NE(entry, nullptr);
    entry->normalMap = loadTexture("gun_normal.dds", 0, 0);
    // An index of -1 means the texture has no specular map of its own, which makes the hook fall
    // back to the default one in slot 2.
    entry->specularMap = -1;
    EXPECT_TRUE(oglFpsNormalMeshHook(&instance_, indices_, 3, &group_));
    // The hook sets up one material and reuses it. The pointer fetched here is read again after
    // the second hook call and must then show the plain setting.
    oglMaterial* m = oglGetFpsNormalMaterial();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->usesProgram());
    EXPECT_EQ(m->programName(), "fpsnormal");
    EXPECT_EQ(m->textureName(0), oglGetTextureEntry(gun_)->glName);
    EXPECT_EQ(m->textureName(1), oglGetTextureEntry(entry->normalMap)->glName);
    EXPECT_EQ(m->textureName(2), oglGetTextureEntry(spec)->glName) << "\"default_spec\" in slot 2";
    EXPECT_EQ(m->legacyMaterial, oglGetLibraryDefaultMaterial());
    EXPECT_EQ(oglGetRenderState(oglRENDERSTATE_LIGHTING), 1u);

    // A slot past the lists and an invalid diffuse texture: plain, one slot.
    group_.materialSlot = 5;
    EXPECT_TRUE(oglFpsNormalMeshHook(&instance_, indices_, 3, &group_));
    EXPECT_FALSE(m->usesProgram());
    EXPECT_EQ(m->textureSlotCount(), 1);
    EXPECT_EQ(m->textureName(0), 0u);
}

// Without ownVertices the shared array itself is returned. With it, the first call makes a copy of
// the same size, here 2 * 44 = 88 bytes, and later calls return that same copy, so pointers to it
// stay valid between calls.
TEST(TslMeshVertices, PrivateCopyMadeOnceOnlyWhenAskedFor)
{
    std::vector<uint8_t> v(2 * kTslFpsVertexSize, 7);
    tslSharedMesh mesh;
    mesh.vertexCount = 2;
    mesh.vertices = v.data();
    tslMesh shared;
    shared.shared = &mesh;
    EXPECT_EQ(tslGetMeshVertices(&shared), v.data());
    tslMesh own;
    own.shared = &mesh;
    own.ownVertices = true;
    const uint8_t* copy = tslGetMeshVertices(&own);
    ASSERT_NE(copy, v.data());
    EXPECT_EQ(own.ownTangentBuffer.size(), v.size());
    EXPECT_EQ(tslGetMeshVertices(&own), copy);
    tslSharedMesh empty;
    tslMesh none;
    none.shared = &empty;
    // Asking for a private copy of a mesh without vertices must give null rather than a pointer to
    // an empty copy. A null instance gives null too.
    none.ownVertices = true;
    EXPECT_EQ(tslGetMeshVertices(&none), nullptr);
    EXPECT_EQ(tslGetMeshVertices(nullptr), nullptr);
}

} // namespace

TEST_F(NormalMapTest, LegacyWorldPassDrawsTheQueuedList)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy world pass";
    OBJECT* o = quad()->object;
    give(o, material("normalmap"));
    ASSERT_TRUE(oglNormalMapObjectHook(o));
    ASSERT_EQ(oglNormalMapQueue().size(), 1u);
    scnEntityCalls().clear();

    scnRenderWorld();
    EXPECT_TRUE(oglNormalMapQueue().empty()) << "the world pass empties the queue";
    // The world pass may record other calls as well, so the loop looks for one that has both this
    // object and this program instead of relying on a position or a count.
    bool drawn = false;
    for (const ScnEntityCall& c : scnEntityCalls())
        drawn |= c.object == o && c.program == program("normalmap")->glName();
    EXPECT_TRUE(drawn) << "drawn with the normal-map program";
}

// Specular objects wait in a queue of their own with their own program, so the world pass has to
// draw and empty that queue separately from the normal-map one.
TEST_F(NormalMapTest, LegacyWorldPassDrawsTheQueuedSpecularList)
{
    if (!legacy_)
        GTEST_SKIP() << "legacy world pass";
    OBJECT* o = quad()->object;
    give(o, material("specularmap"));
    ASSERT_TRUE(oglSpecularMapObjectHook(o));
    ASSERT_EQ(oglSpecularMapQueue().size(), 1u);
    scnEntityCalls().clear();

    scnRenderWorld();
    EXPECT_TRUE(oglSpecularMapQueue().empty()) << "the world pass empties the queue";
    bool drawn = false;
    for (const ScnEntityCall& c : scnEntityCalls())
        drawn |= c.object == o && c.program == program("specularmap")->glName();
    EXPECT_TRUE(drawn) << "drawn with the specular-map program";
}
