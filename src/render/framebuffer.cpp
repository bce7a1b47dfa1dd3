#include "render/framebuffer.h"

#include "render/ogl_local.h"

FrameBufferObject::~FrameBufferObject()
{
    if (m_fbo && glDeleteFramebuffers)
        glDeleteFramebuffers(1, &m_fbo);
}

void FrameBufferObject::setAttachment(int component, const FrameBufferAttachment& attachment)
{
    m_attachments[component] = attachment;
    m_dirty = true;
}

bool FrameBufferObject::bind()
{
    if (!glGenFramebuffers)
        return false;
    if (!m_fbo)
        glGenFramebuffers(1, &m_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
    if (m_dirty) {
        m_dirty = false;
        bool colour = false;
        for (auto& [component, a] : m_attachments) {
            if (!a.texture)
                continue;
            const Texture::TextureObject* object = a.texture->getTextureObject(0);
            if (!object || !object->name()) {
                a.texture->apply(0);
                object = a.texture->getTextureObject(0);
            }
            GLenum point = component == DEPTH_BUFFER ? GL_DEPTH_ATTACHMENT : GLenum(GL_COLOR_ATTACHMENT0 + component - 1);
            colour |= component != DEPTH_BUFFER;
            glFramebufferTexture2D(GL_FRAMEBUFFER, point, a.texture->getTextureTarget(), object ? object->name() : 0,
                                   a.level);
        }
        if (!colour) {
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
        } else {
            glDrawBuffer(GL_COLOR_ATTACHMENT0);
            glReadBuffer(GL_COLOR_ATTACHMENT0);
        }
    }
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void FrameBufferObject::unbind()
{
    if (!glBindFramebuffer)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
}
