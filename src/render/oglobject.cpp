#include "render/oglobject.h"
#include "world/ob.h"

void oglSetupNormalMapObject(OBJECT* object)
{
    if (object && (object->flags2 & OBJECT2_NORMALMAP))
        object->drawHook = oglNormalMapObjectHook;
}

void oglSetupSpecularMapObject(OBJECT* object)
{
    if (object && (object->flags3 & OBJECT3_SPECULARMAP))
        object->drawHook = oglSpecularMapObjectHook;
}

bool oglNormalMapObjectHook(OBJECT*) { return false; }
bool oglSpecularMapObjectHook(OBJECT*) { return false; }
