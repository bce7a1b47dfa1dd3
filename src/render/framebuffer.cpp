/*
 * Wraps GL frame buffers and render buffers in counted objects that create their GL side late.
 * Setters just record a change and raise a dirty flag; the next bind() or glName() creates the
 * name if needed and applies the change, so these need a current context while the setters don't.
 * FrameBufferObject::bind pulls in its attachments' storage on the way. Each frame buffer enters a
 * registry when constructed and leaves it when destroyed, which lets fboFreeRegistry release GL
 * names while the objects live on. The rest picks a texture kind the driver can handle and records
 * per context which entry points were loaded.
 */
#include "render/framebuffer.h"

#include "render/ogl_local.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<FrameBufferObject*>& registry()
{
    // Never destroyed: targets held by other modules' statics may be released after this file's
    // statics at exit, and still leave the registry.
    static auto* live = new std::vector<FrameBufferObject*>;
    return *live;
}

GLenum attachPoint(int component)
{
    switch (component) {
    case FrameBufferObject::DEPTH: return GL_DEPTH_ATTACHMENT;
    case FrameBufferObject::STENCIL: return GL_STENCIL_ATTACHMENT;
    // COLOR0 and COLOR0_ALT both end up here and share one GL attachment point.
    default: return GL_COLOR_ATTACHMENT0;
    }
}

} // namespace

// ---------------------------------------------------------------- RenderBuffer

RenderBuffer::RenderBuffer(int width, int height, uint32_t format, int samples, int coverageSamples)
    : m_width(width), m_height(height), m_format(format), m_samples(samples), m_coverage(coverageSamples)
{
}

RenderBuffer::~RenderBuffer() { releaseGL(); }

// Storage is not touched until glName() is next called. A frame buffer that holds this buffer
// calls it just while re-attaching, so it needs markDirty() as well for the new size to take
// effect.
void RenderBuffer::setSize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    m_dirty = true;
}

uint32_t RenderBuffer::glName()
{
    if (!glGenRenderbuffers)
        return 0;
    if (!m_name)
        glGenRenderbuffers(1, &m_name);
    // New storage goes under the same GL name, so a resize doesn't change the name others hold.
    if (m_dirty && m_name) {
        glBindRenderbuffer(GL_RENDERBUFFER, m_name);
        if (m_samples > 0 && glRenderbufferStorageMultisample)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_samples, m_format, m_width, m_height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, m_format, m_width, m_height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        m_dirty = false;
    }
    return m_name;
}

// Without a device the name is simply forgotten, with no GL call. Raising the dirty flag makes the
// next glName() allocate the storage again.
void RenderBuffer::releaseGL()
{
    if (m_name && glDeleteRenderbuffers && oglIsDeviceUp())
        glDeleteRenderbuffers(1, &m_name);
    m_name = 0;
    m_dirty = true;
}

// ---------------------------------------------------------------- FrameBufferObject

FrameBufferObject::FrameBufferObject() { registry().push_back(this); }

FrameBufferObject::~FrameBufferObject()
{
    releaseGL();
    auto& live = registry();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// A slot holds a texture or a render buffer, so setting one clears the other. Null empties the
// slot, and an index out of range is ignored.
void FrameBufferObject::setAttachment(int component, Texture* texture)
{
    if (component < 0 || component >= COMPONENTS)
        return;
    m_attachments[component].buffer = nullptr;
    m_attachments[component].texture = texture;
    m_dirty = true;
}

void FrameBufferObject::setAttachment(int component, RenderBuffer* buffer)
{
    if (component < 0 || component >= COMPONENTS)
        return;
    m_attachments[component].texture = nullptr;
    m_attachments[component].buffer = buffer;
    m_dirty = true;
}

const FrameBufferAttachment* FrameBufferObject::attachment(int component) const
{
    return component >= 0 && component < COMPONENTS ? &m_attachments[component] : nullptr;
}

int FrameBufferObject::attachmentCount() const
{
    return int(std::count_if(std::begin(m_attachments), std::end(m_attachments),
                             [](const FrameBufferAttachment& a) { return !a.empty(); }));
}

// A true result means that a frame buffer is bound, not that it is usable; complete() tells that.
// Attachments and status are refreshed just when something is dirty, so a repeated bind costs one
// GL call.
bool FrameBufferObject::bind()
{
    if (!glGenFramebuffers)
        return false;
    if (!m_name) {
        glGenFramebuffers(1, &m_name);
        m_dirty = true;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_name);
    if (m_dirty) {
        bool colour = false;
        // Colour 0 has two names; the later one wins as it did when set.
        for (int c = 0; c < COMPONENTS; ++c) {
            FrameBufferAttachment& a = m_attachments[c];
            if (c == COLOR0 && !m_attachments[COLOR0_ALT].empty())
                continue;
            GLenum point = attachPoint(c);
            if (a.texture) {
                // Applying allocates the storage; it binds the texture on the active unit.
                a.texture->apply();
                const Texture::TextureObject* t = a.texture->getTextureObject(0);
                glFramebufferTexture2D(GL_FRAMEBUFFER, point, a.texture->getTextureTarget(), t ? t->name() : 0, 0);
                colour |= point == GL_COLOR_ATTACHMENT0;
            } else if (a.buffer) {
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, a.buffer->glName());
                colour |= point == GL_COLOR_ATTACHMENT0;
            } else if (c != COLOR0_ALT) {
                // An empty slot detaches whatever its point held before. COLOR0_ALT is left out
                // because it comes after COLOR0 on the same point, and detaching there would undo
                // the attachment just made.
                glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, 0);
            }
        }
        // Must come before the status check: on desktop GL a draw or read buffer naming a missing
        // attachment can make a depth-only target incomplete.
        glDrawBuffer(colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
        glReadBuffer(colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
        m_status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        m_dirty = false;
    }
    return true;
}

void FrameBufferObject::unbind() { fboBindDefault(); }

void FrameBufferObject::releaseGL()
{
    if (m_name && glDeleteFramebuffers && oglIsDeviceUp())
        glDeleteFramebuffers(1, &m_name);
    m_name = 0;
    m_dirty = true;
}

void fboBindDefault()
{
    if (glBindFramebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(ddpGetDefaultFramebuffer()));
}

// Walking the list directly works because releaseGL doesn't add or remove entries. The objects get
// new GL names at their next bind.
void fboFreeRegistry()
{
    for (FrameBufferObject* f : registry())
        f->releaseGL();
}

int fboLiveCount() { return int(registry().size()); }

namespace {
bool g_forceRectangle;
// A power of two has a single bit set, so clearing the lowest one leaves 0: 8 & 7 is 0, but 6 & 5
// is 4.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }
} // namespace

void fboForceRectangleTextures(bool on) { g_forceRectangle = on; }

// With non-power-of-two support off, 256 x 256 is still 2-D, while 480 x 270 needs a rectangle
// texture, or gets none if the driver lacks those. Rectangle textures are addressed in texels, so
// shaders must sample them differently.
FboTextureKind fboChooseTextureKind(int width, int height)
{
    const bool npot = !g_forceRectangle && GLEW_ARB_texture_non_power_of_two;
    if (npot || (powerOfTwo(width) && powerOfTwo(height)))
        return FBO_TEXTURE_2D;
    if (GLEW_ARB_texture_rectangle)
        return FBO_TEXTURE_RECT;
    return FBO_TEXTURE_NONE;
}

Texture2D* fboNewTexture(FboTextureKind kind)
{
    switch (kind) {
    case FBO_TEXTURE_2D: return new Texture2D;
    case FBO_TEXTURE_RECT: return new TextureRectangle;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------- FBOExtensions

FBOExtensions::FBOExtensions()
{
    // The pointers are read now and not again, so a record made before the GL loader ran counts 0.
    // The support test compares the count with the array's length and follows when an entry is
    // added.
    const void* entryPoints[] = {
        reinterpret_cast<const void*>(glBindRenderbuffer),      reinterpret_cast<const void*>(glGenRenderbuffers),
        reinterpret_cast<const void*>(glDeleteRenderbuffers),   reinterpret_cast<const void*>(glRenderbufferStorage),
        reinterpret_cast<const void*>(glBindFramebuffer),       reinterpret_cast<const void*>(glGenFramebuffers),
        reinterpret_cast<const void*>(glDeleteFramebuffers),    reinterpret_cast<const void*>(glCheckFramebufferStatus),
        reinterpret_cast<const void*>(glFramebufferTexture1D),  reinterpret_cast<const void*>(glFramebufferTexture2D),
        reinterpret_cast<const void*>(glFramebufferTexture3D),  reinterpret_cast<const void*>(glFramebufferRenderbuffer),
        reinterpret_cast<const void*>(glGenerateMipmap),
    };
    for (const void* p : entryPoints)
        m_loaded += p != nullptr;
    const bool offered = GLEW_EXT_framebuffer_object || GLEW_ARB_framebuffer_object;
    m_supported = offered && m_loaded == int(sizeof entryPoints / sizeof entryPoints[0]);
}

// The list owns the records and the caller gets an uncounted pointer. Asking for context 3 first
// makes four slots, of which 0 to 2 stay null until they are requested with create set.
FBOExtensions* fboGetExtensions(unsigned context, bool create)
{
    // Never destroyed, like the registry: read by other modules' statics at exit.
    static auto* records = new std::vector<RefPtr<FBOExtensions>>;
    if (context >= records->size()) {
        if (!create)
            return nullptr;
        records->resize(size_t(context) + 1);
    }
    RefPtr<FBOExtensions>& r = (*records)[context];
    // One made before GL was loaded saw no entry points at all: it is made again.
    if (create && (!r || r->loadedEntryPoints() == 0))
        r = new FBOExtensions;
    return r.get();
}
