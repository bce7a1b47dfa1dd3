#pragma once
// Object pool: loaded static models, instancing them into world objects, and the deferred
// release of world objects. Main thread only.
//
// A model owns its node tree (OBJECT records; the root sits in the pool list). Instances copy
// the node records and share the model's vertex, index and face arrays (OBJECT2_SHAREDVERTS),
// so models live until the object manager shuts down.
#include <cstdint>
#include <map>
#include <cstddef>
#include <string>

struct OBJECT;
struct DOF_PARAMS;
class oglVertexBuffer;

// One reference from a model to another placed inside it.
struct ObInstanceRef {
    struct POOL_OBJECT* model;
    float matrix[16];
    uint8_t ontoMaster;
};

enum : uint32_t {
    POOL_INSTANCE_ONLY = 0x1, // no node has geometry
    POOL_DAMAGEABLE = 0x2,
    POOL_STATIC_SPACE = 0x4, // its placed objects' colliders go into the static space
    POOL_PHYSICS_BOX = 0x8,  // its placed objects get a box body the size of their bounds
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
    // One part per node with vertices (its mesh record holds the part id), made by the first
    // obpoolGetVertexBuffer with the device up; one reference held, dropped by obpoolKill.
    oglVertexBuffer* vertexBuffer;
    bool vertexBufferTried; // made, or found impossible: never tried again
    DOF_PARAMS* dofParams; // parameter table of a model read from its file (owned)
    int32_t dofCount;
    void* fileImage;       // the file a model's node arrays point into (owned, free()), or null
};

// Model classes from the path.
enum : int32_t {
    POOL_CLASS_NONE = 0,
    POOL_CLASS_AG = 1,
    POOL_CLASS_BUILDING = 2,
    POOL_CLASS_BRIDGE = 3,
    POOL_CLASS_CAPTURE = 4,
    POOL_CLASS_CP = 5,
    POOL_CLASS_FACILITY = 6,
    POOL_CLASS_GRASS = 7,
    POOL_CLASS_SPAWN = 8,
    POOL_CLASS_TERRAIN = 9,
    POOL_CLASS_CELL = 10, // a terrain model covering a whole 800-unit cell
    POOL_CLASS_VEHICLE = 11,
    POOL_CLASS_CLOUD = 12,
};

// OBJECT::poolNodeFlags of model nodes.
enum : uint8_t {
    POOL_NODE_BRANCH = 0x4, // set by the model reader
    POOL_NODE_LOD = 0x10,   // a level-of-detail node
};

// Files an in-memory node tree as a model under path: the pool takes the tree, unlinks it from
// the lists and files its root (OBJECT2_POOL) in the pool list. The model, or null when root
// is null or a model of that name exists.
POOL_OBJECT* obpoolRegisterModel(const char* path, OBJECT* root);
// The model named by the last part of name (a path or a bare name, case ignored), loaded with
// obpoolLoadModel when it isn't yet; null when it can't be found or read.
POOL_OBJECT* obpoolGetModel(const char* name);
// Only a model already in the pool; null when none.
POOL_OBJECT* obpoolFindModel(const char* name);
// Like obpoolGetModel, but loads only when the model's file is there, so asking after a model
// that may not exist (a building's damaged variant) logs nothing.
POOL_OBJECT* obpoolGetModelIfPresent(const char* name);

// Loads the model at a data path ("terrain\bld\barn", an extension ".mdl" or ".flt" ignored):
// "<path>.mdl" from the data when it reads and is current, else the rebuilt copy in the user's
// cache folder when that is, else RebuildMDL from "<path>.flt". A file that is damaged, of
// another version or older than its source is never read past; it is rebuilt when the source
// exists. The model (already loaded ones too), or null when there is neither a usable file nor a
// source, or the path is absolute, empty or holds "..".
POOL_OBJECT* obpoolLoadModel(const char* path);
// How many loads so far found "<path>.mdl" in the data but could neither read it nor rebuild it
// (an absent model is not counted): a caller tells a damaged model from a missing one.
int obpoolUnreadableModels();
// Reads "<path>.flt" with fltLoadModel (path, 1.0, 1) and writes the tree as an MDL file into
// the cache folder (a failed write is logged; the tree is still returned). A source the reader
// can't read logs "Error loading FLT file: %s" and ends the program ("MDL rebuild failed: ").
OBJECT* RebuildMDL(const char* path);
// Where RebuildMDL writes the model of a path; empty without a cache folder or for a refused path.
std::string obpoolCachePath(const char* path);

// Rules from the path and the nodes, applied by obpoolRegisterModel: class, place mode, flags,
// instance references, node flag bytes, a DOF_NODE on every DOF node, node colliders.
int32_t obpoolClassFromPath(const char* path);
void obpoolApplyModelRules(POOL_OBJECT* model);

// Predicates of a model's class and type.
bool obpoolKeepsStoredTransform(const POOL_OBJECT* model);
bool obpoolWantsNodeCollider(const POOL_OBJECT* model);
bool obpoolHasInstanceGeometry(const POOL_OBJECT* model);
bool obpoolIsBranchNode(const OBJECT* node);
bool obpoolIsLodNode(const OBJECT* node);

// Searches the model (from start when given, else its root; depth first, children before
// siblings) for the first node whose name equals name ignoring case (ByNamePart: contains it,
// case kept), then grows box (min box[0], max box[1]) by the mesh bounds, offset by the node's
// position, of that node and each node behind it through its sibling link. True when the box is
// then valid (min <= max on every axis); false and the box untouched when no node matches.
bool obpoolFindBoxByName(const POOL_OBJECT* model, float box[2][3], const char* name, const OBJECT* start);
bool obpoolFindBoxByNamePart(const POOL_OBJECT* model, float box[2][3], const char* part, const OBJECT* start);
// Over the model's top-level branches: the smallest summed vertex count (in/out; 0 is none
// yet), with the count of meshes with vertices when that is smaller too (or none yet), and that
// branch's size (square root of its squared radius).
void obpoolGetModelStats(const POOL_OBJECT* model, int* vertexCount, int* branchCount, float* size);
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

// The model's vertex buffer: each node's base vertices and indices, copied once into buffer
// objects the first time it is asked for with the device up. Nodes that draw otherwise (normal-
// and specular-mapped, cloth, terrain lists, nodes that already have a mesh record) stay out and
// draw from their own arrays. Null for a null model, before the device is up, without GL buffer
// objects, or when no node has geometry. Main thread, GL context current.
oglVertexBuffer* obpoolGetVertexBuffer(POOL_OBJECT* model);

// Queues an object (with its chain and subtree) for release; unregistered objects and the nodes
// of pool models are ignored.
void obpoolQueueRelease(OBJECT* object);
// Once per frame: releases the queued trees, then lets records retired a frame ago be reused.
void obpoolRunReleases();
// Shutdown helpers of the object manager: forget the queue; free the model records (their trees
// must be deleted first).
void obpoolDropQueue();
void obpoolKill();
