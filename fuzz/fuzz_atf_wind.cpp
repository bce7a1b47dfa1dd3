// Wind definition text: any bytes load or are refused, within their bounds; a loaded definition
// saves, and its saved text loads again and saves to the same text. A few updates run on it.
// fuzz-libs: vy7_treekit
#include "treekit/arb_mem.h"
#include "treekit/arbora_wind_model.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string SaveText(const CArboraWind& wind)
{
    uint32_t length = 0;
    char* text = wind.Save(length);
    std::string out(text, length);
    arbFree(text);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    // An exact copy, so reading one byte past the input is caught.
    std::vector<char> bytes(data, data + size);
    CArboraWind wind;
    if (!wind.Load(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return 0;
    const std::string text = SaveText(wind);
    CArboraWind again;
    if (!again.Load(text.data(), static_cast<uint32_t>(text.size())) || SaveText(again) != text)
        __builtin_trap();
    wind.SetStrengthAndDirection(0.5f, 1.0f, 0.25f, 0.0f);
    for (int i = 1; i <= 4; ++i)
        wind.Update(0.02f * static_cast<float>(i), true, true, 0.0f, 1.0f, 0.0f);
    return 0;
}
