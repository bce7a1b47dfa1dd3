#pragma once
// Shared inside the physics module only.
#include <ode/ode.h>

// Spaces are created with the world and destroyed with it.
void physCreateSpaces();
void physDestroySpaces();
// Frees the shared ray of physRayCast (before the spaces go).
void physRayCastShutdown();

// ODE marks geom transforms deprecated in favour of geom offsets, but an offset needs a body:
// one shared, body-less mesh placed many times needs transforms. Calls go through here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline dGeomID physTransformCreate(dSpaceID space, dGeomID geom, bool cleanup)
{
    dGeomID t = dCreateGeomTransform(space);
    dGeomTransformSetGeom(t, geom);
    dGeomTransformSetCleanup(t, cleanup ? 1 : 0);
    dGeomTransformSetInfo(t, 1);
    return t;
}
inline dGeomID physTransformGeom(dGeomID t) { return dGeomTransformGetGeom(t); }
#pragma GCC diagnostic pop
