// Scene module start-up and shutdown, render-pass mask, pass callbacks and render targets.
#include "render/scn_local.h"
#include "render/texsurf.h"
#include "render/wm.h"

#include "core/dbg.h"
#include "render/flare.h"
#include "render/framebuffer.h"
#include "render/ogl_local.h"
#include "render/postfilter.h"
#include "render/scn_entity.h"
#include "render/rlist.h"
#include "render/shadow.h"
#include "vegetation/atf.h"
#include "world/ob.h"
#include "world/obpool.h"
#include "world/obdshad.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kReflectionSize = 256;
constexpr int kParticleSize = 512;
constexpr int kSceneSamples = 16;

// A bundle of references: assigning Target{} drops this bundle's hold on the framebuffer and both
// textures. An attachment that is a render buffer leaves its texture member null.
struct Target {
    RefPtr<FrameBufferObject> fbo;
    RefPtr<Texture2D> colour;
    RefPtr<Texture2D> depth;
};

// g_resolve has a framebuffer only while g_scene is multisampled. Otherwise g_scene carries the
// textures itself, so code using either must allow for null members.
Target g_reflection, g_particle, g_scene, g_resolve;
bool g_multisample;
int g_passMask = SCN_PASS_NORMAL;
// Indexed directly by kind, 1 to 4. Slot 0 is never filled.
ScnPassCallback g_callbacks[5];
ScnStepHook g_stepHook;

// Replaces whatever t held. Depth goes to a render buffer that only the framebuffer references, so
// t.depth stays null and the depth can't be sampled as a texture.
void makeFixedTarget(Target& t, int size)
{
    t = Target{};
    RefPtr<Texture2D> colour = new Texture2D;
    colour->setTextureSize(size, size);
    colour->setInternalFormat(GL_RGBA8);
    colour->setSourceFormat(GL_RGBA);
    colour->setSourceType(GL_UNSIGNED_BYTE);
    colour->setFilter(Texture::MIN_FILTER, GL_LINEAR);
    colour->setFilter(Texture::MAG_FILTER, GL_LINEAR);
    colour->setWrap(Texture::WRAP_S, GL_CLAMP);
    colour->setWrap(Texture::WRAP_T, GL_CLAMP);
    t.colour = colour;
    t.fbo = new FrameBufferObject;
    t.fbo->setAttachment(FrameBufferObject::COLOR0, colour.get());
    t.fbo->setAttachment(FrameBufferObject::DEPTH, new RenderBuffer(size, size, GL_DEPTH_COMPONENT24));
}

// Colour and depth textures of the scene target's kind, sized to the client area.
void makeSceneTextures(Target& t, FboTextureKind kind, int width, int height)
{
    RefPtr<Texture2D> colour = fboNewTexture(kind);
    RefPtr<Texture2D> depth = fboNewTexture(kind);
    // Needs t.fbo to exist already. If either texture can't be had, t keeps null textures and its
    // framebuffer gets no attachments from here.
    if (!colour || !depth)
        return;
    colour->setTextureSize(width, height);
    // A rectangle texture gets the sized format, the other kinds the unsized one.
    colour->setInternalFormat(kind == FBO_TEXTURE_RECT ? GL_RGBA8 : GL_RGBA);
    colour->setSourceFormat(GL_RGBA);
    colour->setSourceType(GL_UNSIGNED_BYTE);
    colour->setFilter(Texture::MIN_FILTER, GL_LINEAR);
    colour->setFilter(Texture::MAG_FILTER, GL_LINEAR);
    depth->setTextureSize(width, height);
    depth->setInternalFormat(GL_DEPTH_COMPONENT32F);
    depth->setSourceFormat(GL_DEPTH_COMPONENT);
    depth->setSourceType(GL_FLOAT);
    depth->setFilter(Texture::MIN_FILTER, GL_LINEAR);
    depth->setFilter(Texture::MAG_FILTER, GL_LINEAR);
    depth->setWrap(Texture::WRAP_S, GL_CLAMP_TO_EDGE);
    depth->setWrap(Texture::WRAP_T, GL_CLAMP_TO_EDGE);
    t.colour = colour;
    t.depth = depth;
    t.fbo->setAttachment(FrameBufferObject::COLOR0, colour.get());
    t.fbo->setAttachment(FrameBufferObject::DEPTH, depth.get());
}

// The wanted sample count cut to what the driver allows: a limit of 8 gives 8, a limit of 32 gives
// 16. Without a device the limit stays 0, which means no multisampling.
int sceneSamples()
{
    GLint most = 0;
    if (oglIsDeviceUp())
        glGetIntegerv(GL_MAX_SAMPLES, &most);
    return std::max(0, std::min(kSceneSamples, int(most)));
}

// Does nothing for a target without a framebuffer, so scnCreateSceneTarget can pass g_resolve
// whether or not it was made.
void clearTarget(Target& t, uint32_t flags)
{
    if (!t.fbo || !oglIsDeviceUp())
        return;
    t.fbo->bind();
    oglClear(flags);
    scnUnbindTarget(t.fbo.get());
}

} // namespace

// ---------------------------------------------------------------- step hook, mask, callbacks

int scnStep(const char* step, int value) { return g_stepHook ? g_stepHook(step, value) : 0; }
// With a null hook scnStep returns 0 for every step.
void scnSetStepHook(ScnStepHook hook) { g_stepHook = hook; }
bool scnHasStepHook() { return g_stepHook != nullptr; }

void scnSetRenderPass(int mask) { g_passMask = mask; }
int scnGetRenderPass() { return g_passMask; }
// True when at least one of the bits is in the mask, not only when all of them are.
bool scnIsRenderPass(int bits) { return (bits & g_passMask) != 0; }

// The result tells only whether callback was non-null. A kind outside 1 to 4 stores nothing, and
// since null is refused, a stored callback is cleared only by scnInit.
int scnSetPassCallback(ScnPassCallback callback, int kind)
{
    if (!callback)
        return 0;
    if (kind >= 1 && kind <= 4)
        g_callbacks[kind] = callback;
    return 1;
}

ScnPassCallback scnGetPassCallback(int kind) { return (kind >= 1 && kind <= 4) ? g_callbacks[kind] : nullptr; }

// ---------------------------------------------------------------- start-up and shutdown

int scnInit()
{
    if (!rlistInitPool())
        return 0;
    if (!scnMultiTextureInit())
        return 0;

    // Both extensions are needed: a multisampled render buffer can't be sampled, so its picture
    // has to be blitted into g_resolve's textures. This must be set before scnCreateSceneTarget,
    // which reads it.
    g_multisample = oglIsDeviceUp() && GLEW_EXT_framebuffer_multisample && GLEW_EXT_framebuffer_blit;
    dbgPrintf("Multisample FBO %s ", g_multisample ? "ENABLED" : "DISABLED");

    g_passMask = SCN_PASS_NORMAL;
    std::fill(std::begin(g_callbacks), std::end(g_callbacks), nullptr);

    scnCreateReflectionTarget();
    scnCreateParticleTarget();
    // In the legacy profile no scene target is made here, and scnGetSceneTarget and
    // scnGetResolveTarget return null until something else calls scnCreateSceneTarget.
    if (!oglIsLegacyProfile())
        scnCreateSceneTarget();
    return 1;
}

// The shadow map and the four targets drop their references before fboFreeRegistry runs. After
// this the target and texture getters return null until the targets are created again.
void scnKill()
{
    ShadowMap::releaseInstance();
    g_particle = Target{};
    g_reflection = Target{};
    g_scene = Target{};
    g_resolve = Target{};
    scnForgetMissingTargets();
    scnMultiTextureKill();
    rlistFreePool();
    flareKill();
    fboFreeRegistry();
    atfRegistryClear();
}

bool scnCreateReflectionTarget()
{
    makeFixedTarget(g_reflection, kReflectionSize);
    return true;
}

bool scnCreateParticleTarget()
{
    makeFixedTarget(g_particle, kParticleSize);
    return true;
}

bool scnCreateSceneTarget()
{
    // Both are dropped first, so going from a multisampled target to a plain one leaves no old
    // g_resolve behind.
    g_scene = Target{};
    g_resolve = Target{};
    const int w = oglClientWidth(), h = oglClientHeight();
    const FboTextureKind kind = fboChooseTextureKind(w, h);
    g_scene.fbo = new FrameBufferObject;
    // Zero samples, from missing extensions or a driver limit of 0, selects the plain path with
    // textures attached directly to g_scene.
    const int samples = g_multisample ? sceneSamples() : 0;
    if (samples > 0) {
        g_scene.fbo->setAttachment(FrameBufferObject::COLOR0, new RenderBuffer(w, h, GL_RGBA, samples));
        g_scene.fbo->setAttachment(FrameBufferObject::DEPTH, new RenderBuffer(w, h, GL_DEPTH_COMPONENT32F, samples));
        g_resolve.fbo = new FrameBufferObject;
        makeSceneTextures(g_resolve, kind, w, h);
    } else {
        makeSceneTextures(g_scene, kind, w, h);
    }
    // New storage has undefined contents, so it is cleared before anything can draw over it or
    // read it.
    clearTarget(g_scene, 1 | 2);
    clearTarget(g_resolve, 1);
    return true;
}

// Keeps the framebuffer and texture objects, so pointers from the getters stay usable. Only the
// storage behind them changes size.
void scnResizeSceneTarget(int width, int height)
{
    for (Target* t : {&g_scene, &g_resolve}) {
        if (!t->fbo)
            continue;
        for (int c : {FrameBufferObject::COLOR0, FrameBufferObject::DEPTH}) {
            // Texture attachments have no buffer and are left to the loop below, while a
            // multisampled g_scene has only buffers and no textures to visit there.
            const FrameBufferAttachment* a = t->fbo->attachment(c);
            if (a && a->buffer)
                a->buffer->setSize(width, height);
        }
        for (Texture2D* tex : {t->colour.get(), t->depth.get()}) {
            // A texture already at this size is skipped, so it isn't given new storage for
            // nothing.
            if (!tex || (tex->getTextureWidth() == width && tex->getTextureHeight() == height))
                continue;
            tex->setTextureSize(width, height);
            // New storage at the next apply.
            if (Texture::TextureObject* o = tex->textureObject(0))
                o->uploadedSerial = 0;
        }
        t->fbo->markDirty();
    }
}

Texture2D* scnGetReflectionTexture() { return g_reflection.colour.get(); }
Texture2D* scnGetParticleTexture() { return g_particle.colour.get(); }
FrameBufferObject* scnGetReflectionTarget() { return g_reflection.fbo.get(); }
FrameBufferObject* scnGetParticleTarget() { return g_particle.fbo.get(); }
FrameBufferObject* scnGetSceneTarget() { return g_scene.fbo.get(); }
FrameBufferObject* scnGetResolveTarget() { return g_resolve.fbo.get(); }
// Tells whether the extensions were found in scnInit. The scene target can still be single-sampled
// when the driver's limit is 0.
bool scnIsMultisampled() { return g_multisample; }
Texture2D* scnGetSceneCopyTexture() { return PostRenderFilter::instance()->sceneTexture(); }

// Swaps red and blue and leaves alpha and green in place: 0xFF112233 becomes 0xFF332211.
void scnFillTextureLevel(int index, int level, uint32_t colour)
{
    // 0xAARRGGBB to the painter's 0xAABBGGRR.
    texsurfFill(index, level,
                ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16) | (colour & 0xFF000000u));
}

// Null is allowed and just binds the default framebuffer. The buffers go back to GL_BACK only for
// a target whose single attachment is a render buffer; unbindTarget in shadow.cpp handles a lone
// depth texture.
void scnUnbindTarget(FrameBufferObject* target)
{
    fboBindDefault();
    if (!target || target->attachmentCount() != 1)
        return;
    for (int c = 0; c < FrameBufferObject::COMPONENTS; ++c) {
        const FrameBufferAttachment* a = target->attachment(c);
        if (a && !a->empty() && !a->texture) {
            oglSetRenderState(oglRENDERSTATE_DRAWBUFFER, GL_BACK);
            oglSetRenderState(oglRENDERSTATE_READBUFFER, GL_BACK);
        }
    }
}

// ---------------------------------------------------------------- other parts of the scene

void scnDrawVehicleMarkers()
{
    // The hook is only told of the step; its answer doesn't stop the drawing.
    scnStep("wmDrawMarkersCore");
    wmDrawMarkersCore();
}
int scnUpdateDropShadows() { return obdshadUpdateAll(); }

void scnRegisterFlaggedObject(OBJECT* object)
{
    if (!object || !object->model)
        return;
    // The first real object below the grouping nodes.
    OBJECT* real = object;
    // Caps the descent at 4096 levels, so a child chain that loops back on itself can't hang the
    // walk.
    int guard = 0;
    // A grouping node without a child ends the walk and is itself taken as the real object.
    while (real->child && (real->flags & (OBJECT_DOF | OBJECT_LOD | OBJECT_GROUP)) && ++guard < 4096)
        real = real->child;
    // Registered under the outer object, with the real one stored beside it.
    // scnReleaseFlaggedObject and scnIsFlaggedObject must therefore be given the outer pointer.
    atfRegistryAdd(obpoolModelName(object->model), object, 1000, nullptr, real);
    if ((real->flags2 & OBJECT2_FLAGGED) && real->nodeValues[1] > 0) {
        obLinkObject(real);
        real->flags2 |= OBJECT2_HIDDEN;
    }
}

void scnReleaseFlaggedObject(OBJECT* object) { atfRegistryRemove(object); }
bool scnIsFlaggedObject(const OBJECT* object) { return atfRegistryHas(object); }
