#pragma once
// Included by the strat package's binding: the strategic object's fields as the methods scripts
// call, and the two lookups.
#include "app/sdm.h"
#include "net/strat.h"

namespace StratDB {
// The text form is tried first; both give null for nothing found.
inline StratObject* luaFindStratObjectById(const FULL_OBJ_ID& id) { return ::FindStratObject(stratIdToU64(id)); }
inline StratObject* luaFindStratObjectByName(const char* name, const char* sub)
{
    return ::FindStratObject(name ? name : "", sub ? sub : "");
}
} // namespace StratDB

// The factory subtypes between the generic and the vehicle factory.
enum {
    FACTORY_MUNITIONS = 2,
    FACTORY_AIRCRAFT = 3,
    FACTORY_OIL_REFINERY = 4,
    FACTORY_CHEMICAL_PLANT = 5,
    FACTORY_MACHINERY = 6,
};

using StratObjectRef = StratDB::StratObject;
inline const FULL_OBJ_ID& luaStratFullObjID(const StratObjectRef* o) { return o->FullObjID; }
inline int luaStratSupercellX(const StratObjectRef* o) { return o->SupercellX; }
inline int luaStratSupercellY(const StratObjectRef* o) { return o->SupercellY; }
inline int luaStratId(const StratObjectRef* o) { return int(o->Id); }
inline int luaStratClass(const StratObjectRef* o) { return o->StratClass; }
inline int luaStratType(const StratObjectRef* o) { return o->StratType; }
inline int luaStratPosX(const StratObjectRef* o) { return o->PosX; }
inline int luaStratPosY(const StratObjectRef* o) { return o->PosY; }
inline int luaStratOriginalSide(const StratObjectRef* o) { return o->OriginalSide; }
inline int luaStratOriginalCountry(const StratObjectRef* o) { return o->OriginalCountry; }
inline int luaStratSubType(const StratObjectRef* o) { return int(o->SubType); }
inline const char* luaStratName(const StratObjectRef* o) { return o->Name.c_str(); }
inline const char* luaStratFilename(const StratObjectRef* o) { return o->Filename.c_str(); }
// Online the owner now, offline the original one.
inline int luaStratSide(const StratObjectRef* o) { return o->GameSide(); }
inline int luaStratCountry(const StratObjectRef* o) { return o->GameCountry(); }
inline void luaStratSetUpdateTime(StratObjectRef* o, unsigned time) { o->updateTime = int32_t(time); }
inline void luaStratSetStratFlags(StratObjectRef* o, unsigned flags) { o->stratFlags = flags; }
inline void luaStratSetVisLevel(StratObjectRef* o, int level) { o->VisLevel = level; }
inline void luaStratAddStratFlags(StratObjectRef* o, unsigned flags) { o->stratFlags |= flags; }
inline void luaStratClearStratFlags(StratObjectRef* o, unsigned flags) { o->stratFlags &= ~flags; }
// Reads only: the walk up to the town changes nothing.
inline bool luaStratIsUnitHere(const StratObjectRef* o, unsigned unit)
{
    return const_cast<StratObjectRef*>(o)->IsUnitHere(unit);
}

// Bit 31 as scripts see it: the signed value of the 32-bit word.
#undef CP_STAT_RESERVED
#define CP_STAT_RESERVED (int32_t(-2147483647 - 1))
