// Multi-texture records on a live device: registration order and back links, repeated pairs,
// companion textures, chain lengths, the detail fade, the table's limits, and read-back pixels of
// detail, combine and bump quads against a plain one.
#include "render/scn_multitex.h"
#include "render/scn.h"
#include "render/ogl_load.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"
#include "render/tests/ogl_fixture.h"
#include "core/fs.h"
#include "world/light.h"
#include "world/ob.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// A 4 x 4 32-bit TGA of one colour.
void writeTga(const std::string& path, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Bytes 12 and 14 hold the width and height, 4 each, and byte 16 the 32 bits per pixel. Type 2
    // in byte 2 is uncompressed true colour, whose pixels are stored blue first, hence the swapped
    // order written below.
    uint8_t head[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 32, 8};
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    for (int i = 0; i < 16; ++i) {
        const uint8_t px[4] = {b, g, r, a};
        out.write(reinterpret_cast<const char*>(px), 4);
    }
}

// Gives each test its own directory of small textures and an empty multi-texture table. The file
// names matter as much as the pixels, because companion lookup works from them. TearDown puts the
// global switches back, so a test may end with the loader replaced, multi-texturing off or the
// table rebuilt.
class MultiTex : public OglTest {
protected:
    void SetUp() override
    {
        OglTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("scn_multitex_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        for (const char* n : {"mt_a", "mt_b", "mt_c", "mt_d", "mt_e", "mt_f", "mt_s", "mt_n"})
            writeTga((dir_ / (std::string(n) + ".tga")).string(), 128, 128, 128, 255);
        // mt_s has "_nrm" and "_spec" but no "_normal", while mt_n has both normal map names and
        // no "_spec". CompanionTextures depends on exactly these gaps.
        writeTga((dir_ / "mt_s_nrm.tga").string(), 128, 128, 255, 255);
        writeTga((dir_ / "mt_s_spec.tga").string(), 200, 200, 200, 255);
        writeTga((dir_ / "mt_n_normal.tga").string(), 128, 128, 255, 255);
        writeTga((dir_ / "mt_n_nrm.tga").string(), 1, 2, 3, 255);
        writeTga((dir_ / "mt_base.tga").string(), 128, 128, 128, 255);
        writeTga((dir_ / "mt_add.tga").string(), 64, 0, 0, 255);
        writeTga((dir_ / "mt_detail.tga").string(), 255, 0, 0, 128);
        writeTga((dir_ / "mt_bump.tga").string(), 128, 128, 255, 255);
        fsSetMode(0);
        fsSetLooseDataDir(dir_.string());
        // Registration is refused while no table exists, so this has to succeed before a test body
        // runs.
        ASSERT_EQ(scnMultiTextureInit(), 1);
    }
    void TearDown() override
    {
        scnMultiTextureKill();
        scnSetMultiTextureLoader(nullptr);
        scnSetMultiTexturing(true);
        scnSetUntexturedMode(false);
        fsSetLooseDataDir("");
        std::filesystem::remove_all(dir_);
        OglTest::TearDown();
    }
    // Tests call this again for names already registered and compare the result with stored
    // indices, so it relies on a repeated load giving the same index.
    static int index(const char* name) { return oglLoadTexture(name, 0xFF00FF, 1); }
    std::filesystem::path dir_;
};

TEST_F(MultiTex, RecordsKeepBaseOrderAndBackLinksFollowMoves)
{
    // The loader decides which index is larger, so the names are swapped where needed. Registering
    // the larger base first then forces the second record to be inserted in front of it.
    int hi = index("mt_a.tga"), lo = index("mt_b.tga");
    const char* hiName = "mt_a.tga";
    const char* loName = "mt_b.tga";
    if (hi < lo) {
        std::swap(hi, lo);
        std::swap(hiName, loName);
    }
    ASSERT_EQ(scnSetMultiTexture(hiName, "mt_c.tga", SCN_MT_DETAIL, 1000, 1, 1), 1);
    ASSERT_EQ(scnSetMultiTexture(loName, "mt_d.tga", SCN_MT_DETAIL, 1000, 1, 1), 1);
    // The table goes from [hi] to [lo, hi] to [lo, hi, hi]: records are sorted by base index, and
    // a new one goes behind those with the same base.
    ASSERT_EQ(scnSetMultiTexture(hiName, "mt_e.tga", SCN_MT_COMBINE, 2, 4, 8), 1);
    ASSERT_EQ(scnGetMultiTextureCount(), 3);
    EXPECT_EQ(scnGetMultiTextureRecord(0)->baseTexture, lo);
    EXPECT_EQ(scnGetMultiTextureRecord(1)->baseTexture, hi);
    EXPECT_EQ(scnGetMultiTextureRecord(2)->baseTexture, hi);
    // The back link is the record's position plus one: position 0 is stored as 1 and position 2 as
    // 3. The first record of hi moved from 0 to 1 when lo was inserted.
    EXPECT_EQ(oglGetTextureEntry(lo)->multiTexture, 1);
    EXPECT_EQ(oglGetTextureEntry(hi)->multiTexture, 3) << "the record registered last";
    int position = -1;
    // With two records on one base, the kind and the zero-based position come from the later one.
    EXPECT_EQ(scnGetMultiTextureKind(hi, &position), SCN_MT_COMBINE);
    EXPECT_EQ(position, 2);
    const MultiTextureInfo* r = scnGetMultiTextureRecord(2);
    EXPECT_STREQ(r->secondName, "mt_e.tga");
    // The last two arguments of the registration are scales that land on the matrix diagonal.
    EXPECT_EQ(r->matrix[0], 4.0f);
    EXPECT_EQ(r->matrix[5], 8.0f);
    EXPECT_EQ(r->matrix[15], 1.0f);
    EXPECT_EQ(r->spareTexture, -1);
    EXPECT_EQ(scnGetMultiTextureSecond(2), index("mt_e.tga"));
    // A texture that is no record's base gives 0, and the position pointer may be null.
    EXPECT_EQ(scnGetMultiTextureIndex(index("mt_f.tga"), &position), 0);
    EXPECT_EQ(scnGetMultiTextureKind(index("mt_f.tga"), nullptr), 0);
}

TEST_F(MultiTex, ARepeatedPairIsOneRecord)
{
    EXPECT_EQ(scnSetMultiTexture("mt_a.tga", "mt_c.tga", SCN_MT_DETAIL, 500, 1, 1), 1);
    // The repeat still reports success, so a caller can't tell from the result whether a record
    // was added.
    EXPECT_EQ(scnSetMultiTexture("mt_a.tga", "mt_c.tga", SCN_MT_DETAIL, 500, 1, 1), 1);
    EXPECT_EQ(scnGetMultiTextureCount(), 1);
}

TEST_F(MultiTex, CompanionTextures)
{
    // No "_normal": the "_nrm" file serves; "_spec" from the name without its extension.
    ASSERT_EQ(scnSetMultiTexture("mt_a.tga", "mt_s.tga", SCN_MT_BUMP, 0, 1, 1), 1);
    const OglTexture* s = oglGetTextureEntry(index("mt_s.tga"));
    // Companions are stored on the second texture's entry, not on the base's.
    EXPECT_EQ(s->normalMap, index("mt_s_nrm.tga"));
    EXPECT_EQ(s->specularMap, index("mt_s_spec.tga"));
    // "_normal" comes first when both exist.
    ASSERT_EQ(scnSetMultiTexture("mt_a.tga", "mt_n.tga", SCN_MT_BUMP, 0, 1, 1), 1);
    const OglTexture* n = oglGetTextureEntry(index("mt_n.tga"));
    EXPECT_EQ(n->normalMap, index("mt_n_normal.tga"));
    // With no "_spec" file the field is -1, and the registration still succeeds.
    EXPECT_EQ(n->specularMap, -1);
}

TEST_F(MultiTex, ChainLengthStopsAtTheUnits)
{
    // Each texture is the second of one record and the base of the next, giving five links from
    // mt_a to mt_f. The length counts links, so mt_d has two and mt_f none. A limit below the
    // length is returned as it is, even when zero or negative.
    const char* names[] = {"mt_a.tga", "mt_b.tga", "mt_c.tga", "mt_d.tga", "mt_e.tga", "mt_f.tga"};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(scnSetMultiTexture(names[i], names[i + 1], SCN_MT_COMBINE, 1, 1, 1), 1);
    EXPECT_EQ(texChainLengthUnits(index("mt_f.tga"), 4), 0);
    EXPECT_EQ(texChainLengthUnits(index("mt_a.tga"), 4), 4);
    EXPECT_EQ(texChainLengthUnits(index("mt_a.tga"), 8), 5);
    EXPECT_EQ(texChainLengthUnits(index("mt_d.tga"), 8), 2);
    EXPECT_EQ(texChainLengthUnits(index("mt_a.tga"), 0), 0);
    EXPECT_EQ(texChainLengthUnits(index("mt_a.tga"), -2), -2);
    EXPECT_EQ(texChainLength(index("mt_f.tga")), 0);
}

TEST_F(MultiTex, DetailFadeOverTheLast255Units)
{
    // The reference is the distance minus (fade distance - 255), held at 0 from below: 845 - 745 =
    // 100. At or past the fade distance it is -1, which also covers 0 against 0. A negative
    // distance counts as 0, so -20 with a fade of 100 gives 0 + 155 = 155.
    struct Row {
        float d, f;
        int ref;
    } rows[] = {{700, 1000, 0}, {745, 1000, 0}, {845, 1000, 100}, {999, 1000, 254}, {1000, 1000, -1},
                {5000, 1000, -1}, {-20, 100, 155}, {0, 0, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(scnDetailAlphaReference(r.d, r.f), r.ref) << r.d << " " << r.f;
}

TEST_F(MultiTex, LimitsAndRefusals)
{
    static int next;
    next = 100000;
    // A new index on every call makes each pair different although the names repeat, so the table
    // can fill up. This also shows that repeated pairs are recognised by texture index and not by
    // name. The counter is static so that the lambda needs no capture.
    scnSetMultiTextureLoader([](const char*) { return next++; });
    for (int i = 0; i < SCN_MAX_MULTITEXTURE; ++i)
        ASSERT_EQ(scnSetMultiTexture("b", "s", SCN_MT_DETAIL, 1, 1, 1), 1);
    CaptureStderr();
    EXPECT_EQ(scnSetMultiTexture("b", "s", SCN_MT_DETAIL, 1, 1, 1), 0);
    EXPECT_NE(GetCapturedStderr().find("Too many multitexture pairs have been specified"), std::string::npos);
    scnMultiTextureKill();

    ASSERT_EQ(scnMultiTextureInit(), 1);
    // The limit is 63 characters for either name; the counting loader is still in place, so no
    // such file has to exist.
    const std::string n63(63, 'x'), n64(64, 'x');
    CaptureStderr();
    EXPECT_EQ(scnSetMultiTexture(n64.c_str(), "s", SCN_MT_DETAIL, 1, 1, 1), 0);
    EXPECT_EQ(scnSetMultiTexture("b", n64.c_str(), SCN_MT_DETAIL, 1, 1, 1), 0);
    EXPECT_NE(GetCapturedStderr().find("Multitexture name too long"), std::string::npos);
    EXPECT_EQ(scnSetMultiTexture(n63.c_str(), "s", SCN_MT_DETAIL, 1, 1, 1), 1);
    EXPECT_EQ(scnGetMultiTextureCount(), 1);
    scnSetMultiTextureLoader(nullptr);

    // A texture that doesn't load makes no record.
    EXPECT_EQ(scnSetMultiTexture("mt_a.tga", "missing.tga", SCN_MT_DETAIL, 1, 1, 1), 0);
    EXPECT_EQ(scnGetMultiTextureCount(), 1);
    // Without multi-texturing nothing is loaded and both indices are -1.
    scnSetMultiTexturing(false);
    // The base index of -1 sorts in front of the long-named record, which is why this pair is read
    // at position 0.
    EXPECT_EQ(scnSetMultiTexture("never_a", "never_b", SCN_MT_DETAIL, 1, 1, 1), 1);
    EXPECT_EQ(scnGetMultiTextureRecord(0)->baseTexture, -1);
    EXPECT_EQ(scnGetMultiTextureRecord(0)->secondTexture, -1);
    scnMultiTextureKill();
    CaptureStderr();
    // Multi-texturing is still off here, yet the call fails: a missing table is refused whatever
    // the switch says.
    EXPECT_EQ(scnSetMultiTexture("mt_a.tga", "mt_b.tga", SCN_MT_DETAIL, 1, 1, 1), 0);
    EXPECT_NE(GetCapturedStderr().find("MultiTextureInfo structure pointer has not been initialized"),
              std::string::npos);
    EXPECT_EQ(scnMultiTextureInit(), 1);
    CaptureStderr();
    EXPECT_EQ(scnMultiTextureInit(), 0);
    EXPECT_NE(GetCapturedStderr().find("already been initialized"), std::string::npos);
}

// ---------------------------------------------------------------- pixels

class MultiTexDraw : public MultiTex {
protected:
    void SetUp() override
    {
        MultiTex::SetUp();
        // A fatal assertion or skip in the base SetUp only returns from that function, so it has
        // to be checked here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_TRUE(obmainInit());
        // With identity matrices, corners at -1 and 1 cover the whole viewport. Lighting, fog,
        // culling and blending are off, so a plain quad's pixel is just texture times vertex
        // colour.
        static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetViewMatrix(id);
        oglSetWorldMatrix(id);
        oglSetProjectionMatrix(id);
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    }
    void TearDown() override
    {
        // Lights added by a test are dropped first, and the base fixture is torn down last, the
        // reverse of SetUp.
        lightClearTable();
        obmainKill();
        MultiTex::TearDown();
    }

    // A screen-filling quad textured with base (and second on unit 1), drawn as one entity.
    uint32_t drawQuad(const char* base, const char* second = nullptr, float distance = 0, uint8_t shade = 255)
    {
        OBJECT* o = obCreateMeshObject("quad", 4, 2);
        const float p[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            OB_VERTEX& v = o->baseVertices[i];
            v.pos[0] = p[i][0];
            v.pos[1] = p[i][1];
            v.normal[2] = 1;
            std::memset(v.colour, shade, 3);
            v.colour[3] = 255;
            v.uv[0] = p[i][0] > 0 ? 1.0f : 0.0f;
            v.uv[1] = p[i][1] > 0 ? 1.0f : 0.0f;
        }
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(o->indices, idx, sizeof idx);
        o->flags = OBJECT_VISIBLE | OBJECT_FACE_BIT8 | OBJECT_INDEXED;
        // The object keeps the texture index in 16 signed bits, so it has to stay below 32768.
        o->textureIndex = int16_t(index(base));
        // The far detail case relies on this value ending the fade while the quad still covers the
        // pixel that is read.
        o->matrix[12] = distance;
        o->material = new oglMaterial;
        o->material->ref();
        o->material->setTexture(0, o->textureIndex);
        if (second)
            o->material->setTexture(1, index(second));
        oglClear(1 | 2);
        EXPECT_EQ(scnRenderEntityImmediate(o), 1);
        // The pixel is read before the multi-texture state is ended. Blending is then switched off
        // again so that the next quad starts from the same state as the first.
        const uint32_t px = pixel(kWidth / 2, kHeight / 2);
        scnEndMultiTexture(o);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
        obDeleteObject(o);
        return px;
    }
    // Red is the lowest byte of a read-back pixel and green the next.
    static int red(uint32_t c) { return int(c & 0xFF); }
    static int green(uint32_t c) { return int((c >> 8) & 0xFF); }
};

TEST_F(MultiTexDraw, PassesChangeAPlainQuadAsTheySay)
{
    const uint32_t plain = drawQuad("mt_base.tga");
    EXPECT_NEAR(red(plain), 128, 3);
    EXPECT_NEAR(green(plain), 128, 3);

    // Combine, mode 2 (add) on units 0 and 1: the base plus the (black) vertex colour, then plus
    // the second texture's red.
    ASSERT_EQ(scnSetMultiTexture("mt_base.tga", "mt_add.tga", SCN_MT_COMBINE, 2, 1, 1), 1);
    // Black vertices add nothing on unit 0, so red is 128 + 0 + 64 = 192. White ones would
    // saturate the sum at 255 and hide the second texture.
    const uint32_t combined = drawQuad("mt_base.tga", "mt_add.tga", 0, 0);
    EXPECT_NEAR(red(combined), 192, 4);
    EXPECT_NEAR(green(combined), 128, 4);
    // Rebuilding the table drops the previous record, so the same base carries only the pass
    // tested next.
    scnMultiTextureKill();
    ASSERT_EQ(scnMultiTextureInit(), 1);

    // Detail: the half-transparent red detail texture is blended over the base near the eye
    // and not drawn at or past its fade distance.
    ASSERT_EQ(scnSetMultiTexture("mt_base.tga", "mt_detail.tga", SCN_MT_DETAIL, 1000, 1, 1), 1);
    const uint32_t near = drawQuad("mt_base.tga");
    // Alpha 128 weighs the detail by about one half: red is 255 * 0.5 + 128 * 0.5, about 191, and
    // green 0 + 128 * 0.5 = 64.
    EXPECT_NEAR(red(near), 191, 4);
    EXPECT_NEAR(green(near), 64, 4);
    const uint32_t far = drawQuad("mt_base.tga", nullptr, 1500);
    EXPECT_NEAR(red(far), 128, 3);
    EXPECT_NEAR(green(far), 128, 3);
    scnMultiTextureKill();
    ASSERT_EQ(scnMultiTextureInit(), 1);

    // Bump: the normal map dotted with the encoded sun vector scales the base; a sun at 0.8 of
    // straight on gives about 0.8 of the plain colour.
    LIGHT_SOURCE sun = {};
    std::snprintf(sun.name, sizeof sun.name, "sun");
    sun.kind = LIGHT_DIRECTIONAL;
    // (-0.6, 0, -0.8) has length 1, since 0.36 + 0.64 = 1. Against a normal along z that leaves
    // 0.8, and 128 * 0.8 is about 102.
    sun.position[0] = -0.6f;
    sun.position[2] = -0.8f;
    ASSERT_NE(lightAdd(&sun, nullptr), nullptr);
    ASSERT_EQ(scnSetMultiTexture("mt_base.tga", "mt_bump.tga", SCN_MT_BUMP, 0, 1, 1), 1);
    const uint32_t bumped = drawQuad("mt_base.tga");
    EXPECT_LT(red(bumped), red(plain) - 10);
    EXPECT_NEAR(red(bumped), 102, 12);
}

// The chain of second textures of the bump pass starts on unit 2 with the base's own record; the
// unit after the chain is emptied. (Each select leaves only its own unit bound.)
TEST_F(MultiTexDraw, BumpPassChainStartsOnUnitTwo)
{
    // Units 2 and 3 are both inspected, so at least four have to exist.
    if (oglGetCaps().maxTextureUnits < 4)
        GTEST_SKIP() << "fewer than four texture units";
    ASSERT_EQ(scnSetMultiTexture("mt_base.tga", "mt_bump.tga", SCN_MT_BUMP, 0, 1, 1), 1);
    OBJECT* o = obCreateMeshObject("quad", 4, 2);
    o->flags = OBJECT_VISIBLE | OBJECT_FACE_BIT8 | OBJECT_INDEXED;
    o->textureIndex = int16_t(index("mt_base.tga"));
    // The pass is set up without drawing, and the bindings are read before scnEndBumpPass is
    // called.
    scnSetupBumpPass(o);
    auto bound = [](int unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return GLuint(name);
    };
    const GLuint unit2 = bound(2), unit3 = bound(3);
    // The lambda switches the active unit directly through GL, so the unit the renderer has on
    // record is made active again before its functions are called.
    glActiveTexture(GLenum(GL_TEXTURE0 + oglGetActiveTextureUnit()));
    const OglTexture* bump = oglGetTextureEntry(index("mt_bump.tga"));
    ASSERT_NE(bump, nullptr);
    // Without this check, an unloaded texture and an empty unit would compare equal as 0.
    EXPECT_NE(bump->glName, 0u);
    EXPECT_EQ(unit2, bump->glName);
    EXPECT_EQ(unit3, 0u);
    scnEndBumpPass(o);
    obDeleteObject(o);
}

} // namespace
