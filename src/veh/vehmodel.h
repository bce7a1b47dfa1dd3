#pragma once
// A vehicle's found model parts: the per-vehicle record of its model instance's levels of
// detail, damage and hit objects, colliders, animated parts, views, weapon mount objects and
// reflector sights, and the small object-tree operations the vehicle code places models with.
// Main thread only.
#include "fx/fxanchor.h"

#include <cstdint>
#include <vector>

struct OBJECT;
struct colliderContact;
struct Vehicle;
struct VehicleType;
struct VehicleModelData;

// Vertices of a tagged node that coincide with vertices of its target at setup.
struct VehicleConnection {
    OBJECT* node;
    OBJECT* target;
    int32_t pairs[32][2]; // vertex in node, vertex in target
    int32_t pairCount;
};

struct VehicleTrackMover {
    OBJECT* node;
    int32_t track;
    float reciprocal; // 1 / the tag's decimal
};

struct VehicleColliderPoint {
    OBJECT* node;
    char visDamage[32]; // the "visdamage=" state name
    int32_t spike;
};

// The found parts; plain values, cleared by assigning a fresh record.
struct VehicleObjectFields {
    OBJECT* root = nullptr; // the model instance
    OBJECT* cockpit = nullptr;
    VehicleConnection* connections = nullptr; // owned
    uint32_t connectionCount = 0;
    VehicleTrackMover* trackMovers = nullptr; // owned
    uint32_t trackMoverCount = 0;
    OBJECT *hitMap = nullptr, *hitBox = nullptr, *outside = nullptr, *inside = nullptr, *walk = nullptr,
           *efx = nullptr;
    OBJECT* massObject = nullptr;
    OBJECT *visDamage = nullptr, *crap = nullptr, *stub = nullptr, *lodHulk = nullptr;
    OBJECT* lineCollider = nullptr;
    uint32_t lineColliderCount = 0;
    VehicleColliderPoint* lineColliderPoints = nullptr; // owned
    OBJECT* lods[8] = {};
    float lodRangeIn[8] = {};
    float lodRangeOut[8] = {};
    OBJECT* lodLoadout = nullptr;
    float lodLoadoutRangeIn = 0, lodLoadoutRangeOut = 0;
    float hitRadius = 0;
    float lowestPoint = 0, highestPoint = 0;
    float dofRadii[32] = {};
    OBJECT* viewDof = nullptr;
    int32_t viewDofLevel = 0;
    OBJECT* hoistDof = nullptr;
    uint32_t dof138Count = 0;
    OBJECT* dof138Nodes[16] = {};
    uint32_t dof181Count = 0;
    OBJECT* dof181Nodes[16] = {};
    OBJECT* shadowObject = nullptr;
    OBJECT* gearUp[8] = {};
    uint32_t gearUpCount = 0;
    OBJECT* gearDown[8] = {};
    uint32_t gearDownCount = 0;
    OBJECT* flapUp[8] = {};
    uint32_t flapUpCount = 0;
    OBJECT* flapDown[8] = {};
    uint32_t flapDownCount = 0;
    OBJECT* engineFast[8][8] = {};
    uint32_t engineFastCount[8] = {};
    OBJECT* engineSlow[8][8] = {};
    uint32_t engineSlowCount[8] = {};
    OBJECT* fireDirectors[16] = {};
    OBJECT* convergeNodes[16][16] = {};
    OBJECT* convergeGuns[16][16] = {};
    int32_t positionTraverses[16] = {};
    OBJECT *hoistBox = nullptr, *hoistCollider = nullptr;
    uint32_t hoistPointCount = 0;
    VehicleColliderPoint* hoistPoints = nullptr; // owned
    OBJECT* muzzles[16][4] = {};
    OBJECT* connectionPoints[16][4] = {};
    // Each connection point's effect anchor (its muzzle's point and barrel direction in the
    // point's frame), which the connection point's object refers to while the record holds it.
    FxFirePointNode flashAnchors[16][4] = {};
    OBJECT* spawnObject = nullptr;
    int32_t lineColliderState = 0;
    uint32_t hitBoxClock = 0; // game ms of the hit parts' last placing
    int32_t fireDirectorFlag = 0; // set by the own vehicle's parts
    int32_t linkMirror[16] = {};  // a range-link group whose followers turn the other way
    float boundsMin[3] = {}, boundsMax[3] = {}; // render frame, of the drawn objects
};

// The record owns its connection, track mover and collider point arrays.
struct VehicleObjectData : VehicleObjectFields {
    VehicleObjectData() = default;
    VehicleObjectData(const VehicleObjectData&) = delete;
    VehicleObjectData& operator=(const VehicleObjectData&) = delete;
    ~VehicleObjectData();
    // Frees the owned arrays and clears every field.
    void reset();
};

// Frees the vehicle's model object data, collision space and collider query, clears the record
// (in-use bit, type, ids, status with it).
void vehFreeModel(Vehicle* vehicle);

// The player's controlled vehicle's model: an instance of modelName, its object of the base name
// (after the last "\\") renamed "<base><n>ml", set up into a new record (*out). 0, or 1 when
// there is no name or no instance (soldiers get theirs from the character models).
int vehCreateControlledVehicleModel(VehicleObjectData** out, const char* modelName, Vehicle* vehicle, int own);
// Fills d from its root: levels of detail, damage and hit objects, colliders, animated parts and
// the first loadout's weapon objects. own: the player's vehicle (cockpit, reflector sights). 0.
int vehSetupModel(VehicleObjectData* d, const VehicleType* type, int own);
// A weapon model appended under a connection point, re-expressed in the point's DOF frame: its
// vertices (writable copies) and normals, and its DOF nodes' frames, so that it sits at the point
// and turns with it. Null arguments or a point without a DOF record change nothing.
void vehReexpressInFrame(OBJECT* object, const OBJECT* point);
// The own vehicle's parts: gear and mount nodes of its components, line-collision segments from
// the hit box, hidden fast-engine objects, fire directors. 0.
int vehBuildModelParts(VehicleModelData* model, VehicleObjectData* d);
// The collider points again from the current tree; 1 without a record, else 0.
int vehRebuildLineCollider(VehicleObjectData* d);
// Places the own vehicle's model where its modelling record says (a gunner: where the host says)
// and keeps its drawn state and bounds. 0.
int vehPlaceOwnModel(Vehicle* vehicle);
// Grows d's bounds by the corners of the drawn objects from first (with their siblings and
// children); firstFlag starts them afresh. 0.
int vehComputeModelBounds(VehicleObjectData* d, OBJECT* first, int firstFlag);
// Whether a vehicle offset d (metres, from the eye) is within its farthest level range, in the
// squared form of the ranges with the height halved and scaled by the field of view.
bool vehHitBoxesNear(const float lodRangeOut[8], const double d[3], float fieldOfViewDegrees);
int vehRefreshHitBoxesIfNear(Vehicle* vehicle);
// The vehicle's collision space in the physics world (made once) with the colliders of its hit
// map's outside, inside and walk trees, in the bits of its category; nothing without a model or
// a physics world. vehDestroyCollision takes them down again.
uint32_t vehCollisionCategory(int category);
// A ground vehicle with a modelling record set up while a scenario runs also gets a collider
// query (Vehicle::query) of its hit box against the scenario's blocks; vehRunContactQuery builds
// the hit box's colliders where the model now is and gives the contacts (their count; 0 without
// a query). vehDestroyCollision frees the query too.
void vehSetupCollision(Vehicle* vehicle);
int vehRunContactQuery(Vehicle* vehicle, std::vector<colliderContact>* out);
void vehDestroyCollision(Vehicle* vehicle);
// Mode 0: the damage states of the vehicle back to none; mode 1: marks the vehicle done.
void vehResetDamageState(Vehicle* vehicle, int mode);
// Shows the cockpit part of view number N, crew position N - 1 (seat "posit<N>"); hides
// "extern", "gview" and "iview". 0.
int vehFindViews(OBJECT* root, int viewNumber);
// Shows "extern" and hides "vcpit".
void vehSetExternalView(OBJECT* root);
// Empties every level group's switch range; with apply, the switch is run at once (hiding
// them). detailClass becomes -1.
void vehResetModelLods(Vehicle* vehicle, int apply);
// The first drawable object of level group lod (0 to 7), or null.
OBJECT* vehLodObject(const VehicleObjectData* d, int lod);
// Every level group's first drawable object gets the switch range found at setup.
void vehApplyLodRanges(VehicleObjectData* d);

// The effect anchor of a muzzle node (DOF type 133) in the frame of the connection point above
// it: the node's origin and barrel axis at rest. Without a DOF record: the frame's origin, along y.
void vehMuzzleAnchor(const OBJECT* muzzle, FxFirePointNode* out);

// Reflector sights: the projection a numbered sight's vertices get, from the "gview" node's DOF
// matrix. Pure functions of their arguments.
struct VehicleReflectorSight {
    OBJECT* view;
    int32_t flip;
    float axis1[3], axis2[3], origin[3];
    float scale;
    int32_t ready;
};
// Axes and origin from the matrix (rows 0, 2 and 3); the scale from the vertices: starting at -1
// it becomes 2c whenever it is below c, c the distance of a vertex from the origin along axis 1.
void vehSightFromMatrix(VehicleReflectorSight* sight, const float matrix[16], const float (*vertices)[3], int count);
// Texture coordinates of one vertex seen from the eye (both in the object's frame).
void vehSightProject(const VehicleReflectorSight& sight, const float vertex[3], const float eye[3], float uv[2]);
// The view-direction sight: d the unit vector from the vertex towards the eye, a the sight axis.
void vehSightProjectDirection(const float d[3], const float a[3], int flip, float uv[2]);
// The sight slots of the own vehicle (16), reset by the own vehicle's setup.
VehicleReflectorSight* vehReflectorSights();

// Object-tree operations. World positions are metres in the world frame.
void objSetWorldPosition(OBJECT* object, const double position[3], const double* angles);
// The render-frame turn (rows: the model's axes) objSetWorldPosition gives a model at these angles.
void objPlacementTurn(float m[16], const double angles[3]);
void objSetRootOffset(OBJECT* object, const float point[3]);
void objSetRootOffsetWorld(OBJECT* object, const double point[3]);
void objGetRootOffset(const OBJECT* object, float out[3]);
void objLocalToWorld(double out[3], const OBJECT* object, const float local[3]);
void objMaxRadiusSq(float* value, const OBJECT* object, int includeSiblings);
