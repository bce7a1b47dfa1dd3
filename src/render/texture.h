#pragma once
// Counted texture objects: each owns one GL texture per context (only context 0 is used) and
// the images it uploads. Applying a texture creates its GL texture when it has none, binds it on
// the active unit through the device's bind cache and sends its images when they changed.
//
// A texture keeps a reference to each attached image; clearing the image after applying keeps
// the GL texture. Destroying the last reference deletes the GL texture. Main thread only, with
// the GL context current.
#include "core/referenced.h"
#include "render/image.h"

#include <cstdint>
#include <vector>

// Hands out GL texture names and deletes them again; counts the ones alive.
class TextureObjectManager : public Referenced {
public:
    // The process-wide manager, created (and held) on first use.
    static TextureObjectManager* instance();
    uint32_t generate();
    // Deletes the GL texture and forgets it in the device's bind cache.
    void release(uint32_t name);
    int liveCount() const { return m_live; }

private:
    int m_live = 0;
};

class Texture : public Referenced {
public:
    // The GL texture of one context.
    class TextureObject : public Referenced {
    public:
        TextureObject(uint32_t name, uint32_t target) : m_name(name), m_target(target) {}
        uint32_t name() const { return m_name; }
        uint32_t target() const { return m_target; }
        // Deletes the GL texture now (the object stays, naming 0).
        void releaseGL();
        uint64_t uploadedSerial = 0; // serial of the last image set sent (0 none)

    protected:
        ~TextureObject() override;

    private:
        uint32_t m_name;
        uint32_t m_target;
    };

    enum { WRAP_S = 0, WRAP_T = 1, WRAP_R = 2 };
    enum { MIN_FILTER = 0, MAG_FILTER = 1 };

    void setWrap(int which, uint32_t mode);
    uint32_t getWrap(int which) const;
    void setFilter(int which, uint32_t mode);
    uint32_t getFilter(int which) const;

    virtual uint32_t getTextureTarget() const = 0;
    virtual int getTextureWidth() const = 0;
    virtual int getTextureHeight() const = 0;
    // Creates, binds and uploads. False when there is no GL texture afterwards or an image was
    // refused (sizes or formats that don't fit together, a GL error on upload).
    virtual bool apply(int context = 0) = 0;

    // The GL texture of a context, growing the per-context list; null before the first apply.
    TextureObject* textureObject(int context);
    const TextureObject* getTextureObject(int context) const;
    // Deletes the GL textures of every context now.
    void releaseGLObjects();

protected:
    Texture() = default;
    ~Texture() override;

    // The context's object, created when missing; bound on the active unit; parameters set.
    TextureObject* bindForApply(int context);
    void applyParameters(int maxLevel);
    // Sends every level of img to face (GL_TEXTURE_2D, a cube face, ...). False on a GL error.
    static bool uploadImage(uint32_t face, const Image& img, int levels);

    std::vector<RefPtr<TextureObject>> m_objects;
    uint32_t m_wrap[3] = {0x2901, 0x2901, 0x2901}; // GL_REPEAT
    uint32_t m_minFilter = 0x2703;                 // GL_LINEAR_MIPMAP_LINEAR
    uint32_t m_magFilter = 0x2601;                 // GL_LINEAR
    bool m_parametersDirty = true;
};

class Texture2D : public Texture {
public:
    Texture2D() = default;
    void setImage(Image* image);
    Image* getImage() const { return m_image.get(); }
    // Storage without an image (render targets): size and formats used by apply.
    void setTextureSize(int width, int height);
    void setInternalFormat(int32_t format) { m_internalFormat = format; }
    void setSourceFormat(uint32_t pixelFormat) { m_pixelFormat = pixelFormat; }
    void setSourceType(uint32_t dataType) { m_dataType = dataType; }

    uint32_t getTextureTarget() const override;
    int getTextureWidth() const override { return m_width; }
    int getTextureHeight() const override { return m_height; }
    bool apply(int context = 0) override;

protected:
    ~Texture2D() override = default;
    RefPtr<Image> m_image;
    int m_width = 0, m_height = 0;
    int32_t m_internalFormat = 0;
    uint32_t m_pixelFormat = 0x1908; // GL_RGBA
    uint32_t m_dataType = 0x1401;    // GL_UNSIGNED_BYTE
};

// A rectangle texture: level 0 only, sampled by texel coordinates.
class TextureRectangle : public Texture2D {
public:
    uint32_t getTextureTarget() const override;
    bool apply(int context = 0) override;

protected:
    ~TextureRectangle() override = default;
};

// Layers of equal size and format.
class Texture2DArray : public Texture {
public:
    void setTextureDepth(int layers);
    int getTextureDepth() const { return int(m_layers.size()); }
    // Out-of-range layers are ignored.
    void setImage(int layer, Image* image);
    Image* getImage(int layer) const;

    uint32_t getTextureTarget() const override;
    int getTextureWidth() const override { return m_width; }
    int getTextureHeight() const override { return m_height; }
    bool apply(int context = 0) override;

protected:
    ~Texture2DArray() override = default;
    std::vector<RefPtr<Image>> m_layers;
    int m_width = 0, m_height = 0;
};

// Six square faces of equal size and format, in GL's order (+X, -X, +Y, -Y, +Z, -Z).
class TextureCubeMap : public Texture {
public:
    // Faces 0-5; others are ignored.
    void setImage(int face, Image* image);
    Image* getImage(int face) const;

    uint32_t getTextureTarget() const override;
    int getTextureWidth() const override { return m_width; }
    int getTextureHeight() const override { return m_height; }
    bool apply(int context = 0) override;

protected:
    ~TextureCubeMap() override = default;
    RefPtr<Image> m_faces[6];
    int m_width = 0, m_height = 0;
};
