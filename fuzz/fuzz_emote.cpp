// Emote names with their target handles from chat, and supplier names of resupply messages: the
// first byte picks the soldier's state and whether the emote is forced, the rest is the name, a
// newline, the target handle, a newline and the supplier. Nothing reaches the interface: its
// events and chat lines are caught.
// fuzz-libs: vy7_client platform
#include "app/gmlp.h"
#include "fps/fpsemote.h"
#include "fps/fpsstate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static bool once = [] {
        FPSEmoteWorld w{};
        w.event = [](int code, const char* text) {
            if (code < 0 || !(text == nullptr || std::strlen(text) < 4096))
                __builtin_trap();
        };
        w.chat = [](uint32_t, const char* text) {
            if (!text)
                __builtin_trap();
        };
        w.localised = [](const char* key) { return key; };
        w.tutorial = [] { return false; };
        fpFPSEmoteWorld() = w;
        return true;
    }();
    (void)once;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t a = rest.find('\n');
    const std::string name = rest.substr(0, a);
    const size_t b = a == std::string::npos ? std::string::npos : rest.find('\n', a + 1);
    const std::string target = a == std::string::npos ? std::string() : rest.substr(a + 1, b - a - 1);
    const std::string supplier = b == std::string::npos ? std::string() : rest.substr(b + 1);
    FPSState& s = fpFPSGetState();
    s = FPSState{};
    s.ready = (data[0] & 1) != 0;
    s.infantryType = (data[0] >> 4) & 7;
    s.stateFlags = FPS_STATE_FRESH | ((data[0] & 2) ? FPS_STATE_FORWARD : 0u) | ((data[0] & 4) ? FPS_STATE_PRONE : 0u);
    gmlpFrameTime += 6000;
    fpFPSStartEmote(name.c_str(), target.c_str(), (data[0] >> 3) & 1);
    fpFPSReceiveResupply(supplier.c_str(), nullptr);
    fpFPSResupplySelf(name.c_str());
    return 0;
}
