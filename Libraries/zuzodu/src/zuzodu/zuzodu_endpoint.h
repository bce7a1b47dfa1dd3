#pragma once
// The device layer of the "WASAPI" back end over the platform's audio endpoints: the device
// lists, the role setting, opening a device with the fall-back to the default one, the mix
// format check, and the listener that asks for an audio reset when a used device changes.
#include <QHash>
#include <QList>
#include <mutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

#include "platform/plat_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"

namespace zuzodu {

// Watches every endpoint's notifications and keeps the ids of the endpoints opened; a change of
// the communications default while a default endpoint is in use, or a format or speaker change
// of a used endpoint, logs, forgets them all and emits doResetAudio.
class EndpointWatcher : public QObject, public PlatEndpointListener {
    Q_OBJECT
public:
    // Registers with `enumerator`; none: the warning, and no notification ever comes.
    explicit EndpointWatcher(PlatEndpointBackend* enumerator);
    ~EndpointWatcher() override;

    // The process's listener: made on the first call with the layer's back end, kept to exit.
    static EndpointWatcher& instance();

    void addUsedDefaultDevice(const QString& id);
    void addUsedDevice(const QString& id);
    QStringList usedDefaultDevices() const;
    QStringList usedDevices() const;

    // Leaves the back end's listeners (the back end is about to stop); none come after it.
    void unregister();
    // Registers again with the layer's back end after an unregister (a new voice client).
    void reregister();

    void onDeviceStateChanged(const std::string& id, uint32_t state) override;
    void onDeviceAdded(const std::string& id) override;
    void onDeviceRemoved(const std::string& id) override;
    void onDefaultDeviceChanged(PlatFlow flow, PlatRole role, const std::string& id) override;
    void onPropertyValueChanged(const std::string& id, PlatEndpointProperty property) override;

signals:
    void doResetAudio();

private:
    void attach(PlatEndpointBackend* enumerator);
    void resetLocked();

    QStringList usedDefaultDevices_;
    QStringList usedDevices_;
    PlatEndpointBackend* enumerator_ = nullptr;
    mutable std::mutex listsMutex; // std locks: the thread checker sees them
    std::mutex registrationMutex_;
};

// The device lists' translation context.
class WinAudioDevices : public QObject {
    Q_OBJECT
public:
    // Id to friendly name of the active endpoints, with "Default Device" under the empty id;
    // empty when the endpoints cannot be listed. An endpoint whose id or name can't be read is
    // left out (logged).
    static QHash<QString, QString> enumerateDevices(PlatFlow flow);
    // Ids ascending (the default first), the chosen one, when present, moved to the front.
    static QList<AudioDeviceEntry> toDeviceList(const QHash<QString, QString>& devices, const QString& chosen);
};

namespace WASAPI {
// The role named by the setting "wasapiRole": console 0, multimedia 1, otherwise 2.
PlatRole roleName();
PlatRole roleName(const QString& setting);
// The chosen endpoint (registered as used), or the flow's default for the role (registered as
// a used default); none when neither opens.
std::shared_ptr<PlatEndpointDevice> openDevice(const QString& idSetting, PlatFlow flow, PlatRole role);
// Reads the mix format: true when it is 32-bit float (sample format 1) or 16-bit PCM (0).
bool checkMixFormat(const char* source, const char* device, PlatAudioClient* client, PlatMixFormat* format,
                    bool* extensible, int* sampleFormat);
} // namespace WASAPI

} // namespace zuzodu
