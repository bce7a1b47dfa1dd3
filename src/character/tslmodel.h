#pragma once
// The character model layer: skeletal models loaded from "tslData" and instanced from pools,
// animations with their ".evt" events, single controls and blends of up to five animations, the
// per-frame update, skinned drawing and bone, attachment and hit-box queries.
//
// The layer reaches the skeletal runtime only through skeletal/tsn.h. Records come from typed
// pools and go back to them; nothing here is reentrant (one shared local pose, one static path
// buffer, one scratch buffer). A null argument or a missing bone, model or blend is logged under
// category 8 at level 2 ("<function>: ...") and answered with 0, none or -1; an exhausted model
// pool or a model beyond 250 bones stops the program (piAbort). Main thread only.
#include "character/tslmesh.h"

#include <cstdint>
#include <map>
#include <vector>

struct tsnFile;
struct tsnFileRoot;
struct tsnModelInstance;
struct tsnWorldPose;
struct tsnControl;
struct tsnTrackMask;
struct skeleton;
struct model;
struct animation;
struct texture;
struct material;
enum tsnAllocationIntent : int32_t;

constexpr int kTslMaxBones = 250;
constexpr int kTslMaxBlendAnimations = 5;
constexpr int kTslMaxEvents = 50;

struct tslModel;
struct tslAnimationBlend;
struct tslControlBlend;
struct tslQueuedEvent;

using tslEventCallback = void (*)(void* userData, tslModel* model, int queuedEventIndex);
using tslBlendCallback = void (*)(void* userData);

struct tslBoneRotation {
    int32_t bone;   // 0: the model's heading
    int32_t axis;   // 0 x, 1 y, 2 z
    double angle;   // degrees
};

using tslRuntimeSkeleton = skeleton;  // the record's member takes the type's name

struct tslModel {
    const model* source = nullptr;          // the model of the loaded file this record instances
    tsnModelInstance* instance = nullptr;   // owned
    tsnWorldPose* worldPose = nullptr;      // owned
    float lastUpdateTime = 0;               // seconds; 0 before the first update
    int32_t lastDeformClock = 0;            // game clock (ms) of the last skinning
    float lodError = 0;
    tslRuntimeSkeleton* skeleton = nullptr;
    uint32_t boneCount = 0;
    int32_t hasSkeletonParent = 0;
    tslModel* skeletonParent = nullptr;     // meshes bound to its skeleton and skinned with its pose
    int32_t attachBone = 0;                 // own bone placed on the target bone
    int32_t attachTargetBone = 0;
    tslModel* attachedTo = nullptr;
    float attachOffset[16] = {};
    int32_t attachDirty = 1;
    // Nobody else keeps it (a trooper's kit): whatever carries it last releases it.
    bool releasedWithCarrier = false;
    float* finalTransform = nullptr;        // owned; null is the identity
    int32_t positioningBone = 0;
    void* eventUserData = nullptr;
    void* eventListener = nullptr;
    int32_t visible = 0;
    int32_t surface = 0;                    // ground surface under a soldier (-1: none underfoot)
    const char* path = nullptr;             // the path given at load, interned (strIntern)
    uint32_t lodNear = 0;  // as a level of a model set: not used below this near distance; 0 none
    uint32_t lodFar = 0;   // as a level of a model set: serves far distances up to this; 0 none
    std::vector<tslModel*> attachments;     // updated, drawn, moved and released with the model
    std::vector<tslMesh*> meshes;
    tslEventCallback eventCallback = nullptr;
    std::vector<tslBoneRotation> boneRotations;
    std::map<tslAnimationBlend*, tslControlBlend*>* runningBlends = nullptr;
    std::vector<tslQueuedEvent*> queuedEvents;
    // Read by other parts of the game.
    float lodBias = 0;
    uint32_t lastDrawnTime = 0;

    tslModel() = default;
    tslModel(const tslModel&) = default;
    tslModel& operator=(const tslModel&) = default;
    virtual ~tslModel() = default;
    // Frees what the record holds and gives its pooled records back (tslModelRelease).
    virtual void reset();
    // tslUpdateModel with the same arguments, then every attachment in order without force or events.
    virtual void update(bool force, bool fireEvents);
};

struct tslEvent {
    int32_t type;  // 0 left foot, 1 right foot, 2 hide mesh, 3 show mesh, 4 hide model, 5 show model
    float time;    // seconds into the animation
    char name[40]; // up to 32 characters
};

struct tslAnimation {
    const animation* anim;
    char name[256];
    tsnTrackMask* trackMask;
    int32_t primary;
    std::vector<tslEvent*>* events;  // shared through the event table; null without an event file
};

struct tslAnimationBlend {
    float param1, param2;  // the type line's two numbers
    float duration;        // cached; 0 until computed
    int32_t blendType;
    int32_t animationCount;  // loaded animations, packed into the first slots
    tslAnimation* animations[kTslMaxBlendAnimations];
    char name[256];  // at most 254 characters
};

struct tslControl {
    tslModel* model;
    tsnControl* control;
    float easeOut;
    float easeIn;
    tslAnimation* animation;
};

struct tslControlBlend {
    tslControl controls[kTslMaxBlendAnimations];
    float easeOut;
    float easeIn;
    float fadeRate;
    float fadeWeight;
    int32_t startTime;    // ms
    int32_t removalTime;  // ms; 0 when not scheduled
    tslBlendCallback callback;
    void* userData;
    int32_t active;
    int32_t mixin;
    int32_t loopCount;
};

struct tslQueuedEvent {
    int32_t type;
    float time;
    float lastClock;
    tsnControl* control;
    char name[33];
};

// ---------------------------------------------------------------------------------------------
// Start-up, files and models

void tslInit();
void tslKill();
// Cached root for the path (a failed load is cached too); *file set only when this call read it.
tsnFileRoot* tslLoadFile(const char* path, tsnFile** file);
// "tslData\" + name + ".tsl" through the file layer (through tslLoadFile when useCache is set),
// with the game textures of its textures made; null (logged unless quiet) when unreadable.
tsnFileRoot* getFileInfo(const char* name, int useCache, tsnFile** file, int quiet);
// path may end in "@N" (model N when index is negative). Null on a reported failure (an
// unreadable file among them) and when instantiate is 0; an exhausted pool or over 250 bones stop
// the program.
tslModel* tslLoadModel(const char* path, tslModel* parent, uint32_t* boneCount, int instantiate, int index,
                       int textureFlag);
// How many tslLoadModel calls so far found no readable file.
int tslFailedModelLoads();
void tslReleaseModel(tslModel* model);  // null ignored
void tslReleaseMesh(tslMesh* mesh);
// Cuts "@N" off a path into out (256 bytes, at most 255 characters); the number when index < 0.
// Returns the model index to use.
int tslSplitModelPath(const char* path, char* out, int index);

// Runtime callbacks.
void tslLogCallback(int32_t type, int32_t origin, const char* sourceFile, int32_t sourceLine, const char* message,
                    void* userData);
void* tslRuntimeAllocate(const char* sourceFile, int32_t sourceLine, uint64_t alignment, uint64_t size,
                         tsnAllocationIntent intent = tsnAllocationIntent(0));
void tslRuntimeFree(const char* sourceFile, int32_t sourceLine, void* block);
void tslCreateNormalTexture(const texture* t);
void tslCreateSpecTexture(const texture* t);
// One growable scratch buffer of at least bytes (1 KB steps); the first call installs the
// layer's allocator in the runtime.
void* tslScratchBuffer(uint32_t bytes);
uint32_t tslScratchBufferSize();  // bytes the scratch buffer holds now
// Binds (mesh, driving skeleton) once: runtime binding, deformer, index and vertex copies, textures.
void tslBindMeshDeformer(const mesh* m, const skeleton* own, const skeleton* driving, int textureFlag);
// Game textures of a file's colour textures ("_normal" and "_spec" maps go to their base texture).
void tslCreateFileTextures(const tsnFileRoot* root, const char* name);
// A shared record's texture lists from its mesh's materials; true when a texture has a normal map.
bool tslLoadMaterialTextures(tslSharedMesh* record, bool tangentSpace);
// A material's diffuse texture from its maps (each map's "File Name", else its texture's file;
// "_normal" and "_spec" names fill those slots), with the normal and specular maps stored on the
// diffuse texture's record; -1 without one. normalFound: the diffuse texture has a normal map.
int tslFindMaterialTexture(const material* m, bool* normalFound);
// Frees a shared record's binding, deformer and arrays (the record itself stays).
void tslFreeSharedMesh(tslSharedMesh* record);
// The binding record of (mesh, skeleton), or null.
tslSharedMesh* tslFindMeshBinding(const mesh* m, const skeleton* s);

// tslModel operations.
void tslModelRelease(tslModel* model);  // frees what the record holds and empties it
void tslModelUpdate(tslModel* model, int force, int nearFlag);
void tslModelRender(tslModel* model, int force);
// Attaches own bone (null: the root) to the target's bone and lists the model among the target's
// attachments; refused when the target is the model or rides on it.
int tslAttachModelToBone(tslModel* model, tslModel* target, const char* targetBone, const char* ownBone = nullptr);
// Attaches by bone indices; record: also list it among the parent's attachments. False for a
// null child, or a parent that is the child or rides on it.
int tslAttachModelChild(tslModel* parent, tslModel* child, int childBone, int parentBone, int record);
void tslAddBoneRotation(tslModel* model, int bone, int axis, double angle);
// Every mesh that is skinned (not rigid) deforms into buffers of this model's own.
void tslUseOwnMeshBuffers(tslModel* model);
// The names the trooper animation uses.
inline int tslModelAttachToBone(tslModel* model, tslModel* parent, const char* parentBone)
{
    return tslAttachModelToBone(model, parent, parentBone, nullptr);
}
inline void tslModelAddBoneRotation(tslModel* model, int bone, int axis, double angle)
{
    tslAddBoneRotation(model, bone, axis, angle);
}
void tslSetMeshVisible(tslModel* model, const char* meshName, int visible);
inline void tslModelSetMeshVisible(tslModel* model, const char* meshName, int visible)
{
    tslSetMeshVisible(model, meshName, visible);
}
inline void tslUpdateMeshCopyFlags(tslModel* model) { tslUseOwnMeshBuffers(model); }
void tslReleaseAttachedModels(tslModel* model);
// Moves every attachment of oldParent to newParent with its bone pair, in order; nothing when both
// are the same. A model that is newParent or one it rides on stays where it was (logged).
void tslReattachModels(tslModel* oldParent, tslModel* newParent);
// Lets go of every attachment without releasing it, but for those released with their carrier:
// for a model that only carries models another record owns (a ragdoll or a corpse carrying a
// dead trooper's weapons) besides the kit it wears.
void tslDetachAttachedModels(tslModel* model);
// Draws the model; with attachments, also those of its skeleton parent (or its own when it has
// none). 0 when the model's draw failed.
int tslRenderModelWithParent(tslModel* model, int force, int withAttachments);
void tslRenderAttachedModels(tslModel* model, int force);

// ---------------------------------------------------------------------------------------------
// Animations, controls, blends and events

tslAnimation* tslLoadAnimation(const char* name, int useCache, int quiet);
void tslReleaseAnimation(tslAnimation* animation);
void tslReleaseBlendedAnimation(tslAnimationBlend* blend);
// A blend file (the path opened as given) bound to a skeleton of boneCount bones (at most 255):
// null when the file cannot be opened, or for a bone count above 255 (logged); a malformed file
// stops the program with the reader's message. Animations that fail to load are logged and left
// out; those that load fill the first slots. The masks made here belong to the animations.
tslAnimationBlend* tslLoadBlendedAnimation(const char* path, int boneCount, int quiet);
// The same for "tslData\" + name.
tslAnimationBlend* tslLoadBlend(const char* name, int boneCount, int quiet);
// A blend named "dynamic" of the one animation (none when the path is null or does not load).
tslAnimationBlend* tslCreateBlendedAnimation(const char* animationPath, int boneCount);
float tslGetBlendDuration(tslAnimationBlend* blend);
// Reads one event line ("%d %f %32s" in the C locale); the fields read (0 to 3).
int tslParseEventLine(const char* line, tslEvent* event);
// Pools of the blend records, for code that builds blends itself.
tslAnimationBlend* tslTakeAnimationBlend();
tslAnimation* tslTakeAnimation();

tslControl* tslPlayAnimation(tslModel* model, tslAnimation* animation);
void tslReleaseControl(tslControl* control);
float tslControlSetLastFrame(tslControl* control);
void tslControlSetLoopCount(tslControl* control, int count);
float tslControlSetEaseInDuration(tslControl* control, float seconds);
void tslControlSetEaseOutDuration(tslControl* control, float seconds);
void tslControlSetSpeed(tslControl* control, float speed);
int tslIsControlComplete(tslControl* control);

int tslPlayBlendedAnimation(tslModel* model, tslAnimationBlend* blend, float easeIn, float easeOut, int resurrect);
int tslPlayBlend(tslModel* model, tslAnimationBlend* blend, int resurrect);
tslControlBlend* tslBlendControlFindRunningBlend(tslModel* model, tslAnimationBlend* blend);
void tslSyncControlClock(tslModel* model, tslAnimationBlend* blend, tslControl* newControl);
void tslBlendControlSetMixin(tslModel* model, tslAnimationBlend* blend);
void tslBlendControlSetParams(tslModel* model, tslAnimationBlend* blend, float weight, float rate);
void tslBlendControlSetWeights(tslModel* model, tslAnimationBlend* blend, float w0, float w1, float w2, float w3);
void tslBlendControlSetSpeed(tslModel* model, tslAnimationBlend* blend, float speed, int mirror);
void tslBlendControlSetLoopCount(tslModel* model, tslAnimationBlend* blend, int count);
void tslBlendControlSetEaseOutDuration(tslModel* model, tslAnimationBlend* blend, float seconds);
void tslBlendControlSetEaseInDuration(tslModel* model, tslAnimationBlend* blend, float seconds);
void tslBlendControlEaseOut(tslModel* model, tslAnimationBlend* blend, float seconds);
void tslBlendControlSetStartOffset(tslModel* model, tslAnimationBlend* blend, float fraction);
void tslBlendControlSetEndOffset(tslModel* model, tslAnimationBlend* blend, float fraction);
float tslBlendControlGetClock(tslModel* model, tslAnimationBlend* blend);
void tslBlendControlRemoveWhenDone(tslModel* model, tslAnimationBlend* blend, tslBlendCallback callback,
                                   void* userData);
void tslBlendControlResurrect(tslModel* model, tslAnimationBlend* blend, float easeIn);
int tslRemoveAllBlendedAnimations(tslModel* model, float easeOut, tslAnimationBlend* kept);
int tslClearAllBlendedAnimations(tslModel* model);

void tslQueueControlEvents(tslControl* control);
void tslQueueBlendEvents(tslModel* model);
void tslSetEventCallback(tslModel* model, void* userData, tslEventCallback callback);
const char* tslGetQueuedEventName(tslModel* model, int index);
int tslGetQueuedEventType(tslModel* model, int index);
void tslReleaseQueuedEvent(tslQueuedEvent* event);
void tslReleaseControlBlend(tslControlBlend* record);

// ---------------------------------------------------------------------------------------------
// Update

// Once per game clock unless forced: blends retired and faded, controls advanced and sampled,
// events fired (fireEvents), bone rotations applied, world pose built.
void tslUpdateModel(tslModel* model, int force, int fireEvents);
void tslMarkModelDirty(tslModel* model);
double tslSetModelHeading(tslModel* model, double degrees);
void tslSetBoneRotation1(tslModel* model, double degrees);
void tslSetBoneRotation2(tslModel* model, double degrees);
void tslSetBoneRotation3(tslModel* model, double degrees);

// ---------------------------------------------------------------------------------------------
// Drawing

// 1 when drawn or skipped, 0 when a draw call failed.
int tslRenderModel(tslModel* model, int forceDeform);
void tslRenderModelDepth(tslModel* model, int forceDeform);
void tslSetMeshVisible(tslModel* model, const char* meshName, int visible);
void tslSetModelVisible(tslModel* model, int visible);
int tslIsModelVisible(tslModel* model);

// Observer of every draw the layer makes: (model, mesh index, group or null for depth, vertices,
// device vertex format (0 or 5; -1 for positions only), vertex count, indices, index count).
// Called just before the draw, with the world matrix of the draw current.
struct tslDrawCall {
    const tslModel* model;
    int meshIndex;
    const tslMeshGroup* group;
    const uint8_t* vertices;
    int format;
    int stride;  // bytes from one vertex to the next
    int vertexCount;
    const uint16_t* indices;
    int indexCount;
    bool deformed;  // this drawing skinned the vertices
};
using tslDrawHook = void (*)(const tslDrawCall& call);
void tslSetDrawHook(tslDrawHook hook);

// ---------------------------------------------------------------------------------------------
// Bones, attachments and transforms

void tslSetModelRotation(tslModel* model, const float* matrix);
void tslSetModelPosition(tslModel* model, float x, float y, float z);
int tslAttachModel(tslModel* model, const char* ownBone, tslModel* parent, const char* parentBone);
int tslAttachModelByIndex(tslModel* model, int ownBone, tslModel* parent, int parentBone);
void tslDetachModel(tslModel* model);
skeleton* tslGetModelSkeleton(tslModel* model);
tsnWorldPose* tslGetModelWorldPose(tslModel* model);
const char* tslGetModelName(tslModel* model);
uint32_t tslGetModelBoneCount(tslModel* model);
tslModel* tslGetSkeletonOwner(tslModel* model);
float* tslGetModelBoneMatrix(tslModel* model, int bone);
float* tslGetModelCompositeMatrix(tslModel* model, int bone);
float* tslGetBoneTransform(tslModel* model, const char* bone);
int tslGetBonePosition(tslModel* model, const char* bone, float* out);
int tslGetBonePositionAttached(tslModel* model, const char* bone, float* out);
int tslFindBoneIndex(tslModel* model, const char* name, int exact);
int tslRayHitBone(tslModel* model, const float* start, const float* vector, int* bone, float* point, float v);

// Hit-location class 0 to 4 of the trooper skeleton's bones 0 to 38 (the first entries of the
// 60-entry table the trooper start-up fills).
constexpr int kTslHitLocationBones = 39;
extern int32_t tslHitLocationClasses[60];

// Diagnostics for tests and benchmarks: records of each pool in use.
struct tslPoolCounts {
    int models, meshes, animations, blends, controlBlends, controls, queuedEvents, events;
};
tslPoolCounts tslGetPoolCounts();
