#pragma once
// Water surfaces: their draw hooks queue them; the scene pass draws the queues after the opaque
// objects with the water programs, and reads back the per-frame bookkeeping (was water drawn,
// how near, at which height to mirror). Scenario water (coast, river, ocean) has materials of its
// own, named programs and on the coast a foam pass into a 256 x 256 target.
//
// Queues hold plain object pointers for one frame. Main thread only, GL context current.
#include <vector>

struct OBJECT;
class oglMaterial;

// Water-surface particles are emitted only while this is on (on at start-up).
// stand-in: the debug command that prints "Water Shaders %s" toggles it
extern bool waterShadersEnabled;

// Shader load: textures, the "WaterMaterial" and "WaterMaterialCloudy" entries and the ocean
// materials. False (and no material made) when the water texture can't be created.
bool waterInitMaterials();
// (Re)loads the water colour and normal textures (scenario folders in scenario mode).
void waterLoadTextures();
inline void waterReloadTextures() { waterLoadTextures(); }
void waterInitCoreMaterial();
// Frees the materials (shader shutdown).
void waterKillMaterials();

// Scenario water set-up for one geometry node: makes the kind's material with the program and
// sets the node's hook. Each call replaces the kind's previous material.
void waterInitCoast(OBJECT* object, const char* program);
void waterInitRiver(OBJECT* object, const char* program);
void waterInitDefault(OBJECT* object, const char* program);

// Hook set-up of terrain, plain and tracked water objects.
void waterSetTerrainHook(OBJECT* object);
void waterSetObjectHook(OBJECT* object);
void waterSetTrackHook(OBJECT* object);
// Terrain water tiles only queue: their surface is the sea, drawn with the rest of the queue.
inline void obSetWaterDrawer(OBJECT* object) { waterSetTerrainHook(object); }
// Scene-pass hooks; true: the object is queued or drawn.
bool waterQueueHook(OBJECT* object);
bool waterCoastHook(OBJECT* object);
bool waterRiverHook(OBJECT* object);
bool waterOceanHook(OBJECT* object);
bool waterObjectHook(OBJECT* object);
bool waterTrackHook(OBJECT* object);

// Legacy world pass: draws and empties the four queues. Core main pass: the water queue.
void waterDrawLists();
void waterDraw();
// Core batch: adds the surface's placement, or (flush) draws what the batch holds.
void waterBatchObject(OBJECT* object, bool flush);

// Per frame: queues emptied undrawn (main loop), bookkeeping reset (after the reflection pass),
// "time" uniforms (after rendering).
void waterClearLists();
void waterBeginFrame();
void waterUpdateTime();

// Water drawn and the nearest water depth below 800 (the previous frame's until waterBeginFrame).
bool waterIsReflectionVisible();
float waterGetReflectionHeight();
inline float waterGetSurfaceHeight() { return waterGetReflectionHeight(); }
bool waterWasDrawn();
float waterNearestDepth();

// For inspection.
oglMaterial* waterGetOceanMaterial();
oglMaterial* waterGetOceanShadowMaterial();
oglMaterial* waterGetCoastMaterial();
oglMaterial* waterGetRiverMaterial();
oglMaterial* waterGetOceanScenarioMaterial();
oglMaterial* waterGetCoastEffectMaterial();
int waterGetWaterTexture();
int waterGetLegacyMaterial(bool cloudy);
const std::vector<OBJECT*>& waterQueue();
const std::vector<float>& waterBatchRecords();
