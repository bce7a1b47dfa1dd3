#include "zuzodu/src/zuzodu/zuzodu_audio.h"

#include <QtGlobal>

#include <cassert>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include <log4cxx/logger.h>

#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"

namespace zuzodu {

namespace {
std::mutex g_audioMutex;

const log4cxx::LoggerPtr& audioLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.Audio"));
    return *logger;
}

// A stop on an engine's thread would wait for its own copy: refused.
bool refusedHere(const char* what)
{
    assert(!AudioEngineThread::onEngineThread() && "audio start and stop never run on an engine's thread");
    if (!AudioEngineThread::onEngineThread())
        return false;
    qWarning("Audio: %s refused on an audio engine's thread", what);
    return true;
}

template <typename Engine>
void waitForLastCopy(const std::shared_ptr<Engine>& engine)
{
    while (engine && engine.use_count() != 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

template <typename Engine>
void stopLocked(Guarded<std::shared_ptr<Engine>>& slot, const char* name)
{
    std::shared_ptr<Engine> engine = slot.take();
    if (!engine)
        return;
    waitForLastCopy(engine);
    engine.reset(); // joins its thread here
    LOG4CXX_DEBUG(audioLog(), "Audio: " << name << " engine stopped");
}

template <typename Engine>
void startLocked(Guarded<std::shared_ptr<Engine>>& slot, std::shared_ptr<Engine> engine, QThread::Priority priority,
                 const char* name)
{
    if (!engine)
        return;
    slot.set(engine);
    engine->startThread(priority);
    LOG4CXX_DEBUG(audioLog(), "Audio: " << name << " engine started");
}

void startInputLocked(VoiceClientContext* context, const QString& input)
{
    // The old engine goes before the new one opens the device.
    stopLocked(context->audioInput, "capture");
    startLocked(context->audioInput, CaptureRegistrar::createChosen(input), QThread::HighestPriority, "capture");
}

void startOutputLocked(VoiceClientContext* context, const QString& output)
{
    stopLocked(context->audioOutput, "playback");
    startLocked(context->audioOutput, PlaybackRegistrar::createChosen(output), QThread::HighPriority, "playback");
}

void stopBothLocked(VoiceClientContext* context)
{
    std::shared_ptr<PlaybackEngine> output = context->audioOutput.take();
    std::shared_ptr<CaptureEngine> input = context->audioInput.take();
    waitForLastCopy(input);
    waitForLastCopy(output);
    if (input) {
        input.reset();
        LOG4CXX_DEBUG(audioLog(), "Audio: capture engine stopped");
    }
    if (output) {
        output.reset();
        LOG4CXX_DEBUG(audioLog(), "Audio: playback engine stopped");
    }
}
} // namespace

namespace Audio {

void startInput(const QString& input)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || refusedHere("start"))
        return;
    std::lock_guard<std::mutex> hold(g_audioMutex);
    startInputLocked(context, input);
}

void stopInput()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || refusedHere("stop"))
        return;
    std::lock_guard<std::mutex> hold(g_audioMutex);
    stopLocked(context->audioInput, "capture");
}

void startOutput(const QString& output)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || refusedHere("start"))
        return;
    std::lock_guard<std::mutex> hold(g_audioMutex);
    startOutputLocked(context, output);
}

void stopOutput()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || refusedHere("stop"))
        return;
    std::lock_guard<std::mutex> hold(g_audioMutex);
    stopLocked(context->audioOutput, "playback");
}

void start(const QString& input, const QString& output)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || refusedHere("start"))
        return;
    std::lock_guard<std::mutex> hold(g_audioMutex);
    startInputLocked(context, input);
    startOutputLocked(context, output);
}

void stop()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || refusedHere("stop"))
        return;
    std::lock_guard<std::mutex> hold(g_audioMutex);
    stopBothLocked(context);
}

} // namespace Audio

void AudioResetReceiver::onResetAudio()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    std::lock_guard<std::mutex> hold(g_audioMutex);
    const bool input = context->audioInput.get() != nullptr;
    const bool output = context->audioOutput.get() != nullptr;
    if (!input && !output)
        return; // audio not started (or stopped): nothing to move
    LOG4CXX_DEBUG(audioLog(), "Audio: restarting the engines after a device change");
    stopBothLocked(context);
    if (input)
        startInputLocked(context, QString());
    if (output)
        startOutputLocked(context, QString());
}

// The deferred initialisers of the audio side, in their registration order: they run (and are
// torn down) in the opposite one, the endpoints before the codec.
namespace {
CodecInit g_codecInit;
WinAudioInit g_winAudioInit;
} // namespace

} // namespace zuzodu
