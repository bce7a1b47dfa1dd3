// Texture loading: image files into table entries owned by texture objects, cached by base name,
// with the theme suffix and in-place theme reloads.
#include "render/loadtexture.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "nurl/dms.h"
#include "render/ogl_local.h"

#include <cctype>
#include <cstring>
#include <map>

namespace {

// Suffix for coming loads. Entries made by loadTexture record the value in force at that moment,
// and a reload compares the two to find out which are out of date.
std::string g_themeSuffix;
// Texture objects by table index; created on first use, freed by loadTextureKill. Not a static
// object: nothing may touch GL from the destructors that run at exit.
std::map<int, RefPtr<Texture>>* g_objects;

// For code that is about to add an object. Look-ups go through mapped instead, which never creates
// the map.
std::map<int, RefPtr<Texture>>& objects()
{
    if (!g_objects)
        g_objects = new std::map<int, RefPtr<Texture>>();
    return *g_objects;
}

Texture* mapped(int index)
{
    if (!g_objects)
        return nullptr;
    // find is used because operator[] would insert a null object for an unknown index, which the
    // loops over the map would then dereference. The pointer returned is borrowed from the map.
    auto it = g_objects->find(index);
    return it == g_objects->end() ? nullptr : it->second.get();
}

// base = text before the last ".", ext = "." and the rest; without "." ext is ".".
void splitName(const std::string& name, std::string* base, std::string* ext)
{
    // Only the last dot counts: "gfx/wall.v2.dds" splits into "gfx/wall.v2" and ".dds".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        *base = name;
        *ext = ".";
    } else {
        base->assign(name.data(), dot);
        ext->assign(name.data() + dot, name.size() - dot);
    }
}

// Uses the same tests in the same order as loadTextureReadImage, so the recorded kind agrees with
// the reader that was chosen. Change both together.
int fileKindOf(const std::string& name)
{
    if (name.find(".dds") != std::string::npos)
        return OGL_FILE_DDS;
    if (name.find(".tga") != std::string::npos)
        return OGL_FILE_TGA;
    if (name.find(".bmp") != std::string::npos)
        return OGL_FILE_BMP;
    return OGL_FILE_OTHER;
}

// Makes names comparable: "gfx\wall" and "GFX/Wall" both become "GFX/WALL". The name is first cut
// to what a buffer of OGL_TEXTURE_NAME_SIZE holds, so names that differ only beyond that length
// count as equal.
std::string normalised(const char* name)
{
    char cut[OGL_TEXTURE_NAME_SIZE];
    snprintf(cut, sizeof cut, "%s", name);
    std::string s(cut);
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which plain char can give for non-ASCII letters.
    for (char& c : s)
        c = c == '\\' ? '/' : char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// The valid entry loaded under this base. The name index keeps names of freed entries, so the
// entry found must still carry the name.
int cachedIndex(const std::string& base)
{
    int index = oglFindTexture(base.c_str());
    if (index < 0 || !oglIsTextureLevelValid(index, 0))
        return -1;
    // Both sides are normalised, so a difference in case or slashes alone does not cause a second
    // load.
    return normalised(oglGetTextureEntry(index)->name) == normalised(base.c_str()) ? index : -1;
}

uint32_t wrapFromFlags(int flags)
{
    // The first match wins when several bits are set: 0x300 gives GL_CLAMP.
    if (flags & LOADTEX_CLAMP)
        return GL_CLAMP;
    if (flags & LOADTEX_CLAMP_TO_EDGE)
        return GL_CLAMP_TO_EDGE;
    if (flags & LOADTEX_CLAMP_TO_BORDER)
        return GL_CLAMP_TO_BORDER;
    return GL_REPEAT;
}

// 0 means that there is no GL texture; the loaders test for it after apply and treat it as a
// failed load.
uint32_t glNameOf(Texture& texture)
{
    const Texture::TextureObject* object = texture.getTextureObject(0);
    return object ? object->name() : 0;
}

// The level-0 pixels into the entry's own memory (pixel-copy flag set).
void keepPixelCopy(OglTexture& t, const Image& img)
{
    // With mip levels present, the first offset serves as the length of level 0. The cut to
    // totalBytes keeps the memcpy inside the image.
    size_t size = img.mipmapOffsets().empty() ? img.byteSize() : img.mipmapOffsets()[0];
    if (size > img.totalBytes())
        size = img.totalBytes();
    // A reload comes here with the earlier copy still in place, so that is freed first; for a
    // fresh entry the pointer may be null, which delete[] accepts.
    delete[] t.pixels[0];
    t.pixels[0] = new uint8_t[size ? size : 1]();
    memcpy(t.pixels[0], img.data(), size);
    t.pixelCopy = 1;
}

// Sizes, formats and the texture's GL name into level 0 of an entry.
void fillLevelZero(OglTexture& t, Texture& texture, const Image* img, int components)
{
    // The GL name written below is only a copy: the texture belongs to the Texture object in the
    // map, and this flag marks the entry accordingly.
    t.ownedByTextureObject = 1;
    t.glName = glNameOf(texture);
    t.glTarget = texture.getTextureTarget();
    t.width[0] = t.allocWidth[0] = texture.getTextureWidth();
    t.height[0] = t.allocHeight[0] = texture.getTextureHeight();
    t.components[0] = components;
    // Layered textures pass no image, and their format and byte size fields are left as they were.
    if (img) {
        t.internalFormat[0] = int32_t(img->pixelFormat());
        t.byteSize[0] = int32_t(img->byteSize());
    }
    // The allocated size equals the image size, so texture coordinates need no scaling.
    t.uScale[0] = t.vScale[0] = 1.0f;
    t.alpha = components == 4 ? 1 : 0;
    t.loaded[0] = 1;
    t.lastUse = oglFrameTime();
}

// Mip levels recorded for an image: the length of its offset list when above 1, cut to what an
// entry holds.
int mipCountOf(const Image& img)
{
    size_t n = img.mipmapOffsets().size();
    if (n <= 1)
        return 1;
    return n > size_t(OGL_MAX_MIP_LEVELS) ? OGL_MAX_MIP_LEVELS : int(n);
}

// Takes an entry for an applied texture; -1 (texture dropped by the caller) when none.
int takeEntry()
{
    if (!oglTextureTableExists())
        return -1;
    return oglAllocTexture();
}

// Shared path of loadTextureWithParams and loadTextureRectangle.
int loadWithParams(const std::string& name, Texture2D* fresh, uint32_t wrapS, uint32_t wrapT, uint32_t minFilter,
                   uint32_t magFilter, int flags)
{
    // Takes hold of the new object at once, so that every early return, a cache hit included, also
    // frees it.
    RefPtr<Texture2D> texture(fresh);
    if (!oglTextureTableExists())
        return -1;
    oglSelectTextureUnit(0);
    std::string base, ext;
    splitName(name, &base, &ext);
    int cached = cachedIndex(base);
    // A hit returns the entry as it was first loaded: the file is not read and the wrap, filter
    // and flag arguments of this call have no effect on it.
    if (cached >= 0) {
        oglAddTextureRef(cached);
        return cached;
    }
    RefPtr<Image> img(loadTextureReadImage(name, flags, 0));
    if (!img)
        return -1;
    img->setFileName(name);
    texture->setWrap(Texture::WRAP_S, wrapS);
    texture->setWrap(Texture::WRAP_T, wrapT);
    texture->setFilter(Texture::MIN_FILTER, minFilter);
    texture->setFilter(Texture::MAG_FILTER, magFilter);
    texture->setImage(img.get());
    if (!texture->apply(0) || !glNameOf(*texture))
        return -1;
    // The entry is taken only once the GL texture exists, so a failed read or upload has no table
    // entry to undo.
    int index = takeEntry();
    if (index < 0)
        return -1;
    OglTexture& t = *oglGetTextureEntry(index);
    t.fileKind = fileKindOf(name);
    t.mipCount = 1;
    fillLevelZero(t, *texture, img.get(), Image::components(img->pixelFormat()));
    oglSetTextureName(index, base.c_str());
    // The map now holds a reference of its own, which keeps the texture alive after the local
    // pointer goes.
    objects()[index] = texture.get();
    if (flags & LOADTEX_KEEP_COPY)
        keepPixelCopy(t, *img);
    // The upload is done and a requested copy has been made, so the texture object need not hold
    // the source pixels any longer.
    texture->setImage(nullptr);
    dbgPrintf("[loadTexture] %s texture created", name.c_str());
    return index;
}

// Shared path of loadTextureArray and loadTextureCube: the texture has its layers set.
int finishLayered(const std::string& entryName, Texture* texture)
{
    // On failure nothing has been entered in the map, and the caller's own pointer still owns the
    // texture. The caller also drops the layer images afterwards, whatever the result.
    oglSelectTextureUnit(0);
    if (!texture->apply(0) || !glNameOf(*texture))
        return -1;
    int index = takeEntry();
    if (index < 0)
        return -1;
    OglTexture& t = *oglGetTextureEntry(index);
    t.fileKind = OGL_FILE_OTHER;
    t.mipCount = 1;
    fillLevelZero(t, *texture, nullptr, 0);
    t.alpha = 0;
    oglSetTextureName(index, entryName.c_str());
    objects()[index] = texture;
    return index;
}

} // namespace

Image* loadTextureReadImage(const std::string& file, int flags, int param)
{
    Image* raw = nullptr;
    if (file.find(".dds") != std::string::npos)
        raw = ReadDDSFile(file.c_str());
    else if (file.find(".tga") != std::string::npos)
        raw = ReadTGAFile(file.c_str());
    else if (file.find(".bmp") != std::string::npos)
        raw = ReadBMPFile(file.c_str(), uint32_t(param));
    RefPtr<Image> img(raw);
    // An image without pixels counts as a failed read; the counted pointer deletes it on return.
    if (!img || !img->hasData())
        return nullptr;
    if (flags & LOADTEX_FLIP_VERTICAL)
        img->flipVertical();
    if (flags & LOADTEX_FLIP_HORIZONTAL)
        img->flipHorizontal();
    if (!img->hasData())
        return nullptr;
    // The local pointer holds the only counted reference. release stops it from deleting the
    // image, and unrefNoDelete takes the count back to zero, so the caller's RefPtr becomes the
    // first holder. Store the result in one at once, otherwise the image leaks.
    Image* out = img.release();
    out->unrefNoDelete();
    return out;
}

// The cache is asked with the plain base before the theme is considered. With "_xmas" set,
// "gfx/wall.tga" may be read from "gfx/wall_xmas.tga" but is entered as "gfx/wall". A later load
// of that name therefore finds the same entry, even if the suffix has changed since; swapping the
// picture is left to reloadThemedTextures.
int loadTexture(const std::string& name, int flags, int param)
{
    if (!oglTextureTableExists())
        return -1;
    std::string base, ext;
    splitName(name, &base, &ext);
    int cached = cachedIndex(base);
    if (cached >= 0) {
        oglAddTextureRef(cached);
        return cached;
    }
    std::string file = name;
    if (!g_themeSuffix.empty() && fsExistsJoined(base.c_str(), g_themeSuffix.c_str(), ext.c_str()))
        file = base + g_themeSuffix + ext;
    // A missing file gives -1 without a log line, unlike a file that exists but cannot be read.
    // loadTextureAnyExtension relies on being able to probe names this way.
    if (!fsExists(file.c_str()))
        return -1;
    RefPtr<Image> img(loadTextureReadImage(file, flags, param));
    if (!img) {
        dmsLog("loadtexture", 0, DMS_WARNING, "Error while loading image file: %s", file.c_str());
        return -1;
    }
    img->setFileName(file);
    oglSelectTextureUnit(0);
    RefPtr<Texture2D> texture(new Texture2D);
    texture->setImage(img.get());
    uint32_t wrap = wrapFromFlags(flags);
    texture->setWrap(Texture::WRAP_S, wrap);
    texture->setWrap(Texture::WRAP_T, wrap);
    if (!texture->apply(0) || !glNameOf(*texture))
        return -1;
    int index = takeEntry();
    if (index < 0)
        return -1;
    OglTexture& t = *oglGetTextureEntry(index);
    t.fileKind = fileKindOf(name);
    t.mipCount = mipCountOf(*img);
    fillLevelZero(t, *texture, img.get(), Image::components(img->sourcePixelFormat()));
    // The suffix, flags and parameter are kept so that loadTextureReload can tell whether the
    // entry is out of date and read the variant with the same flips and colour key. The suffix is
    // recorded even when no variant was found and the plain file was used.
    t.themeSuffix = g_themeSuffix;
    t.loadFlags = uint32_t(flags);
    t.loadParam = uint32_t(param);
    oglSetTextureName(index, base.c_str());
    objects()[index] = texture.get();
    if (flags & LOADTEX_KEEP_COPY)
        keepPixelCopy(t, *img);
    texture->setImage(nullptr);
    dbgPrintf("[loadTexture] %s texture created", name.c_str());
    return index;
}

int loadTextureByName(const std::string& name, int flags, int param) { return loadTexture(name, flags, param); }

int loadTextureByCStr(const char* name, int param, int flags) { return name ? loadTexture(name, flags, param) : -1; }

// Differs from loadTexture in the cache key: the variant gets an entry of its own as "wall_xmas",
// beside any "wall". loadTexture then tries the suffix once more ("wall_xmas_xmas.tga") and falls
// back to the name given here.
int loadTextureThemed(const std::string& name, int flags)
{
    std::string base, ext;
    splitName(name, &base, &ext);
    if (fsExistsJoined(base.c_str(), g_themeSuffix.c_str(), ext.c_str()))
        return loadTextureByName(base + g_themeSuffix + ext, flags, 0);
    return loadTextureByName(name, flags, 0);
}

int loadTextureWithParams(const std::string& name, uint32_t wrapS, uint32_t wrapT, uint32_t minFilter,
                          uint32_t magFilter, int flags)
{
    return loadWithParams(name, new Texture2D, wrapS, wrapT, minFilter, magFilter, flags);
}

int loadTextureRectangle(const std::string& name, uint32_t wrapS, uint32_t wrapT, uint32_t minFilter,
                         uint32_t magFilter, int flags)
{
    // TextureRectangle passes as a Texture2D here, so it derives from it; loadTextureReload and
    // loadTextureGet2D have to tell the two apart for that reason.
    return loadWithParams(name, new TextureRectangle, wrapS, wrapT, minFilter, magFilter, flags);
}

int loadTextureArray(const std::string& entryName, const std::vector<std::string>& files, uint32_t wrapS,
                     uint32_t wrapT, uint32_t minFilter, uint32_t magFilter)
{
    if (!oglTextureTableExists() || files.empty())
        return -1;
    oglSelectTextureUnit(0);
    RefPtr<Texture2DArray> texture(new Texture2DArray);
    // The number of layers is set before the first layer is filled in.
    texture->setTextureDepth(int(files.size()));
    for (size_t i = 0; i < files.size(); ++i) {
        RefPtr<Image> img(loadTextureReadImage(files[i], 0, 0));
        // One unreadable file gives up the whole array. No table entry has been taken yet, and the
        // local pointer frees the texture with the layers set so far.
        if (!img)
            return -1;
        img->setFileName(files[i]);
        texture->setImage(int(i), img.get());
    }
    texture->setWrap(Texture::WRAP_S, wrapS);
    texture->setWrap(Texture::WRAP_T, wrapT);
    texture->setFilter(Texture::MIN_FILTER, minFilter);
    texture->setFilter(Texture::MAG_FILTER, magFilter);
    int index = finishLayered(entryName, texture.get());
    // Runs after success and failure alike; the local pointer keeps the texture valid even when
    // finishLayered did not put it in the map.
    for (size_t i = 0; i < files.size(); ++i)
        texture->setImage(int(i), nullptr);
    return index;
}

int loadTextureCube(const std::string& entryName, const std::vector<std::string>& files, uint32_t wrapS,
                    uint32_t wrapT, uint32_t magFilter, uint32_t minFilter)
{
    // A cube needs all six faces.
    if (!oglTextureTableExists() || files.size() != 6)
        return -1;
    oglSelectTextureUnit(0);
    // Works like the array loader: files[i] becomes image i, and one unreadable face ends the load
    // before an entry is taken.
    RefPtr<TextureCubeMap> texture(new TextureCubeMap);
    for (size_t i = 0; i < files.size(); ++i) {
        RefPtr<Image> img(loadTextureReadImage(files[i], 0, 0));
        if (!img)
            return -1;
        img->setFileName(files[i]);
        texture->setImage(int(i), img.get());
    }
    texture->setWrap(Texture::WRAP_S, wrapS);
    texture->setWrap(Texture::WRAP_T, wrapT);
    texture->setFilter(Texture::MIN_FILTER, minFilter);
    texture->setFilter(Texture::MAG_FILTER, magFilter);
    int index = finishLayered(entryName, texture.get());
    for (int i = 0; i < 6; ++i)
        texture->setImage(i, nullptr);
    return index;
}

int loadTextureAnyExtension(const std::string& name, uint32_t, int flags)
{
    int index = loadTexture(name, flags, 0);
    // Other extensions are tried only when the named file is missing. A file that exists but fails
    // to load gives -1 and is not replaced by a sibling.
    if (index >= 0 || fsExists(name.c_str()))
        return index;
    std::string base, ext;
    splitName(name, &base, &ext);
    // The order decides when several files exist: for a missing "wall.bmp", "wall.dds" is
    // preferred to "wall.tga". The first file found settles the result, even if it then fails to
    // load.
    for (const char* other : {".dds", ".tga", ".bmp"}) {
        if (ext == other)
            continue;
        std::string candidate = base + other;
        if (fsExists(candidate.c_str()))
            return loadTexture(candidate, flags, 0);
    }
    return -1;
}

// Puts the new picture into the Texture object already mapped, so both the table index and
// pointers to that object stay good. Nothing is written to the entry until the upload has
// succeeded.
int loadTextureReload(int index, OglTexture* entry)
{
    if (!entry)
        return -1;
    const char* ext = entry->fileKind == OGL_FILE_DDS ? ".dds" : entry->fileKind == OGL_FILE_TGA ? ".tga" : ".bmp";
    // When the variant is missing the entry keeps its old suffix, so it still counts as out of
    // date and is looked at again on the next reload.
    if (!fsExistsJoined(entry->name, g_themeSuffix.c_str(), ext) || entry->themeSuffix == g_themeSuffix)
        return 0;
    std::string file = std::string(entry->name) + g_themeSuffix + ext;
    RefPtr<Image> img(loadTextureReadImage(file, int(entry->loadFlags), int(entry->loadParam)));
    if (!img)
        return -1;
    img->setFileName(file);
    oglSelectTextureUnit(0);
    Texture2D* texture = dynamic_cast<Texture2D*>(mapped(index));
    // A rectangle would pass the first cast as well, so it is excluded by a second one; arrays and
    // cubes fail the first.
    if (!texture || dynamic_cast<TextureRectangle*>(texture))
        return -1;
    RefPtr<Texture2D> hold(texture);
    texture->setImage(img.get());
    // On failure the new image is dropped again and the entry keeps its old suffix, so a later
    // reload tries once more.
    if (!texture->apply(0) || !glNameOf(*texture)) {
        texture->setImage(nullptr);
        return -1;
    }
    // The variant may differ in size or format from the old picture, so the level-0 fields are all
    // derived again.
    fillLevelZero(*entry, *texture, img.get(), Image::components(img->sourcePixelFormat()));
    entry->themeSuffix = g_themeSuffix;
    if (entry->loadFlags & LOADTEX_KEEP_COPY)
        keepPixelCopy(*entry, *img);
    texture->setImage(nullptr);
    dbgPrintf("[loadTexture] %s texture reloaded", entry->name);
    return index;
}

// Affects coming loads only; textures already loaded change when reloadThemedTextures is called
// afterwards.
void setTextureThemeSuffix(std::string suffix) { g_themeSuffix = std::move(suffix); }

std::string getTextureThemeSuffix() { return g_themeSuffix; }

void reloadThemedTextures()
{
    if (!g_objects)
        return;
    // loadTextureReload finds the object with mapped and neither adds nor removes map entries,
    // which keeps this iteration valid. Its result is ignored, so one failure does not stop the
    // others.
    for (auto& [index, texture] : *g_objects) {
        OglTexture* entry = oglGetTexture(index);
        if (entry && entry->themeSuffix != g_themeSuffix)
            loadTextureReload(index, entry);
    }
}

void loadTextureReleaseEntry(OglTexture* entry)
{
    // Entry ids are one above the table index: id 5 is index 4.
    if (entry)
        loadTextureReleaseIndex(entry->id - 1);
}

void loadTextureReleaseIndex(int index)
{
    // Gives up only the map's reference; a RefPtr held elsewhere keeps the object alive. An index
    // that is not mapped is ignored.
    if (g_objects)
        g_objects->erase(index);
}

// Call it while the GL context is still current, since it releases GL objects.
void loadTextureKill()
{
    if (!g_objects)
        return;
    for (auto& [index, texture] : *g_objects) {
        OglTexture* entry = oglGetTexture(index);
        if (!entry)
            continue;
        texture->releaseGLObjects();
        // The GL texture has just been released, so the table must not go on using its name.
        entry->glName = 0;
    }
    delete g_objects;
    // Back to null, so that look-ups find nothing and a later load starts a fresh map.
    g_objects = nullptr;
}

Texture2D* loadTextureGet2D(int index)
{
    Texture* t = mapped(index);
    // The target is tested because a cast to Texture2D would let rectangle textures through as
    // well.
    return t && t->getTextureTarget() == GL_TEXTURE_2D ? static_cast<Texture2D*>(t) : nullptr;
}

TextureRectangle* loadTextureGetRectangle(int index) { return dynamic_cast<TextureRectangle*>(mapped(index)); }

Texture2DArray* loadTextureGetArray(int index) { return dynamic_cast<Texture2DArray*>(mapped(index)); }

TextureCubeMap* loadTextureGetCube(int index) { return dynamic_cast<TextureCubeMap*>(mapped(index)); }

uint32_t loadTextureGetGLName(int index)
{
    Texture* t = mapped(index);
    return t ? glNameOf(*t) : 0;
}

int loadTextureMappedCount() { return g_objects ? int(g_objects->size()) : 0; }
