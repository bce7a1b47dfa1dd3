// What the player hears and sees of his own condition: ear ringing and heartbeat after a nearby
// explosion, the pain sound, panting, the thump of hits, the shake, the head-shake hint and the
// screen tints.
#include "hud/pers.h"
#include "hud/persview.h"
#include "hud/persview_deps.h"
#include "hud/persweap.h"

#include "app/camsettings.h"
#include "app/gmlp.h"
#include "app/pi.h"
#include "core/rand.h"
#include "core/world.h"
#include "fps/fpsstate.h"
#include "fx/fxmgr.h"
#include "ml/ownstate.h"
#include "sound/sndslot.h"
#include "ui/uigame.h"
#include "ui/uiloc.h"
#include "net/netjournal.h"
#include "veh/fmammo.h"
#include "veh/veh.h"
#include "weap/weapammo.h"
#include "veh/vehtype.h"
#include "world/ob.h"
#include "world/trncd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Counted in milliseconds of gmlpFrameTime, the clock that wnow returns.
constexpr int kHeadShakeMs = 1200;

// Dereferences the player state directly, so that state must exist before anything here runs.
PersPlayerState& ws() { return *persGetPlayerState(); }
uint32_t wnow() { return gmlpFrameTime; }
// Gives VEH_TYPE_NONE without a vehicle or without a type, so callers can compare categories with
// no null checks of their own.
int wCategory()
{
    const Vehicle* v = ws().vehicle;
    return v && v->type ? v->type->Type : VEH_TYPE_NONE;
}

// Clears the holder when it still holds the slot whose sound ended.
void clearHolder(int id, void* holder)
{
    // A holder that has since been given another slot keeps its value, so a late end callback
    // can't wipe out a newer sound.
    auto* h = static_cast<int32_t*>(holder);
    if (h && *h == id)
        *h = 0;
}

float bitSqrt(float d2)
{
    const uint32_t bits = (std::bit_cast<uint32_t>(d2) - 0x3f800000u) / 2 + 0x3f800000u;
    return std::bit_cast<float>(bits);
}

// The volume is never lowered here, but the duration is replaced even when the sound is already
// louder.
void setVolumeAtLeast(int32_t holder, float volume, int duration)
{
    if (holder <= 0)
        return;
    if (sndSlotGetVolume(holder) < volume)
        sndSlotSetVolume(holder, volume);
    sndSlotSetDuration(holder, duration);
}

// Scales a hit against the type's reference energy, capped at full volume: 50 against a reference
// of 200 gives 0.25. With no type, or a reference near zero, the result is 1, which also avoids
// the division.
float hitVolume(const VehicleType* t, float x)
{
    const float ref = t ? t->hitEnergyMaxVolume : 0.0f;
    return std::min(1.0f, ref > 0.001f ? x / ref : 1.0f);
}

// A due time of 0 marks a free entry. When all are taken the result is null and queueHit drops the
// new hit.
PersPlayerState::DelayedHit* freeHit()
{
    for (auto& h : ws().hits)
        if (h.due == 0)
            return &h;
    return nullptr;
}

void queueHit(OBJECT* object, float volume, uint32_t due)
{
    PersPlayerState::DelayedHit* h = freeHit();
    if (!h)
        return;
    // A clock reading of exactly 0 would mark the entry as free, so it is stored as 1.
    h->due = due ? due : 1;
    h->object = object;
    h->volume = volume;
    // The position is copied now, so the sound comes from where the object was when hit. The
    // object itself stays a bare pointer until the entry is played or cancelled.
    h->position[0] = object->position[0];
    h->position[1] = object->position[1];
    h->position[2] = object->position[2];
}

// The delayed hit sounds whose time has come; whether one was due.
bool playDueHits()
{
    bool hit = false;
    const Vehicle* v = ws().vehicle;
    if (!v)
        return false;
    const VehicleType* t = v->type;
    const int c = wCategory();
    for (auto& h : ws().hits) {
        // The signed difference keeps the comparison right when the 32-bit clock wraps: a due time
        // of 0xFFFFFFFE read at clock 5 differs by 7 and counts as due.
        if (h.due == 0 || int32_t(wnow() - h.due) < 0)
            continue;
        // Set before the slot is requested, so the hit still triggers the heartbeat and jolt in
        // persWoundEffects when no slot is available.
        hit = true;
        const int id = sndSlotAlloc();
        if (id > 0) {
            sndSlotInitPitch(id, 0.8f + 0.4f * persRandomUnit());
            sndSlotInitVolume(id, h.volume);
            sndSlotSetPriority(id, 8);
            sndSlotSetName(id, t ? t->hitSound[persRandomShort() % 3] : "");
            sndSlotSetKind(id, SND_KIND_ONCE);
            // Relies on the order of the VEH_TYPE values. Within this range the hit plays flat,
            // and the queued volume is overwritten with 1; other categories hear it at the stored
            // position with the queued volume.
            if (c >= VEH_TYPE_PERSON && c <= VEH_TYPE_GROUND) {
                sndSlotSetMode(id, SND_MODE_FLAT);
                sndSlotInitVolume(id, 1.0f);
                sndSlotSetPosition(id, 0, 0, 0);
            } else {
                sndSlotSetMode(id, SND_MODE_OBJECT);
                sndSlotSetPosition(id, h.position[0], h.position[1], h.position[2]);
                sndSlotAttachObject(id, h.object);
                sndSlotInitMinDistance(id, 10);
                sndSlotInitMaxDistance(id, 50);
            }
            sndSlotStart(id);
        }
        // Freed even when no sound could start, so a missed hit is not tried again next time.
        h = {};
    }
    return hit;
}

} // namespace

void persSetTimedValue(float value, int ms)
{
    PersPlayerState& s = ws();
    // A value or duration too small to matter clears a shake already running, as does having
    // bailed out.
    if (vehHasBailedOut() || value <= 0.0001f || ms <= 0) {
        s.shakeValue = 0;
        s.shakeStart = s.shakeDuration = 0;
        return;
    }
    s.shakeValue = value;
    s.shakeStart = wnow();
    s.shakeDuration = uint32_t(ms);
}

int persHeadShake(const char* key)
{
    PersPlayerState& s = ws();
    const int32_t elapsed = int32_t(wnow() - s.headShakeTime);
    // A time of 0 means no gesture yet. A negative difference, from a clock that was set back,
    // lets the gesture through instead of blocking it.
    if (s.headShakeTime != 0 && elapsed >= 0 && elapsed < kHeadShakeMs)
        return elapsed;
    s.headShakeTime = wnow() ? wnow() : 1;
    netJournal("persHeadShake %s", key ? key : "");
    uiGameEventCall(11, 1, uiLocString(key ? key : "common.headshake"));
    return 0;
}

// A positive holder means its sound is already running: pitch, volume and duration are updated
// without a restart, and the file name is ignored. Otherwise a looping slot is started with the
// holder as its callback data, so the holder must outlive the sound.
void persPlayEffectSound(const char* file, int32_t* holder, float volume, float pitch, int durationMs)
{
    if (!holder)
        return;
    if (*holder > 0) {
        sndSlotSetPitch(*holder, pitch);
        sndSlotSetVolume(*holder, volume);
        sndSlotSetDuration(*holder, durationMs);
        return;
    }
    const int id = sndSlotAlloc();
    if (id <= 0)
        return;
    sndSlotInitPitch(id, pitch);
    sndSlotInitVolume(id, volume);
    sndSlotSetPriority(id, 2);
    sndSlotSetKind(id, SND_KIND_LOOP);
    sndSlotSetName(id, file);
    sndSlotSetMode(id, SND_MODE_FLAT);
    sndSlotSetDuration(id, durationMs);
    sndSlotSetCallbackData(id, holder);
    sndSlotSetEndCallback(id, clearHolder);
    sndSlotSetStartTime(id, int32_t(wnow() + 50));
    sndSlotSetFlags(id, SND_SLOT_NO_MASTER);
    // The holder takes the id only after a successful start, so a failed one leaves it at 0 and
    // the next call tries again.
    if (sndSlotStart(id))
        *holder = id;
}

bool persIsHeartbeatPlaying() { return ws().heartbeatSound > 0; }
bool persIsBreathingPlaying() { return ws().breathingSound > 0; }

void persEarRinging(float blast, const double position[3])
{
    PersPlayerState& s = ws();
    // Written as a negated comparison so that a NaN blast is rejected too. A non-zero shakeValue
    // turns further blasts away.
    if (!(blast > 0.0001f) || s.shakeValue != 0 || persIsBadlyHurt() || !position || !std::isfinite(position[0]) ||
        !std::isfinite(position[1]) || !std::isfinite(position[2]))
        return;
    // The reach grows slowly with the blast: ten times the value gives about 1.64 times the
    // radius.
    float b = std::pow(blast, 0.215f);
    if (wCategory() == VEH_TYPE_PERSON)
        b *= fpFPSGetZoomFactor();
    // The eye, back from the camera frame to the world.
    Vec3f eye{}, angles{};
    persGetEyePosition(&eye, &angles);
    Vec3d origin;
    worldGetOrigin(&origin);
    const double ex = -eye.x + origin.x, ey = -eye.y + origin.y, ez = eye.z + origin.z;
    // Subtracted in double and only then narrowed to float, which keeps the distance accurate far
    // from the world's zero point.
    const float dx = float(position[0] - ex), dy = float(position[1] - ey), dz = float(position[2] - ez);
    const float d = bitSqrt(dx * dx + dy * dy + dz * dz);
    if (d > b)
        return;
    // Strength o falls linearly from the eye to the reach b. With b 10 and d 5, o is 0.5: the
    // shake is capped at 0.05 for 2500 ms, and new sounds last 3500 ms, the ringing at 0.25 and
    // the heartbeat at 0.5.
    const float m = std::min(1.0f, std::max(1.0f, d) / b);
    const float o = 1 - m;
    const int r = std::max(1000, int(std::lround(o * 5000)));
    if (wCategory() != VEH_TYPE_PERSON)
        fxScreenJolt(o * b, r);
    persSetTimedValue(std::min(0.05f, o), r);
    const int sound = r + 1000;
    if (s.earRingSound <= 0) {
        if (s.deathKind != 1) {
            persPlayEffectSound("sounds/ear_ringing.wav", &s.earRingSound, o * 0.5f, 0.7f, sound);
            persPlayEffectSound("sounds/heartbeat.wav", &s.heartbeatSound, o, 1.0f, sound);
            // Hands ten breaths to persWoundEffects, starting again from the lowest intensity.
            s.breathCounter = 10;
            s.breathIntensity = 0;
        }
    } else {
        setVolumeAtLeast(s.earRingSound, o, sound);
        setVolumeAtLeast(s.heartbeatSound, o, sound);
    }
}

void persEarRinging(const weapAmmo* ammo)
{
    if (!ammo)
        return;
    netJournal("persEarRinging %u %.0f at %.2f %.2f %.2f", ammo->id, ammo->type ? double(ammo->type->explosive) : 0.0,
               ammo->position[0], ammo->position[1], ammo->position[2]);
    // Ammunition without a type passes a blast of 0, which the other overload rejects at once; the
    // journal line is written either way.
    persEarRinging(ammo->type ? ammo->type->explosive : 0.0f, ammo->position);
}

void persQueueHitSounds(OBJECT* object, int hits, float strength)
{
    const Vehicle* v = ws().vehicle;
    if (!object || hits <= 0 || !v)
        return;
    const VehicleType* t = v->type;
    if (hits == 1) {
        queueHit(object, hitVolume(t, strength), wnow());
        return;
    }
    // Several hits become one thump at 70 percent now and hits - 1 weaker ones spread over the
    // next half second. With 5 hits of strength 100, that is 70 at once, then four between 12.5
    // and 37.5, given persRandomUnit between 0 and 1.
    queueHit(object, hitVolume(t, 0.7f * strength), wnow());
    for (int i = 0; i < hits - 1; ++i) {
        const float r = persRandomUnit();
        queueHit(object, hitVolume(t, strength / float(hits - 1) * (r + 0.5f)), wnow() + persRandomShort() % 500);
    }
}

void persCancelDelayedHitSounds()
{
    persTrace("persCancelDelayedHitSounds");
    // Emptying the entries also drops the object pointers they hold.
    for (auto& h : ws().hits)
        h = {};
}

void persWoundEffects()
{
    persTrace("persWoundEffects");
    PersPlayerState& s = ws();
    const bool internal = s.viewMode == 0;
    float level = 1;
    const float blackout = persGetBlackout();
    // Above half blackout the sound fades linearly in the internal view: 0.75 gives 0.5 and 1
    // gives silence. Ringing then cuts the result to a tenth.
    if (internal && blackout > 0.5f)
        level = 1 - (blackout - 0.5f) * 2;
    if (s.earRingSound > 0)
        level /= 10;
    sndSlotSetMasterVolume(level);

    const float pain = persGetPain();
    if (pain > 0.001f) {
        if (s.painSound <= 0) {
            const int id = sndSlotAlloc();
            if (id > 0) {
                sndSlotInitPitch(id, 1);
                // Starts silent; the volume set further down in the same call raises it to the
                // pain level, capped at 1.
                sndSlotInitVolume(id, 0);
                sndSlotSetPriority(id, 8);
                sndSlotSetName(id, "sounds\\painsound.wav");
                sndSlotSetKind(id, SND_KIND_ONCE);
                sndSlotSetMode(id, SND_MODE_FLAT);
                if (sndSlotStart(id))
                    s.painSound = id;
            }
        }
        if (s.painSound > 0)
            sndSlotSetVolume(s.painSound, std::min(1.0f, pain));
    } else if (s.painSound > 0) {
        sndSlotStop(s.painSound);
        s.painSound = 0;
    }

    const OwnVehicleState* own = persGetOwnVehicle();
    if (!internal) {
        sndSlotSetSecondaryVolume(1);
    } else if (s.vehicle && own) {
        const int p = persGetCrewPosition();
        float outside = 1;
        if (!own->crew.alwaysExposed[p]) {
            // Blends the stored closed and open values by the openness, then takes one minus the
            // result. With 0.75 stored for closed and 0 for open, a shut canopy lets through 0.25
            // and an open one 1. Canopy and hatch multiply, so either one can muffle the outside.
            auto exposure = [&](int which, float minV, float maxV) {
                float a = own->openness[p][which];
                if (own->openingInvert[p][which])
                    a = 1 - a;
                return 1 - (minV + (maxV - minV) * a);
            };
            // The crew file stores the closed and open volumes as one minus their values.
            const float eA = exposure(0, own->crew.canopyClosedVolume[p], own->crew.canopyOpenVolume[p]);
            const float eB = exposure(1, own->crew.hatchClosedVolume[p], own->crew.hatchOpenVolume[p]);
            // No vehicle-wide closure values and exposure weights are kept: both count as open.
            outside = eA * eB;
        }
        sndSlotSetSecondaryVolume(outside);
    }
    if (!s.vehicle || !own)
        return;

    // Must run before the returns below, so that due hits are played and removed even for a badly
    // hurt player or one in a vehicle.
    const bool hit = playDueHits();
    const bool person = wCategory() == VEH_TYPE_PERSON;
    bool tired = false, exhausted = false, exertion = false;
    if (person && s.deathKind != 1) {
        if (const CrewCondition* c = persGetCrewCondition(0)) {
            // The share of the strength left by wounds that fatigue has not used up. Wounds of 0.5
            // and a fatigue target of 0.65 give 0.7: tired but not exhausted. Wounds of 1 or more
            // count as 0, which sets both flags and avoids dividing by zero.
            const float q = c->woundDamage < 1 ? (1 - c->fatigueTarget) / (1 - c->woundDamage) : 0.0f;
            tired = q <= 0.75f;
            exhausted = q <= 0.6f;
            exertion = true;
        }
    }
    if (persIsBadlyHurt())
        return;
    if (!hit && !tired && !exhausted && s.breathCounter == 0)
        return;
    if (!hit && !person)
        return;
    // A heartbeat already playing, including one started by a blast, has its volume and duration
    // replaced by these.
    if ((hit || exhausted) && s.deathKind != 1)
        persPlayEffectSound("sounds/heartbeat.wav", &s.heartbeatSound, 0.05f, 1.0f, 3100);
    if (!exertion)
        return;
    // Checked at most once a second: a tired player on the move gains three breaths, up to ten,
    // and each breath taken below uses one.
    if (int32_t(wnow() - s.nextExertionCheck) >= 0) {
        s.nextExertionCheck = wnow() + 1000;
        if (tired && fpFPSIsMoving(0.1f))
            s.breathCounter = std::min(10, s.breathCounter + 3);
    }
    if (hit) {
        s.breathCounter = std::max(10, s.breathCounter);
        if (person)
            fxScreenJoltWound(1, 1000);
    }
    if (s.breathCounter > 0 && int32_t(wnow() - s.nextBreathTime) >= 0) {
        // Intensity climbs until it meets the falling counter, then follows it down: from a
        // counter of 10 and intensity 0, t runs 1, 2, 3, 4, 5, 6, 5, 4, 3, 2.
        const int t = ++s.breathIntensity;
        if (s.deathKind != 1)
            persPlayEffectSound("sounds/troop/breath1.wav", &s.breathingSound, float(t) / 10 * 0.0045f + 0.0005f, 1.0f,
                                780);
        // Stronger breaths come faster: 1910 ms apart at t 1 and 1280 ms at t 10. Both exceed the
        // sound's 780 ms, so one breath can end before the next is due.
        s.nextBreathTime = wnow() + uint32_t(std::lround(1200 - float(t) / 10 * 700 + 780));
        s.breathCounter = std::max(0, s.breathCounter - 1);
        s.breathIntensity = std::min(s.breathIntensity, s.breathCounter);
    }
}

float persGetDarkening()
{
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!ws().vehicle || !own)
        return 0;
    const int p = persGetCrewPosition();
    // The range test has to come first because p indexes the arrays after it. Seats that are
    // always exposed, or not exposed by a hatch, never darken.
    if (p < 0 || p >= 16 || own->crew.alwaysExposed[p] || !own->crew.exposedByHatch[p])
        return 0;
    return own->fm.mount.hatchOpen[p] ? 0.0f : kClosedHatchDarkening;
}

namespace {
// The models are wound outwards: a face the segment meets from outside has normal . d < 0. A
// water face (a ford's) is looked through: a soldier standing in it is inside no solid.
int facesOnSegment(const float from[3], const float to[3], trncdHitRecord* hits, int room, float* facing)
{
    const int count = trncdSegmentHits(hits, room, from, to); // nearest first
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (hits[i].node && (hits[i].node->flags3 & OBJECT3_WATER))
            continue;
        // Compacts in place. n never passes i, so no unread record is overwritten, and the
        // nearest-first order that startsInsideAnObject needs is kept.
        hits[n] = hits[i];
        facing[n++] = d[0] * hits[i].normal[0] + d[1] * hits[i].normal[1] + d[2] * hits[i].normal[2];
    }
    return n;
}

bool anyFaceMetFromOutside(const float from[3], const float to[3])
{
    trncdHitRecord hits[64];
    float facing[64];
    const int n = facesOnSegment(from, to, hits, 64, facing);
    for (int i = 0; i < n; ++i)
        if (facing[i] < 0)
            return true;
    return false;
}

// Whether the segment's start lies inside one terrain object: along the segment it leaves that
// object (meets its faces from inside) more often than it enters it. Each object counts its own
// faces, so the top of a rock the eye stands on cancels the rock's underside, while another
// object's face does not. A crossing on an edge shared by two triangles counts once.
bool startsInsideAnObject(const float from[3], const float to[3])
{
    trncdHitRecord hits[64];
    float facing[64];
    const int n = facesOnSegment(from, to, hits, 64, facing);
    for (int i = 0; i < n; ++i) {
        int leaves = 0;
        float last = -1.0f;
        int lastSide = 0;
        for (int k = 0; k < n; ++k) {
            // A facing of 0 means the segment runs along the face, which neither enters nor leaves
            // the object.
            if (hits[k].entry != hits[i].entry || facing[k] == 0)
                continue;
            const int side = facing[k] > 0 ? 1 : -1;
            // Compares with the last crossing counted for this object, which works because the
            // keys arrive in ascending order. A crossing to the other side is counted however
            // close it is.
            if (side == lastSide && hits[k].key - last < 1e-3f)
                continue;
            leaves += side;
            last = hits[k].key;
            lastSide = side;
        }
        // An eye inside a rock meets its underside from within and scores 1. An eye on top enters
        // and leaves, scoring 0.
        if (leaves > 0)
            return true;
    }
    return false;
}
} // namespace

void persDrawScreenTint()
{
    const Vehicle* v = ws().vehicle;
    if (!v || !(appOverlayOptions[0] & 0x10u) || !(appOverlayOptions[1] & 2u))
        return;
    if (persIsInternalView()) {
        const float d = persGetDarkening();
        if (d > 0.8f) {
            piSetRenderState(137, 0);
            // The shade starts above 0.8 and reaches 204 at full darkening: 0.9 gives 0.4, an
            // alpha of 102.
            persDrawShade(uint32_t(std::lround(std::min(1.0f, (d - 0.8f) * 4) * 255)));
            piSetRenderState(137, 1);
        }
    }
    const OwnVehicleState* own = persGetOwnVehicle();
    if (!own || wCategory() == VEH_TYPE_FLOATER || appFreeCamera)
        return;
    // Inside the terrain: going up, the line from the eye meets no face from outside (no object
    // over the eye), and going down it leaves some object more often than it enters it.
    Vec3f eye{}, angles{};
    persGetEyePosition(&eye, &angles);
    const float e[3] = {-eye.x, -eye.y, -eye.z}; // render frame: z down
    // With z pointing down, subtracting goes up.
    const float top[3] = {e[0], e[1], e[2] - 30000.0f};
    const float below[3] = {e[0], e[1], e[2] + 10000.0f};
    // The tree setting outlives the call, so it must be reset after both queries; a return placed
    // between the two settings would leave trees skipped for later ones.
    trncdSetSkipTrees(true);
    const bool inside = !anyFaceMetFromOutside(e, top) && startsInsideAnObject(e, below);
    trncdSetSkipTrees(false);
    if (!inside)
        return;
    piSetRenderState(137, 0);
    persDrawBlind();
    // State 137 is 0 just for the quad and is left at 1, as after the shade above.
    piSetRenderState(137, 1);
}
