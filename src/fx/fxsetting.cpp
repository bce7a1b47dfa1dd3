// Settings of the whole-program tests: VY7_EFFECT=<name>,<distance> starts the named effect that
// far in front of the eye of the first frame the particles run in, switched on and endless
// ("<name>" alone: 30 in front), and <name>,<distance>,<charge> also bursts a shell of that
// charge (J) there; VY7_WEATHER=<kind>
// or <kind>,<index> sets the weather as a server would when the game loop starts;
// VY7_BUILDING_STATE=<name>,<state> gives every terrain object of that name the damage state as
// it loads (as the host's building update would), so its effects of that state run.
#include "app/cam.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/fx_local.h"
#include "core/mat.h"
#include "fx/fxinst.h"
#include "fx/fxeffect.h"
#include "fx/fxmgr.h"
#include "render/ogl.h"
#include "world/trnent.h"
#include "world/trncd.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool g_effectDone = false;

bool parseFloat(const char* begin, const char* end, float* out)
{
    const auto r = std::from_chars(begin, end, *out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end;
}

bool parseInt(const char* begin, const char* end, int* out)
{
    const auto r = std::from_chars(begin, end, *out);
    return r.ec == std::errc() && r.ptr == end;
}

bool nameOk(const std::string& name)
{
    if (name.empty() || name.size() > 63)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

} // namespace

void fxApplyWeatherSetting()
{
    const char* text = std::getenv("VY7_WEATHER");
    if (!text || !*text)
        return;
    const char* end = text + std::strlen(text);
    const char* comma = std::strchr(text, ',');
    int kind = 0, index = 0;
    if (!parseInt(text, comma ? comma : end, &kind) || (comma && !parseInt(comma + 1, end, &index)) || kind < 0 ||
        kind > 2 || index < 0 || index > 15) {
        dbgSettingRefused("VY7_WEATHER", text, "a kind 0 (clear), 1 (overcast) or 2 (precipitation), and an index 0 to 15");
        return;
    }
    fxSetWeather(kind, index);
    dbgPrintf("Weather set to kind %d, index %d", kind, index);
}

namespace {
// A streak emitter crossing the view above the effect, leaving its trail of segments.
void startSettingStreak(const float at[3], const float right[3], const float up[3], float distance)
{
    const int slot = fxInstanceAlloc();
    if (slot < 1)
        return;
    Vec3f start;
    for (int i = 0; i < 3; ++i)
        (&start.x)[i] = at[i] + up[i] * distance * 0.15f - right[i] * distance * 0.3f;
    Vec3d w;
    renderToWorld(&w, start);
    // The render frame's z is the world's negated.
    const float speed = distance * 0.3f;
    const Vec3f v{right[0] * speed, right[1] * speed, -right[2] * speed};
    const int32_t now = fxNow();
    fxInstanceSetKind(slot, FXI_STREAK);
    fxInstanceSetFlags(slot, FXIF_PERSIST | FXIF_KEYED_COLOR | FXIF_KEYED_ALPHA | FXIF_ADDITIVE);
    fxInstanceSetPosition(slot, w.x, w.y, w.z);
    fxInstanceSetVelocity(slot, v.x, v.y, v.z);
    fxInstanceSetRadius(slot, distance * 0.04f);
    fxInstanceSetScale(slot, 1.0f);
    fxInstanceSetSizeKeys(slot, 1.0f, 1.0f, 1.0f, 1.0f);
    fxInstanceSetSpacing(slot, distance * 0.01f);
    fxInstanceSetAtlasIndex(slot, 7);
    fxInstanceSetColor(slot, 1.0f, 0.9f, 0.5f);
    fxInstanceSetColorKey1(slot, 1.0f, 0.8f, 0.4f);
    fxInstanceSetColorKey2(slot, 1.0f, 0.6f, 0.3f);
    fxInstanceSetColorKey3(slot, 0.8f, 0.4f, 0.2f);
    fxInstanceSetAlphaKeys(slot, 1.0f, 1.0f, 0.9f, 0.0f);
    fxInstanceSetTrailTiming(slot, 0.0f, 400.0f, 4000.0f, 2000.0f);
    fxInstanceSetTime0(slot, now);
    fxInstanceSetTime1(slot, fxMsAdd(now, 400));
    fxInstanceSetTime2(slot, fxMsAdd(now, 4400));
    fxInstanceSetTime3(slot, fxMsAdd(now, 6400));
    float m[16];
    matIdentity4x4f(m);
    const Vec3f back{-v.x, -v.y, -v.z};
    persAlignToDirection(&back, m);
    fxInstanceSetMatrix(slot, m);
    if (!fxInstanceStart(slot)) {
        fxInstanceStop(slot);
        return;
    }
    dbgPrintf("Streak emitter %d crossing the view at (%.1f, %.1f, %.1f)", slot, w.x, w.y, w.z);
}
// A shell of the charge bursting on the ground there: flash, blast and shock ring.
void startSettingExplosion(const float at[3], float charge)
{
    const int slot = fxExplosionAlloc();
    if (slot < 0)
        return;
    Vec3d w;
    renderToWorld(&w, Vec3f{at[0], at[1], at[2]});
    fxExplosionSetPosition(slot, w.x, w.y, w.z);
    fxExplosionSetCharge(slot, charge);
    fxExplosionSetKind(slot, 3);
    fxExplosionSetMode(slot, FXE_IMPACT);
    fxExplosionSetStartTime(slot, fxNow());
    fxExplode(slot);
    dbgPrintf("Explosion of %.4g J at (%.1f, %.1f, %.1f)", double(charge), w.x, w.y, w.z);
}
} // namespace

void fxPlaceSettingEffect()
{
    fxApplyBuildingStateSetting();
    if (g_effectDone)
        return;
    const char* text = std::getenv("VY7_EFFECT");
    if (!text || !*text) {
        g_effectDone = true;
        return;
    }
    // The eye of a drawn frame (the camera record, whichever pass set the device matrices last):
    // wait until the view is set.
    const CamViewPoint& view = camGetViewPoint();
    const Vec3f ax = view.zAxis;
    if (ax.x == 0 && ax.y == 0 && ax.z == 0)
        return;
    // The camera record is relative to the world origin of its frame: wait for a frame in which
    // the origin stayed where it was (the core path runs this after the end-of-frame shift).
    static bool s_originSeen = false;
    static Vec3d s_origin{};
    Vec3d origin;
    worldGetOrigin(&origin);
    if (!s_originSeen || origin.x != s_origin.x || origin.y != s_origin.y || origin.z != s_origin.z) {
        s_originSeen = true;
        s_origin = origin;
        return;
    }
    g_effectDone = true;
    const char* end = text + std::strlen(text);
    const char* comma = std::strchr(text, ',');
    const char* second = comma ? std::strchr(comma + 1, ',') : nullptr;
    const std::string name(text, comma ? comma : end);
    float distance = 30.0f, charge = 0.0f;
    if (!nameOk(name) || (comma && !parseFloat(comma + 1, second ? second : end, &distance)) ||
        !(distance > 0 && distance < 1.0e5f) ||
        (second && (!parseFloat(second + 1, end, &charge) || !(charge > 0 && charge < 1.0e12f)))) {
        dbgSettingRefused("VY7_EFFECT", text,
                          "an effect name of letters, digits and _, a distance above 0 and below 100000, and "
                          "optionally an explosive charge above 0 and below 1e12");
        return;
    }
    const Vec3f e = camEyePosition();
    const float right[3] = {view.xAxis.x, view.xAxis.y, view.xAxis.z}, up[3] = {view.yAxis.x, view.yAxis.y, view.yAxis.z};
    const float ahead[3] = {ax.x, ax.y, ax.z}, eye[3] = {e.x, e.y, e.z};
    float at[3];
    for (int i = 0; i < 3; ++i)
        at[i] = eye[i] + ahead[i] * distance;
    startSettingStreak(at, right, up, distance);
    if (charge > 0)
        startSettingExplosion(at, charge);
    TransformEffect* g = fxSpawnEffect(name.c_str(), Vec3f{0, 0, 1}, -1, nullptr);
    if (!g) {
        dbgPrintf("Effect %s: no such effect", name.c_str());
        return;
    }
    fxSetEffectState(g, 1);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at[0], at[1], at[2], 1};
    fxSetEffectPosition(g, m);
    Vec3d w;
    renderToWorld(&w, Vec3f{at[0], at[1], at[2]});
    dbgPrintf("Effect %s started %.1f in front of the eye at (%.1f, %.1f, %.1f)", name.c_str(), double(distance),
              w.x, w.y, w.z);
}

void fxApplyBuildingStateSetting()
{
    static int s_state = -2; // -2 unread, -1 none or refused
    static std::string s_name;
    if (s_state == -2) {
        s_state = -1;
        const char* text = std::getenv("VY7_BUILDING_STATE");
        if (!text || !*text)
            return;
        const char* end = text + std::strlen(text);
        const char* comma = std::strchr(text, ',');
        int state = -1;
        const std::string name(text, comma ? comma : end);
        if (!nameOk(name) || !comma || !parseInt(comma + 1, end, &state) || state < 0 || state > 255) {
            dbgSettingRefused("VY7_BUILDING_STATE", text,
                              "a terrain object name of letters, digits and _, and a damage state 0 to 255");
            return;
        }
        s_name = name;
        s_state = state;
    }
    if (s_state < 0)
        return;
    for (trnObjectEntry* e = trncdGetTerrainObjects(); e; e = e->next) {
        if (e->damageState == s_state || s_name != e->name)
            continue;
        trnSetObjectDamageState(e, s_state);
        dbgPrintf("Building %s set to damage state %d", e->name, s_state);
    }
}
