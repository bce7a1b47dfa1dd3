// stand-in: the simplified-control manager's trooper link replaces this; it only counts the shots.
#include "ml/eztrooper.h"

#include "core/dbg.h"

EZTrooperShots& ezTrooperShots()
{
    static EZTrooperShots shots{};
    return shots;
}

void ezTrooperNoteShot(float value)
{
    DBG_STAND_IN("the simplified-control link's shot");
    ++ezTrooperShots().count;
    ezTrooperShots().last = value;
}
