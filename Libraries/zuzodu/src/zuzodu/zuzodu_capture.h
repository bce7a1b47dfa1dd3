#pragma once
// The capture engine as the voice context holds it.
#include "zuzodu/src/zuzodu/zuzodu_endpoint_engine.h"

namespace zuzodu {

// stand-in: the voice capture engine (preprocessing, encoding, capture thread) replaces this.
class CaptureEngine : public AudioEngineThread {
public:
    CaptureEngine() : AudioEngineThread("CaptureEngine: Wait expired while shutting down") {}
    ~CaptureEngine() override { stopThread(); }
};

// The capture engine of the "WASAPI" back end.
class WinCaptureEngine : public CaptureEngine {
public:
    ~WinCaptureEngine() override { stopThread(); }

protected:
    // stand-in: the capture thread's device loops replace this body, which opens the microphone and idles.
    void run() override;
};

} // namespace zuzodu
