/*
 * Answers the script object "player" by working out each property at the moment a script reads it.
 * The property table turns a script name into a number, and GetProperty switches on that number,
 * first for reads that stand alone and then for those that need both the player's vehicle and its
 * own-vehicle state. Infantry values mostly come from the weapon in hand and the soldier's stance,
 * other vehicles' from the mount readouts. Only the client and position objects live as long as
 * the player object; other object values are wrapped anew on each read.
 */
#include "ui/jsplayer.h"
#include "ui/jsrecords.h"
#include "ui/jsworld.h"

#include "app/rnmain.h"
#include "character/fpweapon.h"
#include "fps/fps.h"
#include "fps/fpscrew.h"
#include "fps/fpsstate.h"
#include "fps/fpszone.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "hud/persview.h"
#include "ml/mlmodel.h"
#include "net/vy7client.h"
#include "veh/veh.h"
#include "veh/vehmount.h"
#include "veh/vehstatus.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <cstring>
#include <string>

namespace {

// These numbers link the property table to the switches in GetProperty. PL_COUNTRY must stay the
// highest, because the known-id test there uses it as its upper bound.
enum : int8_t {
    PL_POSITION = 0,
    PL_ATP = 1,
    PL_BLOOD = 2,
    PL_PRIMARYAMMOCOUNT = 3,
    PL_SECONDARYAMMOCOUNT = 4,
    PL_PRIMARYCLIPCOUNT = 5,
    PL_SECONDARYCLIPCOUNT = 6,
    PL_PRIMARYAMMONAME = 7,
    PL_SECONDARYAMMONAME = 8,
    PL_STATE = 9,
    PL_WALKRUN = 10,
    PL_VEHICLETYPE = 11,
    PL_NEARESTCP = 12,
    PL_RTB = 13,
    PL_CLIENT = 14,
    PL_RTBFAC = 15,
    PL_PRIMARYOVERSUPPLY = 16,
    PL_SECONDARYOVERSUPPLY = 17,
    PL_PRIMARYCLIPSIZE = 18,
    PL_SECONDARYCLIPSIZE = 19,
    PL_RGAMMO = 20,
    PL_RGLOADED = 21,
    PL_ISOVERSUPPLIED = 22,
    PL_PRIMARYCLIPTYPE = 23,
    PL_SECONDARYCLIPTYPE = 24,
    PL_PRIMARYRANGE = 25,
    PL_SECONDARYRANGE = 26,
    PL_NOFIREZONE = 27,
    PL_CAPTUREZONE = 28,
    PL_HULKED = 29,
    PL_DEATHCAM = 30,
    PL_COUNTRY = 31,
};

constexpr uint8_t kRead = Trel::js::PROP_PERMANENT | Trel::js::PROP_READONLY;

// The weapon in hand's value of that kind; -1 without one.
double weaponValue(int kind)
{
    // Preset so that a call that succeeds without writing a value also gives -1.
    float v = -1;
    if (fpFPSGetWeaponValue(kind, &v) < 0)
        return -1;
    return v;
}

// The soldier's weapon in hand by its name, with the charge a satchel or light mortar carries.
std::string infantryAmmoName()
{
    const int id = fpFPSGetCurrentWeaponId();
    const char* name = fpWeaponName(id);
    std::string text = name ? name : "";
    // Can be null, so both branches below test it before use.
    const VehicleWeaponSlot* group = fpFPSGetState().weaponGroup;
    if (id == SATCHEL || id == SATCHEL_AX) {
        const char* item = group && group->weapon ? group->weapon->name : "";
        text += std::strcmp(item, "satchelgeneric") == 0 || std::strcmp(item, "germsatchel") == 0 ? "_heat" : "_he";
    } else if (id >= LTMORTAR_UK && id <= LTMORTAR_DE) {
        // The test takes the whole id range from LTMORTAR_UK to LTMORTAR_DE, so the mortar ids
        // must stay together. Belt 0, or no slot at all, counts as "_he".
        text += group && group->currentBelt != 0 ? "_smk" : "_he";
    }
    // The cut comes after the suffix and can clip it: a 28-character name with "_smk" makes 32
    // characters and ends in "_s".
    return text.substr(0, 30);
}

// Scripts get null both for no object and for a wrapper that has no script object behind it.
JS::Value objectOrNull(Trel::js::Object* o) { return o && o->ScriptObject() ? o->ScriptValue() : JS::NullValue(); }

} // namespace

const JSClass jsPlayer::kClass = Trel::js::MakeClass("player");
// Rows may stand in any order, since each carries its own id; the null name ends the table.
const Trel::js::PropertySpec jsPlayer::kProperties[] = {
    {"position", PL_POSITION, kRead},
    {"blood", PL_BLOOD, kRead},
    {"atp", PL_ATP, kRead},
    {"primaryammocount", PL_PRIMARYAMMOCOUNT, kRead},
    {"secondaryammocount", PL_SECONDARYAMMOCOUNT, kRead},
    {"primaryclipcount", PL_PRIMARYCLIPCOUNT, kRead},
    {"secondaryclipcount", PL_SECONDARYCLIPCOUNT, kRead},
    {"primaryoversupply", PL_PRIMARYOVERSUPPLY, kRead},
    {"secondaryoversupply", PL_SECONDARYOVERSUPPLY, kRead},
    {"primaryammoname", PL_PRIMARYAMMONAME, kRead},
    {"secondaryammoname", PL_SECONDARYAMMONAME, kRead},
    {"state", PL_STATE, kRead},
    {"walkrun", PL_WALKRUN, kRead},
    {"vehicletype", PL_VEHICLETYPE, kRead},
    {"nearestcp", PL_NEARESTCP, kRead},
    {"rtb", PL_RTB, kRead},
    {"client", PL_CLIENT, kRead},
    {"rtbfac", PL_RTBFAC, kRead},
    {"primaryclipsize", PL_PRIMARYCLIPSIZE, kRead},
    {"secondaryclipsize", PL_SECONDARYCLIPSIZE, kRead},
    {"rgammo", PL_RGAMMO, kRead},
    {"rgloaded", PL_RGLOADED, kRead},
    {"isoversupplied", PL_ISOVERSUPPLIED, kRead},
    {"primarycliptype", PL_PRIMARYCLIPTYPE, kRead},
    {"secondarycliptype", PL_SECONDARYCLIPTYPE, kRead},
    {"primaryrange", PL_PRIMARYRANGE, kRead},
    {"secondaryrange", PL_SECONDARYRANGE, kRead},
    {"nofirezone", PL_NOFIREZONE, kRead},
    {"capturezone", PL_CAPTUREZONE, kRead},
    {"hulked", PL_HULKED, kRead},
    {"deathcam", PL_DEATHCAM, kRead},
    {"country", PL_COUNTRY, kRead},
    {nullptr, 0, 0},
};

jsPlayer::jsPlayer(GameClient* client) : Object(&kClass, nullptr, kProperties)
{
    // Creating the two members can run the garbage collector while nothing else refers to this
    // object yet, so it stays rooted until both are held. After RemoveRoot the creator has to keep
    // it reachable.
    AddRoot();
    client_.Set(new jsClient(client));
    position_.Set(new jsPosition(0, 0));
    RemoveRoot();
}

// Null when nothing is held or the held object is of another type, so callers check the result.
jsClient* jsPlayer::Client() const { return dynamic_cast<jsClient*>(client_.Get()); }
jsPosition* jsPlayer::Position() const { return dynamic_cast<jsPosition*>(position_.Get()); }

bool jsPlayer::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // The reads that need neither the vehicle nor its state.
    switch (id) {
    case PL_POSITION: {
        // The one held object is updated in place, so a script that kept it sees new coordinates
        // after the next read of "position". Without a vehicle it keeps the last ones, at first 0,
        // 0.
        jsPosition* p = Position();
        const Vehicle* v = persGetPlayerVehicle();
        if (p && v) {
            p->SetX(float(v->position[0]));
            p->SetY(float(v->position[1]));
        }
        vp.set(position_.Value());
        return true;
    }
    case PL_ATP:
    case PL_BLOOD: {
        // One call fills all four values; only energy ("atp") and blood are handed on.
        float awake = 0, energy = 0, g = 0, blood = 0;
        persGetPositionCondition(&awake, &energy, &g, &blood);
        vp.setDouble(id == PL_ATP ? energy : blood);
        return true;
    }
    case PL_RTB: vp.setInt32(vehGetRtbStatus(nullptr)); return true;
    case PL_RTBFAC: {
        // Stays 0 when the call names no facility, which then reads as null.
        uint64_t facility = 0;
        vehGetRtbStatus(&facility);
        vp.set(facility ? objectOrNull(new jsStratObject(facility)) : JS::NullValue());
        return true;
    }
    case PL_CLIENT: vp.set(client_.Value()); return true;
    case PL_ISOVERSUPPLIED: vp.setBoolean(persIsOversupplied()); return true;
    case PL_NOFIREZONE: vp.setBoolean(fpFPSInNoFireZone()); return true;
    case PL_CAPTUREZONE: vp.setBoolean(fpFPSInCaptureArea()); return true;
    case PL_DEATHCAM: vp.setBoolean(persIsKilledKind1()); return true;
    case PL_HULKED: {
        const Vehicle* v = persGetPlayerVehicle();
        vp.setBoolean(v && vehCheckModelFlag(v));
        return true;
    }
    case PL_VEHICLETYPE: {
        static const char* const kKinds[] = {"none", "floater", "person", "air", "ground", "sea"};
        const Vehicle* v = persGetPlayerVehicle();
        // Type 2 gives "person". A type outside 1 to 5, or no vehicle, leaves the value unset, so
        // "none" is never handed out.
        if (v && v->type && v->type->Type >= 1 && v->type->Type <= 5)
            vp.set(jsRecord::Text8(kKinds[v->type->Type]));
        return true;
    }
    case PL_COUNTRY: {
        const Vehicle* v = persGetPlayerVehicle();
        GameClient* c = GameClient::existing();
        // Online, the persona's country wins over the vehicle's, even when the two differ.
        if (rnmainOnline && c)
            vp.set(objectOrNull(new jsCountry(int(c->GetPersona().country))));
        else if (v && v->type)
            vp.set(objectOrNull(new jsCountry(v->type->WeaponSpec.wCountry)));
        else
            vp.setNull();
        return true;
    }
    default: break;
    }

    const Vehicle* v = persGetPlayerVehicle();
    OwnVehicleState* o = persGetOwnVehicle();
    // Position is left out because it has already returned above. Without a vehicle, id 31 passes
    // as undefined while 32 fails.
    const bool known = id >= PL_ATP && id <= PL_COUNTRY;
    if (!v || !o)
        return known; // undefined without a vehicle; an unknown id stops the script
    // Type 2 is the soldier on foot, the "person" of the kind names above.
    const bool infantry = v->type && v->type->Type == 2;
    const MountReadout& primary = o->fm.mount.primaryReadout;
    const MountReadout& secondary = o->fm.mount.secondaryReadout;
    const bool incapacitated = persIsPositionIncapacitated(persGetCrewPosition());
    switch (id) {
    // The argument of weaponValue picks the figure: 0 rounds, 1 clips, 2 clip size, 3 oversupply,
    // 4 and 5 the "rg" pair, 6 clip type, 7 range. A soldier with no weapon in hand reads -1 for
    // each.
    case PL_PRIMARYAMMOCOUNT: vp.setDouble(infantry ? weaponValue(0) : primary.rounds); break;
    case PL_SECONDARYAMMOCOUNT: vp.setDouble(secondary.rounds); break;
    case PL_PRIMARYCLIPCOUNT: vp.setDouble(infantry ? weaponValue(1) : primary.magazines); break;
    case PL_SECONDARYCLIPCOUNT: vp.setDouble(secondary.magazines); break;
    case PL_PRIMARYAMMONAME:
        vp.set(infantry ? jsRecord::Text8(infantryAmmoName().c_str()) : jsRecord::Text8(primary.ammoName));
        break;
    case PL_SECONDARYAMMONAME: vp.set(jsRecord::Text8(secondary.ammoName)); break;
    case PL_STATE: {
        // The first match wins, so the order ranks the states: a dead soldier is "dead" even when
        // carried, and a prone one who is carried reads "riding". A carrier position of 128 or
        // more does not count as riding and falls through to the stance tests.
        const char* state = "riding";
        if (!infantry)
            state = incapacitated ? "dead" : "riding";
        else if (fpFPSIsDead())
            state = "dead";
        else if (v->carrierId && v->carrierPosition < 128)
            state = "riding";
        else if (fpFPSGetGuardedState())
            state = "parachuting";
        else if (fpFPSIsSwimming())
            state = "swimming";
        else if (fpFPSIsProne())
            state = "prone";
        else if (fpFPSIsCrouch())
            state = "crouch";
        else
            state = "stand";
        vp.set(jsRecord::Text8(state));
        break;
    }
    case PL_WALKRUN:
        // "sprint" needs both the fast gait and movement by the 4.0 test; a soldier set to fast
        // but standing still reads "trot". Crew who are not incapacitated get no value.
        if (infantry)
            vp.set(jsRecord::Text8(fpFPSIsWalking() ? "walk" : fpFPSIsFast() && fpFPSIsMoving(4.0f) ? "sprint" : "trot"));
        else if (incapacitated)
            vp.set(jsRecord::Text8("dead"));
        break;
    case PL_NEARESTCP:
        vp.set(o->nearestControlPoint ? objectOrNull(new jsStratObject(o->nearestControlPoint)) : JS::NullValue());
        break;
    // Outside infantry, oversupply and clip type read 0, while clip size, range and the "rg" pair
    // read -1.
    case PL_PRIMARYOVERSUPPLY: vp.setDouble(infantry ? weaponValue(3) : 0); break;
    case PL_SECONDARYOVERSUPPLY: vp.setDouble(0); break;
    case PL_PRIMARYCLIPSIZE: vp.setDouble(infantry ? weaponValue(2) : -1); break;
    case PL_SECONDARYCLIPSIZE: vp.setDouble(-1); break;
    case PL_RGAMMO: vp.setDouble(infantry ? weaponValue(4) : -1); break;
    case PL_RGLOADED: vp.setDouble(infantry ? weaponValue(5) : -1); break;
    // The readouts carry no clip kinds yet: the first kind.
    case PL_PRIMARYCLIPTYPE: vp.setDouble(infantry ? weaponValue(6) : 0); break;
    case PL_SECONDARYCLIPTYPE: vp.setDouble(0); break;
    case PL_PRIMARYRANGE: vp.setDouble(infantry ? weaponValue(7) : -1); break;
    case PL_SECONDARYRANGE: vp.setDouble(-1); break;
    // Each id needs a case in one of the two switches. One added without it would read as
    // undefined while there is no vehicle, then stop the script once there is one.
    default: return false;
    }
    return true;
}
