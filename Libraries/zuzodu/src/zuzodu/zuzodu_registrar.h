#pragma once
// Audio back ends: registrars enrol under their name in a process-wide registry per direction
// (ordered by name); the audio start asks for the chosen one. Registration and choice run on
// the game thread; the registries are locked anyway, since the capture thread asks the input
// registry about echo.
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

class CaptureEngine;
class PlaybackEngine;
class EndpointWatcher;
class AudioResetReceiver;
struct Settings;

// A device a back end offers: display name and id (empty: the default device).
struct AudioDeviceEntry {
    QString name;
    QVariant id;
};

class CaptureRegistrar {
public:
    // Enrols under `name`, replacing a registrar of the same name.
    CaptureRegistrar(const QString& name, int32_t priority);
    // Leaves the registry (only if the entry is still this registrar).
    virtual ~CaptureRegistrar();
    CaptureRegistrar(const CaptureRegistrar&) = delete;
    CaptureRegistrar& operator=(const CaptureRegistrar&) = delete;

    // A new engine of this back end, or none.
    virtual std::shared_ptr<CaptureEngine> create() = 0;
    virtual QList<AudioDeviceEntry> listDevices() { return {}; }
    virtual void chooseDevice(const QVariant& /*choice*/, Settings& /*settings*/) {}
    // Whether this input back end can capture the echo of the named output back end.
    virtual bool supportsEchoWith(const QString& outputName) const = 0;
    virtual bool supportsExclusive() const { return false; }

    const QString& name() const { return name_; }
    int32_t priority() const { return priority_; }

    // The engine of the chosen back end: `choice` when registered (it then becomes the
    // settings' input back end), else the settings' choice when registered, else the highest
    // priority (equal priorities: the first by name). None without registrars or context.
    static std::shared_ptr<CaptureEngine> createChosen(const QString& choice);
    // The registrar named `inputName` exists and can cancel the echo of `outputName`.
    static bool echoWith(const QString& inputName, const QString& outputName);
    // Visits every registered back end in the registry's order, under the registry lock (the
    // visit must not register, leave or create an engine).
    static void forEach(const std::function<void(CaptureRegistrar&)>& visit);

private:
    QString name_;
    int32_t priority_;
};

class PlaybackRegistrar {
public:
    PlaybackRegistrar(const QString& name, int32_t priority);
    virtual ~PlaybackRegistrar();
    PlaybackRegistrar(const PlaybackRegistrar&) = delete;
    PlaybackRegistrar& operator=(const PlaybackRegistrar&) = delete;

    virtual std::shared_ptr<PlaybackEngine> create() = 0;
    virtual QList<AudioDeviceEntry> listDevices() { return {}; }
    virtual void chooseDevice(const QVariant& /*choice*/, Settings& /*settings*/) {}
    virtual bool supportsAttenuation() const { return false; }
    virtual bool supportsOutputDelay() const { return true; }
    virtual bool supportsExclusive() const { return false; }

    const QString& name() const { return name_; }
    int32_t priority() const { return priority_; }

    // The rule of CaptureRegistrar::createChosen, for the output back ends.
    static std::shared_ptr<PlaybackEngine> createBackend(const QString& choice);
    static std::shared_ptr<PlaybackEngine> createChosen(const QString& choice) { return createBackend(choice); }
    // The name of the back end chosen last; empty before the first choice.
    static QString current();
    // As CaptureRegistrar::forEach, for the output back ends.
    static void forEach(const std::function<void(PlaybackRegistrar&)>& visit);

private:
    QString name_;
    int32_t priority_;
};

// The back end over the platform's audio endpoints (name "WASAPI": the settings and the echo
// test read it).
class WinCaptureRegistrar : public CaptureRegistrar {
public:
    WinCaptureRegistrar() : CaptureRegistrar(QStringLiteral("WASAPI"), 10) {}
    std::shared_ptr<CaptureEngine> create() override;
    QList<AudioDeviceEntry> listDevices() override;
    void chooseDevice(const QVariant& choice, Settings& settings) override;
    bool supportsEchoWith(const QString& outputName) const override { return outputName == name(); }
    bool supportsExclusive() const override { return true; }
};

class WinPlaybackRegistrar : public PlaybackRegistrar {
public:
    WinPlaybackRegistrar() : PlaybackRegistrar(QStringLiteral("WASAPI"), 10) {}
    std::shared_ptr<PlaybackEngine> create() override;
    QList<AudioDeviceEntry> listDevices() override;
    void chooseDevice(const QVariant& choice, Settings& settings) override;
    bool supportsAttenuation() const override { return true; }
    bool supportsExclusive() const override { return true; }
};

// Starts the platform's endpoints (PulseAudio's loop, or the Null endpoints) and enrols the two
// registrars; its destroy unregisters the device listener, removes the registrars and stops
// the endpoints. The restart receiver lives on the initialising thread.
class WinAudioInit : public StartupHook {
public:
    WinAudioInit() : StartupHook(0) {}
    ~WinAudioInit() override;
    void initialize() override;
    void destroy() override;

private:
    std::unique_ptr<WinCaptureRegistrar> input_;
    std::unique_ptr<WinPlaybackRegistrar> output_;
    AudioResetReceiver* receiver_ = nullptr;
};

} // namespace zuzodu
