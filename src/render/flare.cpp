#include "render/flare.h"

#include "core/dbg.h"
#include "render/framebuffer.h"
#include "render/ogl_local.h"
#include "render/texture.h"

namespace {

Texture2D* quarterTarget(FboTextureKind kind, int width, int height)
{
    Texture2D* t = fboNewTexture(kind);
    if (!t)
        return nullptr;
    t->setTextureSize(width / 4 > 0 ? width / 4 : 1, height / 4 > 0 ? height / 4 : 1);
    t->setInternalFormat(GL_RGBA8);
    t->setSourceFormat(GL_RGBA);
    t->setSourceType(GL_UNSIGNED_BYTE);
    t->setFilter(Texture::MIN_FILTER, GL_LINEAR);
    t->setFilter(Texture::MAG_FILTER, GL_LINEAR);
    return t;
}

template <class T> void replace(T*& slot, T* value)
{
    refTake(value);
    refDrop(slot);
    slot = value;
}

} // namespace

CFlare* CFlare::instance()
{
    static CFlare flare;
    return &flare;
}

Texture* CFlare::glowTexture() const { return m_glow; }
Texture2D* CFlare::occlusionTexture() const { return m_occlusion; }

void CFlare::setGlowTexture(Texture* texture)
{
    // The flare holds its glow target; the previous one is released.
    refTake(texture);
    refDrop(m_glow);
    m_glow = texture;
}

bool CFlare::loadTextures(const char*)
{
    releaseTargets();
    if (!oglIsDeviceUp())
        return false;
    const bool fbo = GLEW_ARB_framebuffer_object || GLEW_EXT_framebuffer_object;
    if (!fbo || !GLEW_ARB_vertex_program || !GLEW_ARB_fragment_program)
        return false;
    const int w = oglClientWidth(), h = oglClientHeight();
    const FboTextureKind kind = fboChooseTextureKind(w, h);
    if (kind == FBO_TEXTURE_NONE || w <= 0 || h <= 0)
        return false;
    RefPtr<Texture2D> occlusion = quarterTarget(kind, w, h);
    RefPtr<Texture2D> glow = quarterTarget(kind, w, h);
    if (!occlusion || !glow)
        return false;
    RefPtr<FrameBufferObject> occlusionFbo = new FrameBufferObject;
    occlusionFbo->setAttachment(FrameBufferObject::COLOR0, occlusion.get());
    RefPtr<FrameBufferObject> glowFbo = new FrameBufferObject;
    glowFbo->setAttachment(FrameBufferObject::COLOR0, glow.get());
    // No sprites are drawn into the glow yet: it starts, and stays, black.
    if (!glowFbo->bind() || !glowFbo->complete()) {
        fboBindDefault();
        dbgPrintf("Flare glow target incomplete (status 0x%x)", glowFbo->status());
        return false;
    }
    oglSetViewport(0, 0, glow->getTextureWidth(), glow->getTextureHeight());
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fboBindDefault();
    oglRestoreViewport();
    replace(m_occlusion, occlusion.get());
    replace(m_occlusionFbo, occlusionFbo.get());
    replace(m_glowFbo, glowFbo.get());
    setGlowTexture(glow.get());
    return true;
}

void CFlare::releaseTargets()
{
    setGlowTexture(nullptr);
    replace<Texture2D>(m_occlusion, nullptr);
    replace<FrameBufferObject>(m_occlusionFbo, nullptr);
    replace<FrameBufferObject>(m_glowFbo, nullptr);
}

void flareKill() { CFlare::instance()->releaseTargets(); }
