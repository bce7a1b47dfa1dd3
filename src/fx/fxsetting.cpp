// Settings of the whole-program tests: VY7_EFFECT=<name>,<distance> starts the named effect that
// far in front of the eye of the first frame the particles run in, switched on and endless
// ("<name>" alone: 30 in front); VY7_WEATHER=<kind>
// or <kind>,<index> sets the weather as a server would when the game loop starts.
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/fxeffect.h"
#include "render/ogl.h"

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

void fxPlaceSettingEffect()
{
    if (g_effectDone)
        return;
    const char* text = std::getenv("VY7_EFFECT");
    if (!text || !*text) {
        g_effectDone = true;
        return;
    }
    // The eye of a drawn frame: wait until the view is set.
    const float* v = oglGetViewMatrix();
    if (!v || (v[0] == 0 && v[1] == 0 && v[2] == 0))
        return;
    g_effectDone = true;
    const char* end = text + std::strlen(text);
    const char* comma = std::strchr(text, ',');
    const std::string name(text, comma ? comma : end);
    float distance = 30.0f;
    if (!nameOk(name) || (comma && !parseFloat(comma + 1, end, &distance)) || !(distance > 0 && distance < 1.0e5f)) {
        dbgSettingRefused("VY7_EFFECT", text, "an effect name of letters, digits and _, and a distance above 0 and below 100000");
        return;
    }
    const float right[3] = {v[0], v[4], v[8]}, up[3] = {v[1], v[5], v[9]}, ahead[3] = {v[2], v[6], v[10]};
    const float t[3] = {v[12], v[13], v[14]};
    float eye[3], at[3];
    for (int i = 0; i < 3; ++i) {
        eye[i] = -(right[i] * t[0] + up[i] * t[1] + ahead[i] * t[2]);
        at[i] = eye[i] + ahead[i] * distance;
    }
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
