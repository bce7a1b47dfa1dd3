#pragma once
// Module state and helpers shared by the scene's files only.
#include "render/scn.h"
#include "render/scn_multitex.h"

#include <cstdint>

class oglMaterial;
class oglVertexBuffer;

// Announces a step to the step hook; the hook's answer (0 without one).
int scnStep(const char* step, int value = 0);
bool scnHasStepHook();

// Draw cache: the material applied last and the object drawn last.
struct ScnDrawCache {
    oglMaterial* material = nullptr;
    const OBJECT* object = nullptr;
};
extern ScnDrawCache scnCache;

// Core-path object draws: the current program lights the object as the legacy path would (on for
// a node with both lit bits, off otherwise) while in scope, then takes the device's switch again.
class ScnCoreLighting {
public:
    explicit ScnCoreLighting(const OBJECT* object);
    ~ScnCoreLighting();
    ScnCoreLighting(const ScnCoreLighting&) = delete;
    ScnCoreLighting& operator=(const ScnCoreLighting&) = delete;

private:
    bool core_;
};

// A scene started again reports a missing pass target once more.
void scnForgetMissingTargets();

// The pool model's vertex buffer when it holds the object's geometry as the object draws it (the
// object reads its model node's base arrays, has no writable copy and a mesh record), with the
// part id of the record in *part (-1 for a record without a part); else null.
oglVertexBuffer* scnPoolBufferOf(const OBJECT* object, int* part);

// Device defaults the passes restore.
uint32_t scnDefaultDepthWrites();
uint32_t scnDefaultDepthFunc();
uint32_t scnDefaultDestBlend();
// Material-table index for objects with a negative one.
int scnDefaultMaterialIndex();

// Interior-light substitution of an object: true when the material was given the "interior"
// index (the caller puts the object's own index back after drawing).
bool scnSubstituteInterior(OBJECT* object);
// The material's legacy index for the object: its own, or the default when negative.
void scnAssignMaterialIndex(OBJECT* object);
// The alpha-test rule of the opaque loops; *current follows the object's reference.
void scnApplyAlphaRule(const OBJECT* object, int* current);
// Loads the object's world matrix into the device.
void scnSetWorldMatrixOf(const OBJECT* object);
void scnSetIdentityWorld();

// Places the square of the setting VY7_SCENE_OBJECT (whole-program tests) on the first call;
// null on later calls and without the setting.
OBJECT* scnPlaceSettingObject();
