#pragma once
// Included by the vehicle package's binding: vehicle records, the type catalogue and weapon
// specifications as scripts name them. The wrappers live in luavehicle.cpp, which sees the
// records under their own names.
#include "core/pname.h"
#include "veh/vehtype.h"
#include "weap/weap.h"

// The record's own reader struct would take the name scripts give the record: hidden here.
#define vehVehicle vehVehicleReadings
#include "veh/veh.h"
#undef vehVehicle

#include <cstdint>

using vehVehicle = Vehicle;
using vehType = VehicleType;
using ChatHandle = PackedName;

bool luaVehIsMe(const Vehicle* v);
void luaVehSetPosition(Vehicle* v, double x, double y, double z);
void luaVehSetYaw(Vehicle* v, double yaw);
const VehicleType* luaVehGetType(const Vehicle* v);
const char* luaVehGetHandle(const Vehicle* v);
double luaVehGetChatHandle(const Vehicle* v);
unsigned luaVehGetRank(const Vehicle* v);
unsigned luaVehGetSide(const Vehicle* v);
unsigned luaVehGetCountry(const Vehicle* v);
unsigned luaVehGetDecal(const Vehicle* v);
double luaVehDistanceTo(const Vehicle* v, double x, double y, double z);
double luaVehGetYaw(const Vehicle* v);
double luaVehGetPos(const Vehicle* v, int axis);
double luaVehGetTraverse(const Vehicle* v, int turret, bool relative);
double luaVehGetElevation(const Vehicle* v, int turret, bool);
bool luaVehIsMyMissLeader(const Vehicle* v);
bool luaVehIsMissLeader(const Vehicle* v);
bool luaVehIsMissMate(const Vehicle* v);
bool luaVehIsSquadMate(const Vehicle* v);
bool luaVehIsBrigMate(const Vehicle* v);
bool luaVehIsBldr(const Vehicle* v);
bool luaVehIsTrnr(const Vehicle* v);
bool luaVehIsHC(const Vehicle* v);

// A handle as a script number: exact up to 2^53; anything else finds nothing.
Vehicle* luaVehFindByChatHandleNumber(double handle);
Vehicle* luaVehFindByChatHandle(const ChatHandle* handle);
const VehicleType* luaVehTypeGetBySpec(const WEAPON_SPEC* spec);
const VehicleType* luaVehtypeGetByIndex(unsigned index);
const VehicleType* luaVehTypeGetById(const char* id);
Vehicle* luaVehPlayerVehicle();
unsigned luaVehAddSTO(const VehicleType* type, double x, double y, double z, float heading, bool relative,
                      const char* handle);
unsigned luaVehAddSTOById(const char* id, double x, double y, double z, float heading, bool relative,
                          const char* handle);
bool luaVehRemoveSTO(unsigned id);
WEAPON_SPEC luaWeapCreateSpec(int country, int category, int weaponClass, int type);

inline bool luaSpecIsNull(const WEAPON_SPEC* s) { return weapSpecValue(*s) == 0; }
inline unsigned luaSpecCountry(const WEAPON_SPEC* s) { return s->wCountry; }
// The side of the country byte, as morvSide gives it.
unsigned luaSpecSide(const WEAPON_SPEC* s);
