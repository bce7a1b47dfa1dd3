#pragma once
// Cloth objects (flags and banners). Least behaviour: registration installs the callbacks and
// keeps the object in a set; nothing is simulated or drawn differently yet. Main thread only.
struct OBJECT;

// Enters the object; draw callback clothDrawLegacy, release callback clothUnregisterObject.
void clothRegisterObject(OBJECT* object);
// Leaves the object; true. The object's release callback.
bool clothUnregisterObject(OBJECT* object);
bool clothIsRegistered(const OBJECT* object);
// Draw callback: false lets the normal object drawing draw it.
bool clothDrawLegacy(OBJECT* object);
