#pragma once
// Trees. Main thread only.

// Per-frame lookup of the tree shaders.
void atfInitShaders();

// Loads the tree types; false stops the session start-up.
bool atfLoadForest();
void atfKillForest();
// Tells the vegetation whether the client is online.
void vegSetZoduve(int online);

struct OBJECT;
struct TreeInstance;
// Adds one tree of a type at a world position with an owning object (terrainLayer: a tree of
// the terrain's own layer). Until the tree runtime is built: counts the call, makes no tree.
TreeInstance* atfAddTreeInstance(int type, const float position[3], OBJECT* owner, bool terrainLayer);
// Calls made so far (tests).
int atfTreeInstanceCalls();
