#pragma once
// Audio back ends: registrars enrol under their name in a process-wide registry per direction
// (ordered by name); the audio start asks for the chosen one. Registration and choice run on
// the game thread; the registries are locked anyway, since the capture thread asks the input
// registry about echo.
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

namespace zuzodu {

class PlaybackEngine;
struct Settings;

// A device a back end offers: display name and id (empty: the default device).
struct AudioDeviceEntry {
    QString name;
    QVariant id;
};

class PlaybackRegistrar {
public:
    // Enrols under `name`, replacing a registrar of the same name.
    PlaybackRegistrar(const QString& name, int32_t priority);
    // Leaves the registry (only if the entry is still this registrar).
    virtual ~PlaybackRegistrar();
    PlaybackRegistrar(const PlaybackRegistrar&) = delete;
    PlaybackRegistrar& operator=(const PlaybackRegistrar&) = delete;

    // A new engine of this back end, or none.
    virtual std::shared_ptr<PlaybackEngine> create() = 0;
    virtual QList<AudioDeviceEntry> listDevices() { return {}; }
    virtual void chooseDevice(const QVariant& /*choice*/, Settings& /*settings*/) {}
    virtual bool supportsAttenuation() const { return false; }
    virtual bool supportsOutputDelay() const { return true; }
    virtual bool supportsExclusive() const { return false; }

    const QString& name() const { return name_; }
    int32_t priority() const { return priority_; }

    // The engine of the chosen back end: `choice` when registered (it then becomes the
    // settings' output back end), else the settings' choice when registered, else the highest
    // priority (equal priorities: the first by name). None without registrars or context.
    static std::shared_ptr<PlaybackEngine> createBackend(const QString& choice);
    static std::shared_ptr<PlaybackEngine> createChosen(const QString& choice) { return createBackend(choice); }
    // The name of the back end chosen last; empty before the first choice.
    static QString current();

private:
    QString name_;
    int32_t priority_;
};

// stand-in: the audio back-end registry of the capture side replaces this (the echo query only).
class CaptureRegistrar {
public:
    CaptureRegistrar(const QString& name, int32_t priority);
    virtual ~CaptureRegistrar();
    CaptureRegistrar(const CaptureRegistrar&) = delete;
    CaptureRegistrar& operator=(const CaptureRegistrar&) = delete;

    // Whether this input back end can capture the echo of the named output back end.
    virtual bool supportsEchoWith(const QString& outputName) const = 0;
    const QString& name() const { return name_; }
    int32_t priority() const { return priority_; }

    // The registrar named `inputName` exists and can cancel the echo of `outputName`.
    static bool echoWith(const QString& inputName, const QString& outputName);

private:
    QString name_;
    int32_t priority_;
};

} // namespace zuzodu
