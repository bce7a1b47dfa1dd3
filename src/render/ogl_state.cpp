// Render states and texture-stage states through their value caches, with push, pop and locks.
#include "render/ogl_local.h"

#include "core/dbg.h"

#include <cmath>
#include <cstring>

// The values that the programs see beside GL's own state: colour, lighting switch and fog switch.
// applyRenderState updates them with the matching GL call, and oglRenderStatesInit replaces these
// starting values with what the cache holds.
OglStateUniforms oglStateUniforms = {{1, 1, 1, 1}, 1, 1};

namespace {

// About 1/255, turning a colour byte into 0 to 1: byte 128 becomes about 0.502.
constexpr float kByteToFloat = 0.003921569f;

// The value last set or read back for each state, as the caller gave it and not as GL received it.
// oglSetRenderState compares against it to skip repeated sets.
uint32_t g_states[OGL_RENDERSTATE_COUNT];
// One slot per state, not a stack.
uint32_t g_pushed[OGL_RENDERSTATE_COUNT];
int32_t g_locks[OGL_RENDERSTATE_COUNT];
// Stage values per texture unit; 0xFFFFFFFF means not set since oglRenderStatesInit.
uint32_t g_stages[OGL_TEXSTAGE_UNITS][OGL_TEXSTAGE_COUNT];
// glBlendFunc and glAlphaFunc take two values at once while the render states change one at a
// time, so the other half is remembered here.
GLenum g_srcBlend = GL_SRC_ALPHA, g_dstBlend = GL_ONE_MINUS_SRC_ALPHA;
GLenum g_alphaFunc = GL_GREATER;
float g_alphaRef;

bool validState(int state) { return state >= 0 && state < OGL_RENDERSTATE_COUNT; }

void enableIf(GLenum cap, bool on)
{
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// Fog distances and density travel through the integer state value as raw float bits: 0x3F800000
// is 1.0. A numeric cast would give 1065353216 instead.
float bitsAsFloat(uint32_t v)
{
    float f;
    memcpy(&f, &v, sizeof f);
    return f;
}

// Names for the log only. A state that is neither handled nor listed here gives null and is cached
// without a message.
const char* unimplementedName(int state)
{
    switch (state) {
    case oglRENDERSTATE_ZVISIBLE: return "oglRENDERSTATE_ZVISIBLE";
    case oglRENDERSTATE_SUBPIXEL: return "oglRENDERSTATE_SUBPIXEL";
    case oglRENDERSTATE_SUBPIXELX: return "oglRENDERSTATE_SUBPIXELX";
    case oglRENDERSTATE_STIPPLEDALPHA: return "oglRENDERSTATE_STIPPLEDALPHA";
    case oglRENDERSTATE_COLORKEYENABLE: return "oglRENDERSTATE_COLORKEYENABLE";
    case oglRENDERSTATE_BORDERCOLOR: return "oglRENDERSTATE_BORDERCOLOR";
    case oglRENDERSTATE_TEXTUREADDRESSU: return "oglRENDERSTATE_TEXTUREADDRESSU";
    case oglRENDERSTATE_TEXTUREADDRESSV: return "oglRENDERSTATE_TEXTUREADDRESSV";
    case oglRENDERSTATE_MIPMAPLODBIAS: return "oglRENDERSTATE_MIPMAPLODBIAS";
    case oglRENDERSTATE_ANISOTROPY: return "oglRENDERSTATE_ANISOTROPY";
    case oglRENDERSTATE_FLUSHBATCH: return "oglRENDERSTATE_FLUSHBATCH";
    case oglRENDERSTATE_TRANSLUCENTSORTINDEPENDENT: return "oglRENDERSTATE_TRANSLUCENTSORTINDEPENDENT";
    case oglRENDERSTATE_STENCILENABLE: return "oglRENDERSTATE_STENCILENABLE";
    case oglRENDERSTATE_STENCILFAIL: return "oglRENDERSTATE_STENCILFAIL";
    case oglRENDERSTATE_STENCILZFAIL: return "oglRENDERSTATE_STENCILZFAIL";
    case oglRENDERSTATE_STENCILPASS: return "oglRENDERSTATE_STENCILPASS";
    case oglRENDERSTATE_STENCILFUNC: return "oglRENDERSTATE_STENCILFUNC";
    case oglRENDERSTATE_STENCILREF: return "oglRENDERSTATE_STENCILREF";
    case oglRENDERSTATE_STENCILMASK: return "oglRENDERSTATE_STENCILMASK";
    case oglRENDERSTATE_STENCILWRITEMASK: return "oglRENDERSTATE_STENCILWRITEMASK";
    case oglRENDERSTATE_TEXTUREFACTOR: return "oglRENDERSTATE_TEXTUREFACTOR";
    default: return nullptr;
    }
}

// Sends one state to GL without looking at locks or cache, which are the business of
// oglSetRenderState. Many switches turn on for exactly 1 and off for any other value, while
// lighting, culling and rasterizer discard take any non-zero value as on.
void applyRenderState(int state, uint32_t v)
{
    // Red is the lowest byte and alpha the highest: 0xFF0000FF is opaque red. Only the colour
    // states use the result.
    const float colour[4] = {float(v & 0xFF) * kByteToFloat, float((v >> 8) & 0xFF) * kByteToFloat,
                             float((v >> 16) & 0xFF) * kByteToFloat, float(v >> 24) * kByteToFloat};
    switch (state) {
    case oglRENDERSTATE_TEXTUREHANDLE:
        // The value is cached after this call, so the message appears when the value changes and
        // not on each repeated set.
        dbgPrintf("Unimplemented oglRENDERSTATE_TEXTUREHANDLE %d", int(v));
        break;
    case oglRENDERSTATE_ANTIALIAS:
        if (v == 1) {
            glEnable(GL_POLYGON_SMOOTH);
            glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
        } else {
            glDisable(GL_POLYGON_SMOOTH);
        }
        break;
    case oglRENDERSTATE_TEXTUREPERSPECTIVE:
        glHint(GL_PERSPECTIVE_CORRECTION_HINT, v == 1 ? GL_FASTEST : GL_DONT_CARE);
        break;
    case oglRENDERSTATE_WRAPU: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(v)); break;
    case oglRENDERSTATE_WRAPV: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(v)); break;
    case oglRENDERSTATE_ZENABLE: enableIf(GL_DEPTH_TEST, v == 1); break;
    case oglRENDERSTATE_FILLMODE: glPolygonMode(GL_FRONT, v); break;
    case oglRENDERSTATE_SHADEMODE: glShadeModel(v); break;
    case oglRENDERSTATE_LINEPATTERN:
        if (v == 1) {
            // Repeat factor 1 with pattern 0x0001 draws one fragment out of every sixteen along
            // the line.
            glLineStipple(1, 1);
            glEnable(GL_LINE_STIPPLE);
        } else {
            glDisable(GL_LINE_STIPPLE);
        }
        break;
    case oglRENDERSTATE_ROP2: dbgPrintf("Unimplemented oglRENDERSTATE_ROP2 %d", int(v)); break;
    case oglRENDERSTATE_PLANEMASK: dbgPrintf("Unimplemented oglRENDERSTATE_PLANEMASK %d", int(v)); break;
    // Only the low byte counts.
    case oglRENDERSTATE_ZWRITEENABLE: glDepthMask(GLboolean(v & 0xFF)); break;
    case oglRENDERSTATE_ALPHATESTENABLE:
        if (oglIsLegacyProfile())
            enableIf(GL_ALPHA_TEST, v == 1);
        break;
    case oglRENDERSTATE_TEXTUREMAG: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(v)); break;
    case oglRENDERSTATE_TEXTUREMIN: glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(v)); break;
    case oglRENDERSTATE_SRCBLEND:
        // As a source factor GL_ONE_MINUS_SRC_COLOR is exchanged for GL_DST_COLOR. The cache still
        // records the value asked for, so oglGetRenderState doesn't show the exchange.
        g_srcBlend = v == GL_ONE_MINUS_SRC_COLOR ? GLenum(GL_DST_COLOR) : v;
        glBlendFunc(g_srcBlend, g_dstBlend);
        break;
    case oglRENDERSTATE_DESTBLEND:
        g_dstBlend = v;
        glBlendFunc(g_srcBlend, v);
        break;
    case oglRENDERSTATE_TEXTUREMAPBLEND: glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GLint(v)); break;
    // Sets which winding is the front face. Whether faces are culled, and which side, is up to the
    // CULLENABLE and CULLFACE states.
    case oglRENDERSTATE_CULLMODE: glFrontFace(v); break;
    case oglRENDERSTATE_ZFUNC: glDepthFunc(v); break;
    case oglRENDERSTATE_ALPHAREF:
        // The reference arrives as 0 to 255: 128 becomes about 0.502.
        g_alphaRef = float(v) / 255.0f;
        glAlphaFunc(g_alphaFunc, g_alphaRef);
        break;
    case oglRENDERSTATE_ALPHAFUNC:
        g_alphaFunc = v;
        glAlphaFunc(v, g_alphaRef);
        break;
    case oglRENDERSTATE_DITHERENABLE: enableIf(GL_DITHER, v == 1); break;
    case oglRENDERSTATE_ALPHABLENDENABLE: enableIf(GL_BLEND, v == 1); break;
    case oglRENDERSTATE_FOGENABLE: {
        enableIf(GL_FOG, v == 1);
        float on = v == 1 ? 1.0f : 0.0f;
        // The programs are told only when the switch really changes, which spares an update when
        // one "off" value replaces another.
        if (on != oglStateUniforms.fogOn) {
            oglStateUniforms.fogOn = on;
            oglApplyLightingEnabled();
        }
        break;
    }
    case oglRENDERSTATE_FOGCOLOR: glFogfv(GL_FOG_COLOR, colour); break;
    case oglRENDERSTATE_FOGTABLEMODE:
        // Zero means no fog; any other value is taken as the GL fog mode itself and is sent only
        // while the display settings allow fog.
        if (v == 0) {
            glDisable(GL_FOG);
        } else if (oglDisplaySettings.fogAllowed) {
            glEnable(GL_FOG);
            glFogf(GL_FOG_MODE, float(v));
        }
        break;
    case oglRENDERSTATE_FOGSTART: glFogf(GL_FOG_START, bitsAsFloat(v)); break;
    case oglRENDERSTATE_FOGEND: glFogf(GL_FOG_END, bitsAsFloat(v)); break;
    case oglRENDERSTATE_FOGDENSITY: glFogf(GL_FOG_DENSITY, bitsAsFloat(v)); break;
    case oglRENDERSTATE_STIPPLEENABLE: enableIf(GL_LINE_STIPPLE, v == 1); break;
    case oglRENDERSTATE_EDGEANTIALIAS:
        if (v == 1) {
            glEnable(GL_LINE_SMOOTH);
            glEnable(GL_POINT_SMOOTH);
            glHint(GL_LINE_SMOOTH_HINT, GL_FASTEST);
            glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);
        } else {
            glDisable(GL_LINE_SMOOTH);
            glDisable(GL_POINT_SMOOTH);
        }
        break;
    case oglRENDERSTATE_LIGHTING: {
        enableIf(GL_LIGHTING, v != 0);
        float on = float(v);
        if (on != oglStateUniforms.lightingOn) {
            oglStateUniforms.lightingOn = on;
            oglApplyLightingEnabled();
        }
        break;
    }
    case oglRENDERSTATE_AMBIENT:
        if (oglIsLegacyProfile()) {
            // The alpha byte of the state is ignored and 1 sent in its place.
            const float ambient[4] = {colour[0], colour[1], colour[2], 1.0f};
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        }
        break;
    case oglRENDERSTATE_BLENDEQUATION:
        // The extension flag and the function pointer are both tested, because GLEW leaves the
        // pointer null when the driver doesn't supply the function.
        if (GLEW_ARB_imaging && glBlendEquation)
            glBlendEquation(v);
        break;
    case oglRENDERSTATE_COLORWRITEMASK:
        // One byte per channel, red lowest, and any non-zero byte enables writing. 0x00FFFFFF
        // writes red, green and blue but not alpha, since it isn't above 0xFFFFFF.
        glColorMask((v & 0xFF) != 0, (v & 0xFF00) != 0, (v & 0xFF0000) != 0, v > 0xFFFFFF);
        break;
    case oglRENDERSTATE_CLEARCOLOR: glClearColor(colour[0], colour[1], colour[2], colour[3]); break;
    case oglRENDERSTATE_COLOR:
        glColor4f(colour[0], colour[1], colour[2], colour[3]);
        // The shared copy has to be written before oglApplyPolyColor so that the programs get the
        // new colour.
        memcpy(oglStateUniforms.colour, colour, sizeof colour);
        oglApplyPolyColor();
        break;
    case oglRENDERSTATE_CULLENABLE: enableIf(GL_CULL_FACE, v != 0); break;
    case oglRENDERSTATE_CULLFACE: glCullFace(v); break;
    case oglRENDERSTATE_RASTERIZERDISCARD: enableIf(GL_RASTERIZER_DISCARD, v != 0); break;
    case oglRENDERSTATE_DRAWBUFFER: glDrawBuffer(v); break;
    case oglRENDERSTATE_READBUFFER: glReadBuffer(v); break;
    default:
        if (const char* name = unimplementedName(state))
            dbgPrintf("Unimplemented render state set: %s %d", name, int(v));
        break;
    }
}

// The state is the index into the table, so the table must keep the order of the stage states.
// Valid for 0 to 14 only; oglSetTextureStageState guards this by going no further than
// oglTEXSTAGE_OPERAND2ALPHA.
GLenum stageParameter(int state)
{
    static const GLenum kEnv[15] = {GL_TEXTURE_ENV_MODE, GL_COMBINE_RGB,    GL_COMBINE_ALPHA, GL_SOURCE0_RGB,
                                    GL_SOURCE1_RGB,      GL_SOURCE2_RGB,    GL_OPERAND0_RGB,  GL_OPERAND1_RGB,
                                    GL_OPERAND2_RGB,     GL_SOURCE0_ALPHA,  GL_SOURCE1_ALPHA, GL_SOURCE2_ALPHA,
                                    GL_OPERAND0_ALPHA,   GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA};
    return kEnv[state];
}

// Anything unlisted counts as the minifying filter, so the caller limits the range to WRAPS
// through MINFILTER.
GLenum stageTexParameter(int state)
{
    switch (state) {
    case oglTEXSTAGE_WRAPS: return GL_TEXTURE_WRAP_S;
    case oglTEXSTAGE_WRAPT: return GL_TEXTURE_WRAP_T;
    case oglTEXSTAGE_WRAPR: return GL_TEXTURE_WRAP_R;
    case oglTEXSTAGE_MAGFILTER: return GL_TEXTURE_MAG_FILTER;
    default: return GL_TEXTURE_MIN_FILTER;
    }
}

GLint getInt(GLenum pname)
{
    // Four elements because some queries write more than one value, GL_POLYGON_MODE for example;
    // only the first is returned.
    GLint v[4] = {};
    glGetIntegerv(pname, v);
    return v[0];
}

} // namespace

// A set is dropped without notice when the state number is out of range, the state is locked or
// the value is already cached. A dropped set isn't made up for when the lock is lifted. The range
// test must come first, as it guards the array accesses after it.
void oglSetRenderState(int state, uint32_t value)
{
    if (!validState(state) || g_locks[state] || g_states[state] == value)
        return;
    applyRenderState(state, value);
    g_states[state] = value;
}

// 0 is returned for an invalid state too, so it can't be told from a cached 0.
uint32_t oglGetRenderState(int state) { return validState(state) ? g_states[state] : 0; }

uint32_t oglGetAmbientColor() { return g_states[oglRENDERSTATE_AMBIENT]; }

// Saves the cached value without changing it. A second push before the pop overwrites the first:
// after pushing 1 and then 0, the pop restores 0.
void oglPushRenderState(int state)
{
    if (validState(state))
        g_pushed[state] = g_states[state];
}

void oglPopRenderState(int state)
{
    if (!validState(state))
        return;
    // Goes through the normal set, so a locked state isn't restored, and no GL call is made if the
    // value never changed.
    oglSetRenderState(state, g_pushed[state]);
    // The slot is used up. Each pop needs its own push, as another one would set 0xFFFFFFFF as the
    // state's value.
    g_pushed[state] = 0xFFFFFFFF;
}

// The lock is a flag and not a count: one unlock ends any number of locks.
void oglLockRenderState(int state, bool lock)
{
    if (validState(state))
        g_locks[state] = lock ? 1 : 0;
}

bool oglRenderStateLocked(int state) { return validState(state) && g_locks[state] != 0; }

// Forces lighting on for the lifetime of the object, even when the state is locked. The lock and
// the old value are noted before either is changed.
OglLightingOn::OglLightingOn()
    : locked_(oglRenderStateLocked(oglRENDERSTATE_LIGHTING)), was_(oglGetRenderState(oglRENDERSTATE_LIGHTING))
{
    if (locked_)
        oglLockRenderState(oglRENDERSTATE_LIGHTING, false);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
}

OglLightingOn::~OglLightingOn()
{
    // Restored before the lock is put back, because a locked state would ignore the set.
    oglSetRenderState(oglRENDERSTATE_LIGHTING, was_);
    if (locked_)
        oglLockRenderState(oglRENDERSTATE_LIGHTING, true);
}

void oglLockTextureBinds(int lock) { oglTextureBindLock = lock; }

// Overwrites the cache entry with GL's current value, whether the state is locked or not. States
// without a case below get 0xFFFFFFFF, so that the first ordinary set differs from the cache and
// reaches GL.
void oglReadRenderStateFromGL(int state)
{
    if (!validState(state))
        return;
    GLint i = 0;
    uint32_t v = 0xFFFFFFFF;
    switch (state) {
    case oglRENDERSTATE_WRAPU:
        // Wrap modes and filters are read from the texture now bound to the active unit.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &i);
        v = uint32_t(i);
        break;
    case oglRENDERSTATE_WRAPV:
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &i);
        v = uint32_t(i);
        break;
    case oglRENDERSTATE_ZENABLE: v = glIsEnabled(GL_DEPTH_TEST); break;
    case oglRENDERSTATE_FILLMODE: v = uint32_t(getInt(GL_POLYGON_MODE)); break;
    case oglRENDERSTATE_SHADEMODE: v = uint32_t(getInt(GL_SHADE_MODEL)); break;
    case oglRENDERSTATE_LINEPATTERN:
    case oglRENDERSTATE_STIPPLEENABLE: v = glIsEnabled(GL_LINE_STIPPLE); break;
    case oglRENDERSTATE_ZWRITEENABLE: {
        GLboolean b = 0;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &b);
        v = b;
        break;
    }
    case oglRENDERSTATE_ALPHATESTENABLE: v = glIsEnabled(GL_ALPHA_TEST); break;
    case oglRENDERSTATE_TEXTUREMAG:
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &i);
        v = uint32_t(i);
        break;
    case oglRENDERSTATE_TEXTUREMIN:
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &i);
        v = uint32_t(i);
        break;
    case oglRENDERSTATE_SRCBLEND: v = uint32_t(getInt(GL_BLEND_SRC)); break;
    case oglRENDERSTATE_DESTBLEND: v = uint32_t(getInt(GL_BLEND_DST)); break;
    case oglRENDERSTATE_TEXTUREMAPBLEND:
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &i);
        v = uint32_t(i);
        break;
    case oglRENDERSTATE_CULLMODE: v = uint32_t(getInt(GL_FRONT_FACE)); break;
    case oglRENDERSTATE_ZFUNC: v = uint32_t(getInt(GL_DEPTH_FUNC)); break;
    case oglRENDERSTATE_ALPHAREF: {
        GLfloat f = 0;
        glGetFloatv(GL_ALPHA_TEST_REF, &f);
        // Inverse of the division by 255 in applyRenderState. Rounding matters: a reference set as
        // 128 may come back slightly below 128 after the multiplication, and truncation would give
        // 127.
        v = uint32_t(std::lround(f * 255.0f));
        break;
    }
    case oglRENDERSTATE_ALPHAFUNC: v = uint32_t(getInt(GL_ALPHA_TEST_FUNC)); break;
    case oglRENDERSTATE_DITHERENABLE: v = glIsEnabled(GL_DITHER); break;
    case oglRENDERSTATE_ALPHABLENDENABLE: v = glIsEnabled(GL_BLEND); break;
    case oglRENDERSTATE_FOGENABLE: v = glIsEnabled(GL_FOG); break;
    case oglRENDERSTATE_FOGTABLEMODE: v = uint32_t(getInt(GL_FOG_MODE)); break;
    case oglRENDERSTATE_LIGHTING: v = glIsEnabled(GL_LIGHTING); break;
    case oglRENDERSTATE_COLORWRITEMASK: {
        GLboolean b[4] = {};
        glGetBooleanv(GL_COLOR_WRITEMASK, b);
        // Each enabled channel reads back as 1, so a full mask is 0x01010101. A later set of
        // 0xFFFFFFFF means the same but compares unequal, and is therefore sent once more.
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        break;
    }
    default: break;
    }
    g_states[state] = v;
}

// Returns 1 when unit and state are in range, else 0 with nothing changed. States that are neither
// environment parameters, ENABLE2D nor texture parameters are only cached.
int oglSetTextureStageState(int unit, int state, uint32_t value)
{
    if (unit < 0 || unit >= OGL_TEXSTAGE_UNITS || state < 0 || state >= OGL_TEXSTAGE_COUNT)
        return 0;
    // Has to come first, since glTexEnvi and glTexParameteri act on the active unit. The unit
    // stays selected afterwards, also when the value was already cached.
    oglSetActiveTextureUnit(unit);
    if (g_stages[unit][state] != value) {
        if (state <= oglTEXSTAGE_OPERAND2ALPHA) {
            glTexEnvi(GL_TEXTURE_ENV, stageParameter(state), GLint(value));
        } else if (state == oglTEXSTAGE_ENABLE2D) {
            if (value)
                oglBindTexture(GL_TEXTURE_2D);
            else
                oglUnbindTexture();
        }
        g_stages[unit][state] = value;
    }
    // Texture parameters belong to the bound texture object: always sent.
    if (state >= oglTEXSTAGE_WRAPS && state <= oglTEXSTAGE_MINFILTER)
        glTexParameteri(GL_TEXTURE_2D, stageTexParameter(state), GLint(value));
    return 1;
}

// 0xFFFFFFFF stands both for arguments out of range and for a stage not set since
// oglRenderStatesInit.
uint32_t oglGetTextureStageState(int unit, int state)
{
    if (unit < 0 || unit >= OGL_TEXSTAGE_UNITS || state < 0 || state >= OGL_TEXSTAGE_COUNT)
        return 0xFFFFFFFF;
    return g_stages[unit][state];
}

// Brings the caches in line with a GL context, which must be current. Locks and pushed values are
// left as they are.
void oglRenderStatesInit()
{
    for (int s = 0; s < OGL_RENDERSTATE_COUNT; ++s)
        oglReadRenderStateFromGL(s);
    // Every byte 0xFF makes each entry 0xFFFFFFFF, so the first real value for a stage differs and
    // is sent.
    memset(g_stages, 0xFF, sizeof g_stages);
    // The programs' switches follow the states read back, so that a later set that the cache
    // skips can't leave them disagreeing.
    oglStateUniforms.lightingOn = float(g_states[oglRENDERSTATE_LIGHTING]);
    oglStateUniforms.fogOn = g_states[oglRENDERSTATE_FOGENABLE] == 1 ? 1.0f : 0.0f;
    // GL isn't asked for the current colour (the state reads white): GL's and the programs' copy
    // are made white with it, not left as the last device set them; programs take it when used.
    const uint32_t c = g_states[oglRENDERSTATE_COLOR];
    // Same unpacking as in applyRenderState. The read-back gave 0xFFFFFFFF, so all four bytes are
    // 255 and each channel comes out at about 1.
    const float colour[4] = {float(c & 0xFF) * kByteToFloat, float((c >> 8) & 0xFF) * kByteToFloat,
                             float((c >> 16) & 0xFF) * kByteToFloat, float(c >> 24) * kByteToFloat};
    // Needed because a set of white would match the cache and be skipped, leaving GL with its old
    // colour.
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
    memcpy(oglStateUniforms.colour, colour, sizeof colour);
}

// Only replaces the remembered pair; neither GL nor the cache is touched. The values take effect
// with the next blend state that gets through: a new source factor is then sent together with this
// dst.
void oglSetBlendDefaults(uint32_t src, uint32_t dst)
{
    g_srcBlend = src;
    g_dstBlend = dst;
}

// Works like oglSetBlendDefaults for the alpha test. The reference is already in the 0 to 1 range
// here, not the 0 to 255 of the ALPHAREF state.
void oglSetAlphaDefaults(uint32_t func, float ref)
{
    g_alphaFunc = func;
    g_alphaRef = ref;
}
