#pragma once
// Segment tests against the triangles of collidable world objects. Least behaviour: nothing
// is hit yet. Main thread only.
struct OBJECT;

struct SegmentHit {
    OBJECT* onlyObject; // null: every object
    OBJECT* hitObject;  // out
    int hitFace;        // out
    float start[3];
    float end[3];
    float hitPoint[3];  // out
    float hitNormal[3]; // out
    float hitCosine;    // out
};

// True on a hit, with the out fields filled.
bool obSegmentHitWorld(SegmentHit* query);
bool obSegmentHitObject(OBJECT* object, SegmentHit* query);
