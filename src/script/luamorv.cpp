// The identifier's variables the morv binding takes from here instead of generating them.
#include "script/luamorv.h"
#include "script/luafast.h"
#include "script/luapackages.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Self of an identifier variable; null (after raising) for anything else.
FULL_OBJ_ID* selfId(lua_State* L, const char* name)
{
    auto* self = static_cast<FULL_OBJ_ID*>(tolua_tousertype(L, 1, nullptr));
    if (!self) {
        char message[80];
        std::snprintf(message, sizeof message, "invalid 'self' in accessing variable '%s'", name);
        lua_pushstring(L, message);
        // lua_error doesn't return, so callers use the result without a null check. The message is
        // copied into a Lua string first, as the jump discards the local buffer.
        lua_error(L);
    }
    return self;
}
// The constant identifier stays all zero.
FULL_OBJ_ID* writableId(lua_State* L, const char* name)
{
    FULL_OBJ_ID* self = selfId(L, name);
    // The test is by address, not by value: another identifier whose fields are all zero stays
    // writable.
    if (self == &nullObjID)
        tolua_error(L, "invalid type in variable assignment.", nullptr);
    return self;
}
// The assigned value sits at stack index 2. Anything Lua can't read as a number, nil included,
// raises before the conversion.
int assignedInt(lua_State* L)
{
    tolua_Error err;
    if (!tolua_isnumber(L, 2, 0, &err))
        tolua_error(L, "#vinvalid type in variable assignment.", &err);
    return int(luaBindNumber(L, 2, 0));
}
} // namespace

int tolua_get_FULL_OBJ_ID_cell(lua_State* L)
{
    const FULL_OBJ_ID* self = selfId(L, "cell");
    // Freed by tolua's default collector.
    auto* cell = static_cast<OCTET_CELL*>(std::malloc(sizeof(OCTET_CELL)));
    if (!cell)
        return luaL_error(L, "not enough memory");
    // The halves are read as signed 16-bit values, so a stored 0xfff0 reaches the script as -16.
    cell->ox = int16_t(self->cellX);
    cell->oy = int16_t(self->cellY);
    // The script owns this copy. Changing its ox or oy leaves the identifier alone until the cell
    // is assigned back.
    tolua_pushusertype_and_takeownership(L, cell, "OCTET_CELL");
    return 1;
}

int tolua_set_FULL_OBJ_ID_cell(lua_State* L)
{
    // Checked before the nil test, so even a nil assigned to the constant identifier raises.
    FULL_OBJ_ID* self = writableId(L, "cell");
    if (lua_isnil(L, 2))
        return 0;
    tolua_Error err;
    if (!tolua_isusertype(L, 2, "OCTET_CELL", 0, &err))
        tolua_error(L, "#vinvalid type in variable assignment.", &err);
    const auto* cell = static_cast<const OCTET_CELL*>(tolua_tousertype(L, 2, nullptr));
    if (cell) {
        // The inverse of the getter's cast: -16 is stored as 0xfff0, and a cell read and written
        // back keeps its bits.
        self->cellX = uint16_t(cell->ox);
        self->cellY = uint16_t(cell->oy);
    }
    return 0;
}

int tolua_get_FULL_OBJ_ID_objClass(lua_State* L)
{
    // Sign-extended from the low byte: 0xff reads as -1.
    lua_pushnumber(L, int8_t(selfId(L, "objClass")->objClass));
    return 1;
}

int tolua_get_FULL_OBJ_ID_objType(lua_State* L)
{
    lua_pushnumber(L, int8_t(selfId(L, "objType")->objType));
    return 1;
}

int tolua_set_FULL_OBJ_ID_unsigned_id(lua_State* L)
{
    FULL_OBJ_ID* self = writableId(L, "id");
    // The low 16 bits are kept: 65537 stores 1, and -1 stores 65535.
    self->id = uint16_t(uint32_t(assignedInt(L)));
    return 0;
}

int tolua_set_FULL_OBJ_ID_objClass(lua_State* L)
{
    FULL_OBJ_ID* self = writableId(L, "objClass");
    // The low 8 bits are kept. Since the getter reads them as signed, 200 comes back as -56.
    self->objClass = uint8_t(uint32_t(assignedInt(L)));
    return 0;
}

int tolua_set_FULL_OBJ_ID_objType(lua_State* L)
{
    FULL_OBJ_ID* self = writableId(L, "objType");
    self->objType = uint8_t(uint32_t(assignedInt(L)));
    return 0;
}

int tolua_morv_morv_FULL_OBJ_ID__eq00(lua_State* L)
{
    tolua_Error err;
    // A wrong left operand raises, while a wrong right one leaves other null and compares unequal.
    if (!tolua_isusertype(L, 1, "const FULL_OBJ_ID", 0, &err))
        tolua_error(L, "#ferror in function '.eq'.", &err);
    const auto* self = static_cast<const FULL_OBJ_ID*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'operator=='", nullptr);
    const FULL_OBJ_ID* other = nullptr;
    if (tolua_isusertype(L, 2, "const FULL_OBJ_ID", 0, &err))
        other = static_cast<const FULL_OBJ_ID*>(tolua_tousertype(L, 2, nullptr));
    // Class and type play no part. With equal ids, cells (16, 32) and (31, 47) match, as they
    // agree above their low four bits.
    lua_pushboolean(L, luaIdEqual(self, other));
    return 1;
}

// 60 / the shot interval the weapons file keeps; 0 for a weapon that doesn't cycle.
int tolua_get_weaponType_RateOfFire(lua_State* L)
{
    const auto* self = static_cast<const weaponType*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in accessing variable 'RateOfFire'", nullptr);
    // The test also keeps zero out of the division. An interval of 0.5 gives 120.
    lua_pushnumber(L, self->cycleTime > 0 ? double(60.0f / self->cycleTime) : 0.0);
    return 1;
}

// ---- the identifier's fast path --------------------------------------------------------------
namespace {

int identifierKey(lua_State* L)
{
    // A non-null result skips the type checks below; null falls through to them, and they raise
    // the usual tolua error.
    if (const auto* self = static_cast<const FULL_OBJ_ID*>(luaFastSelf(L, 0))) {
        // For cellX 0x10, cellY 0x20 and id 5 the key is 0x10020005. Identifiers that compare
        // equal share a key.
        lua_pushnumber(L, lua_Number(luaIdKey(self)));
        return 1;
    }
    tolua_Error err;
    if (!tolua_isusertype(L, 1, "const FULL_OBJ_ID", 0, &err) || !tolua_isnoobj(L, 2, &err)) {
        tolua_error(L, "#ferror in function 'Key'.", &err);
        return 0;
    }
    const auto* self = static_cast<const FULL_OBJ_ID*>(tolua_tousertype(L, 1, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'Key'", nullptr);
    lua_pushnumber(L, lua_Number(luaIdKey(self)));
    return 1;
}

} // namespace

int luaOpenMorv(lua_State* L)
{
    tolua_morv_open(L);
    // Comes after tolua_morv_open, which registers the class, so that identifierKey takes the
    // place of the generated method.
    luaInstallFastMethod(L, "FULL_OBJ_ID", "Key", identifierKey);
    return 1;
}
