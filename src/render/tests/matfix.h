#pragma once
// A started device on either GL path (VY7_GL_PATH=core for the core path) with the sample
// shader definitions and small textures written into a private data folder, and hand-built
// world objects for the material and water tests.
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "platform/plat_window.h"
#include "render/glsl.h"
#include "render/loadtexture.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "render/oglobject.h"
#include "render/scn_entity.h"
#include "render/shader_session.h"
#include "render/shadow.h"
#include "render/water.h"
#include "script/scenario.h"
#include "world/ob.h"
#include "../../../tests/fakes/gl_window.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Every entity draw and shadow-receiving step the scene reports through its draw hook, with
// the device's world matrix and the GL program current at the call.
struct ScnEntityCall {
    enum Kind {
        GEOMETRY = SCN_DRAW_GEOMETRY,
        RENDER = SCN_DRAW_RENDER,
        INSTANCED = SCN_DRAW_INSTANCED,
        SHADOW_APPLY = SCN_DRAW_SHADOW_APPLY,
        SHADOW_END = SCN_DRAW_SHADOW_END
    } kind;
    OBJECT* object;
    int value; // instances, or the shadow slot / unit
    float world[16];
    uint32_t program;
};

inline std::vector<ScnEntityCall>& scnEntityCalls()
{
    static std::vector<ScnEntityCall> calls;
    return calls;
}

inline void recordSceneDraw(ScnDrawKind kind, OBJECT* object, int value)
{
    if (kind == SCN_DRAW_VERTICES)
        return; // the passes of one immediate draw; these tests count entity draws
    ScnEntityCall c{ScnEntityCall::Kind(kind), object, value, {}, 0};
    memcpy(c.world, oglGetWorldMatrix(), sizeof c.world);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    c.program = uint32_t(program);
    scnEntityCalls().push_back(c);
}

namespace matfix {

namespace sfs = std::filesystem;

inline bool corePath()
{
    const char* v = getenv("VY7_GL_PATH");
    return v && strcmp(v, "core") == 0;
}

// An uncompressed 32-bit DDS, written from the file layout: "DDS ", a 124-byte header (flags
// CAPS|HEIGHT|WIDTH|PIXELFORMAT, 32-byte pixel format RGB|ALPHAPIXELS with the masks), then
// rows top first as B, G, R, A bytes. texels: 0xAARRGGBB, top row first.
inline std::string dds(int w, int h, const std::vector<uint32_t>& texels)
{
    std::string out = "DDS ";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    u32(124);
    u32(0x1 | 0x2 | 0x4 | 0x1000);
    u32(uint32_t(h));
    u32(uint32_t(w));
    u32(uint32_t(w * 4));
    u32(0);
    u32(0);
    for (int i = 0; i < 11; ++i)
        u32(0);
    u32(32);
    u32(0x40 | 0x1);
    u32(0);
    u32(32);
    u32(0x00FF0000);
    u32(0x0000FF00);
    u32(0x000000FF);
    u32(0xFF000000);
    u32(0x1000);
    for (int i = 0; i < 4; ++i)
        u32(0);
    for (uint32_t t : texels)
        u32(t);
    return out;
}

inline std::string solid(uint32_t argb) { return dds(2, 2, {argb, argb, argb, argb}); }

class DataFolder {
public:
    DataFolder()
    {
        static int serial = 0;
        path_ = sfs::temp_directory_path() / ("mat_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        sfs::create_directories(path_);
        sfs::copy(sfs::path(VY7_SOURCE_DIR) / "data/sample/fx/fx", path_ / "fx", sfs::copy_options::recursive);
    }
    ~DataFolder()
    {
        std::error_code ec;
        sfs::remove_all(path_, ec);
    }
    void write(const std::string& relative, const std::string& bytes) const
    {
        sfs::path p = path_ / relative;
        sfs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void remove(const std::string& relative) const
    {
        std::error_code ec;
        sfs::remove(path_ / relative, ec);
    }
    std::string str() const { return path_.string(); }

private:
    sfs::path path_;
};

// A unit quad in the x-y plane (normal +z) with a tangent-space record.
struct Quad {
    OBJECT* object = nullptr;
    ObMeshRecord record{};
    std::vector<float> tangents;
};

class MatTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        legacy_ = !corePath();
        oglSetLegacyProfile(legacy_);
        // Mesa's shader-cache writer thread may still be busy at exit, when the leak check runs.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("material test", 0, 0, kWidth, kHeight, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // Any display depth: fall back to whatever colour buffer the server has.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        dbgSetCategories(DBG_ALL, true);
        ASSERT_TRUE(obmainInit());
        fsSetMode(0);
        fsSetLooseDataDir(folder_.str());
        writeTextures();
        prefAppNormalmaps = 1;
        prefAppBspecular = 1;
        prefAppWaterreflections = 1;
        prefAppEnableh2oshaders = 1;
        scnSetRenderPass(0);
        scnEntityCalls().clear();
        scnSetDrawHook(recordSceneDraw);
        if (loadShaders_) {
            ASSERT_TRUE(oglLoadShaders());
        }
        scnEntityCalls().clear();
    }

    void TearDown() override
    {
        scnSetDrawHook(nullptr);
        scnEntityCalls().clear();
        for (Quad* q : quads_) {
            q->object->mesh = nullptr;
            delete q;
        }
        quads_.clear();
        obmainKill();
        oglClearNormalMapQueue();
        waterClearLists();
        oglKillShaders();
        if (oglIsDeviceUp())
            oglKill();
        if (window_) {
            platGlDeleteContext(window_); // no later test finds it current
            platWindowDestroy(window_);
        }
        fsSetLooseDataDir("");
        oglSetLegacyProfile(true);
        ScenarioManager::GetInstance()->SetActive(false);
        scenarioTerrainActive = false;
        ShadowMap::instance()->enabled = 0;
        ShadowMap::instance()->enabled = 0;
    }

    virtual void writeTextures()
    {
        folder_.write("terrain/to/water1.dds", solid(0xFF2040A0));
        folder_.write("terrain/to/water/water1_normal.dds", solid(0xFF8080FF));
        folder_.write("diffuse.dds", solid(0xFFFFFFFF));
        folder_.write("diffuse_normal.dds", solid(0xFF8080FF));
    }

    // A registered quad covering [-size, size]^2 at z 0, textured with a loaded texture.
    Quad* quad(float size = 1.0f, const char* name = "quad")
    {
        auto* q = new Quad;
        quads_.push_back(q);
        OBJECT* o = obCreateMeshObject(name, 4, 2);
        EXPECT_NE(o, nullptr);
        q->object = o;
        const float xy[4][2] = {{-size, -size}, {size, -size}, {size, size}, {-size, size}};
        const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            OB_VERTEX& v = o->baseVertices[i];
            v.pos[0] = xy[i][0];
            v.pos[1] = xy[i][1];
            v.pos[2] = 0;
            v.normal[2] = 1;
            memset(v.colour, 255, 4);
            v.uv[0] = uv[i][0];
            v.uv[1] = uv[i][1];
            // tangent +x, binormal +y, normal +z
            const float t[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            q->tangents.insert(q->tangents.end(), t, t + 9);
        }
        const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        memcpy(o->indices, idx, sizeof idx);
        o->indexCount = 6;
        o->flags = OBJECT_VISIBLE;
        o->flags2 = OBJECT2_MESHRECORD;
        q->record.data = q->tangents.data();
        o->mesh = &q->record;
        o->alpha = 255;
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        memcpy(o->matrix, identity, sizeof identity);
        o->textureIndex = int16_t(loadTexture("diffuse.dds", 0, 0));
        return q;
    }

    // A material of the program with the diffuse texture in slot 0 and its normal map in slot 1.
    static oglMaterial* material(const char* program)
    {
        auto* m = new oglMaterial;
        m->setProgramName(program);
        m->setTexture(0, loadTexture("diffuse.dds", 0, 0));
        m->setTexture(1, loadTexture("diffuse_normal.dds", 0, 0));
        return m;
    }

    static void give(OBJECT* o, oglMaterial* m)
    {
        refTake(m);
        refDrop(o->material);
        o->material = m;
    }

    static int count(ScnEntityCall::Kind kind)
    {
        int n = 0;
        for (const ScnEntityCall& c : scnEntityCalls())
            n += c.kind == kind;
        return n;
    }

    // The back-buffer pixel at (x, y) from the bottom left, as 0xBBGGRR.
    static uint32_t pixel(int x, int y)
    {
        uint8_t rgba[4] = {};
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return uint32_t(rgba[0]) | (uint32_t(rgba[1]) << 8) | (uint32_t(rgba[2]) << 16);
    }

    bool legacy_ = true;
    bool loadShaders_ = true;
    PlatWindow* window_ = nullptr;
    DataFolder folder_;
    std::vector<Quad*> quads_;
};

} // namespace matfix
