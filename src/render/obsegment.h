#pragma once
// Segment tests against the triangles of collidable world objects: a line-of-sight test on the
// objects' own faces (face normals and outward edge planes), not on the physics colliders.
// Positions are taken as they stand in the vertex arrays; no object matrix is applied.
// Main thread only.
struct OBJECT;

struct SegmentHit {
    OBJECT* onlyObject; // null: every object
    OBJECT* hitObject;  // out
    int hitFace;        // out
    float start[3];
    float end[3];
    float hitPoint[3];  // out
    float hitNormal[3]; // out: the hit face's normal
    float hitCosine;    // out: face normal . segment direction (negative)
};

// The first collidable, non-terrain top-level object in world-list order whose faces the
// segment hits (not necessarily the nearest); a zero-length segment hits nothing.
bool obSegmentHitWorld(SegmentHit* query);
// True when the segment hits one of the object's front faces, with the out fields filled.
bool obSegmentHitObject(OBJECT* object, SegmentHit* query);
