#include "world/attach.h"

#include "core/euler.h"
#include "core/vec.h"
#include "veh/vehmodel.h"
#include "world/ob.h"

// stand-in: the scene's attach transform (with the rider's attach record's offset) replaces the
// attach object's own place and turn
int obtreeAttachTransform(const OBJECT* attach, const OBJECT*, double position[3], double angles[3])
{
    if (!attach)
        return -1;
    const float zero[3] = {0, 0, 0};
    objLocalToWorld(position, attach, zero);
    Vec3f a;
    eulerFromMatrix(&a, attach->matrix, 0);
    angles[0] = a.x;
    angles[1] = a.y;
    angles[2] = a.z;
    return 0;
}
