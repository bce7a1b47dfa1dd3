// The vehicle package's game side. This file sees the vehicle records under their own names;
// the binding sees them as scripts name them (luavehicle.h), so the two headers stay apart.
#include "core/pname.h"
#include "script/lua.h"
#include "script/luabind.h"
#include "script/luafast.h"
#include "script/luapackages.h"
#include "ui/hcunit.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehscript.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

#include <cmath>

using ChatHandle = PackedName;

namespace {
// The own vehicle carries the simulation state its position and angles come from.
VehicleModelData* vehicleOwnState(Vehicle* v) { return v ? v->modelData : nullptr; }

// Runs as the release observer set in luaOpenVehicle. Without it a script could keep a value that
// points at a released record.
void forgetReleasedVehicle(const Vehicle* vehicle) { luaForgetObjectEverywhere(vehicle, "vehVehicle"); }
} // namespace

// The presence of modelData is itself the mark of the own vehicle, so the player isn't looked up.
bool luaVehIsMe(const Vehicle* v) { return v->modelData != nullptr; }

void luaVehSetPosition(Vehicle* v, double x, double y, double z)
{
    // A null vehicle, or one without simulation state, is left unchanged and no error is raised.
    if (VehicleModelData* m = vehicleOwnState(v)) {
        m->state.position[0] = x;
        m->state.position[1] = y;
        m->state.position[2] = z;
    }
}

// Yaw is the third angle. As with the position, the call does nothing for a vehicle that isn't the
// own one.
void luaVehSetYaw(Vehicle* v, double yaw)
{
    if (VehicleModelData* m = vehicleOwnState(v))
        m->state.angles[2] = yaw;
}

const VehicleType* luaVehGetType(const Vehicle* v) { return v->type; }
const char* luaVehGetHandle(const Vehicle* v) { return v->handle; }
// A Lua number holds whole values exactly up to 2^53; a larger handle is rounded to the nearest
// double.
double luaVehGetChatHandle(const Vehicle* v) { return double(v->chatHandle); }
// Read as an unsigned 16-bit value, so a rank of -1 would come out as 65535.
unsigned luaVehGetRank(const Vehicle* v) { return uint16_t(v->rank); }
unsigned luaVehGetSide(const Vehicle* v) { return uint32_t(v->side); }
unsigned luaVehGetCountry(const Vehicle* v) { return uint32_t(v->country); }
// The low byte alone is passed on, as a value from 0 to 255.
unsigned luaVehGetDecal(const Vehicle* v) { return uint8_t(v->badge); }
double luaVehDistanceTo(const Vehicle* v, double x, double y, double z) { return vehDistanceTo(v, x, y, z); }
double luaVehGetYaw(const Vehicle* v) { return vehVehicle::GetYaw(v); }
double luaVehGetPos(const Vehicle* v, int axis) { return vehVehicle::GetPos(v, axis); }
double luaVehGetTraverse(const Vehicle* v, int turret, bool relative)
{
    return vehVehicle::GetTraverse(v, turret, relative) + 0.0; // no "-0" for a turret at rest
}
// The last argument is accepted but ignored: elevation has no relative form here, unlike traverse.
double luaVehGetElevation(const Vehicle* v, int turret, bool) { return vehVehicle::GetElevation(v, turret); }
// The tests from here to luaVehIsTrnr read bits of relations; any nonzero result of the mask
// becomes true.
bool luaVehIsMyMissLeader(const Vehicle* v) { return v->relations & VEH_IS_MY_MISS_LEADER; }
bool luaVehIsMissLeader(const Vehicle* v) { return v->relations & VEH_IS_MISS_LEADER; }
bool luaVehIsMissMate(const Vehicle* v) { return v->relations & VEH_IS_MISS_MATE; }
bool luaVehIsBrigMate(const Vehicle* v) { return v->relations & VEH_IS_BRIG_MATE; }
bool luaVehIsBldr(const Vehicle* v) { return v->relations & VEH_IS_BLDR; }
bool luaVehIsTrnr(const Vehicle* v) { return v->relations & VEH_IS_TRNR; }
// This bit and the next live in markerFlags, not in relations. Testing them against the other word
// would read unrelated bits.
bool luaVehIsSquadMate(const Vehicle* v) { return v->markerFlags & VEH_IS_SQUAD_MATE; }
bool luaVehIsHC(const Vehicle* v) { return v->markerFlags & VEH_IS_HC; }

Vehicle* luaVehFindByChatHandle(const ChatHandle* handle)
{
    // Zero means no handle, so it finds nothing, just as a null pointer does.
    if (!handle || !*handle)
        return nullptr;
    // Both sides folded to lower case, the full 64 bits compared.
    const PackedName want = pnameLower(*handle);
    // A linear walk in list order, and the first match wins. Vehicles whose own handle is zero are
    // skipped.
    for (Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (v->chatHandle && pnameLower(v->chatHandle) == want)
            return v;
    return nullptr;
}

// The range test is negated as a whole so that NaN fails it too. Zero, 5.5 and 2^64 itself all
// give null.
Vehicle* luaVehFindByChatHandleNumber(double handle)
{
    // Only whole numbers a 64-bit handle can be; beyond 2^53 a number is not exact anyway.
    if (!(handle >= 1.0 && handle < 18446744073709551616.0) || std::floor(handle) != handle)
        return nullptr;
    // The conversion is defined because the value is now known to be below 2^64.
    const ChatHandle h = ChatHandle(handle);
    return luaVehFindByChatHandle(&h);
}

const VehicleType* luaVehTypeGetBySpec(const WEAPON_SPEC* spec) { return spec ? vehTypeGetBySpec(*spec) : nullptr; }
const VehicleType* luaVehtypeGetByIndex(unsigned index)
{
    // A negative index from a script arrives as a huge unsigned number and fails the same
    // comparison. With ten types, 0 to 9 pass.
    return index < unsigned(vehTypeCount()) ? vehtypeGetByIndex(int(index)) : nullptr;
}
const VehicleType* luaVehTypeGetById(const char* id) { return vehTypeGetById(id); }
Vehicle* luaVehPlayerVehicle() { return playerGetVehicle(); }

unsigned luaVehAddSTO(const VehicleType* type, double x, double y, double z, float heading, bool relative,
                      const char* handle)
{
    return vehmainAddSTO(type, x, y, z, heading, relative, handle);
}
// The same call as luaVehAddSTO, with the type first looked up by its id.
unsigned luaVehAddSTOById(const char* id, double x, double y, double z, float heading, bool relative,
                          const char* handle)
{
    return vehmainAddSTO(vehTypeGetById(id), x, y, z, heading, relative, handle);
}
bool luaVehRemoveSTO(unsigned id) { return vehmainRemoveSTO(id); }

WEAPON_SPEC luaWeapCreateSpec(int country, int category, int weaponClass, int type)
{
    return weapCreateSpec(country, category, weaponClass, type);
}

// The side is derived from the spec's country, not stored in the spec. The pointer is dereferenced
// at once, so it must not be null.
unsigned luaSpecSide(const WEAPON_SPEC* s) { return unsigned(hcunitSideOfCountry(s->wCountry)); }

namespace {
// v:GetPos(axis), the read scripts make most.
int vehicleGetPos(lua_State* L)
{
    // The fast path needs both a recognised self and a numeric axis. If either is missing, control
    // falls through to the full checks, which raise an error naming the bad argument.
    if (const auto* self = static_cast<const Vehicle*>(luaFastSelf(L, 1)))
        if (lua_isnumber(L, 2)) {
            // The cast drops a fraction, so an axis of 1.9 reads as 1.
            lua_pushnumber(L, vehVehicle::GetPos(self, int(luaBindNumber(L, 2, 0))));
            return 1;
        }
    tolua_Error err;
    // Checks self, then the axis, then that no further argument follows; the first failure fills
    // err for the message.
    if (!tolua_isusertype(L, 1, "const vehVehicle", 0, &err) || !tolua_isnumber(L, 2, 0, &err) ||
        !tolua_isnoobj(L, 3, &err)) {
        tolua_error(L, "#ferror in function 'GetPos'.", &err);
        return 0;
    }
    const auto* self = static_cast<const Vehicle*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'GetPos'", nullptr);
    // The same read as on the fast path, so both routes give a script the same number.
    lua_pushnumber(L, vehVehicle::GetPos(self, int(luaBindNumber(L, 2, 0))));
    return 1;
}
} // namespace

int luaOpenVehicle(lua_State* L)
{
    // Set before the binding opens, so the observer is in place by the time scripts can hold a
    // vehicle.
    vehSetReleaseObserver(forgetReleasedVehicle);
    tolua_vehicle_open(L);
    // The class must be registered first; vehicleGetPos then stands in for the generated GetPos.
    luaInstallFastMethod(L, "vehVehicle", "GetPos", vehicleGetPos);
    return 1;
}
