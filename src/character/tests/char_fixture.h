/*
 * Gives each test a hidden GL window, a running device and a started model layer, and takes them
 * down again in reverse dependency. A hook installed in SetUp copies each draw into one shared
 * list, which is emptied at both ends of a test so that no draws carry over. Blends assembled in
 * code are remembered in a static list, and a test that makes them calls freeMasks() itself while
 * the blends are still held. Log checks capture stderr through a scoped object.
 */
#pragma once
// A started device with the character fixtures (tools/tsl_character.py) as the data folder, the
// model layer started, a settable game clock and a record of every draw the layer makes.
#include "app/gmlp.h"
#include "character/tslmodel.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "platform/plat_window.h"
#include "render/ogl.h"
#include "render/scn.h"
#include "skeletal/tsn.h"
#include "../../../tests/fakes/gl_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace chartest {

// One draw, copied out when the hook runs, so positions and matrix stay readable after the caller
// reuses its buffers. The model pointer is only borrowed.
struct Draw {
    const tslModel* model;
    int mesh;
    int format;
    int vertexCount;
    int indexCount;
    bool deformed;
    std::vector<float> positions;  // x, y, z of each vertex as drawn
    float world[16];
    uint32_t blending;  // the alpha-blend render state the draw was made in
};

// A function-local static in an inline function is one list for the whole program, whichever
// source file asks.
inline std::vector<Draw>& draws()
{
    static std::vector<Draw> list;
    return list;
}

inline void recordDraw(const tslDrawCall& call)
{
    // The initialiser leaves positions, world and blending empty or zero; they are filled below.
    Draw d{call.model, call.meshIndex, call.format, call.vertexCount, call.indexCount, call.deformed, {}, {}};
    int stride = call.stride;
    for (int i = 0; i < call.vertexCount; ++i) {
        float p[3];
        // The position is read from the first 12 bytes of each vertex whatever the format; with a
        // stride of 32, vertex 2 is read at byte 64.
        memcpy(p, call.vertices + size_t(i) * size_t(stride), sizeof p);
        d.positions.insert(d.positions.end(), p, p + 3);
    }
    memcpy(d.world, oglGetWorldMatrix(), sizeof d.world);
    d.blending = oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE);
    draws().push_back(d);
}

// Rest transforms of the soldier's bones as the generator wrote them.
struct BoneRest {
    int parent;
    double p[3];
    double q[4];
};
// Keeps only lines tagged "bone". A manifest that cannot be opened gives an empty map, so callers
// should check that a bone is present.
inline std::map<std::string, BoneRest> soldierManifest()
{
    std::map<std::string, BoneRest> bones;
    std::ifstream in(std::string(CHAR_FIXTURE_DIR) + "/soldier.manifest");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag, name;
        BoneRest b{};
        s >> tag >> name >> b.parent >> b.p[0] >> b.p[1] >> b.p[2] >> b.q[0] >> b.q[1] >> b.q[2] >> b.q[3];
        if (tag == "bone")
            bones[name] = b;
    }
    return bones;
}

class CharTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before the context is created, because Mesa reads it from the environment.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        ASSERT_TRUE(platVideoInit()) << "no display (run under xvfb-run)";
        window_ = platWindowCreate("character test", 0, 0, 64, 64, PLAT_WINDOW_HIDDEN, nullptr);
        VY7_ASSERT_GL_WINDOW(window_);
        // Some displays refuse the default attributes; the second try asks for 16 colour bits, no
        // alpha and 16 depth bits.
        if (!platGlCreateContext(window_, PlatGlAttributes{})) {
            PlatGlAttributes small;
            small.colourBits = 16;
            small.alphaBits = 0;
            small.depthBits = 16;
            ASSERT_TRUE(platGlCreateContext(window_, small));
        }
        ASSERT_EQ(oglStartDevice(), 1);
        dbgSetCategories(DBG_ALL, true);
        fsSetMode(0);
        fsSetLooseDataDir(CHAR_FIXTURE_DIR);
        scnSetRenderPass(1);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, 0, 0, 0, 1};  // -1..1, -10..10
        oglSetProjectionMatrix(ortho);
        oglSetViewMatrix(identity);
        oglSetWorldMatrix(identity);
        setClock(1000);
        tslInit();
        draws().clear();
        tslSetDrawHook(recordDraw);
    }

    void TearDown() override
    {
        // The hook goes first and the list next, since the recorded draws point at models that
        // tslKill() ends.
        tslSetDrawHook(nullptr);
        draws().clear();
        tslKill();
        fsSetMode(0);
        fsSetLooseDataDir("");
        // TearDown also runs when an assertion stopped SetUp half way, so device and window may be
        // absent.
        if (oglIsDeviceUp())
            oglKill();
        if (window_)
            platWindowDestroy(window_);
    }

    // Nothing in the fixture advances the time; a test that needs time to pass sets it again.
    static void setClock(uint32_t ms) { gmlpFrameTime = ms; }

    static tslModel* load(const char* path, tslModel* parent = nullptr, int index = -1)
    {
        return tslLoadModel(path, parent, nullptr, 1, index, 1);
    }

    // A blend built in code from animation files (the blend-file reader is not used here).
    static tslAnimationBlend* blend(std::initializer_list<const char*> names, int type = 0, uint32_t bones = 5)
    {
        tslAnimationBlend* b = tslTakeAnimationBlend();
        int i = 0;
        for (const char* name : names) {
            b->animations[i] = tslLoadAnimation(name, 1, 0);
            // With bones at 0 the animation gets no new mask and its primary mark is left alone.
            if (b->animations[i] && bones) {
                b->animations[i]->trackMask = tsnNewTrackMask(1.0f, int32_t(bones));
                b->animations[i]->primary = i == 0;
            }
            // Counts failed loads too, so a slot inside animationCount can be null; freeMasks()
            // checks for that.
            ++i;
        }
        b->animationCount = i;
        b->blendType = type;
        snprintf(b->name, sizeof b->name, "blend%d", i);
        masks_.push_back(b);
        return b;
    }

    static void freeMasks()
    {
        for (tslAnimationBlend* b : masks_)
            for (int i = 0; i < b->animationCount; ++i)
                if (b->animations[i]) {
                    tsnFreeTrackMask(b->animations[i]->trackMask);
                    b->animations[i]->trackMask = nullptr;
                }
        masks_.clear();
    }

    // Static, so it outlives a single test; stale entries would point at blends from an earlier
    // one.
    static inline std::vector<tslAnimationBlend*> masks_;
    PlatWindow* window_ = nullptr;
};

// Captures the log written while the object lives.
class LogCapture {
public:
    // GoogleTest allows one stderr capture at a time, so two of these objects must not overlap.
    LogCapture() { testing::internal::CaptureStderr(); }
    ~LogCapture()
    {
        if (!taken_)
            testing::internal::GetCapturedStderr();
    }
    // Ends the capture as it reads it, so call it once and only after the code under test has
    // logged.
    std::string text()
    {
        taken_ = true;
        return testing::internal::GetCapturedStderr();
    }

private:
    bool taken_ = false;
};

} // namespace chartest
