// The effects manager: starts, updates, draws and stops the sub-managers together, keeps one
// far-to-near list of the translucent items they add, tints effects by the sun or moon and takes
// effects away with their objects.
#include "app/pi.h"
#include "core/dbg.h"
#include "fx/fx.h"
#include "fx/fx_local.h"
#include "fx/fxmgr_local.h"
#include "fx/particlemgr.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "render/ogl.h"
#include "render/oglmaterial.h"
#include "sound/fxamb.h"
#include "sound/snds.h"
#include "sound/sndslot.h"
#include "world/light.h"
#include "world/ob.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// One static State carries everything between calls: the item list with its count, the light
// colour, the camera matrix and the material. fxMgrInit has to make the list first. After that,
// fxMgrUpdate moves the sub-managers on and refills the list, and fxMgrDraw walks it, sending
// entries to a draw function through a table indexed by type. The light colour is worked out anew
// in fxMgrDraw and handed to the sub-managers before anything is drawn. Without the list, updates
// still run but nothing is collected or drawn.
constexpr float kColourMin = 70.0f / 255.0f;
constexpr float kColourMax = 180.0f / 255.0f;
constexpr float kColourAlpha = 0.94118f;

// The colour starts at the lower limit, so defaultLightColour gives a usable tint before the sun
// and moon were ever looked up. A material of -1 means none was made, and a failStep of 0 matches
// no start-up step.
struct State {
    std::unique_ptr<FxSceneEntry[]> items; // the sorted list; null until a start-up made it
    int count = 0;
    float lightColour[4] = {kColourMin, kColourMin, kColourMin, kColourAlpha};
    float cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int material = -1;
    int failStep = 0;
};
State g;

using DrawOp = int (*)(int slot, int count);
int drawInstance(int slot, int) { return fxInstanceDraw(slot); }
// Indexed by FxSceneEntry::type: 2 is an explosion record, 3 a flash light, 4 an effect instance.
// Types 0 and 1 have no function and are skipped by fxMgrDraw. A new type needs a slot here and a
// wider range check there.
const DrawOp kDrawTable[5] = {nullptr, nullptr, fxExplosionUpdate, fxLightApply, drawInstance};

void handColour()
{
    fxScorchSetLightColour(g.lightColour);
    fxExplosionSetLightColour(g.lightColour);
    fxDecalSetLightColour(g.lightColour);
    fxInstanceSetLightColor(g.lightColour);
}

// The core path draws effects through the particle program.
bool applyEffectsProgram()
{
    // The legacy profile needs no program, so it counts as success. On the core path a missing
    // particle manager or material gives false, and fxMgrDraw then leaves before it has changed a
    // render state.
    if (oglIsLegacyProfile())
        return true;
    ParticleMgr* m = fxGetParticleMgr();
    if (!m || !m->particleMaterial)
        return false;
    m->particleMaterial->apply();
    m->particleMaterial->legacyMaterial = oglDefaultMaterialIndex();
    m->particleMaterial->applyProgram();
    return true;
}

} // namespace

namespace fxm {

bool failStep(int step) { return g.failStep == step; }
const float* defaultLightColour() { return g.lightColour; }

void drawTriangles(const Vertex* vertices, int vertexCount, const uint16_t* indices, int indexCount)
{
    if (vertexCount <= 0 || indexCount <= 0)
        return;
    piRenderIndexScene(GL_TRIANGLES, OGL_LVERTEX, vertices, vertexCount, indices, indexCount);
}

} // namespace fxm

void fxMgrFailForTest(int step) { g.failStep = step; }

namespace {
// Returns false so that a caller can log and clear its flag in one statement. In fxMgrInit the
// flag is never set back to true, so one failure decides the result.
bool failed(const char* what)
{
    dbgPrintf("[fxMgrInit] %s did not start", what);
    return false;
}
} // namespace

int fxMgrInit()
{
    // Each sub-manager starts on its own: one that fails (a missing sound file, no memory) leaves
    // only its own operations idle, and the result says that something failed.
    bool ok = true;
    // The test switch is checked first, so a step made to fail does not run its start function at
    // all.
    if (fxm::failStep(1) || !fxUtlInit())
        ok = failed("material hit table");
    fxMiscInit();
    // With sound switched off these two are skipped and do not count as failures.
    if (sndsEnabled()) {
        if (fxm::failStep(3) || !sndSlotInit())
            ok = failed("sound slots");
        if (fxm::failStep(4) || !fxAmbInit())
            ok = failed("ambience");
    }
    if (!fxDecalInit())
        ok = failed("decals");
    if (!fxExplosionInit())
        ok = failed("explosion records");
    if (!fxLightsInit())
        ok = failed("flash lights");
    if (!fxScorchInit())
        ok = failed("scorch marks");
    if (fxm::failStep(9) || !fxInstanceInit())
        ok = failed("effect instances");
    // The transposed rotation of the device matrix faces sprites to the camera.
    if (const float* p = piGetProjectionMatrix()) {
        float* c = g.cameraMatrix;
        // Swaps rows and columns: p[1] lands in c[4], and p[4] in c[1]. For a pure rotation the
        // transpose is the inverse. When the device has no matrix, the earlier one stays, which is
        // the identity at first.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                c[r * 4 + k] = p[k * 4 + r];
        c[3] = c[7] = c[11] = c[12] = c[13] = c[14] = 0;
        c[15] = 1;
    }
    fxLightsSetCameraMatrix(g.cameraMatrix);
    fxInstanceSetCameraMatrix(g.cameraMatrix);
    fxUpdateSunMoonLight();
    // fxMgrKill does not release the material, so a later start uses it again as long as the
    // device still knows its number.
    if (g.material < 0 || !piIsMaterialValid(g.material)) {
        OglMaterialDesc m{};
        m.diffuse = {1, 1, 1, 1};
        m.ambient = {1, 1, 1, 1};
        m.specular = {0, 0, 0, 0};
        m.emissive = {0.1f, 0.1f, 0.1f, 0.1f};
        m.power = 1.0f;
        g.material = fxm::failStep(10) ? -1 : piCreateMaterial(&m);
    }
    if (g.material < 0 || !piIsMaterialValid(g.material))
        ok = failed("effects material");
    // The nothrow form gives null when memory is short, and null is what the other methods test.
    // The empty parentheses zero the entries.
    if (!fxm::failStep(11))
        g.items.reset(new (std::nothrow) FxSceneEntry[FX_COLLECT_MAX]());
    if (!g.items)
        ok = failed("sorted list");
    g.count = 0;
    return ok ? 1 : 0;
}

void fxMgrKill()
{
    if (sndsEnabled()) {
        sndSlotFreeAll();
        fxAmbKill();
    }
    fxMiscKill();
    fxDecalKill();
    fxExplosionKill();
    fxLightsKill();
    fxScorchKill();
    // Live instances are released while their table still exists; fxInstanceKill comes after that.
    fxInstanceReleaseAll();
    fxInstanceKill();
    fxUtlKill();
    g.items.reset();
    g.count = 0;
    dbgMessage(DBG_OLD, 2, "[fxMgrKill]");
}

void fxMgrUpdateSound(bool reapply)
{
    if (!sndsEnabled())
        return;
    const int p = persGetCrewPosition();
    // Set afresh on every call, before the slot update, so a crew member who recovers is heard
    // again from the next call. Just the current position is muted or unmuted here.
    if (persIsPositionIncapacitated(p)) {
        sndSlotMutePosition(p);
        fxAmbSetSuppressed(true);
    } else {
        sndSlotUnmutePosition(p);
        fxAmbSetSuppressed(false);
    }
    sndSlotUpdate(reapply);
    fxAmbFrame();
}

void fxMgrUpdate()
{
    fxMgrUpdateSound(false);
    fxDecalUpdate();
    fxExplosionRefresh();
    fxLightsUpdate();
    fxScorchUpdate();
    fxInstanceUpdate();
    if (!g.items)
        return;
    // The list is rebuilt from nothing each time, after the sub-managers have moved on, so its
    // entries and keys belong to the state that is about to be drawn.
    g.count = 0;
    fxExplosionCollect(g.items.get(), &g.count);
    fxLightsCollect(g.items.get(), &g.count);
    fxInstanceCollect(g.items.get(), &g.count);
    // Keeps the sort and the draw loop inside the array should the collectors count past its end.
    // Entries with equal keys may come out in either order.
    g.count = std::min(g.count, FX_COLLECT_MAX);
    std::sort(g.items.get(), g.items.get() + g.count,
              [](const FxSceneEntry& a, const FxSceneEntry& b) { return a.key > b.key; });
}

int fxMgrDraw()
{
    fxUpdateSunMoonLight();
    if (!g.items)
        return 0;
    if (!oglIsDeviceUp() || !applyEffectsProgram())
        return 1;
    const uint32_t blend = oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE);
    const uint32_t depthWrites = oglGetRenderState(oglRENDERSTATE_ZWRITEENABLE);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
    fxBindAtlasTexture();
    fxDecalDraw();
    fxScorchDraw();
    // Decals and scorch marks are drawn with the depth-write setting found on entry. The sorted
    // items are drawn without depth writes, because a near translucent item would otherwise hide
    // one drawn behind it later.
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    for (int i = 0; i < g.count; ++i) {
        const FxSceneEntry& e = g.items[size_t(i)];
        if (e.type < 0 || e.type > 4 || !kDrawTable[e.type])
            continue;
        // A flash light is handed to its light source and needs no atlas. The others bind it
        // again, since an entry drawn before may have changed the texture.
        if (e.type != 3)
            fxBindAtlasTexture();
        kDrawTable[e.type](e.id, g.count);
    }
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    piSetWorldMatrix(identity);
    // The blend factors return to the display settings, while blending and depth writes return to
    // the values read above.
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, oglDisplaySettings.dstBlend);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, depthWrites);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, blend);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    return 1;
}

void fxMgrReset()
{
    if (sndsEnabled()) {
        sndSlotFreeAll();
        // The ambience stays held until fxMgrUpdateSound finds a fit crew member and lifts it.
        fxAmbSetSuppressed(true);
    }
    fxClearScreenEffects();
    fxExplosionClearAll();
    fxScorchClearAll();
    fxDecalClearAll();
    fxInstanceReleaseAll();
}

int fxRemoveObjectEffects(OBJECT* object)
{
    // The flag saves searching the tables for objects that carry nothing. It is cleared last, so a
    // second call returns 0. Flash lights and explosion records hold no OBJECT pointer and need no
    // call.
    if (!object || !(object->flags2 & OBJECT2_ATTACHMENTS))
        return 0;
    if (sndsEnabled())
        sndSlotRemoveObject(object);
    fxDecalRemoveObject(object);
    fxScorchRemoveObject(object);
    fxInstanceRemoveForObject(object);
    object->flags2 &= ~OBJECT2_ATTACHMENTS;
    return 1;
}

void fxUpdateSunMoonLight()
{
    // Looked up each time: the light table may be emptied and refilled between frames.
    const LIGHT_SOURCE* sun = lightFind("sun");
    const LIGHT_SOURCE* moon = lightFind("moon");
    // With either light missing, the last colour stays in use and nothing is handed out.
    if (!sun || !moon) {
        dbgMessage(DBG_OLD, 2, "ERROR: Cannot find sun/moon object");
        return;
    }
    const LIGHT_SOURCE* l = (sun->flags & LIGHT_ON) ? sun : moon;
    // A direction whose third component is negative adds nothing, which leaves the ambient part.
    const float e = std::max(0.0f, l->direction[2]);
    const uint32_t ambient = piGetAmbient();
    for (int i = 0; i < 3; ++i) {
        const float a = float((ambient >> (8 * i)) & 0xFF) / 255.0f;
        // With ambient 0.2, e 0.5 and diffuse 0.6 the channel is 0.5. A sum of 0.1 is raised to
        // about 0.27 and a sum of 1.2 is cut to about 0.71, so effects neither vanish at night nor
        // glare by day.
        g.lightColour[i] = std::clamp(a + e * l->diffuse[i], kColourMin, kColourMax);
    }
    g.lightColour[3] = kColourAlpha;
    handColour();
}

const float* fxMgrLightColour() { return g.lightColour; }
bool fxMgrStarted() { return g.items != nullptr; }

const FxSceneEntry* fxMgrSortedItems(int* count)
{
    if (count)
        *count = g.items ? g.count : 0;
    return g.items.get();
}
