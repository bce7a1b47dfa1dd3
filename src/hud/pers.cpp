#include "hud/pers.h"

#include "ml/mlmount.h"
#include "net/netjournal.h"
#include "veh/veh.h"
#include "veh/vehtype.h"
#include "ui/rank.h"

#include <cstdio>

// No player yet: no vehicle, the eye at the origin, the default view.
void persInit() { rankLoadList("ranklist.xml"); }
void persKill() {}
void persUpdate() {}
void persUpdateEffectLevels() {}
namespace {
PersSoundStandIn g_sound;
}
PersSoundStandIn& persSoundStandIn() { return g_sound; }
bool persIsVehicleCategory(int category) { return category == g_sound.vehicleCategory; }
int persGetCrewPosition() { return g_sound.crewPosition; }
bool persPositionOpenFirst(int p) { return p >= 0 && p < 16 && g_sound.openFirst[p]; }
bool persPositionOpenSecond(int p) { return p >= 0 && p < 16 && g_sound.openSecond[p]; }
void persGetViewerVelocity(float* v)
{
    v[0] = g_sound.viewerVelocity.x;
    v[1] = g_sound.viewerVelocity.y;
    v[2] = g_sound.viewerVelocity.z;
}
void persGetHearing(float* hearing, float* threshold)
{
    *hearing = g_sound.hearing;
    *threshold = 0.5f;
}
namespace {
const Vehicle* g_playerVehicle = nullptr;
}
const Vehicle* persGetPlayerVehicle() { return g_playerVehicle; }
void persSetPlayerVehicleStandIn(const Vehicle* vehicle) { g_playerVehicle = vehicle; }

bool persPlayerInWorld() { return false; }
namespace {
bool g_externalView = false;
}
bool persIsExternalView() { return g_externalView; }
void persGetViewerPosition(float* v)
{
    persGetViewerVelocity(v);
    if (g_externalView)
        v[0] = v[1] = v[2] = 0;
}
void persSetExternalViewStandIn(bool external) { g_externalView = external; }
int persGetViewMode() { return 0; }

namespace {
float g_visibilityFactor = 1.0f;
}
float persGetVisibilityFactor() { return g_visibilityFactor; }
void persSetVisibilityFactor(float factor) { g_visibilityFactor = factor; }
float persGetFieldOfView() { return 90.0f; }
void persDrawOverlays() {}
void persDrawScreenTint() {}
void persGunsightLoadTextures() {}
void persGunsightKill() {}
void persSelectGunsight() {}
void persInitScratch() {}
void persFreeScratch() {}

namespace {
PersLookStandIn g_standIn = {{0, 0, 0},
                             {0, 0, 0},
                             {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                             1.0f,
                             {0, 0, 0},
                             nullptr,
                             0};
float g_timedValue = 0.0f;
} // namespace

PersLookStandIn& persLookStandIn() { return g_standIn; }

void persGetEyePosition(Vec3f* eyeOffset, Vec3f* viewAngles)
{
    if (eyeOffset)
        *eyeOffset = g_standIn.eyeOffset;
    if (viewAngles)
        *viewAngles = g_standIn.viewAngles;
}

void persSetTimedValue(float value, int ms) { g_timedValue = (value <= 0.0001f || ms <= 0) ? 0.0f : value; }

void persGetViewEffectMatrix(float* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = g_standIn.viewEffect[i];
}

void persShiftFreeCamera(const Vec3f& shift)
{
    g_standIn.freeCamera.x -= shift.x;
    g_standIn.freeCamera.y -= shift.y;
    g_standIn.freeCamera.z -= shift.z;
}

void persSetInternalView(int, int, int) { ++g_standIn.internalViewCount; }

void persGetHeadMotionFactor(float* factor, float* second)
{
    if (factor)
        *factor = g_standIn.headMotionFactor;
    if (second)
        *second = 0.0f;
}

PersOwnVehicle* persGetOwnVehicle() { return g_standIn.ownVehicle; }

namespace {
float g_gunsightRange = 200.0f;
char g_wingman[21] = {};
} // namespace

// stand-in: the gun sights replace this; the range is kept for the sight to draw.
void persGunsightSetRange(float range)
{
    g_gunsightRange = !(range > 0.0f) ? 0.0f : range > 800.0f ? 800.0f : range;
    netJournal("persGunsightSetRange %d", int(g_gunsightRange));
}
float persGunsightGetRange() { return g_gunsightRange; }

// stand-in: the autopilot's formation flying replaces this; the callsign is kept.
void persSetWingman(const char* callsign) { snprintf(g_wingman, sizeof g_wingman, "%s", callsign ? callsign : ""); }
const char* persGetWingman() { return g_wingman; }

namespace {
PersHudStandIn g_hud;
} // namespace

PersHudStandIn& persHudStandIn() { return g_hud; }

// stand-in: the game information view toggles itself.
void persHUDToggleGameInfo(int value, int, const int*)
{
    if (value == 1)
        g_hud.gameInfoShown = !g_hud.gameInfoShown;
}

// stand-in: the voice comms view toggles itself.
void persHUDToggleVoiceComms(int value, int, const int*)
{
    if (value == 1)
        g_hud.voiceCommsShown = !g_hud.voiceCommsShown;
}

// stand-in: the "tehud" view toggles and raises "game.oncyclete()".
void persHUDToggleTeInfo(int value, int, const int*)
{
    if (value == 1)
        g_hud.teInfoShown = !g_hud.teInfoShown;
}

// stand-in: the voice client transmits on the proximity channel while held.
void persIvcTransmitChat(int value, int, const int*) { g_hud.transmitProximity = value == 1; }

// stand-in: the voice client transmits on the primary channel while held.
void persIvcTransmitRadio(int value, int, const int*) { g_hud.transmitPrimary = value == 1; }

// stand-in: the voice client tunes to the next channel.
void persIvcTransmitCycle(int value, int, const int*)
{
    if (value == 1)
        ++g_hud.channelCycles;
}

// stand-in: the voice client switches voice on or off.
void persIvcToggleActive(int value, int, const int*)
{
    if (value == 1)
        g_hud.voiceEnabled = !g_hud.voiceEnabled;
}

// stand-in: the player view's crew-position change (views, seats, the server's answer) replaces this
void persSwitchCrewPosition(int, int code, const int*)
{
    const int position = code - 1536;
    if (position < 0 || position >= 16 || position == g_sound.crewPosition)
        return;
    mlReleaseTriggers(); // a held trigger must not keep firing the old position's guns
    g_sound.crewPosition = position;
}

void persSelectCrewPosition(int value, int code, const int* extra)
{
    const Vehicle* v = g_playerVehicle;
    if (value != 1 || (v && v->type && v->type->Type == VEH_TYPE_PERSON))
        return;
    persSwitchCrewPosition(1, code, extra);
}
