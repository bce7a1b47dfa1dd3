/*
 * Keeps a map from touched world objects to their text and the own vehicle's position at the
 * touch. Registering stores an entry without showing anything; the per-frame update then sends the
 * text to the interface once, and later sends the hide event and drops the entry. The object
 * pointer is just a key here, tested for registration and not read.
 */
#include "hud/perspopup.h"

#include "hud/pers.h"
#include "ml/ownstate.h"
#include "platform/plat_utf.h"
#include "ui/uigame.h"
#include "world/ob.h"

#include <cstring>
#include <map>
#include <string>

namespace {

struct Popup {
    std::string text;
    double position[3];
    bool shown = false;
    bool remove = false;
};

std::map<OBJECT*, Popup>& popups()
{
    static std::map<OBJECT*, Popup> map;
    return map;
}

void ownPosition(double out[3])
{
    out[0] = out[1] = out[2] = 0;
    if (const OwnVehicleState* own = persGetOwnVehicle())
        for (int k = 0; k < 3; ++k)
            out[k] = own->state.position[k];
}

} // namespace

bool persPopupRegister(const char* text, OBJECT* object)
{
    if (!text || !object)
        return false;
    auto [it, added] = popups().try_emplace(object);
    if (added) {
        it->second.text = text;
        ownPosition(it->second.position);
    }
    return true;
}

void persPopupUpdate()
{
    auto& map = popups();
    if (map.empty())
        return;
    double here[3];
    ownPosition(here);
    for (auto& [object, p] : map) {
        double d2 = 0;
        for (int k = 0; k < 3; ++k)
            d2 += (here[k] - p.position[k]) * (here[k] - p.position[k]);
        // The limit is a squared distance: an offset of 1 m on two axes gives 2.0 and stays, 1.5 m
        // on one axis gives 2.25 and goes.
        if (!obIsRegistered(object) || d2 > 2.0) {
            p.remove = true;
            uiGameEvent(3, nullptr);
        } else if (!p.shown) {
            // The text goes to the script as a value: no quote in it can end a literal.
            std::u16string wide;
            platUtf8ToUtf16(p.text, wide);
            uiGameEventCall(3, 1, wide.c_str());
            p.shown = true;
        }
    }
    // Erased after the loop, since erasing inside it would invalidate its iterator.
    std::erase_if(map, [](const auto& entry) { return entry.second.remove; });
}

const char* persPopupText(const char* objectName)
{
    const char* at = objectName ? std::strstr(objectName, "popup=") : nullptr;
    return at ? at + 6 : nullptr;
}

int persPopupInit() { return 1; }
void persPopupKill() { popups().clear(); }
int persPopupCount() { return int(popups().size()); }
