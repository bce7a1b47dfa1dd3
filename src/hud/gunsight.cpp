// Gunsight files (".gs"): the command table, the reader, the two records and the drawing pass
// that batches every element into one line list, one filled-triangle list and one glyph list.
#include "hud/gunsight.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "fps/fpsenums.h"
#include "fps/fpsstate.h"
#include "hud/bombsight.h"
#include "hud/pers.h"
#include "hud/persview.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/ogl_shader.h"
#include "render/oglmaterial.h"
#include "core/referenced.h"
#include "render/glsl.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// This is 6400 / 360, so 5 degrees become 88.9 units of the sight's plane. Angles from the range
// tables and the fov element pass through it before they are used as coordinates.
constexpr float kMilsPerDegree = 17.777779f;
constexpr float kRadiansPerMil = 9.82e-4f;
constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kGlLines = 1, kGlTriangles = 4; // GL_LINES, GL_TRIANGLES
constexpr uint32_t kGlAlways = 0x0207;            // GL_ALWAYS
constexpr uint32_t kGlSrcAlpha = 0x0302, kGlOneMinusSrcAlpha = 0x0303;
constexpr int kLinesPerCall = 500, kGlyphsPerCall = 480;

// ---------------------------------------------------------------- state

GUNSIGHT g_gsMain, g_gsInstrument;
// The pen is shared by both sights and carried from element to element, so the order of lines in a
// sight file matters. What gsPenReset leaves alone, namely the text scales, set-range angles and
// ladder offsets, lasts beyond one pass.
GunsightPen g_pen = {0, nullptr, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
float g_baseFov = 90;

struct GsBuffer {
    FontTextVertex v[GUNSIGHT_MAX_VERTICES];
    int count = 0;
};
GsBuffer g_lines, g_fills, g_glyphs;

// The hook receives each batch just before the device would: 0 for lines, 1 for fills, 2 for
// glyphs and 3 for a textured square. It is called even when device drawing is off, so geometry
// can be examined without a graphics context.
GunsightFlushHook g_flushHook = nullptr;
bool g_deviceDraw = true;

// Texture slots: the field-of-view mask and the overlays (binocular last).
enum { kTexMask, kTexM9, kTexAmer, kTexBrit, kTexFren, kTexGerm, kTexBinos, kTexCount };
const char* const kGsTextureNames[kTexCount] = {
    "vehicles\\vo\\sightfov1.bmp",   "vehicles/vo/m9optic.dds",   "vehicles/vo/amerscope.dds",
    "vehicles/vo/britscope.dds",     "vehicles/vo/frenscope.dds", "vehicles/vo/germscope.dds",
    "vehicles/vo/binos.dds"};
int g_gsTextures[kTexCount] = {-1, -1, -1, -1, -1, -1, -1};
RefPtr<oglMaterial> g_gsTextured, g_gsColoured;

// ---------------------------------------------------------------- command table

// Arguments of a line, split at blanks and "=".
struct GsArgs {
    // Both pointers look into the caller's line and the tokens are views of the same characters,
    // so nothing taken from here may outlive that line without a copy.
    const char* p;
    const char* end;
    // The next token, false at the end.
    bool token(std::string_view* out)
    {
        // Counting "=" as a blank makes "mag=3" and "mag 3" read alike.
        while (p < end && (*p == ' ' || *p == '\t' || *p == '=' || *p == '\r'))
            ++p;
        if (p >= end)
            return false;
        const char* s = p;
        while (p < end && *p != ' ' && *p != '\t' && *p != '=' && *p != '\r')
            ++p;
        *out = std::string_view(s, size_t(p - s));
        return true;
    }
    // The next token as a number: the longest prefix that reads as one, 0 when none.
    bool number(float* out)
    {
        std::string_view t;
        if (!token(&t))
            return false;
        *out = gsNumber(t, nullptr);
        return true;
    }
    // Reading stops at the first character that cannot belong to the number, and used reports how
    // far it got, counted from the start of the token. So "400mph" gives 400 with used 3, and
    // "+400mph" gives 400 with used 4. Text that does not start with a number gives 0 with used 0.
    static float gsNumber(std::string_view t, size_t* used)
    {
        const char* b = t.data();
        const char* e = b + t.size();
        // from_chars does not accept a leading plus sign, so it is stepped over first.
        if (b < e && *b == '+')
            ++b;
        float v = 0;
        const auto r = std::from_chars(b, e, v, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // Keep the magnitude's sign at the limit rather than a garbage value.
            v = (b < e && *b == '-') ? -3.0e38f : 3.0e38f;
        } else if (r.ec != std::errc()) {
            v = 0;
        }
        if (used)
            *used = r.ec == std::errc() ? size_t(r.ptr - t.data()) : 0;
        // from_chars also accepts the words "inf" and "nan". They become 0 here so that they
        // cannot spread into vertex positions.
        if (!std::isfinite(v))
            v = 0;
        return v;
    }
};

using GsParse = int (*)(GUNSIGHT* record, GUNSIGHT_ELEMENT* e, GsArgs& args);
using GsDraw = void (*)(GUNSIGHT_ELEMENT* e);
using GsRelease = void (*)(GUNSIGHT_ELEMENT* e);

// Reads n numbers into a new float array.
int gsParseFloats(GUNSIGHT_ELEMENT* e, GsArgs& a, int n)
{
    // The array bounds n at 6. All numbers are read here before anything is allocated, so a line
    // with too few values returns 0 with nothing to free.
    float v[6];
    for (int i = 0; i < n; ++i)
        if (!a.number(&v[i]))
            return 0;
    auto* data = new float[size_t(n)];
    std::copy(v, v + n, data);
    e->data = data;
    return 1;
}
int gsParseValue(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a) { return a.number(&e->value) ? 1 : 0; }
int gsParse2(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a) { return gsParseFloats(e, a, 2); }
int gsParse4(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a) { return gsParseFloats(e, a, 4); }
// A thick line keeps its half-width normal (w n) as two more values: the pen's offset moves both
// ends alike, so the normal never changes.
int gsParseThick(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a)
{
    float v[5];
    for (float& f : v)
        if (!a.number(&f))
            return 0;
    // This is the line's direction turned by a right angle. A line from (0, 0) to (10, 0) with
    // width value 2 gets the normal (0, 1) and stores (0, 2), so the bar reaches 2 units to each
    // side. When both ends coincide the normal stays zero and the bar has no area.
    float nx = v[1] - v[3], ny = v[2] - v[0];
    const float len = std::sqrt(nx * nx + ny * ny);
    if (len > 0) {
        nx /= len;
        ny /= len;
    }
    auto* data = new float[7]{v[0], v[1], v[2], v[3], v[4], v[4] * nx, v[4] * ny};
    e->data = data;
    return 1;
}
int gsParse6(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a) { return gsParseFloats(e, a, 6); }
int gsParseTilt(GUNSIGHT* record, GUNSIGHT_ELEMENT*, GsArgs&)
{
    // The effect is on the record and happens while reading. The element is still stored, but its
    // table row has no draw function, so a pass skips it.
    record->useTilt = 1;
    return 1;
}

int gsParseText(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a)
{
    float v[4];
    for (float& f : v)
        if (!a.number(&f))
            return 0;
    // Only the separators before the text are skipped. The rest of the line is taken whole, so
    // blanks and "=" inside the text are kept, which token() would not do.
    while (a.p < a.end && (*a.p == ' ' || *a.p == '\t' || *a.p == '='))
        ++a.p;
    const char* end = a.end;
    while (end > a.p && (end[-1] == '\r' || end[-1] == '\n'))
        --end;
    auto* t = new GunsightText{};
    t->x = v[0];
    t->y = v[1];
    t->size = v[2];
    t->angle = v[3] * 0.017453f;
    // Longer text is cut at GUNSIGHT_TEXT_STORED characters, which leaves room for the closing
    // zero.
    const size_t n = std::min(size_t(end - a.p), size_t(GUNSIGHT_TEXT_STORED));
    std::memcpy(t->text, a.p, n);
    t->text[n] = 0;
    e->data = t;
    return 1;
}

int gsParseAmmo(GUNSIGHT* record, GUNSIGHT_ELEMENT* e, GsArgs& a)
{
    std::string_view name;
    float maxRange = 0;
    if (!a.token(&name) || !a.number(&maxRange))
        return 0;
    const std::string n(name.substr(0, 63));
    weapAmmoType* ammo = nullptr;
    fmFindAmmoType(&ammo, n.c_str());
    if (!ammo)
        return 0;
    // The name is kept in the shared controls, not in the record, so the last ammunition line that
    // is recognised decides it.
    std::snprintf(persGunsightControls().ammoName, sizeof persGunsightControls().ammoName, "%s", n.c_str());
    // The element is kept with null data. When drawn, it clears the pen's range table, so range
    // marks and range lines after it draw nothing.
    if (ammo->kind == 4)
        return 1; // a torpedo: the director needs its name only
    auto* table = new RANGE_TABLE;
    if (!persGunsightBuildRangeTable(table, ammo, std::min(maxRange, 20000.0f))) {
        delete table;
        return 0;
    }
    e->data = table;
    // The record only borrows the first table. The element owns it, and gsReleaseTable frees it.
    if (!record->firstRangeTable)
        record->firstRangeTable = table;
    return 1;
}

// A minimum or maximum with its unit, in m or m/s.
float gsUnitValue(std::string_view t)
{
    size_t used = 0;
    // The number and its unit are one token: "400mph" splits into 400 and "mph" and gives 178.8
    // m/s, while "1000ft" gives 304.8 m. Letter case does not matter, and a value with no unit or
    // an unknown one passes through unchanged.
    const float v = GsArgs::gsNumber(t, &used);
    std::string unit(t.substr(std::min(used, t.size())));
    for (char& c : unit)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (unit == "mph")
        return v * 0.44694445f;
    if (unit == "kph")
        return v * 0.2777778f;
    if (unit == "ft")
        return v * 0.3048f;
    return v;
}

int gsParseLadder(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a)
{
    std::string_view axis, source, lo, hi;
    float span = 0;
    if (!a.token(&axis) || !a.token(&source) || !a.token(&lo) || !a.token(&hi) || !a.number(&span))
        return 0;
    auto* l = new GunsightLadder{};
    // The last character of the axis token is the direction and is cut off before the name is
    // compared. So "vertical-" gives sign -1 and axis 1, and the name needs its trailing sign to
    // be recognised.
    l->sign = axis.back() == '-' ? -1.0f : 1.0f;
    const std::string_view name = axis.substr(0, axis.size() - 1);
    l->axis = name == "vertical" ? 1 : name == "horizontal" ? 2 : 0;
    std::string s(source);
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    l->source = s == "bombsightalt" ? 1 : s == "bombsightspeed" ? 2 : 0;
    l->minimum = gsUnitValue(lo);
    l->maximum = gsUnitValue(hi);
    l->span = span;
    e->data = l;
    return 1;
}

// A line between two range marks, with the table angles of its two ranges kept for the table
// they were read from (a record's pen meets the same table every frame).
struct GsRangeLine {
    float x1, r1, x2, r2;
    const RANGE_TABLE* table;
    float a1, a2;
};
int gsParseRangeLine(GUNSIGHT*, GUNSIGHT_ELEMENT* e, GsArgs& a)
{
    float v[4];
    for (float& f : v)
        if (!a.number(&f))
            return 0;
    // The null table differs from any table the pen can hold at drawing time, so the first draw
    // works out both angles.
    e->data = new GsRangeLine{v[0], v[1], v[2], v[3], nullptr, 0, 0};
    return 1;
}
void gsReleaseRangeLine(GUNSIGHT_ELEMENT* e) { delete static_cast<GsRangeLine*>(e->data); }

void gsReleaseFloats(GUNSIGHT_ELEMENT* e) { delete[] static_cast<float*>(e->data); }
void gsReleaseText(GUNSIGHT_ELEMENT* e) { delete static_cast<GunsightText*>(e->data); }
void gsReleaseTable(GUNSIGHT_ELEMENT* e) { delete static_cast<RANGE_TABLE*>(e->data); }
void gsReleaseLadder(GUNSIGHT_ELEMENT* e) { delete static_cast<GunsightLadder*>(e->data); }

// ---------------------------------------------------------------- point mappings

float g_gsFraction = 0; // the range knob, read once per pass

float gsElevation(float range)
{
    // The knob adds its share of the set-range span to the table's angle. With a table angle of 1
    // degree, a minimum of 0, a maximum of 4 and the knob at 0.5, the sum is 3 degrees, which
    // becomes 53.3 units.
    const float a = persGunsightRangeTableAngle(g_pen.rangeTable, range);
    return (a + (g_pen.setRangeMax - g_pen.setRangeMin) * g_gsFraction) * kMilsPerDegree;
}

// E of the pen's range, which every offset point of a group needs: worked out again whenever the
// pen's range, table or set-range angles change, and at the start of a pass.
float g_gsPenE = 0;
// Anything that writes the pen's range, table or set-range angles must call this afterwards, or
// offset points go on using the old elevation. Without a table the elevation is 0.
void gsUpdatePenElevation() { g_gsPenE = g_pen.rangeTable ? gsElevation(g_pen.range) : 0.0f; }

struct GsPoint {
    float x, y;
};
[[gnu::always_inline]] inline GsPoint gsOffset(GsPoint p)
{
    // Both shifts depend on a table: without one, the pen's position has no effect on these points
    // either. A greater elevation moves the point down, because the marks for longer ranges lie
    // lower in the sight.
    if (g_pen.rangeTable)
        return {p.x + g_pen.pos, p.y - g_gsPenE};
    return p;
}
[[gnu::always_inline]] inline GsPoint gsScale(GsPoint p) { return {p.x, p.y * g_pen.pitchScale}; }
[[gnu::always_inline]] inline GsPoint gsPolar(GsPoint p)
{
    if (!g_pen.polar)
        return p;
    // In polar mode x is the radius and y the angle in mils, with the pen's offset added in
    // degrees. The point (100, 1600) with no offset turns by about a quarter circle and lands near
    // (0, 100).
    const float th = p.y * kRadiansPerMil + g_pen.angleOffset * 0.017453f;
    return {p.x * std::cos(th), p.x * std::sin(th)};
}

void gsFlushLines();
void gsFlushFills();
void gsFlushGlyphs();

// A full buffer is drawn out and filling goes on.
[[gnu::always_inline]] inline FontTextVertex* gsReserve(GsBuffer& b, int n, void (*flush)())
{
    // This relies on the flush setting the buffer's count back to 0, and on n being no larger than
    // the whole buffer. The pointer returned is good only until the next reservation in the same
    // buffer, which may flush and start again from the front.
    if (b.count + n > GUNSIGHT_MAX_VERTICES)
        flush();
    FontTextVertex* v = &b.v[b.count];
    b.count += n;
    return v;
}

[[gnu::always_inline]] inline FontTextVertex gsVertex(GsPoint p, uint32_t colour, float u = 0, float v = 0)
{
    // At a depth of 1000 one unit sideways covers about one mil as seen from the eye, so
    // coordinates in mils can be used as positions directly.
    return FontTextVertex{p.x, p.y, 1000.0f, 1.0f, colour, 0xff000000u, u, v};
}

[[gnu::always_inline]] inline void gsLine(GsPoint a, GsPoint b)
{
    FontTextVertex* v = gsReserve(g_lines, 2, gsFlushLines);
    v[0] = gsVertex(a, kBlack);
    v[1] = gsVertex(b, kBlack);
}

[[gnu::always_inline]] inline void gsTriangle(GsPoint a, GsPoint b, GsPoint c, uint32_t colour = kBlack)
{
    FontTextVertex* v = gsReserve(g_fills, 3, gsFlushFills);
    v[0] = gsVertex(a, colour);
    v[1] = gsVertex(b, colour);
    v[2] = gsVertex(c, colour);
}

void gsQuad(float x0, float y0, float x1, float y1)
{
    gsTriangle({x0, y0}, {x0, y1}, {x1, y1});
    gsTriangle({x0, y0}, {x1, y1}, {x1, y0});
}

// ---------------------------------------------------------------- draw operations

const float* gsFloats(const GUNSIGHT_ELEMENT* e) { return static_cast<const float*>(e->data); }

void gsDrawMag(GUNSIGHT_ELEMENT* e)
{
    const Vehicle* v = persGetPlayerVehicle();
    // The test on the value also keeps the division below from meeting zero. With a base field of
    // 90 degrees, a magnification of 3 gives 30 degrees.
    if (!v || !v->type || !(e->value > 0))
        return;
    const float nearPlane = v->type->Type == VEH_TYPE_PERSON ? 0.1f : 1.0f;
    const float farPlane = std::max(1000.0f, oglDisplaySettings.farPlane);
    if (g_deviceDraw)
        piSetProjection(g_baseFov / e->value, nearPlane, farPlane);
}

void gsDrawFov(GUNSIGHT_ELEMENT* e)
{
    // The mask is drawn at once while other elements wait in the buffers. Whatever was queued
    // earlier must therefore go out first, or it would end up on top of the mask instead of
    // beneath it.
    gsFlushLines();
    gsFlushFills();
    gsFlushGlyphs();
    const float a = e->value * kMilsPerDegree;
    FontTextVertex q[6];
    const GsPoint c[4] = {{-a, -a}, {-a, a}, {a, a}, {a, -a}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i)
        q[i] = gsVertex(c[order[i]], kWhite, uv[order[i]][0], uv[order[i]][1]);
    if (g_flushHook)
        g_flushHook(3, q, 6);
    if (g_deviceDraw) {
        const int states[] = {oglRENDERSTATE_ALPHABLENDENABLE, oglRENDERSTATE_SRCBLEND, oglRENDERSTATE_DESTBLEND};
        for (int st : states)
            oglPushRenderState(st);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_SRCBLEND, kGlSrcAlpha);
        oglSetRenderState(oglRENDERSTATE_DESTBLEND, kGlOneMinusSrcAlpha);
        if (!oglIsLegacyProfile() && g_gsTextured) {
            g_gsTextured->setTexture(0, g_gsTextures[kTexMask]);
            g_gsTextured->apply();
        } else {
            piSetTexture(g_gsTextures[kTexMask], 0);
        }
        piRenderScene(kGlTriangles, 1, q, 6);
        for (int i = int(std::size(states)) - 1; i >= 0; --i)
            oglPopRenderState(states[i]);
    }
    // The mask covers only the square from -a to a, so four black rectangles fill the view around
    // it, far enough out to pass the edges of the screen. They join the normal fill batch and are
    // drawn at a later flush.
    constexpr float F = 10000;
    gsQuad(-F, -F, -a, F);
    gsQuad(a, -F, F, F);
    gsQuad(-a, a, a, F);
    gsQuad(-a, -F, a, -a);
}

void gsDrawThin(GUNSIGHT_ELEMENT* e)
{
    // The order is offset, then scale, then polar. The pen's position and elevation are thus part
    // of the radius and angle when polar mode is on.
    const float* f = gsFloats(e);
    gsLine(gsPolar(gsScale(gsOffset({f[0], f[1]}))), gsPolar(gsScale(gsOffset({f[2], f[3]}))));
}

void gsDrawThick(GUNSIGHT_ELEMENT* e)
{
    const float* f = gsFloats(e);
    const GsPoint a = gsOffset({f[0], f[1]}), b = gsOffset({f[2], f[3]});
    // The stored half-width is added after the offset but before the scale and the polar step, so
    // a pitch scale also stretches the bar's thickness and polar mode bends its corners with it.
    const float wx = f[5], wy = f[6];
    const GsPoint a0 = gsPolar(gsScale({a.x + wx, a.y + wy})), a1 = gsPolar(gsScale({a.x - wx, a.y - wy}));
    const GsPoint b0 = gsPolar(gsScale({b.x + wx, b.y + wy})), b1 = gsPolar(gsScale({b.x - wx, b.y - wy}));
    FontTextVertex* v = gsReserve(g_fills, 6, gsFlushFills);
    v[0] = gsVertex(a0, kBlack);
    v[1] = gsVertex(a1, kBlack);
    v[2] = gsVertex(b1, kBlack);
    v[3] = gsVertex(a0, kBlack);
    v[4] = gsVertex(b1, kBlack);
    v[5] = gsVertex(b0, kBlack);
}

void gsDrawTriangle(GUNSIGHT_ELEMENT* e)
{
    const float* f = gsFloats(e);
    GsPoint p[3];
    // Here the offset comes last, unlike in the lines: the shape is scaled and turned around the
    // origin, then shifted as a whole. The pitch scale therefore does not alter the shift.
    for (int i = 0; i < 3; ++i)
        p[i] = gsOffset(gsPolar(gsScale({f[2 * i], f[2 * i + 1]})));
    FontTextVertex* v = gsReserve(g_lines, 6, gsFlushLines);
    v[0] = gsVertex(p[0], kBlack);
    v[1] = gsVertex(p[1], kBlack);
    v[2] = gsVertex(p[1], kBlack);
    v[3] = gsVertex(p[2], kBlack);
    v[4] = gsVertex(p[2], kBlack);
    v[5] = gsVertex(p[0], kBlack);
}

void gsDrawTriangleFill(GUNSIGHT_ELEMENT* e)
{
    const float* f = gsFloats(e);
    GsPoint p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = gsOffset(gsPolar(gsScale({f[2 * i], f[2 * i + 1]})));
        // The ladder shift comes from a ladder element earlier in the pass and is added directly
        // to the finished points, so neither the pitch scale nor polar mode changes it.
        p[i].x += g_pen.ladderH;
        p[i].y += g_pen.ladderV;
    }
    gsTriangle(p[0], p[1], p[2]);
}

void gsDrawText(GUNSIGHT_ELEMENT* e)
{
    const auto* t = static_cast<const GunsightText*>(e->data);
    // Only the offset is applied to the anchor. The pitch scale and the polar step are left to
    // persGunsightDrawText, which applies them to each corner; doing them here as well would apply
    // them twice.
    const GsPoint anchor = gsOffset({t->x, t->y});
    char16_t wide[GUNSIGHT_TEXT_STORED + 1];
    int n = 0;
    // The cast through unsigned char keeps bytes above 127 from turning into large code units
    // where char is signed.
    for (; t->text[n]; ++n)
        wide[n] = char16_t(static_cast<unsigned char>(t->text[n]));
    wide[n] = 0;
    persGunsightDrawText(anchor.x, anchor.y, t->size, t->angle, wide);
}

void gsDrawTextScaleX(GUNSIGHT_ELEMENT* e) { g_pen.textScaleX = e->value; }
void gsDrawTextScaleY(GUNSIGHT_ELEMENT* e) { g_pen.textScaleY = e->value; }
void gsDrawPolarOn(GUNSIGHT_ELEMENT*) { g_pen.polar = 1; }
void gsDrawPolarOff(GUNSIGHT_ELEMENT*) { g_pen.polar = 0; }
void gsPenReset()
{
    // Runs at the start of a pass and at both ends of a pitch ladder, so that settings from one
    // ladder do not reach the elements after it. The elevation is refreshed last because it
    // depends on the table just cleared.
    g_pen.pos = 0;
    g_pen.rangeTable = nullptr;
    g_pen.range = 0;
    g_pen.polar = 0;
    g_pen.angleOffset = 0;
    g_pen.pitchScale = 1;
    gsUpdatePenElevation();
}
void gsDrawPitchLadder(GUNSIGHT_ELEMENT*) { gsPenReset(); }
void gsDrawAmmo(GUNSIGHT_ELEMENT* e)
{
    g_pen.rangeTable = static_cast<const RANGE_TABLE*>(e->data);
    gsUpdatePenElevation();
}
void gsDrawPos(GUNSIGHT_ELEMENT* e) { g_pen.pos = e->value; }
void gsDrawRange(GUNSIGHT_ELEMENT* e)
{
    g_pen.range = e->value;
    gsUpdatePenElevation();
}

void gsDrawRangeMark(GUNSIGHT_ELEMENT* e)
{
    if (!g_pen.rangeTable)
        return;
    const float* f = gsFloats(e);
    // The two stored values are only the left and right ends of the mark. Its height comes from
    // the pen's current range, so the range element has to come before the mark in the file.
    const float y = -g_gsPenE * g_pen.pitchScale;
    gsLine(gsPolar({g_pen.pos + f[0], y}), gsPolar({g_pen.pos + f[1], y}));
}

void gsDrawRangeLine(GUNSIGHT_ELEMENT* e)
{
    if (!g_pen.rangeTable)
        return;
    auto* l = static_cast<GsRangeLine*>(e->data);
    // Table lookups are repeated only when the pen holds another table than last time. The knob's
    // share is left out of the kept angles and added below on each draw, since it can change
    // between frames.
    if (l->table != g_pen.rangeTable) {
        l->table = g_pen.rangeTable;
        l->a1 = persGunsightRangeTableAngle(l->table, l->r1);
        l->a2 = persGunsightRangeTableAngle(l->table, l->r2);
    }
    const float knob = (g_pen.setRangeMax - g_pen.setRangeMin) * g_gsFraction;
    gsLine(gsPolar({g_pen.pos + l->x1, -(l->a1 + knob) * kMilsPerDegree * g_pen.pitchScale}),
           gsPolar({g_pen.pos + l->x2, -(l->a2 + knob) * kMilsPerDegree * g_pen.pitchScale}));
}

void gsDrawPitchScale(GUNSIGHT_ELEMENT* e) { g_pen.pitchScale = e->value; }
void gsDrawAngleOffset(GUNSIGHT_ELEMENT* e) { g_pen.angleOffset = e->value; }
void gsDrawSetRangeMin(GUNSIGHT_ELEMENT* e)
{
    g_pen.setRangeMin = e->value;
    gsUpdatePenElevation();
}
void gsDrawSetRangeMax(GUNSIGHT_ELEMENT* e)
{
    g_pen.setRangeMax = e->value;
    gsUpdatePenElevation();
}
void gsDrawSetRangeReadout(GUNSIGHT_ELEMENT*) { persGunsightDrawSetRangeReadout(); }
void gsDrawBearing(GUNSIGHT_ELEMENT* e) { persGunsightDrawBearingLadder(e->value); }
void gsDrawTorpedo(GUNSIGHT_ELEMENT* e) { persGunsightDrawTorpedoSolution(e->value); }

void gsDrawLadder(GUNSIGHT_ELEMENT* e)
{
    const auto* l = static_cast<const GunsightLadder*>(e->data);
    const float v = l->source == 1 ? persBombsightGetAltitude() : l->source == 2 ? persBombsightGetSpeed() : 0.0f;
    // Both offsets are cleared first, so only the latest ladder element is in effect. With a range
    // of 0 to 1000, a span of 200 and a reading of 250, the offset is 50, or -50 for a "-" axis.
    // Readings outside the range stop at its ends.
    g_pen.ladderH = g_pen.ladderV = 0;
    const float range = l->maximum - l->minimum;
    // An empty span of settings moves nothing.
    const float t = range != 0 ? (v - l->minimum) * l->span / range : 0.0f;
    const float offset = l->sign * std::min(std::max(t, 0.0f), l->span);
    (l->axis == 2 ? g_pen.ladderH : g_pen.ladderV) = offset;
}

// A null parse means the command takes no arguments, a null draw means a pass skips it, and a null
// release means its element owns no memory. Any parser that allocates needs a matching release in
// its row.
struct GUNSIGHT_COMMAND {
    const char* name;
    GsParse parse;
    GsDraw draw;
    GsRelease release;
};

// A row's position is the command code stored in elements and compared with the GS_ constants, so
// the rows must stay in the order of those codes.
const GUNSIGHT_COMMAND kGsCommands[GS_COMMAND_COUNT] = {
    {"none", nullptr, nullptr, nullptr},
    {"mag", gsParseValue, gsDrawMag, nullptr},
    {"fov", gsParseValue, gsDrawFov, nullptr},
    {"thinline", gsParse4, gsDrawThin, gsReleaseFloats},
    {"thickline", gsParseThick, gsDrawThick, gsReleaseFloats},
    {"triangle", gsParse6, gsDrawTriangle, gsReleaseFloats},
    {"trianglefill", gsParse6, gsDrawTriangleFill, gsReleaseFloats},
    {"text", gsParseText, gsDrawText, gsReleaseText},
    {"textscalex", gsParseValue, gsDrawTextScaleX, nullptr},
    {"textscaley", gsParseValue, gsDrawTextScaleY, nullptr},
    {"anglerangeon", nullptr, gsDrawPolarOn, nullptr},
    {"anglerangeoff", nullptr, gsDrawPolarOff, nullptr},
    {"pitchladder", nullptr, gsDrawPitchLadder, nullptr},
    {"ammotype", gsParseAmmo, gsDrawAmmo, gsReleaseTable},
    {"pos", gsParseValue, gsDrawPos, nullptr},
    {"range", gsParseValue, gsDrawRange, nullptr},
    {"line", gsParse2, gsDrawRangeMark, gsReleaseFloats},
    {"rangeline", gsParseRangeLine, gsDrawRangeLine, gsReleaseRangeLine},
    {"pitchscale", gsParseValue, gsDrawPitchScale, nullptr},
    {"endpitchladder", nullptr, gsDrawPitchLadder, nullptr},
    {"angleoffset", gsParseValue, gsDrawAngleOffset, nullptr},
    {"setrangeanglemin", gsParseValue, gsDrawSetRangeMin, nullptr},
    {"setrangeanglemax", gsParseValue, gsDrawSetRangeMax, nullptr},
    {"usetilt", gsParseTilt, nullptr, nullptr},
    {"setrangereadout", nullptr, gsDrawSetRangeReadout, nullptr},
    {"ladder", gsParseLadder, gsDrawLadder, gsReleaseLadder},
    {"bearingladder", gsParseValue, gsDrawBearing, nullptr},
    {"torpedosolution", gsParseValue, gsDrawTorpedo, nullptr},
    {"max", nullptr, nullptr, nullptr},
};

// ---------------------------------------------------------------- reading

struct GsReader {
    GUNSIGHT* record;
    const char* name;
    int lineNumber = 1;
    bool overflowLogged = false;
};

void gsReadLine(GsReader& r, const char* line, size_t length)
{
    length = std::min(length, size_t(255));
    // The "#" counts as a comment mark only in the first column, as this test comes before leading
    // blanks are skipped. Text beyond 255 characters has already been cut off.
    if (length < 2 || line[0] == '#')
        return;
    const char* p = line;
    const char* end = line + length;
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    const char* c = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '=' && *p != '\r' && *p != '\n')
        ++p;
    if (p == c)
        return;
    const std::string command(c, size_t(p - c));
    if (p < end)
        ++p; // the delimiter
    // Only lines that hold a command are counted, so blank and comment lines do not advance the
    // number given in error messages.
    const int number = r.lineNumber++;
    int code = -1;
    for (int i = 0; i < GS_COMMAND_COUNT; ++i)
        if (command == kGsCommands[i].name) {
            code = i;
            break;
        }
    if (code < 0) {
        std::string args(p, size_t(end - p));
        while (!args.empty() && (args.back() == '\r' || args.back() == '\n'))
            args.pop_back();
        dbgPrintf("Unidentified gunfile command %s %s", command.c_str(), args.c_str());
        return;
    }
    if (code == GS_NONE)
        return;
    // The limit is tested before parsing, so a line that is left out allocates nothing and has no
    // side effect on the record or the shared controls. The message appears once per read.
    if (r.record->count >= GUNSIGHT_MAX_ELEMENTS) {
        if (!r.overflowLogged)
            dbgPrintf("Gunsight file %s has more than %d elements; the rest are left out", r.name,
                      GUNSIGHT_MAX_ELEMENTS);
        r.overflowLogged = true;
        return;
    }
    GUNSIGHT_ELEMENT e{code, 0.0f, nullptr};
    const GUNSIGHT_COMMAND& cmd = kGsCommands[code];
    if (cmd.parse) {
        GsArgs args{p, end};
        // A parser that returns 0 must have freed whatever it allocated, because the element is
        // dropped here without a release.
        if (!cmd.parse(r.record, &e, args)) {
            dbgPrintf("Error function %s, line %d", cmd.name, number);
            return;
        }
    }
    // The copy hands the element's data over to the record, and persGunsightReset frees it later.
    r.record->elements[r.record->count++] = e;
}

void gsBeginRead(GUNSIGHT* record, const char* name)
{
    record->firstRangeTable = nullptr;
    record->sightObject = nullptr;
    dbgPrintf("Reading gunsight file %s", name);
    // The set-range angles and the ammunition name are shared between the two sights, so starting
    // to read either file clears what the other one left there.
    g_pen.setRangeMin = g_pen.setRangeMax = 0;
    persGunsightControls().ammoName[0] = 0;
}

void gsIdentity(float* m)
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1;
}

// ---------------------------------------------------------------- device

void gsMakeMaterials()
{
    // In the legacy profile both materials stay null, which is why each user of them tests the
    // pointer and otherwise binds through the pi functions.
    if (oglIsLegacyProfile())
        return;
    OpenGLShader& shaders = OpenGLShader::instance();
    // The program is registered under its name once. A later call finds it and only makes new
    // materials.
    if (!shaders.findProgram("basictexture")) {
        glslProgram* p = shaders.getProgram("basictexture", "fx/shaders/GLSL+/draw/basictexture.vert",
                                            "fx/shaders/GLSL+/draw/basictexture.frag");
        if (p) {
            p->setAttributeLocation("in_pos", 0);
            p->setAttributeLocation("in_uv", 2);
            p->setAttributeLocation("in_color", 8);
            p->apply();
        }
    }
    if (!persGetBasicColorMaterial())
        persInitBasicColorMaterial();
    g_gsTextured = new oglMaterial;
    g_gsTextured->setProgramName("basictexture");
    g_gsTextured->setTexture(0, Trel::fontGetHandle(1));
    g_gsColoured = new oglMaterial;
    g_gsColoured->setTexture(0, -1);
    g_gsColoured->setProgramName("basiccolor");
}

void gsBindColoured()
{
    if (!oglIsLegacyProfile() && g_gsColoured) {
        g_gsColoured->apply();
        return;
    }
    piDisableTexturing();
}

void gsSubmit(int primitive, uint32_t mode, GsBuffer& b, int perCall)
{
    if (b.count == 0)
        return;
    // The step must be a whole number of primitives, or a line or triangle would be split between
    // two calls: 500 is even, and 480 divides by 3. A batch of 1200 glyph vertices goes out as
    // 480, 480 and 240.
    if (g_flushHook)
        g_flushHook(primitive, b.v, b.count);
    if (g_deviceDraw)
        for (int i = 0; i < b.count; i += perCall)
            piRenderScene(mode, 1, b.v + i, std::min(perCall, b.count - i));
    // The count is cleared even when device drawing is off, since gsReserve depends on an empty
    // buffer after a flush.
    b.count = 0;
}

void gsFlushLines()
{
    if (g_lines.count && g_deviceDraw)
        gsBindColoured();
    gsSubmit(0, kGlLines, g_lines, kLinesPerCall);
}
void gsFlushFills()
{
    if (g_fills.count && g_deviceDraw)
        gsBindColoured();
    gsSubmit(1, kGlTriangles, g_fills, kGlyphsPerCall);
}
void gsFlushGlyphs()
{
    if (g_glyphs.count && g_deviceDraw) {
        if (!oglIsLegacyProfile() && g_gsTextured) {
            // The mask and the overlays use the same material with their own textures, so the font
            // texture has to be set again before each glyph batch.
            g_gsTextured->setTexture(0, Trel::fontGetHandle(1));
            g_gsTextured->apply();
        } else {
            piSetTexture(Trel::fontGetHandle(1), 0);
        }
    }
    gsSubmit(2, kGlTriangles, g_glyphs, kGlyphsPerCall);
}

// Draws a white textured square over the screen height and black bands beside it.
void gsDrawOverlay(int texture, bool lit)
{
    const float w = float(std::max(1, piGetViewportWidth())), h = float(std::max(1, piGetViewportHeight()));
    // With all three matrices set to identity, the screen runs from -1 to 1 both ways, so a square
    // as high as the screen is h / w wide on each side. At 1600 by 900 it reaches from -0.5625 to
    // 0.5625, and the two bands cover the rest. The lower limit of 1 on both sizes prevents a
    // division by zero.
    const float g = h / w;
    FontTextVertex q[6];
    const GsPoint c[4] = {{-g, -1}, {-g, 1}, {g, 1}, {g, -1}};
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) {
        q[i] = gsVertex(c[order[i]], kWhite, uv[order[i]][0], uv[order[i]][1]);
        // The depth of 1000 from gsVertex would fall outside the clip range under identity
        // matrices, so it is replaced.
        q[i].z = 0;
    }
    FontTextVertex band[12];
    const GsPoint bands[2][4] = {{{-1, -1}, {-1, 1}, {-g, 1}, {-g, -1}}, {{g, -1}, {g, 1}, {1, 1}, {1, -1}}};
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 6; ++i) {
            band[6 * b + i] = gsVertex(bands[b][order[i]], kBlack);
            band[6 * b + i].z = 0;
        }
    if (g_flushHook) {
        g_flushHook(3, q, 6);
        g_flushHook(1, band, 12);
    }
    if (!g_deviceDraw)
        return;
    float saved[3][16];
    std::memcpy(saved[0], oglGetProjectionMatrix(), sizeof saved[0]);
    std::memcpy(saved[1], oglGetViewMatrix(), sizeof saved[1]);
    std::memcpy(saved[2], oglGetWorldMatrix(), sizeof saved[2]);
    float id[16];
    gsIdentity(id);
    oglSetProjectionMatrix(id);
    oglSetViewMatrix(id);
    oglSetWorldMatrix(id);
    const int states[] = {oglRENDERSTATE_ZWRITEENABLE, oglRENDERSTATE_FOGENABLE, oglRENDERSTATE_ALPHABLENDENABLE,
                          oglRENDERSTATE_LIGHTING, oglRENDERSTATE_ZFUNC};
    for (int s : states)
        oglPushRenderState(s);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ZFUNC, kGlAlways);
    if (oglIsLegacyProfile()) {
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
        oglSetRenderState(oglRENDERSTATE_LIGHTING, lit ? 1 : 0);
        piSetTexture(texture, 0);
    } else if (g_gsTextured) {
        g_gsTextured->setTexture(0, texture);
        g_gsTextured->apply();
    }
    piRenderScene(kGlTriangles, 1, q, 6);
    gsBindColoured();
    piRenderScene(kGlTriangles, 1, band, 12);
    // The saved states form a stack, so they are popped in the reverse of the order in which they
    // were pushed.
    for (int i = int(std::size(states)) - 1; i >= 0; --i)
        oglPopRenderState(states[i]);
    oglSetProjectionMatrix(saved[0]);
    oglSetViewMatrix(saved[1]);
    oglSetWorldMatrix(saved[2]);
}

} // namespace

// ---------------------------------------------------------------- public

const char* persGunsightCommandName(int code)
{
    return code >= 0 && code < GS_COMMAND_COUNT ? kGsCommands[code].name : nullptr;
}

GUNSIGHT* persGunsightRecord(int kind) { return kind == 0 ? &g_gsMain : kind == 1 ? &g_gsInstrument : nullptr; }
GunsightPen& persGunsightPen() { return g_pen; }
void persGunsightSetFlushHook(GunsightFlushHook hook) { g_flushHook = hook; }
void persGunsightSetDeviceDraw(bool on) { g_deviceDraw = on; }

void persGunsightReset(GUNSIGHT* record)
{
    if (!record)
        return;
    for (int i = 0; i < record->count; ++i) {
        GUNSIGHT_ELEMENT& e = record->elements[i];
        // The code selects the right release function, since data is an untyped pointer to a
        // different type for each command.
        if (e.data && e.code > 0 && e.code < GS_COMMAND_COUNT && kGsCommands[e.code].release)
            kGsCommands[e.code].release(&e);
        e.data = nullptr;
    }
    // This has to follow the loop, because it wipes the element count along with everything else.
    // The borrowed table pointer is only zeroed, as its owner has already been released.
    std::memset(static_cast<void*>(record), 0, sizeof *record);
    gsIdentity(record->alignment);
    gsIdentity(record->spare);
    gsIdentity(record->current);
}

void persGunsightClearAll()
{
    persGunsightReset(&g_gsMain);
    persGunsightReset(&g_gsInstrument);
}

int persGunsightLoadText(GUNSIGHT* record, const char* name, const char* text, int length)
{
    if (!record || !text || length < 0)
        return 0;
    // Elements are appended to those the record already holds; persGunsightReset is what empties
    // it. Lines that fail are logged and skipped, and the result is still 1.
    gsBeginRead(record, name ? name : "");
    GsReader r{record, name ? name : ""};
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* e = nl ? nl : end;
        gsReadLine(r, p, size_t(e - p));
        p = nl ? nl + 1 : end;
    }
    return 1;
}

int persGunsightLoad(GUNSIGHT* record, const char* path)
{
    if (!record || !path)
        return 0;
    record->firstRangeTable = nullptr;
    record->sightObject = nullptr;
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    const int64_t h = fsOpen(p.c_str(), true);
    if (h < 0) {
        dbgPrintf("Failed attempt to read gunsight file %s", path);
        return 0;
    }
    gsBeginRead(record, path);
    GsReader r{record, path};
    char line[256];
    int n;
    while ((n = fsReadLine(h, line, 255)) > 0) {
        const size_t len = std::strlen(line);
        gsReadLine(r, line, len);
    }
    fsClose(h);
    return 1;
}

void persGunsightLoadMain(const char* path) { persGunsightLoad(&g_gsMain, path); }
void persGunsightLoadInstrument(const char* path) { persGunsightLoad(&g_gsInstrument, path); }

int persGunsightLoadTextures()
{
    // Both sights are emptied first, so sight files have to be loaded after the textures, not
    // before.
    persGunsightClearAll();
    // Colour-keyed: the mask's magenta window shows the view through it.
    g_gsTextures[kTexMask] = oglLoadTexture(kGsTextureNames[kTexMask], 1, 0);
    if (!piIsTextureValid(g_gsTextures[kTexMask], 0))
        dbgPrintf("Unable to load up the basic gunsight texture map! (vehicles\\vo\\sightfov1.bmp)");
    for (int i = kTexM9; i < kTexCount; ++i)
        g_gsTextures[i] = oglLoadTexture(kGsTextureNames[i], 0, 0);
    // The reticle lines need the materials whatever overlay picture is missing.
    gsMakeMaterials();
    for (int i = kTexM9; i < kTexCount; ++i)
        if (!piIsTextureValid(g_gsTextures[i], 0)) {
            // The first missing overlay ends the check with 0, while a missing mask is only
            // logged. The handles loaded so far are kept either way.
            dbgPrintf("%s Failed To Load", kGsTextureNames[i]);
            return 0;
        }
    return 1;
}

void persGunsightFreeTextures()
{
    persGunsightClearAll();
    for (int& t : g_gsTextures) {
        if (t >= 0 && piIsTextureValid(t, 0))
            piFreeTextureLevel(t, 0);
        // Marking the slot empty makes a second call harmless to the textures.
        t = -1;
    }
    g_gsTextured = nullptr;
    g_gsColoured = nullptr;
    // The bombsight record goes with the sights at shutdown.
    persBombsightRelease();
}

void persGunsightBeginFrame()
{
    persGunsightControls().published = 0;
    // The ladder offsets are cleared here and not in persGunsightDraw, so an offset set by one
    // sight remains readable through persGunsightLadderOffsets until the next frame begins.
    g_pen.ladderH = g_pen.ladderV = 0;
}

void persGunsightSetBaseFov(float degrees) { g_baseFov = degrees; }
float persGunsightGetBaseFov() { return g_baseFov; }

namespace {
int gsFov(const GUNSIGHT& r, float* out)
{
    for (int i = 0; i < r.count; ++i)
        if (r.elements[i].code == GS_MAG) {
            // The first magnification in the record decides. If it is not above 0, the result is 0
            // and *out stays untouched, even if a later element would do. With a base field of 90,
            // a value of 2.5 gives 36 degrees.
            if (!(r.elements[i].value > 0))
                return 0;
            if (out)
                *out = g_baseFov / r.elements[i].value;
            return 1;
        }
    return 0;
}
void gsRunFirstMag(GUNSIGHT& r)
{
    for (int i = 0; i < r.count; ++i)
        if (r.elements[i].code == GS_MAG) {
            gsDrawMag(&r.elements[i]);
            return;
        }
}
} // namespace

int persGunsightMainFov(float* out) { return gsFov(g_gsMain, out); }
int persGunsightInstrumentFov(float* out) { return gsFov(g_gsInstrument, out); }

void persGunsightAddLine(float x1, float y1, float x2, float y2) { gsLine({x1, y1}, {x2, y2}); }
void persGunsightLadderOffsets(float* horizontal, float* vertical)
{
    if (horizontal)
        *horizontal = g_pen.ladderH;
    if (vertical)
        *vertical = g_pen.ladderV;
}

int persGunsightDraw(int kind)
{
    GUNSIGHT* r = persGunsightRecord(kind);
    if (!r || r->count == 0)
        return 0;
    persGunsightControls().published = 0;
    // Read once so that all marks of the pass agree, and before gsPenReset, which starts the
    // elevation calculations. Vertices left in the buffers from outside a pass are dropped by the
    // next line.
    g_gsFraction = persGunsightControls().range;
    g_lines.count = g_fills.count = g_glyphs.count = 0;
    float saved[3][16];
    // Filled marks are wound either way (mirrored ladders, "-" spans): none is culled.
    const int states[] = {oglRENDERSTATE_FOGENABLE, oglRENDERSTATE_ZFUNC, oglRENDERSTATE_ZWRITEENABLE,
                          oglRENDERSTATE_CULLENABLE};
    if (g_deviceDraw) {
        for (int s : states)
            oglPushRenderState(s);
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_FOGENABLE, 0);
        oglSetRenderState(oglRENDERSTATE_ZFUNC, kGlAlways);
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
        // The projection is saved although it is not replaced here, because a mag element changes
        // it during the pass.
        std::memcpy(saved[0], oglGetProjectionMatrix(), sizeof saved[0]);
        std::memcpy(saved[1], oglGetViewMatrix(), sizeof saved[1]);
        std::memcpy(saved[2], oglGetWorldMatrix(), sizeof saved[2]);
        float id[16];
        gsIdentity(id);
        // The elements sit in the eye's own frame: the client's projection stays.
        oglSetViewMatrix(id);
        oglSetWorldMatrix(id);
    }
    gsPenReset();
    for (int i = 0; i < r->count; ++i) {
        GUNSIGHT_ELEMENT& e = r->elements[i];
        if (e.code > 0 && e.code < GS_COMMAND_COUNT && kGsCommands[e.code].draw)
            kGsCommands[e.code].draw(&e);
    }
    // The depth test lets everything through, so this order decides what covers what: fills go
    // over lines, and glyphs over both.
    gsFlushLines();
    gsFlushFills();
    gsFlushGlyphs();
    if (g_deviceDraw) {
        oglSetProjectionMatrix(saved[0]);
        oglSetViewMatrix(saved[1]);
        oglSetWorldMatrix(saved[2]);
        for (int i = int(std::size(states)) - 1; i >= 0; --i)
            oglPopRenderState(states[i]);
    }
    return 1;
}

int persGunsightDrawText(float x, float y, float size, float angle, const char16_t* text)
{
    if (!text)
        return 0;
    int length = 0;
    while (text[length])
        ++length;
    if (length > GUNSIGHT_MAX_TEXT) {
        std::string narrow;
        for (int i = 0; i < length; ++i)
            narrow += text[i] < 0x80 ? char(text[i]) : '?';
        dbgPrintf("Attempted to display text string that was too long in rendering gunsight");
        dbgPrintf(" String = %s", narrow.c_str());
        return 0;
    }
    if (length == 0)
        return 0;
    // Each character takes two triangles. The vertices are zeroed before the font fills them, so
    // that any it leaves untouched do not enlarge the measured width and height.
    const int n = 6 * length;
    FontTextVertex* v = gsReserve(g_glyphs, n, gsFlushGlyphs);
    for (int i = 0; i < n; ++i)
        v[i] = FontTextVertex{0, 0, 0, 1.0f, kBlack, 0xff000000u, 0, 0};
    Trel::fontBuildTextQuads(text, kBlack, 1, v);
    float w = 0, h = 0;
    for (int i = 0; i < n; ++i) {
        w = std::max(w, v[i].x);
        h = std::max(h, v[i].y);
    }
    if (w <= 1e-4f || h <= 1e-4f) {
        // Text with no visible extent, such as blanks alone, gives its reserved vertices back.
        // This works because nothing else has been reserved in the glyph buffer since.
        g_glyphs.count -= n;
        return 0;
    }
    const bool turn = std::fabs(angle) > 1e-4f;
    const float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < n; ++i) {
        // The text is centred on its own middle and scaled so that its height becomes size. With w
        // 2, h 0.5, size 10 and text scales of 1, it reaches 20 units to each side and 5 up and
        // down. Rotation follows, then the anchor, the pitch scale and the polar step.
        float px = (v[i].x - w / 2) * g_pen.textScaleX * size / h;
        float py = (v[i].y - h / 2) * g_pen.textScaleY * size / h;
        if (turn) {
            const float rx = px * c - py * s, ry = px * s + py * c;
            px = rx;
            py = ry;
        }
        GsPoint p{px + x, (py + y) * g_pen.pitchScale};
        p = gsPolar(p);
        v[i].x = p.x;
        v[i].y = p.y;
        v[i].z = 1000;
        v[i].diffuse = kBlack;
    }
    return 1;
}

const char* persGunsightScopeOverlayName(int t, bool bazooka)
{
    // Types 0 to 17 repeat in threes: type 7 leaves a remainder of 1 and gets "germscope". Type 19
    // and anything outside 0 to 22 have no overlay. The bazooka changes the result only for a
    // remainder of 2 and for the types from 18 up.
    if (t < 0 || t == 19 || t > 22)
        return nullptr;
    if (t >= 18)
        return bazooka ? "m9optic" : "amerscope";
    switch (t % 3) {
    case 0: return "britscope";
    case 1: return "germscope";
    default: return bazooka ? "m9optic" : "frenscope";
    }
}

void persGunsightDrawScopeOverlay(int infantryType)
{
    // The zoom is set before the overlay is chosen, so it applies even to a type that has no
    // overlay picture.
    gsRunFirstMag(g_gsInstrument);
    const FPSState& fp = fpFPSGetState();
    // The slot is checked against both ends before it is used as an index, so a state with no
    // current slot simply counts as no bazooka.
    const bool bazooka = fp.currentSlot >= 0 && fp.currentSlot < FPS_NUM_SLOTS && fp.slotWeapons[fp.currentSlot] == BAZOOKA;
    const char* name = persGunsightScopeOverlayName(infantryType, bazooka);
    if (!name)
        return;
    const struct {
        const char* name;
        int slot;
    } kSlots[] = {{"m9optic", kTexM9}, {"amerscope", kTexAmer}, {"britscope", kTexBrit}, {"frenscope", kTexFren},
                  {"germscope", kTexGerm}};
    for (const auto& k : kSlots)
        if (std::strcmp(k.name, name) == 0)
            gsDrawOverlay(g_gsTextures[k.slot], k.slot == kTexM9);
}

void persGunsightDrawBinocularOverlay()
{
    // Binoculars take their zoom from the main sight's record, whereas the scope overlay uses the
    // instrument record.
    gsRunFirstMag(g_gsMain);
    gsDrawOverlay(g_gsTextures[kTexBinos], false);
}
