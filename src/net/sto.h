#pragma once
// Server-tracked objects. Main thread only.
#include <cstdint>

struct ACTION_OBJECT;

// Registers the server-tracked objects' method of class 205 (244 the objects, 245 the damage
// queue) at its place in the chat host's installer.
void stoMakeCallback(int method);

// Removes every server-tracked object.
void stoRemoveAll();

// A position of three doubles: x and y as their raw 64 bits, z as a 32-bit float's raw bits.
// Mode 1 packs, 0 unpacks (z back to a double); at a->bitOffset, which it advances and returns.
int32_t stoPackPosition(int mode, ACTION_OBJECT* a, double position[3]);
// Three floats, each as its raw 32 bits.
int32_t stoPackVector3(int mode, ACTION_OBJECT* a, float vector[3]);

struct trnObjectEntry;
// Per frame, for each terrain object: the air-raid siren of a building follows the model it
// shows. Until the server-tracked objects are built: one journal line per call.
void stoUpdateAirRaidSiren(trnObjectEntry* entry, int shownModel);
// Shows the owner's country flag on a placed object's flag node. Journal line until built.
void stoShowCountryFlag(struct OBJECT* object, int country);
