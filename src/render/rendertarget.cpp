// Off-screen targets over the frame buffer objects.
#include "render/rendertarget.h"

#include "core/dbg.h"

#include <GL/glew.h>

// Sizes below 1 become 1, so 0 x 480 gives a 1 x 480 target. Colour and depth share the clamped
// size, which begin also uses for the viewport.
oglRenderTarget::oglRenderTarget(int width, int height, int channels, uint32_t internalFormat)
    : m_width(width > 0 ? width : 1), m_height(height > 0 ? height : 1)
{
    m_colour = fboNewTexture(FBO_TEXTURE_2D);
    m_colour->setTextureSize(m_width, m_height);
    m_colour->setInternalFormat(int32_t(internalFormat));
    m_colour->setSourceFormat(channels == 3 ? GL_RGB : GL_RGBA);
    // GL_LINEAR reads no mipmaps, so the base level alone is enough for sampling.
    m_colour->setFilter(Texture::MIN_FILTER, GL_LINEAR);
    m_colour->setFilter(Texture::MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear samples at one border from mixing in texels of the opposite border.
    m_colour->setWrap(Texture::WRAP_S, GL_CLAMP_TO_EDGE);
    m_colour->setWrap(Texture::WRAP_T, GL_CLAMP_TO_EDGE);
    m_depth = new RenderBuffer(m_width, m_height, GL_DEPTH_COMPONENT24);
    m_fbo = new FrameBufferObject;
    m_fbo->setAttachment(FrameBufferObject::COLOR0, m_colour.get());
    m_fbo->setAttachment(FrameBufferObject::DEPTH, m_depth.get());
}

oglRenderTarget::~oglRenderTarget() = default;

bool oglRenderTarget::begin(bool clear)
{
    if (!m_fbo->bind())
        return false;
    if (!m_fbo->complete()) {
        // One flag serves all targets: the first incomplete one is logged, later failures just
        // return false, so a failure repeated each frame doesn't flood the log.
        static bool told = false;
        if (!told)
            dbgPrintf("Render target %dx%d incomplete (status 0x%x)", m_width, m_height, m_fbo->status());
        told = true;
        // The bind above succeeded, so the window's buffer has to come back before failure is
        // reported; the caller needs no end then.
        fboBindDefault();
        return false;
    }
    glViewport(0, 0, m_width, m_height);
    if (clear) {
        // All of it, whatever masks and scissor the caller left on; those stay as they were.
        GLboolean depthMask = GL_TRUE, colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Unlike the masks and the scissor test, these two clear values stay set after the call.
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(depthMask);
        glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
    }
    return true;
}

void oglRenderTarget::pixelProjection()
{
    // glOrtho multiplies the current matrix, hence the identity first. Both matrices are
    // overwritten without a push, and model-view stays the current mode.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, m_width, 0, m_height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void oglRenderTarget::end() { fboBindDefault(); }

uint32_t oglRenderTarget::colorTexture() const
{
    const Texture::TextureObject* t = m_colour->getTextureObject(0);
    return t ? t->name() : 0;
}
