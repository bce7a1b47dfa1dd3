#pragma once
// Scene rendering passes: module start-up and render targets, the world passes of a frame,
// drawing of single world objects and of the render lists. Main thread only, GL context current
// for everything that draws.
#include <cstdint>

struct OBJECT;
class Texture2D;
class FrameBufferObject;

// ---------------------------------------------------------------- start-up and targets

// Object queues, multi-texture table, pass mask 1, no pass callbacks, the reflection and
// particle targets and (core path) the scene target. 1, or 0 when the table already exists
// (logged) or a step failed; a second call changes no target.
int scnInit();
// Releases the targets (scene and resolve targets too), the multi-texture table and the queues.
void scnKill();
// Each makes its target anew (releasing the old one); true.
bool scnCreateReflectionTarget();
bool scnCreateParticleTarget();
bool scnCreateSceneTarget();
// Follows a client-area resize: the scene target (and resolve target) get the new size.
void scnResizeSceneTarget(int width, int height);
// The colour textures of the fixed targets; not counted, null before scnInit and after scnKill.
Texture2D* scnGetReflectionTexture();
Texture2D* scnGetParticleTexture();
// The targets themselves (null when not made).
FrameBufferObject* scnGetReflectionTarget();
FrameBufferObject* scnGetParticleTarget();
FrameBufferObject* scnGetSceneTarget();
FrameBufferObject* scnGetResolveTarget();
// Binds the window's frame buffer again; a target whose single attachment holds no texture
// gets draw and read buffers back to GL_BACK.
void scnUnbindTarget(FrameBufferObject* target);
// Whether the device offers multisampled targets (decided and logged by scnInit).
bool scnIsMultisampled();

// ---------------------------------------------------------------- world passes

// Render-pass mask: 1 normal, 2 water reflection, 4 shadow map, 8 shadow receiving. A plain value.
enum : int { SCN_PASS_NORMAL = 1, SCN_PASS_REFLECTION = 2, SCN_PASS_SHADOW = 4, SCN_PASS_RECEIVE = 8 };
void scnSetRenderPass(int mask);
int scnGetRenderPass();
// bits AND mask non-zero.
bool scnIsRenderPass(int bits);

// A pass callback gets phase 1 before and 0 after its step; 0 ends the world pass.
using ScnPassCallback = int (*)(int phase);
// Stores the callback for kind 1-4. 0 for a null callback (nothing stored), else 1 (other kinds
// store nothing).
int scnSetPassCallback(ScnPassCallback callback, int kind);
ScnPassCallback scnGetPassCallback(int kind);

// Per frame before the projection: object queues and render lists.
void scnPrepareFrameLists();
// The legacy world pass; the light callbacks' result (1 when any returned non-zero).
int scnRenderWorld();
// The core world pass and its main pass into the scene target.
void scnRenderWorldCore();
void scnRenderMainCore();
// The particle systems into the particle target.
void scnRenderParticlesOffscreen();

// Material-table indices the passes resolve by name while they are -1.
enum ScnMaterialSlot : int {
    SCN_MAT_INTERIOR, SCN_MAT_TRANSGLAS, SCN_MAT_PROPCLEAR, SCN_MAT_PROPCLEAR_BLANK, SCN_MAT_PERSPEX,
    SCN_MAT_BLACKMATTE, SCN_MAT_COUNT
};
int scnGetMaterialIndex(ScnMaterialSlot slot);
// Resolves the indices still at -1 (the core path skips "prop clear ").
void scnResolveMaterials(bool withPropClearBlank);

// Steps of the neighbouring subsystems that the passes run. Each is announced here by name
// before it runs; a step whose subsystem isn't built yet only announces itself. For the
// queries among them (waterIsReflectionVisible, ShadowMap::isActive) the hook's answer counts
// while a hook is set, else the subsystem's own. Tests record the order of the passes through
// it. value: a count where the step has one.
using ScnStepHook = int (*)(const char* step, int value);
void scnSetStepHook(ScnStepHook hook);

// ---------------------------------------------------------------- entity drawing

// Primitive of an object's first flag word: GL_LINE_STRIP, GL_TRIANGLES, GL_TRIANGLE_FAN or GL_POINTS.
uint32_t scnPrimitiveOf(const OBJECT* object);
void scnRenderEntity(OBJECT* object, int texCoordSets);
int scnDrawEntityGeometry(OBJECT* object);
// Legacy draw with material and state caching; null empties the cache and resets the states.
void scnRenderEntityLegacy(OBJECT* object);
// Non-zero on success; an invalid pool part logs "Invalid VBOID\n" and draws nothing.
int scnDrawEntityGeometryLegacy(uint32_t primitive, OBJECT* object);
// Core path: vertex attributes 0-2 (3 and 4 for extra texture-coordinate sets), then the draw.
void scnDrawEntityCore(OBJECT* object, int texCoordSets);
// Core path only: the object's mesh drawn instances times.
void scnDrawEntityInstanced(OBJECT* object, int texCoordSets, int instances);
// One node with its per-object states and texture passes; 1 when every draw succeeded.
int scnRenderEntityImmediate(OBJECT* object);
// The legacy draw of one node: objDraw is scnRenderEntityImmediate (matrix, material, texture,
// then the geometry); objDrawGeometry draws the geometry, its multi-texture variant, the water
// layer of a water texture and an overlay. 1, or 0 when a draw was refused.
int objDraw(OBJECT* object);
int objDrawGeometry(OBJECT* object);
int scnDrawEntityVertices(uint32_t primitive, OBJECT* object);
void scnResetEntityStates();
void scnApplyEntityStates(const OBJECT* object);
void scnRestoreEntityStates(const OBJECT* object);
// Drawable nodes of the root's chain, then the subtree (legacy).
void scnRenderObjectTree(OBJECT* root);
// Shows or hides a node by its distance range; 0 on failure. centre may be null; *changed
// (optional) becomes 1 when the node's lists were brought up to date.
int scnUpdateLodVisibility(OBJECT* node, const float* centre, float radius, int* changed);
// Re-files a node, its chain, children and (withSiblings) following siblings; 1.
int scnRelinkTree(OBJECT* node, int withSiblings);
// Makes a material current (oglMaterial::apply), announced as the step "oglMaterial::apply".
class oglMaterial;
void scnApplyMaterial(oglMaterial* material);
// Forgets the draw cache (last material, last object).
void scnEmptyDrawCache();
// Held, the legacy geometry draws leave the vertex colours on between them (the caller draws
// nothing else in between); released, they are off again where a draw left them on.
void scnHoldVertexColours(bool hold);

// ---------------------------------------------------------------- render-list drawing

void scnRenderOpaque();
void scnRenderMultiTextured();
void scnRenderTranslucent();
void scnRenderNearOpaque();
void scnRenderNearTranslucent();
void scnRenderObjects();
void scnRenderMultiTexturedCore();
void scnRenderTranslucentCore();
void scnRenderNearObjects();
void scnRenderShadowCasters();
// Draws the receivers of the shadow maps over the lit opaque objects (legacy path).
void scnRenderShadowReceivers();

// One instance record in "dynamicglobal": rotation quaternion (x, y, z, w) of the world matrix,
// then its translation and alpha reference / 255.
struct ScnInstanceRecord {
    float rotation[4];
    float translation[3];
    float alpha;
};
static_assert(sizeof(ScnInstanceRecord) == 32);
constexpr int SCN_MAX_INSTANCES = 1000;
// Adds the object to the batch (flush false) or draws and empties it (flush true). A full batch
// is drawn at once. A batch never mixes meshes: adding an object of another mesh draws the
// batch first.
void scnRenderInstanceBatch(OBJECT* object, bool flush);
// The batch bytes waiting to be drawn.
const ScnInstanceRecord* scnGetInstanceBatch(int* count);
void scnFillInstanceRecord(const OBJECT* object, ScnInstanceRecord* out);

// ---------------------------------------------------------------- other parts of the scene

// Draws the other vehicles' markers (kind-2 pass callback of the frame).
void scnDrawVehicleMarkers();
// Per-frame drop-shadow update; its result is the object manager's frame result.
int scnUpdateDropShadows();
// Registry of objects whose second flag word has its top bit: entered by the object tree walks,
// left when the object is released. Least behaviour: a set keyed by the object.
void scnRegisterFlaggedObject(OBJECT* object);
void scnReleaseFlaggedObject(OBJECT* object);
bool scnIsFlaggedObject(const OBJECT* object);
