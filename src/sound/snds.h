#pragma once
// Sound records: the portable sound interface. A record names one WAVE file and owns one emitter
// of the device layer (audio.h). Main thread only.
//
// Operations return 1 when done and 0 for a null record or a refusal; while sound is off
// (preference "app.bsoundenable") they return 1 without doing anything, sndsIsPlaying 0 and
// sndsLoadSound null.
#include <cstdint>

constexpr int SOUND_NAME_LEN = 64; // 63 characters and the terminator

enum : uint8_t {
    SOUND_LOOP = 0x1,
    SOUND_3D = 0x40,    // positional
    SOUND_TRAIL = 0x80, // a "_trail.wav" variant is cached (set by the device layer)
};

struct SOUND_RECORD {
    SOUND_RECORD* next; // live list
    SOUND_RECORD* prev;
    double volume;
    double frequency;
    float maxDistance;
    float distanceScaler; // the slot's min distance; used when the cached sound has none
    uint8_t flags;
    float position[3]; // render frame
    float velocity[3]; // render frame
    int32_t emitterId;
    char name[SOUND_NAME_LEN]; // "/" separators once the emitter is made
};

struct SOUND_LOAD_DESC {
    const char* name;
    int positional;
};

// Start-up and shutdown are in snds_session.h.

// A new live record with its emitter, or null (sound off, null name, name over 63 characters,
// file missing or unusable).
SOUND_RECORD* sndsLoadSound(const SOUND_LOAD_DESC* desc);
// Unlinks the record, destroys its emitter and queues the memory for reuse.
int sndsUnloadSound(SOUND_RECORD* record);
int sndsPlay(SOUND_RECORD* record);
int sndsStop(SOUND_RECORD* record);
int sndsIsPlaying(SOUND_RECORD* record);
// Stops every live record that plays; 0 (1 while sound is off).
int sndsStopAll();
int sndsSetLoop(SOUND_RECORD* record, int loop);
int sndsSetVolume(SOUND_RECORD* record, double volume);
// Refused (0) outside 1/1024..2; the ratio stays stored either way.
int sndsSetFrequency(SOUND_RECORD* record, double ratio);
int sndsPlatformSetFrequency(SOUND_RECORD* record);
// Store and hand to the emitter; 0 for a null vector. Work while sound is off too.
int sndsSetPosition(SOUND_RECORD* record, const float* v);
int sndsSetVelocity(SOUND_RECORD* record, const float* v);
// Store only.
int sndsStorePosition(SOUND_RECORD* record, const float* v);
int sndsStoreVelocity(SOUND_RECORD* record, const float* v);
int sndsSetMaxDistance(SOUND_RECORD* record, float d);
int sndsSetDistanceScaler(SOUND_RECORD* record, float d);
int sndsSetListenerPosition(const float* v);
int sndsSetListenerVelocity(const float* v);
int sndsSetListenerOrientation(const float* front, const float* top);
// Caches the sound and, when present, its "_trail.wav" variant; 0 for a null name or when the
// sound can't be loaded.
int sndsPlatformLoadTrail(const char* name, float distanceScaler);

// The trail variant's name: the first ".wav" and up to five characters after it become
// "_trail.wav". False when there is no ".wav" or the result would not fit 63 characters.
bool sndsTrailName(const char* name, char out[SOUND_NAME_LEN]);
// True while sound is on.
bool sndsEnabled();

// Plays an interface sound: loops unless playOnce; the tag (at most 32 characters, may be null)
// runs as script text when the sound has ended. The interface-sound index, or -1.
int uiPlaySound(const char* name, int playOnce, double volume, const char* tag);
