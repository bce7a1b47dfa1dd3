#pragma once
// An off-screen colour and depth target of a fixed size: drawn into between begin and end, then
// sampled through its colour texture. The GL objects are made at the first begin, so a target can
// be described before the context exists. Main thread only, GL context current.
#include "core/referenced.h"
#include "render/framebuffer.h"

#include <cstdint>

class oglRenderTarget : public Referenced {
public:
    // channels 3 or 4; internalFormat a GL colour format (GL_RGBA); the depth is 24-bit.
    oglRenderTarget(int width, int height, int channels, uint32_t internalFormat);
    ~oglRenderTarget() override;

    // Binds the target for drawing with the viewport over all of it; with clear, colour opaque
    // black and depth 1 over the whole target (write masks and scissor left as they were). False when GL has no frame buffers or the target is incomplete (then the
    // window's frame buffer is bound again).
    bool begin(bool clear);
    // Projection in target pixels, origin at the lower left; model-view identity.
    void pixelProjection();
    // The window's frame buffer again.
    void end();
    // The colour texture's GL name; 0 before the first begin.
    uint32_t colorTexture() const;
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    int m_width, m_height;
    RefPtr<Texture2D> m_colour;
    RefPtr<RenderBuffer> m_depth;
    RefPtr<FrameBufferObject> m_fbo;
};
