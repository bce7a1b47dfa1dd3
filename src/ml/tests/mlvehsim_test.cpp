// The modelling loop tick by tick against tests/peers/vehsim.py, an independent model written
// from the laws of the loop and the gear contact: the peer describes the truck, the ground plane
// and the start, the client runs it, and the peer compares the two traces.
#include "ml/mlloop.h"

#include "app/gmlp.h"
#include "ml/mldata.h"
#include "ml/mlmodel.h"
#include "veh/vehcmp.h"
#include "veh/vehgear.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Slope in radians, positive when the ground rises toward +y. It is a file-level variable because
// plane() has no parameter for it, so runScenario sets it before installing the probe.
double planeSlope = 0;

// Intersects the segment from start to end with the plane z = y * tan(slope) through the origin.
// It counts as a hit only when start is on or above the plane and end on or below it; on a miss,
// point and normal stay unwritten.
bool plane(const double start[3], const double end[3], double point[3], double normal[3], OBJECT** object)
{
    *object = nullptr;
    const double t = std::tan(planeSlope);
    // Vertical heights of the two ends over the plane, which give the crossing by linear
    // interpolation. On level ground with start z = 2 and end z = -1, f is 2 / 3 and the point
    // lands at z = 0.
    const double t0 = start[2] - start[1] * t, t1 = end[2] - end[1] * t;
    if (t0 < 0 || t1 > 0)
        return false;
    const double f = t0 / (t0 - t1);
    for (int i = 0; i < 3; ++i)
        point[i] = start[i] + (end[i] - start[i]) * f;
    normal[0] = 0;
    // Perpendicular to the uphill direction (0, cos, sin) and already of unit length.
    normal[1] = -std::sin(planeSlope);
    normal[2] = std::cos(planeSlope);
    return true;
}

// Runs the script through the shell and returns its standard output. The status is what pclose
// gives, so zero means a clean exit, and -1 is set when the pipe can't be opened.
std::string peer(const std::string& args, int* status)
{
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/vehsim.py " + args;
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    *status = pclose(p);
    return out;
}

// Runs the scenario the peer describes and writes one line a tick.
void runScenario(const nlohmann::json& s, const std::string& tracePath)
{
    const auto& parts = s["parts"];
    std::vector<VehicleComponent> components(parts.size());
    // Sized once and parallel to components: k.detail points into this vector, so growing it later
    // would leave those pointers dangling. Entries of parts that aren't gears stay unused.
    std::vector<VehicleGear> gears(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        const auto& p = parts[i];
        VehicleComponent& k = components[i];
        const std::string kind = p["kind"];
        // A kind other than "gear" or "ballast" becomes crew.
        k.type = kind == "gear" ? VEH_COMP_GEAR : kind == "ballast" ? VEH_COMP_BALLAST : VEH_COMP_CREW;
        k.mass = p["mass"];
        for (int j = 0; j < 3; ++j)
            k.position[j] = p["pos"][j];
        k.inertiaRoll = p["inertias"][0];
        k.inertiaPitch = p["inertias"][1];
        k.inertiaYaw = p["inertias"][2];
        if (kind == "gear") {
            VehicleGear& g = gears[i];
            g.subtype = 1;
            g.wheelRadius = p["radius"];
            g.wheelRotationalInertia = p["inertia"];
            g.friction = p["friction"];
            g.slidingFriction = p["sliding"];
            g.rollingFactor = p["rolling"];
            g.brakeType = p["brakeType"];
            g.brakeStrength = p["brakeStrength"];
            g.rollCoefficient = p["roll"];
            g.spin = s["spin"];
            k.detail = &g;
        }
    }
    VehicleComponentTable table{int32_t(components.size()), components.data()};
    auto* d = new VehicleModelData{};
    mlInitModelData(d);
    d->components = &table;
    d->placedTime = 1;
    double mass, cog[3], inertia[3];
    // A failure here leaves only this function. The caller carries on, finds no trace to read and
    // stops at its tick count check.
    ASSERT_TRUE(mlMassProperties(d, &mass, cog, inertia));
    d->totalMass = mass;
    std::memcpy(d->centreOfGravity, cog, sizeof cog);
    std::memcpy(d->inertia, inertia, sizeof inertia);
    for (int j = 0; j < 3; ++j) {
        d->state.position[j] = s["position"][j];
        d->state.velocity[j] = s["velocity"][j];
        d->state.angles[j] = s["angles"][j];
    }
    // Both states start out equal, so the first tick sees no change left over from setup.
    d->prevState = d->state;
    d->settleTicks = s["settle"];
    d->brakeLeft = s["brakes"][0];
    d->brakeRight = s["brakes"][1];
    d->brakeBoth = s["brakes"][2];
    mlUpdateWorldState(d);
    planeSlope = s["slope"];
    vehSetGroundProbe(plane);

    // The model's time starts level with the frame clock, and the loop moves the clock on by one
    // ML_TICK_MS before each call, so each pass has exactly one tick to catch up.
    gmlpFrameTime = 5000;
    d->modelTime = gmlpFrameTime;
    std::ofstream out(tracePath);
    const int ticks = s["ticks"];
    char line[512];
    for (int t = 0; t < ticks; ++t) {
        gmlpFrameTime += ML_TICK_MS;
        mlModelOwnVehicle(d);
        const VehicleDynamicsState& w = d->worldState;
        // Column order matters to the reader in the test: tick count, then position in 1 to 3,
        // velocity in 4 to 6 and angles in 7 to 9.
        std::snprintf(line, sizeof line, "%u %.9f %.9f %.9f %.9f %.9f %.9f %.9f %.9f %.9f\n", d->tickCount,
                      w.position[0], w.position[1], w.position[2], w.velocity[0], w.velocity[1], w.velocity[2],
                      w.angles[0], w.angles[1], w.angles[2]);
        out << line;
    }
    // The probe is global and would outlive this scenario.
    vehSetGroundProbe(nullptr);
    // The table is a local of this function, so the model data must let go of it before being
    // freed.
    d->components = nullptr;
    mlFreeModelData(d);
}

TEST(MlReferenceModel, TicksMatchTheIndependentModel)
{
    // The process id keeps test processes running at the same time out of each other's traces.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vy7_vehsim_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"drop", "ramp", "brake"}) {
        int status = 0;
        const std::string text = peer(std::string("describe ") + name, &status);
        ASSERT_EQ(status, 0) << name;
        const nlohmann::json s = nlohmann::json::parse(text);
        const std::string trace = (dir / (std::string(name) + ".trace")).string();
        runScenario(s, trace);
        const std::string verdict = peer(std::string("compare ") + name + " " + trace, &status);
        EXPECT_EQ(status, 0) << verdict;
        std::fprintf(stderr, "%s", verdict.c_str());
        // What the traces show on their own.
        std::vector<std::array<double, 10>> ticks;
        std::ifstream in(trace);
        std::array<double, 10> row;
        while (in >> row[0] >> row[1] >> row[2] >> row[3] >> row[4] >> row[5] >> row[6] >> row[7] >> row[8] >> row[9])
            ticks.push_back(row);
        // The checks below index up to row 599, so a short trace has to stop the test here.
        ASSERT_EQ(ticks.size(), 600u) << name;
        auto speed = [](const std::array<double, 10>& r) { return std::sqrt(r[4] * r[4] + r[5] * r[5] + r[6] * r[6]); };
        const std::string which = name;
        // Row t holds the state after tick t + 1. Rows 0 to 4 must show the same height to the
        // last printed digit, and row 5, the sixth tick, the first drop.
        if (which == "drop") {
            for (int t = 0; t < 5; ++t)
                EXPECT_EQ(ticks[t][3], ticks[0][3]) << "settle tick " << t + 1;
            EXPECT_LT(ticks[5][3], ticks[0][3]);
            for (int t = 500; t < 600; ++t)
                EXPECT_LT(speed(ticks[t]), 0.001) << t + 1;
        } else if (which == "ramp") {
            // Held by the start brakes, then rolling down the ramp (-y).
            EXPECT_NEAR(ticks[48][2], ticks[10][2], 0.005);
            EXPECT_LT(ticks[599][2], ticks[48][2] - 10);
            EXPECT_LT(ticks[599][5], -5);
        } else {
            // Still fast along +y after one tick, then at rest by the last one, having travelled
            // beyond y = 5: the brakes must stop the truck over a distance, not at once.
            EXPECT_GT(ticks[0][5], 9.5);
            EXPECT_LT(speed(ticks[599]), 0.001);
            EXPECT_GT(ticks[599][2], 5);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
