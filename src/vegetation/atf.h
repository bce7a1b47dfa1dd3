#pragma once
// Trees. Main thread only.

// Per-frame lookup of the tree shaders.
void atfInitShaders();
// The next atfInitShaders sets the billboard constants again (after a forest load).
void atfMarkShadersForSetup();

// Releases every loaded slot's trees and the scenario's, loads the wind and the tree types
// again (start-up, season and scenario terrain changes); true.
bool atfLoadForest();
void atfKillForest();
// Tells the vegetation whether the client is online.
void vegSetZoduve(int online);

// Tree shadows of the bound tile pass (alpha test on with reference 84, lighting and blending
// off, restored after); true when a tree was drawn. Least behaviour: no tree is drawn.
bool atfDrawTreeShadows();
// The visible trees (the single shadow map draws them). Least behaviour: nothing.
void atfDrawTrees();

// The registry of flagged world objects (entries keyed by the object; least behaviour: kept
// until removed, turned into nothing else). Adding a key again replaces its entry.
struct OBJECT;
void atfRegistryAdd(const char* name, const void* key, int value, void* data, OBJECT* object);
void atfRegistryRemove(const void* key);
bool atfRegistryHas(const void* key);
void atfRegistryClear();
