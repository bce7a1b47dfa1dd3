#pragma once
// Shared state of the trooper animation's files.
#include "character/tsl_local.h"

struct OBJECT;
struct tslAnimTrooper;

// The trooper level-of-detail scale; the per-frame update computes it (0 until then).
float tslAnimLodScale();
void tslAnimSetLodScale(float scale);
// The process-wide level-of-detail factor (1 by default); nothing in the client changes it.
float tslAnimLodGlobalFactor();
void tslAnimSetLodGlobalFactor(float factor);
// The level-of-detail product: the integer part of "app.inflodmod" times the global factor.
float tslAnimLodProduct();
// The world object's draw hook: the trooper draws everything itself (true).
bool tslAnimDrawTrooperHook(OBJECT* object);
// The material slots the trooper drawing looked up are looked up again (a new material list).
void tslAnimForgetMaterials();
// Shutdown: the per-frame ray query, its rays and records, and the corpses with their pool.
void tslAnimFreeRays();
// Rays placed by the last run of the per-frame update (tests and benchmarks).
int tslAnimRaysInUse();
void tslAnimFreeCorpsePool();
