#pragma once
// Server-tracked objects: world things whose existence the game server keeps for everyone in
// the area, each registered under its STO id. Received records create, replace and remove them
// (205/244); the per-frame damage queue goes to the chat host (205/245). Ages, lifetimes and
// show delays run on the transport clock (nurlClock64). Main thread only.
#include "net/chatrec.h"
#include "net/envelope.h"

#include <cstdint>
#include <string>

struct ACTION_OBJECT;
struct OBJECT;
struct trnObjectEntry;

// Type codes as they travel (4 bits).
enum : uint16_t {
    STO_REMOVE = 0,
    STO_VEHICLE = 1,
    STO_ORDNANCE = 2,
    STO_HULK = 3,
    STO_SMOKE = 4,
    STO_PLAYER_PLACED = 6,
    STO_MOBILE_SPAWN = 7,
    STO_BAILOUT = 8,
};

// Record flags, computed when packing.
enum : uint32_t {
    STO_FLAG_WIDE_ID = 0x01,    // id >= 0x1000000: 32 bits, else 24
    STO_FLAG_WIDE_CLASS = 0x02, // classId >= 256: 32 bits, else 8
    STO_FLAG_EXTRA = 0x04,      // extra present
    STO_FLAG_WIDE_EXTRA = 0x08, // extra >= 0x10000: 32 bits, else 16
    STO_FLAG_LIFETIME = 0x10,   // life and age25 present
    STO_FLAG_WIDE_LIFE = 0x20,  // life >= 4096: 24 bits, else 12
    STO_FLAG_WIDE_AGE = 0x40,   // age25 >= 4096: 24 bits, else 12
};

// Record layout (MSB first at the stream's bit offset):
//   type 4 | flags 8 | id 24/32 | classId 8/32 | [extra 16/32] | [life 12/24 | age25 12/24] |
//   orientation 3 x float raw 32 | position x, y double raw 64, z float raw 32 | vehicleId 64
// life and age25 count 25 ms units (rounded up and (age + 1) / 25).
class ServerTrackedObject {
public:
    ServerTrackedObject();
    virtual ~ServerTrackedObject();
    ServerTrackedObject(const ServerTrackedObject&) = delete;
    ServerTrackedObject& operator=(const ServerTrackedObject&) = delete;

    // Mode 1 packs, 0 unpacks (the object becomes inactive, created and lifetime are set from
    // the record). Advances a->bitOffset; returns it, or -22 once a field failed.
    virtual int32_t serialize(int mode, ACTION_OBJECT* a);
    // Sends the object on connection t as 205/244: nurlSend's result (-22 before installing).
    virtual int sendUpdate(int t);
    // Adds a value (damage) to the damage queue under this object's id: whether it was taken.
    virtual bool queueValue(int64_t value);
    virtual bool isExpired() const;
    // False when already active (or, for the kinds that place something, when that fails).
    virtual bool activate();
    virtual void deactivate();
    virtual bool isActive() const { return active != 0; }

    // now - created on the transport clock; 0 when created is 0 (and never below 0).
    uint64_t age() const;

    int32_t version = 1;
    double position[3] = {};
    float orientation[3] = {};
    uint64_t created = 0;
    uint32_t id = 0;
    uint16_t type = 0;
    uint32_t classId = 0;
    uint32_t extra = 0;
    uint32_t lifetime = 0; // ms; 0: no limit
    uint64_t vehicleId = 0;
    uint8_t removable = 1;
    uint8_t active = 0;
};

// Vehicle kinds: each active one stands for a listed vehicle with a vehicle id of its own
// (-1000, -1001, ... in activation order) and an ident of minus the object's id. A hulk's vehicle
// is made later (one per 500 ms); a bail-out object's paratrooper falls to the ground.
class VehicleSTO : public ServerTrackedObject {
public:
    VehicleSTO() { type = STO_VEHICLE; }
    bool queueValue(int64_t value) override;
    bool activate() override;
    void deactivate() override;
    virtual void createVehicle();
    // The listed vehicle of the object's vehicle id, or null.
    struct Vehicle* getVehicle() const;
    // The next vehicle id starts again at -1000 (a new session).
    static void resetIdCounter();

    uint64_t word = 0;
    std::string name = "UMS";
    void* vehicle = nullptr; // the vehicle record, null until activated
    struct Vehicle* GetVehicle() const { return static_cast<struct Vehicle*>(vehicle); }
};

class HulkSTO : public VehicleSTO {
public:
    HulkSTO() { type = STO_HULK; }
    bool activate() override;
    void deactivate() override;
};

class BailoutSTO : public VehicleSTO {
public:
    BailoutSTO() { type = STO_BAILOUT; }
    ~BailoutSTO() override;
    bool queueValue(int64_t) override { return false; }
    bool activate() override;
};

class OrdnanceSTO : public ServerTrackedObject {
public:
    OrdnanceSTO() { type = STO_ORDNANCE; }
    bool activate() override;
    void deactivate() override;
    float launchTime = 0; // seconds of the game clock
};

class SmokeSTO : public ServerTrackedObject {
public:
    SmokeSTO() { type = STO_SMOKE; }
    ~SmokeSTO() override;
    bool activate() override;
    void deactivate() override;

    void* effect = nullptr; // effect group
    int popSlot = 0;
    int fizzSlot = 0;
};

// Terrain kinds: an object placed into the terrain from a model.
class TerrainSTO : public ServerTrackedObject {
public:
    // As the scenario manager makes one: created now, id 0, no lifetime, show delay 20000 ms.
    TerrainSTO(const char* model, const double pos[3], const float orient[3], uint16_t typeCode);
    ~TerrainSTO() override;
    bool queueValue(int64_t value) override;
    bool activate() override;
    void deactivate() override;
    virtual void queueDestroyed() { queueValue(-1); }
    virtual void queueTouched() { queueValue(0); }
    virtual bool place();
    virtual void onPlaced() {}
    virtual void linkPlaced();
    // True offline or while a scenario runs; otherwise once age >= show delay.
    virtual bool isReady() const;
    virtual std::string modelName() const { return model; }

    // Toggles the damage state of every terrain entry of the placed model and its damage
    // variants ("<model>_<n>"); hands a placement value to the same entries.
    void ToggleDamageStates();
    void SetPlacementValue(int value);

    float scale[3] = {};
    std::string model;
    uint32_t showDelay = 20000;
    OBJECT* placed = nullptr;
    int32_t placementValue = 0;

protected:
    TerrainSTO() = default;
};

// Player-placed objects: classId carries the player-placed object specification number
// ("ppo.xml"), extra the owner country. The model is the specification's (or model when set).
// An object whose specification or model is unknown here is tracked without a model (logged
// once), so one unknown record never stops the rest of an update. Placed, it shows its owner's
// flag and joins the terrain objects (entry owner country, sto); it leaves them when it goes.
class PlayerPlacedSTO : public TerrainSTO {
public:
    PlayerPlacedSTO()
    {
        type = STO_PLAYER_PLACED;
        showDelay = 0;
    }
    // Made locally (tutorial, spawn preview): created now, id 0 (stoRegister gives one).
    PlayerPlacedSTO(int specNumber, int country, const double pos[3], const float orient[3]);
    bool queueValue(int64_t value) override;
    void deactivate() override;
    bool place() override;
    void onPlaced() override;
    void linkPlaced() override;
    std::string modelName() const override;

    int specNumber() const { return int(classId); }
    int country() const { return int(extra); }
};

class MobileSpawnSTO : public PlayerPlacedSTO {
public:
    MobileSpawnSTO()
    {
        type = STO_MOBILE_SPAWN;
        showDelay = 20000;
    }
    MobileSpawnSTO(int specNumber, int country, const double pos[3], const float orient[3])
        : PlayerPlacedSTO(specNumber, country, pos, orient)
    {
        type = STO_MOBILE_SPAWN;
        showDelay = 20000;
    }
};

// Reads (mode 0) or writes (mode 1) the 4-bit type code at bitOffset without moving it:
// the offset after the code, or negative when it doesn't fit.
int32_t stoPeekType(int mode, uint8_t* buffer, int32_t bitOffset, uint16_t* type);
// Reads one record of type code from the stream: true when the record was consumed (made,
// replaced, removed, dropped as a duplicate or as the own bail-out), false when the caller
// must stop reading (unknown code, a vehicle record without own vehicle, a short record).
bool stoCreate(uint16_t type, ACTION_OBJECT* stream);
// 0 registered (an id of 0 gets the next local id), 1 an object with that id exists (not
// activated; the caller deletes it), -1 activation failed (the caller deletes it).
int stoRegister(ServerTrackedObject* object);
// Deactivates (when active) and deletes one object; logs an unknown id.
void stoRemove(uint32_t id);
ServerTrackedObject* stoFind(uint32_t id);
// Removes every removable expired object; each frame and at the own vehicle's reset.
void stoRemoveExpired();
// Removes every object.
void stoRemoveAll();
size_t stoCount();
// The predicate for each object in id order: true at the first that returns true.
bool stoForEach(bool (*predicate)(ServerTrackedObject*, void*), void* argument);
void stoForAll(void (*function)(ServerTrackedObject*));

// The damage queue: sent as an array of StoDamage, at most 522 bytes a message.
using StoDamageQueue = nurl_network_array<StoDamage>;
StoDamageQueue& stoDamageQueue();
// Sends the queue on the chat host connection (205/245) and empties it, sent or not.
void stoFlushDamageQueue();

// Registers 205/<method> for 244 (send: one object; receive: the STO list) or 245 (send: the
// damage queue). Other methods: nothing. The class must be selected. Throws as the transport's
// registration does.
void stoMakeCallback(int method);
// The 205/244 receiver: count 8, then records until one is refused; -22 for a count of 0 or a
// count past the payload.
int stoReceiveUpdates(ACTION_OBJECT* a);

// A position of three doubles: x and y as their raw 64 bits, z as a 32-bit float's raw bits.
// Mode 1 packs, 0 unpacks (z back to a double); at a->bitOffset, which it advances and returns.
int32_t stoPackPosition(int mode, ACTION_OBJECT* a, double position[3]);
// Three floats, each as its raw 32 bits.
int32_t stoPackVector3(int mode, ACTION_OBJECT* a, float vector[3]);

// Per frame, for each terrain object: the air-raid siren of a town under heavy enemy air.
void stoUpdateAirRaidSiren(trnObjectEntry* entry, int shownModel);
// Marks the object's tree as carrying a country flag and shows the flag node of country
// ("uk_flag" 1, "us_flag" 2, "fr_flag" 3, "de_flag" 4), hiding the others. Null: nothing.
void stoShowCountryFlag(OBJECT* object, int country);
// Shows a placed terrain object destroyed (or whole again): the damage state of its parts flips.
inline void stoFlipDamageState(TerrainSTO* object)
{
    if (object)
        object->ToggleDamageStates();
}
// The owner country of a placed terrain object: kept in extra, and its flag shows that country.
void stoSetCountry(ServerTrackedObject* object, int country);
