#pragma once
// Shadow-receiving passes of the legacy path: surfaces already drawn are drawn again with a depth
// test of equal and multiplicative blending while the shadow map's receiving program darkens
// what lies in shadow. "app.shadowreceivers" chooses the kinds of surface: 0x2 structures,
// 0x4 vehicles, 0x10 the late (near) pass, 0x20 character models. Main thread only.
#include <map>
#include <vector>

struct OBJECT;

enum : int {
    SCN_RECEIVE_STRUCTURES = 0x2,
    SCN_RECEIVE_VEHICLES = 0x4,
    SCN_RECEIVE_LATE = 0x10,
    SCN_RECEIVE_CHARACTERS = 0x20,
};
constexpr float SCN_RECEIVE_DISTANCE = 800.0f;

// The shadow map's and the character models' side of receiving. Until the shadow map offers
// them the defaults stand in: no begin step, ShadowMap::endReceive, every object and point
// covered, no late queue; the characters are drawn by tslAnimUpdateCorpses.
struct ScnReceiverHooks {
    void (*beginReceive)();
    void (*endReceive)(int unit);
    bool (*bindForObject)(OBJECT* object);
    bool (*selectCascade)(const float point[3]);
    // The fourth object queue of the frame (the near objects the late pass may darken).
    std::vector<OBJECT*> (*lateQueue)();
    // The character models, drawn again under the receiving state (their own pass test).
    bool (*drawCharacters)();
};
// Null restores the defaults.
void scnSetReceiverHooks(const ScnReceiverHooks* hooks);

// Terrain-object receivers of the frame, copied in by the terrain drawing: triangle vertex lists
// (three floats a vertex) and the object that places each list, by receiver id.
void scnSetTerrainReceivers(const std::map<int, std::vector<float>>& lists, const std::map<int, OBJECT*>& objects);
// The same, handing the lists over without a copy: the caller gets the ones held before.
void scnSwapTerrainReceivers(std::map<int, std::vector<float>>& lists, std::map<int, OBJECT*>& objects);
// The copies the pass reads (for checks).
const std::map<int, std::vector<float>>& scnGetTerrainReceiverLists();
const std::map<int, OBJECT*>& scnGetTerrainReceiverObjects();

// Whether an object of the render lists receives in the main pass under the preference value.
bool scnIsShadowReceiver(const OBJECT* object, int receivers);

// The main receiving pass (after the character models) and the late one (inside the near pass).
// Nothing in scenario mode.
void scnRenderShadowReceivers();
void scnRenderLateShadowReceivers();
