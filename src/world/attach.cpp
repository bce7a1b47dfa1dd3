#include "world/attach.h"

#include "core/euler.h"
#include "core/vec.h"
#include "veh/vehmodel.h"
#include "world/ob.h"

#include <cmath>

// The rider's attach record sits at an offset in his own model: the rider is placed so that this
// point, not his origin, meets the attach object (both frames share the attach object's turn).
int obtreeAttachTransform(const OBJECT* attach, const OBJECT* record, double position[3], double angles[3])
{
    if (!attach || !position || !angles)
        return -1;
    float local[3] = {0, 0, 0};
    if (record)
        for (int i = 0; i < 3; ++i)
            local[i] = std::isfinite(record->localTranslation[i]) ? -record->localTranslation[i] : 0.0f;
    objLocalToWorld(position, attach, local);
    Vec3f a;
    eulerFromMatrix(&a, attach->matrix, 0);
    angles[0] = a.x;
    angles[1] = a.y;
    angles[2] = a.z;
    return 0;
}
