// Device start-up and shutdown.
#include "render/ogl_local.h"

#include "core/dbg.h"
#include "app/gmlp.h"
#include "platform/plat_msgbox.h"
#include "world/ob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

OglDisplaySettings oglDisplaySettings;

namespace {

OglCaps g_caps;
// Set as the last step of oglInit and cleared at the end of oglKill, which reads it to decide
// whether GL may still be called.
bool g_up;

// Failure texts of start-up outlive the throw.
char g_versionText[128];

// Throws the pointer, not a copy, so the text needs static storage: a literal or g_versionText.
// oglStartDevice catches it as const char*.
[[noreturn]] void fail(const char* text) { throw text; }

int glInteger(GLenum pname)
{
    // Starts at 0 because a query that GL rejects leaves the variable untouched.
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

const char* formatName(GLint format)
{
    switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return "DXT1 - RGB ";
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return "DXT1 - RGBA";
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return "DXT3 - RGBA";
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return "DXT5 - RGBA";
    default: return "Unknown!";
    }
}

// Logs the driver's compressed formats and notes which S3TC ones are among them. The flags are
// cleared first because the loop only ever sets them, and a second start would otherwise inherit
// the earlier answers.
void readCompressedFormats()
{
    g_caps.dxt1Rgb = g_caps.dxt1Rgba = g_caps.dxt3 = g_caps.dxt5 = false;
    if (GLEW_ARB_texture_compression && GLEW_EXT_texture_compression_s3tc) {
        int count = glInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
        dbgPrintf("Number of compressed texture formats supported: %d", count);
        if (count > 0) {
            std::vector<GLint> formats;
            try {
                formats.resize(size_t(count));
            } catch (const std::bad_alloc&) {
                fail("Out of memory for compressed textures");
            }
            // The driver writes as many values as the count it reported, so the vector must
            // already have that size.
            glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
            for (int k = 0; k < count; ++k) {
                GLint f = formats[size_t(k)];
                g_caps.dxt1Rgb |= f == GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
                g_caps.dxt1Rgba |= f == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
                g_caps.dxt3 |= f == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
                g_caps.dxt5 |= f == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
                dbgPrintf(" Format %d: %s (0x%08x)", k, formatName(f), unsigned(f));
            }
        }
    }
    // Outside the condition on purpose: without the extensions the texture code is still told that
    // all four formats are absent.
    oglTextureSetCompression(g_caps.dxt1Rgb, g_caps.dxt1Rgba, g_caps.dxt3, g_caps.dxt5);
}

} // namespace

// atoi stops at the first character that isn't a digit, so "2.1.0 build" gives 2 and 1, and "3"
// gives 3 and 0. Text that starts with a word gives major 0, which oglInit rejects. Both outputs
// are set even for a null string.
void oglParseVersion(const char* version, int* major, int* minor)
{
    *major = 0;
    *minor = 0;
    if (!version)
        return;
    *major = atoi(version);
    if (const char* dot = strchr(version, '.'))
        *minor = atoi(dot + 1);
}

const OglCaps& oglGetCaps() { return g_caps; }
bool oglIsDeviceUp() { return g_up; }

// Brings the device up in dependent steps: caches, tables, driver facts, default states, then
// g_up. A failure leaves by a throw, never by a return value, and skips everything after it.
int oglInit()
{
    // The caches are reset before any state is set. Setters skip a value equal to the cached one,
    // so an entry left from an earlier context would keep the new context from receiving it.
    oglClientArraysForget();
    oglBindCacheReset();
    oglMatricesReset();
    oglRenderStatesInit();

    if (!oglTextureTableCreate())
        fail("Out of memory for textures");
    if (!oglMaterialTableCreate())
        fail("Out of memory for materials");

    if (const GLubyte* vendor = glGetString(GL_VENDOR))
        dbgPrintf("Vendor:    %s", reinterpret_cast<const char*>(vendor));
    // Prepared before the query because both a missing version string and one that is too low
    // report this text.
    snprintf(g_versionText, sizeof g_versionText, "OpenGL drivers %u.%u or higher are required", 1u, 1u);
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version)
        fail(g_versionText);
    dbgPrintf("Version:   %s", version);
    oglParseVersion(version, &g_caps.versionMajor, &g_caps.versionMinor);
    dbgPrintf("OpenGL version: %d.%d", g_caps.versionMajor, g_caps.versionMinor);
    // 1.1 passes by its minor number, 2.0 by its major number alone, and 1.0 fails.
    if (!(g_caps.versionMajor > 1 || (g_caps.versionMajor == 1 && g_caps.versionMinor >= 1)))
        fail(g_versionText);

    if (const GLubyte* rendererText = glGetString(GL_RENDERER)) {
        const char* renderer = reinterpret_cast<const char*>(rendererText);
        dbgPrintf("Renderer:  %s", renderer);
        // "GDI Generic" is the software renderer Windows supplies when no vendor driver is
        // installed. The player is only warned; start-up goes on.
        if (strstr(renderer, "GDI Generic"))
            platMessageBox("Video initialization error", "OpenGL drivers may need to be updated. Click ok to continue",
                           PLAT_MB_ICONWARNING);
    }

    g_caps.maxLights = glInteger(GL_MAX_LIGHTS);
    // The table is sized by the driver's limit, so the limit has to be read first.
    if (!oglLightTableCreate(g_caps.maxLights))
        fail("Out of memory for lights");

    g_caps.maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    oglTextureSetMaxSize(g_caps.maxTextureSize);

    oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CCW);
    oglSetRenderState(oglRENDERSTATE_FILLMODE, GL_FILL);
    // Taken from the settings as they stand now; a different depth function must be stored there
    // before the device starts.
    oglSetRenderState(oglRENDERSTATE_ZFUNC, oglDisplaySettings.depthFunc);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_SHADEMODE, GL_SMOOTH);
    oglSetRenderState(oglRENDERSTATE_TEXTUREPERSPECTIVE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);

    // Unit 0 is made active first because oglUnbindTexture below works on the active unit.
    oglSetActiveTextureUnit(0);
    if (oglGetTextureStageState(0, oglTEXSTAGE_ENVMODE) != GL_MODULATE)
        oglSetTextureStageState(0, oglTEXSTAGE_ENVMODE, GL_MODULATE);
    glHint(GL_FOG_HINT, GL_FASTEST);
    oglUnbindTexture();
    oglSetRenderState(oglRENDERSTATE_COLOR, 0xFFFFFFFF);

    glEnable(GL_POLYGON_OFFSET_FILL);
    // Offset is left disabled with zero factor and units, so enabling it later without giving
    // values shifts nothing.
    glPolygonOffset(0, 0);
    glDisable(GL_POLYGON_OFFSET_FILL);

    oglResizeClientArea(oglClientWidth(), oglClientHeight());

    bool imaging = GLEW_ARB_imaging;
    // With GL_ARB_imaging each mask gains four bits: nine become thirteen for the source, eight
    // become twelve for the destination.
    oglDisplaySettings.srcBlendCaps = imaging ? 0x1FFF : 0x1FF;
    oglDisplaySettings.dstBlendCaps = imaging ? 0xFFF : 0xFF;
    // Stored after the resize above, which sets up a projection and so may write these planes
    // itself.
    oglDisplaySettings.nearPlane = 1.0f;
    oglDisplaySettings.farPlane = 1000000.0f;

    // Specular light is added after texturing, so a dark texture doesn't dim the highlights.
    // oglKill puts the single-colour mode back.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);

    readCompressedFormats();

    g_caps.maxTextureUnits = glInteger(GL_MAX_TEXTURE_UNITS);
    dbgMessage(DBG_OLD, 2, "[oglInit] Max Texture Units: %d", g_caps.maxTextureUnits);

    oglSetBlendDefaults(oglDisplaySettings.srcBlend, oglDisplaySettings.dstBlend);
    oglSetAlphaDefaults(GL_GREATER, 0.0f);
    oglRenderBucketsReset();
    oglSetModelViewIdentity();
    // Last, so that a throw from any step above never marks the device as up.
    g_up = true;
    dbgPrintf("Completed oglInit");
    return 1;
}

// The text must not be null, since it is appended to a std::string.
void oglInitErrorBox(const char* text)
{
    dbgMessage(DBG_RENDER, 1, "Error during OpenGL Initialization: %s", text);
    std::string message = "The game was unable to initialize the video display: ";
    message += text;
    message += "\nPlease check your video card configuration and try again.";
    platMessageBox("Video initialization error", message.c_str(), PLAT_MB_ICONWARNING);
}

// Turns whatever oglInit throws into one text for the error box. The normal return of oglInit
// carries no news, so its result is ignored.
int oglStartDevice()
{
    const char* failure = nullptr;
    std::string what;
    // Passes false because the buffer's name belonged to an earlier context: it is forgotten, not
    // deleted in the new one.
    oglReleaseStreamBuffer(false);
    try {
        oglInit();
    } catch (const std::exception& e) {
        // Copied into a string that outlives the handler, because the exception object and its
        // text are gone by the time the error box is shown.
        what = e.what();
        failure = what.c_str();
    } catch (const char* text) {
        failure = text;
    } catch (...) {
        failure = "[unknown error]";
    }
    if (failure) {
        oglInitErrorBox(failure);
        return 0;
    }
    return 1;
}

// Takes the device down while the context is still current: reports first, then buffers, lights
// and materials, and textures before the table that holds them. g_up falls last because earlier
// steps read it.
void oglKill()
{
    oglReportRenderBuckets();
    oglReportRenderIndexBuckets();
    if (g_up)
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    // The buffer is deleted in GL only when the device came up; otherwise its name is just
    // dropped.
    oglReleaseStreamBuffer(g_up);
    oglLightTableDestroy();
    oglMaterialTableDestroy();
    dbgPrintf("Texture memory (before free): total = %d, free = %d, in use = %d", 0, 0, 0);
    loadTextureKill();
    // The table test keeps the loop from touching entries when start-up failed before creating the
    // table, or after an earlier oglKill.
    for (int i = 0; oglTextureTableExists() && i < OGL_MAX_TEXTURES; ++i) {
        OglTexture* t = oglGetTextureEntry(i);
        if (t->refCount != 0) {
            // Forces the next call to drop the last reference. An entry still held five times
            // would otherwise go to four and keep its GL texture.
            t->refCount = 1;
            oglFreeMipTextures(i);
        }
    }
    dbgPrintf("Texture memory (after free): total = %d, free = %d, in use = %d", 0, 0, 0);
    oglTextureTableDestroy();
    obFreeRenderStats();
    g_up = false;
}

// ---------------------------------------------------------------- frame services

int32_t oglFrameTime() { return int32_t(gmlpFrameTime); }

// Asks three sources in turn and takes the first positive width: the display layer, the device's
// own viewport, then GL itself. oglInit relies on this for its first resize.
int oglClientWidth()
{
    if (ddpGetWidth() > 0)
        return ddpGetWidth();
    int w = 0;
    oglGetViewport(nullptr, nullptr, &w, nullptr, nullptr, nullptr);
    if (w <= 0) {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        // GL_VIEWPORT returns x, y, width, height, so the width is element 2.
        w = v[2];
    }
    return w;
}

// Same order of sources as oglClientWidth; the last one needs a current GL context.
int oglClientHeight()
{
    if (ddpGetHeight() > 0)
        return ddpGetHeight();
    int h = 0;
    oglGetViewport(nullptr, nullptr, nullptr, &h, nullptr, nullptr);
    if (h <= 0) {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        h = v[3];
    }
    return h;
}

int oglFramesPresented() { return ddpGetFrameCount(); }

// ---------------------------------------------------------------- later parts of the device

bool oglEndFrame() { return true; }
void oglClearShaderQueue() {}

