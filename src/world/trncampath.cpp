/*
 * Moves a scripted camera point along straight legs and hands it to the terrain through the camera
 * hook. trnCameraPathInit parses the settings and installs pathCamera, trnCameraPathStep advances
 * g_x and g_y once a frame, and trnCameraPathKill gives the view back. When an eye height is set,
 * placeEye also writes the view from the same point, so g_x and g_y must be updated before it
 * runs.
 */
#include "world/trncampath.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/world.h"
#include "hud/pers.h"
#include "world/trn.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kMaxPoints = 64;
TrnCameraPoint g_points[kMaxPoints];
int g_count = 0;
int g_leg = 0, g_frame = 0;
bool g_done = false;
float g_x = 0, g_y = 0;
bool g_eye = false;
float g_eyeHeight = 0;
float g_eyeTilt = 0, g_eyeTurn = 0; // radians about x and z

void pathCamera(float* x, float* y)
{
    *x = g_x;
    *y = g_y;
}

// The view follows the path at the eye height, looking straight down or leaning as the setting says.
void placeEye()
{
    if (!g_eye)
        return;
    Vec3d origin;
    worldGetOrigin(&origin);
    PersFreeEye& view = persFreeEye();
    // The offset is origin minus eye on x and y, hence the negated differences.
    view.eyeOffset = {-(g_x - float(origin.x)), -(g_y - float(origin.y)), g_eyeHeight + float(origin.z)};
    view.viewAngles = {g_eyeTilt, 0.0f, g_eyeTurn};
    view.placed = true;
}
} // namespace

int trnCameraPathParse(const char* text, TrnCameraPoint* out, int max, bool* whole)
{
    int n = 0;
    const char* p = text;
    while (p && *p && n < max) {
        char* end = nullptr;
        const float x = strtof(p, &end);
        // A malformed point ends the parse but keeps the points before it: "10,20,5 30,40" gives
        // one point, with text left over.
        if (end == p || *end != ',')
            break;
        p = end + 1;
        const float y = strtof(p, &end);
        if (end == p || *end != ',')
            break;
        p = end + 1;
        const long frames = strtol(p, &end, 10);
        if (end == p || frames < 0 || frames > 1000000)
            break;
        out[n++] = {x, y, int(frames)};
        p = end;
        while (*p == ' ' || *p == ';')
            ++p;
    }
    if (whole)
        *whole = !p || !*p || n == max;
    return n;
}

int trnCameraPathInit()
{
    const char* text = getenv("VY7_TERRAIN_CAMERA");
    bool whole = true;
    g_count = text ? trnCameraPathParse(text, g_points, kMaxPoints, &whole) : 0;
    if (text && *text && (!whole || g_count == 0)) {
        dbgSettingRefused("VY7_TERRAIN_CAMERA", text, "points \"x,y,frames\" apart by spaces (frames 0-1000000)");
        g_count = 0;
    }
    g_leg = g_frame = 0;
    g_done = false;
    if (g_count == 0)
        return 0;
    g_x = g_points[0].x;
    g_y = g_points[0].y;
    trnSetCameraHook(pathCamera);
    dbgPrintf("Terrain camera path of %d points", g_count);
    const char* eye = getenv("VY7_TERRAIN_EYE");
    char rest = 0;
    float tilt = 0, turn = 0;
    const int read = eye ? sscanf(eye, "%f,%f,%f%c", &g_eyeHeight, &tilt, &turn, &rest) : 0;
    // Two values mean a tilt without a turn and four mean text after the turn; both are refused.
    g_eye = (read == 1 || read == 3) && std::isfinite(g_eyeHeight) && std::isfinite(tilt) && std::isfinite(turn) &&
            std::fabs(tilt) <= 89.0f;
    if (eye && *eye && !g_eye)
        dbgSettingRefused("VY7_TERRAIN_EYE", eye, "a height in world units, or \"height,tilt,turn\" (degrees, tilt to 89)");
    g_eyeTilt = g_eye ? tilt * 0.017453292f : 0.0f;
    g_eyeTurn = g_eye ? turn * 0.017453292f : 0.0f;
    if (g_eye)
        dbgPrintf("Terrain view from %.0f above the camera path, leaning %.0f turned %.0f degrees", double(g_eyeHeight),
                  double(tilt), double(turn));
    placeEye();
    return 1;
}

void trnCameraPathStep()
{
    // The view is placed every frame: an origin shift changes where the path is in the render frame.
    placeEye();
    if (g_count == 0 || g_done)
        return;
    const TrnCameraPoint& to = g_points[g_leg];
    // The first leg starts and ends at the first point, so it only holds the camera there.
    const TrnCameraPoint& from = g_points[g_leg > 0 ? g_leg - 1 : 0];
    ++g_frame;
    // From (10, 20) to (30, 40) in 10 frames, frame 5 gives t = 0.5 and (20, 30). A leg of 0
    // frames jumps to its end in one step.
    const float t = to.frames > 0 ? float(g_frame) / float(to.frames) : 1.0f;
    g_x = from.x + (to.x - from.x) * (t < 1.0f ? t : 1.0f);
    g_y = from.y + (to.y - from.y) * (t < 1.0f ? t : 1.0f);
    placeEye();
    if (g_frame >= to.frames) {
        g_frame = 0;
        if (++g_leg >= g_count) {
            g_done = true;
            dbgPrintf("Terrain camera path finished at (%.0f, %.0f)", g_x, g_y);
        }
    }
}

void trnCameraPathKill()
{
    if (g_count)
        trnSetCameraHook(nullptr);
    g_count = 0;
    if (g_eye)
        persFreeEye().placed = false;
    g_eye = false;
}
