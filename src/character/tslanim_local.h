#pragma once
// Shared state of the trooper animation's files.
#include "character/tsl_local.h"

struct tslAnimTrooper;

// The trooper level-of-detail scale; the per-frame update computes it (0 until then).
float tslAnimLodScale();
void tslAnimSetLodScale(float scale);
// stand-in: the shell's global level-of-detail factor replaces this (1 by default).
float tslAnimLodGlobalFactor();
void tslAnimSetLodGlobalFactor(float factor);
// The level-of-detail product: the integer part of "app.inflodmod" times the global factor.
float tslAnimLodProduct();
