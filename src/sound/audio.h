#pragma once
// Sound device layer: the only code that talks to the voice engine. One engine, one mastering
// voice on the output chosen by "app.sound", the positional calculation, a cache of decoded WAVE
// sounds keyed by file name and one emitter per live sound record. Main thread only; the engine
// mixes on its own thread, where no game code runs.
#include "sound/snds.h"

#include <string>
#include <vector>

// Starts the engine; true at once when it runs. False (logged) when the driver, the device or
// the mastering voice fails.
bool AudioInit();
// The device index to open, or -1 when there is none.
int AudioGetDevice();
// The output devices in the engine's order (a short-lived engine lists them when none runs):
// the name, the identifier text "app.sound" stores, and whether it is the default device.
struct AudioDeviceInfo {
    std::string name, id;
    bool isDefault = false;
};
std::vector<AudioDeviceInfo> AudioListDevices();
// Makes sure the sound is cached; a later load of a cached name keeps the first scaler. A name
// whose file is missing or unplayable fails without reading it again until AudioKill.
bool AudioLoadSound(const char* name, float distanceScaler);
bool AudioIsSoundCached(const char* name);
// Creates the record's emitter and stores its id in the record; sets SOUND_TRAIL when the trail
// variant is cached.
bool AudioCreateEmitter(SOUND_RECORD* record);
bool AudioPlayEmitter(SOUND_RECORD* record);
// False when there is no such emitter or it was stopped before.
bool AudioStopEmitter(int emitterId);
void AudioDestroyEmitter(SOUND_RECORD* record);
// True while buffers are queued and the emitter was never stopped.
bool AudioIsEmitterPlaying(const SOUND_RECORD* record);
bool AudioSetEmitterVolume(const SOUND_RECORD* record);
bool AudioSetEmitterFrequency(const SOUND_RECORD* record);
bool AudioSetEmitterPosition(const SOUND_RECORD* record);
bool AudioSetEmitterVelocity(const SOUND_RECORD* record);
void AudioSetListenerPosition(float x, float y, float z);
void AudioSetListenerVelocity(float x, float y, float z);
void AudioSetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz);
// Per-frame: recomputes every started positional emitter.
void AudioUpdate3D();
// Releases the cache, the emitters' voices, the mastering voice and the engine; records that
// still name an emitter then get false from every operation.
void AudioKill();

// What the mastering voice mixes: channels and sample rate; false without an engine.
bool AudioGetOutputFormat(int* channels, int* sampleRate);
// Bytes held by the cache's sample buffers and the number of cached sounds.
uint64_t AudioCacheBytes();
int AudioCacheCount();
// Sound files opened so far (since the last AudioKill).
int AudioFileReads();
