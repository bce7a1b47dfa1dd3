/*
 * Turns requests for world sounds into playing voices. A caller allocates an id, fills the slot
 * through the setters and starts it; the slot then waits out its travel time until sndSlotUpdate
 * gives it a channel, loads its record and starts the voice. The same frame walk refreshes volume
 * and position and frees slots that have ended, run too long or gone out of range. Everything
 * lives in one static table that sndSlotInit must build first. Callbacks can free or reuse slots
 * midway, so ids are paired with their serial wherever code resumes after one.
 */
#include "sound/sndslot.h"

#include "sound/audio.h"
#include "sound/fxamb.h"
#include "sound/snds.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/pref.h"
#include "core/world.h"
#include "fx/fx.h"
#include "hud/pers.h"
#include "ui/ui.h"
#include "veh/veh.h"
#include "weap/weap.h"
#include "world/ob.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// A distance at or below this counts as not given, and sndSlotStart replaces it with the default.
constexpr float UNSET_DISTANCE = 0.0001f;
constexpr float AMBIENCE_THRESHOLD = 0.3f;
constexpr int MUTE_POSITIONS = 16;

struct SlotTable {
    SOUND_SLOT slots[SND_SLOT_COUNT + 1]; // index = id; 0 unused
    // Sentinels, not playable slots. A linked slot sits between a head and a tail, so linking and
    // unlinking need no end-of-list cases.
    SOUND_SLOT freeHead, freeTail, usedHead, usedTail;
    SOUND_SLOT* channels[SND_CHANNEL_COUNT];
    // One entry per attachment, so several slots can follow one object. Membership also decides
    // whether a slot's object pointer may still be followed.
    std::multimap<OBJECT*, int> objects;
    float masterVolume = 1.0f;
    float secondaryScale = 1.0f;
    int32_t mute[MUTE_POSITIONS];
    bool built = false;
};
SlotTable g_t;

struct TestView {
    bool set = false;
    Vec3f eyeOffset, front, up;
};
TestView g_view;

int32_t now() { return int32_t(gmlpFrameTime); }

SOUND_SLOT* slotOf(int id) { return id >= 1 && id <= SND_SLOT_COUNT ? &g_t.slots[id] : nullptr; }

// A linked slot has both neighbours, thanks to the sentinels. One that is in no list has two nulls
// and passes through unchanged.
void listUnlink(SOUND_SLOT* s)
{
    if (s->prev && s->next) {
        s->prev->next = s->next;
        s->next->prev = s->prev;
    }
    s->prev = s->next = nullptr;
}

void listPushHead(SOUND_SLOT* head, SOUND_SLOT* s)
{
    s->next = head->next;
    s->prev = head;
    head->next->prev = s;
    head->next = s;
}

void listReset(SOUND_SLOT* head, SOUND_SLOT* tail)
{
    head->prev = nullptr;
    head->next = tail;
    tail->prev = head;
    tail->next = nullptr;
}

// Rebuilds both lists, the channels and the object index, and puts the two volume scales back to
// 1. Serials are carried over the wipe, so an id and serial noted before a rebuild can't match a
// later owner of the id.
void buildTable()
{
    for (int id = 1; id <= SND_SLOT_COUNT; ++id) {
        const uint32_t serial = g_t.slots[id].serial;
        std::memset(&g_t.slots[id], 0, sizeof(SOUND_SLOT));
        g_t.slots[id].id = id;
        g_t.slots[id].serial = serial;
    }
    listReset(&g_t.freeHead, &g_t.freeTail);
    listReset(&g_t.usedHead, &g_t.usedTail);
    // Pushing at the head reverses the order: the first id handed out is 1024, then 1023.
    for (int id = 1; id <= SND_SLOT_COUNT; ++id)
        listPushHead(&g_t.freeHead, &g_t.slots[id]);
    std::fill(std::begin(g_t.channels), std::end(g_t.channels), nullptr);
    g_t.objects.clear();
    g_t.masterVolume = 1.0f;
    g_t.secondaryScale = 1.0f;
    g_t.built = true;
}

// True only while the slot still belongs to the allocation that had this serial. The id alone
// proves nothing, because a freed slot can be handed out again at once.
bool valid(int id, uint32_t serial)
{
    const SOUND_SLOT* s = slotOf(id);
    return s && s->inUse && s->serial == serial;
}

bool threeD() { return prefAppB3dsoundenable != 0; }

bool currentMuted()
{
    const int p = persGetCrewPosition();
    return p >= 0 && p < MUTE_POSITIONS && g_t.mute[p] != 0;
}

Vec3f eyeOffset()
{
    return g_view.set ? g_view.eyeOffset : camGetViewPoint().eyeOffset;
}

// Tests the pointer's value without following it, so it can be asked about an object that
// sndSlotRemoveObject has already dropped.
bool objectIndexed(OBJECT* object) { return object && g_t.objects.count(object) != 0; }

// Erases the single pair for this slot; other slots attached to the same object keep theirs.
void objectIndexRemove(OBJECT* object, int id)
{
    auto range = g_t.objects.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == id) {
            g_t.objects.erase(it);
            return;
        }
}

// The slot's position in the render frame, by its mode.
bool renderPosition(const SOUND_SLOT& s, Vec3f* out)
{
    switch (s.mode) {
    case SND_MODE_WORLD:
        worldToRender(out, Vec3d{s.position[0], s.position[1], s.position[2]});
        return true;
    case SND_MODE_ORDNANCE:
        if (!s.ordnance)
            return false;
        worldToRender(out, Vec3d{s.ordnance->position[0], s.ordnance->position[1], s.ordnance->position[2]});
        return true;
    case SND_MODE_OBJECT: {
        if (!objectIndexed(s.object))
            return false;
        // Row-vector transform: the offset is turned by the rows at 0, 4 and 8, then moved by the
        // translation at 12 to 14. A zero offset gives the object's origin.
        const float* m = s.object->matrix;
        const float* o = s.offset;
        *out = {o[0] * m[0] + o[1] * m[4] + o[2] * m[8] + m[12], o[0] * m[1] + o[1] * m[5] + o[2] * m[9] + m[13],
                o[0] * m[2] + o[1] * m[6] + o[2] * m[10] + m[14]};
        return true;
    }
    case SND_MODE_FLAT:
        if (threeD())
            return false;
        *out = {float(s.position[0]), float(s.position[1]), float(s.position[2])};
        return true;
    default:
        return false;
    }
}

// Squared distance to the listener. Without a view yet the last distance stands.
bool refreshDistance(SOUND_SLOT& s)
{
    if (!s.positional) {
        s.distanceSq = 0.0f;
        return true;
    }
    // The view keeps the eye negated, so adding it to a position gives the vector from the eye.
    // With the eye at x = 10 the offset is -10, and a sound at x = 13 is 3 away, squared 9.
    const Vec3f e = eyeOffset();
    if (e.x == 0.0f && e.y == 0.0f && e.z == 0.0f)
        return true;
    Vec3f r;
    if (!renderPosition(s, &r))
        return false;
    // With the plain path the render-space distance stands in for the device matrix's.
    const float dx = r.x + e.x, dy = r.y + e.y, dz = r.z + e.z;
    s.distanceSq = dx * dx + dy * dy + dz * dz;
    return true;
}

// Sends the volume only when it differs from the last one sent. A slot without a record keeps its
// old appliedVolume, and startVoice sends the level once the voice runs.
void applyVolume(SOUND_SLOT& s)
{
    if (s.sound && s.effectiveVolume != s.appliedVolume) {
        s.appliedVolume = s.effectiveVolume;
        sndsSetVolume(s.sound, s.effectiveVolume);
    }
}

// An attached sound takes the velocity of the object's root, not of the part it hangs on. World
// and flat slots report zero; false means the object or ordnance is gone.
bool rootVelocity(const SOUND_SLOT& s, float v[3])
{
    if (s.mode == SND_MODE_OBJECT) {
        if (!objectIndexed(s.object))
            return false;
        OBJECT* root = obFindRootObject(s.object);
        if (!root)
            return false;
        std::memcpy(v, root->velocity, 3 * sizeof(float));
        return true;
    }
    if (s.mode == SND_MODE_ORDNANCE) {
        if (!s.ordnance)
            return false;
        v[0] = float(s.ordnance->velocity[0]);
        v[1] = float(s.ordnance->velocity[1]);
        v[2] = -float(s.ordnance->velocity[2]);
        return true;
    }
    v[0] = v[1] = v[2] = 0.0f;
    return true;
}

// Volume and stored position without the positional calculation.
bool plainPath(SOUND_SLOT& s)
{
    s.startPitch = s.pitch;
    const float master = (s.flags & SND_SLOT_NO_MASTER) ? 1.0f : g_t.masterVolume;
    // Flat slots have no position to store, so they finish here. They ignore the secondary scale,
    // and before the record exists only startPitch and level are set.
    if (s.mode == SND_MODE_FLAT) {
        s.level = 50;
        if (s.sound) {
            s.effectiveVolume = currentMuted() ? 0.0f : s.volume * master;
            s.appliedVolume = s.effectiveVolume;
            sndsSetVolume(s.sound, s.effectiveVolume);
        }
        return true;
    }
    if (currentMuted()) {
        s.effectiveVolume = 0.0f;
        s.appliedVolume = 0.0f;
        sndsSetVolume(s.sound, 0.0);
        return true;
    }
    Vec3f r;
    if (!renderPosition(s, &r))
        return false;
    // The plain path stores the position with z negated, whereas updatePosition sends it
    // unchanged.
    const float p[3] = {r.x, r.y, -r.z};
    sndsStorePosition(s.sound, p);
    float v[3];
    if (!rootVelocity(s, v))
        return false;
    sndsStoreVelocity(s.sound, v);
    s.effectiveVolume = s.volume * master * (s.secondary ? g_t.secondaryScale : 1.0f);
    s.appliedVolume = s.effectiveVolume;
    sndsSetVolume(s.sound, s.effectiveVolume);
    return true;
}

// Works out the level from the slot's volume, the master and, for secondary positional sounds, the
// secondary scale: 0.8 with master 0.5 and scale 0.5 gives 0.2. A muted crew position overrides
// all of it with 0. Distance doesn't lower the level here; it is refreshed for the range test in
// sndSlotUpdate.
bool updateVolume(SOUND_SLOT& s)
{
    if (!threeD())
        return plainPath(s);
    float v = s.volume * ((s.flags & SND_SLOT_NO_MASTER) ? 1.0f : g_t.masterVolume);
    if (s.positional) {
        refreshDistance(s);
        if (s.secondary)
            v *= g_t.secondaryScale;
    }
    if (currentMuted())
        v = 0.0f;
    s.effectiveVolume = v;
    applyVolume(s);
    return true;
}

// Does nothing until the slot holds a channel, since there is no record to move before that. False
// means the followed object or ordnance no longer gives a position, and the caller then frees the
// slot.
bool updatePosition(SOUND_SLOT& s)
{
    if (!threeD() || !s.holdsChannel || !s.positional)
        return true;
    Vec3f r;
    if (!renderPosition(s, &r))
        return false;
    const float p[3] = {r.x, r.y, r.z};
    sndsSetPosition(s.sound, p);
    if (s.mode == SND_MODE_OBJECT || s.mode == SND_MODE_ORDNANCE) {
        float v[3];
        if (!rootVelocity(s, v))
            return false;
        sndsSetVelocity(s.sound, v);
    }
    return true;
}

// Books the channel before loading the record. If the load fails the booking stays, and the caller
// must free the slot, which empties the channel again.
bool takeChannel(SOUND_SLOT& s, int index)
{
    s.holdsChannel = 1;
    s.channel = index;
    g_t.channels[index] = &s;
    const SOUND_LOAD_DESC desc{s.name, s.positional};
    s.sound = sndsLoadSound(&desc);
    if (!s.sound)
        return false;
    sndsSetMaxDistance(s.sound, s.maxDistance);
    sndsSetDistanceScaler(s.sound, s.minDistance);
    // On the plain path a flat slot's volume is only computed once it has a record, so the earlier
    // updateVolume of this frame left it out.
    if (!s.positional && !threeD())
        updateVolume(s);
    return true;
}

int firstEmptyChannel()
{
    for (int i = 0; i < SND_CHANNEL_COUNT; ++i)
        if (!g_t.channels[i])
            return i;
    return -1;
}

// True doesn't mean a channel is held: a slot still waiting out its delay also returns true, so
// callers check holdsChannel or sound as well. False means no channel could be had, the record
// failed to load or the slot was lost to a callback.
bool claimChannel(SOUND_SLOT& s)
{
    if (s.holdsChannel)
        return true;
    // With a start at 10000 and a delay of 2000, a clock of 11500 leaves 500 and the slot waits;
    // at 12000 it goes on.
    if (int32_t(s.startTime + s.delay - now()) > 0)
        return true; // still travelling
    const uint32_t serial = s.serial;
    int index = firstEmptyChannel();
    if (index < 0) {
        // Reached only when every channel is taken, so no entry is null. Holders are tried from
        // the lowest priority up, and only one that is below the claimant and no longer playing
        // gives way. A sounding voice is never cut off, whatever its priority.
        std::vector<SOUND_SLOT*> holders(std::begin(g_t.channels), std::end(g_t.channels));
        std::stable_sort(holders.begin(), holders.end(),
                         [](const SOUND_SLOT* a, const SOUND_SLOT* b) { return a->priority < b->priority; });
        for (SOUND_SLOT* h : holders) {
            if (h->priority >= s.priority)
                break;
            if (!sndsIsPlaying(h->sound)) {
                sndSlotFree(h->id);
                break;
            }
        }
        // The holder's end callback may have freed the claimant or claimed the channel it left.
        index = firstEmptyChannel();
        if (index < 0 || !valid(s.id, serial))
            return false;
    }
    return takeChannel(s, index);
}

// If the record won't play, playing stays 0 while the channel is kept, so the next sndSlotUpdate
// tries again. Play time is counted from here, not from the slot's start.
void startVoice(SOUND_SLOT& s)
{
    if (!sndsPlay(s.sound))
        return;
    s.appliedVolume = s.effectiveVolume;
    sndsSetVolume(s.sound, s.effectiveVolume);
    sndsSetFrequency(s.sound, s.startPitch);
    s.playing = 1;
    s.playStartTime = now();
}

// Starts the follow-up sound that a record's trail name leads to. It runs inside sndSlotFree while
// the old slot still has its data and channel, so the trail needs a channel of its own. Callbacks
// aren't passed on.
void startTrail(const SOUND_SLOT& from)
{
    char name[SOUND_NAME_LEN];
    if (!sndsTrailName(from.name, name))
        return;
    const int id = sndSlotAlloc();
    if (id < 0)
        return;
    sndSlotSetName(id, name);
    sndSlotSetMode(id, from.mode);
    sndSlotAttachObject(id, from.object);
    sndSlotInitMinDistance(id, from.minDistance);
    sndSlotInitMaxDistance(id, from.maxDistance);
    sndSlotSetPosition(id, from.position[0], from.position[1], from.position[2]);
    sndSlotSetPriority(id, from.priority);
    sndSlotInitVolume(id, 1.0f);
    sndSlotInitPitch(id, 1.0f);
    sndSlotSetFlags(id, from.flags | SND_SLOT_START_NOW);
    sndSlotSetKind(id, SND_KIND_ONCE);
    sndSlotStart(id);
}

// Copies ids with serials because callbacks may relink the used list during a walk. Newest
// allocations come first, and slots allocated after the copy aren't visited.
std::vector<std::pair<int, uint32_t>> usedSnapshot()
{
    std::vector<std::pair<int, uint32_t>> ids;
    for (SOUND_SLOT* s = g_t.usedHead.next; s && s != &g_t.usedTail; s = s->next)
        ids.emplace_back(s->id, s->serial);
    return ids;
}

} // namespace

float sndSlotFastSqrt(float x)
{
    int32_t i;
    std::memcpy(&i, &x, sizeof i);
    // Halves the distance of the bit pattern from that of 1.0. For 4.0, 0x40800000 less 0x3F800000
    // is 0x01000000, half is 0x00800000, and adding the base back gives 0x40000000, which is 2.0.
    // An input of 2.0 gives 1.5. Zero gives a tiny positive number, not zero.
    i = ((i - 0x3F800000) >> 1) + 0x3F800000;
    float r;
    std::memcpy(&r, &i, sizeof r);
    return r;
}

void sndSlotSetViewForTest(const Vec3f* eye, const Vec3f* front, const Vec3f* up)
{
    g_view.set = eye != nullptr;
    if (eye) {
        g_view.eyeOffset = *eye;
        g_view.front = front ? *front : Vec3f{0, 0, 1};
        g_view.up = up ? *up : Vec3f{0, 1, 0};
    }
}

// Gives the true eye by negating the stored offset, from the test view when one is set and
// otherwise from the camera. Null outputs are skipped.
void sndSlotListenerView(Vec3f* eye, Vec3f* front, Vec3f* up)
{
    Vec3f e, f, u;
    if (g_view.set) {
        e = g_view.eyeOffset;
        f = g_view.front;
        u = g_view.up;
    } else {
        const CamViewPoint& v = camGetViewPoint();
        e = v.eyeOffset;
        f = v.zAxis;
        u = v.yAxis;
    }
    if (eye)
        *eye = {-e.x, -e.y, -e.z};
    if (front)
        *front = f;
    if (up)
        *up = u;
}

// Switches 3D sound on and clears all mutes. It must run before the first allocation, because
// sndSlotAlloc refuses while the table isn't built.
int sndSlotInit()
{
    prefAppB3dsoundenable = 1;
    std::memset(g_t.mute, 0, sizeof g_t.mute);
    buildTable();
    return 1;
}

// Apart from its id, serial and list links, a slot is wiped when freed, so a new owner starts with
// zero volume, zero pitch and no mode. Volume must be set or the sound is silent, and a mode must
// be set or it has no position.
int sndSlotAlloc()
{
    if (!g_t.built || !sndsEnabled() || !uiInGame())
        return -1;
    float hearing = 0.0f, threshold = 0.0f;
    persGetHearing(&hearing, &threshold);
    if (hearing <= threshold)
        return -1;
    SOUND_SLOT* s = g_t.freeHead.next;
    if (!s || s == &g_t.freeTail)
        return -1;
    listUnlink(s);
    listPushHead(&g_t.usedHead, s);
    s->inUse = 1;
    // Raised on allocation rather than on free, so sndSlotFree can tell a slot that its callback
    // freed from one that already has a new owner.
    ++s->serial;
    return s->id;
}

// Fills in the values derived from the setters, then takes one of three ways: START_NOW plays at
// once, a flat sound waits for the next update, and a positional one gets a travel delay or is
// refused when out of range.
int sndSlotStart(int id)
{
    SOUND_SLOT* s = slotOf(id);
    if (!sndsEnabled() || !s)
        return 0;
    if (!s->name[0]) {
        sndSlotFree(id);
        return 0;
    }
    s->startPitch = s->pitch;
    s->effectiveVolume = s->volume;
    s->level = 50;
    s->positional = s->mode != SND_MODE_FLAT;
    s->loop = s->kind == SND_KIND_LOOP || s->kind == SND_KIND_LOOP_SECONDARY;
    if (s->minDistance <= UNSET_DISTANCE)
        s->minDistance = SND_DEFAULT_MIN_DISTANCE;
    if (s->maxDistance <= UNSET_DISTANCE)
        s->maxDistance = SND_DEFAULT_MAX_DISTANCE;
    s->minDistanceSq = s->minDistance * s->minDistance;
    s->maxDistanceSq = s->maxDistance * s->maxDistance;
    // The secondary flag has to be read before the kind is folded into the plain one. Afterwards
    // the duration check in sndSlotUpdate needs to compare with SND_KIND_ONCE only.
    s->secondary = s->kind == SND_KIND_ONCE_SECONDARY || s->kind == SND_KIND_LOOP_SECONDARY;
    if (s->kind == SND_KIND_ONCE_SECONDARY)
        s->kind = SND_KIND_ONCE;
    else if (s->kind == SND_KIND_LOOP_SECONDARY)
        s->kind = SND_KIND_LOOP;
    s->startTime = now();
    s->lastUpdateTime = now();

    if (s->flags & SND_SLOT_START_NOW) {
        const uint32_t serial = s->serial;
        // The channel comes first because volume and position are sent to the record it loads.
        // Claiming can run another slot's end callback, so the slot is checked before it is used
        // further. Range isn't tested on this way.
        bool ok = claimChannel(*s) && valid(id, serial) && updateVolume(*s) && updatePosition(*s) && s->sound;
        // If the slot was lost to a callback, freeing the id here could kill a new owner's sound.
        if (!valid(id, serial))
            return 0;
        if (!ok) {
            sndSlotFree(id);
            return 0;
        }
        sndsSetLoop(s->sound, s->loop);
        startVoice(*s);
        return 1;
    }
    if (!s->positional) {
        s->delay = 0;
        return 1;
    }
    // Zero is what remains when there is no listener view yet, so such a sound is accepted with no
    // delay.
    s->distanceSq = 0.0f;
    if (!refreshDistance(*s) || s->distanceSq > s->maxDistanceSq) {
        sndSlotFree(id);
        return 0;
    }
    const float seconds = sndSlotFastSqrt(s->distanceSq) / SND_SPEED_OF_SOUND;
    // The delay is in whole seconds. At 1024 m, 1024 / 344 is 2.98, which rounds to 3 and gives
    // 3000 ms; at 100 m the time rounds to 0 and the sound starts at the next update.
    s->delay = int32_t(std::lrint(seconds)) * 1000;
    return 1;
}

// Ends a sound in a fixed order: stop the voice, start the trail, run the end callback, then
// release the record, channel, index entry and slot. The trail and the callback come first because
// they still need the slot's data. Freeing an unused id changes nothing, but a freed id may soon
// have a new owner, so callers must forget it.
void sndSlotFree(int id)
{
    SOUND_SLOT* s = slotOf(id);
    if (!s)
        return;
    const uint32_t serial = s->serial;
    if (s->sound) {
        sndsStop(s->sound);
        if ((s->sound->flags & SOUND_TRAIL) && !(s->flags & SND_SLOT_NO_TRAIL))
            startTrail(*s);
    }
    if (SndSlotEndCallback cb = s->endCallback) {
        s->endCallback = nullptr; // a callback that frees its own slot must not come back here
        cb(id, s->user);
    }
    // The callback may have freed this slot itself, and the id may already have a new owner.
    if (s->serial != serial)
        return;
    if (s->sound) {
        sndsUnloadSound(s->sound);
        s->sound = nullptr;
    }
    if (s->holdsChannel && s->channel >= 0 && s->channel < SND_CHANNEL_COUNT && g_t.channels[s->channel] == s)
        g_t.channels[s->channel] = nullptr;
    s->holdsChannel = 0;
    // False when the callback has already freed the slot; linking it into the free list a second
    // time would corrupt the list.
    if (s->inUse) {
        if (s->object)
            objectIndexRemove(s->object, id);
        listUnlink(s);
        std::memset(s, 0, sizeof *s);
        s->id = id;
        s->serial = serial;
        // Goes to the head, so this id is the next one handed out.
        listPushHead(&g_t.freeHead, s);
    }
}

void sndSlotStop(int id) { sndSlotFree(id); }

// Only sets a limit, which sndSlotUpdate then applies to loops. At least 1 is stored because 0
// means unlimited.
void sndSlotEndNow(int id)
{
    if (SOUND_SLOT* s = slotOf(id)) {
        const int32_t t = now() - s->startTime;
        s->maxPlayTime = t < 1 ? 1 : t;
    }
}

// Also lifts all crew position mutes. Slots freed by an earlier callback are skipped, and those
// allocated during the walk, such as trails, stay.
void sndSlotFreeAll()
{
    std::memset(g_t.mute, 0, sizeof g_t.mute);
    for (const auto& [id, serial] : usedSnapshot())
        if (valid(id, serial))
            sndSlotFree(id);
}

void sndSlotFreeOwned(FxInstance* owner)
{
    if (owner)
        sndSlotFree(owner->soundSlot);
}

int sndSlotFreeVehicleSounds(Vehicle* vehicle)
{
    if (!vehicle)
        return 0;
    for (int32_t& id : vehicle->soundSlots)
        if (id > 0) {
            sndSlotFree(id);
            // Forgets the id, so a second call can't free a slot that has since gone to someone
            // else.
            id = -1;
        }
    return 1;
}

// Must run before the object goes away, since slots follow its pointer. The flag set by
// sndSlotAttachObject spares objects that never had a sound the index lookup.
void sndSlotRemoveObject(OBJECT* object)
{
    if (!object || !(object->flags2 & OBJECT2_ATTACHMENTS) || g_t.objects.empty())
        return;
    // The ids are copied and the index entries erased before any slot is freed, because
    // sndSlotFree and its callbacks change the index. With the object pointer cleared, a trail
    // can't attach to the departing object.
    std::vector<int> ids;
    auto range = g_t.objects.equal_range(object);
    for (auto it = range.first; it != range.second; ++it)
        ids.push_back(it->second);
    g_t.objects.erase(object);
    for (int id : ids) {
        g_t.slots[id].object = nullptr;
        sndSlotFree(id);
    }
}

int sndSlotUpdate(bool reapply)
{
    if (!sndsEnabled())
        return 0;
    if (threeD()) {
        Vec3f eye, front, up;
        sndSlotListenerView(&eye, &front, &up);
        const float p[3] = {eye.x, eye.y, eye.z};
        float v[3];
        persGetViewerVelocity(v);
        const float f[3] = {front.x, front.y, front.z};
        const float u[3] = {up.x, up.y, up.z};
        sndsSetListenerPosition(p);
        sndsSetListenerVelocity(v);
        sndsSetListenerOrientation(f, u);
    }
    AudioUpdate3D();

    // Slots to drop are gathered and freed after the walk, so their callbacks run once the other
    // slots have been updated.
    std::vector<std::pair<int, uint32_t>> toFree;
    for (const auto& [id, serial] : usedSnapshot()) {
        if (!valid(id, serial))
            continue; // freed or handed out again by a callback earlier in this walk
        SOUND_SLOT& s = g_t.slots[id];
        if (s.frameCallback) {
            s.frameCallback(&s);
            if (!valid(id, serial))
                continue;
        }
        // Sent directly, because applyVolume would hold back a level that hasn't changed.
        if (reapply && s.loop && s.sound)
            sndsSetVolume(s.sound, s.effectiveVolume);
        // Volume and distance are refreshed before a channel is claimed, and the position is set
        // after it, so a voice started further down already has both.
        const bool ok = updateVolume(s) && claimChannel(s) && valid(id, serial) && updatePosition(s);
        if (!valid(id, serial))
            continue;
        if (!ok) {
            toFree.emplace_back(id, serial);
            continue;
        }
        if (s.playing) {
            const bool ended = !sndsIsPlaying(s.sound);
            // One-shots are exempt from the limit and play to their end. A loop limited to 500 ms
            // whose voice started at 10000 is freed from 10500 on.
            const bool tooLong = s.maxPlayTime > 0 && now() - s.playStartTime >= s.maxPlayTime && s.kind != SND_KIND_ONCE;
            if (ended || tooLong || s.distanceSq > s.maxDistanceSq)
                toFree.emplace_back(id, serial);
        }
        // Uses the effective volume, so a muted slot doesn't suppress ambience. This walk only
        // switches suppression on.
        if ((s.flags & SND_SLOT_SUPPRESS_AMBIENCE) && s.effectiveVolume > AMBIENCE_THRESHOLD)
            fxAmbSetSuppressed(true);
        // Covers a channel taken in this pass as well as a voice that failed to start earlier.
        if (s.holdsChannel && !s.playing) {
            if (!s.sound) {
                toFree.emplace_back(id, serial);
                continue;
            }
            sndsSetLoop(s.sound, s.loop);
            startVoice(s);
        }
    }
    for (const auto& [id, serial] : toFree)
        if (valid(id, serial))
            sndSlotFree(id);
    return 1;
}

int sndSlotPlay(const char* name, float minDistance, float maxDistance, int priority, double x, double y, double z)
{
    const int id = sndSlotAlloc();
    if (id < 0)
        return 0;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, SND_KIND_ONCE);
    sndSlotSetMode(id, SND_MODE_WORLD);
    sndSlotInitVolume(id, 1.0f);
    sndSlotInitPitch(id, 1.0f);
    sndSlotInitMinDistance(id, minDistance);
    sndSlotInitMaxDistance(id, maxDistance);
    sndSlotSetPriority(id, priority);
    sndSlotSetPosition(id, x, y, z);
    return sndSlotStart(id) ? id : 0;
}

// The offset stays zero, so the sound sits at the object's origin and moves with it.
int sndSlotPlayAttached(const char* name, int priority, float minDistance, float maxDistance, double x, double y,
                        double z, OBJECT* object)
{
    const int id = sndSlotAlloc();
    if (id < 0)
        return 0;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, SND_KIND_ONCE);
    sndSlotSetMode(id, SND_MODE_OBJECT);
    sndSlotInitVolume(id, 1.0f);
    sndSlotInitPitch(id, 1.0f);
    sndSlotInitMinDistance(id, minDistance);
    sndSlotInitMaxDistance(id, maxDistance);
    sndSlotSetPriority(id, priority);
    sndSlotSetPosition(id, x, y, z);
    sndSlotAttachObject(id, object);
    return sndSlotStart(id) ? id : 0;
}

static int playFlat(const char* name, int priority, float volume, float pitch, int kind)
{
    const int id = sndSlotAlloc();
    if (id < 0)
        return 0;
    sndSlotSetName(id, name);
    sndSlotSetKind(id, kind);
    sndSlotSetMode(id, SND_MODE_FLAT);
    sndSlotSetPriority(id, priority);
    sndSlotInitVolume(id, volume);
    sndSlotInitPitch(id, pitch);
    return sndSlotStart(id) ? id : 0;
}

int sndSlotPlayOnce(const char* name, int priority, float volume, float pitch)
{
    return playFlat(name, priority, volume, pitch, SND_KIND_ONCE);
}

int sndSlotPlayLoop(const char* name, int priority, float volume, float pitch)
{
    return playFlat(name, priority, volume, pitch, SND_KIND_LOOP);
}

// Longer names are cut to 63 characters so that a terminating zero remains. A null name leaves it
// empty, and sndSlotStart then refuses the slot.
void sndSlotSetName(int id, const char* name)
{
    if (SOUND_SLOT* s = slotOf(id)) {
        std::memset(s->name, 0, sizeof s->name);
        if (name)
            std::memcpy(s->name, name, strnlen(name, sizeof s->name - 1));
    }
}

// Looping isn't changed here; it is derived from the kind in sndSlotStart.
void sndSlotSetKind(int id, int kind)
{
    if (SOUND_SLOT* s = slotOf(id)) {
        s->kind = kind;
        s->secondary = kind == SND_KIND_ONCE_SECONDARY || kind == SND_KIND_LOOP_SECONDARY;
    }
}

void sndSlotSetMode(int id, int mode)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->mode = mode;
}

void sndSlotSetPriority(int id, int priority)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->priority = priority;
}

void sndSlotSetFlags(int id, int flags)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->flags |= flags;
}

// Stored as given, without the clamp of sndSlotSetVolume.
void sndSlotInitVolume(int id, float v)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->volume = v;
}

void sndSlotInitPitch(int id, float p)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->pitch = p;
}

void sndSlotInitMinDistance(int id, float d)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->minDistance = d;
}

void sndSlotInitMaxDistance(int id, float d)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->maxDistance = d;
}

void sndSlotSetPosition(int id, double x, double y, double z)
{
    if (SOUND_SLOT* s = slotOf(id)) {
        s->position[0] = x;
        s->position[1] = y;
        s->position[2] = z;
    }
}

void sndSlotSetOffset(int id, double x, double y, double z) { sndSlotSetOffsetF(id, float(x), float(y), float(z)); }

void sndSlotSetOffsetF(int id, float x, float y, float z)
{
    if (SOUND_SLOT* s = slotOf(id)) {
        s->offset[0] = x;
        s->offset[1] = y;
        s->offset[2] = z;
    }
}

void sndSlotAttachObject(int id, OBJECT* object)
{
    SOUND_SLOT* s = slotOf(id);
    if (!s || !object)
        return;
    // An unregistered object leaves the slot without a position, so in object mode the start is
    // refused once there is a listener view.
    if (!obIsRegistered(object)) {
        s->object = nullptr;
        return;
    }
    s->object = object;
    object->flags2 |= OBJECT2_ATTACHMENTS;
    g_t.objects.emplace(object, id);
}

void sndSlotAttachRecord(int id, weapOrdnanceRecord* record)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->ordnance = record;
}

void sndSlotSetCallbackData(int id, void* user)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->user = user;
}

void sndSlotSetEndCallback(int id, SndSlotEndCallback cb)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->endCallback = cb;
}

void sndSlotSetFrameCallback(int id, SndSlotFrameCallback cb)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->frameCallback = cb;
}

// Takes effect only after sndSlotStart, which overwrites it. With a delay of 3000, a start time of
// 5000 lets the slot claim a channel from 8000.
void sndSlotSetStartTime(int id, int32_t ms)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->startTime = ms;
}

// Counted from the moment the voice starts, so travel time doesn't use it up. One-shots ignore it.
void sndSlotSetDuration(int id, int32_t ms)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->maxPlayTime = ms;
}

void sndSlotSetVolume(int id, float v)
{
    if (SOUND_SLOT* s = slotOf(id))
        s->volume = v > 1.0f ? 1.0f : (v < 0.000001f ? 0.0f : v);
}

void sndSlotSetPitch(int id, float p)
{
    SOUND_SLOT* s = slotOf(id);
    if (!s)
        return;
    p = p > 1.0f ? 1.0f : (p < 0.0f ? 0.0f : p);
    s->pitch = p;
    // appliedPitch changes only when the record accepts the value, so after a failure the same
    // pitch is sent again on the next call.
    if (p != s->appliedPitch && sndsSetFrequency(s->sound, p))
        s->appliedPitch = p;
}

float sndSlotGetVolume(int id)
{
    const SOUND_SLOT* s = slotOf(id);
    return s ? s->volume : 0.0f;
}

// Kept in the table, not in the slots: running slots pick it up at their next update, and
// buildTable sets it back to 1.
int sndSlotSetMasterVolume(float v)
{
    g_t.masterVolume = std::clamp(v, 0.0f, 1.0f);
    return 1;
}

int sndSlotSetSecondaryVolume(float v)
{
    g_t.secondaryScale = std::clamp(v, 0.0f, 1.0f);
    return 1;
}

float sndSlotGetMasterVolume() { return g_t.masterVolume; }
float sndSlotGetSecondaryVolume() { return g_t.secondaryScale; }

// Silences slots while the player sits at this position, without stopping them. Numbers outside 0
// to 15 are ignored.
void sndSlotMutePosition(int p)
{
    if (p >= 0 && p < MUTE_POSITIONS)
        g_t.mute[p] = 1;
}

void sndSlotUnmutePosition(int p)
{
    if (p >= 0 && p < MUTE_POSITIONS)
        g_t.mute[p] = 0;
}

const SOUND_SLOT* sndSlotGet(int id) { return slotOf(id); }

int sndSlotChannelsHeld()
{
    return int(std::count_if(std::begin(g_t.channels), std::end(g_t.channels), [](const SOUND_SLOT* s) { return s != nullptr; }));
}

// Counts attachments, not objects: two slots on one object make two.
int sndSlotObjectIndexCount() { return int(g_t.objects.size()); }
