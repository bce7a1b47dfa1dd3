/*
 * Manages sound records and passes their operations to the device layer. Live records form a ring
 * around a sentinel in the shared SndsState, and unloaded ones wait in a free queue until a later
 * load reuses their memory. Setters write the value into the record first and then pass the record
 * on, because the device calls take their values from it. A record is linked only once its emitter
 * exists, so walking the ring meets no half-made ones.
 */
#include "sound/snds.h"

#include "sound/audio.h"
#include "sound/snds_local.h"

#include "core/dbg.h"
#include "core/pref.h"

#include <cstdlib>
#include <cstring>

namespace {

// Both limits are allowed values: ten octaves down and one octave up.
constexpr double MIN_RATIO = 1.0 / 1024.0;
constexpr double MAX_RATIO = 2.0;

// Newest first. The sentinel stands at both ends, so an empty ring needs no special case.
void linkHead(SOUND_RECORD* r)
{
    SOUND_RECORD& s = sndsState().live;
    r->next = s.next;
    r->prev = &s;
    s.next->prev = r;
    s.next = r;
}

void unlink(SOUND_RECORD* r)
{
    if (r->next && r->prev) {
        r->prev->next = r->next;
        r->next->prev = r->prev;
    }
    // Null links mark the record as unlinked, which makes a second unlink harmless to the ring.
    r->next = r->prev = nullptr;
}

void slashes(char* s)
{
    for (; *s; ++s)
        if (*s == '\\')
            *s = '/';
}

} // namespace

SndsState& sndsState()
{
    // Never destroyed: records may be queued or live when the process exits.
    static SndsState* s = [] {
        auto* st = new SndsState{};
        st->live.next = st->live.prev = &st->live;
        return st;
    }();
    return *s;
}

// Empties the ring only; the records keep their memory and their own links.
void sndsResetLiveList()
{
    SndsState& s = sndsState();
    s.live.next = s.live.prev = &s.live;
}

bool sndsEnabled() { return prefAppBsoundenable != 0; }

// "shot.wav" becomes "shot_trail.wav", and "a.wav1234567" becomes "a_trail.wav67". A name ending
// in ".wav" grows by six characters, so it may have at most 57. The search is case-sensitive, and
// out is left untouched on failure.
bool sndsTrailName(const char* name, char out[SOUND_NAME_LEN])
{
    if (!name)
        return false;
    const char* dot = std::strstr(name, ".wav");
    if (!dot)
        return false;
    const size_t prefix = size_t(dot - name);
    const size_t rest = std::strlen(dot);
    const size_t skipped = rest < 9 ? rest : 9; // ".wav" and up to five characters after it
    static const char suffix[] = "_trail.wav";
    const size_t total = prefix + (sizeof suffix - 1) + (rest - skipped);
    if (total > SOUND_NAME_LEN - 1)
        return false;
    std::memcpy(out, name, prefix);
    std::memcpy(out + prefix, suffix, sizeof suffix - 1);
    std::memcpy(out + prefix + sizeof suffix - 1, dot + skipped, rest - skipped);
    out[total] = '\0';
    return true;
}

SOUND_RECORD* sndsLoadSound(const SOUND_LOAD_DESC* desc)
{
    if (!sndsEnabled() || !desc || !desc->name)
        return nullptr;
    // A cut name would load some other file.
    if (std::strlen(desc->name) > SOUND_NAME_LEN - 1) {
        dbgMessage(DBG_SOUND, 1, "[sndsLoadSound] name too long: %.63s...", desc->name);
        return nullptr;
    }
    SndsState& s = sndsState();
    SOUND_RECORD* r;
    if (!s.freeQueue.empty()) {
        r = s.freeQueue.front();
        s.freeQueue.pop_front();
        // A reused record still holds its old fields; clearing it matches what calloc gives a new
        // one.
        std::memset(r, 0, sizeof *r);
    } else {
        r = static_cast<SOUND_RECORD*>(std::calloc(1, sizeof(SOUND_RECORD)));
        if (!r)
            return nullptr;
    }
    std::strcpy(r->name, desc->name);
    r->volume = 1.0;
    // Zero would lie below MIN_RATIO, so a cleared record needs a real ratio.
    r->frequency = 1.0;
    r->flags = desc->positional ? SOUND_3D : 0;
    // Must come before the emitter is made: the cache is keyed by name, and two spellings of one
    // path would be cached twice.
    slashes(r->name);
    if (!AudioCreateEmitter(r)) {
        // The record was never linked, so queueing it is all the cleanup needed.
        s.freeQueue.push_back(r);
        return nullptr;
    }
    linkHead(r);
    return r;
}

// The caller must drop its pointer afterwards, because a later load hands out the same memory as a
// different sound.
int sndsUnloadSound(SOUND_RECORD* r)
{
    if (!sndsEnabled())
        return 1;
    if (!r)
        return 0;
    unlink(r);
    AudioDestroyEmitter(r);
    sndsState().freeQueue.push_back(r);
    return 1;
}

int sndsPlay(SOUND_RECORD* r)
{
    if (!sndsEnabled())
        return 1;
    return r ? AudioPlayEmitter(r) : 0;
}

int sndsStop(SOUND_RECORD* r)
{
    if (!sndsEnabled())
        return 1;
    // Also 0 for a sound that was already stopped, as the device layer reports that as false.
    return r ? AudioStopEmitter(r->emitterId) : 0;
}

int sndsIsPlaying(SOUND_RECORD* r)
{
    if (!sndsEnabled() || !r)
        return 0;
    return AudioIsEmitterPlaying(r);
}

int sndsStopAll()
{
    if (!sndsEnabled())
        return 1;
    SOUND_RECORD& sentinel = sndsState().live;
    // The next link is read after the stop, so nothing in this loop may unlink r.
    for (SOUND_RECORD* r = sentinel.next; r != &sentinel; r = r->next)
        if (AudioIsEmitterPlaying(r))
            AudioStopEmitter(r->emitterId);
    return 0;
}

// Changes only the flag; unlike the volume, nothing is sent to the device layer here.
int sndsSetLoop(SOUND_RECORD* r, int loop)
{
    if (!sndsEnabled())
        return 1;
    if (!r)
        return 0;
    if (loop)
        r->flags |= SOUND_LOOP;
    else
        r->flags &= uint8_t(~SOUND_LOOP);
    return 1;
}

int sndsSetVolume(SOUND_RECORD* r, double volume)
{
    if (!sndsEnabled())
        return 1;
    if (!r)
        return 0;
    r->volume = volume;
    // The result is dropped, so 1 means the volume was stored, not that an emitter took it.
    AudioSetEmitterVolume(r);
    return 1;
}

// The record must not be null; sndsSetFrequency tests that first. On refusal the emitter isn't
// told: a ratio of 3.0 stays in the record while the call returns 0.
int sndsPlatformSetFrequency(SOUND_RECORD* r)
{
    if (r->frequency < MIN_RATIO || r->frequency > MAX_RATIO) {
        dbgMessage(DBG_SOUND, 1, "[sndsPlatformSetFrequency] Frequency %d outside limits", int(r->frequency));
        return 0;
    }
    AudioSetEmitterFrequency(r);
    return 1;
}

int sndsSetFrequency(SOUND_RECORD* r, double ratio)
{
    if (!sndsEnabled())
        return 1;
    if (!r)
        return 0;
    r->frequency = ratio;
    return sndsPlatformSetFrequency(r);
}

int sndsSetPosition(SOUND_RECORD* r, const float* v)
{
    if (!r || !v)
        return 0;
    // Copies three floats, so v must point to at least that many.
    std::memcpy(r->position, v, sizeof r->position);
    AudioSetEmitterPosition(r);
    return 1;
}

int sndsSetVelocity(SOUND_RECORD* r, const float* v)
{
    if (!r || !v)
        return 0;
    std::memcpy(r->velocity, v, sizeof r->velocity);
    AudioSetEmitterVelocity(r);
    return 1;
}

int sndsStorePosition(SOUND_RECORD* r, const float* v)
{
    if (!sndsEnabled())
        return 1;
    if (!r || !v)
        return 0;
    std::memcpy(r->position, v, sizeof r->position);
    return 1;
}

int sndsStoreVelocity(SOUND_RECORD* r, const float* v)
{
    if (!sndsEnabled())
        return 1;
    if (!r || !v)
        return 0;
    std::memcpy(r->velocity, v, sizeof r->velocity);
    return 1;
}

// Has no sound-off test, so the value is stored even then.
int sndsSetMaxDistance(SOUND_RECORD* r, float d)
{
    if (!r)
        return 0;
    r->maxDistance = d;
    return 1;
}

int sndsSetDistanceScaler(SOUND_RECORD* r, float d)
{
    if (!r)
        return 0;
    r->distanceScaler = d;
    return 1;
}

int sndsSetListenerPosition(const float* v)
{
    if (!sndsEnabled())
        return 1;
    if (!v)
        return 0;
    AudioSetListenerPosition(v[0], v[1], v[2]);
    return 1;
}

int sndsSetListenerVelocity(const float* v)
{
    if (!sndsEnabled())
        return 1;
    if (!v)
        return 0;
    AudioSetListenerVelocity(v[0], v[1], v[2]);
    return 1;
}

int sndsSetListenerOrientation(const float* front, const float* top)
{
    if (!sndsEnabled())
        return 1;
    if (!front || !top)
        return 0;
    AudioSetListenerOrientation(front[0], front[1], front[2], top[0], top[1], top[2]);
    return 1;
}

int sndsPlatformLoadTrail(const char* name, float distanceScaler)
{
    if (!sndsEnabled())
        return 1;
    if (!name || std::strlen(name) > SOUND_NAME_LEN - 1)
        return 0;
    char path[SOUND_NAME_LEN];
    // Works on a copy, since slashes() edits in place and the caller's name is const.
    std::strcpy(path, name);
    slashes(path);
    if (!AudioLoadSound(path, distanceScaler))
        return 0;
    char trail[SOUND_NAME_LEN];
    // The trail is optional, so a failed load doesn't change the result. It is built from the
    // converted path, which keeps its cache key in the "/" form too.
    if (sndsTrailName(path, trail))
        AudioLoadSound(trail, 1.0f);
    return 1;
}
