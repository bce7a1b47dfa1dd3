#include "zuzodu/src/zuzodu/zuzodu_registrar.h"

#include <QMap>

#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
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
        static Registry r;
        return r;
    }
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
        if (it != byName.end() && it.value() == registrar)
            byName.erase(it);
    }
};
using Playback = Registry<PlaybackRegistrar>;
using Capture = Registry<CaptureRegistrar>;
} // namespace

PlaybackRegistrar::PlaybackRegistrar(const QString& name, int32_t priority) : name_(name), priority_(priority)
{
    Playback::get().enrol(this);
}

PlaybackRegistrar::~PlaybackRegistrar() { Playback::get().leave(this); }

std::shared_ptr<PlaybackEngine> PlaybackRegistrar::createBackend(const QString& choice)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return {};
    Playback& registry = Playback::get();
    PlaybackRegistrar* picked = nullptr;
    {
        std::lock_guard<std::mutex> hold(registry.lock);
        if (!registry.made)
            return {};
        if (!choice.isEmpty() && registry.byName.contains(choice)) {
            context->settings.audioOutputSystem = choice;
            picked = registry.byName.value(choice);
        } else {
            picked = registry.byName.value(context->settings.audioOutputSystem.get(), nullptr);
        }
        if (!picked) {
            for (PlaybackRegistrar* r : std::as_const(registry.byName)) {
                if (!picked || r->priority() > picked->priority())
                    picked = r;
            }
        }
        if (!picked)
            return {};
        registry.chosen = picked->name();
    }
    // The factory runs without the registry lock: it may build a whole engine.
    return picked->create();
}

QString PlaybackRegistrar::current()
{
    Playback& registry = Playback::get();
    std::lock_guard<std::mutex> hold(registry.lock);
    return registry.chosen;
}

CaptureRegistrar::CaptureRegistrar(const QString& name, int32_t priority) : name_(name), priority_(priority)
{
    Capture::get().enrol(this);
}

CaptureRegistrar::~CaptureRegistrar() { Capture::get().leave(this); }

bool CaptureRegistrar::echoWith(const QString& inputName, const QString& outputName)
{
    Capture& registry = Capture::get();
    std::lock_guard<std::mutex> hold(registry.lock);
    CaptureRegistrar* r = registry.byName.value(inputName, nullptr);
    return r && r->supportsEchoWith(outputName);
}

} // namespace zuzodu
