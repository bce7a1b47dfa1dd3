#include "zuzodu/src/zuzodu/zuzodu_loopback.h"

namespace zuzodu {

const std::shared_ptr<LoopbackUser>& LoopbackUser::get()
{
    static const auto* user = [] {
        auto* made = new std::shared_ptr<LoopbackUser>(std::make_shared<LoopbackUser>());
        (*made)->name.set(QStringLiteral("Loopback"));
        return made;
    }();
    return *user;
}

// stand-in: the loopback queue with its simulated loss and delay replaces this; nothing is queued.
void LoopbackUser::fetchFrames(SpeechPlayer&) {}

} // namespace zuzodu
