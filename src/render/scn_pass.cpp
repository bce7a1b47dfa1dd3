// The world passes of a frame: water reflection, off-screen particles, the main lists and the
// near pass, on the legacy and the core device path.
#include "render/scn_local.h"
#include "render/wm.h"

#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "fx/fxmgr.h"
#include "fx/particlemgr.h"
#include "hud/pers.h"
#include "render/flare.h"
#include "render/framebuffer.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"
#include "render/oglobject.h"
#include "render/postfilter.h"
#include "render/rlist.h"
#include "render/scn_receivers.h"
#include "render/shadow.h"
#include "render/water.h"
#include "script/scenario.h"
#include "vegetation/atf.h"
#include "vegetation/atf_cull.h"
#include "vegetation/grass.h"
#include "world/light.h"
#include "world/ob.h"
#include "world/sky.h"
#include "world/trn.h"

#include <cstring>

namespace {

// The lens flare is on and has its target. With a step hook set (tests of the passes) the hook's
// answer stands for the flare's.
bool flareHasTarget()
{
    // The step is announced before the hook is looked at, so it happens either way. Its answer
    // counts only with a hook set, and then the flare itself isn't asked.
    const int answer = scnStep("CFlare::hasTarget");
    if (scnHasStepHook())
        return answer != 0;
    const CFlare* flare = CFlare::instance();
    return flare->enabled() && flare->glowTexture() != nullptr;
}

constexpr int kReflectionSize = 256;
constexpr int kParticleSize = 512;
constexpr float kNearPassNear = 0.02f;
constexpr float kNearPassFar = 500.0f;
constexpr float kFlarePassNear = 0.2f;

// Indexed by material slot, so the order must match the slot numbers. Two names differ by nothing
// but a trailing blank and are separate materials: trimming the strings would make them one.
const char* const kMaterialNames[SCN_MAT_COUNT] = {"interior", "transglas", "prop clear", "prop clear ", "perspex",
                                                    "blackmatte"};
// -1 marks a slot without a material. Such slots are looked up again by the next
// scnResolveMaterials, while found indices are kept.
int g_materials[SCN_MAT_COUNT] = {-1, -1, -1, -1, -1, -1};

// On while a scenario with a terrain of its own is loaded.
bool scenarioMode() { return scenarioTerrainActive; }
bool reflectionsWanted() { return prefAppWaterreflections && prefAppEnableh2oshaders; }
// A neighbouring subsystem's query, announced as a step: with a step hook set its answer counts
// (tests steer the passes through it), else the subsystem's own.
bool query(const char* step, bool own)
{
    // The caller works out its own answer before this runs, so the subsystem is queried even when
    // a hook overrides the result.
    const int answer = scnStep(step);
    return scnHasStepHook() ? answer != 0 : own;
}
bool shadowMapActive()
{
    // A disabled shadow map ends the test here, and then no step is announced.
    return ShadowMap::instance()->enabled && query("ShadowMap::isActive", ShadowMap::instance()->isActive());
}

// Calls a pass callback; false when it exists and asked to stop.
bool passCallback(int kind, int phase)
{
    // Phase 1 comes before the drawing of a kind and phase 0 after it. A missing callback counts
    // as permission to go on.
    ScnPassCallback cb = scnGetPassCallback(kind);
    return !cb || cb(phase) != 0;
}

// Reports a pass whose target wasn't made, once per target.
bool targetReady(FrameBufferObject* target, const char* name, bool* logged)
{
    if (target)
        return true;
    if (!*logged) {
        dbgPrintf("scn: no %s target, pass skipped", name);
        *logged = true;
    }
    return false;
}

bool g_noReflectionLogged, g_noParticleLogged;

// Normal and specular maps are off for the length of a reflection pass and come back as 0 or 1.
struct MapPrefs {
    int32_t normal, specular;
    void save()
    {
        normal = prefAppNormalmaps;
        specular = prefAppBspecular;
        prefAppNormalmaps = 0;
        prefAppBspecular = 0;
    }
    void restore() const
    {
        prefAppNormalmaps = normal ? 1 : 0;
        prefAppBspecular = specular ? 1 : 0;
    }
};

// The queues this fills must have been reset first. It also has to come before any pass that draws
// the lists, the reflection included.
void prepareObjectLists()
{
    scnStep("scnBuildRenderLists");
    scnBuildRenderLists(obWorldList());
}

// Draws the world mirrored into the reflection texture by swapping the view matrix and running the
// ordinary list passes. Everything changed on the way (viewport, view, cull mode, shade mode, map
// settings, render pass) is set back before returning, because the main passes follow directly.
void legacyReflectionPass()
{
    FrameBufferObject* target = scnGetReflectionTarget();
    if (!targetReady(target, "reflection", &g_noReflectionLogged))
        return;
    oglSetViewport(0, 0, kReflectionSize, kReflectionSize);
    target->bind();
    oglClear(1 | 2);
    scnStep("reflection:clear");
    // The target is already cleared here, so a frame with no visible reflection leaves an empty
    // picture instead of an older one.
    if (query("waterIsReflectionVisible", waterIsReflectionVisible())) {
        // Mirroring the view turns the winding of triangles round, so the opposite side has to be
        // culled. The lock keeps materials and list passes from setting the mode back halfway.
        oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CW);
        oglLockRenderState(oglRENDERSTATE_CULLMODE, true);
        MapPrefs prefs;
        prefs.save();
        scnSetRenderPass(SCN_PASS_REFLECTION);
        float view[16];
        // Copied by value, because the reflected matrix is about to replace the current one and
        // the main view is needed again at the end.
        oglCopyMatrix(view, oglGetViewMatrix());
        oglSetViewMatrix(oglGetReflectedViewMatrix());
        scnStep("skyRender");
        skyRender();
        oglSetRenderState(oglRENDERSTATE_SHADEMODE, GL_FLAT);
        oglLockRenderState(oglRENDERSTATE_SHADEMODE, true);
        scnRenderOpaque();
        scnRenderMultiTextured();
        scnStep("atfDrawTrees");
        atfDrawTrees();
        scnRenderTranslucent();
        scnSetRenderPass(SCN_PASS_NORMAL);
        // The locks have to go before the two states are set back, or the new values would not
        // take hold.
        oglLockRenderState(oglRENDERSTATE_CULLMODE, false);
        oglLockRenderState(oglRENDERSTATE_SHADEMODE, false);
        oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CCW);
        oglSetRenderState(oglRENDERSTATE_SHADEMODE, uint32_t(prefAppShademode));
        prefs.restore();
        oglSetViewMatrix(view);
    }
    scnUnbindTarget(target);
    scnStep("reflection:unbind");
    oglRestoreViewport();
}

// Differs from the legacy version in that it asks for no visibility and keeps normal and specular
// maps on, drawing their lists too. Blending is off up to those lists and on for the translucent
// one.
void coreReflectionPass()
{
    FrameBufferObject* target = scnGetReflectionTarget();
    if (!targetReady(target, "reflection", &g_noReflectionLogged))
        return;
    oglSetViewport(0, 0, kReflectionSize, kReflectionSize);
    target->bind();
    oglClear(1 | 2);
    scnStep("reflection:clear");
    oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CW);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglLockRenderState(oglRENDERSTATE_CULLMODE, true);
    scnSetRenderPass(SCN_PASS_REFLECTION);
    float view[16];
    oglCopyMatrix(view, oglGetViewMatrix());
    oglSetViewMatrix(oglGetReflectedViewMatrix());
    scnStep("skyRenderCore");
    skyRenderCore();
    scnRenderObjects();
    scnRenderMultiTexturedCore();
    scnStep("atfDrawTreesReflected");
    atfDrawTreesCore();
    scnStep("oglDrawNormalMapListCore");
    oglDrawNormalMapListCore();
    scnStep("oglDrawSpecularMapListCore");
    oglDrawSpecularMapListCore();
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    scnRenderTranslucentCore();
    oglSetViewMatrix(view);
    scnSetRenderPass(SCN_PASS_NORMAL);
    oglLockRenderState(oglRENDERSTATE_CULLMODE, false);
    oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CCW);
    scnUnbindTarget(target);
    scnStep("reflection:unbind");
    oglRestoreViewport();
}

// The near opaque list of the core path, in list order.
void coreNearOpaque()
{
    oglMaterial* last = nullptr;
    const OBJECT* previous = nullptr;
    // Static so that the storage is reused from frame to frame. The contents are fetched anew on
    // each call.
    static std::vector<OBJECT*> list;
    scnGetNearOpaqueList(list);
    for (OBJECT* o : list) {
        // A hook that returns non-zero has dealt with the object itself. It is passed over without
        // touching the material tracking below.
        if (!o || (o->drawHook && o->drawHook(o)))
            continue;
        // A material is applied again when it changes, or when the object drawn before had
        // vertices of its own. With three objects sharing one material and only the second having
        // vertices, it is applied for the first, skipped for the second and applied again for the
        // third.
        if (o->material && (o->material != last || (previous && previous->vertices))) {
            scnApplyMaterial(o->material);
            last = o->material;
        }
        scnSetWorldMatrixOf(o);
        // A named local, so it lives until the end of the iteration and spans the draw call. As an
        // unnamed temporary it would be gone before the draw.
        const ScnCoreLighting lighting(o);
        scnDrawEntityCore(o, 0);
        previous = o;
    }
    // What follows, down to the next frame's clip planes, must not take the last part's placement.
    scnSetIdentityWorld();
}

// Copies one frame buffer's colour into another (0: the window's); sizes of the client area.
void blitColour(GLuint from, GLuint to)
{
    // Both rectangles are the same because OpenGL demands equal sizes when a multisampled buffer
    // is resolved. The two buffers stay bound for reading and drawing, so the caller has to
    // rebind.
    const int w = oglClientWidth(), h = oglClientHeight();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// The core path's frame lies in the scene target: resolved (when multisampled) and shown in
// the window, so the world passes' work reaches the screen.
void presentSceneTarget(FrameBufferObject* scene)
{
    if (!glBlitFramebuffer || !scene->glName())
        return;
    // The window's frame buffer isn't assumed to be 0; the platform layer is asked for its name.
    const GLuint window = GLuint(ddpGetDefaultFramebuffer());
    // With a resolve target the colour takes two steps, scene to resolve and resolve to window. If
    // there is none or it can't be bound, the scene is copied straight to the window.
    FrameBufferObject* resolve = scnGetResolveTarget();
    if (resolve && resolve->bind()) {
        blitColour(scene->glName(), resolve->glName());
        blitColour(resolve->glName(), window);
    } else {
        blitColour(scene->glName(), window);
    }
    // Binding GL_FRAMEBUFFER sets the read and the draw binding together, which ends the split
    // left by blitColour.
    glBindFramebuffer(GL_FRAMEBUFFER, window);
}

} // namespace

// After this call a target that is still missing is reported once more.
void scnForgetMissingTargets()
{
    g_noReflectionLogged = false;
    g_noParticleLogged = false;
}

// A slot out of range and a slot without a material both give -1, so callers can't tell them
// apart.
int scnGetMaterialIndex(ScnMaterialSlot slot) { return slot >= 0 && slot < SCN_MAT_COUNT ? g_materials[slot] : -1; }

// The legacy path passes true and the core path false. A slot left out keeps what it had, which is
// -1 if it was never looked up.
void scnResolveMaterials(bool withPropClearBlank)
{
    for (int i = 0; i < SCN_MAT_COUNT; ++i) {
        if (i == SCN_MAT_PROPCLEAR_BLANK && !withPropClearBlank)
            continue;
        if (g_materials[i] == -1)
            g_materials[i] = oglFindMaterial(kMaterialNames[i]);
    }
}

void scnPrepareFrameLists()
{
    // Comes first so that an object placed on the first frame is in the world list before the
    // render lists are built from it.
    scnPlaceSettingObject();
    scnStep("obWorldList", obWorldCount());
    rlistResetQueue1();
    rlistResetQueue2();
    rlistResetQueue5();
    rlistResetQueue3();
    rlistResetQueue4();
    if (scenarioMode())
        scnStep("ShadowMap::setupSingleCaster");
    prepareObjectLists();
    if (scenarioMode()) {
        scnStep("atfUpdateCulling");
        atfUpdateCulling();
    }
    scnStep("fxClearParticleLists");
    fxBuildParticleLists();
    scnStep("grassPrepareFrame");
    grassCull();
}

// Draws what scnPrepareFrameLists collected, so that must have run for the frame;
// scnRenderWorldCore builds its lists itself. The result is that of lightRunCallbacks as 0 or 1,
// even when a pass callback ends the near pass early.
int scnRenderWorld()
{
    // Without a device (tests of the frame loop) there is nothing to draw into.
    if (!oglIsDeviceUp())
        return lightRunCallbacks() ? 1 : 0;
    scnResolveMaterials(true);
    if (reflectionsWanted())
        legacyReflectionPass();
    scnRenderParticlesOffscreen();

    scnStep("waterResetNearest");
    waterBeginFrame();
    scnStep("lightRunCallbacks");
    const int result = lightRunCallbacks() ? 1 : 0;

    scnRenderOpaque();
    scnRenderMultiTextured();
    // Taken at this point, the captured picture holds the opaque and multi-textured surfaces but
    // none of the water, trees, grass or translucent objects drawn below.
    if (scenarioMode()) {
        scnStep("PostRenderFilter::captureScene");
        PostRenderFilter::instance()->captureScene();
    }
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    scnStep("oglDrawNormalMapList");
    oglDrawNormalMapList();
    scnStep("oglDrawSpecularMapList");
    oglDrawSpecularMapList();
    scnStep("waterDrawLists");
    waterDrawLists();
    scnStep("tslAnimUpdateCorpses");
    tslAnimUpdateCorpses();
    // The receivers are drawn a second time with an equal-depth test, so the opaque lists must
    // have laid down their depth first. Trees, grass and translucent objects come later and are
    // not darkened by it.
    if (shadowMapActive()) {
        scnStep("scnRenderShadowReceivers");
        scnRenderShadowReceivers();
    }
    scnStep("atfDrawTrees");
    atfDrawTrees();
    scnStep("grassDraw");
    grassDraw();
    scnStep("wmDrawMarkers");
    wmDrawMarkers();
    scnRenderTranslucent();

    // With colour writes off the near objects leave only depth, which the glare passes below can
    // then be tested against. They are drawn visibly later, in the near pass.
    if (prefAppPostrenderfilter && flareHasTarget()) {
        oglSetRenderState(oglRENDERSTATE_COLORWRITEMASK, 0);
        scnRenderNearOpaque();
        oglSetRenderState(oglRENDERSTATE_COLORWRITEMASK, 0x01010101);
        oglSetPerspective(oglGetFieldOfView(), kFlarePassNear, oglDisplaySettings.farPlane);
    }
    scnStep("skySunGlareFinish");
    skySunGlareFinish();
    scnStep("skySunGlareOcclusionPass");
    skySunGlareOcclusionPass();
    scnStep("vehDrawMountedParts");

    scnStep("nearPass");
    // Near objects get a depth range of their own: at distance 0.1 one would be cut off by the
    // flare pass's near plane of 0.2 but lies inside 0.02 to 500. Clearing depth keeps world
    // geometry from covering them, while the colours stay.
    oglSetPerspective(oglGetFieldOfView(), kNearPassNear, kNearPassFar);
    oglClear(2);
    // A refusal here skips all that is left, including the callbacks of kind 4. The answer to the
    // closing call of kind 4 is ignored, as nothing follows it.
    if (!passCallback(3, 1))
        return result;
    scnRenderNearOpaque();
    if (!passCallback(3, 0))
        return result;
    if (shadowMapActive()) {
        scnStep("scnRenderLateShadowReceivers");
        scnRenderLateShadowReceivers();
    }
    if (!passCallback(4, 1))
        return result;
    scnRenderNearTranslucent();
    passCallback(4, 0);
    return result;
}

void scnRenderWorldCore()
{
    if (!oglIsDeviceUp())
        return;
    scnResolveMaterials(false);
    scnStep("obWorldList", obWorldCount());
    rlistResetQueue3();
    rlistResetQueue4();
    // The lists and the tree culling have to be ready before the reflection, which draws from them
    // ahead of the main view.
    prepareObjectLists();
    scnStep("atfUpdateCulling");
    atfUpdateCulling();
    if (reflectionsWanted())
        coreReflectionPass();
    scnStep("fxClearParticleLists");
    fxBuildParticleLists();
    scnStep("grassPrepareFrame");
    grassCull();
    scnRenderParticlesOffscreen();
    scnStep("waterResetNearest");
    waterBeginFrame();
    scnRenderMainCore();
}

void scnRenderMainCore()
{
    // Null when the filter is off or the target doesn't exist. The passes then draw into the frame
    // buffer already bound, and the copy to the window at the end is left out.
    FrameBufferObject* scene = prefAppPostrenderfilter ? scnGetSceneTarget() : nullptr;
    if (scene) {
        scene->bind();
        // The scene target keeps its pixels between frames: without the colour clear the
        // last frame shows wherever the sky and the world leave a gap.
        oglClear(skyBareFrame() ? 2 : 1 | 2);
        scnStep("scene:bind");
    }
    scnStep("skyRenderCore");
    skyRenderCore();
    scnStep("skySunGlareUpdate");
    skySunGlareUpdate();
    scnStep("skySunGlareReadDepth");
    skySunGlareReadDepth();
    scnStep("fxUpdateEffectLights");
    fxLightsApplyAll();

    // The frame runs in three stretches with blending and depth writes locked, so that materials
    // can't change them. Each switch unlocks, sets and locks again, since a locked state keeps its
    // value. This first stretch is opaque: blending off, depth writes on.
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, true);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    oglLockRenderState(oglRENDERSTATE_ZWRITEENABLE, true);

    scnStep("trnRender");
    trnRender();
    scnRenderObjects();
    scnRenderMultiTexturedCore();
    scnStep("atfDrawTreesReflected");
    atfDrawTreesCore();
    scnStep("grassDraw");
    grassDraw();
    scnStep("oglDrawNormalMapListCore");
    oglDrawNormalMapListCore();
    scnStep("oglDrawSpecularMapListCore");
    oglDrawSpecularMapListCore();
    scnStep("waterDraw");
    waterDraw();
    scnStep("tslAnimUpdateCorpses");
    tslAnimUpdateCorpses();

    // Translucent stretch: surfaces blend and are still tested against the opaque depth, but write
    // none themselves, so one doesn't hide another.
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, false);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, true);
    oglLockRenderState(oglRENDERSTATE_ZWRITEENABLE, false);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglLockRenderState(oglRENDERSTATE_ZWRITEENABLE, true);

    scnStep("wmDrawMarkersCore");
    wmDrawMarkersCore();
    scnRenderTranslucentCore();
    scnStep("vehDrawMountedParts");
    scnStep("skySunGlareFinish");
    skySunGlareFinish();

    // Depth writes must be on again before the near pass clears depth, because OpenGL's clear
    // obeys the depth mask.
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, false);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, true);
    oglLockRenderState(oglRENDERSTATE_ZWRITEENABLE, false);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, scnDefaultDepthWrites());

    scnStep("nearPass");
    oglSetPerspective(oglGetFieldOfView(), kNearPassNear, kNearPassFar);
    oglClear(2);
    coreNearOpaque();
    oglLockRenderState(oglRENDERSTATE_ALPHABLENDENABLE, false);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    scnRenderNearObjects();
    scnStep("persSelectGunsight");
    persSelectGunsight();
    // The picture reaches the window before the occlusion pass, which therefore runs after the
    // scene target has been released.
    if (scene) {
        scnUnbindTarget(scene);
        presentSceneTarget(scene);
        scnStep("scene:unbind");
    }
    scnStep("skySunGlareOcclusionPass");
    skySunGlareOcclusionPass();
}

// Returns before touching any state when the target is missing. Otherwise the clear colour comes
// back as it was, but lighting and blending are left on whatever they were before.
void scnRenderParticlesOffscreen()
{
    FrameBufferObject* target = scnGetParticleTarget();
    if (!targetReady(target, "particle", &g_noParticleLogged))
        return;
    oglSelectTextureUnit(0);
    oglSetViewport(0, 0, kParticleSize, kParticleSize);
    target->bind();
    const uint32_t clear = oglGetRenderState(oglRENDERSTATE_CLEARCOLOR);
    oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000u);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglClear(1 | 2);
    // In a pass other than the normal one the target is cleared and stays empty.
    if (scnIsRenderPass(SCN_PASS_NORMAL)) {
        scnStep(oglIsLegacyProfile() ? "fxDrawParticles" : "fxDrawParticlesCore");
        if (oglIsLegacyProfile())
            fxDrawParticlesLegacy();
        else
            fxDrawParticlesCore();
    }
    scnUnbindTarget(target);
    oglRestoreViewport();
    oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, clear);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
}
