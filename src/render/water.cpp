#include "render/water.h"
#include "world/ob.h"

void waterSetObjectHook(OBJECT* object)
{
    if (object)
        object->drawHook = waterObjectHook;
}

void waterSetTrackHook(OBJECT* object)
{
    if (object)
        object->drawHook = waterTrackHook;
}

bool waterObjectHook(OBJECT*) { return false; }
bool waterTrackHook(OBJECT*) { return false; }
