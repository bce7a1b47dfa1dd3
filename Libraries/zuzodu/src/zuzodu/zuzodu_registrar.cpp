/*
 * Lets audio back ends announce themselves by name and builds an engine from the one that the
 * caller or the settings ask for. Base-class constructors and destructors add and remove the
 * entries, so a back end can be picked only while its registrar exists. Capture and playback run
 * the same template code over two separate registries, each with its own lock. The start-up hook
 * at the end brings up the endpoints, then the device watcher, then the two WASAPI registrars.
 */
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"

#include <QMap>

#include <mutex>

#include <log4cxx/logger.h>

#include "zuzodu/src/zuzodu/zuzodu_audio.h"
#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"

namespace zuzodu {

namespace {
// One registry per direction: made by the first registrar, kept to exit.
template <typename R>
struct Registry {
    std::mutex lock;
    bool made = false;
    QMap<QString, R*> byName;
    QString chosen;

    static Registry& get()
    {
        // The first registrar's constructor builds this before it finishes itself, so a registrar
        // with static storage is destroyed before the registry it has to leave.
        static Registry r;
        return r;
    }
    // Runs inside the registrar's base constructor, when the derived part does not exist yet: only
    // non-virtual members such as name() may be used here.
    void enrol(R* registrar)
    {
        std::lock_guard<std::mutex> hold(lock);
        made = true;
        byName.insert(registrar->name(), registrar);
    }
    void leave(R* registrar)
    {
        std::lock_guard<std::mutex> hold(lock);
        auto it = byName.find(registrar->name());
        // A second registrar of the same name takes over the entry; the first one's later exit
        // must not remove its successor.
        if (it != byName.end() && it.value() == registrar)
            byName.erase(it);
    }
    template <typename F>
    void forEach(F&& visit)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (R* r : std::as_const(byName))
            visit(*r);
    }
    // The rule both directions share; `setting` is the direction's back-end name.
    template <typename Engine>
    std::shared_ptr<Engine> createChosen(const QString& choice, Guarded<QString> Settings::*setting)
    {
        VoiceClientContext* context = VoiceClientContext::get();
        if (!context)
            return {};
        R* picked = nullptr;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!made)
                return {};
            // Only a registered choice is written to the settings. An unknown or empty one leaves
            // them unchanged, and so does the fallback by priority below.
            if (!choice.isEmpty() && byName.contains(choice)) {
                (context->settings.*setting) = choice;
                picked = byName.value(choice);
            } else {
                picked = byName.value((context->settings.*setting).get(), nullptr);
            }
            if (!picked) {
                for (R* r : std::as_const(byName)) {
                    // Strictly greater keeps the earlier name on a tie: with A at 10, B at 20 and
                    // C at 20, B wins.
                    if (!picked || r->priority() > picked->priority())
                        picked = r;
                }
            }
            if (!picked)
                return {};
            // Recorded before the engine is built, so current() gives this name even when create()
            // returns nothing.
            chosen = picked->name();
        }
        // The factory runs without the registry lock: it may build a whole engine.
        return picked->create();
    }
};
using Playback = Registry<PlaybackRegistrar>;
using Capture = Registry<CaptureRegistrar>;

const log4cxx::LoggerPtr& initLog()
{
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.WinAudioInit"));
    return *logger;
}
} // namespace

PlaybackRegistrar::PlaybackRegistrar(const QString& name, int32_t priority) : name_(name), priority_(priority)
{
    Playback::get().enrol(this);
}

PlaybackRegistrar::~PlaybackRegistrar() { Playback::get().leave(this); }

std::shared_ptr<PlaybackEngine> PlaybackRegistrar::createBackend(const QString& choice)
{
    return Playback::get().createChosen<PlaybackEngine>(choice, &Settings::audioOutputSystem);
}

QString PlaybackRegistrar::current()
{
    Playback& registry = Playback::get();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.chosen;
}

void PlaybackRegistrar::forEach(const std::function<void(PlaybackRegistrar&)>& visit) { Playback::get().forEach(visit); }

CaptureRegistrar::CaptureRegistrar(const QString& name, int32_t priority) : name_(name), priority_(priority)
{
    Capture::get().enrol(this);
}

CaptureRegistrar::~CaptureRegistrar() { Capture::get().leave(this); }

std::shared_ptr<CaptureEngine> CaptureRegistrar::createChosen(const QString& choice)
{
    return Capture::get().createChosen<CaptureEngine>(choice, &Settings::audioInputSystem);
}

bool CaptureRegistrar::echoWith(const QString& inputName, const QString& outputName)
{
    Capture& registry = Capture::get();
    // Held through supportsEchoWith, so the registrar cannot leave the registry in the middle of
    // the call; that function must not take this lock itself.
    std::lock_guard<std::mutex> hold(registry.lock);
    CaptureRegistrar* r = registry.byName.value(inputName, nullptr);
    return r && r->supportsEchoWith(outputName);
}

void CaptureRegistrar::forEach(const std::function<void(CaptureRegistrar&)>& visit) { Capture::get().forEach(visit); }

std::shared_ptr<CaptureEngine> WinCaptureRegistrar::create() { return std::make_shared<WinCaptureEngine>(); }

QList<AudioDeviceEntry> WinCaptureRegistrar::listDevices()
{
    VoiceClientContext* context = VoiceClientContext::get();
    const QString chosen = context ? context->settings.wasapiInput.get() : QString();
    return WinAudioDevices::toDeviceList(WinAudioDevices::enumerateDevices(PLAT_FLOW_CAPTURE), chosen);
}

void WinCaptureRegistrar::chooseDevice(const QVariant& choice, Settings& settings) { settings.wasapiInput = choice.toString(); }

std::shared_ptr<PlaybackEngine> WinPlaybackRegistrar::create() { return std::make_shared<WinPlaybackEngine>(); }

QList<AudioDeviceEntry> WinPlaybackRegistrar::listDevices()
{
    VoiceClientContext* context = VoiceClientContext::get();
    const QString chosen = context ? context->settings.wasapiOutput.get() : QString();
    return WinAudioDevices::toDeviceList(WinAudioDevices::enumerateDevices(PLAT_FLOW_RENDER), chosen);
}

void WinPlaybackRegistrar::chooseDevice(const QVariant& choice, Settings& settings) { settings.wasapiOutput = choice.toString(); }

// Drops the registrars only; the receiver and the endpoint system are released by destroy().
WinAudioInit::~WinAudioInit() = default;

void WinAudioInit::initialize()
{
    // A repeated start first clears the old back ends, so an early return below leaves none of
    // this hook's registered.
    input_.reset();
    output_.reset();
    // The registrars serve a voice client: none, nothing to serve.
    if (!VoiceClientContext::get())
        return;
    if (!isVistaSp1OrLater) {
        qWarning("WinAudioInit: Requires Vista SP1");
        return;
    }
    if (!platEndpointStartSystem()) {
        qWarning("WinAudioInit: No sound server; voice runs without capture and playback");
        return;
    }
    EndpointWatcher& watcher = EndpointWatcher::instance();
    watcher.reregister();
    // Set only after the endpoints have started: destroy() takes a non-null receiver as the sign
    // that there is something to stop.
    receiver_ = new AudioResetReceiver();
    // Queued, so the reset runs in the event loop of the thread that made the receiver, not inside
    // the watcher's signal.
    QObject::connect(&watcher, &EndpointWatcher::doResetAudio, receiver_, &AudioResetReceiver::onResetAudio, Qt::QueuedConnection);
    input_ = std::make_unique<WinCaptureRegistrar>();
    output_ = std::make_unique<WinPlaybackRegistrar>();
    LOG4CXX_DEBUG(initLog(), "WinAudioInit: Registered the WASAPI capture and playback back ends");
}

void WinAudioInit::destroy()
{
    // The registrars go first, so these back ends can no longer be picked while the endpoints shut
    // down.
    input_.reset();
    output_.reset();
    if (!receiver_)
        return;
    // The listener leaves the back end before its loop ends; no reset is delivered after this.
    EndpointWatcher::instance().unregister();
    delete receiver_;
    receiver_ = nullptr;
    platEndpointStopSystem();
}

} // namespace zuzodu
