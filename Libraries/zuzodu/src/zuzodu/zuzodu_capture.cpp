#include "zuzodu/src/zuzodu/zuzodu_capture.h"

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

void WinCaptureEngine::run()
{
    VoiceClientContext* context = VoiceClientContext::get();
    idleOnDevice(PLAT_FLOW_CAPTURE, context ? context->settings.wasapiInput.get() : QString());
}

} // namespace zuzodu
