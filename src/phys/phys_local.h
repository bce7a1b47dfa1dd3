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

// An animated model's bones stand in the render frame (z down); the physics world and the pose
// a physics model writes (drawn with its third row negated) have z up. A bone matrix goes over as
// diag(1, 1, -1) M diag(1, 1, -1), which keeps it a rotation (row vectors, translation last).
template <typename T> inline void physFlipZ(T m[16])
{
    for (int i : {2, 6, 8, 9, 11, 14})
        m[i] = -m[i];
}
