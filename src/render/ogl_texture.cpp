// Texture table: 4,608 fixed entries handed out from a first-in first-out free queue.
#include "render/ogl_local.h"

#include "core/dbg.h"
#include "app/pi.h"
#include "platform/plat_thread.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <string>

namespace {

// Hands out integer indices into one texture table, lays out their levels in system memory, sends
// them to GL and recycles the entries. An index leaves the front of the free queue in
// oglAllocTexture, gets sizes, format and zeroed pixels in oglCreateTexture, and reaches GL in
// oglUploadTexture, which drops the system memory unless the entry keeps a copy.
// oglFreeMipTextures counts references down and finally queues the index again. Many entry points
// first ask oglIsTextureLevelValid, whose answer changes as an entry is filled, uploaded and
// freed. The table must be created before an index can be allocated.
OglTexture* g_table;
// Holds zero-based table indices, not ids. A freed index goes to the back, so it is reused only
// after those already waiting.
std::deque<int> g_freeQueue;
PlatMutex* g_tableMutex;
// Keyed by normalised name, so two spellings of one path share a key and the index named last
// wins.
std::map<std::string, int> g_names;
// Bounds for the allocated size in oglCreateTexture: the minimum is where the doubling starts, the
// maximum is where it stops.
int g_minWidth = 1, g_minHeight = 1;
int g_maxWidth = 2048, g_maxHeight = 2048;
bool g_dxt1Rgb, g_dxt1Rgba, g_dxt3, g_dxt5;

std::string normalisedName(const char* name)
{
    std::string s(name ? name : "");
    // toupper is undefined for negative values, hence the cast for bytes above 127. "tex\a.dds"
    // becomes "TEX/A.DDS".
    for (char& c : s)
        c = c == '\\' ? '/' : char(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Checks bounds only, not whether the entry is in use. Before creation and after destruction of
// the table it refuses every index.
bool inTable(int index) { return g_table && index >= 0 && index < OGL_MAX_TEXTURES; }

void freeLevelMemory(OglTexture& t, int level)
{
    delete[] t.pixels[level];
    // Null means "no system copy" to the validity test and the upload, and makes a second call
    // harmless.
    t.pixels[level] = nullptr;
}

// Releases one level: at level 0 also the GL texture (or the loader's texture object).
void releaseLevel(OglTexture& t, int level)
{
    // All levels share one GL texture, so it goes with level 0. oglFreeMipTextures walks downwards
    // to reach this level last.
    if (level == 0 && t.glName) {
        if (t.ownedByTextureObject) {
            loadTextureReleaseEntry(&t);
            t.ownedByTextureObject = 0;
        } else {
            // GL may hand out a deleted name again, so the bind cache has to drop it first.
            oglBindCacheForget(t.glName);
            glDeleteTextures(1, &t.glName);
            t.glName = 0;
        }
    }
    freeLevelMemory(t, level);
    t.loaded[level] = 0;
    t.lastUse = oglFrameTime();
}

void resetEntry(OglTexture& t)
{
    // The assignment below overwrites the pixel pointers, so the memory has to be freed before it.
    // The id survives because it belongs to the table position.
    for (int level = 0; level < OGL_MAX_MIP_LEVELS; ++level)
        freeLevelMemory(t, level);
    int id = t.id;
    t = OglTexture{};
    t.id = id;
}

// System pixels are stored blue first. Any count other than 3 is taken as four bytes per pixel.
GLenum pixelFormatFor(int components) { return components == 3 ? GL_BGR : GL_BGRA; }

// glTexImage2D of one level from its memory; skipped when the component count stands in the
// internal format's place (an entry a loader already sent).
void sendLevel(const OglTexture& t, int level)
{
    // Entries laid out by oglCreateTexture hold a GL enum as format, which never equals their 3 or
    // 4 components, so they are sent.
    if (t.components[level] == t.internalFormat[level])
        return;
    glTexImage2D(GL_TEXTURE_2D, level, t.internalFormat[level], t.allocWidth[level], t.allocHeight[level], 0,
                 pixelFormatFor(t.components[level]), GL_UNSIGNED_BYTE, t.pixels[level]);
}

} // namespace

bool oglTextureTableCreate()
{
    // A second call keeps the live table and its entries and still reports success.
    if (g_table)
        return true;
    g_table = new (std::nothrow) OglTexture[OGL_MAX_TEXTURES]();
    if (!g_table)
        return false;
    g_freeQueue.clear();
    for (int i = 0; i < OGL_MAX_TEXTURES; ++i) {
        // Ids are the index plus one: entry 0 has id 1. oglAllocTexture subtracts the one again,
        // and oglFreeMipTextures checks the relation.
        g_table[i].id = i + 1;
        g_freeQueue.push_back(i);
    }
    g_tableMutex = platMutexCreate();
    return true;
}

void oglTextureTableDestroy()
{
    if (!g_table)
        return;
    for (int i = 0; i < OGL_MAX_TEXTURES; ++i)
        for (int level = 0; level < OGL_MAX_MIP_LEVELS; ++level)
            freeLevelMemory(g_table[i], level);
    delete[] g_table;
    g_table = nullptr;
    g_freeQueue.clear();
    // Clearing alone may leave the queue holding its memory; this asks for it to be given back.
    g_freeQueue.shrink_to_fit();
    if (g_tableMutex) {
        platMutexDestroy(g_tableMutex);
        g_tableMutex = nullptr;
    }
}

bool oglTextureTableExists() { return g_table != nullptr; }

void oglTextureSetMaxSize(int size)
{
    g_maxWidth = g_maxHeight = size;
    // The minimum goes back to 1 as well, so oglSetMinTextureSize has to be called after this
    // function for its value to last.
    g_minWidth = g_minHeight = 1;
}

// The flags are read only while oglCreateTexture chooses a format; entries that already exist keep
// theirs.
void oglTextureSetCompression(bool dxt1Rgb, bool dxt1Rgba, bool dxt3, bool dxt5)
{
    g_dxt1Rgb = dxt1Rgb;
    g_dxt1Rgba = dxt1Rgba;
    g_dxt3 = dxt3;
    g_dxt5 = dxt5;
}

void oglSetMinTextureSize(int size)
{
    // The doubling in oglCreateTexture starts from this value: from 0 it would stay at 0 and never
    // end.
    if (size < 1)
        size = 1;
    g_minWidth = g_minHeight = size;
}

int oglGetFreeTextureCount() { return int(g_freeQueue.size()); }

// Returns an entry that is reserved but not yet valid: its mipCount is 0 until oglCreateTexture
// lays out levels.
int oglAllocTexture()
{
    if (g_freeQueue.empty())
        piAbort("", 0, "Textures exhausted!");
    platMutexLock(g_tableMutex);
    int index = g_freeQueue.front();
    g_freeQueue.pop_front();
    OglTexture& t = g_table[index];
    resetEntry(t);
    // -1 stands for "no map"; the zero left by the reset would point at table entry 0.
    t.normalMap = -1;
    t.specularMap = -1;
    t.glTarget = GL_TEXTURE_2D;
    t.refCount = 1;
    platMutexUnlock(g_tableMutex);
    return t.id - 1;
}

// An index of -1 asks for a new entry; any other must already be valid at level 0 and is laid out
// afresh. Returns the index, or -1 on refusal. The unnamed parameter is ignored.
int oglCreateTexture(int index, int level, int width, int height, int, uint32_t alpha, uint32_t flags)
{
    // The size checks come before the allocation, so a refused request takes nothing from the free
    // queue.
    if (width > g_maxWidth || height > g_maxHeight) {
        dbgPrintf("The requested texture dimensions are not supported");
        return -1;
    }
    if (width < 1 || height < 1 || level < 0 || level >= OGL_MAX_MIP_LEVELS || !g_table)
        return -1;
    if (index == -1)
        index = oglAllocTexture();
    else if (!oglIsTextureLevelValid(index, 0))
        return -1;
    OglTexture& t = g_table[index];

    // With a minimum of 1, a width of 300 doubles up to 512. Width and height grow separately, so
    // the result need not be square.
    int allocW = g_minWidth, allocH = g_minHeight;
    while (allocW < width && allocW < g_maxWidth)
        allocW *= 2;
    while (allocH < height && allocH < g_maxHeight)
        allocH *= 2;

    int components;
    GLint format;
    // A kept copy stays uncompressed. DXT1 holds one bit of alpha, so it is considered only for an
    // alpha value of 1; other non-zero values go on to DXT3, then DXT5.
    if (alpha) {
        components = 4;
        if (flags & CRT_FLAG_KEEPCOPY)
            format = GL_RGBA;
        else if (alpha == 1 && g_dxt1Rgba)
            format = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        else if (g_dxt3)
            format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        else if (g_dxt5)
            format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        else
            format = GL_RGBA;
    } else {
        // Without DXT1 an opaque texture may get an RGBA compressed format, yet its system pixels
        // stay at three bytes and go out as GL_BGR.
        components = 3;
        if (flags & CRT_FLAG_KEEPCOPY)
            format = GL_RGB;
        else if (g_dxt1Rgb)
            format = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
        else if (g_dxt3)
            format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        else if (g_dxt5)
            format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        else
            format = GL_RGB;
    }

    if (flags & CRT_FLAG_HARDWARE) {
        dbgPrintf("CRT_FLAG_HARDWARE not supported in OpenGL version");
        return index;
    }

    t.alpha = alpha;
    t.pixelCopy = int32_t(flags & CRT_FLAG_KEEPCOPY);
    t.lastUse = oglFrameTime();
    t.refCount = 1;
    if ((flags & CRT_FLAG_MIPMAPS) && width != height)
        dbgPrintf("Texture is not square!");

    // A 256 x 256 texture with a minimum of 4 gets seven levels, 256 down to 4; with a minimum of
    // 1 it gets nine.
    int minMip = oglDisplaySettings.minMipDimension < 1 ? 1 : oglDisplaySettings.minMipDimension;
    // An entry holds 12 levels: a longer chain is cut there.
    for (int l = level; l < OGL_MAX_MIP_LEVELS; ++l) {
        t.internalFormat[l] = format;
        t.components[l] = components;
        // An entry that is filled again may still own memory at this level, which would leak when
        // the pointer is replaced.
        freeLevelMemory(t, l);
        // Widening each factor first keeps the product out of int arithmetic. The trailing
        // parentheses zero the pixels.
        t.pixels[l] = new uint8_t[size_t(components) * size_t(allocW) * size_t(allocH)]();
        t.loaded[l] = 0;
        t.width[l] = width;
        t.height[l] = height;
        t.byteSize[l] = width * components * height;
        t.allocWidth[l] = allocW;
        t.allocHeight[l] = allocH;
        // The image covers only part of the allocated size: 300 in 512 gives about 0.586, the
        // factor that takes a 0 to 1 coordinate to the image's edge.
        t.uScale[l] = float(width) / float(allocW);
        t.vScale[l] = float(height) / float(allocH);
        // The count only grows, so laying out a lower level again does not cut off the higher
        // ones.
        if (t.mipCount < l + 1)
            t.mipCount = l + 1;
        if (!(flags & CRT_FLAG_MIPMAPS))
            break;
        if (width == minMip && height == minMip)
            break;
        // Halve while at least 2, so a non-square chain ends on 1 on its short side first.
        if (width >= 2)
            width /= 2;
        if (height >= 2)
            height /= 2;
        if (allocW >= 2)
            allocW /= 2;
        if (allocH >= 2)
            allocH /= 2;
    }
    return index;
}

int oglSetTextureName(int index, const char* name)
{
    if (!oglIsTextureLevelValid(index, 0))
        return 0;
    if (!name || !*name)
        printf("null texture name\n");
    OglTexture& t = g_table[index];
    // Names of 128 bytes or more are cut to fit; the index keeps the name as stored.
    snprintf(t.name, sizeof t.name, "%s", name ? name : "");
    g_names[normalisedName(t.name)] = index;
    return 1;
}

int oglFindTexture(const char* name)
{
    // The query is cut like the stored name; otherwise a name too long for the entry would never
    // match.
    char cut[OGL_TEXTURE_NAME_SIZE];
    snprintf(cut, sizeof cut, "%s", name ? name : "");
    auto it = g_names.find(normalisedName(cut));
    return it == g_names.end() ? -1 : it->second;
}

// Tells whether a level is usable in the entry's present state. The order of cases matters: DDS
// entries first, then those owned by a texture object, then those that need pixels in memory. An
// entry with mipCount 0, fresh or freed, fails for every level.
bool oglIsTextureLevelValid(int index, int level)
{
    if (!inTable(index) || level < 0)
        return false;
    const OglTexture& t = g_table[index];
    if (t.mipCount == 0 || level >= t.mipCount || level >= OGL_MAX_MIP_LEVELS)
        return false;
    if (t.fileKind == OGL_FILE_DDS)
        return !(t.pixelCopy && !t.pixels[level]);
    // A loader's entry keeps its pixels in its texture object's GL texture, alpha or not.
    if (t.ownedByTextureObject && !t.pixelCopy)
        return true;
    if (t.pixelCopy || t.alpha)
        return t.pixels[level] != nullptr;
    // An opaque entry without a kept copy loses its pixels at upload, so a null pointer does not
    // count against it.
    return true;
}

OglTexture* oglGetTexture(int index) { return oglIsTextureLevelValid(index, 0) ? &g_table[index] : nullptr; }

// Checks the range only, so it also returns empty entries and those no longer valid, unlike
// oglGetTexture.
OglTexture* oglGetTextureEntry(int index) { return inTable(index) ? &g_table[index] : nullptr; }

// Either output pointer may be null to skip that axis. On an invalid level both outputs stay
// untouched.
int oglGetTextureScale(int index, int level, float* uScale, float* vScale)
{
    if (!oglIsTextureLevelValid(index, level))
        return 0;
    if (uScale)
        *uScale = g_table[index].uScale[level];
    if (vScale)
        *vScale = g_table[index].vScale[level];
    return 1;
}

// Each success has to be matched by one more oglFreeMipTextures call before the entry is really
// released.
int oglAddTextureRef(int index)
{
    if (!oglIsTextureLevelValid(index, 0))
        return 0;
    ++g_table[index].refCount;
    return 1;
}

int oglInvalidateTextureLevel(int index, int level)
{
    if (!oglIsTextureLevelValid(index, level))
        return 0;
    // Makes the next oglUploadTexture send the level again, which needs its pixels still in
    // memory, as with a kept copy.
    g_table[index].loaded[level] = 0;
    g_table[index].lastUse = oglFrameTime();
    return 1;
}

// Sends the given level and then levels 1 and up in the same call. Returns 1 on success, 0 for DDS
// entries, which it leaves alone, and -1 on failure; some failures are only noted while the
// sending goes on.
int oglUploadTexture(int index, int level)
{
    if (!oglIsTextureLevelValid(index, level))
        return -1;
    OglTexture& t = g_table[index];
    if (t.fileKind == OGL_FILE_DDS)
        return 0;
    if (!t.pixels[level])
        return -1;
    int result = 1;
    if (!t.loaded[level]) {
        if (!t.pixelCopy && t.components[level] != 3 && t.components[level] != 4) {
            t.loaded[level] = 1;
            return 1;
        }
        if (!t.glName)
            glGenTextures(1, &t.glName);
        // A name from glGenTextures becomes a texture object only once it is bound, so the
        // glIsTexture test has to follow the bind.
        oglBindActiveTexture(t.glName, GL_TEXTURE_2D);
        if (!glIsTexture(t.glName)) {
            dbgPrintf("glGenTextures is not supported!");
            result = -1;
        }
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Rows are packed without padding. A 2-pixel row of three components takes 6 bytes, while
        // GL's default alignment of 4 would step 8 and read askew.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Pixel store settings are global GL state; values left by another upload would shift the
        // source address.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        sendLevel(t, level);
        t.loaded[level] = 1;

        bool compressionOffered = GLEW_ARB_texture_compression;
        for (int k = 1; k < t.mipCount; ++k) {
            if (t.loaded[k]) {
                dbgPrintf("Found an active mip level when there shouldn't be one!");
                result = -1;
                continue;
            }
            if (!t.pixels[k]) {
                dbgPrintf("Found an active mip level with a nullptr surface pointer!");
            } else {
                sendLevel(t, k);
            }
            // These values are read back for the debug line only; nothing later depends on them.
            GLint w = 0, h = 0, fmt = 0, compressed = 0, size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_WIDTH, &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_HEIGHT, &h);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_INTERNAL_FORMAT, &fmt);
            if (compressionOffered) {
                glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_COMPRESSED, &compressed);
                // GL gives a compressed size only for an image that is compressed; asking for it
                // otherwise is an error.
                if (compressed)
                    glGetTexLevelParameteriv(GL_TEXTURE_2D, k, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
            } else {
                size = w * h * t.components[k];
            }
            dbgPrintf("Texture mipmap details: Image is %12s, Width: %4d, Height: %4d, Format: 0x%04x, Size: %7d",
                      compressed ? "compressed" : "uncompressed", w, h, unsigned(fmt), size);
            if (!t.pixelCopy)
                freeLevelMemory(t, k);
            t.loaded[k] = 1;
        }
        // Only the levels sent count: a mipmapped filter set on the unit later (the entity states
        // set one for whatever is bound) leaves a texture of one level complete, not black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(1, t.mipCount) - 1);
    }
    if (!t.pixelCopy)
        freeLevelMemory(t, 0);
    t.lastUse = oglFrameTime();
    return result;
}

void oglSelectTextureUnit(int unit) { oglSetActiveTextureUnit(unit); }

int oglSelectTexture(int unit, int index)
{
    if (unit < 0 || unit > 6)
        return 0;
    oglSetActiveTextureUnit(unit);
    // An invalid index means "no texture" and counts as success; 0 is returned only for a bad unit
    // or a failed upload.
    if (!oglIsTextureLevelValid(index, 0)) {
        oglUnbindTexture();
        return 1;
    }
    OglTexture& t = g_table[index];
    oglBindTexture(t.glTarget);
    // Textures reach GL on first selection, and again after oglInvalidateTextureLevel.
    if (!t.loaded[0]) {
        oglUnbindTexture();
        if (oglUploadTexture(index, 0) == -1) {
            dbgPrintf("Textures disabled, unable to load new texture at miplevel");
            return 0;
        }
    }
    // The upload makes its own binds and may create glName, so the unit gets its final binding
    // only after it.
    oglResetTextureBinds();
    oglBindTextureToUnit(unit, t.glName, t.glTarget);
    oglFlushTextureBinds();
    t.lastUse = oglFrameTime();
    return 1;
}

void oglDeselectTexture() { oglUnbindTexture(); }

void oglClearTextureUnits(int firstUnit)
{
    // Before the device starts nothing is bound, and there may be no GL context to ask.
    if (!oglIsDeviceUp())
        return;
    if (firstUnit < 0)
        firstUnit = 0;
    for (int unit = firstUnit; unit <= 6; ++unit) {
        oglSetActiveTextureUnit(unit);
        oglUnbindTexture();
    }
    // Leaves unit 0 active, so that calls which name no unit act on the first one.
    oglSetActiveTextureUnit(0);
}

void oglEnableTextureTarget(uint32_t target) { oglBindTexture(target); }

int32_t oglReleaseTextureLevel(int index, int level)
{
    if (!oglIsTextureLevelValid(index, level))
        return oglFrameTime();
    releaseLevel(g_table[index], level);
    return oglFrameTime();
}

void oglFreeMipTextures(int index)
{
    // Any entry in use is freed, also one whose level memory went with its upload (an alpha
    // texture is no longer "valid" then, yet still holds a GL texture and a table entry).
    if (!inTable(index) || g_table[index].refCount == 0)
        return;
    OglTexture& t = g_table[index];
    if (t.refCount > 1) {
        --t.refCount;
        return;
    }
    if (t.mipCount == 0) {
        dbgPrintf("oglReleaseMipTexture called for empty texture %d", index);
        return;
    }
    for (int level = t.mipCount - 1; level >= 0; --level)
        releaseLevel(t, level);
    // Zero mipCount makes the index invalid at once, and zero refCount turns a second free away
    // before it can queue the index twice.
    t.mipCount = 0;
    t.refCount = 0;
    if (t.id != index + 1)
        dbgMessage(DBG_OLD, 2, "[oglFreeMipTextures] Texture ID mismatch. THIS IS BAD!");
    g_freeQueue.push_back(index);
    // More queued indices than table entries means that some index is queued twice.
    if (g_freeQueue.size() > size_t(OGL_MAX_TEXTURES))
        dbgMessage(DBG_OLD, 2, "[oglFreeMipTextures] free texture size exceeds numtextures!");
    oglBindActiveTexture(0, t.glTarget);
}

bool oglIsTextureSizeSupported(int width, int height)
{
    if (GLEW_ARB_texture_non_power_of_two)
        return true;
    // v & (v - 1) clears the lowest set bit: 256 & 255 is 0, while 300 & 299 is 296.
    auto pow2 = [](int v) { return (v & (v - 1)) == 0; };
    return pow2(width) && pow2(height);
}
