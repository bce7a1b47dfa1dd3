// The resupply settings from the game options: any bytes read as a table of keys (the seven
// resupply keys and others) with any text values; the settings are read without fault, their
// squared distances are not negative, and a status check with them answers 7, 8 or 9.
// fuzz-libs: vy7_client
#include "fuzz_common.h"

#include "../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "core/hostinfo.h"
#include "hud/persresupply.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kKeys[] = {"resupply_tick",        "resupply_airtick",         "resupply_pause",
                                        "resupply_radius",      "resupply_radius_air_ppo", "resupply_radius_air",
                                        "resupply_radius_sea", "other"};
    static FakePlayerVehicle* player = new FakePlayerVehicle(VEH_TYPE_GROUND);
    hostSettings.clear();
    size_t i = 0;
    while (i < size) {
        const std::string key = kKeys[data[i++] % 8];
        const size_t n = i < size ? data[i++] % 24 : 0;
        std::string value;
        for (size_t k = 0; k < n && i < size; ++k)
            value += char(data[i++]);
        hostSettings[key] = value;
    }
    persResupplyInit();
    const PersResupplySettings& s = persResupplySettings();
    fuzzCheck(s.radiusSq >= 0 && s.radiusAirPpoSq >= 0 && s.radiusAirSq >= 0 && s.radiusSeaSq >= 0);
    for (int k = 0; k < 4; ++k) {
        gmlpFrameTime += 1500;
        const int code = persResupplyStatus();
        fuzzCheck(code >= 7 && code <= 9);
        persGetPlayerState()->lastResupplyCode = code;
    }
    (void)player;
    hostSettings.clear();
    return 0;
}
