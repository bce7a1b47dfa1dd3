#pragma once
// Counted frame buffer objects drawing into textures. Component 0 is the depth buffer (a
// depth-only object draws no colour), 1 and up the colour buffers 0 and up. The GL object is
// made on the first bind, attaching each texture (applied first when it has no GL texture).
// Main thread only, GL context current.
#include "core/referenced.h"
#include "render/texture.h"

#include <cstdint>
#include <map>

struct FrameBufferAttachment {
    RefPtr<Texture> texture;
    int level = 0;
};

class FrameBufferObject : public Referenced {
public:
    enum : int { DEPTH_BUFFER = 0, COLOR_BUFFER0 = 1 };

    void setAttachment(int component, const FrameBufferAttachment& attachment);
    // Draws into the object from now on; false when GL reports it incomplete.
    bool bind();
    // Back to the window's frame buffer (draw and read buffer GL_BACK again after a depth-only
    // object).
    void unbind();
    uint32_t glName() const { return m_fbo; }

protected:
    ~FrameBufferObject() override;

private:
    std::map<int, FrameBufferAttachment> m_attachments;
    uint32_t m_fbo = 0;
    bool m_dirty = true;
};
