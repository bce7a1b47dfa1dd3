// Crew damage: any bytes read as a run of calls: damage of any amount (extremes and non-numbers
// among them), position and location, G loads, kills, clock steps (back too) and updates. Every
// value of every crew position stays finite and in its range.
// fuzz-libs: vy7_client
#include "fuzz_common.h"

#include "../tests/fakes/player_vehicle.h"

#include "app/gmlp.h"
#include "hud/perscrew.h"

#include <cmath>
#include <cstdint>

namespace {

// The low three bits of kind choose the class and bit 4 the sign of the extremes: 0x11 gives plus
// infinity, 0x01 minus infinity. Kinds 3 to 7 scale v to between -512 and just under 512.
double amountOf(uint8_t kind, int16_t v)
{
    switch (kind % 8) {
    case 0: return std::nan("");
    case 1: return kind & 0x10 ? INFINITY : -INFINITY;
    case 2: return kind & 0x10 ? 1e300 : -1e300;
    default: return v / 64.0;
    }
}

// Both bounds are inclusive; NaN and infinities fail.
bool inRange(float v, float low, float high) { return std::isfinite(v) && v >= low && v <= high; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FakePlayerVehicle* player = new FakePlayerVehicle(VEH_TYPE_AIR);
    persResetCrewConditions();
    persResetGLoad();
    gmlpFrameTime = 1000;
    persUpdateCrewConditions();
    size_t i = 0;
    // Past the end this yields zeros, so a cut-off operation still runs: a lone 0 byte applies NaN
    // damage at position 0, location 0.
    auto byte = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = byte();
        switch (op % 6) {
        case 0: {
            const uint8_t kind = byte();
            const uint8_t lo = byte(), hi = byte();
            // Low byte first: 0x40, 0x01 make 320, which an ordinary kind turns into 5.0.
            const int16_t v = int16_t(uint16_t(lo | hi << 8));
            persApplyDamage(amountOf(kind, v), byte() % 20, byte() % 6, byte() & 1);
            break;
        }
        case 1: {
            const uint8_t kind = byte();
            // Ordinary loads run from -32 to 31.75 in quarter steps.
            persSetGLoad(float(amountOf(kind, int16_t(int8_t(byte()) * 16))), &player->vehicle);
            break;
        }
        case 2:
            player->type.Type = byte() % 6;
            break;
        case 3:
            if (byte() % 8 == 0)
                persKillCrew();
            break;
        case 4:
            // Moves the clock by -4736 to 4699. Going back from 1000 can wrap the unsigned time to
            // a value near its maximum.
            gmlpFrameTime += uint32_t(int32_t(int8_t(byte())) * 37);
            persUpdateCrewConditions();
            break;
        default:
            gmlpFrameTime += uint32_t(byte()) * 20;
            persUpdateCrewConditions();
            break;
        }
    }
    for (int p = 0; p < PERS_CREW_POSITIONS; ++p) {
        const CrewCondition& k = *persGetCrewCondition(p);
        // Bleeding has no tight upper limit, so 1e30 only demands a finite, non-negative value.
        fuzzCheck(inRange(k.consciousnessLoss, 0, 1) && inRange(k.shock, 0, 1) && inRange(k.fatigue, 0, 1) &&
                  inRange(k.fatigueTarget, 0, 1) && inRange(k.woundDamage, 0, 1) && inRange(k.gState, -4.5f, 4.5f) &&
                  inRange(k.bleeding, 0, 1e30f) && inRange(k.bloodLoss, 0, 1));
    }
    float vision = 0;
    int code = 0;
    persGetVisionFactor(&vision, &code);
    fuzzCheck(inRange(vision, 0, 1) && inRange(persGetBlackout(), 0, 1) && inRange(persGetPain(), 0, 1));
    // The G load is checked only for being finite, although NaN and infinities were among the
    // values set.
    fuzzCheck(std::isfinite(persGetGLoad()));
    return 0;
}
