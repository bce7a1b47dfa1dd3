// The weather: clear, overcast or precipitating; the day's rain and thunder schedule drawn from a
// fixed seed per index; the sky row, thunder and rain sound per frame; rain drops and snow flakes
// in a 7 x 7 grid of cells around the eye, each landing on the first surface below.
#include "app/cam.h"
#include "app/rnmain.h"
#include "app/worldterrain.h"
#include "core/dbg.h"
#include "core/mtrand.h"
#include "core/world.h"
#include "fx/fx.h"
#include "fx/fx_local.h"
#include "fx/fxeffect.h"
#include "fx/particlemgr.h"
#include "hud/pers.h"
#include "script/scenario.h"
#include "sound/sndslot.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "world/sky.h"
#include "world/tod.h"
#include "world/trncd.h"
#include "world/trnent.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One seed for each index from 0 to 15. The seed fixes the whole day's schedule, so equal indices
// give equal rain and thunder; changing a value changes that day.
constexpr uint32_t kSeeds[16] = {1259, 1489, 1823, 1811, 2083, 3163, 4969, 5261,
                                 5743, 6151, 6569, 6793, 7027, 7451, 7681, 7879};
// Multiples of 11 modulo 49: 11, 22, 33, 44, then 55 - 49 = 6, and so on to 0. Since 11 and 49
// share no factor, each cell comes up once per round, and neighbours in the list lie in different
// rows, so a few probes already scatter over the grid.
constexpr int kCellOrder[49] = {11, 22, 33, 44, 6,  17, 28, 39, 1,  12, 23, 34, 45, 7,  18, 29, 40,
                                2,  13, 24, 35, 46, 8,  19, 30, 41, 3,  14, 25, 36, 47, 9,  20, 31,
                                42, 4,  15, 26, 37, 48, 10, 21, 32, 43, 5,  16, 27, 38, 0};
constexpr int kProbes = 4;
constexpr float kCellSize = 3.5f;
constexpr float kDrift = 12.0f;
constexpr int32_t kDropLife = 3000;
constexpr float kDropAbove = 10.0f;
constexpr float kNoPrecipitationHeight = 1750.0f;
constexpr float kRainVolume = 0.25f;
constexpr int kMaxPasses = 48;

struct Weather {
    // 1 is clear, 2 overcast, 4 precipitating.
    int state = 1;
    int index = -1;        // schedule built
    int requestIndex = 0;  // last asked for
    int season = 0;
    std::vector<int32_t> starts, durations; // seconds of the day
    std::vector<int32_t> thunder;           // seconds of the day, ascending
    // Index of the next clap in thunder, or -1 while it still has to be looked up from the time of
    // day.
    int thunderCursor = -1;
    int thunderResume = 0;
    bool raining = false;
    // Set by fxSpawnPrecipitation and read on the next frame by fxUpdateWeatherSounds, which
    // starts or stops the loop by it.
    bool rainWanted = false;
    int32_t rainEnd = 0;
    int rainSlot = 0;
    int lastState = 1;
    int64_t lastTod = -1;    // last time of day seen by the frame
    int64_t lastSetTod = -1; // last time of day seen by fxSetWeather
    int32_t lastSpawn = 0;
    bool spawnStarted = false;
    float viewerSpeed = 0;
    float windOffset = 0;
    int cellCursor = 0;
    int cells[49] = {};
};
Weather g;

bool winter() { return g.season == 1; }
bool scenarioLoaded() { return ScenarioManager::GetInstance()->IsActive(); }
bool online() { return rnmainOnline != 0; }

uint32_t timeOfDay()
{
    uint32_t t = 0;
    todGetTime(&t);
    return t;
}

// The eye in the world frame.
Vec3d eyeWorld()
{
    Vec3d e;
    renderToWorld(&e, camEyePosition());
    return e;
}

// The viewer's motion, which the rain drifts ahead of: none while an outside camera looks on.
// (The viewer position is the vehicle's place in the world, no motion.)
Vec3f viewerVector()
{
    float v[3] = {0, 0, 0};
    if (!persIsExternalView())
        persGetViewerVelocity(v);
    // The sign of z is turned because render z points down and world z points up.
    return {v[0], v[1], -v[2]};
}

int vehicleCategory()
{
    for (int c = 1; c <= 5; ++c)
        if (persIsVehicleCategory(c))
            return c;
    return 0;
}

// Offline the free camera is the viewer; online only a spawned player sees precipitation.
bool hasViewer() { return !online() || persGetPlayerVehicle() != nullptr; }

void rainSoundEnded(int id, void*)
{
    // The id is compared so that the late end of an older loop can't clear the slot of a newer
    // one.
    if (id == g.rainSlot)
        g.rainSlot = 0;
}

void stopRainSound()
{
    if (g.rainSlot) {
        const int id = g.rainSlot;
        // The slot is cleared before the stop, so an end callback that runs during the stop finds
        // nothing left to clear.
        g.rainSlot = 0;
        sndSlotStop(id);
    }
}

bool thunderHas(int32_t v) { return std::find(g.thunder.begin(), g.thunder.end(), v) != g.thunder.end(); }

} // namespace

double fxWeatherGroundBelow(double x, double y, double eyeZ)
{
    Vec3d origin;
    worldGetOrigin(&origin);
    // Render frame, whose z points down: from 1000 above the eye to 1000 below it.
    const float rx = float(x - origin.x), ry = float(y - origin.y);
    // Render z is origin.z minus world z. With the origin at 100 and the eye at 300 the segment
    // runs from 100 - 1300 = -1200 down to 100 - (-700) = 800.
    const float seg[6] = {rx, ry, float(origin.z - (eyeZ + 1000.0)), rx, ry, float(origin.z - (eyeZ - 1000.0))};
    float z = 0.0f;
    if (trncdCheckTerrainDown(seg, &z))
        return origin.z - double(z);
    // Nothing was hit along the segment, so the plain terrain height stands in for a surface.
    return trnGetGroundHeightAt(x, y);
}

namespace {

void splash(Particle2* p, int32_t)
{
    const int32_t now = fxNow();
    // Snow leaves no splash, and neither does a drop that ended by running out of time instead of
    // landing. A lifetime of -1 is exempt from the time test.
    if (winter() || (p->lifetime != -1 && fxMsSince(now, p->t3) > 0))
        return;
    TransformEffect* group = fxSpawnEffect("raingroundhit", Vec3f{0, 0, 1}, 0, nullptr);
    if (!group)
        return;
    fxSetEffectState(group, 1);
    fxSetEffectFlags(group, FXG_RELEASE_WHEN_DONE);
    Vec3d origin;
    worldGetOrigin(&origin);
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The splash goes to the surface point stored when the drop was spawned, not to where the
    // particle is now. Elements 12 to 14 are the translation of the matrix.
    m[12] = p->surfacePoint[0];
    m[13] = p->surfacePoint[1];
    m[14] = origin.z - double(p->surfaceLevel);
    fxSetEffectPosition(group, m);
}

void fade(Particle2* p, const Vec3f&)
{
    const Vec3f f = camViewAxis();
    // The alpha is 1 + f.z, capped at 0.5: an axis z of 0 gives 0.5, -0.8 gives 0.2 and -1 gives
    // 0, so drops vanish as the view turns along the line they fall on.
    float a = 1.0f - (-f.z);
    a = std::min(a, 0.5f);
    p->alpha = a < 0.001f ? 0.0f : a;
}

} // namespace

void fxClearWeather()
{
    // This has to precede the reset, which zeroes rainSlot; the loop would otherwise play on with
    // no id left to stop it.
    stopRainSound();
    // The season is the server's, and the cell order is filled once by fxInitWeatherTables.
    const Weather kept = g;
    g = Weather();
    g.season = kept.season;
    std::copy(std::begin(kept.cells), std::end(kept.cells), g.cells);
}

void fxInitWeather()
{
    fxInitWeatherTables();
    fxApplyWeatherSetting();
}

void fxInitWeatherTables()
{
    // Until this runs all cells are 0 and every probe would fall in the same corner of the grid.
    std::copy(std::begin(kCellOrder), std::end(kCellOrder), g.cells);
    g.cellCursor = 0;
    // Equal states keep the first frame from taking the initial weather for a change and setting
    // the sky row.
    g.lastState = g.state;
}

void fxSetSeason(int season) { g.season = season; }

void fxSetWeather(int kind, int index)
{
    int state;
    // Winter precipitates whatever kind is asked for. Clear and overcast drop the index to 0, so a
    // different index alone doesn't count as a change for them.
    if (winter() || kind == 2) {
        state = 4;
    } else {
        state = kind == 1 ? 2 : 1;
        index = 0;
    }
    const int64_t tod = timeOfDay();
    // Offline and in a scenario each call resets. Online it takes a new state, a new index or a
    // time of day that ran backwards, as at midnight; repeating the same weather leaves the
    // running schedule alone.
    const bool reset = !online() || state != g.state || index != g.requestIndex ||
                       (g.lastSetTod >= 0 && tod < g.lastSetTod) || scenarioLoaded();
    if (reset) {
        // Emptying starts is what makes fxStartPrecipitation draw again for an unchanged index, so
        // it must come before that call. The thunder list is kept, and overcast weather goes on
        // using it.
        g.starts.clear();
        g.durations.clear();
        g.thunderCursor = -1;
        g.thunderResume = 0;
    }
    g.lastSetTod = tod;
    g.state = state;
    g.requestIndex = index;
    if (state == 4)
        fxStartPrecipitation(index);
    // Here precipitation runs without a break while the state is 4. Online outside a scenario,
    // fxUpdateWeatherSounds switches raining by the schedule.
    if (!online() || scenarioLoaded())
        g.raining = state == 4;
}

void fxStartPrecipitation(int index)
{
    if (index == g.index && !g.starts.empty())
        return;
    g.index = index;
    g.thunderCursor = -1;
    g.thunderResume = 0;
    g.starts.clear();
    g.durations.clear();
    g.thunder.clear();
    // An index outside the seed table leaves an empty schedule, so online no spell ever matches.
    if (index < 0 || index > 15)
        return;
    dbgPrintf("Rain for index %d", index);
    // All draws below come from this one sequence. Adding, dropping or reordering a single draw
    // changes everything after it, for every index.
    mtSeed(kSeeds[index]);
    // Between 4 and 16 spells a day.
    const uint32_t n = mtRandom() % 13 + 4;
    for (uint32_t i = 0; i < n; ++i) {
        const float h = mtRandomFloat() * 24.0f;
        g.starts.push_back(int32_t(h * 3600.0f));
        const bool night = h < 6.0f || h > 18.0f;
        const float f = mtRandomFloat();
        // Spells last 20 to 55 minutes at night and 5 to 30 by day, kept in seconds. A draw of 0.5
        // gives 37.5 minutes (2250 s) at night and 17.5 minutes (1050 s) by day.
        g.durations.push_back(int32_t((night ? f * 35.0f + 20.0f : f * 25.0f + 5.0f) * 60.0f));
    }
    // The starts alone are sorted: each duration keeps its drawing position.
    std::sort(g.starts.begin(), g.starts.end());
    // Twelve remainders out of 17 give a day with thunder in its rain. Each spell then grows by 3
    // to 57 seconds, and about one in four gets claps.
    if (mtRandom() % 17 >= 5) {
        for (size_t i = 0; i < g.starts.size(); ++i) {
            g.durations[i] += int32_t(mtRandom() % 55) + 3;
            if ((mtRandom() & 3) != 0)
                continue;
            const int32_t s = g.starts[i], d = g.durations[i];
            // One clap from 30 seconds before the spell to 30 seconds after it: start 7200 and
            // duration 1200 give 7170 to 8430.
            g.thunder.push_back(s - 30 + int32_t(mtRandom() % uint32_t(d + 61)));
            // Spells starting from 06:00 up to 18:59:59 get up to 15 more tries, others 2. Try j
            // succeeds once in j, and its clap falls at least 57 seconds inside either end of the
            // spell.
            const int last = (s >= 21600 && s <= 68399) ? 16 : 3;
            for (int j = 2; j <= last; ++j)
                if (d >= 120 && mtRandom() % uint32_t(j) == 0)
                    g.thunder.push_back(s + 57 + int32_t(mtRandom() % uint32_t(d - 113)));
        }
    }
    // Thunder is held in units of five seconds from here on, so thunderHas finds claps that share
    // a slot: 7200 and 7203 both become 1440.
    for (auto& t : g.thunder)
        t /= 5;
    // Distant thunder, hour by hour.
    for (int k = 0; k < 24; ++k) {
        const int32_t b = 3600 * k;
        // Up to 3 claps in the hours 6 to 18, at most 1 in the others.
        const uint32_t count = mtRandom() % ((k >= 6 && k <= 18) ? 4u : 2u);
        if (count == 0)
            continue;
        const uint32_t c = mtRandom();
        uint32_t d = 0;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t t = b + int32_t(d % 3600);
            // A taken slot moves the clap on by 37 to 89 seconds. As b is a multiple of 3600, the
            // remainder is the place within the hour, so the clap wraps round inside its own hour.
            while (thunderHas(t / 5))
                t = b + int32_t((uint32_t(t) + mtRandom() % 53 + 37) % 3600);
            g.thunder.push_back(t / 5);
            // The step is 3858 to 7338 seconds, of which the remainder by 3600 counts: a step of
            // 3858 puts the second clap 258 seconds into the hour.
            d += c % 3481 + 3858;
        }
    }
    for (auto& t : g.thunder)
        t *= int32_t(mtRandom() % 6) + 5;
    // The cursor in fxUpdateWeatherSounds walks forward and relies on ascending times.
    std::sort(g.thunder.begin(), g.thunder.end());
}

void fxStartOfflineWeather()
{
    if (!online())
        fxStartPrecipitation(int(mtRandom() & 15));
}

bool fxIsOvercast() { return g.state == 2 || g.state == 4; }
bool fxIsPrecipitating() { return g.state == 4; }

void fxUpdateWeatherSounds()
{
    if (!uiInGame() || (online() && !persPlayerInWorld()))
        return;
    const int64_t t = timeOfDay();
    // The sky row is set again when the state changes or the clock runs backwards, not on every
    // frame.
    if (g.state != g.lastState || (g.lastTod >= 0 && t < g.lastTod)) {
        const int set = g.state == 1 ? 0 : 2;
        skySetLightingRow(set, skyGetFogOption(), false);
        dbgPrintf("[fxUpdateWeatherSounds] weather %d: sky lighting row set %d (%s)", g.state, set,
                  set == 0 ? "clear" : "overcast");
        g.lastState = g.state;
    }
    g.lastTod = t;

    if (g.state != 1 && !g.thunder.empty()) {
        if (g.thunderCursor == -1) {
            // The cursor goes to the first clap still ahead, so those already past are skipped
            // unheard. With claps at 7000, 7500 and 9000 and the time at 7200 it lands on 7500,
            // which sounds on the first frame at or after that time.
            for (size_t i = size_t(std::max(0, g.thunderResume)); i < g.thunder.size(); ++i)
                if (g.thunder[i] > t) {
                    g.thunderCursor = int(i);
                    break;
                }
        } else if (size_t(g.thunderCursor) < g.thunder.size() && t >= g.thunder[size_t(g.thunderCursor)]) {
            const float pitch = mtRandomFloat() * 0.6f + 0.4f;
            const float volume = mtRandomFloat() * 0.45f + 0.05f;
            const int slot = sndSlotPlayOnce("sounds/thunder.wav", 0, volume, pitch);
            dbgPrintf("[fxUpdateWeatherSounds] thunder of %d s: %s", int(g.thunder[size_t(g.thunderCursor)]),
                      slot > 0 ? "sound started" : "no sound");
            ++g.thunderCursor;
            ++g.thunderResume;
        }
    }

    if (g.state != 4 || !hasViewer()) {
        stopRainSound();
        return;
    }
    g.viewerSpeed = std::sqrt(fxv::lengthSq(viewerVector()));
    if (online() && !g.raining) {
        size_t i = 0;
        // Both ends count: start 7200 with duration 1200 covers 7200 to 8400.
        while (i < g.starts.size() && !(g.starts[i] <= t && t <= int64_t(g.starts[i]) + g.durations[i]))
            ++i;
        if (i == g.starts.size())
            return;
        g.rainEnd = int32_t(t) + g.durations[i];
        g.raining = true;
    }
    if (!online() && !g.raining)
        return;
    if (!winter()) {
        if (g.rainWanted && g.rainSlot == 0) {
            g.rainSlot = sndSlotPlayLoop("sounds/rain.wav", 0, kRainVolume, 1.0f);
            if (g.rainSlot) {
                sndSlotSetEndCallback(g.rainSlot, rainSoundEnded);
                dbgPrintf("[fxUpdateWeatherSounds] rain sound started");
            }
        } else if (!g.rainWanted && g.rainSlot) {
            stopRainSound();
        }
    }
    const int32_t now = fxNow();
    // The first frame only starts the clock; without this the time since zero would be paid out as
    // a burst of drops.
    if (!g.spawnStarted) {
        g.spawnStarted = true;
        g.lastSpawn = now;
    }
    // 49 passes a second for rain and a quarter of that for snow, with four probes each. A 10 ms
    // frame gives 0.49, which rounds to no pass; lastSpawn then stays put and the time adds up, so
    // at 20 ms one pass is due.
    const int passes =
        int(std::lround(double(fxMsSince(now, g.lastSpawn)) * 0.001 * 49.0 * (winter() ? 0.25 : 1.0)));
    if (passes > 0) {
        fxSpawnPrecipitation(std::min(passes, kMaxPasses));
        g.lastSpawn = now;
    }
    if (online() && !scenarioLoaded() && t >= g.rainEnd) {
        stopRainSound();
        g.raining = false;
    }
}

void fxSpawnPrecipitation(int passes)
{
    g.rainWanted = false;
    const Vec3d eye = eyeWorld();
    if (eye.z >= kNoPrecipitationHeight)
        return;
    g.rainWanted = true;
    if (!hasViewer())
        return;
    const int category = vehicleCategory();
    // Drops are placed ahead of a moving viewer, by 6 at speed 10 and by 12 from speed 20 up.
    // Categories 2 and 5 get no lead.
    const float e = (category == 5 || category == 2) ? 0.0f : kDrift * std::min(1.0f, g.viewerSpeed / 20.0f);
    Vec3f u = viewerVector();
    fxNormalizeFast(&u);
    // Trees are left out of the surface probes in the loop. The switch outlasts this function, so
    // any new early return has to turn it off again.
    trncdSetSkipTrees(true);
    passes = std::clamp(passes, 0, kMaxPasses);
    for (int pass = 0; pass < passes; ++pass) {
        for (int probe = 0; probe < kProbes; ++probe) {
            const int c = g.cells[g.cellCursor];
            g.cellCursor = (g.cellCursor + 1) % 49;
            // Cell 11 is column 4, row 1: offsets of 0 and -10.5 from the eye, then up to 1 of
            // jitter either way.
            const double x = eye.x + double((c % 7 - 4) * kCellSize) + double(mtRandomFloat() * 2.0f - 1.0f);
            const double y = eye.y + double((c / 7 - 4) * kCellSize) + double(mtRandomFloat() * 2.0f - 1.0f);
            fxSpawnDrop(Vec3d{x + u.x * e, y + u.y * e, fxWeatherGroundBelow(x, y, eye.z)});
        }
    }
    trncdSetSkipTrees(false);
    if (g.rainSlot) {
        {
            const double h = std::fabs(eye.z - fxWeatherGroundBelow(eye.x, eye.y, eye.z));
            // Full volume up to 10 above the surface, then halved for every 10 more: at 30 it is
            // 0.25 / 4 = 0.0625.
            float volume = float(kRainVolume / std::pow(2.0, std::max(0.0, h - 10.0) / 10.0));
            if (const Vehicle* v = persGetPlayerVehicle())
                if (v->stateFlags & 0x80)
                    volume *= 0.5f;
            sndSlotSetVolume(g.rainSlot, volume);
        }
    }
}

void fxSpawnDrop(const Vec3d& ground)
{
    const Vec3d eye = eyeWorld();
    ParticleMgr* mgr = fxGetParticleMgr();
    // The probe starts far above the eye, so a roof overhead is reported as the surface; being
    // higher than the eye it gets no drop, which keeps the space beneath it dry.
    if (ground.z > eye.z || !mgr)
        return;
    Particle2* p = mgr->newParticleByTexture(winter() ? "snow" : "rain");
    if (!p)
        return;
    p->name = "rain";
    float speed;
    if (winter()) {
        p->size = 4;
        p->gravity = -2.0f;
        speed = 4;
    } else {
        p->flags |= PDEF_STRETCHALWAYS;
        p->size = 1.5f;
        p->gravity = -9.8f;
        speed = 16;
    }
    // Equal keys hold the size constant through the drop's life.
    for (float& s : p->sizeKeys)
        s = p->size;
    p->stretch = p->stretchLength = speed / 8.0f;
    p->velocity.y = mtRandomFloat() * 0.4f - 0.2f;
    p->velocity.x = mtRandomFloat() * 0.4f - 0.2f;
    p->velocity.z = -speed; // world z points up
    const int32_t now = fxNow();
    p->t0 = now;
    p->t1 = p->t2 = p->t3 = fxMsAdd(now, kDropLife);
    p->lifetime = kDropLife;
    p->position = {ground.x, ground.y, eye.z + kDropAbove};
    p->previousPosition = p->spawnPosition = p->position;
    p->flags |= PDEF_GRAVITY | PDEF_FIXSTRETCH | PDEF_CAMERA;
    const float v = g.viewerSpeed;
    Vec3f w = {0, 0, 0};
    // Below speed 1 w stays zero, so a near-zero vector is never normalized and no slant is added.
    if (v >= 1) {
        const Vec3f vv = viewerVector();
        w = {vv.x, vv.y, 0};
        fxNormalizeFast(&w);
    }
    const int category = vehicleCategory();
    if (category == 3)
        g.windOffset = -20;
    else if (category == 4)
        g.windOffset = -10;
    // The offset is negative, so the push is against the viewer's heading and the drops come
    // towards them: category 3 at speed 10 gives -20 * 0.5 = -10.
    const float k = g.windOffset * std::min(1.0f, v / 20.0f);
    p->velocity.x += k * w.x;
    p->velocity.y += k * w.y;
    p->endCallback = splash;
    p->updateCallback = fade;
    p->surfacePoint[0] = float(ground.x);
    p->surfacePoint[1] = float(ground.y);
    Vec3f r;
    worldToRender(&r, ground);
    // Stored as a render z, which splash turns back into a world height through the origin.
    p->surfaceLevel = r.z;
    p->surfaceTest = 1;
    p->alpha = 0.5f;
}

// What tests read of the schedule and the weather state.
const std::vector<int32_t>& fxWeatherRainStarts() { return g.starts; }
const std::vector<int32_t>& fxWeatherRainDurations() { return g.durations; }
const std::vector<int32_t>& fxWeatherThunder() { return g.thunder; }
bool fxWeatherRaining() { return g.raining; }
int fxWeatherRainSlot() { return g.rainSlot; }
int fxWeatherState() { return g.state; }
