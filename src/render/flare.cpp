/*
 * Measures how much of the sun is covered and draws additive sprites and a screen tint from the
 * result. The free functions and the CFlare members work on the same g_glare record, sample
 * buffers, colour table and sprite list, so a change through one form shows in the other. The
 * position and intensity must be set first, then the reference depths read, then glareFinish
 * called after the world is drawn, and glareDrawFlare last. glareFinish and glareDrawFlare can
 * both lower the stored intensity in place, so later readers see the reduced value. Drawing goes
 * to the quarter-size target when it exists and the post filter preference is on, otherwise to the
 * frame buffer already bound.
 */
#include "render/flare.h"

#include "app/ddp.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "core/world.h"
#include "fx/fx.h"
#include "render/framebuffer.h"
#include "render/glsl.h"
#include "render/loadtexture.h"
#include "render/ogl_load.h"
#include "render/ogl_local.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/scn_local.h"
#include "render/texture.h"
#include "ui/uispec.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Half the side of the depth square, 20 / 2 = 10. It is both the offset from the sun to the
// square's corner and the margin the sun must keep from the viewport edges.
constexpr int kHalf = GLARE_SAMPLE / 2;
constexpr int kSamples = GLARE_SAMPLE * GLARE_SAMPLE;
constexpr int kPostFilterOption = 52;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The flare table: texture, half width, colour.
struct ElementDesc {
    const char* texture;
    float size;
};
const ElementDesc kElements[] = {
    {"flare2.dds", 100}, {"flare1.dds", 100}, {"flare2.dds", 20}, {"flare1.dds", 32},
    {"flare6.dds", 50},  {"flare4.dds", 32},  {"flare2.dds", 20}, {"flare3.dds", 150},
};
constexpr int kElementCount = int(sizeof kElements / sizeof kElements[0]);
// Indexed like kElements and kept apart from it because glareSetColour rewrites it at run time,
// while texture and size stay constant.
float g_colours[kElementCount][4] = {
    {1, 1, 0, 1}, {1, 1, 1, 1}, {0, 1, 0, 0.8f}, {0.3f, 0.5f, 1, 0.9f},
    {0.3f, 0.5f, 1, 0.6f}, {1, 0.6f, 0.9f, 0.4f}, {1, 0, 0, 0.5f}, {1, 0.6f, 0.3f, 0.4f},
};
// The sprites drawn, all centred on the sun.
constexpr int kDrawn[3] = {0, 1, 7};

// Both buffers start as zeros, so before any depth is read they compare equal and glareFinish
// finds nothing covered.
float g_reference[kSamples];
float g_current[kSamples];
CFlare g_flare;

// The empty braces zero every field not set here. sunInFront and samplesRead therefore start at 0,
// and no flare is drawn until the sun is reported in front and a depth read has succeeded.
SUN_GLARE g_glare = [] {
    SUN_GLARE g{};
    g.flareEnabled = 1;
    g.whiteoutEnabled = 1;
    g.flare = &g_flare;
    g.referenceSamples = g_reference;
    g.currentSamples = g_current;
    g.enabled = 1;
    g.glowEnabled = 1;
    g.maxIntensity = 1.0f;
    g.colour[0] = g.colour[1] = g.colour[2] = 1.0f;
    return g;
}();

// Set and cleared together with g_targetTexture by makeTarget and glareKill. glareDrawFlare tests
// this pointer alone and then takes the viewport size from the texture, so a target must not be
// left without its texture.
FrameBufferObject* g_target = nullptr;
Texture* g_targetTexture = nullptr;
oglMaterial* g_flareMaterial = nullptr; // core path: vertex colour x sprite

// Swaps the counted object in a global slot. The new value is counted before the old one is
// dropped, so putting back the object already in the slot cannot destroy it in between. Callers
// pass null to empty a slot.
template <class T> void replace(T*& slot, T* value)
{
    refTake(value);
    refDrop(slot);
    slot = value;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Packs red into the lowest byte and alpha into the highest, the byte order R, G, B, A in
// little-endian memory. Fractions are cut off, not rounded: (1, 0, 0, 0.5) gives 255, 0, 0 and
// 127, so 0x7F0000FF.
uint32_t packColour(float r, float g, float b, float a)
{
    auto byte = [](float c) { return uint32_t(clamp01(c) * 255.0f); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}

// The bit-pattern square root: exact at powers of four.
float fastRoot(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits = ((bits - 0x3F800000u) >> 1) + 0x3F800000u;
    float out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

void makeTarget()
{
    // A 1920 x 1080 window gives 480 x 270. A side under 4 pixels divides to 0, which is treated
    // like a driver with no fitting texture kind.
    const int w = oglClientWidth() / 4, h = oglClientHeight() / 4;
    const FboTextureKind kind = w > 0 && h > 0 ? fboChooseTextureKind(w, h) : FBO_TEXTURE_NONE;
    RefPtr<Texture2D> texture = kind == FBO_TEXTURE_NONE ? nullptr : fboNewTexture(kind);
    if (!texture) {
        // Any older target is dropped as well, so after a failure the pointers are null and the
        // drawing code falls back to the bound frame buffer.
        replace<FrameBufferObject>(g_target, nullptr);
        replace<Texture>(g_targetTexture, nullptr);
        return; // the glare goes straight to the screen
    }
    texture->setTextureSize(w, h);
    texture->setInternalFormat(GL_RGBA);
    texture->setSourceFormat(GL_RGBA);
    texture->setSourceType(GL_UNSIGNED_SHORT);
    texture->setFilter(Texture::MAG_FILTER, GL_LINEAR);
    texture->setFilter(Texture::MIN_FILTER, GL_NEAREST);
    RefPtr<FrameBufferObject> fbo = new FrameBufferObject;
    fbo->setAttachment(FrameBufferObject::COLOR0, texture.get());
    // Black from the start: the post filter may read it before the first flare is drawn.
    if (!fbo->bind() || !fbo->complete()) {
        fboBindDefault();
        dbgPrintf("Glare target incomplete (status 0x%x)", fbo->status());
        replace<FrameBufferObject>(g_target, nullptr);
        replace<Texture>(g_targetTexture, nullptr);
        return;
    }
    oglSetViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fboBindDefault();
    oglRestoreViewport();
    // The globals take their own counts here. The local RefPtrs drop theirs on return, and without
    // these two lines the target would be destroyed with them.
    replace<FrameBufferObject>(g_target, fbo.get());
    replace<Texture>(g_targetTexture, texture.get());
}

// Adds one element per table row even when its texture fails, with GL name 0. That keeps an index
// valid across elements, kElements and g_colours, which kDrawn relies on. The colour is a pointer
// into g_colours, so later colour changes show through it.
void loadSprites(const char* folder)
{
    g_flare.elements.clear();
    for (int i = 0; i < kElementCount; ++i) {
        const std::string path = std::string(folder ? folder : "") + "/" + kElements[i].texture;
        const int index = loadTexture(path, 0, 0);
        uint32_t name = 0;
        if (index >= 0 && oglUploadTexture(index, 0) != -1)
            if (const OglTexture* t = oglGetTexture(index))
                name = t->glName;
        g_flare.elements.push_back({name, 0.0f, kElements[i].size, g_colours[i]});
    }
}

// The core path's flare material: our "flare" program, vertex colour times the sprite.
oglMaterial* flareMaterial()
{
    if (!g_flareMaterial) {
        g_flareMaterial = new oglMaterial;
        refTake(g_flareMaterial);
        g_flareMaterial->setProgramName("flare");
    }
    return g_flareMaterial;
}

// Returns 0 when the white texture is unavailable or its upload fails.
uint32_t whiteName()
{
    const int white = oglGetWhiteTexture();
    if (white < 0 || oglUploadTexture(white, 0) == -1)
        return 0;
    const OglTexture* t = oglGetTexture(white);
    return t ? t->glName : 0;
}

void drawSprite(const CFlare::Element& e, uint32_t colour, bool legacy)
{
    if (!e.glName)
        return; // a sprite that didn't load draws nothing rather than a solid square
    const float s = e.size;
    // Rounds the centre to a whole pixel, so the sprite moves in pixel steps: 100.6 becomes 101
    // and 100.4 becomes 100. The size is a half width, so a size of 100 covers 200 pixels.
    const float x = float(int(g_glare.screenX + 0.5f)), y = float(int(g_glare.screenY + 0.5f));
    if (legacy) {
        oglBindActiveTexture(e.glName, GL_TEXTURE_2D);
        oglSetTextureStageState(0, oglTEXSTAGE_ENABLE2D, 1);
        oglSetRenderState(oglRENDERSTATE_COLOR, colour);
    } else {
        flareMaterial()->setTextureName(0, e.glName, GL_TEXTURE_2D);
        flareMaterial()->apply();
    }
    glareDrawQuad(x - s, y - s, x + s, y + s, colour);
}

} // namespace

// ---------------------------------------------------------------- the record

SUN_GLARE& glareState() { return g_glare; }

// Returns null for an index outside the table. The pointer is to the live table, so its values
// follow later glareSetColour calls.
const float* glareElementColour(int element)
{
    return element >= 0 && element < kElementCount ? g_colours[element] : nullptr;
}

// Sets the record's colour, which tints the whiteout, but leaves the sprite colours alone;
// glareSetColour changes both. A null colour keeps the present one.
void glareConfigure(bool enabled, bool glowEnabled, float maxIntensity, const float colour[3])
{
    g_glare.enabled = enabled;
    g_glare.glowEnabled = glowEnabled;
    g_glare.maxIntensity = maxIntensity;
    if (colour)
        std::memcpy(g_glare.colour, colour, sizeof g_glare.colour);
}

void glareSetSize(const char*, float size)
{
    if (g_glare.enabled && g_glare.glowEnabled)
        g_glare.size = size;
}

// Does nothing while the glare is disabled. Enabling it afterwards doesn't load anything, so the
// sprite list stays empty until this runs again.
void glareInit(const char* folder)
{
    if (!g_glare.enabled)
        return;
    loadSprites(folder);
    if (specIsFeatureSupported(kPostFilterOption) && oglIsDeviceUp())
        makeTarget();
}

void glareSetScreenPosition(double x, double y)
{
    if (!g_glare.enabled)
        return;
    g_glare.screenX = float(x);
    g_glare.screenY = float(y);
    // At least 1, so a window with no area cannot cause a division by zero.
    const int w = std::max(1, oglClientWidth()), h = std::max(1, oglClientHeight());
    g_glare.screenX01 = float(x / w);
    g_glare.screenY01 = float(y / h);
}

void glareSetColour(const float colour[3])
{
    if (!colour)
        return;
    std::memcpy(g_glare.colour, colour, sizeof g_glare.colour);
    // Copies three floats, so the table's alpha values survive. The last entry, index 7, is not
    // reached and keeps its own colour, although it is one of the sprites drawn.
    for (int i = 0; i < 7; ++i)
        std::memcpy(g_colours[i], colour, sizeof(float) * 3);
}

void glareSetIntensity(float secondary, float intensity)
{
    if (!g_glare.enabled)
        return;
    g_glare.secondaryIntensity = g_glare.maxIntensity * clamp01(secondary);
    g_glare.intensity = g_glare.maxIntensity * clamp01(intensity);
}

// ---------------------------------------------------------------- cover

void glareReadDepth(float* samples)
{
    if (!samples)
        return;
    int vx, vy, vw, vh;
    oglGetViewport(&vx, &vy, &vw, &vh, nullptr, nullptr);
    const float x = g_glare.screenX, y = g_glare.screenY;
    // Written as a negated "inside" test so that a NaN position, for which every comparison is
    // false, also returns here. Leaving early keeps the buffer's earlier contents.
    if (!(x > kHalf && y > kHalf && x < float(vw - kHalf) && y < float(vh - kHalf)))
        return;
    // Set by a read into either buffer. It is never cleared in these functions, so it tells that
    // some read has succeeded, not that this frame's did.
    g_glare.samplesRead = 1;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(int(x) - kHalf, int(y) - kHalf, GLARE_SAMPLE, GLARE_SAMPLE, GL_DEPTH_COMPONENT, GL_FLOAT, samples);
}

// Compares the two depth squares sample by sample. An untouched pixel reads back the identical
// depth, so exact equality is the test wanted here, without a tolerance. The intensity is scaled
// in place, so calling this twice without glareSetIntensity in between applies the cover twice.
void glareFinish()
{
    if (!g_glare.enabled)
        return;
    if (g_glare.sunInFront)
        glareReadDepth(g_glare.currentSamples);
    int changed = 0;
    for (int i = 0; i < kSamples; ++i)
        changed += g_glare.currentSamples[i] == g_glare.referenceSamples[i] ? 0 : 1; // NaN counts
    // With 100 of 400 samples changed, c is 0.25. An intensity of 0.8 becomes 0.6, and glareAmount
    // becomes (0.3 + 0.25) * 0.85 = 0.4675.
    const float c = float(changed) / float(kSamples);
    // The reflection pass leaves the intensity as it is, but glareAmount below is still updated
    // from it.
    if (!scnIsRenderPass(SCN_PASS_REFLECTION))
        g_glare.intensity = (1.0f - c) * g_glare.intensity;
    g_glare.glareAmount = (g_glare.intensity * 0.5f + c) * 0.85f;
}

// ---------------------------------------------------------------- drawing

void glareDrawQuad(float x0, float y0, float x1, float y1, uint32_t colour)
{
    struct Vertex {
        float x, y, z, w;
        uint32_t diffuse, specular;
        float u, v;
    };
    const Vertex v[4] = {
        {x0, y0, 0.001f, 0, colour, 0xFF000000u, 0, 0},
        {x1, y0, 0.001f, 0, colour, 0xFF000000u, 1, 0},
        {x1, y1, 0.001f, 0, colour, 0xFF000000u, 1, 1},
        {x0, y1, 0.001f, 0, colour, 0xFF000000u, 0, 1},
    };
    // Two triangles that share the diagonal between corners 1 and 3.
    static const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    oglDrawIndexedPrimitive(GL_TRIANGLES, OGL_LVERTEX, v, 4, indices, 6);
}

// Lays the glare colour over the whole window with whatever blending is set; glareDrawFlare sets
// additive blending before calling it. It is skipped when the flare goes into the glare target, so
// the target receives the sprites alone.
void glareDrawWhiteout(float x)
{
    if (scnIsRenderPass(SCN_PASS_REFLECTION) || (g_target && prefAppPostrenderfilter))
        return;
    if (!g_glare.enabled || !g_glare.whiteoutEnabled || x == 0.0f)
        return;
    // Half strength: an intensity of 1 gives 127 of 255. An x of 2 is the largest that still fits
    // the byte.
    const uint32_t alpha = uint32_t(x * 0.5f * 255.0f) & 0xFF;
    const uint32_t colour = packColour(g_glare.colour[0], g_glare.colour[1], g_glare.colour[2], 0) | (alpha << 24);
    const float w = float(oglClientWidth()), h = float(oglClientHeight());
    if (oglIsLegacyProfile()) {
        struct Vertex {
            float x, y, z, w;
            uint32_t diffuse, specular;
            float u, v;
        };
        const Vertex v[4] = {{0, 0, 0.001f, 0, colour, 0xFF000000u, 0, 0},
                             {0, h, 0.001f, 0, colour, 0xFF000000u, 0, 1},
                             {w, 0, 0.001f, 0, colour, 0xFF000000u, 1, 0},
                             {w, h, 0.001f, 0, colour, 0xFF000000u, 1, 1}};
        oglSetRenderState(oglRENDERSTATE_COLOR, colour);
        oglDrawPrimitive(GL_TRIANGLE_STRIP, OGL_LVERTEX, v, 4);
    } else {
        flareMaterial()->setTextureName(0, whiteName(), GL_TEXTURE_2D);
        flareMaterial()->apply();
        glareDrawQuad(0, 0, w, h, colour);
    }
}

// Draws the tint and the sprites between a save and a restore of matrices, planes and render
// states. With the glare target in use, the binding and the clear happen even if the sun isn't
// drawn, so the post filter finds black instead of the last frame's flare.
void glareDrawFlare()
{
    const bool toTarget = g_target && prefAppPostrenderfilter;
    // The frame goes on into whatever it was drawn into (the scene target while post-processing).
    GLint previous = 0;
    if (toTarget) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        g_target->bind();
        // The target is cleared black; the frame's own clear colour (the fog's) is put back, or
        // the next frame would clear the window black.
        const uint32_t clearColour = oglGetRenderState(oglRENDERSTATE_CLEARCOLOR);
        oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000u);
        oglClear(1);
        oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, clearColour);
        // The projection below still spans the full window, so sprite positions stay in window
        // pixels and the viewport scales them down. With a 1600-pixel window and a 400-pixel
        // target, x = 800 lands at 200.
        oglSetViewport(0, 0, g_targetTexture->getTextureWidth(), g_targetTexture->getTextureHeight());
    }
    // The samplesRead test holds back the flare until some depth read has succeeded, since without
    // one its cover is unknown.
    if (g_glare.enabled && g_glare.sunInFront && g_glare.flareEnabled && g_glare.samplesRead &&
        g_glare.intensity != 0.0f) {
        const bool legacy = oglIsLegacyProfile();
        const bool reflection = scnIsRenderPass(SCN_PASS_REFLECTION);
        float projection[16], view[16], world[16];
        oglCopyMatrix(projection, oglGetProjectionMatrix());
        oglCopyMatrix(view, oglGetViewMatrix());
        oglCopyMatrix(world, oglGetWorldMatrix());
        const float nearPlane = oglDisplaySettings.nearPlane, farPlane = oglDisplaySettings.farPlane;
        if (legacy)
            oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
        oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
        // Additive: the source is weighted by its alpha and added, so the sprites can brighten
        // what is below them but not darken it.
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE);
        const float w = float(oglClientWidth()), h = float(oglClientHeight());
        oglSetOrthoProjection(w, 0, h, 0, -1, 1);
        oglSetViewMatrix(kIdentity);
        // Both paths: whatever object was drawn last must not move the screen rectangles.
        oglSetWorldMatrix(kIdentity);
        if (legacy) {
            oglClearTextureUnits(0);
            oglUseNoProgram();
        }
        if (fxIsOvercast()) {
            Vec3d origin{};
            worldGetOrigin(&origin);
            // Fades by the origin's height: 200 or lower gives 0, 450 gives 0.5, and 700 or higher
            // leaves the intensity unchanged. The product is stored, so glareGetIntensity returns
            // the faded value too.
            g_glare.intensity *= clamp01(float((origin.z - 200.0) / 500.0));
        }
        glareDrawWhiteout(g_glare.intensity);
        const float f = reflection ? 1.0f : fastRoot(g_glare.intensity);
        auto colourOf = [&](int element) {
            // The reflection pass draws the sprites opaque white, ignoring the colour table.
            if (reflection)
                return 0xFFFFFFFFu;
            const float* c = g_colours[element];
            return packColour(c[0] * f, c[1] * f, c[2] * f, c[3] * f);
        };
        const size_t n = g_flare.elements.size();
        if (legacy) {
            // The size test covers an empty list, as when glareInit never ran or found the glare
            // disabled.
            for (int e : kDrawn)
                if (size_t(e) < n)
                    drawSprite(g_flare.elements[size_t(e)], colourOf(e), true);
            oglClearTextureUnits(0);
        } else {
            for (int i = 2; i >= 0; --i)
                if (size_t(kDrawn[i]) < n)
                    drawSprite(g_flare.elements[size_t(kDrawn[i])], colourOf(kDrawn[i]), false);
            oglUseNoProgram();
        }
        if (legacy)
            oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
        // These are fixed values for the frame's usual state, not the values found on entry, so a
        // caller with other settings must set them again.
        oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, scnDefaultDestBlend());
        oglSetRenderState(oglRENDERSTATE_COLOR, 0xFFFFFFFFu);
        oglSetProjectionMatrix(projection);
        oglSetViewMatrix(view);
        oglSetWorldMatrix(world);
        oglDisplaySettings.nearPlane = nearPlane;
        oglDisplaySettings.farPlane = farPlane;
    }
    if (toTarget) {
        // The window's frame buffer also needs its draw and read buffers pointed at the back
        // buffer. Another frame buffer object keeps its own buffer selection, so binding it is
        // enough.
        if (GLuint(previous) == GLuint(ddpGetDefaultFramebuffer())) {
            fboBindDefault();
            oglSetRenderState(oglRENDERSTATE_DRAWBUFFER, GL_BACK);
            oglSetRenderState(oglRENDERSTATE_READBUFFER, GL_BACK);
        } else {
            glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        }
        oglRestoreViewport();
    }
}

Texture* glareGetTexture() { return g_targetTexture; }
float glareGetIntensity() { return g_glare.intensity; }

// Drops the target, its texture and the material but leaves the sprite list and the record alone.
// It can run more than once, since each slot is null afterwards.
void glareKill()
{
    replace<FrameBufferObject>(g_target, nullptr);
    replace<Texture>(g_targetTexture, nullptr);
    refDrop(g_flareMaterial);
    g_flareMaterial = nullptr;
}

void flareKill() { glareKill(); }

// ---------------------------------------------------------------- the sky's and filter's forms

CFlare* CFlare::instance() { return &g_flare; }
// The result speaks of the target and not of the sprites: it is false when the post filter isn't
// supported, even if every sprite loaded.
bool CFlare::loadTextures(const char* folder)
{
    glareInit(folder);
    return g_targetTexture != nullptr;
}
Texture* CFlare::glowTexture() const { return glareGetTexture(); }
FrameBufferObject* CFlare::glowTarget() const { return g_target; }
float CFlare::sunVisibility() const { return glareGetIntensity(); }
bool CFlare::enabled() const { return g_glare.enabled != 0; }
void CFlare::setEnabled(bool on) { g_glare.enabled = on; }
void CFlare::setScreenPosition(float x, float y) { glareSetScreenPosition(x, y); }
void CFlare::setIntensity(float first, float second) { glareSetIntensity(first, second); }
void CFlare::setSunVisible(bool on) { g_glare.sunInFront = on; }
bool CFlare::sunVisible() const { return g_glare.sunInFront != 0; }
float CFlare::screenX() const { return g_glare.screenX; }
float CFlare::screenY() const { return g_glare.screenY; }
// Looks at the lowest bit alone, so any odd index means the main intensity. This matches the
// argument order of setIntensity, where the first value is the secondary one.
float CFlare::intensity(int i) const { return (i & 1) ? g_glare.intensity : g_glare.secondaryIntensity; }
void CFlare::setGlowTexture(Texture* texture) { replace(g_targetTexture, texture); }
// Bypasses the clamp and the maxIntensity scaling that glareSetIntensity applies.
void CFlare::setSunVisibility(float visibility) { g_glare.intensity = visibility; }
void CFlare::releaseTargets() { glareKill(); }
