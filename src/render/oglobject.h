#pragma once
// Normal-map and specular-map materials of world objects, and the first-person normal-mapped
// meshes.
//
// Model instancing gives such objects a draw hook that queues them; the scene pass draws each
// queue once per frame with one program ("normalmap" or "specularmap"), on the core GL path
// instanced by up to kOglInstanceBatch objects whose placements go to the "dynamicglobal"
// buffer texture. Queues and batches hold plain object pointers for one frame only: the main
// loop empties them before each frame's world passes. Main thread only, GL context current.
#include <cstdint>
#include <vector>

struct OBJECT;
struct tslMesh;
struct tslSharedMesh;
struct tslMeshGroup;
class oglMaterial;

constexpr int kOglInstanceBatch = 1000;
// Texture unit of the shadow map while queued objects receive shadows.
constexpr int kOglNormalShadowUnit = 3;
// Texture unit of "dynamicglobal" for the instanced normal-map and specular-map programs.
constexpr int kOglInstanceUnit = 5;

// Shader load: the shared shadow materials ("normalmapshadow", "specularmapshadow", "scale" =
// 1 / shadow-map size) on the legacy GL path; nothing on the core path. Always true.
bool oglInitNormalMapMaterial();
bool oglInitSpecularMapMaterial();
oglMaterial* oglGetNormalMapShadowMaterial();
oglMaterial* oglGetSpecularMapShadowMaterial();
// Drops the shared materials (shader shutdown).
void oglKillNormalMapMaterials();

// Model instancing: an object with the normal-map (specular-map) flag, a valid texture and a
// legacy material that isn't interior lighting gets its hook; the flag is cleared instead when
// the program doesn't exist.
void oglSetupNormalMapObject(OBJECT* object);
void oglSetupSpecularMapObject(OBJECT* object);
// Scene-pass hooks: queue the object, or draw it at once. Always true.
bool oglNormalMapObjectHook(OBJECT* object);
bool oglSpecularMapObjectHook(OBJECT* object);
bool oglNormalMapObjectHookCore(OBJECT* object);
bool oglSpecularMapObjectHookCore(OBJECT* object);
// Draw and empty a queue (legacy world pass; core passes instanced).
void oglDrawNormalMapList();
void oglDrawSpecularMapList();
void oglDrawNormalMapListCore();
void oglDrawSpecularMapListCore();
// Add the object's placement to the batch, or (flush) draw what the batch holds with the
// object's geometry and material.
void oglBatchNormalMapObject(OBJECT* object, bool flush);
void oglBatchSpecularMapObject(OBJECT* object, bool flush);
// Empty the queues undrawn (main loop, before the world passes).
void oglClearNormalMapList();
void oglClearSpecularMapList();
// Queue contents and the batch's records (two four-float records an object) for inspection.
const std::vector<OBJECT*>& oglNormalMapQueue();
const std::vector<OBJECT*>& oglSpecularMapQueue();
const std::vector<float>& oglNormalMapBatchRecords();
int oglNormalMapBatchCount();

// First-person meshes: hook set-up at model load, and the per-group draw.
void oglSetupFpsNormalMesh(tslSharedMesh* mesh);
bool oglFpsNormalMeshHook(tslMesh* instance, const uint16_t* indices, int vertexCount,
                          const tslMeshGroup* group);
oglMaterial* oglGetFpsNormalMaterial();
void oglKillFpsNormalMaterial();

// A world object's mesh: its ready vertex-array mesh (vbomesh.h) when it has one, else from its
// vertices, with the tangent-space arrays its mesh record marks
// (format bits 0x40, 0x80, 0x100: tangent, binormal, normal at attributes 6, 7 and 15, read from
// the record's data as nine floats a vertex). Indexed triangles; nothing without vertices.
void vboObjectDraw(OBJECT* object);
// The same drawn instances times (core GL path).
void vboObjectDrawInstanced(OBJECT* object, int instances);
