// Airfoil forces: the fighter's 40 airfoils (wing sections, control surfaces, vortex points,
// flaps, fuselage) for 10,000 flow cases, against the base-polar look-up alone at the same
// angles. Goal: at most 8 times the look-up.
// bench-libs: vy7_client
#include "core/rand.h"
#include "veh/fmairfoil.h"
#include "veh/vehcmp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Radians in one degree; 180 times this is very slightly less than pi.
constexpr double kDeg = 0.01745329238474369;

// The vectors get their full size at the start and must not be resized: each component points into
// data, and each entry of data points into types.
struct Airframe {
    std::vector<AirfoilType> types = std::vector<AirfoilType>(2);
    std::vector<VehicleComponent> comps = std::vector<VehicleComponent>(40);
    std::vector<AirfoilData> data = std::vector<AirfoilData>(40);
    std::vector<double> flows; // 3 per case
    Airframe()
    {
        for (int t = 0; t < 2; ++t) {
            AirfoilType& T = types[size_t(t)];
            // One row per whole degree, stored at d + 180, so -180 goes to row 0 and 179 to row
            // 359.
            for (int d = -180; d < 180; ++d) {
                const double a = d * kDeg;
                for (AirfoilPolar* p : {&T.base, &T.up, &T.down}) {
                    // The up polar is shifted by -4 degrees and the down polar by +4; the base has
                    // no shift.
                    const double s = p == &T.up ? -4 * kDeg : p == &T.down ? 4 * kDeg : 0;
                    // Lift is linear up to 15 degrees and follows 2 sin cos beyond. At 10 degrees
                    // the base gives about 6.283 * 0.1745 = 1.10, at 30 degrees 2 * 0.5 * 0.866 =
                    // 0.87. The shift acts in the linear part only.
                    p->c[d + 180][0] = float(std::abs(d) <= 15 ? 6.283 * (a + s) : 2 * std::sin(a) * std::cos(a));
                    p->c[d + 180][1] = float(0.008 + 1.8 * std::sin(a) * std::sin(a));
                    p->c[d + 180][2] = float(-0.04 - 0.125 * std::sin(a));
                }
            }
            T.stallPosStart = 14;
            T.stallPosFull = 18;
            T.stallNegStart = -12;
            T.stallNegFull = -16;
            T.mdivNeutral = 0.7;
            T.mdivPos10 = 0.62;
            T.mdivNeg10 = 0.66;
            T.compressClMovement = 0.1;
        }
        static const int kinds[] = {AIRFOIL_NORMAL, AIRFOIL_AILERON, AIRFOIL_ELEVATOR, AIRFOIL_RUDDER,
                                    AIRFOIL_FUSELAGE, AIRFOIL_VORTEXPOINT, AIRFOIL_FLAP, AIRFOIL_NORMAL};
        for (int i = 0; i < 40; ++i) {
            AirfoilData& a = data[size_t(i)];
            // Eight kinds repeated five times fill the 40 airfoils. AIRFOIL_NORMAL is listed
            // twice, so it gets ten and each other kind five.
            a.kind = kinds[i % 8];
            a.type = &types[size_t(i % 2)];
            a.area = 2;
            a.chord = 1.6;
            a.innerChord = 1.8;
            a.outerChord = 1.4;
            a.aspectRatio = 6;
            a.span = 10;
            a.controlMin = -15;
            a.controlMax = 15;
            a.dragK = 1;
            a.dragArea = 2;
            a.inducedDragMult = 1;
            a.flapCl[1] = 0.3;
            a.flapCd[1] = 0.02;
            a.liftMultiplier = 1.1;
            a.liftMultiplierDone = 1;
            VehicleComponent& k = comps[size_t(i)];
            k.type = VEH_COMP_AIRFOIL;
            k.detail = &a;
            // Ten places from -4.5 to 4.5, used four times over.
            k.position[0] = (i % 10) - 4.5;
        }
        // A fixed seed gives the same flow cases in each run, so timings can be compared.
        randSeed(61);
        for (int i = 0; i < 10000; ++i) {
            // For draws from 0 to 32767 this gives -20 to 40 degrees, which covers both the linear
            // part and the stalled part of the polars; the speed runs from 30 to 330.
            const double angle = (randNext() / 32767.0 * 60 - 20) * kDeg;
            const double speed = 30 + randNext() / 32767.0 * 300;
            flows.push_back(randNext() / 32767.0 * 10 - 5);
            // The second and third numbers are the cosine and sine parts, so atan2 of the third
            // and second gives the angle back in the look-up benchmark.
            flows.push_back(speed * std::cos(angle));
            flows.push_back(speed * std::sin(angle));
        }
    }
};

Airframe& airframe()
{
    // Built on the first call, before the timed loop of whichever benchmark runs first, and then
    // shared by both.
    static Airframe a;
    return a;
}

void BM_AirfoilForces(benchmark::State& state)
{
    Airframe& a = airframe();
    for (auto _ : state) {
        double sum = 0;
        for (size_t c = 0; c < a.flows.size(); c += 3)
            for (VehicleComponent& k : a.comps) {
                double F[3], M[3], cp, B;
                fmAirfoilForces(F, M, &cp, &k, &a.flows[c], 1000, 20000, 0.5, 20, 0.2, -0.1, 0.3, &B, 0, "", "",
                                nullptr, 0);
                // One result is summed and handed to DoNotOptimize, so the compiler can't drop the
                // 400,000 calls (10,000 cases times 40 airfoils) of an iteration.
                sum += F[2];
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_AirfoilForces)->Unit(benchmark::kMillisecond);

void BM_PolarLookupAlone(benchmark::State& state)
{
    Airframe& a = airframe();
    for (auto _ : state) {
        double sum = 0;
        for (size_t c = 0; c < a.flows.size(); c += 3)
            for (const AirfoilData& d : a.data) {
                double cl, cd, cm;
                // The angle is computed anew for each airfoil, so the baseline includes one atan2
                // per look-up. The airfoil's kind plays no part here; only its polars are used.
                fmPolarLookup(&cl, &cd, &cm, std::atan2(a.flows[c + 2], a.flows[c + 1]), d.type);
                sum += cl;
            }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PolarLookupAlone)->Unit(benchmark::kMillisecond);

} // namespace
