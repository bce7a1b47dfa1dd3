#pragma once
// Drawing passes of the player's vehicle. Main thread, inside a frame.

struct OBJECT;
struct VehicleObjectData;

// The fast-running engine parts of the player's aircraft ("enginefast" objects, all engines):
// each drawn object of their mesh chains and subtrees, then the world matrix back to the
// identity. 0.
int vehDrawEngineFast();
// The objects that pass draws, in order, handed to draw (tests look without a device).
void vehEachEngineFastObject(const VehicleObjectData* data, void (*draw)(OBJECT* object, void* user), void* user);

// Reflector sights of the player's vehicle, installed by the own vehicle's model setup as the
// tagged objects' draw hooks. Each gives the object's vertices their texture coordinates from the
// eye, then draws it the ordinary way; true when drawn (false: left to the ordinary draw).
// Numbered sights ("reflectorsight" followed by N, 1 to 16; others use 1) project through the
// player's model's "gview" N, whose slot is made on first use; the view-direction sight
// (first word "reflectorsight") reflects the view about the object's glass.
bool vehDrawNumberedSight(OBJECT* object);
bool vehDrawDirectionSight(OBJECT* object);
// The sight number of a tagged object: N of its "reflectorsight" N line, 1 outside 1 to 16 or
// without a number.
int vehSightNumber(const OBJECT* object);
// The texture coordinates alone, for an eye in the render frame (no device): a numbered sight's
// slot made on first use from the root's "gview" N, a view-direction sight's alpha 127. 1 when
// written, 0 when the sight has no slot or the object no vertices.
int vehNumberedSightTexCoords(OBJECT* object, const OBJECT* root, const float eye[3]);
int vehDirectionSightTexCoords(OBJECT* object, const float eye[3]);
