// The capture thread of the endpoint back end: the microphone, and the playback device's
// loopback when echo cancellation runs, read packet by packet into the capture base.
#include <QCoreApplication>
#include <QDebug>

#include <pthread.h>
#include <sched.h>

#include <cstring>
#include <memory>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint_local.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"

namespace zuzodu {

namespace {
// Stops the started clients on every way out of the thread body.
struct Started {
    // Stays null until start() has succeeded, so a return before that point stops nothing.
    PlatAudioClient* client = nullptr;
    ~Started()
    {
        if (client)
            client->stop();
    }
};

// Reads one pending packet into the copy buffer and hands it on; false (logged) on a failure.
template <typename Add>
bool readPacket(PlatCaptureClient& reader, uint32_t blockAlign, std::vector<uint8_t>& copy, Add&& add)
{
    const uint8_t* data = nullptr;
    uint32_t frames = 0, flags = 0;
    int32_t hr = reader.getBuffer(&data, &frames, &flags);
    if (hr < 0) {
        qWarning("WinCaptureEngine: GetBuffer failed: hr=0x%08lx", code(hr));
        return false;
    }
    // 480 stereo float frames have a block of 8 bytes and need 3840.
    const size_t bytes = size_t(frames) * blockAlign;
    if (copy.size() < bytes)
        copy.resize(bytes); // grows to the largest packet, never shrinks
    // The data is valid only until releaseBuffer(), so the bytes are copied out first. The frames
    // are handed on after the release, so the client's buffer isn't held while they are processed.
    if (bytes)
        std::memcpy(copy.data(), data, bytes);
    hr = reader.releaseBuffer(frames);
    if (hr < 0) {
        qWarning("WinCaptureEngine: ReleaseBuffer failed: hr=0x%08lx", code(hr));
        return false;
    }
    if (frames)
        add(copy.data(), frames);
    return true;
}
} // namespace

// Sets up the microphone, then the loopback, then the mixer, and only then reads. A plain return
// is the way out at each step: the locals' destructors stop the started streams and release the
// clients. A missing loopback device only turns echo off, but a loopback client that fails later
// ends the capture, microphone included.
void WinCaptureEngine::run()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    Settings& settings = context->settings;
    bool echo = settings.echoActive();
    ProAudio proAudio("WinCaptureEngine: Failed to set Pro Audio thread priority");
    const PlatRole role = WASAPI::roleName();

    std::shared_ptr<PlatEndpointDevice> micDevice = WASAPI::openDevice(settings.wasapiInput.get(), PLAT_FLOW_CAPTURE, role);
    if (!micDevice)
        return;
    std::shared_ptr<PlatEndpointDevice> echoDevice;
    if (echo) {
        echoDevice = WASAPI::openDevice(settings.wasapiOutput.get(), PLAT_FLOW_RENDER, role);
        echo = echoDevice != nullptr;
    }
    // Declared before the clients' stops, so the streams are stopped before they are released.
    std::unique_ptr<PlatAudioClient> micClient, echoClient;
    // Declared after the clients, so the capture readers are destroyed before the clients they
    // came from.
    std::unique_ptr<PlatCaptureClient> micCapture, echoCapture;
    Started micStarted, echoStarted;

    int32_t hr = micDevice->activate(&micClient);
    if (hr < 0 || !micClient) {
        qWarning("WinCaptureEngine: Activate Mic AudioClient failed: hr=0x%08lx", code(hr));
        return;
    }
    int64_t defaultPeriod = 0, minimumPeriod = 0;
    micClient->devicePeriod(&defaultPeriod, &minimumPeriod);
    // Never below 100000: a minimum of 30000 gives 100000, one of 150000 stays. Only the exclusive
    // mode uses the value; the shared mode passes 0.
    const int64_t wanted = std::max<int64_t>(minimumPeriod, 100000);
    qWarning("WinCaptureEngine: Latencies %lld %lld => %lld", static_cast<long long>(defaultPeriod),
             static_cast<long long>(minimumPeriod), static_cast<long long>(wanted));

    PlatMixFormat micStream;
    bool exclusive = false;
    // Not tried with echo cancellation on, because the exclusive loop further down reads the
    // microphone alone.
    if (settings.exclusiveInput.load() && !echo) {
        // Mono first, then stereo; the first layout the device accepts ends the loop. These
        // formats are 16-bit PCM, which micFormat 0 stands for.
        for (uint16_t c = 1; c <= 2 && !exclusive; c++) {
            PlatMixFormat f;
            f.tag = PLAT_FORMAT_PCM;
            f.subFormat = PLAT_SUBFORMAT_NONE;
            f.channels = c;
            f.rate = 48000;
            f.bits = 16;
            f.channelMask = c == 1 ? 4 : 3;
            if (micClient->initialize(PLAT_SHARE_EXCLUSIVE, PLAT_STREAM_EVENTCALLBACK, wanted, wanted, f) >= 0) {
                micFormat = 0;
                micStream = f;
                exclusive = true;
                qWarning("WinCaptureEngine: Successfully opened exclusive mode");
            }
        }
    }
    if (!exclusive) {
        if (settings.exclusiveInput.load())
            qWarning("WinCaptureEngine: Failed to open exclusive mode.");
        bool extensible = false;
        if (!WASAPI::checkMixFormat("WinCaptureEngine", "Mic", micClient.get(), &micStream, &extensible, &micFormat))
            return;
        // The shared mode takes the device's own mix format, already checked to be 32-bit float or
        // 16-bit PCM, so no other sample layout reaches the loops.
        hr = micClient->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, 0, 0, micStream);
        if (hr < 0) {
            qWarning("WinCaptureEngine: Mic Initialize failed: hr=0x%08lx", code(hr));
            // Only a denied access is shown to the user; other failures stay in the log.
            if (hr == PLAT_EP_E_ACCESSDENIED)
                postMessageBox(context->mainWindow,
                               QCoreApplication::translate("WinCaptureEngine",
                                                           "The microphone could not be opened because the system denied access to it."));
            return;
        }
    }
    qWarning() << "WinCaptureEngine: Mic Stream format" << micFormat;
    int64_t latency = 0;
    uint32_t bufferFrames = 0;
    micClient->streamLatency(&latency);
    micClient->bufferSize(&bufferFrames);
    qWarning("WinCaptureEngine: Stream Latency %lld (%d)", static_cast<long long>(latency), int(bufferFrames));
    hr = micClient->captureClient(&micCapture);
    if (hr < 0 || !micCapture) {
        qWarning("WinCaptureEngine: Mic GetService failed: hr=0x%08lx", code(hr));
        return;
    }
    // An event-driven stream needs its handle before it starts. The loopback is given the same
    // event, so a wake doesn't tell which stream has data.
    micClient->setEventHandle(&event);
    hr = micClient->start();
    if (hr < 0) {
        qWarning("WinCaptureEngine: Failed to start mic: hr=0x%08lx", code(hr));
        return;
    }
    micStarted.client = micClient.get();
    micChannels = micStream.channels;
    micRate = micStream.rate;

    PlatMixFormat echoStream;
    if (echo) {
        hr = echoDevice->activate(&echoClient);
        if (hr < 0 || !echoClient) {
            qWarning("WinCaptureEngine: Activate Echo AudioClient failed: hr=0x%08lx", code(hr));
            return;
        }
        bool extensible = false;
        if (!WASAPI::checkMixFormat("WinCaptureEngine", "Echo", echoClient.get(), &echoStream, &extensible, &echoFormat))
            return;
        // Loopback opens the playback endpoint for reading, which yields the sound being played as
        // the echo reference.
        hr = echoClient->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK | PLAT_STREAM_LOOPBACK, 0, 0, echoStream);
        if (hr < 0) {
            qWarning("WinCaptureEngine: Echo Initialize failed: hr=0x%08lx", code(hr));
            return;
        }
        hr = echoClient->captureClient(&echoCapture);
        if (hr < 0 || !echoCapture) {
            qWarning("WinCaptureEngine: Echo GetService failed: hr=0x%08lx", code(hr));
            return;
        }
        echoClient->setEventHandle(&event);
        hr = echoClient->start();
        if (hr < 0) {
            qWarning("WinCaptureEngine: Failed to start Echo: hr=0x%08lx", code(hr));
            return;
        }
        echoStarted.client = echoClient.get();
        qWarning() << "WinCaptureEngine: Echo Stream format" << echoFormat;
        echoChannels = echoStream.channels;
        echoRate = echoStream.rate;
    }
    if (!initializeMixer())
        return;

    // A starting size only; both loops enlarge it. With a micLength of 960, two channels and float
    // samples it is 480 * 2 * 4 = 3840 bytes.
    std::vector<uint8_t> copy(size_t(micLength / 2) * micChannels * (micFormat == 1 ? 4 : 2));
    const uint32_t micBlock = micStream.blockAlign();
    const uint32_t echoBlock = echo ? echoStream.blockAlign() : 0;
    auto toMic = [this](const uint8_t* data, uint32_t frames) { addMicFrames(data, frames); };
    auto toEcho = [this](const uint8_t* data, uint32_t frames) { addEchoFrames(data, frames); };

    if (exclusive) {
        while (running.load()) {
            const uint8_t* data = nullptr;
            uint32_t frames = 0, flags = 0;
            hr = micCapture->getBuffer(&data, &frames, &flags);
            if (hr < 0)
                return;
            // An empty buffer is reported by a success code, so it is tested apart from the
            // errors; nothing is released or handed on then.
            if (hr != PLAT_EP_BUFFER_EMPTY && frames > 0) {
                // Exclusive formats are 16-bit, hence 2 bytes a sample: 480 stereo frames make
                // 1920 bytes.
                const size_t bytes = size_t(frames) * micChannels * 2;
                if (copy.size() < bytes)
                    copy.resize(bytes);
                std::memcpy(copy.data(), data, bytes);
                if (micCapture->releaseBuffer(frames) < 0)
                    return;
                addMicFrames(copy.data(), frames);
            }
            // The time limit brings the loop back to running even when the device stays quiet.
            event.wait(100);
        }
        return;
    }

    bool ok = true;
    while (running.load() && ok) {
        // echoPacket stays 0 with echo off, so the null echoCapture is never used.
        uint32_t micPacket = 0, echoPacket = 0;
        hr = micCapture->nextPacketSize(&micPacket);
        if (hr >= 0 && echo)
            hr = echoCapture->nextPacketSize(&echoPacket);
        if (hr < 0) {
            qWarning("WinCaptureEngine: GetNextPacketSize failed: hr=0x%08lx", code(hr));
            return;
        }
        // Drains both streams before the next wait, as one wake may stand for several packets. The
        // sizes are read again after each packet, so a loopback packet that arrives meanwhile
        // still goes first: with two loopback packets and one microphone packet pending, the order
        // is loopback, loopback, microphone.
        while (micPacket || echoPacket) {
            // A pending loopback packet goes before the microphone's.
            if (echoPacket) {
                if (!readPacket(*echoCapture, echoBlock, copy, toEcho))
                    return;
            } else if (!readPacket(*micCapture, micBlock, copy, toMic)) {
                return;
            }
            hr = micCapture->nextPacketSize(&micPacket);
            if (hr >= 0 && echo)
                hr = echoCapture->nextPacketSize(&echoPacket);
            if (hr < 0) {
                ok = false; // ends silently at the top
                break;
            }
        }
        // The event can already be set by packets drained above; the next pass then finds both
        // sizes 0 and waits again.
        if (ok && running.load())
            event.wait(2000);
    }
}

} // namespace zuzodu
