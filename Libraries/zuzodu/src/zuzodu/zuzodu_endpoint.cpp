/*
 * Lists and opens audio endpoints, and turns changes of the opened ones into a reset signal.
 * openDevice() records the id it opened with the process's one EndpointWatcher. The back end's
 * notifications are weighed against those records; one that counts clears them and emits
 * doResetAudio(), so a device has to be opened again before another reset can come. One mutex
 * guards the two id lists and another the registration, so a notification never waits for a
 * registration in progress. The remaining functions keep no state between calls.
 */
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"

#include <QDebug>
#include <mutex>

#include <algorithm>
#include <mutex>

#include <log4cxx/logger.h>

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

namespace {
const log4cxx::LoggerPtr& deviceLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.WinAudioDevices"));
    return *logger;
}
QString text(const std::string& s) { return QString::fromStdString(s); }
// Goes through uint32_t so a negative code isn't sign-extended where unsigned long has 64 bits: -1
// prints as 0xffffffff, not 0xffffffffffffffff.
unsigned long code(int32_t hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }
} // namespace

EndpointWatcher::EndpointWatcher(PlatEndpointBackend* enumerator) { attach(enumerator); }

EndpointWatcher::~EndpointWatcher() { unregister(); }

EndpointWatcher& EndpointWatcher::instance()
{
    // Never deleted, so its destructor never unregisters it; unregister() has to be called before
    // the back end stops.
    static EndpointWatcher* made = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { made = new EndpointWatcher(platEndpointBackend()); });
    return *made;
}

// Does nothing when already registered, which makes reregister() harmless to repeat and keeps the
// listener from being added twice. A null back end leaves enumerator_ null, so a later attach can
// still succeed.
void EndpointWatcher::attach(PlatEndpointBackend* enumerator)
{
    std::lock_guard<std::mutex> hold(registrationMutex_);
    if (enumerator_)
        return;
    if (!enumerator) {
        qWarning("EndpointWatcher: Failed to create enumerator, will not receive notifications");
        return;
    }
    enumerator_ = enumerator;
    enumerator_->registerListener(this);
}

void EndpointWatcher::unregister()
{
    std::lock_guard<std::mutex> hold(registrationMutex_);
    if (!enumerator_)
        return;
    enumerator_->unregisterListener(this);
    enumerator_ = nullptr;
}

void EndpointWatcher::reregister() { attach(platEndpointBackend()); }

void EndpointWatcher::addUsedDefaultDevice(const QString& id)
{
    std::lock_guard<std::mutex> hold(listsMutex);
    if (usedDefaultDevices_.contains(id))
        return;
    usedDefaultDevices_.append(id);
    // A default endpoint counts as a used one too, so its format and speaker changes also reset
    // the audio.
    if (!usedDevices_.contains(id))
        usedDevices_.append(id);
}

void EndpointWatcher::addUsedDevice(const QString& id)
{
    std::lock_guard<std::mutex> hold(listsMutex);
    if (!usedDevices_.contains(id))
        usedDevices_.append(id);
}

QStringList EndpointWatcher::usedDefaultDevices() const
{
    std::lock_guard<std::mutex> hold(listsMutex);
    return usedDefaultDevices_;
}

QStringList EndpointWatcher::usedDevices() const
{
    std::lock_guard<std::mutex> hold(listsMutex);
    return usedDevices_;
}

// The new id is only logged: any change of the communications default counts while a default
// endpoint is recorded, even one that names the same endpoint.
void EndpointWatcher::onDefaultDeviceChanged(PlatFlow flow, PlatRole role, const std::string& id)
{
    qWarning() << "EndpointWatcher: Default device changed flow=" << int(flow) << "role=" << int(role) << "device" << text(id);
    std::lock_guard<std::mutex> hold(listsMutex);
    if (!usedDefaultDevices_.isEmpty() && role == PLAT_ROLE_COMMUNICATIONS)
        resetLocked();
}

void EndpointWatcher::onPropertyValueChanged(const std::string& id, PlatEndpointProperty property)
{
    const bool formatChanged = property == PLAT_PROPERTY_DEVICE_FORMAT;
    const bool channelConfigChanged = property == PLAT_PROPERTY_PHYSICAL_SPEAKERS;
    // Test and reset share one lock, so of two notifications for the same device the second finds
    // the lists empty and emits nothing, unless the device was recorded again in between.
    std::lock_guard<std::mutex> hold(listsMutex);
    if ((formatChanged || channelConfigChanged) && usedDevices_.contains(text(id))) {
        qWarning() << "EndpointWatcher: Property changed device=" << text(id) << "formatChanged=" << formatChanged
                   << "channelConfigChanged=" << channelConfigChanged;
        resetLocked();
    }
}

void EndpointWatcher::onDeviceAdded(const std::string& id) { qWarning() << "EndpointWatcher: Device added=" << text(id); }

void EndpointWatcher::onDeviceRemoved(const std::string& id) { qWarning() << "EndpointWatcher: Device removed=" << text(id); }

void EndpointWatcher::onDeviceStateChanged(const std::string& id, uint32_t state)
{
    qWarning() << "EndpointWatcher: Device state changed newState=" << state << "device=" << text(id);
}

// Expects listsMutex to be held. The lists are emptied before the signal goes out, and the signal
// is emitted under the lock, so a directly connected slot must not call back into the list
// methods: std::mutex isn't recursive.
void EndpointWatcher::resetLocked()
{
    qWarning("EndpointWatcher: Triggering audio reset");
    usedDefaultDevices_.clear();
    usedDevices_.clear();
    emit doResetAudio();
}

QHash<QString, QString> WinAudioDevices::enumerateDevices(PlatFlow flow)
{
    QHash<QString, QString> devices;
    PlatEndpointBackend* enumerator = platEndpointBackend();
    if (!enumerator) {
        qWarning("WASAPI: Failed to instantiate enumerator: hr=0x%08lx", code(PLAT_EP_E_SERVICE_NOT_RUNNING));
        return devices;
    }
    std::vector<std::shared_ptr<PlatEndpointDevice>> endpoints;
    const int32_t hr = enumerator->enumerate(flow, &endpoints);
    if (hr < 0) {
        qWarning("WASAPI: Failed to enumerate: hr=0x%08lx", code(hr));
        return devices;
    }
    // Added only once the endpoints were listed, so an empty hash means failure, while a machine
    // without endpoints still gets this one entry.
    devices.insert(QString(), tr("Default Device"));
    for (const std::shared_ptr<PlatEndpointDevice>& endpoint : endpoints) {
        std::string id, name;
        int32_t failed = endpoint->id(&id);
        if (failed >= 0)
            failed = endpoint->friendlyName(&name);
        if (failed < 0) {
            qWarning("WASAPI: Skipping an endpoint whose id or name cannot be read: hr=0x%08lx", code(failed));
            continue;
        }
        devices.insert(text(id), text(name));
    }
    return devices;
}

QList<AudioDeviceEntry> WinAudioDevices::toDeviceList(const QHash<QString, QString>& devices, const QString& chosen)
{
    // The empty id of the default entry sorts before the others. With the ids "", "a" and "b" and
    // "b" chosen, the order becomes "b", "", "a"; a chosen id that isn't present changes nothing.
    QStringList ids = devices.keys();
    std::sort(ids.begin(), ids.end());
    if (ids.contains(chosen)) {
        ids.removeOne(chosen);
        ids.prepend(chosen);
    }
    QList<AudioDeviceEntry> out;
    for (const QString& id : std::as_const(ids))
        out.append(AudioDeviceEntry{devices.value(id), QVariant(id)});
    return out;
}

namespace WASAPI {

PlatRole roleName(const QString& setting)
{
    // Case and surrounding blanks don't matter: " Console " gives the console role. Empty or
    // unknown text, and so a missing context, ends at communications.
    const QString role = setting.toLower().trimmed();
    if (role == QLatin1String("console"))
        return PLAT_ROLE_CONSOLE;
    if (role == QLatin1String("multimedia"))
        return PLAT_ROLE_MULTIMEDIA;
    return PLAT_ROLE_COMMUNICATIONS;
}

PlatRole roleName()
{
    VoiceClientContext* context = VoiceClientContext::get();
    return roleName(context ? context->settings.wasapiRole.get() : QString());
}

std::shared_ptr<PlatEndpointDevice> openDevice(const QString& idSetting, PlatFlow flow, PlatRole role)
{
    PlatEndpointBackend* enumerator = platEndpointBackend();
    if (!enumerator) {
        qWarning("WASAPI: Failed to instantiate enumerator: hr=0x%08lx", code(PLAT_EP_E_SERVICE_NOT_RUNNING));
        return nullptr;
    }
    std::shared_ptr<PlatEndpointDevice> device;
    if (!idSetting.isEmpty()) {
        const int32_t hr = enumerator->device(idSetting.toStdString(), &device);
        // A success code without a device counts as a failure too, and the default endpoint is
        // tried instead.
        if (hr >= 0 && device) {
            EndpointWatcher::instance().addUsedDevice(idSetting);
            LOG4CXX_DEBUG(deviceLog(), "WASAPI: Opened device " << idSetting.toStdString() << " (df=" << flow << ", e=" << role << ")");
            return device;
        }
        const QByteArray local = idSetting.toLocal8Bit();
        qWarning("WASAPI: Failed to open selected device %s %s (df=%d, e=%d, hr=0x%08lx), falling back to default",
                 local.constData(), local.constData(), int(flow), int(role), code(hr));
        device.reset();
    }
    int32_t hr = enumerator->defaultEndpoint(flow, role, &device);
    if (hr < 0 || !device) {
        qWarning("WASAPI: Failed to open device: df=%d, e=%d, hr=0x%08lx", int(flow), int(role), code(hr < 0 ? hr : PLAT_EP_E_NOTFOUND));
        return nullptr;
    }
    std::string id;
    hr = device->id(&id);
    if (hr < 0) {
        qWarning("WASAPI: Failed to query device: df=%d, e=%d, hr=0x%08lx", int(flow), int(role), code(hr));
        // With no id there is nothing to record or reopen by; the device is returned as it is and
        // the watcher doesn't learn of it.
        return device;
    }
    // Opened again by its id: a later change of the default doesn't move this stream.
    device.reset();
    hr = enumerator->device(id, &device);
    if (hr < 0 || !device) {
        qWarning("WASAPI: Failed to reopen default device: df=%d, e=%d, hr=0x%08lx", int(flow), int(role),
                 code(hr < 0 ? hr : PLAT_EP_E_NOTFOUND));
        return nullptr;
    }
    // Recorded only after the reopen worked, so a failed open leaves no id behind to trigger a
    // reset.
    EndpointWatcher::instance().addUsedDefaultDevice(text(id));
    LOG4CXX_DEBUG(deviceLog(), "WASAPI: Opened default device " << id << " (df=" << flow << ", e=" << role << ")");
    return device;
}

// The extensible tag says nothing of the sample type, so the subformat decides; both routes then
// meet at the width check. An extensible float format of 32 bits gives true and sample format 1,
// while PCM of 24 bits gives false. On false, sampleFormat may be set or untouched and isn't to be
// used.
bool checkMixFormat(const char* source, const char* device, PlatAudioClient* client, PlatMixFormat* format,
                    bool* extensible, int* sampleFormat)
{
    *extensible = false;
    const int32_t hr = client->mixFormat(format);
    if (hr < 0) {
        qWarning("%s: %s GetMixFormat failed: hr=0x%08lx", source, device, code(hr));
        return false;
    }
    const QString where = QStringLiteral("%1 : %2").arg(QLatin1String(source), QLatin1String(device));
    if (format->tag == PLAT_FORMAT_EXTENSIBLE) {
        *extensible = true;
        if (format->subFormat == PLAT_SUBFORMAT_IEEE_FLOAT) {
            *sampleFormat = 1;
        } else if (format->subFormat == PLAT_SUBFORMAT_PCM) {
            *sampleFormat = 0;
        } else {
            const QString id = format->subFormatId.empty() ? QString::number(int(format->subFormat)) : text(format->subFormatId);
            qWarning("%s", qPrintable(where + QStringLiteral(" Subformat is not IEEE Float or PCM but: ") + id));
            return false;
        }
    } else if (format->tag == PLAT_FORMAT_IEEE_FLOAT) {
        *sampleFormat = 1;
    } else if (format->tag == PLAT_FORMAT_PCM) {
        *sampleFormat = 0;
    } else {
        qWarning("%s", qPrintable(where + QStringLiteral(" format tag is not IEEE Float or PCM but: ") + QString::number(format->tag)));
        return false;
    }
    if (*sampleFormat == 1 && format->bits != 32) {
        qWarning("%s", qPrintable(where + QStringLiteral(" unexpected number of bits per sample for IEEE Float: ") + QString::number(format->bits)));
        return false;
    }
    if (*sampleFormat == 0 && format->bits != 16) {
        qWarning("%s", qPrintable(where + QStringLiteral(" unexpected number of bits per sample for PCM: ") + QString::number(format->bits)));
        return false;
    }
    return true;
}

} // namespace WASAPI

} // namespace zuzodu
