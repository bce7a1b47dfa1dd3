#include "phys/phys.h"
#include "world/ob.h"

void physCreateWorld() {}
void physStepWorld(uint32_t) {}

void physKill() {}

void physDestroyObjectCollider(OBJECT* object)
{
    if (object)
        object->collider = nullptr;
}
