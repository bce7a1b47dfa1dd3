#pragma once
// Where an attach point of a model lies in the world. Main thread only.
struct OBJECT;

// World position (metres, z up) and angles (radians: x pitch, y roll, z heading) of the attach
// object with the rider's attach record (null: the rider's origin); 0, or -1 without an object.
int obtreeAttachTransform(const OBJECT* attach, const OBJECT* record, double position[3], double angles[3]);
