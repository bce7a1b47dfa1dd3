// Counted texture objects over GL textures: 2-D, rectangle, 2-D array and cube map.
#include "render/texture.h"

#include "render/ogl_local.h"

#include <algorithm>
#include <iterator>

namespace {

// GL errors raised before an upload are not the upload's.
void drainGLErrors()
{
    // glGetError hands back one recorded error per call, hence the loop. The limit ends it even if
    // the calls keep returning errors, as can happen without a usable context.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void bindOnActiveUnit(GLuint name, GLenum target)
{
    // While a pass has locked the bind cache, bind directly: the upload needs the texture bound.
    if (oglTextureBindLock)
        glBindTexture(target, name);
    else
        oglBindActiveTexture(name, target);
}

// Level counts are left out on purpose of the comparison: checkLayers settles on the smallest one.
// Everything compared here is later read from the first image alone and applied to all of them.
bool sameLayout(const Image& a, const Image& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.pixelFormat() == b.pixelFormat() &&
           a.internalFormat() == b.internalFormat() && a.dataType() == b.dataType() && a.packing() == b.packing();
}

// Layers or faces that can form one texture: all present with pixels, equal layouts.
bool checkLayers(const RefPtr<Image>* images, size_t count, int* levels)
{
    if (count == 0)
        return false;
    *levels = 1 << 30;
    for (size_t i = 0; i < count; ++i) {
        const Image* img = images[i].get();
        // The null test comes first, so images[0] is known to exist by the time it is
        // dereferenced, also in the first round.
        if (!img || !img->hasData() || !sameLayout(*img, *images[0]))
            return false;
        *levels = std::min(*levels, img->levelCount());
    }
    return true;
}

// One level of every layer, one after the other; empty when a layer is short of bytes.
std::vector<uint8_t> gatherLevel(const RefPtr<Image>* images, size_t count, int level, size_t bytes)
{
    std::vector<uint8_t> out;
    out.reserve(bytes * count);
    for (size_t i = 0; i < count; ++i) {
        const Image& img = *images[i];
        // Checked before the copy, so a short layer is never read past its end. The caller takes
        // the empty result as failure, which also covers a level size of 0.
        if (img.levelBytes(level) < bytes)
            return {};
        const uint8_t* p = img.data() + img.levelOffset(level);
        out.insert(out.end(), p, p + bytes);
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- manager and objects

TextureObjectManager* TextureObjectManager::instance()
{
    // Never destroyed: a texture released late in the exit sequence still finds it.
    static TextureObjectManager* manager = [] {
        // The extra reference keeps the count from falling to zero when other holders let go of
        // theirs.
        auto* m = new TextureObjectManager;
        m->ref();
        return m;
    }();
    return manager;
}

uint32_t TextureObjectManager::generate()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name)
        ++m_live;
    return name;
}

void TextureObjectManager::release(uint32_t name)
{
    if (!name)
        return;
    // GL may hand a deleted name out again. If the bind cache still held it, binding the new
    // texture could be skipped as already done.
    oglBindCacheForget(name);
    GLuint n = name;
    glDeleteTextures(1, &n);
    --m_live;
}

Texture::TextureObject::~TextureObject() { releaseGL(); }

// Clearing the name makes a second call harmless, so the destructor can run after an explicit
// release. A serial of 0 means that nothing has been uploaded.
void Texture::TextureObject::releaseGL()
{
    if (m_name)
        TextureObjectManager::instance()->release(m_name);
    m_name = 0;
    uploadedSerial = 0;
}

// ---------------------------------------------------------------- Texture

Texture::~Texture() { releaseGLObjects(); }

// Only records the value; GL sees it at the next apply, which checks the dirty flag. Filters work
// the same way.
void Texture::setWrap(int which, uint32_t mode)
{
    if (which < 0 || which > 2)
        return;
    m_wrap[which] = mode;
    m_parametersDirty = true;
}

uint32_t Texture::getWrap(int which) const { return which >= 0 && which <= 2 ? m_wrap[which] : 0; }

void Texture::setFilter(int which, uint32_t mode)
{
    if (which == MIN_FILTER)
        m_minFilter = mode;
    else if (which == MAG_FILTER)
        m_magFilter = mode;
    else
        return;
    m_parametersDirty = true;
}

uint32_t Texture::getFilter(int which) const
{
    return which == MIN_FILTER ? m_minFilter : which == MAG_FILTER ? m_magFilter : 0;
}

// Grows the table up to the context index but creates no object, so the result is null until
// bindForApply has filled the slot. The const getter below looks up without growing.
Texture::TextureObject* Texture::textureObject(int context)
{
    if (context < 0)
        return nullptr;
    if (size_t(context) >= m_objects.size())
        m_objects.resize(size_t(context) + 1);
    return m_objects[size_t(context)].get();
}

const Texture::TextureObject* Texture::getTextureObject(int context) const
{
    return context >= 0 && size_t(context) < m_objects.size() ? m_objects[size_t(context)].get() : nullptr;
}

void Texture::releaseGLObjects()
{
    // The GL names are given back explicitly because another reference could keep an object alive
    // after the table is cleared.
    for (auto& object : m_objects)
        if (object)
            object->releaseGL();
    m_objects.clear();
}

// First step of each apply: makes sure that the context has a GL texture and leaves it bound,
// since the parameter and upload calls act on the bound texture. Null means a negative context or
// that GL gave no name.
Texture::TextureObject* Texture::bindForApply(int context)
{
    if (context < 0)
        return nullptr;
    // Called for its side effect: the table must be long enough before the slot is referenced.
    textureObject(context);
    RefPtr<TextureObject>& slot = m_objects[size_t(context)];
    if (!slot || !slot->name()) {
        uint32_t name = TextureObjectManager::instance()->generate();
        if (!name)
            return nullptr;
        slot = new TextureObject(name, getTextureTarget());
        // A new GL texture starts with GL's default wrap and filter modes, so ours must be sent
        // even if nobody changed them.
        m_parametersDirty = true;
    }
    bindOnActiveUnit(slot->name(), slot->target());
    return slot.get();
}

// Needs the texture bound. A maxLevel of -1 leaves GL's level limit alone, for calls where only
// wrap or filter modes changed.
void Texture::applyParameters(int maxLevel)
{
    GLenum target = getTextureTarget();
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(m_wrap[WRAP_S]));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(m_wrap[WRAP_T]));
    if (target == GL_TEXTURE_CUBE_MAP)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(m_wrap[WRAP_R]));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(m_minFilter));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(m_magFilter));
    // The levels sent are all there is: a partial chain is still a complete texture.
    if (maxLevel >= 0)
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, maxLevel);
    m_parametersDirty = false;
}

// Sends the levels to one target, which is a cube face or the texture target itself. A false
// result can leave earlier levels already replaced, so callers record the serial only on success.
bool Texture::uploadImage(uint32_t face, const Image& img, int levels)
{
    // Unpack settings are shared GL state that other uploads may have changed. Alignment sets the
    // row stride GL reads: three RGB byte pixels take 9 bytes, but 12 at an alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(img.packing()));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    drainGLErrors();
    for (int k = 0; k < levels; ++k) {
        int w = img.levelWidth(k), h = img.levelHeight(k);
        size_t need = Image::levelSize(w, h, img.pixelFormat(), img.dataType(), img.packing());
        // GL reads as many bytes as the size and format imply, whatever the buffer holds, so a
        // short level has to be stopped here.
        if (need == 0 || img.levelBytes(k) < need)
            return false;
        const uint8_t* p = img.data() + img.levelOffset(k);
        if (img.isCompressed())
            glCompressedTexImage2D(face, k, img.pixelFormat(), w, h, 0, GLsizei(need), p);
        else
            glTexImage2D(face, k, img.internalFormat(), w, h, 0, img.pixelFormat(), img.dataType(), p);
    }
    return glGetError() == GL_NO_ERROR;
}

// ---------------------------------------------------------------- Texture2D

void Texture2D::setImage(Image* image)
{
    // Nothing is uploaded yet; apply notices the new serial. An image without pixels leaves the
    // size as it was.
    m_image = image;
    if (image && image->hasData()) {
        m_width = image->width();
        m_height = image->height();
    }
}

void Texture2D::setTextureSize(int width, int height)
{
    // Takes effect in apply when there is no image and nothing has been uploaded yet.
    m_width = width;
    m_height = height;
}

uint32_t Texture2D::getTextureTarget() const { return GL_TEXTURE_2D; }

// With an image, uploads when its serial differs from the one last sent. Without one, allocates
// empty storage once. Otherwise only changed parameters are sent, and the texture ends up bound.
bool Texture2D::apply(int context)
{
    TextureObject* object = bindForApply(context);
    if (!object)
        return false;
    GLenum target = getTextureTarget();
    if (m_image) {
        if (!m_image->hasData())
            return false;
        if (object->uploadedSerial != m_image->serial()) {
            // TextureRectangle reuses this method with its own target, which has a single level.
            int levels = target == GL_TEXTURE_2D ? m_image->levelCount() : 1;
            applyParameters(levels - 1);
            if (!uploadImage(target, *m_image, levels))
                return false;
            // Set only after success, so a failed upload is tried again at the next apply.
            object->uploadedSerial = m_image->serial();
            m_width = m_image->width();
            m_height = m_image->height();
            return true;
        }
    } else if (object->uploadedSerial == 0 && m_width > 0 && m_height > 0) {
        // Storage only.
        applyParameters(0);
        drainGLErrors();
        GLint internal = m_internalFormat ? m_internalFormat : GL_RGBA8;
        glTexImage2D(target, 0, internal, m_width, m_height, 0, m_pixelFormat, m_dataType, nullptr);
        if (glGetError() != GL_NO_ERROR)
            return false;
        // Non-zero, so the storage is not allocated a second time, and an image attached later is
        // uploaded as long as its serial is not this value.
        object->uploadedSerial = ~uint64_t(0);
        return true;
    }
    if (m_parametersDirty)
        applyParameters(-1);
    return true;
}

// ---------------------------------------------------------------- TextureRectangle

uint32_t TextureRectangle::getTextureTarget() const { return GL_TEXTURE_RECTANGLE; }

// The replaced modes are written back to the members, so the getters report them from then on. A
// mipmapped minifying filter becomes GL_LINEAR.
bool TextureRectangle::apply(int context)
{
    // Rectangles have no mip levels and no repeat: ask GL only for what it can do.
    for (uint32_t& wrap : m_wrap)
        if (wrap == GL_REPEAT || wrap == GL_MIRRORED_REPEAT)
            wrap = GL_CLAMP_TO_EDGE;
    if (m_minFilter != GL_NEAREST && m_minFilter != GL_LINEAR)
        m_minFilter = GL_LINEAR;
    // Refused before the base method creates or binds anything, since GL takes no compressed data
    // for rectangle textures.
    if (m_image && m_image->isCompressed())
        return false;
    return Texture2D::apply(context);
}

// ---------------------------------------------------------------- Texture2DArray

void Texture2DArray::setTextureDepth(int layers) { m_layers.resize(size_t(std::max(layers, 0))); }

void Texture2DArray::setImage(int layer, Image* image)
{
    if (layer < 0 || size_t(layer) >= m_layers.size())
        return;
    m_layers[size_t(layer)] = image;
    // Layer 0 alone sets the reported size; apply demands that the others match it.
    if (layer == 0 && image && image->hasData()) {
        m_width = image->width();
        m_height = image->height();
    }
}

Image* Texture2DArray::getImage(int layer) const
{
    return layer >= 0 && size_t(layer) < m_layers.size() ? m_layers[size_t(layer)].get() : nullptr;
}

uint32_t Texture2DArray::getTextureTarget() const { return GL_TEXTURE_2D_ARRAY; }

// All layers go up together: a change to any one of them changes the combined serial and sends the
// whole array again. A single empty layer among filled ones makes the call fail.
bool Texture2DArray::apply(int context)
{
    bool hasImages = std::any_of(m_layers.begin(), m_layers.end(), [](const RefPtr<Image>& i) { return bool(i); });
    int levels = 0;
    // Check before any GL object exists: unequal layers are refused, not handed to GL.
    if (hasImages && !checkLayers(m_layers.data(), m_layers.size(), &levels))
        return false;
    TextureObject* object = bindForApply(context);
    if (!object)
        return false;
    // Also the case of zero layers. The texture is bound and the call succeeds although no storage
    // has been set up.
    if (!hasImages) {
        if (m_parametersDirty)
            applyParameters(-1);
        return true;
    }
    uint64_t serial = 0;
    // Multiplying before adding makes the order count: serials 1 and 2 give 1000005, swapped they
    // give 2000007, so exchanging two layers is noticed. checkLayers has already ruled out null
    // layers.
    for (const auto& layer : m_layers)
        serial = serial * 1000003u + layer->serial();
    if (object->uploadedSerial == serial) {
        if (m_parametersDirty)
            applyParameters(-1);
        return true;
    }
    // Its sizes and formats stand for every layer because checkLayers found the layouts equal.
    const Image& first = *m_layers[0];
    applyParameters(levels - 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, GLint(first.packing()));
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    drainGLErrors();
    GLsizei depth = GLsizei(m_layers.size());
    for (int k = 0; k < levels; ++k) {
        int w = first.levelWidth(k), h = first.levelHeight(k);
        size_t bytes = Image::levelSize(w, h, first.pixelFormat(), first.dataType(), first.packing());
        // glTexImage3D takes all layers of a level from one pointer, so the separate images are
        // first joined into one block.
        std::vector<uint8_t> block = gatherLevel(m_layers.data(), m_layers.size(), k, bytes);
        if (block.empty())
            return false;
        if (first.isCompressed())
            glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, k, first.pixelFormat(), w, h, depth, 0, GLsizei(block.size()),
                                   block.data());
        else
            glTexImage3D(GL_TEXTURE_2D_ARRAY, k, first.internalFormat(), w, h, depth, 0, first.pixelFormat(),
                         first.dataType(), block.data());
    }
    if (glGetError() != GL_NO_ERROR)
        return false;
    // Reached only when every level went through; after a failure the old serial stays and the
    // next apply sends everything again.
    object->uploadedSerial = serial;
    m_width = first.width();
    m_height = first.height();
    return true;
}

// ---------------------------------------------------------------- TextureCubeMap

void TextureCubeMap::setImage(int face, Image* image)
{
    if (face < 0 || face > 5)
        return;
    m_faces[face] = image;
    // As with arrays, the first image sets the size, and apply holds the other faces to it.
    if (face == 0 && image && image->hasData()) {
        m_width = image->width();
        m_height = image->height();
    }
}

Image* TextureCubeMap::getImage(int face) const { return face >= 0 && face <= 5 ? m_faces[face].get() : nullptr; }

uint32_t TextureCubeMap::getTextureTarget() const { return GL_TEXTURE_CUBE_MAP; }

bool TextureCubeMap::apply(int context)
{
    bool hasImages = std::any_of(std::begin(m_faces), std::end(m_faces), [](const RefPtr<Image>& i) { return bool(i); });
    int levels = 0;
    // GL requires square cube faces. Testing face 0 is enough once checkLayers has found all six
    // present and equal in layout; the short circuit also keeps a null face 0 from being
    // dereferenced.
    if (hasImages && (!checkLayers(m_faces, 6, &levels) || m_faces[0]->width() != m_faces[0]->height()))
        return false;
    TextureObject* object = bindForApply(context);
    if (!object)
        return false;
    if (!hasImages) {
        // Faces detached after their upload: the GL texture stays as it was.
        if (m_parametersDirty)
            applyParameters(-1);
        // Unlike the array, a cube map that never had faces reports failure here.
        return object->uploadedSerial != 0;
    }
    uint64_t serial = 0;
    // Mixed by position as for array layers, so swapping two faces triggers an upload.
    for (const auto& face : m_faces)
        serial = serial * 1000003u + face->serial();
    if (object->uploadedSerial == serial) {
        if (m_parametersDirty)
            applyParameters(-1);
        return true;
    }
    applyParameters(levels - 1);
    // The six face targets are consecutive GL constants starting at positive X, so the index into
    // m_faces follows GL's face order. Stopping at a failed face keeps the old serial, and the
    // next apply sends all six again.
    for (int i = 0; i < 6; ++i)
        if (!uploadImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + GLenum(i), *m_faces[i], levels))
            return false;
    object->uploadedSerial = serial;
    m_width = m_faces[0]->width();
    m_height = m_faces[0]->height();
    return true;
}
