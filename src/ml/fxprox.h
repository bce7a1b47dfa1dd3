#pragma once
// Proximity particle objects: instances of pool class 12 models spawn particles of "old11"
// around the eye while it is in or near their node boxes. The object pool registers and
// unregisters them; the frame loop updates once a frame (at most ten times a second acts).
// Main thread only.
struct OBJECT;

// Marks the tree (third word 1024 for names starting "r", else 512; first word 0x2000000) and
// adds it once.
void fxRegisterProximityObject(OBJECT* object);
void fxUnregisterProximityObject(OBJECT* object);
void fxUpdateProximityObjects();
// The strength of the last update that ran (0 when nothing was near), and the count of objects.
double fxProximityStrength();
int fxProximityObjectCount();
// Forgets the objects and the last update time.
void fxResetProximityObjects();
