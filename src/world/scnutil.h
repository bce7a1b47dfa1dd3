#pragma once
// Small scene routines other areas call: interpolation, the sort of hit records, a key and value
// splitter for text data files, a segment and sphere test and a placement matrix from a world
// pose. Pure functions apart from the world origin read by matFromWorldPose; any thread may call
// the others.
struct trncdHitRecord;

// out = (b - a) t + a. 0.
int mathLerp(double* out, double a, double b, double t);
// Ascending by sort key; equal keys and keys that don't compare (NaN) keep no particular order. 0.
int scnSortItems(trncdHitRecord* records, int count);
// In place: key = the first token after any "=" and blanks, ended by the next "=" or blank (the
// ending character becomes 0); value = the rest after that character, cut at the first newline.
// Both null when there is no key (or text is null). 0.
int parseKeyValue(char** key, char** value, char* text);
// *hit = 1 when the segment touches or lies inside the sphere, else 0. A point segment hits when
// the point is inside or on the sphere. 0.
int segmentSphereIntersect(int* hit, const float centre[3], const float start[3], const float end[3], float radius);
// Placement matrix: rotation of the angles (first two negated; null: none) in the swapped
// order-0 form, translation = the world position in the render frame.
void matFromWorldPose(float out[16], const double position[3], const double* angles);
