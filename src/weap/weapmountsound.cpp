// Weapon-mount sounds over the sound slots.
#include "weap/weapmountsound.h"

#include "sound/sndslot.h"

namespace {
// Gives 0 for an empty name, no slot to be had or a refused start, so callers can store the result
// straight into their slot variable.
int start(const char* name, int priority, int kind, OBJECT* object, const double offset[3])
{
    if (!name || !name[0])
        return 0;
    const int id = sndSlotAlloc();
    if (id < 0)
        return 0;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, kind);
    sndSlotSetPriority(id, priority);
    sndSlotSetMode(id, SND_MODE_FLAT);
    sndSlotInitVolume(id, 1);
    sndSlotInitPitch(id, 1);
    if (offset)
        sndSlotSetOffset(id, offset[0], offset[1], offset[2]);
    if (object)
        sndSlotAttachObject(id, object);
    // A refused start frees the slot itself.
    return sndSlotStart(id) ? id : 0;
}
} // namespace

int weapMountReloadSound(const char* name, OBJECT* object, const double offset[3])
{
    return start(name, 6, 200, object, offset);
}

// An exact 0 in roundsBefore means an empty belt and leaves *slot as it was.
void weapMountWeaponSound(int32_t* slot, const char* name, int singleShot, int roundsBefore, int tookRound,
                          OBJECT* object, const double offset[3])
{
    if (!slot || !name || !name[0] || roundsBefore == 0)
        return;
    if (singleShot) {
        if (!tookRound)
            return;
        // The old sound gets a duration of 1 rather than a stop, then its id is overwritten, so
        // from here on nothing can reach it through *slot.
        if (*slot > 0)
            sndSlotSetDuration(*slot, 1);
        *slot = start(name, 8, 200, object, offset);
        return;
    }
    // A positive id means the loop was already started, so repeated calls during a burst do not
    // stack sounds. One-shots pass kind 200, the loop 201.
    if (*slot <= 0)
        *slot = start(name, 8, 201, object, offset);
}

// Calling it again is harmless, because *slot is 0 after the first call.
void weapMountStopSound(int32_t* slot, int singleShot)
{
    if (!slot)
        return;
    if (*slot > 0) {
        if (singleShot)
            sndSlotSetDuration(*slot, 1);
        else
            sndSlotStop(*slot);
    }
    *slot = 0;
}
