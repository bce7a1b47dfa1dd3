// Calibration reader: any bytes give a set (defaults for what they lack) without reading past
// the text, and what it kept writes and reads back to the same text after one pass.
// fuzz-libs: vy7_client platform
#include "input/calibration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    calibrationSet* set = imapParseCalibration(reinterpret_cast<const char*>(data), size);
    if (!set)
        return 0;
    // Six decimals may round a value onto the defaults, so the text settles after one pass.
    const std::string text = imapCalibrationText(set);
    calibrationSet* once = imapParseCalibration(text.data(), text.size());
    const std::string settled = imapCalibrationText(once);
    calibrationSet* twice = imapParseCalibration(settled.data(), settled.size());
    if (!once || !twice || imapCalibrationText(twice) != settled)
        __builtin_trap();
    imapFreeCalibration(once);
    imapFreeCalibration(twice);
    imapFreeCalibration(set);
    return 0;
}
