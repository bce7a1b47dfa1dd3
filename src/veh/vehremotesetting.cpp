// VY7_REMOTES="Id[:state] count[ Id[:state] count...]": offline, others' vehicles of those types
// stand in rows in front of the first drawn eye and get the host's state records through the
// client's own record receiver ten times a second, creeping forward, as a cell host's world
// updates would give them. For the scale benchmarks: the frame's work with N others in view. With
// a state (a visible-damage name of the type, e.g. "hulk"), their records carry it on and they
// stand still: a wreck as the host shows one.
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehtype.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "app/rnmain.h"
#include "app/worldterrain.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "core/pname.h"
#include "core/world.h"
#include "ml/vehupdate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kExpected =
    "vehicle type ids, each with an optional \":state\" of the type, followed by a count, at most 255 in all";
constexpr int kMaxRemotes = VEH_POOL_SIZE - 1; // the offline pool, less the own vehicle
constexpr uint32_t kFirstIndex = 5000; // far from the own vehicle's and any offline id
constexpr uint32_t kIntervalMs = 100;

struct Remote {
    uint32_t key = 0;
    bool soldier = false;
    double x = 0, y = 0, z = 0; // metres, world
    double dx = 0, dy = 0;      // m/s
    float yaw = 0;
    int state = -1; // the visible-damage state its records carry, or none
};

bool g_parsed, g_placed;
std::vector<Remote> g_remotes;
uint32_t g_lastSent, g_stamp;

bool parse(const char* text)
{
    const char* at = text;
    int total = 0;
    while (*at) {
        char id[64];
        int count = 0, used = 0;
        if (std::sscanf(at, " %63s %d%n", id, &count, &used) != 2 || count < 0 || count > kMaxRemotes - total)
            return false;
        at += used;
        at += std::strspn(at, " ");
        char* state = std::strchr(id, ':');
        if (state)
            *state++ = 0;
        int index = -1;
        for (int i = 0; i < vehTypeCount() && index < 0; ++i)
            if (std::strcmp(vehtypeGetByIndex(i)->Id, id) == 0)
                index = i;
        if (index < 0)
            return false;
        const VehicleType* t = vehtypeGetByIndex(index);
        int stateIndex = -1;
        if (state) {
            // A soldier's state words are his animation key.
            const VehicleStateDef* d = *state && t->Type != VEH_TYPE_PERSON ? vehTypeFindPart(t, state) : nullptr;
            if (!d)
                return false;
            stateIndex = int(d - t->states);
        }
        for (int k = 0; k < count; ++k) {
            Remote r;
            r.key = vehtypeSpec(*t);
            r.soldier = t->Type == VEH_TYPE_PERSON;
            r.state = stateIndex;
            g_remotes.push_back(r);
        }
        total += count;
    }
    return total > 0;
}

// Rows of eight across the view, from 25 m ahead, closer for soldiers, a short row centred (a lone
// other stands straight ahead); each row's ground as the terrain gives it relative to the eye's
// ground.
bool place()
{
    const CamViewPoint& view = camGetViewPoint();
    Vec3f ahead = view.zAxis;
    const float flat = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y);
    if (flat < 1e-3f)
        return false;
    ahead.x /= flat;
    ahead.y /= flat;
    Vec3d eye;
    renderToWorld(&eye, camEyePosition());
    // Wait for a frame drawn from the own vehicle's place.
    const double* at = vehPosition(playerGetVehicle());
    if (std::hypot(eye.x - at[0], eye.y - at[1]) > 50.0)
        return false;
    const double baseZ = at[2];
    const double baseGround = trnGetGroundHeightAt(eye.x, eye.y);
    const float yaw = float(std::atan2(ahead.x, ahead.y));
    for (size_t k = 0; k < g_remotes.size(); ++k) {
        Remote& r = g_remotes[k];
        const double spacing = r.soldier ? 3.0 : 9.0, rowGap = r.soldier ? 4.0 : 12.0;
        const size_t inRow = std::min<size_t>(8, g_remotes.size() - k / 8 * 8);
        const double along = 25.0 + rowGap * double(k / 8), across = spacing * (double(k % 8) - 0.5 * double(inRow - 1));
        r.x = eye.x + ahead.x * along + ahead.y * across;
        r.y = eye.y + ahead.y * along - ahead.x * across;
        r.z = baseZ + (trnGetGroundHeightAt(r.x, r.y) - baseGround);
        const bool still = r.state >= 0;
        const double speed = still ? 0.0 : r.soldier ? 0.3 : 0.5;
        r.dx = ahead.x * speed;
        r.dy = ahead.y * speed;
        r.yaw = yaw;
    }
    dbgPrintf("Remote setting: %d others placed from 25 m in front of the eye at (%.1f, %.1f, %.1f)",
              int(g_remotes.size()), eye.x, eye.y, eye.z);
    return true;
}

VehicleState record(uint32_t index, const Remote& r, bool full, double seconds)
{
    VehicleState u;
    u.vehicleIndex = index;
    u.stamp = g_stamp;
    u.flags = VS_POSITION | VS_VALUE_B | (full ? uint32_t(VS_IDENTITY) : 0u);
    if (r.state >= 0)
        vehupdatePutStateBit(u, r.state);
    if (u.valueC)
        u.flags |= VS_VALUE_C;
    if (u.valueA)
        u.flags |= VS_VALUE_A;
    const uint32_t key = r.key;
    for (int i = 0; i < 4; ++i)
        u.vehicleType[i] = uint8_t(key >> (8 * i));
    u.country = uint8_t(key >> 24);
    char name[16];
    std::snprintf(name, sizeof name, "r%u", unsigned(index - kFirstIndex));
    u.playerName = pnameEncode(name);
    const double x = r.x + r.dx * seconds, y = r.y + r.dy * seconds;
    u.position[0] = int32_t(std::lround(x * 100));
    u.position[1] = int32_t(std::lround(y * 100));
    u.position[2] = int32_t(std::lround((r.z + 2000.0) * 100));
    // Velocity in 0.02 m/s, heading in 0.0001 rad.
    vehupdatePutI16(u.aux[1], int16_t(std::lround(r.dx / 0.02)));
    vehupdatePutI16(u.aux[1] + 2, int16_t(std::lround(r.dy / 0.02)));
    vehupdatePutI16(u.aux[3] + 4, int16_t(std::lround(double(r.yaw) / 0.0001)));
    return u;
}

} // namespace

bool vehRemotesFromSetting(const char* text)
{
    g_remotes.clear();
    g_placed = false;
    g_stamp = 0;
    if (!text || !*text)
        return false;
    if (rnmainOnline || !parse(text)) {
        g_remotes.clear();
        dbgSettingRefused("VY7_REMOTES", text, rnmainOnline ? "offline only" : kExpected);
        return false;
    }
    return true;
}

void vehRemoteSettingStep()
{
    if (!g_parsed) {
        g_parsed = true;
        vehRemotesFromSetting(std::getenv("VY7_REMOTES"));
    }
    if (g_remotes.empty())
        return;
    const bool first = !g_placed;
    if (first) {
        if (!playerGetVehicle() || !place())
            return;
        g_placed = true;
        g_lastSent = gmlpFrameTime - kIntervalMs;
    }
    if (uint32_t(gmlpFrameTime - g_lastSent) < kIntervalMs)
        return;
    g_lastSent = gmlpFrameTime;
    ++g_stamp;
    // Full records every second, as the host repeats a vehicle's identity.
    const bool full = first || g_stamp % 10 == 0;
    const double seconds = double(g_stamp) * kIntervalMs / 1000.0;
    for (size_t k = 0; k < g_remotes.size(); ++k)
        vehupdateProcessStateUpdate(record(kFirstIndex + uint32_t(k), g_remotes[k], full, seconds));
}
