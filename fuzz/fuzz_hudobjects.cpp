// Waypoint records and death names through the HUD's object list. The input: a length byte and
// the "hud.death" text (UTF-8), then records: byte 0 the operation (waypoint, death, removal,
// frame), byte 1 the name's length, bytes 2-9 the key, 10-13 and 14-17 the position, then the
// victim's name. Checks that the death text stays within 254 units and that the
// reported waypoint text stays within its record.
// fuzz-libs: vy7_client platform
#include "app/gmlp.h"
#include "hud/hudmgr.h"
#include "net/chatrec.h"
#include "net/vy7client.h"
#include "trel/message.h"
#include "ui/uiloc.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    if (size < 1 || size_t(data[0]) + 1 > size)
        return 0;
    const std::string formatText(reinterpret_cast<const char*>(data + 1), data[0]);
    const std::u16string format = Trel::ToWide(formatText.c_str());
    uiLocSetForTest("hud.death", format.c_str());
    PersHUDManager* hud = PersHUDManager::Instance();
    GameClient* client = GameClient::instance();
    client->_statedata.waypoints.clear();
    for (size_t at = size_t(data[0]) + 1; at + 18 <= size;) {
        const std::string r(reinterpret_cast<const char*>(data + at), std::min(size - at, size_t(18) + data[at + 1]));
        at += r.size();
        uint64_t key = 0;
        int32_t x = 0, y = 0;
        std::memcpy(&key, r.data() + 2, sizeof key);
        std::memcpy(&x, r.data() + 10, sizeof x);
        std::memcpy(&y, r.data() + 14, sizeof y);
        const std::string name = r.substr(18).c_str();
        const std::u16string wide = Trel::ToWide(name.c_str());
        if (hudDeathText(format.c_str(), wide.c_str()).size() > 254)
            __builtin_trap();
        switch (uint8_t(r[0]) & 3) {
        case 0: {
            Waypoint w;
            w.id = key;
            w.x = x;
            w.y = y;
            static const char* const kNames[] = {"origin", "target", "rally", "attack", "bomb", "scenario", "", nullptr};
            hud->AddObject(std::make_unique<HUDWaypoint>(w, kNames[(uint8_t(r[0]) >> 2) & 7], float(int8_t(r[0]))));
            break;
        }
        case 1: {
            const double at[3] = {double(x) / 7, double(y) / 3, double(int16_t(key))};
            hud->AddObject(std::make_unique<HUDDeath>(pnameEncode(name.c_str()) ^ (key & PNAME_WIDE), at));
            break;
        }
        case 2:
            hud->RemoveWaypoint(key);
            break;
        default:
            gmlpFrameTime += uint32_t(x) % 60000;
            hud->Update();
            break;
        }
    }
    for (const Waypoint& w : client->_statedata.waypoints)
        if (std::memchr(w.text, 0, sizeof w.text) == nullptr || std::strlen(w.text) > 256)
            __builtin_trap();
    for (const auto& o : hud->Objects())
        if (o->kind == PersHUDManager::KIND_DEATH) {
            double p[3];
            const float a = static_cast<const HUDDeath&>(*o).Placement(p);
            if (!(a >= 0 && a <= 0.9f))
                __builtin_trap();
        }
    hud->Clear();
    client->_statedata.waypoints.clear();
    return 0;
}
