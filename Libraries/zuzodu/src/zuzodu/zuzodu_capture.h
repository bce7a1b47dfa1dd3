#pragma once
// The capture engine as the voice context holds it.

namespace zuzodu {

// stand-in: the voice capture engine (preprocessing, encoding, capture thread) replaces this.
class CaptureEngine {
public:
    virtual ~CaptureEngine() = default;
};

} // namespace zuzodu
