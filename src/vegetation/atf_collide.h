#pragma once
// Tree collision through the trunks: segments against the trees objects own, rays against the
// scenario trees' geometry in the tree space, and the clearance of a placement. Main thread only.
#include <cstdint>
#include <string>

struct OBJECT;
struct TreeInstance;
struct trncdSegmentHit;

// The tree ray query (made once; the first shader set-up makes it) and its release at shutdown.
void atfCreateTreeRayQuery();
void atfDestroyTreeRayQuery();
// Segment a..b (origin-relative render frame) against the instance's trunks; the hit point
// carried by the owner's matrix and the segment parameter. False without an owner or type.
bool atfCollideSegmentTree(const TreeInstance* instance, const float a[3], const float b[3], float hit[3], float* t);
// Every tree the object owns; counter counts the trees tested without a hit.
bool atfCollideSegmentObjectTrees(OBJECT* object, const float a[3], const float b[3], float hit[3], float* t,
                                  int* counter, TreeInstance** hitInstance = nullptr);
// The nearest scenario tree geometry on a..b into the record at the cursor, which then moves
// on; false (nothing written) without a hit or without a free record.
bool atfRayTestTrees(const float a[3], const float b[3], trncdSegmentHit** cursor, int* freeRecords);
// True when a trunk of a tree near the point (origin-relative) stands closer than distance.
bool atfCheckTreeClearance(const float point[3], float distance);
bool atfIsTreeCollidable(int32_t type);
// The model file of the instance's type without its extension.
std::string atfTreeModelName(const TreeInstance* instance);
