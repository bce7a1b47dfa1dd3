#pragma once
// The soldier's emotes from chat, the resupplies he receives and the resupply area that follows
// one. Names from chat and the server are copied bounded and only ever passed as values.
// Main thread only.
#include <cstdint>

struct Vehicle;

// An emote by name (the target handle is kept for the emotes that need one; none does yet).
void fpFPSStartEmote(const char* name, const char* target, int force);
// A resupply arrived from the named supplier (text: the server's wide text, may be null).
void fpFPSReceiveResupply(const char* supplier, const char16_t* text);
void fpFPSOnResupplyFromVehicle(const Vehicle* vehicle);
void fpFPSResupplySelf(const char* name);
// The resupply area check, at most every 200 ms (the player's vehicle when null).
void fpFPSCheckResupplyZone(Vehicle* own = nullptr);

// Where the resupply left the soldier (0, 0: none) and the area's state.
struct FPSResupplyState {
    float position[2];
    int32_t lastCheck;
    bool nearFlag;
};
FPSResupplyState& fpFPSResupply();

// What these tell the interface; replaceable by tests.
struct FPSEmoteWorld {
    // The interface's game event, with a text or none.
    void (*event)(int code, const char* text);
    // A chat line, finished (never a format).
    void (*chat)(uint32_t colour, const char* text);
    // The localised text of a key ("resupply.received"), or of a numeric key (10000 + entry).
    const char* (*localised)(const char* key);
    // Whether a tutorial runs.
    bool (*tutorial)();
};
FPSEmoteWorld& fpFPSEmoteWorld();
FPSEmoteWorld fpFPSDefaultEmoteWorld();
