#pragma once
// Frame buffer objects with texture or render-buffer attachments. A target with only a depth
// attachment draws no colour (draw and read buffer GL_NONE). GL objects are made on first
// bind, so a target can be described before the context exists. Every live frame buffer is in
// the device's registry; fboFreeRegistry deletes their GL objects at shutdown. Main thread only.
#include "core/referenced.h"
#include "render/texture.h"

#include <cstdint>

class RenderBuffer : public Referenced {
public:
    // samples 0: single-sampled storage.
    RenderBuffer(int width, int height, uint32_t format, int samples = 0, int coverageSamples = 0);
    ~RenderBuffer() override;
    int width() const { return m_width; }
    int height() const { return m_height; }
    uint32_t format() const { return m_format; }
    int samples() const { return m_samples; }
    void setSize(int width, int height);
    // The GL render buffer with its storage, made when missing or resized; 0 on failure.
    uint32_t glName();
    void releaseGL();

private:
    int m_width, m_height;
    uint32_t m_format;
    int m_samples, m_coverage;
    uint32_t m_name = 0;
    bool m_dirty = true;
};

// One attachment: a texture (2-D at level 0 or rectangle) or a render buffer; both counted.
struct FrameBufferAttachment {
    RefPtr<Texture> texture;
    RefPtr<RenderBuffer> buffer;
    bool empty() const { return !texture && !buffer; }
};

class FrameBufferObject : public Referenced {
public:
    enum Component : int { DEPTH = 0, STENCIL = 1, COLOR0 = 2, COLOR0_ALT = 3, COMPONENTS = 4 };

    FrameBufferObject();
    ~FrameBufferObject() override;

    void setAttachment(int component, Texture* texture);
    void setAttachment(int component, RenderBuffer* buffer);
    const FrameBufferAttachment* attachment(int component) const;
    int attachmentCount() const;
    // Makes the GL frame buffer when missing, (re)attaches what changed and binds it for drawing
    // and reading. A colour-less target gets draw and read buffer GL_NONE. False without GL
    // frame buffers.
    bool bind();
    // Attachments changed size: attach again at the next bind.
    void markDirty() { m_dirty = true; }
    // GL_FRAMEBUFFER_COMPLETE or the status GL gave at the last bind; 0 before.
    uint32_t status() const { return m_status; }
    // The last bind made a complete frame buffer (GL_FRAMEBUFFER_COMPLETE).
    bool complete() const { return m_status == 0x8CD5; }
    // Binds the window's frame buffer again; its draw and read buffers are its own.
    void unbind();
    uint32_t glName() const { return m_name; }
    void releaseGL();

private:
    FrameBufferAttachment m_attachments[COMPONENTS];
    uint32_t m_name = 0;
    uint32_t m_status = 0;
    bool m_dirty = true;
};

// Binds the window's frame buffer (ddpGetDefaultFramebuffer).
void fboBindDefault();
// Deletes the GL objects of every live frame buffer (device shutdown); the objects stay.
void fboFreeRegistry();
int fboLiveCount();

// Texture kind of window-sized targets: 2-D when non-power-of-two textures are offered or both
// sizes are powers of two, else rectangle when offered, else none.
enum FboTextureKind : int { FBO_TEXTURE_NONE = 0, FBO_TEXTURE_2D = 1, FBO_TEXTURE_RECT = 2 };
FboTextureKind fboChooseTextureKind(int width, int height);
// Test switch: behave as a driver without non-power-of-two textures.
void fboForceRectangleTextures(bool on);
// A new, uncounted 2-D or rectangle texture of that kind (null for none).
Texture2D* fboNewTexture(FboTextureKind kind);

// The frame-buffer entry points of one GL context, read when the record is made.
class FBOExtensions : public Referenced {
public:
    FBOExtensions();
    // GL_EXT_framebuffer_object (or its ARB form, the same entry points in a core context) is
    // offered and all thirteen entry points below were loaded.
    bool supported() const { return m_supported; }
    int loadedEntryPoints() const { return m_loaded; }

private:
    bool m_supported = false;
    int m_loaded = 0;
};
// The record of a context; made on demand when create is set, else null until then.
FBOExtensions* fboGetExtensions(unsigned context, bool create);
