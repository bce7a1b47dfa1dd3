// Full-screen effects over the finished picture in the cockpit or first-person view: jolts (a red
// glow at the edges and turned copies of the picture), the fade to black of a dead or
// incapacitated crew position, the vision effect and a filled screen rectangle. Everything is
// drawn in clip space with the project's own programs, so both GL paths draw it the same way.
#include "app/pi.h"
#include "core/dbg.h"
#include "fps/fpsstate.h"
#include "fx/fx_local.h"
#include "fx/fxmgr_local.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_shader.h"
#include "render/uniform.h"
#include "veh/veh.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Jolts, fades and the vision effect are kept as small timed states that fxDrawScreenEffects
// advances and draws once the picture is there. Game code starts a jolt, which waits in its table
// until its crew position is drawn; fades and vision follow the crew's state, read anew on each
// draw. Two shapes do the work: a nine-vertex fan for glows and turned pictures, and a grid mesh
// for the blackout, both sent through drawClipSpace. fxMiscInit must have succeeded before
// fxDrawScreenEffects does anything, and fxMiscKill gives back the texture, framebuffer and mesh.
constexpr int kPositions = 16;
constexpr const char* kBlackoutVert = "fx/shaders/GLSL/postrender/blackout.vert";
constexpr const char* kBlackoutFrag = "fx/shaders/GLSL/postrender/blackout.frag";
constexpr const char* kFanVert = "fx/shaders/GLSL/postrender/screenfan.vert";
constexpr const char* kFanFrag = "fx/shaders/GLSL/postrender/screenfan.frag";
constexpr const char* kFanRectFrag = "fx/shaders/GLSL/postrender/screenfanrect.frag";

// The timeline of one crew position: when it was first seen down, when the outer part began to
// darken and when the inner part did. The three flags say which of the times are set, so a clock
// value of 0 needs no special meaning.
struct Fade {
    bool seen, fading, inside;
    int32_t seenAt, fadeAt, insideAt;
    uint32_t outsideColour, insideColour;
};

// The jolt tables are indexed first by cause, 0 for a shock and 1 for a wound, then by crew
// position. The mesh vertices and the GL names are owned here; the program and uniform pointers
// are borrowed.
struct State {
    FxJolt jolts[2][kPositions];
    Fade fades[kPositions];
    uint32_t visionInside = 0, visionOutside = 0;
    float visionLevel = 0;
    bool fullTimer = false;
    int32_t fullSince = 0, stepAt = 0;
    FxScreenCopy copy{};
    uint32_t copyFbo = 0;
    glslProgram* blackout = nullptr;
    glslProgram* fan = nullptr;
    glslProgram* fanRect = nullptr;
    Uniform* insideUniform = nullptr;
    Uniform* outsideUniform = nullptr;
    Uniform* texturedUniform = nullptr;
    Uniform* texturedRectUniform = nullptr;
    FxGridMesh mesh;
    bool started = false;
    int blackoutDraws = 0;
};
State g;
std::string g_extensionsForTest;
bool g_visionForTest = false;
float g_visionL = 0, g_visionK = 0;
bool g_visionN = false;
bool g_haveExtensionsForTest = false;

bool hasExtension(const char* name)
{
    if (g_haveExtensionsForTest) {
        // Whole words of the list only.
        const std::string& s = g_extensionsForTest;
        const size_t n = std::strlen(name);
        for (size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + 1)) {
            // A plain search would also find a name inside a longer one, so the characters on both
            // sides must be a blank or an end of the list.
            const bool startOk = at == 0 || s[at - 1] == ' ';
            const bool endOk = at + n == s.size() || s[at + n] == ' ';
            if (startOk && endOk)
                return true;
        }
        return false;
    }
    return glewIsSupported(name) == GL_TRUE;
}

// Finds the first power of two not below the size, then takes the half when the size is under
// three quarters of it. 1280 gives 2048 and then 1024, as 5120 is less than 6144; 1600 stays at
// 2048, and 1024 stays as it is.
int powerFor(int size)
{
    int b = 1;
    while (b < size && b < (1 << 30))
        b <<= 1;
    return size * 4 < b * 3 ? b / 2 : b;
}

void rgba(uint32_t c, float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = float((c >> (8 * i)) & 0xFF) / 255.0f;
}
uint32_t packRgba(float r, float gr, float b, float a)
{
    const float c[4] = {r, gr, b, a};
    return fxm::packColour(c);
}
uint32_t blackWithAlpha(float a) { return packRgba(0, 0, 0, a); }

// The programs bind their attributes where the device's arrays put them: position 0,
// texture coordinates 2, colour 8.
glslProgram* makeProgram(const char* name, const char* vert, const char* frag)
{
    glslProgram* p = OpenGLShader::instance().getProgram(name, vert, frag);
    if (p) {
        p->setAttributeLocation("in_pos", 0);
        p->setAttributeLocation("in_uv", 2);
        p->setAttributeLocation("in_color", 8);
    }
    return p;
}

// Callers set their uniforms first, because applyUniforms runs in here. A null program draws
// nothing, so a shader that could not be had costs its own effect and no more.
void drawClipSpace(glslProgram* program, const fxm::Vertex* v, int count, const uint16_t* indices, int indexCount,
                   uint32_t mode)
{
    if (!program)
        return;
    program->apply();
    program->applyUniforms();
    // The attribute pointers below are addresses in client memory. With a buffer still bound, GL
    // would read them as offsets into that buffer.
    oglBindArrayBuffer(0);
    oglBindElementBuffer(0);
    oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, sizeof *v, &v->x);
    oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, sizeof *v, &v->u);
    // The four colour bytes are normalised, so the shader receives 0 to 1 with red first, the
    // order packColour writes.
    oglSetVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, 1, sizeof *v, &v->colour);
    oglCountPrimitives(mode, count, indexCount);
    oglDrawElements(mode, indexCount, GL_UNSIGNED_SHORT, indices);
    oglUseNoProgram();
}

int32_t now() { return fxNow(); }

// Through the device's bind cache, so the textures it believes bound stay bound.
void bindCopy()
{
    oglSetActiveTextureUnit(0);
    oglBindTextureToUnit(0, g.copy.texture, g.copy.target);
}
void unbindCopy()
{
    oglSetActiveTextureUnit(0);
    oglUnbindTexture();
}
// The delete call bypasses the bind cache. Unbinding first keeps the cache from holding a dead
// name, which GL may give out again for another texture.
void deleteTexture(GLuint name)
{
    unbindCopy(); // only unit 0 ever holds it
    glDeleteTextures(1, &name);
}

bool positionValid(int p) { return p >= 0 && p < kPositions; }

// Refuses a duration that is not positive, since drawJolt divides by it. A position outside the
// tables and a crew member who is down are refused too. A new jolt overwrites one still running in
// the same table and position.
void startJolt(int table, float strength, int32_t duration)
{
    if (duration <= 0)
        return;
    const int p = persGetCrewPosition();
    if (!positionValid(p))
        return;
    if (table == 0 && persIsVehicleCategory(VEH_TYPE_FLOATER))
        return;
    const char* kind = table == 0 ? "shock" : "wound";
    if (fpFPSIsDead() || persIsPositionIncapacitated(p)) {
        dbgPrintf("Screen jolt (%s) left out: the crew member at %d is down", kind, p);
        return;
    }
    FxJolt& j = g.jolts[table][p];
    j.strength = std::min(32.0f, strength);
    // Zero means not drawn yet. drawJolt puts in the time of the first frame that shows the jolt,
    // so none of its duration is lost before the picture appears.
    j.start = 0;
    j.active = 1;
    j.duration = duration;
    dbgPrintf("Screen jolt (%s) starts: strength %.1f for %d ms", kind, double(j.strength), int(duration));
}

// Fits the whole viewport into the copy texture, scaled when their sizes differ.
void copyPicture()
{
    int x, y, w, h;
    oglGetViewport(&x, &y, &w, &h, nullptr, nullptr);
    if (!g.copy.texture || w <= 0 || h <= 0)
        return;
    bindCopy();
    // The direct copy cannot scale, so it serves equal sizes and devices without framebuffer
    // blits. Its size is held within the texture, because GL rejects a copy that reaches past the
    // edge.
    if ((w == g.copy.width && h == g.copy.height) || !glBlitFramebuffer || !glGenFramebuffers) {
        glCopyTexSubImage2D(g.copy.target, 0, 0, 0, x, y, std::min(w, g.copy.width), std::min(h, g.copy.height));
        return;
    }
    // Both bindings are put back afterwards, so drawing goes on into the same target. The blit
    // reads from whatever read framebuffer was bound on entry.
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    // Made at the first scaled copy and kept for later ones until fxMiscKill.
    if (!g.copyFbo)
        glGenFramebuffers(1, &g.copyFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g.copyFbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, g.copy.target, g.copy.texture, 0);
    glBlitFramebuffer(x, y, x + w, y + h, 0, 0, g.copy.width, g.copy.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
}

// Turns the fan's vertices about the screen axis.
void turn(fxm::Vertex* v, int n, float degrees)
{
    const float a = degrees * 0.017453292f, c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < n; ++i) {
        const float x = v[i].x, y = v[i].y;
        v[i].x = x * c - y * s;
        v[i].y = x * s + y * c;
    }
}

// Eight rim vertices run clockwise from the top left, and the ninth is the movable centre. The top
// of the screen takes the rect's bottom value because a copied picture has its first row at the
// bottom. The midpoints are half of right and bottom, so the rect must begin at 0, 0.
void buildFan(fxm::Vertex v[9], uint32_t edge, uint32_t centre, float cx, float cy, const float r[4])
{
    const float left = r[0], top = r[1], right = r[2], bottom = r[3];
    const float pos[8][2] = {{-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}};
    const float uv[8][2] = {{left, bottom}, {right / 2, bottom}, {right, bottom}, {right, bottom / 2},
                            {right, top},   {right / 2, top},    {left, top},    {left, bottom / 2}};
    for (int i = 0; i < 8; ++i)
        v[i] = fxm::Vertex{pos[i][0], pos[i][1], 0, 0, edge, fxm::kOpaqueBlack, uv[i][0], uv[i][1]};
    v[8] = fxm::Vertex{cx, cy, 0, 0, centre, fxm::kOpaqueBlack, right / 2, bottom / 2};
}

// The centre comes first, then the rim, then vertex 0 again to close the ring: ten indices make
// eight triangles.
const uint16_t kFanIndices[10] = {8, 0, 1, 2, 3, 4, 5, 6, 7, 0};

void drawFan(const fxm::Vertex v[9], bool textured)
{
    // A rectangle texture needs its own sampler type and pixel coordinates, hence the second
    // program. Untextured fans use the plain program on every device.
    glslProgram* p = textured && g.copy.rectangle ? g.fanRect : g.fan;
    Uniform* t = p == g.fanRect ? g.texturedRectUniform : g.texturedUniform;
    if (t)
        t->setInt(textured ? 1 : 0);
    if (textured)
        bindCopy();
    drawClipSpace(p, v, 9, kFanIndices, 10, GL_TRIANGLE_FAN);
    if (textured)
        unbindCopy();
}

int g_glowDraws = 0, g_copyDraws = 0;

void drawJolt(FxJolt& j)
{
    if (!j.active || j.duration <= 0)
        return;
    const int32_t t = now();
    const bool first = j.start == 0;
    if (first)
        j.start = t;
    // Falls evenly from 1 to 0 over the duration. A jolt of strength 16 lasting 400 ms has c =
    // 0.75 after 100 ms, which gives a turn of 12 degrees and a centre shift of about 0.21.
    const float c = 1.0f - float(fxMsSince(t, j.start)) / float(j.duration);
    if (first)
        dbgPrintf("Screen jolt drawn: picture turned %.2f degrees, centres shifted %.4f", double(j.strength * c),
                  double(j.strength * 0.017453f * c));
    if (c >= 0) {
        // Red at the rim and fully transparent at the centre. It is drawn before the picture is
        // copied, so the turned copies contain the glow as well.
        fxDrawScreenFan(packRgba(c * 0.9f, 0, 0, c * 0.75f), 0, 0, 0, nullptr);
        ++g_glowDraws;
    }
    if (c > 0.05f) {
        copyPicture();
        const float s = j.strength, l = s * c, gg = s * 0.017453f * c;
        const float rect[4] = {0, 0, g.copy.rectangle ? float(g.copy.width) : 1.0f,
                               g.copy.rectangle ? float(g.copy.height) : 1.0f};
        // The centre has alpha c and the rim has alpha 0, so a copy melts into the picture behind
        // it towards the screen edges.
        const uint32_t centre = packRgba(1, 1, 1, c);
        const float turns[4] = {l, -l, l, -l};
        // The centre visits the four corners of a small square, one for each copy. turn then
        // rotates it along with the rim.
        const float centres[4][2] = {{-gg, gg}, {gg, gg}, {gg, -gg}, {-gg, -gg}};
        float angle = 0;
        for (int k = 0; k < 4; ++k) {
            angle += turns[k]; // each turn builds on the one before: l, 0, l, 0
            fxm::Vertex v[9];
            buildFan(v, 0, centre, centres[k][0], centres[k][1], rect);
            turn(v, 9, angle);
            drawFan(v, true);
            ++g_copyDraws;
        }
    }
}

void drawBlackout(uint32_t outside, uint32_t inside)
{
    if (!g.blackout || !g.mesh.vertices)
        return;
    float in[4], out[4];
    rgba(inside, in);
    rgba(outside, out);
    if (g.insideUniform)
        g.insideUniform->setVec4(in);
    if (g.outsideUniform)
        g.outsideUniform->setVec4(out);
    // The mesh is already a plain triangle list, so the indices just count up. They are rebuilt
    // when the mesh size changes, and their 16 bits limit the mesh to 65536 vertices.
    static std::vector<uint16_t> indices;
    if (int(indices.size()) != g.mesh.count) {
        indices.resize(size_t(g.mesh.count));
        for (int i = 0; i < g.mesh.count; ++i)
            indices[size_t(i)] = uint16_t(i);
    }
    drawClipSpace(g.blackout, g.mesh.vertices, g.mesh.count, indices.data(), g.mesh.count, GL_TRIANGLES);
    ++g.blackoutDraws;
}

void clearFade(int i) { g.fades[i] = Fade{}; }

// After one second down, the outer colour darkens over two seconds, then the inner colour over
// four. Two seconds in, the outer alpha is about 0.5 and the inner is 0; after seven seconds all
// is black. The times advance for every position that is down, but only the viewed one is drawn,
// so changing seats shows a fade at its proper stage.
void deathFade(int i, int p)
{
    Fade& f = g.fades[i];
    const int32_t t = now();
    if (!f.seen) {
        f.seen = true;
        f.seenAt = t;
    }
    if (fxMsSince(t, f.seenAt) < 1000)
        return;
    if (!f.fading) {
        f.fading = true;
        f.fadeAt = t;
    }
    f.outsideColour = blackWithAlpha(std::min(1.0f, float(fxMsSince(t, f.fadeAt)) / 2000.0f));
    if (fxMsSince(t, f.fadeAt) >= 2000) {
        if (!f.inside) {
            f.inside = true;
            f.insideAt = t;
        }
        f.insideColour = blackWithAlpha(std::min(1.0f, float(fxMsSince(t, f.insideAt)) / 4000.0f));
    }
    if (i == p)
        drawBlackout(f.outsideColour, f.insideColour);
}

// The red byte of a colour moved toward a red tint (negative G) or back.
uint32_t redStep(uint32_t colour, float level, bool negative, float alpha)
{
    const float r = float(colour & 0xFF) / 255.0f;
    const float red = negative ? std::min(level, r * 0.9f + 0.05f) : std::max(0.0f, r - 0.05f);
    return packRgba(red, 0, 0, alpha);
}

void visionEffect()
{
    // The player state's vision: how far it is impaired, a negative G load (red) and the blackout.
    float factor = 1;
    persGetVisionFactor(&factor, nullptr);
    const float L = g_visionForTest ? g_visionL : std::clamp(1.0f - factor, 0.0f, 1.0f);
    const bool N = g_visionForTest ? g_visionN : persGetGLoad() < 0;
    const float K = g_visionForTest ? g_visionK : persGetBlackout();
    if (L < 0.001f && K < 0.001f) {
        g.visionInside = g.visionOutside = 0;
        return;
    }
    const int32_t t = now();
    bool rebuild = true;
    // With vision almost gone, the inner part waits two seconds and then closes by 0.05 at most
    // every 50 ms, about one second in all. Below this limit it opens again at the same pace.
    if (L >= 0.99f) {
        if (!g.fullTimer) {
            g.fullTimer = true;
            g.fullSince = t;
            g.stepAt = t;
        }
        if (fxMsSince(t, g.fullSince) > 2000) {
            if (fxMsSince(t, g.stepAt) >= 50) {
                g.visionLevel = std::min(L, g.visionLevel + 0.05f);
                g.stepAt = t;
            }
        } else {
            // During the wait the inner colour is kept as it is, because redStep would change its
            // red on each call.
            rebuild = false;
        }
    } else {
        g.fullTimer = false;
        if (g.visionLevel > 0) {
            if (fxMsSince(t, g.stepAt) >= 50) {
                g.visionLevel = std::max(0.0f, g.visionLevel - 0.05f);
                g.stepAt = t;
            }
        } else {
            rebuild = false;
        }
    }
    if (rebuild)
        g.visionInside = redStep(g.visionInside, L, N, g.visionLevel);
    // A blackout takes the outer part over in plain black. The red tint shows there when no
    // blackout is present.
    if (K > 0.001f)
        g.visionOutside = blackWithAlpha(K);
    else if (L > 0.001f)
        g.visionOutside = redStep(g.visionOutside, L, N, L);
    drawBlackout(g.visionOutside, g.visionInside);
}

} // namespace

FxScreenCopy fxScreenCopySize(int width, int height, const char* extensions)
{
    const bool saved = g_haveExtensionsForTest;
    const std::string savedList = g_extensionsForTest;
    // The given list stands in for the device's during this call alone; the earlier setting is put
    // back before the return.
    if (extensions) {
        g_haveExtensionsForTest = true;
        g_extensionsForTest = extensions;
    }
    FxScreenCopy c{};
    c.width = std::max(1, width);
    c.height = std::max(1, height);
    c.target = GL_TEXTURE_2D;
    // With free texture sizes the copy matches the viewport. A rectangle texture does too, but is
    // addressed in pixels. Failing both, 1280 by 720 becomes 1024 by 512 and copyPicture scales
    // the picture to fit.
    if (!hasExtension("GL_ARB_texture_non_power_of_two")) {
        if (hasExtension("GL_NV_texture_rectangle") || hasExtension("GL_ARB_texture_rectangle") ||
            hasExtension("GL_EXT_texture_rectangle")) {
            c.target = GL_TEXTURE_RECTANGLE;
            c.rectangle = true;
        } else {
            c.width = powerFor(c.width);
            c.height = powerFor(c.height);
        }
    }
    g_haveExtensionsForTest = saved;
    g_extensionsForTest = savedList;
    return c;
}

void fxSetExtensionsForTest(const char* extensions)
{
    g_haveExtensionsForTest = extensions != nullptr;
    g_extensionsForTest = extensions ? extensions : "";
}

int fxMiscInit()
{
    // Releases what an earlier start made, so starting twice leaks nothing. The effect states are
    // reset before the device check, so they are fresh even when this returns 0.
    fxMiscKill();
    fxClearScreenEffects();
    for (int i = 0; i < kPositions; ++i)
        clearFade(i);
    g.visionInside = g.visionOutside = 0;
    g.visionLevel = 0;
    g.fullTimer = false;
    if (fxm::failStep(2) || !oglIsDeviceUp())
        return 0;
    int x, y, w, h;
    oglGetViewport(&x, &y, &w, &h, nullptr, nullptr);
    g.copy = fxScreenCopySize(w, h, nullptr);
    GLuint name = 0;
    glGenTextures(1, &name);
    oglSetActiveTextureUnit(0);
    oglBindTextureToUnit(0, name, g.copy.target);
    glTexParameteri(g.copy.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(g.copy.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(g.copy.target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(g.copy.target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(g.copy.target, 0, GL_RGBA8, g.copy.width, g.copy.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // GL knows a generated name as a texture only once it has been bound, so this test has to
    // follow the bind above.
    const bool made = glIsTexture(name) == GL_TRUE;
    oglSetActiveTextureUnit(0);
    oglUnbindTexture();
    if (!made) {
        if (name)
            deleteTexture(name);
        g.copy = FxScreenCopy{};
        return 0;
    }
    g.copy.texture = name;
    g.blackout = makeProgram("blackout", kBlackoutVert, kBlackoutFrag);
    g.fan = makeProgram("fxscreenfan", kFanVert, kFanFrag);
    g.fanRect = makeProgram("fxscreenfanrect", kFanVert, kFanRectFrag);
    if (g.blackout) {
        g.insideUniform = g.blackout->getUniform("insidecolor", GL_FLOAT_VEC4);
        g.outsideUniform = g.blackout->getUniform("outsidecolor", GL_FLOAT_VEC4);
    }
    if (g.fan)
        g.texturedUniform = g.fan->getUniform("textured", GL_INT);
    if (g.fanRect)
        g.texturedRectUniform = g.fanRect->getUniform("textured", GL_INT);
    // On failure the texture and programs stay until fxMiscKill. fxDrawScreenEffects then does
    // nothing, while draw2dRect still works, as it needs just the fan program.
    if (!fxBuildGridMesh(6, 6, 2, 2, 0, 0, 1, 1, &g.mesh)) {
        dbgPrintf("[fxMiscInit] **FAILED** to create mesh");
        return 0;
    }
    // Rectangle textures count in pixels, so the coordinates are stretched from the unit range to
    // the copy size.
    if (g.copy.rectangle)
        for (int i = 0; i < g.mesh.count; ++i) {
            g.mesh.vertices[i].u *= float(g.copy.width);
            g.mesh.vertices[i].v *= float(g.copy.height);
        }
    g.started = true;
    return 1;
}

// Can be called before any start, as it then finds nulls and zeros. Without a device the GL names
// are forgotten and no GL call is made.
void fxMiscKill()
{
    delete[] g.mesh.vertices;
    g.mesh = FxGridMesh{};
    if (g.copy.texture && oglIsDeviceUp())
        deleteTexture(g.copy.texture);
    if (g.copyFbo && oglIsDeviceUp() && glDeleteFramebuffers)
        glDeleteFramebuffers(1, &g.copyFbo);
    g.copyFbo = 0;
    g.copy = FxScreenCopy{};
    // The registry keeps the programs and their uniforms.
    g.blackout = g.fan = g.fanRect = nullptr;
    g.insideUniform = g.outsideUniform = g.texturedUniform = g.texturedRectUniform = nullptr;
    g.started = false;
}

// Drops the jolts of all positions. Fades are left alone; they are cleared in fxDrawScreenEffects
// once a position is no longer down.
void fxClearScreenEffects()
{
    std::memset(g.jolts, 0, sizeof g.jolts);
}

void fxScreenJolt(float strength, int32_t duration) { startJolt(0, strength, duration); }
void fxScreenJoltWound(float strength, int32_t duration) { startJolt(1, strength, duration); }

void fxDrawScreenFan(uint32_t edge, uint32_t centre, float x, float y, const float rect[4])
{
    static const float kWhole[4] = {0, 0, 1, 1};
    fxm::Vertex v[9];
    buildFan(v, edge, centre, x, y, rect ? rect : kWhole);
    // Without a rect the fan is plain colour and kWhole merely fills the unused coordinates. With
    // a rect but no copy texture it is drawn plain as well.
    drawFan(v, rect != nullptr && g.copy.texture);
}

void fxDrawScreenEffects()
{
    if (!g.started || persIsExternalView())
        return;
    const int p = persGetCrewPosition();
    const uint32_t depth = oglGetRenderState(oglRENDERSTATE_ZENABLE);
    const uint32_t blend = oglGetRenderState(oglRENDERSTATE_ALPHABLENDENABLE);
    const uint32_t light = oglGetRenderState(oglRENDERSTATE_LIGHTING);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, GL_SRC_ALPHA);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, GL_ONE_MINUS_SRC_ALPHA);
    piSetDefaultMaterial();
    if (positionValid(p)) {
        FxJolt& a = g.jolts[0][p];
        // A shock goes before a wound. A wound jolt not drawn yet waits with its full duration;
        // one already begun keeps losing time.
        drawJolt(a.active ? a : g.jolts[1][p]);
    }
    const int32_t t = now();
    const bool dead = fpFPSIsDead();
    // Runs after the jolt, so a blackout covers it. Jolts past their duration are ended for all
    // positions here, while those with start 0 are kept until they have been drawn.
    for (int i = 0; i < kPositions; ++i) {
        for (auto& table : g.jolts) {
            FxJolt& j = table[i];
            if (j.active && j.start != 0 && fxMsSince(t, j.start) >= j.duration) {
                j.active = 0;
                j.start = 0;
            }
        }
        if (dead || persIsPositionIncapacitated(i)) {
            deathFade(i, p);
        } else {
            // Recovery removes the fade at once, and going down again begins a new timeline.
            clearFade(i);
            if (i == p)
                visionEffect();
        }
    }
    oglSetRenderState(oglRENDERSTATE_SRCBLEND, oglDisplaySettings.srcBlend);
    oglSetRenderState(oglRENDERSTATE_DESTBLEND, oglDisplaySettings.dstBlend);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, light);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, blend);
    oglSetRenderState(oglRENDERSTATE_ZENABLE, depth);
}

bool draw2dRect(float x1, float y1, float x2, float y2, float z, uint32_t colour)
{
    if (!g.fan)
        return false;
    int vx, vy, w, h;
    oglGetViewport(&vx, &vy, &w, &h, nullptr, nullptr);
    if (w <= 0 || h <= 0)
        return false;
    // Screen pixels (y down from the top) to clip space.
    auto cx = [&](float x) { return (x - float(vx)) / float(w) * 2.0f - 1.0f; };
    auto cy = [&](float y) { return 1.0f - (y - float(vy)) / float(h) * 2.0f; };
    const fxm::Vertex v[4] = {{cx(x1), cy(y1), z, 0, colour, fxm::kOpaqueBlack, 0, 0},
                              {cx(x2), cy(y1), z, 0, colour, fxm::kOpaqueBlack, 1, 0},
                              {cx(x2), cy(y2), z, 0, colour, fxm::kOpaqueBlack, 1, 1},
                              {cx(x1), cy(y2), z, 0, colour, fxm::kOpaqueBlack, 0, 1}};
    static const uint16_t indices[4] = {0, 1, 2, 3};
    piDisableTexturing();
    piSetDefaultMaterial();
    // A textured fan may have left this uniform at 1 on the shared program.
    if (g.texturedUniform)
        g.texturedUniform->setInt(0);
    drawClipSpace(g.fan, v, 4, indices, 4, GL_TRIANGLE_FAN);
    return true;
}

const FxJolt* fxJoltEntry(int table, int position)
{
    if (table < 0 || table > 1 || !positionValid(position))
        return nullptr;
    return &g.jolts[table][position];
}
const FxScreenCopy& fxScreenCopy() { return g.copy; }
uint32_t fxFadeOutsideColour(int p) { return positionValid(p) ? g.fades[p].outsideColour : 0; }
uint32_t fxFadeInsideColour(int p) { return positionValid(p) ? g.fades[p].insideColour : 0; }
uint32_t fxVisionInsideColour() { return g.visionInside; }
uint32_t fxVisionOutsideColour() { return g.visionOutside; }
float fxVisionLevel() { return g.visionLevel; }
int fxBlackoutDraws() { return g.blackoutDraws; }
// Totals since the program began, which fxMiscInit does not reset, so compare differences. One
// frame of a jolt adds one glow and, while c is above 0.05, four copies.
void fxJoltDrawCounts(int* glow, int* copies)
{
    if (glow)
        *glow = g_glowDraws;
    if (copies)
        *copies = g_copyDraws;
}

// Replaces the inputs alone. The inner level still moves by the clock, so a test has to let time
// pass and draw again to see it change.
void fxSetVisionForTest(bool on, float level, bool negative, float blackout)
{
    g_visionForTest = on;
    g_visionL = level;
    g_visionN = negative;
    g_visionK = blackout;
}
