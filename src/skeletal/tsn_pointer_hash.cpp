// Pointer hash: open addressing with linear probing over slots from the runtime's allocator.
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_pointer_hash"

namespace {
// kFree is zero so that a cleared slot array is an empty table. kGone marks a removed entry that
// probes must step over.
enum : uint8_t { kFree = 0, kUsed = 1, kGone = 2 };
struct Slot {
    uint64_t Key;
    uint64_t Value;
    uint8_t State;
};
constexpr uint64_t kInitialCapacity = 1024;

uint64_t mix(uint64_t key)
{
    // Callers index with the low bits only, so the shifts fold the high half of the key down into
    // them.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return key;
}
} // namespace

struct tsnPointerHash {
    Slot* Slots;
    uint64_t Capacity;  // power of two
    uint64_t Used;      // live entries
    uint64_t Taken;     // live and removed entries
};

namespace {
Slot* newSlots(uint64_t capacity)
{
    auto* slots = static_cast<Slot*>(TSN_ALLOCATE(8, capacity * sizeof(Slot), TesselAllocationUnknown));
    if (slots)
        std::memset(slots, 0, size_t(capacity * sizeof(Slot)));
    return slots;
}

// Fills a new table only: it makes no check for an equal key and leaves the counts to makeRoom.
void place(Slot* slots, uint64_t capacity, uint64_t key, uint64_t value)
{
    for (uint64_t i = mix(key) & (capacity - 1);; i = (i + 1) & (capacity - 1))
        if (slots[i].State != kUsed) {
            slots[i] = {key, value, kUsed};
            return;
        }
}

bool makeRoom(tsnPointerHash* map)
{
    // Removed slots count as load too, so some slots stay kFree and the probe loops end. With 1024
    // slots, the add that would make Taken 768 triggers a rebuild.
    if ((map->Taken + 1) * 4 < map->Capacity * 3)
        return true;
    // Doubles only when live entries fill about half; otherwise the same size is rebuilt to shed
    // kGone slots. Of 1024 slots, 512 live gives 1026 and grows to 2048, while 511 gives 1024 and
    // stays.
    uint64_t capacity = map->Used * 2 + 2 > map->Capacity ? map->Capacity * 2 : map->Capacity;
    Slot* slots = capacity <= (uint64_t(1) << 40) ? newSlots(capacity) : nullptr;
    if (!slots) {
        tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Hash, TSN_MODULE, __LINE__,
               "Out of space in pointer hash table");
        return false;
    }
    for (uint64_t i = 0; i < map->Capacity; ++i)
        if (map->Slots[i].State == kUsed)
            place(slots, capacity, map->Slots[i].Key, map->Slots[i].Value);
    TSN_DEALLOCATE(map->Slots);
    map->Slots = slots;
    map->Capacity = capacity;
    map->Taken = map->Used;
    return true;
}

Slot* lookup(const tsnPointerHash* map, uint64_t key)
{
    for (uint64_t i = mix(key) & (map->Capacity - 1);; i = (i + 1) & (map->Capacity - 1)) {
        Slot& s = map->Slots[i];
        if (s.State == kFree)
            return nullptr;
        if (s.State == kUsed && s.Key == key)
            return &s;
    }
}
} // namespace

tsnPointerHash* tsnNewPointerHash()
{
    auto* map = static_cast<tsnPointerHash*>(TSN_ALLOCATE(4, sizeof(tsnPointerHash), TesselAllocationUnknown));
    if (!map)
        return nullptr;
    map->Slots = newSlots(kInitialCapacity);
    if (!map->Slots) {
        TSN_DEALLOCATE(map);
        return nullptr;
    }
    map->Capacity = kInitialCapacity;
    map->Used = map->Taken = 0;
    return map;
}

void tsnFreePointerHash(tsnPointerHash* map)
{
    if (!map)
        return;
    TSN_DEALLOCATE(map->Slots);
    TSN_DEALLOCATE(map);
}

// Makes no search for an equal key, so the caller must know it is absent; tsnPointerHashSet does
// that check.
bool tsnPointerHashAdd(tsnPointerHash* map, uint64_t key, uint64_t value)
{
    if (!map) {
        TSN_PARAMETER_FAILED(Hash);
        return false;
    }
    if (!makeRoom(map))
        return false;
    for (uint64_t i = mix(key) & (map->Capacity - 1);; i = (i + 1) & (map->Capacity - 1)) {
        Slot& s = map->Slots[i];
        if (s.State != kUsed) {
            // A kGone slot being reused is already counted in Taken.
            if (s.State == kFree)
                ++map->Taken;
            s = {key, value, kUsed};
            ++map->Used;
            return true;
        }
    }
}

bool tsnPointerHashSet(tsnPointerHash* map, uint64_t key, uint64_t value)
{
    if (!map) {
        TSN_PARAMETER_FAILED(Hash);
        return false;
    }
    // An existing key is overwritten in place, which needs no room and can't fail.
    if (Slot* s = lookup(map, key)) {
        s->Value = value;
        return true;
    }
    return tsnPointerHashAdd(map, key, value);
}

bool tsnPointerHashFind(const tsnPointerHash* map, uint64_t key, uint64_t* value)
{
    const Slot* s = map ? lookup(map, key) : nullptr;
    // A miss or a null map stores 0, so only the return value tells it from a stored 0.
    if (value)
        *value = s ? s->Value : 0;
    return s != nullptr;
}

bool tsnPointerHashContains(const tsnPointerHash* map, uint64_t key)
{
    return map && lookup(map, key) != nullptr;
}

void tsnPointerHashRemove(tsnPointerHash* map, uint64_t key)
{
    if (!map)
        return;
    if (Slot* s = lookup(map, key)) {
        // Freeing the slot outright would cut the probe path to keys placed after it. Taken keeps
        // its count until a rebuild.
        s->State = kGone;
        --map->Used;
    }
}
