#pragma once
// World objects: the object record every area draws, walks and collides with, the two object
// lists, look-ups, tree walks, comment tags, vertex access, bounds, and the per-frame steps of
// the object manager.
//
// Ownership: records come from obNewWorldObject (or a form built on it: obCreateMesh,
// obDuplicateObject, pool instancing) and go through obDeleteObject, obDeleteTree or the pool's
// deferred release. A deleted record's memory is held back for a whole frame (until the second
// obpoolRunReleases after the delete), so a stale pointer held over one frame is never mistaken
// for a new object by obIsRegistered. Everything here runs on the main thread.
//
// Walks follow first-child links by recursion and sibling and chain links by iteration; a
// record met twice in one walk (a cycle) ends that walk.
#include <cstddef>
#include <cstdint>

struct OBJECT;
struct POOL_OBJECT;
struct physicsCollider;
struct TreeInstance;
class oglMaterial;

// ---------------------------------------------------------------- flag words

// First word. A value of OBJECT_DOF or more (any of bits 29-31) marks a grouping node.
enum : uint32_t {
    OBJECT_VISIBLE = 0x1,
    OBJECT_FACE_BIT1 = 0x2,       // face-object draw-type bits (model reader)
    OBJECT_FACE_BIT2 = 0x4,
    OBJECT_COLLISION = 0x8,
    OBJECT_FACE_BIT4 = 0x10,
    OBJECT_INDEXED = 0x20,        // triangles drawn through the index array
    OBJECT_FACE_BIT6 = 0x40,
    OBJECT_FACE_BIT7 = 0x80,
    OBJECT_FACE_BIT8 = 0x100,     // also: terrain object being released
    OBJECT_DEBRIS = 0x400,        // soldier root or debris piece
    OBJECT_IN_LOD = 0x800,
    OBJECT_ATTACHED = 0x1000,     // chain member
    OBJECT_SKIPDRAWING = 0x2000,
    OBJECT_FACE_MODE2 = 0x4000,
    OBJECT_FLT_FLAG = 0x8000,
    OBJECT_USEMATRIX = 0x10000,
    OBJECT_NOFILTER = 0x40000,
    OBJECT_DYNASHADOW = 0x200000, // also the own soldier's objects
    OBJECT_DUPLICATE = 0x1000000,
    OBJECT_MUZZLEFLASH = 0x2000000,
    OBJECT_TWOSIDED = 0x4000000,
    OBJECT_TERRAIN = 0x8000000,   // drawn from its own vertex list
    OBJECT_USERDRAW = 0x10000000,
    OBJECT_DOF = 0x20000000,      // has a DOF_NODE
    OBJECT_LOD = 0x40000000,
    OBJECT_GROUP = 0x80000000,
};
constexpr uint32_t OBJECT_GROUPING = OBJECT_DOF; // first word >= this: not a plain object

// Second word.
enum : uint32_t {
    OBJECT2_MESHRECORD = 0x1,     // has a vertex-buffer record
    OBJECT2_SHAREDVERTS = 0x2,    // vertices not in a base array of its own
    OBJECT2_POOL = 0x4,           // filed in the pool list
    OBJECT2_NORMALMAP = 0x8,
    OBJECT2_NEAR = 0x20,          // cockpit subtree
    OBJECT2_LODWALK = 0x80,       // walk children of a switched-off LOD
    OBJECT2_BLENDED = 0x200,
    OBJECT2_SHADOWCASTER = 0x400,
    OBJECT2_ADDITIVE = 0x1000,
    OBJECT2_DOFGEOMETRY = 0x2000,
    OBJECT2_HIDDEN = 0x4000,
    OBJECT2_BUFFERARRAYS = 0x8000,
    OBJECT2_LODWALK2 = 0x10000,
    OBJECT2_COUNTRYFLAG = 0x20000,
    OBJECT2_NOCHILDREN = 0x40000,
    OBJECT2_ATTACHMENTS = 0x80000, // may carry sounds or effects
    OBJECT2_VEHICLE = 0x100000,
    OBJECT2_NOCOLLIDE = 0x4000000, // hidden from colliders, DOF frozen
    OBJECT2_TREES = 0x8000000,    // excluded from colliders, carries trees
    OBJECT2_CLOTH = 0x10000000,
    OBJECT2_ANIMATED = 0x20000000,
    OBJECT2_ROTATED = 0x40000000,
    OBJECT2_FLAGGED = 0x80000000, // registered with the scene's flagged-object list
};

// Third word.
enum : uint32_t {
    OBJECT3_INTERIOR = 0x1,
    OBJECT3_CASTER = 0x2,
    OBJECT3_BOUNDSFIXED = 0x4,
    OBJECT3_POPUP = 0x8,
    OBJECT3_NOGRASS = 0x10,
    OBJECT3_SPAWN = 0x20,
    OBJECT3_SPECULARMAP = 0x40,
    OBJECT3_WATER = 0x80,
    OBJECT3_WATERTRACK = 0x100,
    OBJECT3_REFLECTALWAYS = 0x200,
    OBJECT3_LIGHTALWAYS = 0x400,
    OBJECT3_CAPTURE = 0x1000,
    OBJECT3_NOFIRE = 0x2000,
    OBJECT3_LOCKED = 0x4000,
    OBJECT3_TRACKED = 0x8000,     // server-tracked object
    OBJECT3_WALKSURFACE = 0x10000,
    OBJECT3_BIT19 = 0x80000,
};

// ---------------------------------------------------------------- records

// One vertex: 36 bytes, the layout every draw and collision path reads.
struct OB_VERTEX {
    float pos[3];
    float normal[3];
    uint8_t colour[4]; // R G B A
    float uv[2];
};
static_assert(sizeof(OB_VERTEX) == 36);
static_assert(offsetof(OB_VERTEX, normal) == 12 && offsetof(OB_VERTEX, colour) == 24 &&
              offsetof(OB_VERTEX, uv) == 28);
constexpr int OB_VERTEX_STRIDE = 36;

// The degree-of-freedom parameters as the model file stores them (shared by all instances).
struct DOF_PARAMS {
    float origin[3], xAxisPoint[3], xyPlanePoint[3];
    float transMin[3], transMax[3], transCurrent[3], transIncrement[3];
    float rotMin[3], rotMax[3], rotCurrent[3], rotIncrement[3];
    float scaleMin[3], scaleMax[3], scaleCurrent[3], scaleIncrement[3];
};
static_assert(sizeof(DOF_PARAMS) == 45 * 4);

enum : uint32_t {
    DOF_LINEAR = 0x1,
    DOF_EXPLICIT = 0x80,
    DOF_ROTATES = 0x100,
    DOF_TRANSLATES = 0x200,
    DOF_COPY = 0x400, // made from another instance's node
};

// Run-time record of one DOF node; zero-filled when its node is loaded or copied.
struct DOF_NODE {
    const DOF_PARAMS* params;
    float position;
    uint16_t kindId;
    uint16_t instanceId;
    uint32_t flags; // next to what the per-frame drive reads and writes
    float inputHigh, inputNeutral, inputLow;
    float toLocal[16];
    float fromLocal[16];
    float explicitLocal[16];
};

// Vertex-buffer record of an object drawn through the device's buffers.
enum : uint32_t { OB_MESH_TANGENTS = 0x40 | 0x80 | 0x100 };
struct ObMeshRecord {
    uint32_t format; // vertex-format word; OB_MESH_TANGENTS bits set by the normal-map draw
    void* data;
    int32_t partId;
};

// A strided array into an object's vertices: element i is at data + i * stride.
struct ObStrided {
    uint8_t* data;
    int stride;
};
// The strided arrays a draw reads (current vertices: writable copy when present).
struct ObVertexFormat {
    ObStrided position, normal, colour, texCoord;
    int count;
};

using ObDrawHook = bool (*)(OBJECT* object);               // true: drawn or queued by the hook
using ObStateCallback = void (*)(OBJECT* object, int phase); // 0 before, 1 after drawing
using ObTestCallback = bool (*)(OBJECT* object);           // true: skip the object
using ObMarkerCallback = bool (*)(OBJECT* object, float alpha); // true: no markers this frame
using ObReleaseCallback = bool (*)(OBJECT* object);        // called as the object is released
using ObFrameCallback = bool (*)(OBJECT* object);          // per frame; false lets it go

constexpr int OB_NAME_LEN = 64;

// The world object and model node record. Fields above `flags` are links and are never copied;
// obDuplicateObject copies everything from `flags` on and then makes the copy's own arrays.
struct OBJECT {
    // Links. listPrev/listNext: world or pool list, null when in none.
    OBJECT* listPrev;
    OBJECT* listNext;
    OBJECT* parent;
    OBJECT* chain;    // next attached member (members carry OBJECT_ATTACHED)
    OBJECT* altChain;
    OBJECT* linked;
    // The tree walks read the two links, the flag words and the DOF record of every node each
    // frame: they sit together so a node costs one or two cache lines.
    OBJECT* child;    // first child
    OBJECT* sibling;  // next sibling

    uint32_t flags, flags2, flags3;
    DOF_NODE* dof;        // DOF nodes only; owned

    // Text. The comment holds tag lines; the surface names are interned (strIntern), may be null.
    char name[OB_NAME_LEN]; // compared exactly
    const char* comment;    // set with obSetComment; instances share their model's
    const char* materialName;
    const char* textureName;

    // Transform: render frame, row vectors, translation in matrix[12..14].
    float matrix[16];
    float chainMatrix[16]; // the parent level's chain matrix
    float localRotation[9];
    float localTranslation[3];
    float position[3];
    float rotX, rotY, heading; // radians
    float pivot[3];
    float nodeTranslation[3];
    float offsetPoint[3];
    float localRef[3];
    float renderPosition[3];
    float velocity[3];

    // Bounds. sphereCentre is in model coordinates (its z is a water surface's height).
    float sphereCentre[3];
    float radiusSq;
    float boundsCentre[3];
    float boxMin[3], boxMax[3];
    float boxMin2[3], boxMax2[3];
    float boxOffsetMin[3], boxOffsetMax[3]; // box corners relative to boundsCentre
    float localMin[3], localMax[3];
    float centreOffset[3];
    float radius;
    float radiusSqPair[2];
    float lodOutSq, lodInSq;
    float lodCentre[3];
    float distMinSq, distMaxSq;
    float groundHeight;

    // Per frame.
    float viewDepth;    // written by the frustum test
    float viewDistance; // distance from the eye
    float reflectionDepth, lightDepth;

    // Small values.
    int16_t priority;
    int16_t featureId;
    int16_t surfaceCode;
    int16_t depthBias; // 0-15
    int16_t alphaRef;
    int16_t drawSetting;
    int16_t nodeValues[3];
    uint8_t alpha;
    uint8_t slot;      // owning supercell slot
    int8_t component;  // 0 none
    uint8_t viewFlag;
    uint8_t decalFlag;
    uint8_t poolNodeFlags; // model nodes: POOL_NODE_* (obpool.h)

    // Geometry. indices: 3 per triangle. faceNormals: 3 floats per triangle; faceRecords: three
    // outward edge normals (9 floats) per triangle; each with a transformed copy (...Xf).
    uint16_t vertexCount;
    uint16_t triangleCount;
    int32_t indexCount;
    uint16_t* indices;
    float* faceNormals;
    float* faceNormalsXf;
    float* faceRecords;
    float* faceRecordsXf;
    OB_VERTEX* baseVertices;
    OB_VERTEX* vertices;     // writable copy, made on demand
    OB_VERTEX* ownVertices;  // pre-lit list drawn as device vertex format 3
    int32_t ownVertexCount;

    // Drawing.
    ObMeshRecord* mesh;
    void* arrayMesh;
    int16_t materialIndex; // -1 none
    int16_t textureIndex;  // -1 none
    oglMaterial* material; // one reference held by the record

    // Callbacks.
    ObDrawHook drawHook;
    ObStateCallback stateCallback;
    ObTestCallback testCallback;
    ObMarkerCallback markerCallback;
    ObReleaseCallback releaseCallback;
    ObFrameCallback frameCallback;
    void* attachment;

    // Owners.
    void* user;
    POOL_OBJECT* model;   // pool model this is an instance of
    int32_t modelClass, modelType;
    OBJECT* modelRoot;    // root of the instance
    OBJECT* modelNode;    // the model node this was copied from
    physicsCollider* collider;
    physicsCollider* transformCollider;
    void* physicsOwner;
    uint32_t categoryBits;
    TreeInstance* tree;
    void* effectAnchor;
    void* owner;
    uint32_t startTime, updateTime; // game ms
    float spin[3];
    // An effect model node's size and roll about its facing axis (radians), set by its maker for
    // the effect that places it each frame; viewFlag marks a third-person fire point there.
    float effectScale, effectRoll;

    // Terrain link; stratId 0: no strategic object.
    int32_t cellX, cellY, stratId;

    // Bookkeeping of this module; never copied.
    uint32_t owned_;
    uint32_t walkMark_;
    uint8_t list_;
};

// ---------------------------------------------------------------- life cycle and lists

// A new record, zeroed apart from the table indices (-1), registered and at the end of the
// world list; null when memory runs out.
OBJECT* obNewWorldObject();
// A new registered world-list record with zeroed base vertices and index array for the counts;
// null for counts beyond 65535 or negative. The out form returns 1, or 0 and null.
OBJECT* obCreateMeshObject(const char* name, int vertexCount, int triangleCount);
int obCreateMesh(OBJECT** out, const char* name, int vertexCapacity, int triangleCapacity);
// A copy filed beside the original in its list, with null tree links: every field from the
// name on, OBJECT_DUPLICATE set, OBJECT2_SHAREDVERTS and OBJECT2_MESHRECORD clear; own copies
// of comment, vertex, index and face arrays and of the DOF_NODE (marked DOF_COPY); its own
// material reference; no collider, no vertex-buffer record, no tree. Null on failure.
OBJECT* obDuplicateObject(const OBJECT* object);
// Runs its release callback, leaves the scene's flagged list and its sound slots, destroys its
// collider, unregisters it, unlinks it from its list and its parent and frees what it owns now.
// Children are left alone (their parent link cleared); so is a head whose chain holds the
// object: delete chain members through their head's tree, or take them out of the chain first.
void obDeleteObject(OBJECT* object);
// obDeleteObject over the object, its chain and its subtree (never its own siblings).
void obDeleteTree(OBJECT* object);
// Registry of live records. Registering twice is harmless; null is ignored.
void obRegisterObject(OBJECT* object);
void obUnregisterObject(OBJECT* object);
bool obIsRegistered(const OBJECT* object);

// Unlinks and files the object in the pool list when flags2 has OBJECT2_POOL, else at the end
// of the world list. obRelinkObject is the same operation.
void obLinkObject(OBJECT* object);
void obRelinkObject(OBJECT* object);
// Takes the record out of its list (nothing when in none).
void obUnlink(OBJECT* object);
// Files node right after `after` in after's list; with after null, at the head of the world list.
void obListInsertAfter(OBJECT* after, OBJECT* node);
// Takes the object, its chain and its subtree out of the lists.
void obUnlinkTree(OBJECT* object);
// Puts member right behind head in head's chain, sets OBJECT_ATTACHED on it and recomputes the
// head's boundsCentre and box from the chain. 1, or 0 when either is missing, they are the
// same, or member already is a chain member or heads a chain of its own (a cycle or a loss).
int obAttachChain(OBJECT* head, OBJECT* member);

// First record of the world list, its length, and the same for the pool list; follow listNext.
OBJECT* obWorldList();
int obWorldCount();
OBJECT* obPoolList();
int obPoolCount();

// The record's own copy of the name (cut to OB_NAME_LEN - 1) and of the comment (null clears
// it); 0 when the object is null or memory runs out.
int obSetName(OBJECT* object, const char* name);
int obSetComment(OBJECT* object, const char* comment);

// ---------------------------------------------------------------- look-up and walks

// A visible (OBJECT_VISIBLE) record of exactly that name: pool list, world list, then every
// registered record. Null when none or name is null.
OBJECT* obFindByName(const char* name);
// The node of exactly that name: the root, then depth first through children and their
// siblings (not the root's siblings, not chains). Null when none.
OBJECT* obFindInTree(OBJECT* root, const char* name);
// The same, names compared ignoring case.
OBJECT* obFindInTreeNoCase(OBJECT* root, const char* name);
// From the object up through its parents: the first with a first word below OBJECT_GROUPING;
// null when the chain ends first or passes an unregistered record.
OBJECT* obFindRootObject(OBJECT* object);
// The pool-list record of that name ignoring case, or null.
OBJECT* obFindPoolObject(const char* name);

using ObNodeFunc = void (*)(OBJECT* node, void* user);
// Every node of the tree and the root's siblings, children before their parent. No chains.
void obForEachNode(OBJECT* root, ObNodeFunc func, void* user);
// Hands every node of the tree (chain and subtree) whose flags2 has OBJECT2_FLAGGED to the
// scene's flagged-object registry.
void obForEachFlaggedDraw(OBJECT* root);

// Set or clear bits over the object, its chain and its subtree (never its own siblings).
// Return 1, 0 for a null object.
int obSetFlagsTree(OBJECT* object, uint32_t bits);
int obClearFlagsTree(OBJECT* object, uint32_t bits);
int obSetFlags2Tree(OBJECT* object, uint32_t bits);
int obClearFlags2Tree(OBJECT* object, uint32_t bits);
inline int obSetFlags2Subtree(OBJECT* object, uint32_t bits) { return obSetFlags2Tree(object, bits); }
int obSetFlags3Tree(OBJECT* object, uint32_t bits);
int obClearFlags3Tree(OBJECT* object, uint32_t bits);

// ---------------------------------------------------------------- comment tags
// An empty tag, line or word never matches. Results point into the comment.

// A CR LF-separated line whose first word (up to a blank or control character) equals the tag
// over the word's own length, so a leading part of the tag matches too. *rest: the text after
// the word and its blanks.
bool obFindTagLine(const char** rest, const char* comment, const char* tag);
// A CR LF-separated line that begins with the whole tag. *line: the line's start.
bool obFindTagStart(const char** line, const char* comment, const char* tag);
// The same with lines separated by any control character.
bool obFindTagText(const char** line, const char* comment, const char* tag);

using ObTagFunc = void (*)(OBJECT* node, const char* line, void* user);
// The first node, children before the node and then its siblings, with a comment line
// (control-character separated) beginning with the tag; also written to *out when given.
OBJECT* obFindTaggedNode(OBJECT** out, OBJECT* tree, const char* tag);
// Calls func for every node of the tree and the root's siblings (children first) with a line
// beginning with the tag, once per node with its first such line. The number of nodes found.
int obForEachTagged(OBJECT* tree, const char* tag, void* user, ObTagFunc func);
// The same where a line matches when it equals the tag over the line's own length.
int obForEachTaggedSimple(OBJECT* tree, const char* tag, void* user, ObTagFunc func);

// ---------------------------------------------------------------- vertices and geometry

// A zeroed base array of vertexCount vertices unless OBJECT2_SHAREDVERTS is set or one exists.
// The base array afterwards (null when none).
OB_VERTEX* obAllocBaseVertices(OBJECT* object);
// A zeroed index array of 3 x triangleCount (indexCount set) unless one exists; the array
// afterwards (null when none).
uint16_t* obAllocIndices(OBJECT* object);
// Current vertices: the writable copy when present, else the base array; null when none.
OB_VERTEX* obGetVertexData(const OBJECT* object);
// Strided accessors. Return the vertex count, 0 (and out->data null) when there is no array.
// Base forms read the base array; plain forms the current one; writable forms make the
// writable copy from the base array on first use.
int obGetBaseVertices(const OBJECT* object, ObStrided* out);
int obGetBasePositions(const OBJECT* object, ObStrided* out);
int obGetBaseNormals(const OBJECT* object, ObStrided* out);
int obGetBaseColors(const OBJECT* object, ObStrided* out);
int obGetBaseTexCoords(const OBJECT* object, ObStrided* out);
int obGetBaseTexCoords2(const OBJECT* object, ObStrided* out);
int obGetVertices(const OBJECT* object, ObStrided* out);
int obGetNormals(const OBJECT* object, ObStrided* out);
int obGetTexCoords(const OBJECT* object, ObStrided* out);
int obGetWritableVertices(OBJECT* object, ObStrided* out);
int obGetWritableNormals(OBJECT* object, ObStrided* out);
int obGetWritableColors(OBJECT* object, ObStrided* out);
int obGetWritableTexCoords(OBJECT* object, ObStrided* out);
// Copies the base vertices over the writable copy when both exist; 1 then, else 0.
int obResetWritableVertices(OBJECT* object);
// The strided arrays of the current vertices; 0 and an empty descriptor when none.
int obGetVertexFormat(const OBJECT* object, ObVertexFormat* out);

// Box (boxMin and boxMax, and the node's own localMin and localMax), centre (boundsCentre and
// sphereCentre), box offsets and squared radius from the current vertices; non-zero on success,
// 0 (nothing written) without vertices.
int obComputeBounds(OBJECT* object);
// Combined bounds of the object and its chain members: centre, box (min, max), radius and
// squared radius (not worked out when radii is null). Non-zero on success, 0 when no member has
// vertices.
int obComputeChainBounds(const OBJECT* object, float centre[3], float box[2][3], float radii[2]);
// Face normals and outward edge normals of every triangle (base and transformed copies).
// Non-zero on success; 0 without triangles or with an index past the vertices.
int obComputeFaceNormals(OBJECT* object);
// Draw buffers of an object and its chain: the legacy and core draws read the objects' own
// arrays, so this only checks that every member has vertices. 0 for none or a member without.
int obCreateDrawBuffers(OBJECT* object);
// Copies the head's boundsCentre to every chain member; returns 1.
int obCopyCentreToChain(OBJECT* head);
// Plane (a, b, c, d), a x + b y + c z + d = 0, unit normal along (p1-p0) x (p2-p0). 0 and an all
// zero plane for collinear points.
int obPlaneFromPoints(const float p0[3], const float p1[3], const float p2[3], float plane[4]);
// Whether a collidable world object (only that one when given) lies on the segment; on a hit
// end becomes the hit point.
bool obSegmentTest(OBJECT* only, const float start[3], float end[3]);

// ---------------------------------------------------------------- model post-passes
// Run by the model reader over a freshly read tree (object, chain and subtree).

// Identical vertices (all 36 bytes) shared through the index array (made from the vertex order
// when there is none); OBJECT_INDEXED set. The number of vertices removed.
int obWeldVertices(OBJECT* root);
// Merges into the head every chain member that has no children and the same material index,
// texture index, OBJECT2_BLENDED and OBJECT2_HIDDEN bits, surface code and OBJECT_INDEXED bit;
// merged members are deleted. Never past 65535 vertices or triangles. The number merged.
int obMergeChainFaces(OBJECT* head);
// The rules of that merge, for a reader that joins faces as it makes them: whether an object is
// a triangle mesh that may take part, whether two objects draw alike, and the join itself (the
// head's arrays replaced by new[] arrays it then owns; false, nothing changed, for a head that
// shares its vertices).
bool obIsMergeableMesh(const OBJECT* object);
bool obSameMergeKey(const OBJECT* a, const OBJECT* b);
bool obReplaceMeshArrays(OBJECT* head, OB_VERTEX* vertices, int vertexCount, uint16_t* indices, int triangleCount);
// obMergeChainFaces on every node, and leaf mesh siblings without comment with the same key and
// matrix merged into the first of them. The number merged.
int obMergeCompatibleObjects(OBJECT* root);
// obMergeCompatibleObjects and then obWeldVertices, giving the same tree, with joined siblings
// welded as they are joined (their joined vertices never copied out). The number merged.
int obMergeAndWeld(OBJECT* root);
// obComputeBounds on every mesh node, leaving out subtrees whose comment contains "arbora".
int obComputeTreeBounds(OBJECT* root);
// Comment tags applied over the tagged node's tree: "nofiltering" OBJECT_NOFILTER,
// "blendadditive" OBJECT2_ADDITIVE, "capture" OBJECT3_CAPTURE, "nofire" OBJECT3_NOFIRE. The
// number of tags applied.
int obApplyTreeTags(OBJECT* node);
// Puts a level-of-detail node (named "<group>_lod") between each tree-model group (OBJECT_GROUP
// with OBJECT2_TREES) and its children unless its first child already is one. The number wrapped.
int obWrapArboraGroups(OBJECT* node);

// ---------------------------------------------------------------- object manager

// Start and end of each frame's object render statistics (begin clears the counters unless a
// count is pending; end accumulates).
void obRenderStatsBeginFrame();
void obRenderStatsEndFrame();
// Per-frame object manager update: runs the objects' frame callbacks; the drop-shadow result.
int obUpdateObjects();
// Per-frame update of the listed objects whose two low flag bits are set (legacy path only).
void obUpdateMarkedObjects();
// Frees the buffers held in the object code's named lookup tables.
void obFreeNamedTables();

// Empties the light table and starts the scene lists; logs "[obmainInit]". False stops the
// session start-up. (The world set-up, obwldInit, follows in the session start-up.)
bool obmainInit();
// Frees every object, model and light; logs "[obmainKill]".
void obmainKill();

enum ObRenderCall : int {
    OB_RC_DRAW_ARRAYS = 0,           // "glDrawArrays"
    OB_RC_DRAW_ARRAYS_INSTANCED,     // "glDrawArraysInstanced"
    OB_RC_DRAW_ELEMENTS,             // "glDrawElements"
    OB_RC_DRAW_ELEMENTS_INSTANCED,   // "glDrawElementsInstanced"
    OB_RC_DRAW_PIXELS,               // "glDrawPixels"
    OB_RC_DRAW_RANGE_ELEMENTS,       // "glDrawRangeElements"
    OB_RC_CALL_LISTS,                // "glCallLists"
    OB_RC_COUNT
};

struct ObRenderStats {
    uint64_t counters[OB_RC_COUNT];
};

// The statistics record, created on first use.
ObRenderStats* obGetRenderStats();
// Adds one to a counter; null records and unknown counters are ignored.
void obCountRenderCall(ObRenderStats* stats, int counter);
// Frees the record; nothing when it was never created. A later obGetRenderStats makes a new one.
void obFreeRenderStats();
