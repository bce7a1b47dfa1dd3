#pragma once
// Object pool: loaded static models, instancing them into world objects, and the deferred
// release of world objects. Main thread only.
//
// A model owns its node tree (OBJECT records; the root sits in the pool list). Instances copy
// the node records and share the model's vertex, index and face arrays (OBJECT2_SHAREDVERTS),
// so models live until the object manager shuts down.
#include <cstdint>
#include <map>
#include <string>

struct OBJECT;

// One reference from a model to another placed inside it.
struct ObInstanceRef {
    struct POOL_OBJECT* model;
    float matrix[16];
    uint8_t ontoMaster;
};

enum : uint32_t {
    POOL_INSTANCE_ONLY = 0x1, // no node has geometry
    POOL_DAMAGEABLE = 0x2,
};

struct POOL_OBJECT {
    char path[260];   // as registered, for example "terrain\bld\barn"
    char name[64];    // last path part without extension
    int32_t modelClass;
    int32_t type;
    int32_t placeMode; // 16 when none
    uint32_t flags;    // POOL_*
    float boxMin[3], boxMax[3]; // render frame
    ObInstanceRef* instances;
    int32_t instanceCount;
    OBJECT* root;      // node tree
    void* vertexBuffer;
};

// Files an in-memory node tree as a model under path: the pool takes the tree, unlinks it from
// the lists and files its root (OBJECT2_POOL) in the pool list. The model, or null when root
// is null or a model of that name exists.
POOL_OBJECT* obpoolRegisterModel(const char* path, OBJECT* root);
// The model named by the last part of name (a path or a bare name, case ignored); null when none.
POOL_OBJECT* obpoolGetModel(const char* name);
// Models by folded name.
const std::map<std::string, POOL_OBJECT*>& obpoolGetModelList();
const char* obpoolModelName(const POOL_OBJECT* model);
const char* obpoolGetModelPath(const POOL_OBJECT* model);

// A new world instance of the model at the matrix (null: identity): a copy of every node (chain
// and subtree) filed in the world list, the root named after the model. For each new node in
// turn: normal-map set-up (second word 0x8), else specular (third 0x40), else cloth (second
// 0x10000000); then, with vertices, the water hook (third 0x80) and the track hook (0x100).
// Null when the model is null or memory runs out.
OBJECT* obpoolCreateInstanceAt(POOL_OBJECT* model, const float matrix[16]);
// obpoolCreateInstanceAt of the named model; flag is reserved (callers pass 1).
OBJECT* obpoolCreateInstance(const char* name, const float matrix[16], int flag);
// A new instance of the named model at the origin, one per call; null when no such model.
OBJECT* obpoolGetInstance(const char* name);

// Queues an object (with its chain and subtree) for release; unregistered objects and the nodes
// of pool models are ignored.
void obpoolQueueRelease(OBJECT* object);
// Once per frame: releases the queued trees, then lets records retired a frame ago be reused.
void obpoolRunReleases();
// Shutdown helpers of the object manager: forget the queue; free the model records (their trees
// must be deleted first).
void obpoolDropQueue();
void obpoolKill();
