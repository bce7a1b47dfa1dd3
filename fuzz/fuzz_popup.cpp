// Object names carrying "popup=" texts: any name registers its text (or nothing), the per-frame
// step shows and hides it through the interface's game event without script, and leaving the
// place forgets every entry.
// fuzz-libs: vy7_client platform
#include "hud/pers.h"
#include "hud/perspopup.h"
#include "world/ob.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    static OBJECT* objects[2] = {obNewWorldObject(), obNewWorldObject()};
    const std::string name(reinterpret_cast<const char*>(data), size);
    const char* text = persPopupText(name.c_str());
    persPopupRegister(text, objects[0]);
    persPopupRegister(text, objects[1]);
    persPopupUpdate();
    persPopupUpdate();
    // No own vehicle: the place stays; the kill forgets everything.
    persPopupKill();
    if (persPopupCount() != 0)
        __builtin_trap();
    return 0;
}
