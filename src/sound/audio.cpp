/*
 * Plays wave files through FAudio and places them in space with F3DAudio. AudioInit opens the
 * engine and one output device, AudioLoadSound keeps each file's samples in a cache, and an
 * emitter joins a sound record to a source voice that reads those samples in place. The usual
 * order is load, create, play, then AudioUpdate3D as things move, and finally stop or destroy. All
 * of it shares g_audio, which has no lock, so calls must not overlap. The cache must outlive the
 * voices, which is why only AudioKill empties it.
 */
#include "sound/audio.h"

#include "sound/wav.h"

#include "core/dbg.h"
#include "core/pref.h"
#include "platform/plat_audio.h"
#include "platform/plat_utf.h"

#include <F3DAudio.h>
#include <FAudio.h>

#include <cmath>
#include <cstring>
#include <set>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// In metres per second, so positions are taken as metres and velocities as metres per second.
constexpr float SPEED_OF_SOUND = 343.5f;
// Also given to the engine when a source voice is created, so clampRatio and the voice's own limit
// must stay the same.
constexpr float MAX_FREQUENCY_RATIO = 2.0f;
constexpr float MIN_FREQUENCY_RATIO = 1.0f / 1024.0f;
constexpr uint32_t CALC_FLAGS = F3DAUDIO_CALCULATE_MATRIX | F3DAUDIO_CALCULATE_LPF_DIRECT |
                                F3DAUDIO_CALCULATE_LPF_REVERB | F3DAUDIO_CALCULATE_REVERB |
                                F3DAUDIO_CALCULATE_DOPPLER;
// Matrix 0x1, direct filter 0x4, reverb filter 0x8, reverb 0x10 and Doppler 0x20 add up to 0x3D.
// The delay flag 0x2 is left out; it would need a delay array that the emitters don't provide.
static_assert(CALC_FLAGS == 0x3D);
constexpr uint32_t SPEAKER_LFE = 0x8;
// The stored format record is handed to FAudio through a cast, so the two layouts have to agree in
// size.
static_assert(sizeof(WaveFormat) == sizeof(FAudioWaveFormatEx));

struct AUDIO_WAVE {
    std::vector<uint8_t> format; // the reader's format record with its extra bytes
    // Voices point straight into this buffer, so it must not be resized or freed while an emitter
    // uses the sound.
    std::vector<uint8_t> samples;
    // 0 means not given; AudioPlayEmitter then takes the value from the sound record.
    float distanceScaler;
};

// One playing instance of a cached sound. Its F3DAudio structures point at other members of the
// same object, so it lives on the heap behind a unique_ptr and must not be copied or moved once
// set up.
struct AUDIO_EMITTER {
    FAudioSourceVoice* voice = nullptr;
    F3DAUDIO_EMITTER emitter{};
    F3DAUDIO_CONE cone{};
    F3DAUDIO_DISTANCE_CURVE_POINT reverbPoints[3]{};
    F3DAUDIO_DISTANCE_CURVE reverbCurve{};
    std::vector<float> azimuths;
    std::vector<float> matrix; // source channels x output channels
    F3DAUDIO_DSP_SETTINGS dsp{};
    FAudioBuffer buffer{};
    bool nonPositional = false;
    // Set by AudioPlayEmitter; until then AudioUpdate3D passes the emitter over.
    bool started = false;
    // Cleared by AudioStopEmitter and not set again, so a second stop returns false and the
    // emitter counts as silent from then on.
    bool stoppable = true;
    // The record's frequency before Doppler; calculate multiplies the two, which keeps the Doppler
    // factor from building up over repeated updates.
    float baseRatio = 1.0f;
};

struct AudioState {
    FAudio* engine = nullptr;
    FAudioMasteringVoice* master = nullptr;
    uint32_t channels = 0;
    uint32_t channelMask = 0;
    uint32_t sampleRate = 0;
    bool lowFrequency = false;
    F3DAUDIO_HANDLE positional{};
    F3DAUDIO_LISTENER listener{};
    // AudioInit adds the low-frequency redirect when the output has such a speaker.
    uint32_t calcFlags = CALC_FLAGS;
    int nextEmitterId = 1;
    // Map entries stay where they are when others are added, so the sample pointers held by voices
    // survive later loads.
    std::map<std::string, AUDIO_WAVE> cache;
    // Names whose file failed: a sound asked for every frame would otherwise read the disk each time.
    std::set<std::string> failed;
    // Counts attempts to read a file, failed ones included; names answered from the cache or the
    // failed set don't count.
    int fileReads = 0;
    std::map<int, std::unique_ptr<AUDIO_EMITTER>> emitters;
};
AudioState g_audio;

// Reads up to the terminating zero or the capacity, whichever comes first, so a full array without
// a zero is fine.
std::string narrow(const int16_t* wide, size_t capacity)
{
    std::u16string w;
    for (size_t i = 0; i < capacity && wide[i] != 0; ++i)
        w.push_back(char16_t(uint16_t(wide[i])));
    std::string out;
    // If the text can't be converted, ASCII characters are kept and each other unit becomes '?',
    // so a name is still there to log and compare.
    if (!platUtf16ToUtf8(w, out)) {
        out.clear();
        for (char16_t c : w)
            out.push_back(c < 0x80 ? char(c) : '?');
    }
    return out;
}

// A speaker mask the positional calculation can place channels by when the device gives none
// that fits its channel count.
uint32_t maskFor(uint32_t channels, uint32_t deviceMask)
{
    // A mask fits when it has one bit for each channel: 0x3F has six bits and is kept for 6
    // channels, while 0x3 with 6 channels is replaced by 0x3F from the table.
    if (deviceMask != 0 && uint32_t(__builtin_popcount(deviceMask)) == channels)
        return deviceMask;
    // Indexed by channel count, each entry having that many bits set; 0x33, for example, is the
    // entry for 4 channels. Above 8 channels the device's mask is used as it is.
    static const uint32_t masks[9] = {0, 0x4, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x13F, 0x63F};
    return channels <= 8 ? masks[channels] : deviceMask;
}

// Null for an unknown id; otherwise the pointer holds until the emitter is destroyed or AudioKill
// runs.
AUDIO_EMITTER* findEmitter(int id)
{
    auto it = g_audio.emitters.find(id);
    return it == g_audio.emitters.end() ? nullptr : it->second.get();
}

float clampRatio(float r)
{
    // Written as a negated comparison so that NaN also ends up at the minimum. A ratio of 0
    // becomes 1/1024 and a ratio of 3 becomes 2.
    if (!(r >= MIN_FREQUENCY_RATIO))
        return MIN_FREQUENCY_RATIO;
    return r > MAX_FREQUENCY_RATIO ? MAX_FREQUENCY_RATIO : r;
}

// Accepts PCM and 32-bit float within the channel and rate limits, and turns down everything else
// before it gets to the engine.
bool formatUsable(const WaveFormat& f)
{
    if (f.channels < 1 || f.channels > 8 || f.samplesPerSec < 1000 || f.samplesPerSec > 200000)
        return false;
    if (f.formatTag == WAVE_FORMAT_PCM) {
        if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)
            return false;
    } else if (f.formatTag == WAVE_FORMAT_IEEE_FLOAT) {
        if (f.bitsPerSample != 32)
            return false;
    } else {
        return false;
    }
    // 16-bit stereo needs 2 * 2 = 4 bytes a frame. The check also guarantees a block size above
    // zero, which AudioLoadSound divides by.
    return f.blockAlign == f.channels * (f.bitsPerSample / 8);
}

// An unset orientation (the camera before its first update) stands for the default one.
void sanitiseListener()
{
    F3DAUDIO_LISTENER& l = g_audio.listener;
    auto len = [](const F3DAUDIO_VECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
    const float dot = l.OrientFront.x * l.OrientTop.x + l.OrientFront.y * l.OrientTop.y + l.OrientFront.z * l.OrientTop.z;
    // The vectors must be of some length and nearly perpendicular; the negated comparisons catch
    // NaN too. Both are replaced together, because one new vector beside one old one might not be
    // perpendicular.
    if (!(len(l.OrientFront) > 0.5f) || !(len(l.OrientTop) > 0.5f) || std::fabs(dot) > 0.1f) {
        l.OrientFront = {0.0f, 0.0f, 1.0f};
        l.OrientTop = {0.0f, 1.0f, 0.0f};
    }
}

// Recomputes an emitter's placement from the current listener and applies pitch and channel levels
// to its voice at once. The voice must exist.
void calculate(AUDIO_EMITTER& e)
{
    sanitiseListener();
    // Works on a copy so that a distance scaler of 0 stays in the emitter, where AudioPlayEmitter
    // reads it as not given. The copied pointers still lead to the emitter's own arrays.
    F3DAUDIO_EMITTER em = e.emitter;
    if (!(em.CurveDistanceScaler > 0.0f))
        em.CurveDistanceScaler = 1.0f; // zero scales every distance to infinity
    F3DAudioCalculate(g_audio.positional, &g_audio.listener, &em, g_audio.calcFlags, &e.dsp);
    FAudioSourceVoice_SetFrequencyRatio(e.voice, clampRatio(e.baseRatio * e.dsp.DopplerFactor), FAUDIO_COMMIT_NOW);
    // F3DAudioCalculate has just filled e.matrix through the pointer in e.dsp.
    FAudioVoice_SetOutputMatrix(e.voice, g_audio.master, e.dsp.SrcChannelCount, e.dsp.DstChannelCount,
                                e.matrix.data(), FAUDIO_COMMIT_NOW);
}

// Stops and empties the voice before destroying it. Clearing the pointer makes a second call do
// nothing.
void destroyVoice(AUDIO_EMITTER& e)
{
    if (!e.voice)
        return;
    FAudioSourceVoice_Stop(e.voice, 0, FAUDIO_COMMIT_NOW);
    FAudioSourceVoice_FlushSourceBuffers(e.voice);
    FAudioVoice_DestroyVoice(e.voice);
    e.voice = nullptr;
}

// The result is used directly as a format string with the device name, so each text must hold
// exactly one %s. Roles are compared as whole values; a combination without its own case gets the
// last text.
const char* roleText(int role)
{
    switch (role) {
    case FAudioGlobalDefaultDevice: return "AudioGetDevice: XAudio says this is your Global Default Device: %s";
    case FAudioDefaultGameDevice: return "AudioGetDevice: XAudio says device is used for game audio: %s";
    case FAudioNotDefaultDevice: return "AudioGetDevice: XAudio says device is not used as the default for any application: %s";
    case FAudioDefaultConsoleDevice: return "AudioGetDevice: XAudio says device is used for console audio applications: %s";
    case FAudioDefaultMultimediaDevice: return "AudioGetDevice: XAudio says device is used for multimedia playback: %s";
    case FAudioDefaultCommunicationsDevice: return "AudioGetDevice: XAudio says device is used for voice communication: %s";
    default: return "AudioGetDevice: XAudio says device role is invalid: %s";
    }
}

} // namespace

// Returns true at once if the engine already runs. Each failure path releases what was created and
// clears the pointers, so a later call can try again.
bool AudioInit()
{
    if (g_audio.engine)
        return true;
    // The value logged when the probe fails, since FAudioCreate is then not reached and sets none.
    uint32_t hr = 0x80004005u;
    if (!platAudioProbe() || (hr = FAudioCreate(&g_audio.engine, 0, FAUDIO_DEFAULT_PROCESSOR)) != 0) {
        g_audio.engine = nullptr;
        dbgPrintf("AudioInit: XAudio2Create returned %x", hr);
        return false;
    }
    // Needs g_audio.engine to be set already, because the device list is read from it.
    const int device = AudioGetDevice();
    if (device < 0) {
        dbgPrintf("AudioInit: AudioGetDevice() returned -1");
        FAudio_Release(g_audio.engine);
        g_audio.engine = nullptr;
        return false;
    }
    hr = FAudio_CreateMasteringVoice(g_audio.engine, &g_audio.master, FAUDIO_DEFAULT_CHANNELS,
                                     FAUDIO_DEFAULT_SAMPLERATE, 0, uint32_t(device), nullptr);
    if (hr != 0 || !g_audio.master) {
        dbgPrintf("AudioInit: CreateMasteringVoice returned %x", hr);
        g_audio.master = nullptr;
        FAudio_Release(g_audio.engine);
        g_audio.engine = nullptr;
        return false;
    }
    FAudioDeviceDetails details{};
    FAudio_GetDeviceDetails(g_audio.engine, uint32_t(device), &details);
    FAudioVoiceDetails voice{};
    // The voice was created with default channels and rate, so the values really in use are read
    // back here; the matrix sizes of all emitters depend on them.
    FAudioVoice_GetVoiceDetails(g_audio.master, &voice);
    g_audio.channels = voice.InputChannels;
    g_audio.sampleRate = voice.InputSampleRate;
    g_audio.channelMask = maskFor(g_audio.channels, details.OutputFormat.dwChannelMask);
    g_audio.lowFrequency = (g_audio.channelMask & SPEAKER_LFE) != 0;
    g_audio.calcFlags = CALC_FLAGS | (g_audio.lowFrequency ? F3DAUDIO_CALCULATE_REDIRECT_TO_LFE : 0u);
    // Has to follow the choice of the mask, which fixes the order and place of the output channels
    // for later calculations.
    F3DAudioInitialize(g_audio.channelMask, SPEED_OF_SOUND, g_audio.positional);
    g_audio.listener = F3DAUDIO_LISTENER{};
    g_audio.nextEmitterId = 1;
    dbgPrintf("XAudio initialization succeeded");
    return true;
}

// Returns the first device matching the preference, otherwise the global default, otherwise device
// 0, or -1 when there is none. Without an engine the count is 0 and the result -1.
int AudioGetDevice()
{
    uint32_t count = 0;
    if (!g_audio.engine || FAudio_GetDeviceCount(g_audio.engine, &count) != 0)
        count = 0;
    dbgPrintf("AudioGetDevice: Number of devices - %d", int(count));
    int result = -1;
    for (uint32_t i = 0; i < count; ++i) {
        FAudioDeviceDetails d{};
        if (FAudio_GetDeviceDetails(g_audio.engine, i, &d) != 0)
            continue;
        const std::string display = narrow(d.DisplayName, 256);
        dbgPrintf("AudioGetDevice: Device[%d] %s", int(i), display.c_str());
        // Only remembered as a fallback; the search goes on, as a later device may match the
        // preference.
        if (int(d.Role) == FAudioGlobalDefaultDevice)
            result = int(i);
        dbgPrintf(roleText(int(d.Role)), display.c_str());
        // Upper-cased because the search is case-sensitive: a preference with lower-case letters
        // can't match the identifier.
        std::string id = narrow(d.DeviceID, 256);
        for (char& c : id)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        // The settings program stores the braced identifier text of the device's name.
        if (id.find(prefAppSound) != std::string::npos ||
            platAudioDeviceIdText(display).find(prefAppSound) != std::string::npos) {
            // An empty preference is found in any string, so the first device whose details can be
            // read is then taken.
            dbgPrintf("AudioGetDevice: Found game audio match for wanted device - %s", display.c_str());
            return int(i);
        }
    }
    if (result >= 0) {
        dbgPrintf("AudioGetDevice: Cannot find device. Default to Global Default Device");
        return result;
    }
    if (count > 0) {
        dbgPrintf("AudioGetDevice: No Global Default Device Found. Defaulting to first device found");
        return 0;
    }
    dbgPrintf("AudioGetDevice: No sound devices found.");
    return -1;
}

std::vector<AudioDeviceInfo> AudioListDevices()
{
    std::vector<AudioDeviceInfo> out;
    FAudio* engine = g_audio.engine;
    // Works before AudioInit too, through a temporary engine that is released again at the end.
    if (!engine && FAudioCreate(&engine, 0, FAUDIO_DEFAULT_PROCESSOR) != 0)
        return out;
    uint32_t count = 0;
    if (FAudio_GetDeviceCount(engine, &count) != 0)
        count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FAudioDeviceDetails d{};
        // Devices that can't be read are left out, so a position in the result need not be the
        // engine's device index.
        if (FAudio_GetDeviceDetails(engine, i, &d) != 0)
            continue;
        AudioDeviceInfo info;
        info.name = narrow(d.DisplayName, 256);
        info.id = platAudioDeviceIdText(info.name);
        info.isDefault = int(d.Role) == FAudioGlobalDefaultDevice;
        out.push_back(std::move(info));
    }
    if (engine != g_audio.engine)
        FAudio_Release(engine);
    return out;
}

bool AudioLoadSound(const char* name, float distanceScaler)
{
    if (!name)
        return false;
    // The scaler of a repeated load is ignored; the first successful load decides it.
    if (g_audio.cache.count(name))
        return true;
    if (g_audio.failed.count(name))
        return false;
    dbgPrintf("AudioLoadSound %s", name);
    ++g_audio.fileReads;
    WaveFile wave;
    wavInit(&wave);
    // The format is looked at only after a successful read. A file with an unusable format is
    // remembered as failed, just like one that can't be read.
    if (wavReadFile(&wave, name, WAVEFILE_READ) != S_OK || !formatUsable(*wave.format)) {
        wavClose(&wave);
        g_audio.failed.insert(name);
        return false;
    }
    AUDIO_WAVE entry;
    const uint8_t* f = reinterpret_cast<const uint8_t*>(wave.format);
    // Takes the extra bytes behind the record along, so the copy stays complete after the file is
    // closed.
    entry.format.assign(f, f + sizeof(WaveFormat) + wave.format->extraSize);
    // Whole frames only: the engine refuses a buffer that ends inside one.
    const uint32_t size = wavGetSize(&wave) - wavGetSize(&wave) % wave.format->blockAlign;
    // With 4-byte frames, 1003 bytes of data become 1000. A file with less than one frame ends up
    // at 0 and is treated as failed.
    entry.samples.assign(size, 0);
    uint32_t got = 0;
    if (size == 0 || wavRead(&wave, entry.samples.data(), size, &got) != S_OK || got != size) {
        wavClose(&wave);
        g_audio.failed.insert(name);
        return false;
    }
    wavClose(&wave); // the samples and the format are all the cache keeps of the file
    entry.distanceScaler = distanceScaler;
    g_audio.cache.emplace(name, std::move(entry));
    return true;
}

bool AudioIsSoundCached(const char* name) { return name && g_audio.cache.count(name) != 0; }

bool AudioCreateEmitter(SOUND_RECORD* record)
{
    if (!g_audio.engine || !record)
        return false;
    // Loads the sound if it isn't cached yet, with scaler 0 so that the record's own applies at
    // play time. The result can be ignored because the lookup below decides.
    AudioLoadSound(record->name, 0.0f);
    auto it = g_audio.cache.find(record->name);
    if (it == g_audio.cache.end())
        return false;
    const AUDIO_WAVE& wave = it->second;
    const auto* format = reinterpret_cast<const WaveFormat*>(wave.format.data());
    dbgMessage(DBG_SOUND, 2, "AudioCreateEmitter BEGIN %s", record->name);

    auto e = std::make_unique<AUDIO_EMITTER>();
    e->cone = F3DAUDIO_CONE{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
    // Distances are fractions of the scaled range: the reverb level rises from 0.5 at the emitter
    // to 1.0 at three quarters of it and falls to 0 at its end.
    e->reverbPoints[0] = {0.0f, 0.5f};
    e->reverbPoints[1] = {0.75f, 1.0f};
    e->reverbPoints[2] = {1.0f, 0.0f};
    e->reverbCurve = {e->reverbPoints, 3};
    // Each source channel sits at the emitter; a mono sound has one.
    const uint32_t srcChannels = format->channels;
    e->azimuths.assign(srcChannels, 0.0f);
    // One level for each pair of source and output channel: stereo on 6 outputs needs 12. The size
    // must not change later, since the DSP settings keep a pointer to the data.
    e->matrix.assign(size_t(srcChannels) * g_audio.channels, 0.0f);
    F3DAUDIO_EMITTER& em = e->emitter;
    em.pCone = &e->cone;
    em.OrientFront = {0.0f, 1.0f, 0.0f};
    em.OrientTop = {0.0f, 0.0f, 1.0f};
    em.Position = {record->position[0], record->position[1], record->position[2]};
    em.Velocity = {record->velocity[0], record->velocity[1], record->velocity[2]};
    em.InnerRadius = 2.0f;
    em.InnerRadiusAngle = float(M_PI / 4.0);
    em.ChannelCount = srcChannels;
    em.ChannelRadius = 1.0f;
    em.pChannelAzimuths = e->azimuths.data();
    em.pReverbCurve = &e->reverbCurve;
    // Negative values and NaN become 0 as well, the mark for a scaler not given.
    em.CurveDistanceScaler = wave.distanceScaler > 0.0f ? wave.distanceScaler : 0.0f;
    em.DopplerScaler = 1.0f;
    e->dsp.pMatrixCoefficients = e->matrix.data();
    e->dsp.SrcChannelCount = srcChannels;
    e->dsp.DstChannelCount = g_audio.channels;
    e->dsp.DopplerFactor = 1.0f;
    e->nonPositional = (record->flags & SOUND_3D) == 0;

    // On failure the emitter is dropped here and the record keeps its old id.
    if (FAudio_CreateSourceVoice(g_audio.engine, &e->voice, reinterpret_cast<const FAudioWaveFormatEx*>(format), 0,
                                 MAX_FREQUENCY_RATIO, nullptr, nullptr, nullptr) != 0 ||
        !e->voice)
        return false;
    e->buffer.Flags = FAUDIO_END_OF_STREAM;
    e->buffer.AudioBytes = uint32_t(wave.samples.size());
    // The samples are not copied; the buffer refers to the cache entry.
    e->buffer.pAudioData = wave.samples.data();
    const int id = g_audio.nextEmitterId++;
    record->emitterId = id;
    g_audio.emitters.emplace(id, std::move(e));

    // The trail flag is set only if the trail sound is already cached, so that sound has to be
    // loaded before this emitter is created.
    char trail[SOUND_NAME_LEN];
    if (sndsTrailName(record->name, trail) && g_audio.cache.count(trail))
        record->flags |= SOUND_TRAIL;
    return true;
}

bool AudioPlayEmitter(SOUND_RECORD* record)
{
    AUDIO_EMITTER* e = record ? findEmitter(record->emitterId) : nullptr;
    if (!e)
        return false;
    // True for a sound that AudioCreateEmitter loaded itself; a scaler given to AudioLoadSound has
    // priority over the record's.
    if (e->emitter.CurveDistanceScaler == 0.0f)
        e->emitter.CurveDistanceScaler = record->distanceScaler;
    e->buffer.LoopCount = (record->flags & SOUND_LOOP) ? FAUDIO_LOOP_INFINITE : 0;
    if (FAudioSourceVoice_SubmitSourceBuffer(e->voice, &e->buffer, nullptr) != 0)
        return false;
    // Sounds without SOUND_3D skip this block and start with the voice's own volume, pitch and
    // channel mapping.
    if (!e->nonPositional) {
        FAudioVoice_SetVolume(e->voice, float(record->volume) * prefAppVolumemultiplier, FAUDIO_COMMIT_NOW);
        e->emitter.Velocity = {record->velocity[0], record->velocity[1], record->velocity[2]};
        e->baseRatio = float(record->frequency);
        // Done before the start, so the first samples heard are already placed.
        calculate(*e);
    }
    FAudioSourceVoice_Start(e->voice, 0, FAUDIO_COMMIT_NOW);
    e->started = true;
    return true;
}

bool AudioStopEmitter(int emitterId)
{
    AUDIO_EMITTER* e = findEmitter(emitterId);
    if (!e || !e->stoppable)
        return false;
    FAudioSourceVoice_Stop(e->voice, FAUDIO_PLAY_TAILS, FAUDIO_COMMIT_NOW);
    e->stoppable = false;
    // Comes after the stop because flushing a running voice leaves the buffer being played in the
    // queue.
    FAudioSourceVoice_FlushSourceBuffers(e->voice);
    return true;
}

// The record keeps its emitterId, but later calls with it find nothing: ids aren't reused until
// the next AudioInit.
void AudioDestroyEmitter(SOUND_RECORD* record)
{
    if (!record)
        return;
    auto it = g_audio.emitters.find(record->emitterId);
    if (it == g_audio.emitters.end())
        return;
    AudioStopEmitter(record->emitterId);
    destroyVoice(*it->second);
    g_audio.emitters.erase(it);
}

bool AudioIsEmitterPlaying(const SOUND_RECORD* record)
{
    AUDIO_EMITTER* e = record ? findEmitter(record->emitterId) : nullptr;
    // A stopped voice may keep its current buffer queued until the engine's thread lets go of it.
    if (!e || !e->stoppable)
        return false;
    FAudioVoiceState state{};
    FAudioSourceVoice_GetState(e->voice, &state, 0);
    // An emitter that hasn't been played has nothing queued and so reports false; a looping one
    // stays true until it is stopped.
    return state.BuffersQueued != 0;
}

// Takes effect at once, for positional and other sounds alike.
bool AudioSetEmitterVolume(const SOUND_RECORD* record)
{
    AUDIO_EMITTER* e = record ? findEmitter(record->emitterId) : nullptr;
    if (!e)
        return false;
    FAudioVoice_SetVolume(e->voice, float(record->volume) * prefAppVolumemultiplier, FAUDIO_COMMIT_NOW);
    return true;
}

bool AudioSetEmitterFrequency(const SOUND_RECORD* record)
{
    AUDIO_EMITTER* e = record ? findEmitter(record->emitterId) : nullptr;
    if (!e)
        return false;
    // Only stored; it is heard when calculate next runs, from AudioPlayEmitter or AudioUpdate3D.
    e->baseRatio = float(record->frequency);
    return true;
}

bool AudioSetEmitterPosition(const SOUND_RECORD* record)
{
    AUDIO_EMITTER* e = record ? findEmitter(record->emitterId) : nullptr;
    if (!e)
        return false;
    e->emitter.Position = {record->position[0], record->position[1], record->position[2]};
    return true;
}

bool AudioSetEmitterVelocity(const SOUND_RECORD* record)
{
    AUDIO_EMITTER* e = record ? findEmitter(record->emitterId) : nullptr;
    if (!e)
        return false;
    // Used for Doppler at the next calculation. AudioPlayEmitter also sets it from the record.
    e->emitter.Velocity = {record->velocity[0], record->velocity[1], record->velocity[2]};
    return true;
}

void AudioSetListenerPosition(float x, float y, float z) { g_audio.listener.Position = {x, y, z}; }
void AudioSetListenerVelocity(float x, float y, float z) { g_audio.listener.Velocity = {x, y, z}; }

void AudioSetListenerOrientation(float fx, float fy, float fz, float tx, float ty, float tz)
{
    // Stored unchecked; calculate replaces an orientation that isn't usable.
    g_audio.listener.OrientFront = {fx, fy, fz};
    g_audio.listener.OrientTop = {tx, ty, tz};
}

// Call this after moving the listener or emitters; the setters only store values, and this brings
// them to the voices that have been started.
void AudioUpdate3D()
{
    if (!g_audio.engine)
        return;
    for (auto& [id, e] : g_audio.emitters)
        if (!e->nonPositional && e->started)
            calculate(*e);
}

void AudioKill()
{
    dbgPrintf("AudioKill");
    // Voices read the cached samples, so they go first.
    for (auto& [id, e] : g_audio.emitters)
        destroyVoice(*e);
    g_audio.emitters.clear();
    // Clearing the failed names along with the cache gives those files another chance after a
    // restart.
    g_audio.cache.clear();
    g_audio.failed.clear();
    g_audio.fileReads = 0;
    // The mastering voice goes after the source voices that play into it and before the engine
    // that owns it.
    if (g_audio.master)
        FAudioVoice_DestroyVoice(g_audio.master);
    g_audio.master = nullptr;
    if (g_audio.engine)
        FAudio_Release(g_audio.engine);
    g_audio.engine = nullptr;
}

// On false both outputs are left untouched; on true both pointers must be valid.
bool AudioGetOutputFormat(int* channels, int* sampleRate)
{
    if (!g_audio.engine)
        return false;
    *channels = int(g_audio.channels);
    *sampleRate = int(g_audio.sampleRate);
    return true;
}

// Sums sample and format bytes; the names and the map's own memory aren't included.
uint64_t AudioCacheBytes()
{
    uint64_t n = 0;
    for (const auto& [name, w] : g_audio.cache)
        n += w.samples.size() + w.format.size();
    return n;
}

int AudioCacheCount() { return int(g_audio.cache.size()); }

int AudioFileReads() { return g_audio.fileReads; }
