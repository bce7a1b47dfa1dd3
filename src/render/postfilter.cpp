/*
 * Softens the finished frame and adds a sun glow to it. Each run copies the frame into a texture,
 * shrinks it, filters it along two chained passes, blurs the flare's glow texture separately, and
 * mixes the three results into the default framebuffer. The glow's weight follows the sun's
 * visibility smoothly, so brightness and the time of the last step carry over from frame to frame.
 * setup() has to come first, and run() does nothing unless the build got to its end; after a
 * change of window size the targets must be resized before the next run. Matrices and render
 * states are put back afterwards.
 */
#include "render/postfilter.h"
#include "app/gmlp.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "render/flare.h"
#include "render/ogl_local.h"
#include "render/ogl_shader.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Holds one reference, taken in instance() and given back in kill().
PostRenderFilter* g_filter;
// Frame time of the last brightness step in milliseconds; 0 means there has been none since the
// reset.
uint32_t g_lastStep;

// Share of the gap to the target brightness that is left after 1 / kSmoothRate second.
constexpr float kSmoothBase = 0.75f;
constexpr float kSmoothRate = 30.0f;
constexpr float kBrightnessScale = 0.75f;
// Below this weight the glow (at most 1 a channel) changes no channel of the final image: it is
// under half a float step (2^-33) of any sum from 2^-9 up, and sums below 2^-9 give 0 either way.
// The brightness only approaches 0: without the bound the blur would run on long after the sun.
constexpr float kFaintestGlow = 0x1p-40f;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr int kSavedStates[4] = {oglRENDERSTATE_ALPHABLENDENABLE, oglRENDERSTATE_ALPHATESTENABLE,
                                 oglRENDERSTATE_LIGHTING, oglRENDERSTATE_ZENABLE};

// Indexed by Target, so the order must match that enum. Each name serves both as the program's
// registry name and as its fragment file's name.
const char* const kPassNames[PostRenderFilter::TARGETS] = {"downsize", "blur", "filterx", "filtery"};

std::string folder(FboTextureKind kind)
{
    return kind == FBO_TEXTURE_RECT ? "fx/shaders/GLSL/postrender/RECT/" : "fx/shaders/GLSL/postrender/2D/";
}

void sampler(glslProgram* program, const char* name, int unit)
{
    // A program that lacks the sampler is left as it is.
    if (Uniform* u = program->getUniform(name, GL_SAMPLER_2D)) {
        u->oneTimeApply = 1;
        u->setInt(unit);
    }
}

// Screen-quad vertex in the device's 32-byte lit format.
struct QuadVertex {
    float x, y, z, w;
    uint32_t diffuse, specular;
    float u, v;
};
// The draw call takes the vertices in a fixed layout, so padding or an added field would shift all
// vertices after the first.
static_assert(sizeof(QuadVertex) == 32);

} // namespace

PostRenderFilter* PostRenderFilter::instance()
{
    if (!g_filter) {
        g_filter = new PostRenderFilter;
        g_filter->ref();
    }
    return g_filter;
}

void PostRenderFilter::kill()
{
    if (!g_filter)
        return;
    PostRenderFilter* f = g_filter;
    // Cleared before the reference goes, so a later instance() makes a new filter instead of
    // returning this one.
    g_filter = nullptr;
    f->m_scene = nullptr;
    f->unref();
}

// The next step then measures a time of zero and leaves the brightness where it was; the
// brightness itself isn't reset.
void PostRenderFilter::resetClock() { g_lastStep = 0; }

// Releasing by hand fixes the order however the members are declared: the programs go before the
// vertex shader they share.
PostRenderFilter::~PostRenderFilter()
{
    for (int t : {FILTERY, FILTERX, GLOW, DOWNSIZE})
        m_targets[t] = nullptr;
    for (int t : {FILTERY, FILTERX, GLOW})
        m_programs[t] = nullptr;
    m_final = nullptr;
    m_programs[DOWNSIZE] = nullptr;
    m_vertex = nullptr;
    for (int t : {FILTERY, FILTERX, GLOW, DOWNSIZE})
        m_fbos[t] = nullptr;
    m_scene = nullptr;
}

glslProgram* PostRenderFilter::program(Target which) const
{
    // Also null for a program that couldn't be made, or when the build stopped early.
    return which >= 0 && which < TARGETS ? m_programs[which].get() : nullptr;
}

void PostRenderFilter::blurOffset(int i, float* x, float* y) const
{
    // An index outside 0..15 leaves *x and *y untouched.
    if (i < 0 || i >= 16)
        return;
    *x = m_offsets[2 * i];
    *y = m_offsets[2 * i + 1];
}

void PostRenderFilter::setup()
{
    m_kind = fboChooseTextureKind(oglClientWidth(), oglClientHeight());
    // On the core path nothing is built, so run() returns at its first test.
    if (oglIsLegacyProfile())
        build();
}

Texture2D* PostRenderFilter::newTarget(int width, int height, bool glow)
{
    Texture2D* t = fboNewTexture(m_kind);
    if (!t)
        return nullptr;
    t->setTextureSize(width, height);
    // The blur reads past the edges: repeated, the bottom of the frame glowed along its top.
    t->setWrap(Texture::WRAP_S, GL_CLAMP_TO_EDGE);
    t->setWrap(Texture::WRAP_T, GL_CLAMP_TO_EDGE);
    // The glow target asks for 16-bit channels, the others for 8-bit ones. No minifying filter
    // here uses mipmaps, so level 0 is enough for a complete texture.
    if (glow) {
        t->setInternalFormat(GL_RGBA);
        t->setSourceFormat(GL_RGBA);
        t->setSourceType(GL_UNSIGNED_SHORT);
        t->setFilter(Texture::MAG_FILTER, GL_LINEAR);
        t->setFilter(Texture::MIN_FILTER, GL_NEAREST);
    } else {
        t->setInternalFormat(GL_RGBA8);
        t->setSourceFormat(GL_RGBA);
        t->setSourceType(GL_UNSIGNED_BYTE);
        t->setFilter(Texture::MAG_FILTER, GL_LINEAR);
        t->setFilter(Texture::MIN_FILTER, GL_LINEAR);
    }
    return t;
}

void PostRenderFilter::build()
{
    // Each early return below leaves the filter disabled, because m_enabled is set only at the
    // end.
    const bool fbo = GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_object;
    if (!fbo || !GLEW_ARB_vertex_program || !GLEW_ARB_fragment_program)
        return;
    const int w = oglClientWidth(), h = oglClientHeight();
    if (m_kind == FBO_TEXTURE_NONE)
        return;
    m_scene = newTarget(w, h, false);
    if (!m_scene)
        return;

    const std::string dir = folder(m_kind);
    m_vertex = OpenGLShader::instance().getVertexShader((dir + "postvertex.vert").c_str());
    // getVertexShader added one reference for us; the RefPtr took another.
    refDrop(m_vertex.get());

    const int sizes[TARGETS][2] = {{w / 2, h / 2}, {w / 4, h / 4}, {w / 4, h / 4}, {w / 8, h / 8}};
    for (int t : {DOWNSIZE, FILTERX, FILTERY, GLOW}) {
        m_targets[t] = newTarget(sizes[t][0], sizes[t][1], t == GLOW);
        m_fbos[t] = new FrameBufferObject;
        m_fbos[t]->setAttachment(FrameBufferObject::COLOR0, m_targets[t].get());
        const std::string frag = dir + kPassNames[t] + ".frag";
        // No vertex file is given: the four pass programs share m_vertex, which is attached below.
        glslProgram* p = OpenGLShader::instance().getProgram(kPassNames[t], nullptr, frag.c_str());
        m_programs[t] = p;
        // The target and framebuffer stay without a program; pass() skips such a stage.
        if (!p)
            continue;
        p->addShader(m_vertex.get());
        sampler(p, t == DOWNSIZE || t == GLOW ? "src1" : "src", 0);
    }
    const int w4 = w / 4, h4 = h / 4;
    // Sixteen sample points in a 4 x 4 grid, one quarter-size texel apart and centred on the
    // pixel. For an 800 x 600 window, w4 is 200 and h4 is 150: i = 2, j = 1 is element 9, with x =
    // -0.5 / 200 = -0.0025 and y = 0.5 / 150, about 0.0033. m_offsets is filled even when the
    // uniform is missing, so blurOffset() still answers.
    if (glslProgram* blur = m_programs[GLOW].get()) {
        Uniform* offsets = blur->getUniform("offsets", GL_FLOAT_VEC2, 16);
        if (offsets)
            offsets->oneTimeApply = 1;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // A window under four pixels wide makes w4 zero; the offset is then 0 instead of a
                // division by zero.
                const float x = w4 ? (float(j) - 1.5f) / float(w4) : 0.0f;
                const float y = h4 ? (float(i) - 1.5f) / float(h4) : 0.0f;
                m_offsets[2 * (4 * i + j)] = x;
                m_offsets[2 * (4 * i + j) + 1] = y;
                if (offsets)
                    offsets->setElement(4 * i + j, x, y);
            }
    }

    m_final = new glslProgram("final");
    if (m_kind == FBO_TEXTURE_RECT) {
        glslShader* v = OpenGLShader::instance().getVertexShader((dir + "final.vert").c_str());
        m_final->addShader(v);
        // Gives back the reference that the lookup added; the program keeps the shader.
        refDrop(v);
    } else {
        m_final->addShader(m_vertex.get());
    }
    glslShader* f = OpenGLShader::instance().getFragmentShader((dir + "final.frag").c_str());
    m_final->addShader(f);
    refDrop(f);
    // These units must match the ones run() binds: scene on 0, glow on 1, filtered scene on 2.
    sampler(m_final.get(), "src1", 0);
    sampler(m_final.get(), "src2", 1);
    sampler(m_final.get(), "src3", 2);
    for (const char* name : {"camera", "color"})
        if (Uniform* u = m_final->getUniform(name, GL_FLOAT_VEC4))
            u->oneTimeApply = 1;
    if (Uniform* u = m_final->getUniform("lum", GL_FLOAT))
        u->oneTimeApply = 1;
    m_enabled = true;
    dbgPrintf("Post-render filter built: %s targets for %d x %d", m_kind == FBO_TEXTURE_RECT ? "rectangle" : "2-D", w, h);
}

void PostRenderFilter::resizeTargets()
{
    if (!m_enabled)
        return;
    const int w = oglClientWidth(), h = oglClientHeight();
    // Halving in steps gives the same whole numbers as dividing once: a width of 1366 gives 683,
    // then 341 and 170, just like 1366 / 4 and 1366 / 8.
    const int dw = w / 2, dh = h / 2;
    // Each stage halves the one before it, as the build made them.
    const int sizes[TARGETS][2] = {{dw, dh}, {w / 4, h / 4}, {dw / 2, dh / 2}, {dw / 4, dh / 4}};
    // A texture that already has the right size is left alone.
    auto resize = [](Texture2D* t, int width, int height) {
        if (!t || (t->getTextureWidth() == width && t->getTextureHeight() == height))
            return;
        t->setTextureSize(width, height);
        if (Texture::TextureObject* o = t->textureObject(0))
            o->uploadedSerial = 0;
    };
    resize(m_scene.get(), w, h);
    for (int t = 0; t < TARGETS; ++t) {
        resize(m_targets[t].get(), sizes[t][0], sizes[t][1]);
        // Marked even when its texture kept its size.
        if (m_fbos[t])
            m_fbos[t]->markDirty();
    }
}

void PostRenderFilter::captureScene()
{
    if (!m_scene)
        return;
    // Both the bind and the copy act on the active unit, so it is chosen first.
    oglSelectTextureUnit(0);
    m_scene->apply();
    // Reads the framebuffer that is current for reading, from its lower left corner. The texture
    // must be at least as large as the window, or GL refuses the copy.
    glCopyTexSubImage2D(m_scene->getTextureTarget(), 0, 0, 0, 0, 0, oglClientWidth(), oglClientHeight());
}

// Moves the brightness towards visibility by a share that depends on elapsed time, not on the
// number of frames: 100 ms leaves 0.75^3, about 0.42 of the gap, whether taken as one step or as
// two of 50 ms.
float PostRenderFilter::smoothBrightness(uint32_t now, float visibility)
{
    if (g_lastStep == 0)
        g_lastStep = now;
    // The unsigned difference stays right when the clock wraps. If the clock starts again from a
    // lower value without resetClock(), the difference is huge, k becomes 1 and the brightness
    // jumps straight to visibility.
    const float k = 1.0f - std::pow(kSmoothBase, float(now - g_lastStep) * 0.001f * kSmoothRate);
    m_brightness += (visibility - m_brightness) * k;
    g_lastStep = now;
    return m_brightness;
}

void PostRenderFilter::drawQuad(Texture* sizeOf)
{
    float u = 1.0f, v = 1.0f;
    // Rectangle textures are addressed in texels, not 0..1, so an 800 x 600 source needs corners
    // at 800 and 600.
    if (m_kind == FBO_TEXTURE_RECT && sizeOf) {
        u = float(sizeOf->getTextureWidth());
        v = float(sizeOf->getTextureHeight());
    }
    // With all matrices at identity these corners cover the whole viewport. The top edge takes v
    // because GL textures start at the bottom row.
    const QuadVertex quad[4] = {{-1, 1, 0.001f, 0, 0xFFFFFFFFu, 0xFF000000u, 0, v},
                                {1, 1, 0.001f, 0, 0xFFFFFFFFu, 0xFF000000u, u, v},
                                {1, -1, 0.001f, 0, 0xFFFFFFFFu, 0xFF000000u, u, 0},
                                {-1, -1, 0.001f, 0, 0xFFFFFFFFu, 0xFF000000u, 0, 0}};
    static const uint16_t indices[6] = {0, 1, 3, 1, 2, 3};
    oglDrawIndexedPrimitive(GL_TRIANGLES, OGL_LVERTEX, quad, 4, indices, 6);
}

void PostRenderFilter::pass(FrameBufferObject* fbo, Texture* source, Texture2D* target, glslProgram* program,
                            Texture* sizeOf)
{
    // A skipped stage leaves its target's old contents for the next stage to read.
    if (!fbo || !target || !program)
        return;
    fbo->bind();
    oglSelectTextureUnit(0);
    if (source)
        source->apply();
    // The quad fills the viewport, so the viewport has to match the target, which is smaller than
    // the window.
    oglSetViewport(0, 0, target->getTextureWidth(), target->getTextureHeight());
    program->apply();
    program->applyUniforms();
    drawQuad(sizeOf);
}

void PostRenderFilter::run()
{
    Texture* glow = CFlare::instance()->glowTexture();
    if (!m_enabled || !prefAppPostrenderfilter || !glow)
        return;
    if (!m_ranOnce) {
        m_ranOnce = true;
        dbgPrintf("Post-render filter running");
    }
    // Must come before the passes, which bind framebuffers of their own.
    captureScene();
    oglSelectTextureUnit(0);
    oglDeselectTexture();

    // With blending, alpha test, lighting and depth test off, each quad simply overwrites its
    // target.
    for (int s : kSavedStates) {
        oglPushRenderState(s);
        oglSetRenderState(s, 0);
    }
    float world[16], view[16], projection[16];
    oglCopyMatrix(world, oglGetWorldMatrix());
    oglCopyMatrix(view, oglGetViewMatrix());
    oglCopyMatrix(projection, oglGetProjectionMatrix());
    oglSetWorldMatrix(kIdentity);
    oglSetViewMatrix(kIdentity);
    oglSetProjectionMatrix(kIdentity);

    // Each stage reads the target written just before it and never its own, since sampling a
    // texture while rendering to it is undefined in GL. At 800 x 600 the first target is 400 x
    // 300.
    pass(m_fbos[DOWNSIZE].get(), m_scene.get(), m_targets[DOWNSIZE].get(), m_programs[DOWNSIZE].get(), m_scene.get());
    pass(m_fbos[FILTERX].get(), m_targets[DOWNSIZE].get(), m_targets[FILTERX].get(), m_programs[FILTERX].get(),
         m_targets[DOWNSIZE].get());
    pass(m_fbos[FILTERY].get(), m_targets[FILTERX].get(), m_targets[FILTERY].get(), m_programs[FILTERY].get(),
         m_targets[FILTERX].get());
    smoothBrightness(gmlpFrameTime, CFlare::instance()->sunVisibility());
    const float lum = kBrightnessScale * m_brightness;
    // When skipped, the target keeps an old glow, but lum gives it no visible weight. From full
    // brightness with the sun hidden, the bound is reached after about 3.2 seconds.
    if (!(std::fabs(lum) < kFaintestGlow))
        pass(m_fbos[GLOW].get(), glow, m_targets[GLOW].get(), m_programs[GLOW].get(), glow);

    fboBindDefault();
    oglRestoreViewport();
    if (m_final) {
        oglSelectTextureUnit(0);
        m_scene->apply();
        oglSelectTextureUnit(1);
        if (m_targets[GLOW])
            m_targets[GLOW]->apply();
        oglSelectTextureUnit(2);
        if (m_targets[FILTERY])
            m_targets[FILTERY]->apply();
        oglSelectTextureUnit(0);
        // Values have to be set before applyUniforms() below to count for this frame.
        if (Uniform* c = m_final->findUniform("color"))
            c->setVec4(0, 0, 0, 0);
        if (Uniform* l = m_final->findUniform("lum"))
            l->setFloat(lum);
        m_final->apply();
        m_final->applyUniforms();
        drawQuad(m_scene.get());
    }

    oglUseNoProgram();
    // Counting down leaves unit 0 selected at the end.
    for (int unit = 2; unit >= 0; --unit) {
        oglSelectTextureUnit(unit);
        oglDeselectTexture();
    }
    oglSetProjectionMatrix(projection);
    oglSetViewMatrix(view);
    oglSetWorldMatrix(world);
    for (int s : kSavedStates)
        oglPopRenderState(s);
}
