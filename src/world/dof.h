#pragma once
// Model trees with moving parts: finding nodes by name or DOF kind, showing and hiding
// branches, turning a DOF node's setting into its local transform and walking a tree to store
// the render matrix of every node.
//
// Matrices are 4 x 4 floats in the render frame, row vectors (p' = p M), translation in elements
// 12-14; A x B applies A first. Owners run dofApplyAll once on a fresh instance, then set
// positions (dofSetPosition, or DOF_NODE::position / explicitLocal) and recompute the matrices
// (dofSetTransform, dofSetTransformSwapped or obtreeRefresh) before the frame is drawn. The walk
// allocates nothing. Main thread only.
#include <cstdint>

struct OBJECT;

// The game's DOF kind names: DOF_KIND_COUNT names of DOF_KIND_STRIDE bytes, index = kind id.
constexpr int DOF_KIND_COUNT = 182;
constexpr int DOF_KIND_STRIDE = 32;
const char* dofKindTable();
// Kind id of a name in the game's table, 0 when none.
int dofKindId(const char* name);

// ---------------------------------------------------------------- finders
// Order: the start node, then depth first through its children and their siblings (never the
// start node's own siblings or chain members); the first match wins. Each returns 0; *out is
// left alone when start or out is null, and set (possibly to null) otherwise.
int obtreeFindByName(OBJECT** out, OBJECT* start, const char* name);
int obtreeFindDofById(OBJECT** out, OBJECT* start, int kindId);
int obtreeFindDofByIds(OBJECT** out, OBJECT* start, int kindId, int instanceId);
// out[i] = what obtreeFindDofByIds(&out[i], start, kindId, i) finds, for i below count, in one walk.
int obtreeFindDofsByIds(OBJECT** out, int count, OBJECT* start, int kindId);

// ---------------------------------------------------------------- shape of a tree

// Bit 0x1 set / cleared over the node, its chain and subtree, then those relinked into the
// object lists. Null is ignored. 0.
int obtreeShow(OBJECT* node);
int obtreeHide(OBJECT* node);
// Child becomes parent's last child. Null arguments are ignored. 0.
int obtreeAppendChild(OBJECT* parent, OBJECT* child);
// Second-word bit 0x20 on the node and everything below it (children, chains, siblings below). 0.
int obtreeMarkSubtree(OBJECT* node);

// ---------------------------------------------------------------- DOF nodes

// Prepares every DOF node of the start node, its descendants and its following siblings: local
// frames, kind and instance ids from the comment ("name" then "low,neutral,high" on the next
// line), input values and motion bits. names: count entries of stride bytes (null: none match).
// True only when start is null.
bool dofApplyAll(OBJECT* start, const char* names, int count, int stride);
// Maps the input x onto the node's position: mode 1 linear in [inputLow, inputHigh]; other modes
// -1 / 0 / +1 at inputLow / inputNeutral / inputHigh, clamped, or wrapped with the wrap flag.
// 1 for a null node, else 0 (frozen and non-DOF nodes are left alone).
int dofSetPosition(OBJECT* node, float x, int wrap, int mode);
// The node's local transform toLocal x L x fromLocal into out; false (out untouched) when the
// node is no active DOF node.
bool dofLocalTransform(const OBJECT* node, float out[16]);

// ---------------------------------------------------------------- matrices

// Stores the render matrix of the node's subtree (and with walkSiblings of its following
// siblings) from the parent level's render matrix R and chain matrix C and the model's placement
// P. Nothing without node, R, C or P.
void obtreeUpdateMatrices(OBJECT* node, const float R[16], const float C[16], const float P[16], int walkSiblings);
// The walk of the node's subtree with its stored parent chain matrix, without its siblings.
void obtreeRefresh(OBJECT* node, const float R[16], const float P[16]);
// Places a model: R = P = rotation from the angles (order 21) with the position as translation.
void dofSetTransform(OBJECT* root, const float position[3], const float angles[3]);
// The same with the swapped-angle rotation of order 0.
void dofSetTransformSwapped(OBJECT* root, const float position[3], const float angles[3]);
// Origin of the node's DOF frame plus offset (may be null) through its render matrix, and the
// angles of fromLocal x render matrix; -1 without node or DOF record, else 0. Outputs may be null.
int dofGetWorldFrame(const OBJECT* node, const float offset[3], float position[3], float angles[3]);
// min and max corners of the base vertex positions (model units): the start node, and unless
// single also its chain, descendants and following siblings. Empty: min +FLT_MAX, max -FLT_MAX.
void obtreeBounds(float bounds[6], const OBJECT* start, int single);
// Translation / world scale with z negated: world-unit offsets from the origin.
void obtreeMatrixPosition(double out[3], const float m[16]);
// Copy with elements 2, 6, 10 and 14 negated (out may be m).
void matFlipZ(float out[16], const float m[16]);
// Position = elements 12-14; angles = order-0 angles with the first two exchanged.
void matToPositionAngles(const float m[16], float position[3], float angles[3]);
// Queues the node for deferred release; 0.
int obpoolReleaseCallback(OBJECT* node);
