/*
 * Overwrites part of the settings record with the values an API client starts from, and answers
 * whether echo cancellation can run for the two chosen back ends.
 */
#include "zuzodu/src/zuzodu/zuzodu_settings.h"

#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu/src/zuzodu/zuzodu_ssl.h"

namespace zuzodu {

QString defaultSslCiphers() { return ZuzoduSSL::defaultCipherString(); }

void Settings::applyCreationValues()
{
    positionalAudio = true;
    positionalHeadphone = true;
    transmitPosition = true;
    minLoudness = 10000;
    mute = false;
    deaf = false;
    minDistance = 1.0f;
    maxDistance = 100.0f;
    maxDistanceVolume = 0.0f;
    bloom = 0.5f;
    noiseCancelMode = NoiseCancelSpeex;
    loopMode = LoopbackMode::None;
    transmitMode = TransmitMode::PushToTalk;
}

bool Settings::isEchoCancellationActive() const
{
    // The flag is tested first, so the registrar is not asked while cancellation is off.
    if (!echo)
        return false;
    return CaptureRegistrar::echoWith(audioInputSystem.get(), audioOutputSystem.get());
}

} // namespace zuzodu
