// stand-in: the simplified-control manager's trooper link replaces this; it only counts the shots.
#include "ml/eztrooper.h"

EZTrooperShots& ezTrooperShots()
{
    static EZTrooperShots shots{};
    return shots;
}

void ezTrooperNoteShot(float value)
{
    ++ezTrooperShots().count;
    ezTrooperShots().last = value;
}
