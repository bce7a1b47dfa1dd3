#pragma once
// What the view modes, cameras and wound effects use of their neighbours that has no header of
// its own yet (each defined where its subsystem lives).
struct OBJECT;

// The soldier: body height above the ground (metres) and the scope overlay of the first person.
float fpFPSGetBodyHeight();
void fpFPSUpdateScope();

// The camera of a wrecked aircraft's death view (a camera callback).
bool weapWreckCameraUpdate(float* eye, float* target);

