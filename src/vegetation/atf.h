#pragma once
// Trees. Main thread only.

// Every frame: after a forest load, the billboard program constants (and once the tree ray query).
void atfInitShaders();
// The next atfInitShaders sets the billboard constants again (after a forest load).
void atfMarkShadersForSetup();

// Releases every loaded slot's trees and the scenario's, loads the wind and the tree types
// again (start-up, season and scenario terrain changes); true.
bool atfLoadForest();
void atfKillForest();
// Tells the vegetation whether the client is online.
void vegSetZoduve(int online);

// Legacy path: the visible trees of the pass (reflection, after the shadow receivers, the
// single shadow map); the culling runs here when the view changed.
void atfDrawTrees();
// Core path: the culled trees in instance batches, billboards in every pass but reflections.
void atfDrawTreesCore();
// A shadow cascade's tree casters: the horizontal billboards, once a culling run; true when drawn.
bool atfDrawShadowBillboards();

// Flagged world objects and their grass: a placement request keyed by the object (the type
// named by the object's model, the value its maximum draw distance, data an optional terrain
// object whose collision space must exist first), then the patch placed for it. Adding a key
// again replaces its request; removal drops request and patch.
struct OBJECT;
void atfRegistryAdd(const char* name, const void* key, int value, void* data, OBJECT* object);
void atfRegistryRemove(const void* key);
bool atfRegistryHas(const void* key);
void atfRegistryClear();

