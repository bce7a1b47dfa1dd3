/*
 * Turns the marker state in the vehicle records into camera-facing text, rings and icons. For each
 * vehicle an anchor point and a size are worked out first, then flat shapes are built around the
 * origin, turned towards the camera at that anchor and drawn in render space, which is why the
 * passes set an identity world matrix. The legacy and core passes share this path and differ in
 * render states, texture binding, voice icons and the enemy label. Textures, icon sets and the
 * icon material come from wmLoadResources and must exist before drawing; the vertex buffers are
 * shared scratch space, refilled by each draw.
 */
#include "render/wm.h"
#include "render/wm_local.h"

#include "render/frustum.h"
#include "render/glsl.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/oglmaterial.h"

#include "app/app.h"
#include "app/cam.h"
#include "app/gmlp.h"
#include "app/pi.h"
#include "core/pname.h"
#include "core/world.h"
#include "hud/hudmgr.h"
#include "hud/pers.h"
#include "hud/reticle.h"
#include "script/scenario.h"
#include "net/vy7client.h"
#include "trel/font.h"
#include "trel/message.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

constexpr uint32_t kTriangles = 4; // GL_TRIANGLES
constexpr int kVertexFormat = 1;   // position, colour, uv: 32 bytes
// Six vertices a character: 127 characters take 762 and fit, 128 would take 768 and are not drawn.
constexpr int kMaxTextVertices = 766;
constexpr int kIconDestroyed = 27, kIconHc = 35, kIconBldr = 36, kIconTrnr = 37, kIconMyLeader = 38,
              kIconBlink = 39, kIconVoice = 43, kIconProximity = 44;

int g_ringTexture = -1;
PersIconSet* g_rankSet = nullptr;
PersIconSet* g_deathSet = nullptr;
RefPtr<oglMaterial> g_iconMaterial;

FontTextVertex g_text[kMaxTextVertices];
FontTextVertex g_ring[12];

// Keyed by talker name, so a vehicle's decoded name can be looked up directly.
std::unordered_map<std::string, int32_t> g_talkers[3]; // mission, squad, proximity
int32_t g_talkersRefreshed = 0;

int32_t now() { return int32_t(gmlpFrameTime); }

// On for the last half of each remaining second: with 2300 ms left it is on (300), with 1700 ms
// left off (700). An end time of 0 is in the past once the clock runs.
bool blinking(const Vehicle* v)
{
    const int32_t t = now();
    return v->blinkUntil >= t && (v->blinkUntil - t) % 1000 < 500;
}

// The camera stores the offset to add to a render-space point, so the eye position is its
// negative.
Vec3f eye()
{
    const Vec3f& o = camGetViewPoint().eyeOffset;
    return {-o.x, -o.y, -o.z};
}

// The core profile takes its texture from the material, which has to be given the texture before
// it is applied. Without a material the fixed path is used.
void bindTexture(int texture)
{
    if (oglIsLegacyProfile() || !g_iconMaterial) {
        piSetTexture(texture, 0);
        return;
    }
    g_iconMaterial->setTexture(0, texture);
    g_iconMaterial->apply();
}

// The icon square of side F, billboarded at the row's height and an x offset.
void iconQuad(Vec3f out[4], const Vec3f& a, float s, float h, float f, float xOffset)
{
    out[0] = {0, 0, 0};
    out[1] = {0, f, 0};
    out[2] = {f, f, 0};
    out[3] = {f, 0, 0};
    // Offsets are in font units and get scaled by s / f, so the square ends up with side s,
    // centred at height h. With f 16, s 2 and h 3 the offset is 16 and the square spans heights 2
    // to 4.
    wmBillboard(out, 4, sizeof(Vec3f), a, xOffset, h * f / s - f / 2.0f, s / f);
}

void refreshTalkers()
{
    // The first call only starts the clock, so the first query comes more than a second later.
    if (g_talkersRefreshed < 1)
        g_talkersRefreshed = now();
    if (g_talkersRefreshed + 1000 >= now())
        return;
    // Emptied even when there is no voice data, so names of talkers don't linger after the voice
    // connection is gone.
    for (auto& m : g_talkers)
        m.clear();
    GameClient* game = GameClient::existing();
    if (auto voice = game ? game->GetData() : nullptr) {
        const char* types[4] = {"mission", "squad", "3dchan", ""};
        // The last two types both fill the proximity map; a name found in both keeps the later
        // value.
        const int into[4] = {0, 1, 2, 2};
        for (int i = 0; i < 4; ++i)
            for (const ivc::api::User& t : voice->getTalkers(types[i]))
                g_talkers[into[i]][t.second] = int32_t(t.first);
    }
    // Stamped whether or not voice data was found, which limits the attempts to about one a
    // second.
    g_talkersRefreshed = now();
}

} // namespace

void wmLoadResources()
{
    g_ringTexture = oglLoadTexture("iconring1.bmp", 0, 0);
    g_rankSet = persReticleLoad("gamerank");
    g_deathSet = persReticleLoad("\\ui\\uidata\\icons\\misc\\icon_death");
    // On the legacy profile the material stays null, and the drawing code tests for that.
    if (!oglIsLegacyProfile()) {
        g_iconMaterial = RefPtr<oglMaterial>(new oglMaterial);
        g_iconMaterial->setProgramName("icon");
        g_iconMaterial->setTexture(0, Trel::fontGetHandle(0));
    }
}

// Handles are reset after freeing, so tag icons are skipped until the resources are loaded again.
void wmFreeResources()
{
    if (g_ringTexture >= 0 && piIsTextureValid(g_ringTexture, 0))
        piFreeTextureLevel(g_ringTexture, 0);
    g_ringTexture = -1;
    persReticleFree(g_rankSet);
    persReticleFree(g_deathSet);
    g_rankSet = g_deathSet = nullptr;
    g_iconMaterial = RefPtr<oglMaterial>();
    for (auto& m : g_talkers)
        m.clear();
    g_talkersRefreshed = 0;
}

// Works in place: the first two floats of each vertex are read as flat x and y, and the first
// three are overwritten with the render-space position. The input z is ignored. Calling it twice
// on the same vertices would transform them twice. The stride lets it serve bare points and full
// text vertices alike.
void wmBillboard(void* vertices, int count, int stride, const Vec3f& a, float xOffset, float yOffset, float scale)
{
    const CamViewPoint& cam = camGetViewPoint();
    const Vec3f& r = cam.xAxis;
    const Vec3f& u = cam.yAxis;
    auto* p = static_cast<unsigned char*>(vertices);
    for (int i = 0; i < count; ++i, p += stride) {
        auto* v = reinterpret_cast<float*>(p);
        // The offset is added before scaling, so callers give it in the shape's own units.
        const float x = (v[0] + xOffset) * scale;
        const float y = (v[1] + yOffset) * scale;
        v[0] = a.x + x * r.x + y * u.x;
        v[1] = a.y + x * r.y + y * u.y;
        v[2] = a.z + x * r.z + y * u.z;
    }
}

// Gives the point a marker hangs on and its size factor. The point is pulled from the vehicle
// towards the eye so that the model doesn't cover the marker; sea vehicles with a model are
// shifted in height instead.
void wmMarkerAnchor(const Vehicle* v, Vec3f* anchor, float* scale)
{
    worldToRender(anchor, Vec3d{v->position[0], v->position[1], v->position[2]});
    const bool model = v->modelRoot != nullptr;
    const bool sea = wmCategory(v) == VEH_TYPE_SEA;
    if (sea && model)
        anchor->z -= v->modelHeight;
    *scale = 1.0f;
    const Vec3f e = eye();
    const Vec3f d{anchor->x - e.x, anchor->y - e.y, anchor->z - e.z};
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // At the eye there is no direction to divide by; the unmoved anchor and scale 1 stand.
    if (len < 0.001f)
        return;
    float move = 0.0f;
    if (!model) {
        move = 1.0f;
    } else if (!sea) {
        float r = v->modelRadius;
        // Close up the pull shrinks in proportion, so the anchor can't pass the eye. Radius 10 and
        // height 5 give a limit of 40: at distance 20 the pull is 5, from 40 on the full 10.
        const float m = r + (v->modelHeight > 15.0f ? 2.0f * v->modelHeight : 30.0f);
        if (len < m)
            r = r * len / m;
        move = r;
    }
    anchor->x -= d.x / len * move;
    anchor->y -= d.y / len * move;
    anchor->z -= d.z / len * move;
    // Size grows with distance, which keeps the marker about equally large on screen. At a field
    // of view of 90, distance 60 gives 2; below 7.5 the floor of 0.25 holds, so near markers do
    // grow on screen.
    len -= move;
    *scale = std::max(0.25f, len * 0.033333335f * (oglGetFieldOfView() / 90.0f));
}

// Draws one line centred on the anchor at height h, with line height s. Returns the number of
// vertices drawn, 0 when the text is null, empty or too long or a size isn't positive.
int wmDrawText(const Vec3f& a, float s, float h, const char16_t* text, uint32_t colour)
{
    if (!text)
        return 0;
    size_t length = 0;
    while (text[length])
        ++length;
    const size_t n = 6 * length;
    if (n < 6 || n > size_t(kMaxTextVertices))
        return 0;
    const float f = float(Trel::fontGetLineHeight(0));
    if (f <= 0.0f || s <= 0.0f)
        return 0;
    const float w = float(Trel::fontGetTextWidth(text, 0));
    Trel::fontBuildTextQuads(text, colour, 0, g_text);
    wmBillboard(g_text, int(n), sizeof(FontTextVertex), a, -w / 2.0f, h * f / s - f / 2.0f, s / f);
    bindTexture(Trel::fontGetHandle(0));
    piRenderScene(kTriangles, kVertexFormat, g_text, int(n));
    return int(n);
}

// Draws a pie of up to four triangles around the anchor, one for each quarter of the fraction, the
// last one cut short. Returns the vertex count, at most 12, which is exactly the size of g_ring.
int wmDrawRing(const Vec3f& a, float s, float fraction, uint32_t colour)
{
    // The corners of a diamond as x, y, u, v. The first is repeated at the end so that quarter q
    // always runs from entry q - 1 to entry q.
    static const float kCorner[5][4] = {
        {0.0f, -1.7f, 0.0f, 0.0f}, {-1.7f, 0.0f, 1.0f, 0.0f}, {0.0f, 1.7f, 1.0f, 1.0f},
        {1.7f, 0.0f, 0.0f, 1.0f},  {0.0f, -1.7f, 0.0f, 0.0f},
    };
    int n = 0;
    for (int q = 1; q <= 4; ++q) {
        // The first quarter is built even for fraction 0, as a triangle without area.
        if (q > 1 && fraction < float(q - 1) / 4.0f)
            break;
        const float* start = kCorner[q - 1];
        const float* full = kCorner[q];
        float end[4] = {full[0], full[1], full[2], full[3]};
        if (fraction < float(q) / 4.0f) {
            const float theta = (fraction - float(q - 1) / 4.0f) * 4.0f * 1.5707964f;
            // The law of sines finds where the ray at angle theta meets the straight edge;
            // stepping evenly along the edge would give uneven angles. Fraction 0.3 is 18 degrees
            // into the second quarter, so t is about 0.245; at 90 degrees t reaches 1.
            const float t = std::sin(theta) / std::sin(2.3561945f - theta) / 1.4142f;
            // Position and texture coordinates are cut at the same t, so the picture is cropped
            // and not squeezed.
            for (int i = 0; i < 4; ++i)
                end[i] = start[i] + t * (full[i] - start[i]);
        }
        g_ring[n++] = FontTextVertex{0.0f, 0.0f, 0.0f, 1.0f, colour, 0xFF000000u, 0.5f, 0.5f};
        g_ring[n++] = FontTextVertex{start[0], start[1], 0.0f, 1.0f, colour, 0xFF000000u, start[2], start[3]};
        g_ring[n++] = FontTextVertex{end[0], end[1], 0.0f, 1.0f, colour, 0xFF000000u, end[2], end[3]};
    }
    wmBillboard(g_ring, n, sizeof(FontTextVertex), a, 0.0f, 0.0f, s);
    bindTexture(g_ringTexture);
    piRenderScene(kTriangles, kVertexFormat, g_ring, n);
    return n;
}

// Exposes the buffer of the last ring, already in render space. Only as many entries as wmDrawRing
// returned belong to that ring.
const FontTextVertex* wmRingVertices() { return g_ring; }

// Puts one icon on each side of the callsign. Returns true only if the right one was drawn, which
// the voice variant needs to find the next free place.
bool wmDrawTagIcons(const Vec3f& a, float s, float h, int rank, const char16_t* callsign, uint32_t colour,
                    const Vehicle* v)
{
    const float f = float(Trel::fontGetLineHeight(0));
    if (f <= 0.0f || s <= 0.0f || !g_rankSet)
        return false;
    const float w = float(Trel::fontGetTextWidth(callsign, 0));
    if (g_iconMaterial && !oglIsLegacyProfile()) {
        g_iconMaterial->setTexture(0, g_rankSet->texture);
        g_iconMaterial->apply();
    }
    int left, right;
    const Vehicle* p = persGetPlayerVehicle();
    // A destroyed vehicle is marked as such only on the player's side, and this goes before
    // blinking.
    if (p && v->side == p->side && (vehCheckModelFlag(v) || v->dead)) {
        left = right = kIconDestroyed;
    } else if (blinking(v)) {
        left = right = kIconBlink;
    } else {
        // Ranks count from 1, icons from 0.
        left = rank - 1;
        // There is room for one role only, so the order of these tests is the priority; -1 leaves
        // the right side empty.
        right = (v->relations & VEH_IS_MY_MISS_LEADER) ? kIconMyLeader
                : (v->markerFlags & VEH_IS_HC)         ? kIconHc
                : (v->relations & VEH_IS_TRNR)         ? kIconTrnr
                : (v->relations & VEH_IS_BLDR)         ? kIconBldr
                                                       : -1;
    }
    Vec3f quad[4];
    // With a text width of 80 and f 16 the left icon spans -56 to -40 and the right one 40 to 56,
    // both touching the text.
    iconQuad(quad, a, s, h, f, -w / 2.0f - f);
    persReticleDraw(g_rankSet, left, quad, colour);
    if (right < 0)
        return false;
    iconQuad(quad, a, s, h, f, w / 2.0f);
    persReticleDraw(g_rankSet, right, quad, colour);
    return true;
}

// Adds at most one voice icon after the tag icons and returns its index, or -1 if none was drawn.
int wmDrawTagIconsVoice(const Vec3f& a, float s, float h, int rank, const char16_t* callsign, uint32_t colour,
                        const Vehicle* v)
{
    const bool rightIcon = wmDrawTagIcons(a, s, h, rank, callsign, colour, v);
    const float f = float(Trel::fontGetLineHeight(0));
    if (f <= 0.0f || s <= 0.0f)
        return -1;
    const float w = float(Trel::fontGetTextWidth(callsign, 0));
    // Moves one icon width and a gap of 1 further out when the role icon has taken the place
    // beside the text.
    const float x = rightIcon ? w / 2.0f + f + 1.0f : w / 2.0f;
    refreshTalkers();
    if (g_talkers[0].empty() && g_talkers[1].empty() && g_talkers[2].empty())
        return -1;
    char name[PNAME_TEXT_SIZE];
    if (!pnameDecode(name, v->chatHandle))
        return -1;
    struct Rule {
        uint8_t bit;
        int map;
        int icon;
    };
    // Tried in order, and the first match wins: mission, squad, proximity. Each channel counts
    // only while its distance bit is set in the vehicle record.
    const Rule rules[3] = {{WM_SHOW_TAG, 0, kIconVoice}, {WM_NEAR_500, 1, kIconVoice}, {WM_NEAR_20, 2, kIconProximity}};
    for (const Rule& r : rules) {
        if (!(v->markerFlags & r.bit))
            continue;
        auto it = g_talkers[r.map].find(name);
        if (it == g_talkers[r.map].end())
            continue;
        // A listed talker with value 0 ends the search; the remaining channels are not tried.
        if (it->second == 0)
            return -1;
        Vec3f quad[4];
        iconQuad(quad, a, s, h, f, x);
        persReticleDraw(g_rankSet, r.icon, quad, colour);
        return r.icon;
    }
    return -1;
}

// Draws a single icon at a world position, outside the vehicle path. The index counts from 1. The
// point is moved one unit towards the eye, and the size follows the same distance rule as vehicle
// markers, multiplied by size.
void wmDrawIcon(const Vec3d& position, uint32_t colour, const PersIconSet* set, float size, int index)
{
    Vec3f a;
    worldToRender(&a, position);
    const Vec3f e = eye();
    const Vec3f d{a.x - e.x, a.y - e.y, a.z - e.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len < 0.001f)
        return;
    a = {a.x - d.x / len, a.y - d.y / len, a.z - d.z / len};
    const float centre[3] = {a.x, a.y, a.z};
    if (!frustumTestSphere(centre, 1.0f))
        return;
    const float q = 1.0f;
    const float k = size * std::max(0.25f, (len - 1.0f) * 0.033333335f * (oglGetFieldOfView() / 90.0f)) / q;
    Vec3f quad[4] = {{0, 0, 0}, {0, q, 0}, {q, q, 0}, {q, 0, 0}};
    // Dividing by k undoes the scaling to come, so the icon's lower edge lies 0.5 below the point
    // at any size, while its width is centred.
    wmBillboard(quad, 4, sizeof(Vec3f), a, -0.5f, -q * 0.5f / k, k);
    if (g_iconMaterial && set && !oglIsLegacyProfile()) {
        g_iconMaterial->setTexture(0, set->texture);
        g_iconMaterial->apply();
    }
    persReticleDraw(set, index - 1, quad, colour);
}

namespace {

void drawVehicleMarker(Vehicle* v, bool legacy)
{
    Vec3f a;
    float s;
    wmMarkerAnchor(v, &a, &s);
    const float centre[3] = {a.x, a.y, a.z};
    if (!frustumTestSphere(centre, 1.0f))
        return;
    const int cat = wmCategory(v);
    const bool model = v->modelRoot != nullptr;
    // Height of the tag above the anchor. It is at least the text size, so a distant, enlarged
    // marker still clears the vehicle; land models also get their own height plus 0.3.
    float h0;
    if (cat == VEH_TYPE_SEA)
        h0 = std::max(0.0f, s);
    else if (model && cat != VEH_TYPE_AIR)
        h0 = std::max(v->modelHeight + 0.3f, s);
    else
        h0 = std::max(2.0f, cat == VEH_TYPE_AIR ? s * 1.5f : s);

    // The mode masks a copy, so switching modes takes effect at once and the record keeps its
    // bits. Mode 1 drops the tag line and rank icons, mode 2 everything drawn here.
    uint8_t bits = v->markerFlags;
    const int mode = wmGetIconMode();
    if (mode == 1)
        bits &= uint8_t(~(WM_NEAR_100 | WM_NEAR_500));
    else if (mode == 2)
        bits &= uint8_t(~(WM_SHOW_TAG | WM_SHOW_RING | WM_SHOW_TYPE | WM_NEAR_100 | WM_NEAR_500));
    // The opacity replaces the top byte of the stored colour, rounded: 0.5 becomes 128.
    const uint32_t colour =
        (uint32_t(int(v->markerAlpha * 255.0f + 0.5f)) << 24) | (v->markerColor & 0xFFFFFFu);
    // Enlarged after the height was chosen, so a blinking marker swells in place.
    if (blinking(v))
        s *= 1.3f;

    if (bits & WM_SHOW_RING)
        wmDrawRing(a, s, v->ringFraction, colour);
    if ((bits & WM_SHOW_TAG) && mode < 2) {
        float h = h0;
        const Vehicle* p = persGetPlayerVehicle();
        // With this scenario flag the legacy pass shows one common label for the other side and
        // never gets to the callsign.
        if (legacy && p && v->side != p->side && ScenarioManager::GetInstance()->HasFlag(0x40) &&
            cat != VEH_TYPE_FLOATER) {
            wmDrawText(a, s, h, uiLocString("scenario.enemy"), colour);
        } else if (mode != 1 || cat == VEH_TYPE_FLOATER) {
            if ((bits & WM_NEAR_500) && v->tagLine[0]) {
                // One byte longer than the field and zero-filled, so a tag line that fills its
                // whole array still ends in a zero.
                char line[sizeof v->tagLine + 1] = {};
                std::memcpy(line, v->tagLine, sizeof v->tagLine);
                wmDrawText(a, 0.8f * s, h, Trel::ToWide(line), colour);
                // The callsign moves up to make room: with s 1 and a base height of 2 it goes to
                // 2.8, the tag line staying at 2.
                h += 0.8f * s;
            }
            char16_t callsign[PNAME_WIDE_SIZE];
            pnameDecodeWide(callsign, v->chatHandle);
            wmDrawText(a, s, h, callsign, colour);
            if (bits & WM_NEAR_100) {
                if (legacy)
                    wmDrawTagIconsVoice(a, s, h, v->rank, callsign, colour, v);
                else
                    wmDrawTagIcons(a, s, h, v->rank, callsign, colour, v);
            }
        } else {
            // In mode 1 everything but floaters shows the name of its vehicle type in place of the
            // callsign.
            wmDrawText(a, s, h, vehGetLocalizedNameKey(4, v->type), colour);
        }
    }
    if ((bits & WM_SHOW_TYPE) && v->type) {
        // The negative height puts the type label below the anchor, so it can't collide with a
        // tag.
        wmDrawText(a, s, -h0, vehGetLocalizedNameKey(3, v->type), colour);
    }
}

} // namespace

void wmDrawVehicleMarker(Vehicle* v) { drawVehicleMarker(v, true); }
void wmDrawVehicleMarkerCore(Vehicle* v) { drawVehicleMarker(v, false); }

// Both early exits come before the first state change, so they have nothing to restore.
int wmDrawMarkers()
{
    const Vehicle* p = persGetPlayerVehicle();
    if (!p)
        return 0;
    Vehicle* first = vehGetFirstVehicle();
    if (!first)
        return -1;
    float world[16];
    // A copy is needed because the matrix is replaced below and put back at the end.
    std::copy_n(piGetWorldMatrix(), 16, world);
    oglUseNoProgram();
    piSetWorldMatrix(appIdentityMatrix);
    piSetDefaultMaterial();
    // With reference 0 the alpha test leaves the soft edges of text and icons to blending.
    piSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 1);
    piSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
    piSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    piSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    // Read before it is overwritten. 0xFFFFFFFF is treated as no known value and isn't written
    // back.
    const uint32_t stage20 = oglGetTextureStageState(0, 20);
    piSetTextureStageState(0, 20, 0);
    for (Vehicle* v = first; v; v = v->next)
        if (v != p && v->modelLevel >= 0 && v->endedTime == 0)
            wmDrawVehicleMarker(v);
    wmDrawDeathIcons(true);
    piSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    piSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    piSetRenderState(oglRENDERSTATE_ALPHATESTENABLE, 0);
    piSetRenderState(oglRENDERSTATE_ALPHAREF, 0);
    if (stage20 != 0xFFFFFFFFu)
        piSetTextureStageState(0, 20, stage20);
    piSetWorldMatrix(world);
    return 0;
}

// Sets only the world matrix and one texture stage, since texture and program come through the
// icon material. It has no endedTime test, unlike the legacy loop.
void wmDrawMarkersCore()
{
    const Vehicle* p = persGetPlayerVehicle();
    Vehicle* first = vehGetFirstVehicle();
    if (!p || !first)
        return;
    piSetWorldMatrix(appIdentityMatrix);
    const uint32_t stage20 = oglGetTextureStageState(0, 20);
    piSetTextureStageState(0, 20, 0);
    for (Vehicle* v = first; v; v = v->next)
        if (v != p && v->modelLevel >= 0)
            wmDrawVehicleMarkerCore(v);
    wmDrawDeathIcons(false);
    if (stage20 != 0xFFFFFFFFu)
        piSetTextureStageState(0, 20, stage20);
}

// The HUD's death markers: rising and fading on the legacy pass while the HUD shows them, plain
// red and larger on the core pass.
void wmDrawDeathIcons(bool legacy)
{
    PersHUDManager* hud = PersHUDManager::Instance();
    if (legacy && !PersHUDManager::ShowMarkers())
        return;
    for (const auto& o : hud->Objects()) {
        // The kind must be checked before the cast below, which doesn't verify the type itself.
        if (o->kind != PersHUDManager::KIND_DEATH)
            continue;
        const auto& death = static_cast<const HUDDeath&>(*o);
        if (!legacy) {
            wmDrawIcon(Vec3d{death.position[0], death.position[1], death.position[2]}, 0xFF0000FFu, g_deathSet, 2.5f,
                       1);
            continue;
        }
        double at[3];
        // Placement fills in the current position and returns the opacity; at 0 or less the marker
        // is over and isn't drawn.
        const float a = death.Placement(at);
        if (a > 0)
            wmDrawIcon(Vec3d{at[0], at[1], at[2]}, (uint32_t(int(a * 255)) << 24) | (death.colour & 0xFFFFFFu),
                       g_deathSet, 1.0f, 1);
    }
}

PersIconSet* wmRankIconSet() { return g_rankSet; }
