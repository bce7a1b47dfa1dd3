#pragma once
// Visual-damage records: one per person, air, ground or sea vehicle, from a fixed pool of 256 on a
// free list and an active list. A vehicle names its record by id (pool index + 1) in
// `Vehicle::visDamageId`; 0 is none. Main thread only.
#include <cstdint>

struct Vehicle;

constexpr int VISDAM_RECORDS = 256;
constexpr int VISDAM_EFFECTS = 4; // fire, smoke, wake, screw
constexpr int VISDAM_SOUNDS = 4;

struct VisDamageRecord {
    VisDamageRecord* next; // null while in neither list
    VisDamageRecord* prev;
    uint16_t index; // place in the pool, kept through every clearing
    // Damage state of the effects; all zero in a cleared record.
    int32_t effects[VISDAM_EFFECTS]; // effect-instance handles
    int32_t sounds[VISDAM_SOUNDS];   // sound-slot ids
    int32_t sinkStart;
    int32_t sinkDuration;
    float sinkRate;
    uint8_t flags;
    Vehicle* vehicle; // owner; null while free
    uint8_t done;
};

// Makes the pool with every record free in index order. Returns 0 when it can't.
int visdamInit();
// Frees the pool; ids given out before are invalid afterwards.
void visdamKill();
// The first free record, unlinked; when none is free the oldest active record is reclaimed first
// (its effects and sounds stopped, its former owner's id zeroed). Returns 0 when none is left.
int visdamTakeFreeRecord(VisDamageRecord** place);
// Gives a new vehicle of category 2 to 5 a record and writes its id into `id`. Returns 0 for a
// missing vehicle or type, else 1 (also when no record is given; `id` then keeps its value).
int32_t visdamCreateVehicleRecord(Vehicle* vehicle, int32_t* id);
// Stops the record's effects and returns it to the back of the free list. Returns 0 for an id
// outside 1 to 256, without a pool, or when the record is not `owner`'s.
int visdamReleaseRecord(int32_t id, const Vehicle* owner);
// The record of an id 1 to 256 while the pool exists, else null.
VisDamageRecord* visdamGetRecord(int32_t id);
// Stops the effect instances of record id when its vehicle is a sea vehicle (a ship whose engine
// stopped leaves no wake); nothing for any other id.
void visdamStopShipEffects(int32_t id);

// Switches a named damage or effect part of the vehicle ("tankfire", "fuelleak1", "enginefire1",
// "exhaust1", "wingtipvortexleft" ...). Null vehicle or name: nothing.
void visdamSetPartStateByName(Vehicle* vehicle, const char* part, int on);
// The part's last state (0 when never set).
int visdamPartState(const Vehicle* vehicle, const char* part);
// Whether visual damage effects are shown at all.
bool visdamEffectsOn();
// The moving and braking sounds of a ground vehicle's sound row, on or off.
void visdamSetMovingSounds(Vehicle* vehicle, int on);
void visdamSetBrakingSounds(Vehicle* vehicle, int on);
// Lets a hulk sink out of sight over ms milliseconds at rate metres per millisecond.
void visdamHulkSink(int32_t id, uint32_t ms, double rate);
