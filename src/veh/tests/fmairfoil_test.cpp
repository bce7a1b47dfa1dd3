// Expected forces: tools/windtunnel.py (standard-library Python written from the laws), or by hand.
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"

#include "core/rand.h"
#include "ml/mlmodel.h"
#include "veh/vehcmp.h"
#include "vehdata_fixture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// Checks the airfoil and propeller laws and their file readers against numbers worked out
// elsewhere. The fixture's tunnel() runs a Python script on the test directory and reads the
// airfoil list there; the two reference tests then take cases from text files whose lines hold a
// name, keys, a position or mass, inputs and expected outputs. keys() passes the key text through
// the real readers, which look names up in list_, so tunnel() has to come first. The other tests
// write small files or fill structures by hand to pin down messages, limits and degenerate data.
std::vector<std::string> split(const std::string& s, char c)
{
    std::vector<std::string> out;
    std::stringstream in(s);
    // An empty field between two separators is kept, so later fields stay in place, but nothing is
    // added after a final one: "a;;b" gives three parts and "a;" gives one.
    for (std::string part; std::getline(in, part, c);)
        out.push_back(part);
    return out;
}

std::vector<double> numbers(const std::string& s)
{
    std::vector<double> v;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        v.push_back(std::strtod(w.c_str(), nullptr));
    return v;
}

// The tolerance is relative above 1 and absolute below it: 2000 may be off by 0.002, but 0.001 by
// 0.000001. A NaN compares false and so fails.
bool close(double got, double want) { return std::fabs(got - want) <= 1e-6 * std::max(1.0, std::fabs(want)); }

class Airfoils : public VehDataTest {
protected:
    void SetUp() override
    {
        VehDataTest::SetUp();
        // A fixed seed repeats the same random draws on each run, so a stalled case cannot pass
        // one time and fail the next.
        randSeed(61);
    }
    void TearDown() override
    {
        fmDeleteAirfoilList(list_);
        VehDataTest::TearDown();
    }
    void tunnel()
    {
        // The script gets the directory as its argument. The checks after it tell apart a failed
        // script, an unreadable list and a list with a wrong number of sections.
        const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/windtunnel.py " +
                                (root_ / "vehicles/wt").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ASSERT_EQ(fmReadAirfoilList(&list_, "fighter.afl", "vehicles\\wt"), 0);
        ASSERT_EQ(list_->count, 3);
    }
    std::vector<std::string> lines(const char* name)
    {
        // A file that cannot be opened gives an empty result, which the callers catch by checking
        // the number of cases.
        std::ifstream in(root_ / "vehicles/wt" / name);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            if (!l.empty())
                out.push_back(l);
        return out;
    }
    // A component of the given type with its keys read as the component reader hands them over.
    void keys(VehicleComponentTable* table, VehicleComponent& c, const std::string& text)
    {
        // The component needs its type and detail set beforehand, as they decide which reader gets
        // the key. Only the first equals sign splits, and words without one are passed over.
        for (const std::string& kv : split(text, ' ')) {
            const size_t eq = kv.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string k = kv.substr(0, eq), v = kv.substr(eq + 1);
            if (c.type == VEH_COMP_AIRFOIL) {
                auto* a = static_cast<AirfoilData*>(c.detail);
                if (k == "subtype")
                    fmReadAirfoilKind(&a->kind, v.c_str());
                else
                    ASSERT_EQ(fmReadAirfoilKey(a, k.c_str(), v.c_str(), list_, table, c.name, nullptr), 0);
            } else {
                static const EngineTypeList none{};
                ASSERT_EQ(fmReadEngineComponents(static_cast<EngineData*>(c.detail), k.c_str(), v.c_str(), &none,
                                                 table, c.name, list_, nullptr),
                          0);
            }
        }
    }
    AirfoilList* list_ = nullptr;
};

// Every case of the wind tunnel: flow, controls, flaps, trim, height, Mach, blanking, induced
// drag, wash and dive brake agree within 1e-6; in stall the buffet is exact and the force lies
// within the stall draw's bounds.
TEST_F(Airfoils, WindTunnelAgreesWithTheReference)
{
    tunnel();
    const auto cases = lines("airfoil_cases.txt");
    ASSERT_GE(cases.size(), 30u);
    int stalled = 0;
    for (const std::string& line : cases) {
        const auto part = split(line, ';');
        ASSERT_EQ(part.size(), 5u) << line;
        const std::string name = part[0];
        // Components are cleared for each case, so nothing carries over to the next. Both stand in
        // the table before the keys are read, because a key may name the propeller as the source
        // of wash.
        VehicleComponent comps[2] = {};
        VehicleComponentTable table{2, comps};
        AirfoilData a{};
        a.liftMultiplier = 1;
        EngineData prop{};
        std::snprintf(comps[0].name, 32, "wing");
        comps[0].type = VEH_COMP_AIRFOIL;
        comps[0].detail = &a;
        std::snprintf(comps[1].name, 32, "prop");
        comps[1].type = VEH_COMP_ENGINE;
        comps[1].detail = &prop;
        keys(&table, comps[0], part[1]);
        comps[0].position[0] = numbers(part[2])[0];
        const auto in = numbers(part[3]);
        ASSERT_EQ(in.size(), 13u);
        // The wash is not an argument of fmAirfoilForces; it reaches the wing through the
        // propeller component that the keys link to it.
        prop.washAxial = in[11];
        prop.washSwirl = in[12];
        const auto want = numbers(part[4]);
        // cp and B start at -1 so that an output left unwritten cannot pass for a correct zero.
        double F[3], M[3], cp = -1, B = -1;
        const double flow[3] = {in[0], in[1], in[2]};
        ASSERT_EQ(fmAirfoilForces(F, M, &cp, &comps[0], flow, in[3], in[4], in[5], 20, in[6], in[7], in[8], &B, in[9],
                                  "", "", nullptr, int(in[10])),
                  0);
        EXPECT_EQ(M[0], 0) << name;
        EXPECT_EQ(M[2], 0) << name;
        // want[0] marks a stalled case. Force follows at 1 to 3, moment at 4, centre at 5 and
        // buffet at 6; a stalled case adds the two ends of the force range at 7 to 9 and 10 to 12.
        if (want[0] == 0) {
            for (int i = 0; i < 3; ++i)
                EXPECT_TRUE(close(F[i], want[1 + i])) << name << " force " << i << ": " << F[i] << " want " << want[1 + i];
            EXPECT_TRUE(close(M[1], want[4])) << name << " moment " << M[1] << " want " << want[4];
            EXPECT_TRUE(close(cp, want[5])) << name << " centre " << cp << " want " << want[5];
            EXPECT_NEAR(B, want[6], 1e-12) << name;
        } else {
            ++stalled;
            ASSERT_EQ(want.size(), 13u) << name;
            EXPECT_NEAR(B, want[6], 1e-12) << name;
            for (int i = 0; i < 3; ++i) {
                // The ends may come in either order: -50 and -80 give lo = -80. The fixed 1e-9
                // below leaves some margin where a bound is 0 and the relative part vanishes.
                const double lo = std::min(want[7 + i], want[10 + i]), hi = std::max(want[7 + i], want[10 + i]);
                EXPECT_GE(F[i], lo - 1e-6 * std::fabs(lo) - 1e-9) << name << " force " << i;
                EXPECT_LE(F[i], hi + 1e-6 * std::fabs(hi) + 1e-9) << name << " force " << i;
            }
        }
    }
    // Without this count the stall branch could go unvisited and the test would still pass.
    EXPECT_GE(stalled, 3);
}

// The blade-element propeller: thrust, blade and gyroscopic moments, revolutions, blade angle,
// wash, swirl and absorbed torque agree within 1e-6; a disc of spin direction 0 makes no wash
// and no gyroscopic moment.
TEST_F(Airfoils, PropellerAgreesWithTheReference)
{
    tunnel();
    const auto cases = lines("propeller_cases.txt");
    ASSERT_EQ(cases.size(), 5u);
    for (const std::string& line : cases) {
        const auto part = split(line, ';');
        ASSERT_EQ(part.size(), 5u);
        const std::string name = part[0];
        VehicleComponent k{};
        std::snprintf(k.name, 32, "prop");
        k.type = VEH_COMP_ENGINE;
        EngineData p{};
        k.detail = &p;
        VehicleComponentTable table{1, &k};
        keys(&table, k, part[1]);
        // The blade's airfoil has to be found in list_ by the keys; otherwise the comparison below
        // would not test the blade law.
        ASSERT_NE(p.propAirfoil, nullptr);
        k.mass = numbers(part[2])[0];
        const auto in = numbers(part[3]);
        ASSERT_EQ(in.size(), 16u);
        EngineType T{};
        T.climbRpm = 2400;
        T.milRpm = 2700;
        T.econRpm = 2000;
        T.idleRpm = 600;
        T.propGearRatio = 0.5;
        T.propSpinDirection = int(in[15]);
        p.type = &T;
        // These five are the state the propeller starts the step with. rpm, blade angle and target
        // are read back from the same fields afterwards, so they appear again among the results.
        p.rpm = in[10];
        p.power = in[11];
        p.bladeAngle = in[12];
        p.targetRpm = in[13];
        p.inducedSpeed = in[14];
        const double flow[3] = {in[0], in[1], in[2]};
        const double w[3] = {in[5], in[6], in[7]};
        double F[3], M[3];
        ASSERT_EQ(fmPropeller(F, M, &p, &k, in[3], flow, int(in[4]), w, int(in[8]), int(in[9]), nullptr), 0);
        const auto want = numbers(part[4]);
        ASSERT_EQ(want.size(), 12u);
        const double got[12] = {F[0], F[1], F[2], M[0], M[1], M[2], p.rpm, p.bladeAngle, p.washAxial, p.washSwirl,
                                p.absorbedTorque, p.targetRpm};
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(close(got[i], want[i])) << name << " value " << i << ": " << got[i] << " want " << want[i];
        // close() would let a wash of up to 1e-6 through, but without spin it has to be exactly
        // zero.
        if (T.propSpinDirection == 0) {
            EXPECT_EQ(p.washAxial, 0) << name;
            EXPECT_EQ(p.washSwirl, 0) << name;
        }
    }
}

// The polar reader: whole degrees land in their slots, lines outside -180 .. 179 or not numbers
// are skipped (no slot from a NaN), and 179.5 interpolates between 179 and -180.
TEST_F(Airfoils, PolarFileAndLookup)
{
    // Slots run from -180 degrees at 0 to 179 at 359, so 0 degrees is slot 180. The line for -0.7
    // comes after the one for 0 and replaces its values.
    write("vehicles/p/a.plr", "# polar\n-180 1 2 3\n179 3 4 5\n0 0.5 0.01 -0.1\n1 0.6 0.02 -0.2\n"
                              "179.9 9 9 9\n-180.5 9 9 9\nnan 9 9 9\n-nan 9 9 9\ninf 9 9 9\n1e300 9 9 9\n-0.7 7 7 7\n5 1");
    AirfoilType t{};
    ASSERT_EQ(fmReadPolarFile(&t.base, "a.plr", "vehicles\\p"), 0);
    EXPECT_FLOAT_EQ(t.base.c[0][0], 1);
    EXPECT_FLOAT_EQ(t.base.c[359][2], 5);
    EXPECT_FLOAT_EQ(t.base.c[180][0], 7); // -0.7 truncates toward zero to slot 0 degrees
    EXPECT_FLOAT_EQ(t.base.c[185][0], 0); // a line of two numbers sets nothing
    double cl, cd, cm;
    // Halfway across the wrap, 3, 4, 5 at 179 degrees and 1, 2, 3 at -180 average to 2, 3, 4.
    fmPolarLookup(&cl, &cd, &cm, 179.5 * 0.01745329238474369, &t);
    EXPECT_NEAR(cl, 2, 1e-6);
    EXPECT_NEAR(cd, 3, 1e-6);
    EXPECT_NEAR(cm, 4, 1e-6);
    fmPolarLookup(&cl, &cd, &cm, 0.25 * 0.01745329238474369, &t);
    // Slot 180 holds 7 and slot 181 holds 0.6, so a quarter of a degree gives 7 - 1.6 = 5.4.
    EXPECT_NEAR(cl, 7 + 0.25 * (0.6 - 7), 1e-5);
    capture();
    // A missing file and a name that climbs out of the directory both have to return 1.
    EXPECT_EQ(fmReadPolarFile(&t.up, "gone.plr", "vehicles\\p"), 1);
    EXPECT_EQ(fmReadPolarFile(&t.up, "../a.plr", "vehicles\\p"), 1);
    EXPECT_THAT(messages(), Contains("Can't open polar file vehicles\\p\\gone.plr"));
}

// The list: three sections, the second without a base polar, a missing stall file; unknown keys
// of the list and of its companion files are reported with the file they are in.
TEST_F(Airfoils, ListReaderAndMessages)
{
    write("vehicles/l/list.afl", "ignored 1\n[first]\nbaseairfoil b.plr\nstallfile s.stl\ncompressibilityfile c.cmp\n"
                                 "[second]\nup10degairfoil b.plr\nstallfile none.stl\nwhat 2\n[third_section_with_a_name_longer_than_31]\n"
                                 "baseairfoil b.plr");
    write("vehicles/l/b.plr", "10 0.5 0.1 0");
    write("vehicles/l/s.stl", "# stall\nstallposaoa_startalpha 14\nstallposaoa_fullalpha 18\nstallnegaoa_startalpha -12\n"
                              "stallnegaoa_fullalpha -16\nclmovement 0.3\nodd 1");
    write("vehicles/l/c.cmp", "mdivneutral 0.7\nmdivpos10deg 0.6\nmdivneg10deg 0.65\ncompressclmovement 0.1");
    capture();
    ASSERT_EQ(fmReadAirfoilList(&list_, "list.afl", "vehicles\\l"), 0);
    // ElementsAre allows no further message, so the line before the first section must be dropped
    // silently. It also fixes the order, which follows the lines of the list.
    EXPECT_THAT(messages(), ElementsAre("Unidentified variable odd in file s.stl",
                                        "Can't open stall file vehicles\\l\\none.stl",
                                        "Unidentified variable what in file list.afl"));
    ASSERT_EQ(list_->count, 3);
    const AirfoilType* t = list_->types;
    EXPECT_STREQ(t[0].name, "first");
    EXPECT_FLOAT_EQ(t[0].base.c[190][0], 0.5f);
    EXPECT_EQ(t[0].stallPosStart, 14);
    EXPECT_EQ(t[0].stallNegFull, -16);
    EXPECT_EQ(t[0].clMovement, 0.3);
    EXPECT_EQ(t[0].mdivNeg10, 0.65);
    EXPECT_EQ(t[0].compressClMovement, 0.1);
    // Ten degrees is slot 190. The second section must show zeros here and not values left over
    // from the first.
    EXPECT_FLOAT_EQ(t[1].base.c[190][0], 0);
    EXPECT_FLOAT_EQ(t[1].up.c[190][0], 0.5f);
    EXPECT_EQ(std::strlen(t[2].name), 31u);
    capture();
    AirfoilList* none = nullptr;
    // A failed read leaves the caller's pointer null. An empty name fails too but logs nothing,
    // hence one message for two calls.
    EXPECT_EQ(fmReadAirfoilList(&none, "missing.afl", "vehicles\\l"), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(fmReadAirfoilList(&none, "", "vehicles\\l"), 1);
    EXPECT_THAT(messages(), ElementsAre("Can't find airfoil list filename vehicles\\l\\missing.afl"));
    // This empties the list but keeps the list object, which TearDown deletes later.
    fmFreeAirfoilList(list_);
    EXPECT_EQ(list_->count, 0);
    EXPECT_EQ(list_->types, nullptr);
}

// Airfoil keys: yaw blanking negated, slot time over 3.6, unit values, prefix type names, exact
// component names, position index kept within 0 .. 15, the speed limits by kind.
TEST_F(Airfoils, KeysOfAnAirfoilSection)
{
    AirfoilType types[2] = {};
    std::snprintf(types[0].name, 32, "naca23015");
    std::snprintf(types[1].name, 32, "slotted");
    AirfoilList list{2, types};
    VehicleComponent comps[2] = {};
    std::snprintf(comps[0].name, 32, "wing");
    std::snprintf(comps[1].name, 32, "prop1");
    VehicleComponentTable table{2, comps};
    auto* model = new VehicleModelData{};
    AirfoilData a{};
    struct Row {
        const char *key, *value;
    } const rows[] = {{"airfoiltype", "naca"},       {"slotairfoiltype", "slot"},   {"blank2_yawend", "7"},
                      {"blank3_pitchstart", "-4"},   {"slotdeploytime", "7.2"},     {"maxdamagespeed", "360kph"},
                      {"begin_max_g", "6"},           {"vortexcomponent", "prop1"},   {"induceddragcomponent3", "prop"},
                      {"flappos3cm", "-0.04"},       {"horizstabtrimdegdown", "2"}, {"gearnum", "3"},
                      {"maxopenspeed", "100mph"},    {"canopynum", "40"},           {"wingspan", "11.5"}};
    // The kind has to be set before the keys are read, as it decides whose speed limit
    // maxopenspeed sets; here it is the gear's.
    a.kind = AIRFOIL_GEAR;
    for (const Row& r : rows)
        ASSERT_EQ(fmReadAirfoilKey(&a, r.key, r.value, &list, &table, "wing", model), 0) << r.key;
    // The short name matches the start of naca23015, while typeName keeps the text as it was
    // given.
    EXPECT_EQ(a.type, &types[0]);
    EXPECT_STREQ(a.typeName, "naca");
    EXPECT_EQ(a.slotType, &types[1]);
    // Here the number in the key counts from 1 and the array from 0, so blank2 is blank[1];
    // flappos3cm, checked below, sets index 3 itself.
    EXPECT_EQ(a.blank[1].yaw[3], -7);
    EXPECT_EQ(a.blank[2].pitch[0], -4);
    EXPECT_DOUBLE_EQ(a.slotTimeConstant, 2);
    EXPECT_NEAR(a.maxDamageSpeed, 100, 1e-4);
    EXPECT_EQ(a.beginMaxG, 6);
    EXPECT_EQ(a.washComponent, &comps[1]);
    EXPECT_EQ(a.inducedDrag[2], nullptr); // exact names only
    EXPECT_EQ(a.flapCm[3], -0.04);
    EXPECT_EQ(a.trimDown, 2);
    EXPECT_EQ(a.positionIndex, 0); // "canopynum 40" is outside 1 .. 16
    // 100 mph counts as 160.9 km/h, and 160.9 / 3.6 = 44.694 m/s.
    EXPECT_NEAR(model->fm.gearOpenSpeed, 44.694445, 1e-4);
    EXPECT_EQ(a.span, 11.5);
    capture();
    // An unknown airfoil name or key is logged but returns 0; the unknown name also clears the
    // type found earlier. A missing list returns 1 and logs nothing.
    EXPECT_EQ(fmReadAirfoilKey(&a, "airfoiltype", "zzz", &list, &table, "wing", model), 0);
    EXPECT_EQ(fmReadAirfoilKey(&a, "nonsense", "1", &list, &table, "wing", model), 0);
    EXPECT_EQ(fmReadAirfoilKey(&a, "area", "1", nullptr, &table, "wing", model), 1);
    EXPECT_THAT(messages(), ElementsAre("Airfoil type zzz for component wing not found",
                                        "Unidentified variable nonsense in component wing"));
    EXPECT_EQ(a.type, nullptr);
    int32_t kind = 0;
    EXPECT_EQ(fmReadAirfoilKind(&kind, "vortexpointrudder"), 0);
    EXPECT_EQ(kind, AIRFOIL_VORTEXPOINT_RUDDER);
    EXPECT_EQ(fmReadAirfoilKind(&kind, nullptr), 1);
    delete model;
}

// Ground factor, the span factor's log line and the wing-break law.
TEST_F(Airfoils, GroundFactorLiftMultiplierAndWingBreak)
{
    // The ratio is 1 / 10, and (1 - 0.1) squared is 0.81. From a ratio of 1 on, and for a negative
    // or zero input, the factor has to be 1.
    EXPECT_NEAR(fmGroundFactor(10, 1), std::sqrt(1 - 0.81), 1e-12);
    EXPECT_NEAR(fmGroundFactor(10, 1), 0.436, 0.0005);
    EXPECT_EQ(fmGroundFactor(10, 10), 1);
    EXPECT_EQ(fmGroundFactor(10, -1), 1);
    EXPECT_EQ(fmGroundFactor(0, 1), 1);

    VehicleComponent k{};
    std::snprintf(k.name, 32, "lwing");
    k.type = VEH_COMP_AIRFOIL;
    AirfoilData a{};
    k.detail = &a;
    capture();
    // With all dimensions still zero the multiplier falls back to 1, which logs the first of the
    // two messages checked below.
    EXPECT_EQ(fmWingLiftMultiplier(&k), 1);
    a.chord = 1.6;
    a.innerChord = 1.8;
    a.outerChord = 1.4;
    a.area = 2;
    a.span = 10;
    a.aspectRatio = 6;
    k.position[0] = -2;
    const double m = fmWingLiftMultiplier(&k);
    EXPECT_GT(m, 1);
    const auto log = messages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Unable to compute CLMult for wing section lwing");
    EXPECT_EQ(log[1].rfind("Component lwing CLMult = ", 0), 0u);

    // 7.5 g between 6 and 9: overload 0.5, returned squared; the stress level is raised.
    auto* model = new VehicleModelData{};
    a.beginMaxG = 6;
    a.endMaxG = 9;
    a.beginMaxNegG = -3;
    a.endMaxNegG = -4;
    // Puts failure out of reach, so that the overload checks that follow cannot break the wing
    // early.
    k.damageLevelFail = 1e9;
    EXPECT_DOUBLE_EQ(fmWingBreak(&k, 7.5, 0.02, model), 0.25);
    EXPECT_EQ(model->fm.stressLevel, 1);
    EXPECT_DOUBLE_EQ(fmWingBreak(&k, 3, 0.02, model), 0);
    // Mass scaling, and equal limits: full overload rather than a division by zero.
    model->maxGBaseMass = 2000;
    model->totalMass = 3000;
    // 5 g at mass 3000 over a base mass of 2000 counts as 5 * 3000 / 2000 = 7.5 g.
    EXPECT_DOUBLE_EQ(fmWingBreak(&k, 5, 0.02, model), 0.25); // 7.5 g at the base mass
    a.endMaxG = a.beginMaxG;
    // A base mass of 0 switches the scaling off, so 6.5 g is taken as it stands, just above the
    // shared limit of 6.
    model->maxGBaseMass = 0;
    EXPECT_DOUBLE_EQ(fmWingBreak(&k, 6.5, 0.02, model), 1);
    // Far past the end: the wing breaks.
    k.damageLevelFail = 100;
    // With the level lowered to 100, a single call at 12 g has to be enough to break the wing.
    fmWingBreak(&k, 12, 0.02, model);
    EXPECT_EQ(a.broken, 1);
    EXPECT_DOUBLE_EQ(fmWingBreak(&k, 12, 0.02, model), 0); // broken wings are not checked again
    delete model;
}

// Zero aspect ratio gives no downwash and no NaN; no airfoil data zeroes the outputs; no type
// leaves them as they were.
TEST_F(Airfoils, DegenerateData)
{
    AirfoilType t{};
    // A straight polar of 0.1 per degree. The flow below meets it at about 3.4 degrees, well
    // inside the stall limits.
    for (int i = 0; i < 360; ++i)
        t.base.c[i][0] = 0.1f * float(i - 180);
    t.stallPosStart = 14;
    t.stallPosFull = 18;
    t.stallNegStart = -12;
    t.stallNegFull = -16;
    VehicleComponent k{};
    k.type = VEH_COMP_AIRFOIL;
    AirfoilData a{};
    a.type = &t;
    a.area = 1;
    a.kind = AIRFOIL_VORTEXPOINT;
    a.inducedDragMult = 1;
    k.detail = &a;
    const double flow[3] = {0, 50, 3};
    double F[3], M[3], cp, B;
    ASSERT_EQ(fmAirfoilForces(F, M, &cp, &k, flow, 0, 20000, 0, 20, 0, 0, 0, &B, 0, "", "", nullptr, 0), 0);
    for (double f : F)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(a.downwashOut, 0);
    // Without downwash the whole flow speed is left, sqrt(2509) or about 50.09.
    EXPECT_NEAR(a.remainingSpeedOut, std::sqrt(50.0 * 50 + 9), 1e-9);
    a.type = nullptr;
    // The 7 is a marker: it has to survive the call without a type and become 0 in the one without
    // airfoil data.
    F[0] = 7;
    EXPECT_EQ(fmAirfoilForces(F, M, &cp, &k, flow, 0, 20000, 0, 20, 0, 0, 0, &B, 0, "", "", nullptr, 0), 0);
    EXPECT_EQ(F[0], 7);
    k.detail = nullptr;
    EXPECT_EQ(fmAirfoilForces(F, M, &cp, &k, flow, 0, 20000, 0, 20, 0, 0, 0, &B, 0, "", "", nullptr, 0), 1);
    EXPECT_EQ(F[0], 0);
}

} // namespace
