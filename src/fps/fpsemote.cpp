// Emotes, received resupplies and the resupply area.
#include "fps/fpsemote.h"

#include "app/gmlp.h"
#include "character/fpsdata.h"
#include "character/fpweapon.h"
#include "character/tsltps.h"
#include "core/dbg.h"
#include "fps/fps.h"
#include "fps/fpsarms.h"
#include "fps/fpsmove.h"
#include "fps/fpsstate.h"
#include "script/tutorial.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/uigame.h"
#include "ui/uiloc.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehmount.h"
#include "weap/weap.h"
#include "weap/weapammo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// The full-body emote's length in seconds, from the third-person data.
float fpTPSFullBodyEmoteLength(int entry);

namespace {

// A position of (0, 0) means that no resupply area is stored.
FPSResupplyState g_resupply{};

int32_t now() { return int32_t(gmlpFrameTime); }

// Names longer than this are cut: they only ever appear in log lines and chat.
constexpr size_t kNameLength = 64;
struct Name {
    char text[kNameLength];
};
// Returned by value, so the text lives in the caller's frame. It holds at most 63 characters, and
// null gives an empty name.
Name bounded(const char* name)
{
    Name n{};
    if (name)
        std::snprintf(n.text, sizeof n.text, "%s", name);
    return n;
}

// The order is part of the data: the index gives the emote id, 1 to 6, and the text key.
const char* const kUpperBody[6] = {"double", "getdown", "halt", "moveout", "ammo", "jump"};
const char* const kFullBody[5] = {"salute", "gesture", "cheer", "laugh", "attention"};

void defaultEvent(int code, const char* text)
{
    if (text) {
        const std::u16string wide = chatWide(text);
        uiGameEventCall(code, 1, wide.c_str());
    } else {
        uiGameEventCall(code, 0);
    }
}

void defaultChat(uint32_t colour, const char* text) { chatAddText(nullptr, nullptr, colour, chatWide(text)); }

// The result points into one static string, so it holds until the next call; copy it to keep it. A
// key without a text comes back as itself.
const char* defaultLocalised(const char* key)
{
    static std::string text;
    const char16_t* wide = uiLocString(key);
    text = wide ? chatNarrow(wide) : std::string(key);
    return text.c_str();
}

bool defaultTutorial()
{
    TutorialManager* t = TutorialManager::GetInstance();
    return t && t->IsRunning();
}

FPSEmoteWorld g_world = fpFPSDefaultEmoteWorld();

// The localised text with its first "%s" replaced by the name: the name is never a format.
std::string withName(const char* localised, const char* name)
{
    std::string out = localised ? localised : "";
    const size_t at = out.find("%s");
    // A text without the placeholder is used unchanged, and the name is then not shown.
    if (at != std::string::npos)
        out.replace(at, 2, name);
    return out;
}

} // namespace

FPSResupplyState& fpFPSResupply() { return g_resupply; }
FPSEmoteWorld& fpFPSEmoteWorld() { return g_world; }
FPSEmoteWorld fpFPSDefaultEmoteWorld() { return FPSEmoteWorld{defaultEvent, defaultChat, defaultLocalised, defaultTutorial}; }

// Checks the request, finds the emote by name, then records id, kind, start and length in the
// state. force passes over two checks, a running emote and the standing idle pose; being dead,
// swimming, reloading, falling or seated still refuses.
void fpFPSStartEmote(const char* rawName, const char* target, int force)
{
    FpsTrooperStandIn& calls = fpsTrooperStandIn();
    // Counted before the checks, so refused requests show up here too.
    ++calls.startedEmotes;
    calls.emoteName = rawName ? bounded(rawName).text : "";
    calls.emoteArgument = target ? bounded(target).text : "";
    if (!rawName || !*rawName)
        return;
    const Name n = bounded(rawName);
    const char* name = n.text;
    FPSState& s = fpFPSGetState();
    const uint32_t f = s.stateFlags;
    if (!s.ready) {
        dbgMessage(DBG_FPS, 2, "FPS system not ready! (%s)", name);
        return;
    }
    if ((f & FPS_STATE_EMOTE) && !force) {
        dbgMessage(DBG_FPS, 2, "Emote already playing! (%s)", name);
        return;
    }
    if (f & FPS_STATE_DEAD) {
        dbgMessage(DBG_FPS, 2, "No emotes while dead! (%s)", name);
        return;
    }
    if (f & FPS_STATE_SWIMMING) {
        dbgMessage(DBG_FPS, 2, "No emotes while swimming! (%s)", name);
        return;
    }
    if (f & FPS_STATE_RELOADING) {
        dbgMessage(DBG_FPS, 2, "No emotes while reloading! (%s)", name);
        return;
    }
    if (fpFPSIsFalling()) {
        dbgMessage(DBG_FPS, 2, "No emotes while falling! (%s)", name);
        return;
    }
    int id = 0, kind = 0, entry = -1;
    // Four letters decide, so a longer name with the same start also matches. Case matters for
    // these, while the full-body names below accept either case.
    for (int i = 0; i < 6 && !id; ++i)
        if (std::strncmp(name, kUpperBody[i], 4) == 0)
            id = i + 1, kind = 1, entry = i;
    for (int i = 0; i < 5 && !id; ++i)
        if (strncasecmp(name, kFullBody[i], 4) == 0) {
            // The salute has one entry per nation, 0 to 3, so the others follow from 4: "gesture"
            // has index 1 and becomes entry 4, "attention" has index 4 and becomes entry 7. Ids
            // continue after the upper-body ones, 7 to 14.
            entry = i == 0 ? (s.infantryType == GERMAN_INFANTRY   ? 0
                              : s.infantryType == FRENCH_INFANTRY ? 1
                              : s.infantryType == BRITISH_INFANTRY ? 2
                                                                   : 3)
                           : i + 3;
            id = entry + 7, kind = 2;
        }
    if (!id) {
        dbgMessage(DBG_FPS, 2, "Bad emote %s passed to start emote", name);
        return;
    }
    if (kind == 2) {
        if (!force && !(fpFPSIsIdle() && (f & FPS_STATE_STAND))) {
            dbgMessage(DBG_FPS, 2, "Tried to play fullbody emote while moving (%s)", name);
            return;
        }
        if (f & FPS_STATE_SEATED) {
            dbgMessage(DBG_FPS, 2, "Tried to play fullbody emote while sitting (%s)", name);
            return;
        }
        // A full-body emote holds the soldier in place; an upper-body one leaves him free to move
        // unless he is prone.
        s.stateFlags |= FPS_STATE_MOVE_LOCKED;
    } else {
        double v[3];
        fpFPSGetVelocity(v);
        const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if ((f & FPS_STATE_PRONE) && speed > 0) {
            dbgMessage(DBG_FPS, 2, "Tried to play prone combat emote while moving (%s) %f", name, speed);
            return;
        }
    }
    dbgMessage(DBG_FPS, 1, "Starting emote %s, id = %d, type = %d", name, id, kind);
    char key[16];
    // The two kinds have separate key ranges: "halt" is entry 2 and reads text 10102, "gesture" is
    // entry 4 and reads 10004.
    std::snprintf(key, sizeof key, "%d", (kind == 2 ? 10000 : 10100) + entry);
    g_world.chat(0xff00ff00, g_world.localised(key));
    s.emoteDuration = kind == 1 ? 3.0f : fpTPSFullBodyEmoteLength(entry);
    s.emoteId = id;
    s.emoteKind = kind;
    s.stateFlags |= FPS_STATE_EMOTE;
    // Kept in seconds, like the duration, while the frame clock counts milliseconds.
    s.emoteStart = double(now()) / 1000;
}

void fpFPSReceiveResupply(const char* rawSupplier, const char16_t*)
{
    const Name n = bounded(rawSupplier);
    const char* supplier = n.text;
    FPSState& s = fpFPSGetState();
    // A repeat up to 5000 ms after the last accepted resupply is dropped. The time is stored even
    // if no weapon took anything, so an empty resupply also starts this wait.
    if (s.lastResupplyTime && int32_t(now() - s.lastResupplyTime) < 5001) {
        dbgMessage(DBG_FPS, 1, "Repeat resupply from %s suppressed", supplier);
        return;
    }
    dbgMessage(DBG_FPS, 1, "%s just resupplied me", supplier);
    Vehicle* own = playerGetVehicle();
    bool refilled = false, first = true, told = false;
    for (int row = 0; row < FPS_NUM_SLOTS && own; ++row) {
        // Each row has four consecutive slots, and the first of them stands for the row's weapon.
        VehicleWeaponSlot* g = &own->weaponSlots[row * 4];
        if (!g->weapon)
            continue;
        float amount = g->weapon->InfResupply;
        // The first weapon held gets at least an amount of 1 even when its own value is 0; later
        // weapons with 0 are passed over.
        if (amount == 0) {
            if (!first) {
                continue;
            }
            amount = 1;
        }
        const bool wasFirst = first;
        first = false;
        if (weapResupply(g, amount, 0) <= 0)
            continue;
        refilled = true;
        // The place is stored once, while none is set, and only if one of the row's four marks has
        // its lowest bit set. Later resupplies do not move it until he leaves the area.
        if (g_resupply.position[0] == 0 && g_resupply.position[1] == 0) {
            bool marked = false;
            for (int a = 0; a < 4; ++a)
                marked = marked || (own->slotFlags[row][a] & 1u);
            if (marked) {
                const double* p = vehPosition(own);
                g_resupply.position[0] = float(p[0]);
                g_resupply.position[1] = float(p[1]);
                g_resupply.nearFlag = false;
            }
        }
        // Only the first weapon can announce the supplier, and not during a tutorial. Event 4 goes
        // out when an area is stored, 17 when none is.
        if (wasFirst && !told && !g_world.tutorial()) {
            const bool stored = g_resupply.position[0] != 0 || g_resupply.position[1] != 0;
            g_world.event(stored ? 4 : 17, supplier);
            told = true;
        }
    }
    // A second loop, run even if nothing was refilled, brings the first-person weapons in line
    // with the vehicle's ammunition.
    for (int row = 0; row < FPS_NUM_SLOTS && own; ++row) {
        VehicleWeaponSlot* g = &own->weaponSlots[row * 4];
        if (!g->weapon)
            continue;
        fpFPSSelectMortarAmmo(row, g);
        fpFPSUpdateMortarAngle(row);
        FPSWeaponData* w = fpWeaponData(s.slotWeapons[row]);
        if (!w)
            continue;
        const int slot = w->rgCupAttached ? 0 : fpFPSGetAmmoSlotOfGroup(g);
        const int capacity = g->weapon->clipSize > 0 ? g->weapon->clipSize : w->clipBullets;
        const int left = g->rounds[slot];
        // A negative count gives a full clip. With a capacity of 8, 5 rounds left load 5, 30 load
        // 8 and -1 loads 8.
        w->roundsInWeapon = left < 0 ? capacity : std::min(capacity, left);
    }
    // Zero stands for "never", so a resupply at tick 0 is stored as 1.
    s.lastResupplyTime = now() ? now() : 1;
    if (refilled)
        g_world.chat(0xffffffff, withName(g_world.localised("resupply.received"), supplier).c_str());
}

void fpFPSOnResupplyFromVehicle(const Vehicle* vehicle)
{
    if (!vehicle) {
        dbgMessage(DBG_FPS, 2, "Null vehicle tried to resupply me?!!");
        return;
    }
    // One byte longer than the handle and zero-filled, so the copy is terminated even when the
    // handle fills its whole field.
    char handle[sizeof vehicle->handle + 1] = {};
    std::memcpy(handle, vehicle->handle, sizeof vehicle->handle);
    fpFPSReceiveResupply(handle, nullptr);
}

void fpFPSResupplySelf(const char* name)
{
    ++fpsTrooperStandIn().resupplies;
    fpFPSReceiveResupply(name, nullptr);
}

void fpFPSCheckResupplyZone(Vehicle* own)
{
    if (!own)
        own = playerGetVehicle();
    if (!own || (g_resupply.position[0] == 0 && g_resupply.position[1] == 0))
        return;
    // The distance is tested at most every 200 ms.
    if (g_resupply.lastCheck && int32_t(now() - g_resupply.lastCheck) < 200)
        return;
    g_resupply.lastCheck = now() ? now() : 1;
    const double* p = vehPosition(own);
    const float dx = float(p[0]) - g_resupply.position[0], dy = float(p[1]) - g_resupply.position[1];
    // The fast square root: halve the exponent of d squared.
    float dd = dx * dx + dy * dy, d;
    int32_t bits;
    std::memcpy(&bits, &dd, sizeof bits);
    // 0x3F800000 is the bit pattern of 1.0f. It is taken off before halving and added back, so the
    // exponent's bias is not halved with it. A squared distance of 4 gives exactly 2, while 2
    // gives 1.5 instead of 1.414: close enough for a radius test.
    bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
    std::memcpy(&d, &bits, sizeof d);
    const float radius = float(fpTuning(112));
    // Leaving clears the lowest bit of every slot mark and forgets the place, so the next resupply
    // can store a new one.
    if (d > radius) {
        g_world.event(6, nullptr);
        for (auto& group : own->slotFlags)
            for (uint32_t& mark : group)
                mark &= ~1u;
        g_resupply.position[0] = g_resupply.position[1] = 0;
        g_resupply.nearFlag = false;
    } else if (d >= 0.2f * radius) {
        if (!g_resupply.nearFlag) {
            g_world.event(5, nullptr);
            g_resupply.nearFlag = true;
        }
    } else if (g_resupply.nearFlag) {
        g_world.event(22, nullptr);
        g_resupply.nearFlag = false;
    }
}
