#pragma once
// Included by the morv and weapon packages' bindings: the shared vocabulary as scripts see it.
// The identifier's cell is read as a copy: tolua++ keys script values by address, and a
// reference to the cell (at the identifier's own address) would retype the identifier itself.
#include "core/pname.h"
#include "net/strat.h"
#include "ui/hcunit.h"
#include "weap/weap.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}
#include <tolua++.h>

#include "script/luabind.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

struct OCTET_CELL {
    int16_t ox;
    int16_t oy;
};

// Opaque to scripts: handed out as copies and taken back by the functions that want them.
using RANK_NO = uint8_t;
using BRANCH_ENUM = uint32_t;
using ChatHandle = PackedName;

// The read-only all-zero identifier.
inline const FULL_OBJ_ID nullObjID{};

enum { MAX_STRAT_CLASSES = 6 };
enum {
    MORV_NO_COUNTRY = 0,
    MORV_ENGLAND = 1,
    MORV_USA = 2,
    MORV_FRANCE = 3,
    MORV_GERMANY = 4,
    MORV_ITALY = 5,
    MORV_CHINA = 6,
    MORV_RUSSIA = 7,
    MAX_COUNTRIES = 8,
};

inline int morvSide(int country) { return hcunitSideOfCountry(uint32_t(country)); }
inline int morvOtherSide(int side) { return side == 0 ? 0 : side == 1 ? 2 : side == 2 ? 1 : 3; }

// Coordinates name one cell when they agree above their low four bits.
inline bool luaSameCellXY(int ax, int ay, int bx, int by)
{
    return ((ax ^ bx) & 0xfff0) == 0 && ((ay ^ by) & 0xfff0) == 0;
}
inline bool luaIdSameCell(const FULL_OBJ_ID* self, const FULL_OBJ_ID* other)
{
    return other && luaSameCellXY(self->cellX, self->cellY, other->cellX, other->cellY);
}
inline bool luaIdSameCell(const FULL_OBJ_ID* self, const OCTET_CELL* cell)
{
    return cell && luaSameCellXY(self->cellX, self->cellY, uint16_t(cell->ox), uint16_t(cell->oy));
}
inline bool luaIdSameCell(const FULL_OBJ_ID* self, int x, int y)
{
    return luaSameCellXY(self->cellX, self->cellY, x, y);
}
inline bool luaIdEqual(const FULL_OBJ_ID* self, const FULL_OBJ_ID* other)
{
    return other && self->id == other->id && luaIdSameCell(self, other);
}
inline unsigned luaIdKey(const FULL_OBJ_ID* self)
{
    const uint32_t x = uint32_t(int16_t(self->cellX) >> 4);
    const uint32_t y = uint32_t(int16_t(self->cellY) >> 4);
    return (x & 0xfu) << 28 | (y & 0xfffu) << 16 | self->id;
}

inline const char* luaUnitName(const HCUnit* u) { return u->name; }
inline const char* luaUnitCallsign(const HCUnit* u) { return u->callsign; }
inline const char* luaUnitShortName(const HCUnit* u) { return u->shortName; }
inline unsigned luaUnitID(const HCUnit* u) { return u->unitID; }
inline unsigned luaUnitParentID(const HCUnit* u) { return u->parentID; }
inline HCUnit* luaUnitParent(const HCUnit* u) { return u->parent; }
inline int luaUnitCountry(const HCUnit* u) { return int(u->country); }
inline int luaUnitSide(const HCUnit* u) { return u->side(); }
inline BRANCH_ENUM luaUnitBranch(const HCUnit* u) { return u->branch; }
inline BRANCH_ENUM luaUnitMovementType(const HCUnit* u) { return u->movementType; }
inline FULL_OBJ_ID luaUnitHome(const HCUnit* u) { return u->homeCPID; }
inline ChatHandle luaUnitOwner(const HCUnit* u) { return u->owner; }
inline ChatHandle luaUnitHandle(const HCUnit* u) { return u->handle; }
inline RANK_NO luaUnitOwnerRank(const HCUnit* u) { return u->ownerRank; }
inline int luaUnitRank(const HCUnit* u) { return u->rank; }
inline int luaUnitType(const HCUnit* u) { return int(u->type); }
inline int luaUnitClass(const HCUnit* u) { return u->unitClass; }
inline void luaUnitSetHome(HCUnit* u, const FULL_OBJ_ID* home)
{
    if (home)
        u->setHomeCPID(*home);
}
// Identifiers are the full 32-bit unit id.
inline bool luaUnitIsAboveId(const HCUnit* u, unsigned id)
{
    const HCUnit* other = HCUnit::Lookup(uint32_t(id));
    return other && u->isAbove(other);
}
inline bool luaUnitIsAbove(const HCUnit* u, const HCUnit* other) { return u->isAbove(other); }
inline bool luaUnitIsBelowId(const HCUnit* u, unsigned id) { return u->isBelow(uint32_t(id)); }
inline bool luaUnitIsBelow(const HCUnit* u, const HCUnit* other) { return other && other->isAbove(u); }
inline bool luaUnitIsBelowOrEqualId(const HCUnit* u, unsigned id) { return u->isBelowOrEqual(uint32_t(id)); }
inline bool luaUnitIsBelowOrEqual(const HCUnit* u, const HCUnit* other) { return u->isBelowOrEqual(other); }
inline bool luaUnitIsOwner(const HCUnit* u, const ChatHandle* who) { return who && u->isOwner(*who); }
inline HCUnit* luaUnitLookupId(unsigned id) { return HCUnit::Lookup(uint32_t(id)); }
inline HCUnit* luaUnitLookupHandle(const ChatHandle* handle)
{
    return handle ? HCUnit::Lookup(uint64_t(*handle)) : nullptr;
}
// At most ten characters, folded to lower case, as a handle.
inline HCUnit* luaUnitLookupName(const char* name)
{
    char folded[PNAME_MAX_CHARS + 1] = {};
    for (int i = 0; i < PNAME_MAX_CHARS && name && name[i]; ++i)
        folded[i] = char(std::tolower(static_cast<unsigned char>(name[i])));
    const PackedName handle = pnameEncode(folded);
    return handle ? HCUnit::Lookup(uint64_t(handle)) : nullptr;
}

// The weapon type's fields in the order scripts list them.
inline const char* luaWeapName(const weaponType* w) { return w->name; }

// The identifier's variables: the cell as a copy, the class and type as signed bytes. A nil or
// foreign cell changes nothing.
#define TOLUA_DISABLE_tolua_get_FULL_OBJ_ID_cell
#define TOLUA_DISABLE_tolua_set_FULL_OBJ_ID_cell
#define TOLUA_DISABLE_tolua_get_FULL_OBJ_ID_objClass
#define TOLUA_DISABLE_tolua_get_FULL_OBJ_ID_objType
#define TOLUA_DISABLE_tolua_set_FULL_OBJ_ID_unsigned_id
#define TOLUA_DISABLE_tolua_morv_morv_FULL_OBJ_ID__eq00
#define TOLUA_DISABLE_tolua_set_FULL_OBJ_ID_objClass
#define TOLUA_DISABLE_tolua_set_FULL_OBJ_ID_objType
int tolua_get_FULL_OBJ_ID_cell(lua_State* L);
int tolua_set_FULL_OBJ_ID_cell(lua_State* L);
int tolua_get_FULL_OBJ_ID_objClass(lua_State* L);
int tolua_get_FULL_OBJ_ID_objType(lua_State* L);
int tolua_set_FULL_OBJ_ID_unsigned_id(lua_State* L);
// Equality as == sees it; a nil or foreign other is unequal.
int tolua_morv_morv_FULL_OBJ_ID__eq00(lua_State* L);
int tolua_set_FULL_OBJ_ID_objClass(lua_State* L);
int tolua_set_FULL_OBJ_ID_objType(lua_State* L);
#define TOLUA_DISABLE_tolua_get_weaponType_RateOfFire
int tolua_get_weaponType_RateOfFire(lua_State* L);
