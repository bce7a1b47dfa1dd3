#pragma once
// Included by the ob and terrain packages' bindings: world objects and terrain entries as the
// collision and hit events hand them to scripts.
#include "net/strat.h"
#include "world/ob.h"
#include "world/trnent.h"

// The entry's strategic object, null when it has none.
inline StratDB::StratObject* StratObj(const trnCDTerrainObject* e)
{
    return e->stratId ? StratDB::LookupStratObjectAt(e->supercellX, e->supercellY, uint32_t(e->stratId)) : nullptr;
}
inline const OBJECT* luaTerrainModel(const trnCDTerrainObject* e)
{
    return e->modelCount > 0 && e->shown >= 0 && e->shown < e->modelCount ? e->models[e->shown] : nullptr;
}
inline const char* ObjName(const trnCDTerrainObject* e)
{
    const OBJECT* model = luaTerrainModel(e);
    return model ? model->name : "";
}
inline int luaTerrainObjFlags(const trnCDTerrainObject* e)
{
    const OBJECT* model = luaTerrainModel(e);
    return model ? int(model->flags & 0xffu) : 0;
}
inline int luaTerrainSupercellX(const trnCDTerrainObject* e) { return e->supercellX; }
inline int luaTerrainSupercellY(const trnCDTerrainObject* e) { return e->supercellY; }
