#pragma once
// Effect groups spawned by name. Until the particle effects are built the spawn makes no group
// (null) and leaves one journal line. Main thread only.
#include "core/vec.h"

#include <cstdint>

struct OBJECT;
struct TransformEffect;
struct tslAnimTrooper;

// An effect group of the named effect along direction, for ms milliseconds; null when none.
TransformEffect* fxSpawnEffect(const char* name, const Vec3f& direction, uint32_t ms, OBJECT* object);
void fxSetEffectState(TransformEffect* group, int state);
void fxSetEffectPosition(TransformEffect* group, const float matrix[16]);
void fxSetEffectFlags(TransformEffect* group, uint32_t bits);
// Marks the group finished; it ends by itself.
void fxFinishEffect(TransformEffect* group);
// Places a decal of a kind and size at a render-frame point with its normal, on an object.
// stand-in: the decals replace this (one journal line).
void fxAddDecal(const float position[3], const float normal[3], float size, int kind, OBJECT* object);
// "trooperwatertrail" on a soldier's world object, active while the trooper swims; null when none.
// stand-in: the particle effects replace this (the spawn's journal line only).
TransformEffect* fxStartTrooperWaterTrail(tslAnimTrooper* trooper, OBJECT* object);
