/*
 * Drives the sky from the time of day: the sun and moon lights, the colours of dome, bowl and
 * horizon band, the fog range and near plane, the stars and the sun's glare. skyInit builds the
 * objects and lights, skyUpdate recomputes the state once a frame, skyRender or skyRenderCore
 * draws it, and skyKill gives it all back. They work on one shared SkyState, and skyUpdate copies
 * results into a readout for callers. With a scenario terrain active, a textured box is drawn in
 * place of dome, band, bowl, moon and stars. Render space has z pointing down, so greater heights
 * are smaller z values.
 */
#include "world/sky.h"
#include "app/cam.h"
#include "app/gmlp.h"
#include "app/pi.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/rand.h"
#include "core/referenced.h"
#include "fx/fx.h"
#include "hud/pers.h"
#include "render/flare.h"
#include "render/ogl.h"
#include "render/ogl_load.h"
#include "render/ogl_shader.h"
#include "render/glsl.h"
#include "render/oglmaterial.h"
#include "render/scn.h"
#include "render/uniform.h"
#include "render/vertexbuffer.h"
#include "script/scenario.h"
#include "world/trnexpo.h"
#include "world/trnscenario.h"
#include "world/ent.h"
#include "world/light.h"
#include "world/ob.h"
#include "world/obgen.h"
#include "world/obpool.h"
#include "world/tod.h"
#include "world/trn.h"
#include "world/trnent.h"
#include "world/trnldr.h"
#include "core/str.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kStarCount = 512;
constexpr float kTwoPi = 6.2831853f;
const char kHorizonTexture[] = "horizon1.tga";
// The order matters: entry i is loaded into face i of skyRender's box, or into layer i of the
// texture array that the skybox vertices name.
const char* const kSkyboxFiles[5] = {"skybox_north.tga", "skybox_east.tga", "skybox_south.tga", "skybox_west.tga",
                                     "skybox_top.tga"};

// The one instance lives as long as the program. skyKill resets the objects, textures, materials
// and row numbers but leaves such values as the fog pair and the stars, which the next skyInit or
// update writes again.
struct SkyState {
    // Counted from zero, while the numbers stored in the rows and options count from one; hence
    // the "number - 1" wherever these are set. -1 means nothing has been chosen yet.
    int currentRow = -1;
    int currentFogOption = -1;
    int rowArg = -1, optionArg = -1; // the last skySetLightingRow arguments
    float fog[2] = {0.000289f, 0.000194f};
    // Requests, not states: while set, the next update of an existing light reloads its base
    // colours and clears the flag.
    bool sunRelight = true, moonRelight = true;
    // Pi is noon for both, as the angles start from 0 at midnight and run through a full turn in a
    // day.
    float sunAngle = float(M_PI), moonAngle = float(M_PI);
    float sunElevation = 0.0f;
    float eyeHeight = 0.0f;
    int seaClass = 0; // weapon class row of "sea", looked up at start-up; 0: none
    int horizonTexture = -1;
    // Both are computed by skyUpdateFog, which runs after placeObjects, so the objects are scaled
    // with the value of the previous update and with 1 on the first.
    float skyScale = 1.0f, fogScale = 1.0f;
    uint32_t horizonColour = 0;
    int segments = 0;
    float horizonOffset = 0.0f;
    float stars[kStarCount][3] = {};
    std::vector<OB_VERTEX> starVertices;
    std::vector<float> starPoints;
    int skybox[5] = {-1, -1, -1, -1, -1};
    int skyboxArray = -1;
    oglMaterial* skyboxMaterial = nullptr;
    oglVertexBuffer* skyboxBuffer = nullptr;
    oglMaterial* starsMaterial = nullptr;
    // The first three are created here and deleted by skyKill. Sun and moon are instances from the
    // object pool and must go back through its release queue instead.
    OBJECT *dome = nullptr, *bowl = nullptr, *band = nullptr, *sun = nullptr, *moon = nullptr;
    LIGHT_SOURCE *sunLight = nullptr, *moonLight = nullptr;
};

SkyState g;
SkyReadout g_out = {};
// A hook that is set replaces the camera or the terrain query completely; null uses the real one.
SkyCameraFn g_cameraHook = nullptr;
SkyGroundFn g_groundHook = nullptr;

// ---- helpers

void cameraPosition(float p[3])
{
    if (g_cameraHook) {
        g_cameraHook(p);
        return;
    }
    // The view point keeps the eye's offset negated, so the sign is turned to get the eye's
    // position.
    const Vec3f& e = camGetViewPoint().eyeOffset;
    p[0] = -e.x, p[1] = -e.y, p[2] = -e.z;
}

// Red ends up in the lowest byte and alpha in the highest. Values are clamped and then cut, not
// rounded: (1, 0.5, 0, 1) gives 0xFF007FFF.
uint32_t packColour(const float c[4])
{
    auto byte = [](float v) { return uint32_t(uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16 | byte(c[3]) << 24;
}

// A weight of 0 returns the first set and 1 the second. The weight is not limited here, so callers
// clamp it.
TrnColourSet blendSet(const TrnColourSet& from, const TrnColourSet& to, float w)
{
    TrnColourSet out;
    for (int c = 0; c < TRN_COLOUR_COUNT; ++c)
        for (int k = 0; k < 4; ++k)
            out.colour[c][k] = from.colour[c][k] + (to.colour[c][k] - from.colour[c][k]) * w;
    return out;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The bit trick square root: exact at powers of four, close enough for fog and flare falloff.
float approxSqrt(float x)
{
    int32_t bits;
    memcpy(&bits, &x, 4);
    // Halving the distance of the bits from those of 1.0 halves the exponent: 4 gives exactly 2,
    // while 2 gives 1.5 instead of 1.414. Zero comes out as a tiny positive number.
    bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
    float r;
    memcpy(&r, &bits, 4);
    return r;
}

// The instance is a wrapper: matrix, flags and material that matter for drawing sit on its first
// child.
OBJECT* diskNode(OBJECT* disk) { return disk ? disk->child : nullptr; }

// skyInit can return halfway with some objects made. Updating and drawing test this first and then
// do nothing.
bool allObjects() { return g.dome && g.bowl && g.band && g.sun && g.moon; }

void setLightColours(LIGHT_SOURCE* light, const float* diffuse, const float* specular, const float* ambient, float k)
{
    for (int i = 0; i < 4; ++i) {
        light->diffuse[i] = diffuse[i] * k;
        light->specular[i] = specular[i] * k;
        light->ambient[i] = ambient[i] * k;
    }
    light->falloff = 1.0f;
}

// Every vertex of the object, its chain and subtree (grouping nodes skipped), base and writable.
void paintTree(OBJECT* root, uint32_t colour)
{
    uint8_t bytes[4];
    memcpy(bytes, &colour, 4);
    std::vector<OBJECT*> stack{root};
    // The two guards end the walk if damaged links form a loop.
    int guard = 0;
    while (!stack.empty() && guard++ < 100000) {
        OBJECT* node = stack.back();
        stack.pop_back();
        int chainGuard = 0;
        for (OBJECT* m = node; m && chainGuard < 65536; m = m->chain, ++chainGuard) {
            if (m->flags < OBJECT_GROUPING) {
                // A pool instance (the sun) shares its model's base array: paint its own copy.
                ObStrided own{};
                if (m->flags2 & OBJECT2_SHAREDVERTS)
                    obGetWritableColors(m, &own);
                OB_VERTEX* base = (m->flags2 & OBJECT2_SHAREDVERTS) ? nullptr : m->baseVertices;
                for (OB_VERTEX* v : {base, m->vertices})
                    if (v)
                        for (int i = 0; i < m->vertexCount; ++i)
                            memcpy(v[i].colour, bytes, 4);
            }
            // A chain may be a ring that leads back to its head; without this stop its members
            // would be painted over and over.
            if (m->chain == node)
                break;
        }
        for (OBJECT* c = node->child; c; c = c->sibling)
            stack.push_back(c);
    }
}

// Makes one ring of dome vertices transparent. Rings hold 2 x segments + 1 vertices: with 8
// segments the ring has 17 and covers vertices 136 to 152. Painting the dome writes the alpha of
// all its vertices, so this has to follow each repaint.
void fadeDomeRim()
{
    if (!g.dome || g.segments <= 0)
        return;
    const int ring = 2 * g.segments + 1;
    const int first = g.segments * ring;
    for (OB_VERTEX* v : {g.dome->baseVertices, g.dome->vertices})
        if (v && first + ring <= g.dome->vertexCount)
            for (int i = 0; i < ring; ++i)
                v[first + i].colour[3] = 0;
}

// skyInit sets the same three high flag bits on the sun and moon nodes by hand but clears a
// different set for the moon, so a change here does not reach the disks.
void giveSkyFlags(OBJECT* o)
{
    o->flags &= ~uint32_t(0x1 | 0x4 | 0x8);
    o->flags |= 0x10000 | 0x2000000 | 0x4000000;
    // Unfogged: the dome lies beyond the fog's end, where fog would paint it all the horizon colour.
    o->flags2 |= 0x100;
}

// Seen from inside only: the dome's faces turn away from the eye at its centre. Locked, since each
// object's material and states would turn culling back on.
void skyFaces(bool both)
{
    // The order is mirrored on purpose: the state is set before it is locked, and unlocked before
    // it is set back, because a locked state would not take the change.
    if (both) {
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 0);
        oglLockRenderState(oglRENDERSTATE_CULLENABLE, true);
    } else {
        oglLockRenderState(oglRENDERSTATE_CULLENABLE, false);
        oglSetRenderState(oglRENDERSTATE_CULLENABLE, 1);
    }
}

// The sky lies beyond the far plane (the fog's end) whatever its scale: with depth clamping it is
// drawn at the far depth instead of being clipped to a disc. It is the first thing drawn into the
// cleared frame, in painter's order, so it needs no depth test either.
void skyDepthClamp(bool on)
{
    oglSetRenderState(oglRENDERSTATE_ZENABLE, on ? 0 : 1);
    // The depth test above is switched with or without a device; the clamp needs OpenGL 3.2 or the
    // extension, and without it the far plane cuts the sky.
    if (!oglIsDeviceUp() || !(GLEW_VERSION_3_2 || GLEW_ARB_depth_clamp))
        return;
    if (on)
        glEnable(GL_DEPTH_CLAMP);
    else
        glDisable(GL_DEPTH_CLAMP);
}

// ---- fog option at the time of day

void interpolateFog(const TrnFogOption* option)
{
    // Callers make sure the option has at least one time. A single entry applies all day.
    const size_t n = option->times.size();
    if (n == 1) {
        g.fog[0] = option->first[0];
        g.fog[1] = option->second[0];
        return;
    }
    uint32_t now = 0;
    todGetTime(&now);
    // Looks for the interval that holds the current second, its end excluded. With times 21600 and
    // 43200, 27000 gives a weight of 0.25, so values 0.0002 and 0.0004 yield 0.00025. Before the
    // first time or from the last one on, the previous fog pair stays as it is.
    for (size_t i = 0; i + 1 < n; ++i) {
        const int32_t t0 = option->times[i], t1 = option->times[i + 1];
        if (t0 <= int32_t(now) && int32_t(now) < t1) {
            const float w = float(int32_t(now) - t0) / float(t1 - t0);
            g.fog[0] = option->first[i] + (option->first[i + 1] - option->first[i]) * w;
            g.fog[1] = option->second[i] + (option->second[i + 1] - option->second[i]) * w;
            return;
        }
    }
}

// ---- per-frame parts

void skyUpdateSun(const TrnColourSet q[3])
{
    uint32_t now = 0;
    todGetTime(&now);
    // Double precision keeps 06:00 and 18:00 exactly on the horizon.
    const double ad = std::fmod(double(now) * 2.0 * M_PI / 86400.0, 2.0 * M_PI);
    const float a = float(ad);
    g.sunAngle = a;
    // Degrees above the horizon, negative at night: 09:00 gives 45, noon 90, 18:00 gives 0.
    const float e = float(90.0 - std::acos(-std::cos(ad)) * 57.29578);
    g.sunElevation = e;
    LIGHT_SOURCE* light = g.sunLight;
    OBJECT* node = diskNode(g.sun);
    const TrnSkyRow* row = trndataGetSkyRow(g.currentRow);
    if (light) {
        // This is the way the light travels, not the way to the sun. At noon it is (0, -0.4, 1),
        // mostly downwards, and the direction becomes about (0, -0.371, 0.928) once normalised;
        // the position keeps its length.
        light->position[0] = light->direction[0] = -std::sin(a);
        light->position[1] = light->direction[1] = -(0.2f - 0.2f * std::cos(a));
        light->position[2] = light->direction[2] = -std::cos(a);
        const float len = std::sqrt(light->direction[0] * light->direction[0] +
                                    light->direction[1] * light->direction[1] +
                                    light->direction[2] * light->direction[2]);
        for (float& d : light->direction)
            d /= len;
        // Puts in the row's plain day colours with the light off. Further down the same call sets
        // the colours for the present elevation and switches the light to its proper state.
        if (g.sunRelight) {
            lightEnable(light, false);
            g.sunRelight = false;
            if (row)
                setLightColours(light, row->set[TRN_DAY].colour[TRN_DIFFUSE], row->set[TRN_DAY].colour[TRN_SPECULAR],
                                row->set[TRN_DAY].colour[TRN_AMBIENT], 1.0f);
        }
    }
    // The colours blend over 8 degrees on either side of the horizon, with the dusk set in full at
    // 0. An elevation of 6 mixes in 0.75 of the day set, -2 mixes in 0.25 of the night set. The
    // light itself stays on down to -8.
    TrnColourSet chosen;
    bool on = true;
    if (e < -8.0f) {
        on = false;
        if (node)
            node->flags2 &= ~OBJECT2_HIDDEN;
        chosen = q[TRN_NIGHT];
    } else {
        if (e < 0.0f)
            chosen = blendSet(q[TRN_DUSK_DAWN], q[TRN_NIGHT], clamp01(-e / 8.0f));
        else if (e < 8.0f)
            chosen = blendSet(q[TRN_DUSK_DAWN], q[TRN_DAY], clamp01(e / 8.0f));
        else
            chosen = q[TRN_DAY];
        if (node)
            node->flags2 |= OBJECT2_HIDDEN;
    }
    g_out.sunColours = chosen;
    g_out.sunOn = on;
    if (light) {
        lightEnable(light, on);
        setLightColours(light, chosen.colour[TRN_DIFFUSE], chosen.colour[TRN_SPECULAR], chosen.colour[TRN_AMBIENT],
                        1.0f);
        lightUpdate(light);
    }
    // Bowl, band and fog take the same colour, so that fogged distant ground merges into the
    // horizon without a seam.
    const uint32_t horizon = packColour(chosen.colour[TRN_HORIZON]);
    paintTree(g.sun, packColour(chosen.colour[TRN_SUN_DISK]));
    paintTree(g.bowl, horizon);
    paintTree(g.band, horizon);
    paintTree(g.dome, packColour(chosen.colour[TRN_SKY]));
    g.horizonColour = horizon;
    sceneFogColor = horizon;
    fadeDomeRim();
}

void skyUpdateMoon(const TrnColourSet q[3])
{
    uint32_t now = 0;
    todGetTime(&now);
    const double ad = std::fmod(double(now) * 2.0 * M_PI / 86400.0, 2.0 * M_PI);
    const float a = float(ad);
    g.moonAngle = a;
    // Degrees below the horizon, so a risen moon is negative: -90 at midnight, -45 at 21:00, 0 at
    // 18:00 and 90 at noon.
    const float b = float(-std::asin(std::cos(ad)) * 57.29578);
    g_out.moonDepression = b;
    LIGHT_SOURCE* light = g.moonLight;
    OBJECT* node = diskNode(g.moon);
    const TrnSkyRow* row = trndataGetSkyRow(g.currentRow);
    if (light) {
        // The x and z parts are those of the sun's light reversed, which keeps the moon opposite
        // the sun, while y leans to the same side for both.
        light->position[0] = std::sin(a);
        light->position[1] = -(0.2f * std::cos(a) + 0.2f);
        light->position[2] = std::cos(a);
        const float len = std::sqrt(light->position[0] * light->position[0] + light->position[1] * light->position[1] +
                                    light->position[2] * light->position[2]);
        for (int i = 0; i < 3; ++i)
            light->direction[i] = light->position[i] / len;
        if (g.moonRelight) {
            lightEnable(light, false);
            g.moonRelight = false;
            if (row)
                setLightColours(light, row->set[TRN_NIGHT].colour[TRN_DIFFUSE],
                                row->set[TRN_NIGHT].colour[TRN_SPECULAR], row->set[TRN_NIGHT].colour[TRN_AMBIENT], 1.0f);
        }
    }
    bool on = true;
    float k = 1.0f;
    if (b > 10.0f) {
        on = false;
        if (node)
            node->flags2 |= OBJECT2_HIDDEN;
    } else {
        // Near the horizon the moonlight weakens as (8 - b) / 16, but never under 0.8: 6 degrees
        // up gives 0.875, on the horizon the limit holds.
        if (b > -8.0f && b <= 8.0f)
            k = std::max(0.8f, std::min(1.0f, (8.0f - b) / 16.0f));
        if (node)
            node->flags2 &= ~OBJECT2_HIDDEN;
    }
    g_out.moonOn = on;
    g_out.moonHidden = node && (node->flags2 & OBJECT2_HIDDEN);
    if (light) {
        lightEnable(light, on);
        // While the moon is down its light keeps the last colours it was given.
        if (on)
            setLightColours(light, q[TRN_NIGHT].colour[TRN_DIFFUSE], q[TRN_NIGHT].colour[TRN_SPECULAR],
                            q[TRN_NIGHT].colour[TRN_AMBIENT], k);
        lightUpdate(light);
    }
}

bool groundBelow(const float cam[3], float* groundZ)
{
    if (g_groundHook)
        return g_groundHook(cam, groundZ);
    float point[3], normal[3];
    if (!trnGetGroundPoint(point, normal, cam))
        return false;
    *groundZ = point[2];
    return true;
}

// Derives the near plane, the sky's scale and the fog range from the eye's height above ground. It
// has to run after skyUpdateSun, which supplies the horizon colour used for the fog.
void skyUpdateFog()
{
    float cam[3];
    cameraPosition(cam);
    float groundZ = 0.0f;
    // Render-frame z points down: the height above the ground is ground z minus eye z.
    float h = groundBelow(cam, &groundZ) ? groundZ - cam[2] : -cam[2];
    // In a boat of the "sea" class the ground ray meets the sea floor.
    const Vehicle* own = persGetPlayerVehicle();
    // A class of 0 means the lookup found no "sea" class and must not match. The height of 500
    // stands for open air: it gives a ground factor of 1 and the full near plane.
    if (own && own->type && own->type->Type == 5 && g.seaClass != 0 && int(own->type->WeaponSpec.wClass) == g.seaClass)
        h = 500.0f;
    g.eyeHeight = h;
    // The factor falls from 2 on the ground to 1 at 200 and above; at 100 it is 1.5. Below ground
    // the 10 is capped to 2 as well. Dividing by it halves sky and fog distances for an eye on the
    // ground.
    const float c = h < 0.0f ? 10.0f : (h <= 200.0f ? (400.0f - h) / 200.0f : 1.0f);
    const float gfac = std::min(2.0f, c);
    // The near plane moves closer when the eye is low, so the ground just ahead is not cut away:
    // 0.2 below half a unit, 0.23 at 0.55, and the cap of 0.25 from about 0.58 on.
    float n = h < 0.5f ? 0.2f : (h < 1.0f ? 0.2f + 0.6f * (h - 0.5f) : 0.5f);
    n = std::min(0.25f, n);
    rnmainSetNearPlane(n);
    g_out.nearPlane = n;

    // Preset, so the fog still has a usable range if the call leaves the value alone.
    float horizon = 8000.0f;
    trnGetHorizonDistance(&horizon);
    const float baseStart = 0.3f * horizon, baseEnd = 0.95f * horizon;
    // The slant distance to the fog's end lets the range grow with height, and 0.5 is its floor.
    // For a horizon of 8000 the base range is 2400 to 7600, so the floor makes it 1200 to 3800
    // before the visibility factor.
    float f = approxSqrt(baseEnd * baseEnd + h * h) / baseEnd / gfac;
    f = std::max(0.5f, f);
    g.skyScale = 0.95f / gfac;
    g.fogScale = persGetVisibilityFactor() * f;
    // A scenario terrain brings its own fog colour and range; the computed scale is still kept for
    // the readout.
    if (scenarioTerrainActive) {
        float start = 0, end = 0;
        uint32_t colour = 0;
        TerrainScenario::instance()->GetFogParams(&start, &end, &colour);
        rnmainSetFog(colour, start, end);
    } else {
        rnmainSetFog(g.horizonColour, g.fogScale * baseStart, g.fogScale * baseEnd);
    }
    fadeDomeRim();
}

// Puts dome, bowl and band at the eye and moves the sun and moon round it. Returns 0 as soon as a
// matrix cannot be applied, which skyUpdate passes on as its own failure.
int placeObjects()
{
    float cam[3];
    cameraPosition(cam);
    const float s = persGetVisibilityFactor() * g.skyScale;
    const float bowlPos[3] = {cam[0], cam[1], cam[2] + g.horizonOffset};
    struct {
        OBJECT* o;
        const float* p;
    } placed[3] = {{g.dome, cam}, {g.bowl, bowlPos}, {g.band, cam}};
    for (auto& it : placed) {
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, it.p[0], it.p[1], it.p[2], 1};
        if (!obApplyMatrixToChain(it.o, m))
            return 0;
        // Scaling follows the placement and leaves out elements 12 to 14, so the objects shrink
        // about the eye and their position stays.
        for (int i = 0; i < 12; ++i)
            it.o->matrix[i] *= s;
    }
    float H = 8000.0f;
    trnGetHorizonDistance(&H);
    auto orient = [](float m[16], float xTurn, float yTurn, const float pos[3]) {
        // Rx(xTurn) first, then Ry(yTurn), as row-vector matrices.
        const float cx = std::cos(xTurn), sx = std::sin(xTurn), cy = std::cos(yTurn), sy = std::sin(yTurn);
        const float rx[16] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
        const float ry[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float v = 0;
                for (int k = 0; k < 4; ++k)
                    v += rx[r * 4 + k] * ry[k * 4 + c];
                m[r * 4 + c] = v;
            }
        m[12] = pos[0], m[13] = pos[1], m[14] = pos[2];
    };
    if (OBJECT* sun = diskNode(g.sun)) {
        const float a = g.sunAngle;
        // A circle of 0.88 of the horizon distance, tilted in y. With 8000 the sun stands at
        // (7040, 1600, 0) from the eye at 06:00 and at (0, 3200, -7040) at noon, negative z being
        // up.
        const float p[3] = {cam[0] + std::sin(a) * 0.88f * H, cam[1] + 0.2f * H - std::cos(a) * 0.2f * H,
                            cam[2] + std::cos(a) * 0.88f * H};
        orient(sun->matrix, float(M_PI / 2), -a, p);
    }
    if (OBJECT* moon = diskNode(g.moon)) {
        const float a = g.moonAngle;
        // The sun's path with the opposite sign on each turning term, so the moon is highest at
        // midnight; its disk is tipped the other way to face the eye.
        const float p[3] = {cam[0] - std::sin(a) * 0.88f * H, cam[1] + std::cos(a) * 0.2f * H + 0.2f * H,
                            cam[2] - std::cos(a) * 0.88f * H};
        orient(moon->matrix, float(-M_PI / 2), -a, p);
    }
    return 1;
}

// ---- stars

float starAlpha() { return clamp01(1.0f - (g.sunElevation + 10.0f) / 8.0f); }

// Rotated by -(sun angle) about y and kept above the horizon; written as points around the eye.
template <typename F> int forEachVisibleStar(F&& emit)
{
    float cam[3];
    cameraPosition(cam);
    const float a = -g.sunAngle, c = std::cos(a), s = std::sin(a);
    int n = 0;
    for (const auto& star : g.stars) {
        // The star field turns with the sun's angle, and its y axis stays fixed. The test for z
        // above 0, meaning below the horizon, needs the eye-relative value, so the eye's position
        // is added only afterwards. Moving with the eye, the stars show no parallax.
        const float x = star[0] * c + star[2] * s, z = -star[0] * s + star[2] * c;
        if (z > 0.0f)
            continue;
        emit(x + cam[0], star[1] + cam[1], z + cam[2]);
        ++n;
    }
    return n;
}

void skyRenderStars()
{
    g_out.starsDrawn = 0;
    if (g.sunElevation > 5.0f)
        return;
    // The alpha is 1 at a sun elevation of -10 or lower, 0.5 at -6 and 0 from -2 up.
    const float alpha = starAlpha();
    g.starVertices.clear();
    forEachVisibleStar([&](float x, float y, float z) {
        OB_VERTEX v = {};
        v.pos[0] = x, v.pos[1] = y, v.pos[2] = z;
        v.colour[0] = v.colour[1] = v.colour[2] = 255;
        v.colour[3] = uint8_t(alpha * 255.0f);
        g.starVertices.push_back(v);
    });
    uint32_t fogColour = 0;
    float start = 0, end = 0;
    // The range is saved because the stars get a far one of their own, as the normal fog would
    // swallow them. Afterwards the range goes back together with the current horizon colour.
    rnmainGetFog(&fogColour, &start, &end);
    rnmainSetFog(0xFF7F7F7Fu, 5000.0f, 10000.0f);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    if (!g.starVertices.empty()) {
        piDisableTexturing();
        piSetDefaultMaterial();
        // Fixed-function points: the program the dome's material left current would shade them
        // as an untextured surface, black.
        oglUseNoProgram();
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
        float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        oglSetWorldMatrix(identity);
        glPointSize(2.0f); // as the core path's
        if (oglDrawPrimitive(GL_POINTS, OGL_NCVERTEX, g.starVertices.data(), int(g.starVertices.size())))
            g_out.starsDrawn = int(g.starVertices.size());
        glPointSize(1.0f);
        oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    }
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    rnmainSetFog(g.horizonColour, start, end);
}

// ---- materials

oglMaterial* newMaterial(OBJECT* o, int texture, const char* program)
{
    // Returned without a reference taken; the caller takes one, as giveMaterial does.
    oglMaterial* m = new oglMaterial();
    m->legacyMaterial = o && o->materialIndex >= 0 ? o->materialIndex : -1;
    m->setTexture(0, texture);
    if (program)
        m->setProgramName(program);
    return m;
}

void giveMaterial(OBJECT* o, int texture, const char* program)
{
    if (!o)
        return;
    oglMaterial* m = newMaterial(o, texture, program);
    // The object holds one reference on its material: the new one is taken, then the old one
    // dropped before the pointer changes.
    refTake(m);
    refDrop(o->material);
    o->material = m;
}

// Frees the textures only; the skybox material and vertex buffer stay for the next load. The
// handles go to -1, so a second call frees nothing twice.
void releaseSkybox()
{
    for (int& t : g.skybox) {
        if (t >= 0)
            piFreeMipTextures(t);
        t = -1;
    }
    if (g.skyboxArray >= 0)
        piFreeMipTextures(g.skyboxArray);
    g.skyboxArray = -1;
}

// A skybox file of the scenario's terrain; empty when the scenario names a path that would
// leave its folders.
std::string skyboxPath(const char* file) { return trnResolveTerrainFile(file ? file : ""); }

void drawCoreObject(OBJECT* o, bool withTexCoords)
{
    const OB_VERTEX* v = obGetVertexData(o);
    if (!v || !o->indices)
        return;
    oglSetWorldMatrix(o->matrix);
    if (o->material)
        o->material->apply();
    // Clears pointers left by earlier drawing, so no stale array is read along with the three set
    // here: position in 0, texture coordinates in 2, colour in 8.
    oglResetClientArrays();
    oglSetVertexAttribPointer(0, 3, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->pos);
    if (withTexCoords)
        oglSetVertexAttribPointer(2, 2, GL_FLOAT, 0, OB_VERTEX_STRIDE, v->uv);
    oglSetVertexAttribPointer(8, 4, GL_UNSIGNED_BYTE, 1, OB_VERTEX_STRIDE, v->colour);
    oglDrawElements(GL_TRIANGLES, o->triangleCount * 3, GL_UNSIGNED_SHORT, o->indices);
}

} // namespace

// ---------------------------------------------------------------- life cycle

int skyInit(const char*, int segments, float radius)
{
    // Starts from row 0 and its first fog option unless both are already chosen. skyKill sets them
    // to -1, so a restart comes through here again.
    if (g.currentRow != 0 || g.currentFogOption != 0) {
        g.currentRow = g.currentFogOption = 0;
        if (const TrnSkyRow* row = trndataGetSkyRow(0))
            g.currentRow = row->number - 1;
        const TrnFogOption* option = trndataGetFogOption(g.currentRow, 0);
        if (option && !option->times.empty()) {
            g.currentFogOption = option->number - 1;
            interpolateFog(option);
        }
    }
    // Remembered as if they had been passed to skySetLightingRow, which then ignores a first call
    // with the same pair.
    g.rowArg = g.currentRow;
    g.optionArg = g.currentFogOption;
    // Built round their own origin: the placement puts them at the eye every frame.
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    const uint32_t opaque = 0xFF000000u;
    // Slightly larger than the bowl and the band, so that it lies behind them.
    g.dome = entCreateHemisphere("sky1", nullptr, segments, origin, 1.1f * radius, 0.6f, opaque);
    if (!g.dome)
        return 0;
    giveSkyFlags(g.dome);
    if (!obCreateDrawBuffers(g.dome))
        return 0;
    // The horizon texture comes through the terrain's texture service, like the water's. Without
    // the file the bands are drawn untextured; the terrain still loads.
    const int horizon = trnldrLoadTexture(kHorizonTexture, 0, 1);
    if (horizon < 0)
        dbgPrintf("Unable to load sky texture %s", kHorizonTexture);
    g.horizonTexture = horizon;
    g.bowl = entCreateHemisphere("horiz", nullptr, segments, origin, radius, 0.6f, opaque);
    g.band = entCreateCylinder("horiztop", nullptr, segments, origin, radius, 1.5f, opaque);
    if (!g.bowl || !g.band)
        return 0;
    for (OBJECT* o : {g.bowl, g.band}) {
        o->textureIndex = int16_t(horizon);
        o->textureName = strIntern(kHorizonTexture);
        entApplyTexCoordScale(o);
    }
    // The bowl comes from the same builder as the dome and is turned over by negating z. This has
    // to happen before its draw buffers are created, so that they hold the turned shape.
    for (int i = 0; i < g.bowl->vertexCount; ++i)
        g.bowl->baseVertices[i].pos[2] = -g.bowl->baseVertices[i].pos[2];
    obResetWritableVertices(g.bowl);
    giveSkyFlags(g.bowl);
    giveSkyFlags(g.band);
    if (!obCreateDrawBuffers(g.bowl) || !obCreateDrawBuffers(g.band))
        return 0;
    g.segments = segments;
    // Lowers the bowl below the eye, z being down: a radius of 1000 gives 1800. The sky's scale
    // does not apply to this offset.
    g.horizonOffset = radius * 1.5f * 1.2f;

    const TrnSkyRow* row = trndataGetSkyRow(g.currentRow);
    // Sun and moon differ only in this table: model, names, where the pointers go, the colour set
    // and the flag bits. The loop treats both alike.
    struct Disk {
        const char* model;
        const char* name;
        OBJECT** out;
        LIGHT_SOURCE** light;
        const char* lightName;
        int set;
        uint32_t clearBits, flags2;
    } disks[2] = {{"sunglare1", "sundisk", &g.sun, &g.sunLight, "sun", TRN_DAY, 0x1 | 0x4 | 0x8, 0x100},
                  {"fullmoon1", "moondisk", &g.moon, &g.moonLight, "moon", TRN_NIGHT, 0x1 | 0x8, 0x100 | 0x1000}};
    for (Disk& d : disks) {
        OBJECT* instance = obpoolGetInstance(d.model);
        if (!instance || !obFindByName(d.model)) {
            dbgPrintf("Can't find %s.flt object!", d.model);
            return 0;
        }
        // The rest of the code works on the child node, so a model without one ends the start-up.
        if (!instance->child) {
            dbgPrintf("no child object in %s.flt object!", d.model);
            return 0;
        }
        obSetName(instance, d.name);
        OBJECT* node = instance->child;
        node->flags &= ~d.clearBits;
        node->flags |= 0x10000 | 0x2000000 | 0x4000000;
        node->flags2 |= d.flags2;
        *d.out = instance;
        LIGHT_SOURCE light = {};
        snprintf(light.name, sizeof light.name, "%s", d.lightName);
        light.kind = LIGHT_DIRECTIONAL;
        light.position[2] = -1.0f;
        light.falloff = 1.0f;
        // Without a lighting row the light starts with zero colours.
        if (row)
            setLightColours(&light, row->set[d.set].colour[TRN_DIFFUSE], row->set[d.set].colour[TRN_SPECULAR],
                            row->set[d.set].colour[TRN_AMBIENT], 1.0f);
        // A light that can't be added leaves the sky running without driving it.
        *d.light = lightAdd(&light, nullptr) ? lightFind(d.lightName) : nullptr;
        if (!*d.light)
            dbgPrintf("Sky light \"%s\" could not be added", d.lightName);
    }
    g.sunAngle = g.moonAngle = float(M_PI);
    g.seaClass = weapClassByName("sea");

    // The fixed seed gives the same stars at each start. They depend on the order of the draws as
    // well, one angle and then three coordinates a star, so a draw added or moved here changes the
    // whole sky.
    randSeed(6547);
    for (auto& star : g.stars) {
        const float theta = float(randNext()) / 32768.0f * kTwoPi;
        float uvw[3];
        // The remainder runs from 0 to 32766, which maps evenly onto -10000 to 10000 with 16383 as
        // the middle.
        for (float& x : uvw)
            x = (float(randNext() % (2 * 16383 + 1)) - 16383.0f) / 16383.0f * 10000.0f;
        star[0] = std::sin(theta) * uvw[1] + std::cos(theta) * uvw[0];
        star[1] = std::cos(theta) * uvw[1] - std::sin(theta) * uvw[0];
        star[2] = uvw[2];
    }

    // The glare: on, no glow sprites, half strength, the sun's colour (white until it is known).
    {
        float colour[3] = {1, 1, 1};
        if (g.sunLight)
            std::memcpy(colour, g.sunLight->diffuse, sizeof colour);
        glareConfigure(true, false, 0.5f, colour);
        glareSetSize(nullptr, 0.0f);
    }

    // A scenario terrain has only its skybox to load; flare textures and sky materials below are
    // skipped.
    if (scenarioTerrainActive) {
        skyLoadSkybox();
        return 1;
    }
    if (!oglIsDeviceUp())
        return 1; // no device (tools, headless tests): nothing to draw with
    glareInit("fx\\sunflare");
    // The legacy profile gets materials without a program and a white dome texture, so the vertex
    // colours show unchanged. The core profile names a program for each object and needs an extra
    // material for the stars.
    if (oglIsLegacyProfile()) {
        giveMaterial(g.dome, oglGetWhiteTexture(), nullptr);
        giveMaterial(diskNode(g.moon), diskNode(g.moon)->textureIndex, nullptr);
        giveMaterial(g.band, g.band->textureIndex, nullptr);
        giveMaterial(g.bowl, g.bowl->textureIndex, nullptr);
    } else {
        giveMaterial(g.band, g.band->textureIndex, "horiz");
        giveMaterial(g.bowl, g.bowl->textureIndex, "horiz");
        giveMaterial(g.dome, g.dome->textureIndex, "sky");
        giveMaterial(diskNode(g.moon), diskNode(g.moon)->textureIndex, "moon");
        refDrop(g.starsMaterial);
        g.starsMaterial = new oglMaterial();
        refTake(g.starsMaterial);
        g.starsMaterial->reserveTextureSlots(0);
        g.starsMaterial->setProgramName("stars");
    }
    return 1;
}

void skyKill()
{
    glareKill();
    for (OBJECT** o : {&g.dome, &g.bowl, &g.band}) {
        // An object that is no longer registered has been deleted elsewhere; its pointer is only
        // cleared.
        if (*o && obIsRegistered(*o))
            obDeleteObject(*o);
        *o = nullptr;
    }
    for (OBJECT** o : {&g.sun, &g.moon}) {
        if (*o)
            obpoolQueueRelease(*o);
        *o = nullptr;
    }
    releaseSkybox();
    trnldrFreeTexture(g.horizonTexture);
    g.horizonTexture = -1;
    refDrop(g.skyboxMaterial);
    refDrop(g.skyboxBuffer);
    refDrop(g.starsMaterial);
    g.skyboxMaterial = nullptr;
    g.skyboxBuffer = nullptr;
    g.starsMaterial = nullptr;
    // The lights were found in the light list and are not freed here; only the pointers are
    // dropped.
    g.sunLight = g.moonLight = nullptr;
    g.currentRow = g.currentFogOption = -1;
    g.sunRelight = g.moonRelight = true;
    g.starVertices.clear();
    g.starPoints.clear();
}

// ---------------------------------------------------------------- lighting rows

void skySetLightingRow(int row, int option, bool force)
{
    // Time passing does not count as a change: the fog pair keeps the moment of the last call that
    // got through, and force brings it up to the present time.
    if (row == g.rowArg && option == g.optionArg && !force)
        return;
    // Stored before the lookups, so a row that does not exist is searched for once and not on each
    // repeated call.
    g.rowArg = row;
    g.optionArg = option;
    const TrnSkyRow* r = trndataGetSkyRow(row);
    if (!r)
        return;
    // The row takes effect even when the fog option is missing or empty; option and fog pair then
    // stay as they were.
    g.currentRow = r->number - 1;
    const TrnFogOption* fog = trndataGetFogOption(g.currentRow, option);
    if (!fog || fog->times.empty())
        return;
    g.currentFogOption = fog->number - 1;
    interpolateFog(fog);
}

int skyGetFogOption() { return g.currentFogOption; }

// Either pointer may be null when the caller wants just one value.
void skyGetFogValues(float* first, float* second)
{
    if (first)
        *first = g.fog[0];
    if (second)
        *second = g.fog[1];
}

void skyRequestRelight() { g.sunRelight = g.moonRelight = true; }
// A light that could not be added never clears its flag, so this then stays true.
bool skyRelightPending() { return g.sunRelight || g.moonRelight; }
void skyRelightDoneForTest() { g.sunRelight = g.moonRelight = false; }
LIGHT_SOURCE* skyGetSunLight() { return g.sunLight; }
LIGHT_SOURCE* skyGetMoonLight() { return g.moonLight; }
OBJECT* skyGetSunObject() { return g.sun; }
OBJECT* skyGetDomeObject() { return g.dome; }
oglMaterial* skyGetSkyboxMaterial() { return g.skyboxMaterial; }
float skyGetEyeHeight() { return g.eyeHeight; }

// ---------------------------------------------------------------- update

int skyUpdate()
{
    // An incomplete sky counts as success, so the frame goes on without it; 0 is kept for a failed
    // placement.
    if (!allObjects())
        return 1;
    TrnColourSet q[3];
    const TrnSkyRow* current = trndataGetSkyRow(g.currentRow);
    if (!current)
        return 1; // no lighting rows: nothing to colour with
    // Overcast weather replaces the chosen row: the third row below 1800, the first from 2300 up,
    // and a blend between as the eye climbs through the cloud. At 1925 the weight is 0.75 for the
    // overcast set.
    if (fxIsOvercast()) {
        float cam[3];
        cameraPosition(cam);
        const float altitude = -cam[2];
        const TrnSkyRow* clear = trndataGetSkyRow(0);
        const TrnSkyRow* overcast = trndataGetSkyRow(2);
        const float w = clamp01(1.0f - (altitude - 1800.0f) / 500.0f);
        for (int s = 0; s < 3; ++s)
            q[s] = altitude < 1800.0f ? overcast->set[s]
                   : altitude >= 2300.0f ? clear->set[s]
                                         : blendSet(clear->set[s], overcast->set[s], w);
    } else {
        for (int s = 0; s < 3; ++s)
            q[s] = current->set[s];
    }
    // The order counts: the sun sets the horizon colour and angle, the moon its angle, placement
    // uses both angles, and the fog uses the horizon colour.
    skyUpdateSun(q);
    skyUpdateMoon(q);
    // Every frame: placed only now and then, the sky lags behind a fast eye and shows its edge.
    if (!placeObjects())
        return 0;
    skyUpdateFog();
    g_out.sunAngle = g.sunAngle;
    g_out.moonAngle = g.moonAngle;
    g_out.sunElevation = g.sunElevation;
    g_out.skyScale = g.skyScale;
    g_out.fogScale = g.fogScale;
    g_out.horizonColour = g.horizonColour;
    g_out.currentRow = g.currentRow;
    g_out.starAlpha = starAlpha();
    return 1;
}

const SkyReadout& skyGetReadout() { return g_out; }
void skySetCameraHook(SkyCameraFn fn) { g_cameraHook = fn; }
void skySetGroundHook(SkyGroundFn fn) { g_groundHook = fn; }
const float (*skyGetStars())[3] { return g.stars; }

// ---------------------------------------------------------------- drawing

bool skyBareFrame()
{
    // The variable is read at the first call and kept, so changing it later has no effect. Only
    // the exact value "1" switches the sky off.
    static const bool bare = [] {
        const char* v = std::getenv("VY7_BARE_FRAME");
        return v && std::strcmp(v, "1") == 0;
    }();
    return bare;
}

int skyRender()
{
    g_out.starsDrawn = 0;
    if (skyBareFrame() || !allObjects())
        return 1;
    if (!scenarioTerrainActive) {
        oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
        skyFaces(true);
        skyDepthClamp(true);
        // With no depth test the later object covers the earlier: stars over the dome, then the
        // bowl over whatever lies below the horizon.
        scnRenderEntityLegacy(g.band);
        scnRenderEntityLegacy(g.dome);
        OBJECT* moon = diskNode(g.moon);
        if (moon && !(moon->flags2 & OBJECT2_HIDDEN))
            scnRenderEntityLegacy(moon);
        skyRenderStars();
        scnRenderEntityLegacy(g.bowl);
        skyFaces(false);
        scnRenderEntityLegacy(nullptr);
        skyDepthClamp(false);
        return 1;
    }
    float cam[3];
    cameraPosition(cam);
    oglResetClientArrays();
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 0);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CCW);
    // Translation only, so the box follows the eye but does not turn with it.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, cam[0], cam[1], cam[2], 1};
    oglSetWorldMatrix(world);
    // The box reaches 600 to each side and is shifted up by 80, from z -680 overhead to 520 below.
    // There is no floor.
    const float X = 600, Y = 600, Z = 600, O = 80;
    const float faces[5][4][5] = {
        {{-X, Y, -Z - O, 0, 1}, {X, Y, -Z - O, 1, 1}, {X, Y, Z - O, 1, 0}, {-X, Y, Z - O, 0, 0}},
        {{X, Y, -Z - O, 0, 1}, {X, -Y, -Z - O, 1, 1}, {X, -Y, Z - O, 1, 0}, {X, Y, Z - O, 0, 0}},
        {{X, -Y, -Z - O, 0, 1}, {-X, -Y, -Z - O, 1, 1}, {-X, -Y, Z - O, 1, 0}, {X, -Y, Z - O, 0, 0}},
        {{-X, -Y, -Z - O, 0, 1}, {-X, Y, -Z - O, 1, 1}, {-X, Y, Z - O, 1, 0}, {-X, -Y, Z - O, 0, 0}},
        {{X, Y, -Z - O, 0, 1}, {-X, Y, -Z - O, 1, 1}, {-X, -Y, -Z - O, 1, 0}, {X, -Y, -Z - O, 0, 0}},
    };
    for (int f = 0; f < 5; ++f) {
        // A face whose texture did not load is left out and the others are still drawn.
        if (g.skybox[f] < 0)
            continue;
        piSetTexture(g.skybox[f], 0);
        // Five floats a vertex, 20 bytes: position first, texture coordinates from the fourth on.
        oglSetVertexPointer(3, GL_FLOAT, 20, &faces[f][0][0]);
        oglSetTexCoordPointer(0, 2, GL_FLOAT, 20, &faces[f][0][3]);
        oglDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    }
    oglResetClientArrays();
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_LIGHTING, 1);
    return 1;
}

namespace {

// The stars as points of the "stars" program, positions and alpha in one attribute.
void skyRenderStarsCore()
{
    // The counterpart of skyRenderStars for the core profile, with the same elevation limit. Here
    // the alpha travels as the fourth component of the position, 16 bytes a star, and the fog is
    // not touched.
    g_out.starsDrawn = 0;
    if (g.sunElevation <= 5.0f && g.starsMaterial) {
        const float alpha = starAlpha();
        g.starPoints.clear();
        forEachVisibleStar([&](float x, float y, float z) { g.starPoints.insert(g.starPoints.end(), {x, y, z, alpha}); });
        if (!g.starPoints.empty()) {
            const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            oglSetWorldMatrix(identity);
            glPointSize(2.0f);
            g.starsMaterial->apply();
            oglResetClientArrays();
            oglSetVertexAttribPointer(0, 4, GL_FLOAT, 0, 16, g.starPoints.data());
            oglDrawArrays(GL_POINTS, 0, int(g.starPoints.size() / 4));
            glPointSize(1.0f);
            g_out.starsDrawn = int(g.starPoints.size() / 4);
        }
        g.starPoints.clear();
    }
}

} // namespace

void skyRenderCore()
{
    if (skyBareFrame() || !allObjects())
        return;
    float cam[3];
    cameraPosition(cam);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (scenarioTerrainActive) {
        if (!g.skyboxMaterial || !g.skyboxBuffer)
            return;
        oglSetRenderState(oglRENDERSTATE_CULLMODE, GL_CCW);
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
        // The vertices stay where they are and the eye's position goes to the program as a
        // uniform, unlike in skyRender, where the world matrix carries it.
        oglSetWorldMatrix(identity);
        if (glslProgram* p = g.skyboxMaterial->getProgram())
            if (Uniform* u = p->getUniform("campos", GL_FLOAT_VEC3))
                u->setVec3(cam[0], cam[1], cam[2]);
        g.skyboxMaterial->apply();
        g.skyboxBuffer->draw(0, 0);
        oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
        return;
    }
    oglSetRenderState(oglRENDERSTATE_ALPHABLENDENABLE, 1);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 0);
    skyFaces(true);
    skyDepthClamp(true);
    drawCoreObject(g.band, true);
    drawCoreObject(g.dome, false);
    OBJECT* moon = diskNode(g.moon);
    if (moon && !(moon->flags2 & OBJECT2_HIDDEN))
        drawCoreObject(moon, true);
    skyRenderStarsCore();
    drawCoreObject(g.bowl, true);
    skyDepthClamp(false);
    skyFaces(false);
    oglSetRenderState(oglRENDERSTATE_ZWRITEENABLE, 1);
    // Leaves no sky program current, as later fixed-function drawing would be shaded by it.
    oglUseNoProgram();
}

// ---------------------------------------------------------------- skybox

void skyLoadSkybox()
{
    if (!scenarioTerrainActive || !oglIsDeviceUp())
        return;
    std::string paths[5];
    // All five paths are resolved before anything is released, so a refused one leaves the present
    // skybox in place.
    for (int i = 0; i < 5; ++i) {
        paths[i] = skyboxPath(kSkyboxFiles[i]);
        if (paths[i].empty()) {
            dbgPrintf("Skybox file %s refused: outside the scenario's terrain folders", kSkyboxFiles[i]);
            return;
        }
    }
    releaseSkybox();
    if (oglIsLegacyProfile()) {
        for (int i = 0; i < 5; ++i)
            g.skybox[i] = oglLoadTextureWithSampling(paths[i], GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, 0);
        return;
    }
    g.skyboxArray = oglCreateTextureArray("skybox", std::vector<std::string>(paths, paths + 5), GL_CLAMP_TO_EDGE,
                                          GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR);
    if (g.skyboxArray < 0 || !piIsTextureValid(g.skyboxArray, 0)) {
        dbgPrintf("Creating skybox texture failed");
        return;
    }
    oglMaterial* m = new oglMaterial();
    refTake(m);
    m->setTexture(0, g.skyboxArray);
    m->setProgramName("skybox");
    refDrop(g.skyboxMaterial);
    g.skyboxMaterial = m;
    // The shape is the same for any scenario, so the buffer is built once and kept until skyKill.
    if (!g.skyboxBuffer) {
        // Each vertex holds position, corner number 0 to 3 and array layer 0 to 4. Corner numbers
        // follow the vertex order of skyRender's faces, which is why the top starts at 2 here: its
        // first vertex is the corner that comes third there.
        static const float v[20][5] = {
            {-1, 1, -1.1f, 0, 0}, {1, 1, -1.1f, 1, 0}, {1, 1, 0.9f, 2, 0}, {-1, 1, 0.9f, 3, 0},
            {1, 1, -1.1f, 0, 1}, {1, -1, -1.1f, 1, 1}, {1, -1, 0.9f, 2, 1}, {1, 1, 0.9f, 3, 1},
            {1, -1, -1.1f, 0, 2}, {-1, -1, -1.1f, 1, 2}, {-1, -1, 0.9f, 2, 2}, {1, -1, 0.9f, 3, 2},
            {-1, -1, -1.1f, 0, 3}, {-1, 1, -1.1f, 1, 3}, {-1, 1, 0.9f, 2, 3}, {-1, -1, 0.9f, 3, 3},
            {-1, -1, -1.1f, 2, 4}, {1, -1, -1.1f, 3, 4}, {1, 1, -1.1f, 0, 4}, {-1, 1, -1.1f, 1, 4},
        };
        oglVertexBuffer* b = new oglVertexBuffer();
        refTake(b);
        const int part = b->addPart(v, sizeof v);
        // Position and corner number go together as four floats in attribute 0, and the layer, 16
        // bytes in, alone in attribute 2.
        b->setAttribute(0, 4, GL_FLOAT, 20, 0, part);
        b->setAttribute(2, 1, GL_FLOAT, 20, 16, part);
        b->addDrawArrays(GL_QUADS, 0, 20, part);
        b->upload();
        g.skyboxBuffer = b;
    }
}

// ---------------------------------------------------------------- sun glare

void skySunGlareUpdate()
{
    CFlare* flare = CFlare::instance();
    if (!flare)
        return;
    // With the sun's light off the intensity is set to zero, or the last flare would stay on the
    // screen.
    if (!g.sunLight || !(g.sunLight->flags & LIGHT_ON)) {
        flare->setIntensity(0.0f, 0.0f);
        return;
    }
    skySunGlareCompute();
}

void skySunGlareCompute()
{
    CFlare* flare = CFlare::instance();
    if (!flare || !g.sunLight)
        return;
    const float* d = g.sunLight->direction;
    // The light's direction points away from the sun, so the sun lies along its negative; the
    // large distance makes the point behave almost like a pure direction.
    const float p[4] = {-d[0] * 100000.0f, -d[1] * 100000.0f, -d[2] * 100000.0f, 1.0f};
    // View x projection, both column-major as the device keeps them: clip = P.V.p.
    const float* view = oglGetViewMatrix();
    const float* proj = oglGetProjectionMatrix();
    float eye[4] = {}, clip[4] = {};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            eye[r] += view[k * 4 + r] * p[k];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            clip[r] += proj[k * 4 + r] * eye[k];
    // At least one pixel, so the divisions by width and height further down cannot be by zero.
    const float W = float(std::max(1, piGetViewportWidth())), H = float(std::max(1, piGetViewportHeight()));
    const float w = clip[3] != 0.0f ? clip[3] : 1.0f;
    // From -1..1 to pixels: with a width of 1920, a projected x of 0.5 lands at 1440.
    const float x = clip[0] / w * W / 2 + W / 2, y = clip[1] / w * H / 2 + H / 2;
    flare->setScreenPosition(x, y);
    glareSetColour(g.sunLight->diffuse);
    const Vec3f axis = camGetViewPoint().zAxis;
    // Positive when the sun is in front of the eye. The projection alone cannot tell, because a
    // point behind the eye also gets a screen position.
    const float F = -d[0] * axis.x - d[1] * axis.y - d[2] * axis.z;
    flare->setSunVisible((g.sunLight->flags & LIGHT_ON) && F > 0.0f);
    const float dx = 0.5f - x / W, dy = 0.5f - y / H;
    // Strongest with the sun at the centre of the screen. At the middle of a side edge the
    // distance is 0.5, so the flare gets 0.5 and the first intensity 0.225.
    float k = 1.0f - approxSqrt(dx * dx + dy * dy);
    if (F < 0.0f)
        k = 0.0f;
    flare->setIntensity(0.45f * k, k);
}

// Before the terrain and the world: the depth square around the sun as the sky left it.
void skySunGlareReadDepth()
{
    SUN_GLARE& glare = glareState();
    // Nothing is read back while the glare is off or the sun is behind the eye.
    if (glare.enabled && glare.sunInFront)
        glareReadDepth(glare.referenceSamples);
}
// The glare measures cover from the depth squares alone: there is no separate occlusion draw.
void skySunGlareOcclusionPass() {}
// After the world: the covered part, then the whiteout and the flare sprites.
void skySunGlareFinish()
{
    glareFinish();
    glareDrawFlare();
}

void skyRunScriptTimers() {}
