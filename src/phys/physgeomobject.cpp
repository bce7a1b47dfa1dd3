#include "phys/physgeomobject.h"

#include <ode/ode.h>

OBJECT* physGeomGetObject(dxGeom* geom)
{
    // Only the transforms of placed objects carry their object as the geometry's data.
    if (!geom || dGeomGetClass(geom) != dGeomTransformClass)
        return nullptr;
    return static_cast<OBJECT*>(dGeomGetData(geom));
}
