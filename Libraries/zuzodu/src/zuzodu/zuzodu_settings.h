#pragma once
// The voice client's settings record: built-in defaults, then the values the API client writes
// when it is created, then whatever its setters write. Nothing is loaded or saved. Scalars are
// atomic (audio, network and game threads read them while the game thread writes); texts and
// the certificate are copied under their own lock.
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <atomic>
#include <cstdint>

#include "zuzodu/src/zuzodu/zuzodu_guarded.h"

namespace zuzodu {

// The TLS layer's own default cipher list (kept there, beside the code that applies it).
QString defaultSslCiphers();

enum class TransmitMode : int32_t { Continuous = 0, VoiceActivity = 1, PushToTalk = 2 };
// Local: own voice is played back through the loopback user; Server: sent with voice target 31
// so that the server returns it.
enum class LoopbackMode : int32_t { None = 0, Local = 1, Server = 2 };

struct Settings {
    enum TalkState : int32_t { NotTalking = 0, Talking = 1, Whispering = 2, Shouting = 3, MutedTalking = 4 };
    enum NoiseCancel : int32_t { NoiseCancelOff = 0, NoiseCancelSpeex = 1, NoiseCancelRNN = 2, NoiseCancelBoth = 3 };
    enum VadSource : int32_t { Amplitude = 0, SignalToNoise = 1 };
    enum IdleAction : int32_t { Nothing = 0, Deafen = 1, Mute = 2 };

    struct ClientCertificate {
        QList<QSslCertificate> chain; // the certificate first
        QSslKey key;
    };

    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The values the API client writes over the defaults when it is created, in its order.
    void applyCreationValues();

    // Echo cancellation is on, and the input back end named by `audioInputSystem` is registered
    // and can cancel the echo of the output back end named by `audioOutputSystem`.
    bool isEchoCancellationActive() const;
    bool echoActive() const { return isEchoCancellationActive(); }

    std::atomic<TransmitMode> transmitMode{TransmitMode::VoiceActivity};
    std::atomic<uint64_t> doublePushWindow{0}; // microseconds; 0 = latch off
    std::atomic<bool> pushClick{false};
    Guarded<QString> pushClickOnSound{QStringLiteral(":/cue_on.ogg")};
    Guarded<QString> pushClickOffSound{QStringLiteral(":/cue_off.ogg")};
    std::atomic<bool> transmitPosition{false};
    std::atomic<bool> mute{false};
    std::atomic<bool> deaf{false};
    std::atomic<bool> usersOnTop{true};
    std::atomic<bool> whisperFriends{false};
    std::atomic<int32_t> quality{40000}; // bit/s
    std::atomic<int32_t> minLoudness{1000};
    std::atomic<int32_t> voiceHold{50}; // audio frames
    std::atomic<int32_t> jitterBuffer{1};
    std::atomic<bool> allowLowDelay{true};
    std::atomic<int32_t> noiseCancelMode{NoiseCancelRNN};
    std::atomic<int32_t> speexNoiseCancelStrength{-30}; // dB
    std::atomic<uint64_t> inputChannelMask{~uint64_t(0)};
    std::atomic<int32_t> idleTime{300}; // seconds
    std::atomic<int32_t> idleAction{Nothing};
    std::atomic<bool> undoIdleActionUponActivity{false};
    std::atomic<int32_t> vadSource{Amplitude};
    std::atomic<float> vadMin{0.8f};
    std::atomic<float> vadMax{0.98f};
    std::atomic<int32_t> framesPerPacket{2};
    Guarded<QString> audioInputSystem;
    Guarded<QString> audioOutputSystem;
    std::atomic<float> volume{1.0f};
    std::atomic<float> otherVolume{0.5f};
    std::atomic<bool> attenuateOthers{false};
    std::atomic<int32_t> outputDelay{5}; // frames
    Guarded<QString> wasapiInput;
    Guarded<QString> wasapiOutput;
    Guarded<QString> wasapiRole;
    std::atomic<bool> exclusiveInput{false};
    std::atomic<bool> exclusiveOutput{false};
    std::atomic<bool> echo{true};
    std::atomic<bool> echoMulti{false};
    std::atomic<bool> positionalAudio{true};
    std::atomic<bool> positionalHeadphone{false};
    std::atomic<float> minDistance{1.0f}; // metres
    std::atomic<float> maxDistance{15.0f};
    std::atomic<float> maxDistanceVolume{0.8f};
    std::atomic<float> bloom{0.5f};
    std::atomic<int32_t> userActiveSeconds{5};
    std::atomic<int32_t> channelExpand{1};
    std::atomic<bool> tcpOnly{false};
    std::atomic<bool> qos{true};
    std::atomic<int32_t> proxyType{0};
    std::atomic<int32_t> pingIntervalMsec{5000};
    std::atomic<int32_t> connectionTimeoutDurationMsec{30000};
    std::atomic<bool> udpForceTcpAddr{true};
    std::atomic<int32_t> maxInFlightTcpPings{4}; // 0 or less: no limit
    Guarded<QString> sslCiphers{defaultSslCiphers()};
    std::atomic<bool> hideOs{false};
    Guarded<ClientCertificate> clientCertificate;
    std::atomic<bool> suppressIdentity{false};
    Guarded<QString> databaseLocation;
    std::atomic<LoopbackMode> loopMode{LoopbackMode::None};
    std::atomic<float> loopbackPacketLoss{0.0f};
    std::atomic<float> loopbackMaxPacketDelay{0.0f};
};

} // namespace zuzodu
