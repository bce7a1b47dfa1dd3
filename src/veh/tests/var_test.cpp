// Variable tables and parameter files: the autopilot table.
#include "veh/var.h"
#include "vehdata_fixture.h"

#include <cstring>

namespace {

// Checks that text settings reach the right bytes of a struct through a table giving each
// variable's kind, name, offset and limits. varFind turns a name, with an optional index or
// component, into a kind and a byte offset; varParse converts text tokens and stores them at that
// place; varReadFile applies a table to a whole file. The file test needs the fixture's data
// directory, while the other two work in memory.
class VarFiles : public VehDataTest {};

TEST_F(VarFiles, AutopilotFile)
{
    write("vehicles/a/a.atp", "# comment\n   # indented comment\n\nmaxtrim=1,2,3\nMaxAuto.pitch = 4.5\n"
                              "TrimP[2]=7,8,9\nTrimP[3]=1,1,1\nTrimP=5,6,7\nTrimD[1].Yaw=2\nIsNoseWheel=0x10\n"
                              "MaxAuto=1,2\nRotateSpeedKPH\nNoSuch=1\nMaxTrim.Heading=1\nIsNoseWheel.x=1\n"
                              "ClimbSpeedIncKPH= 12.25 \n");
    AutopilotParams ap{};
    // The result counts the rejected lines: TrimP[3], MaxAuto with two of its three values,
    // RotateSpeedKPH without a value, NoSuch, MaxTrim.Heading and IsNoseWheel.x. Comments and
    // blank lines are not counted, and reading goes on after a bad line.
    EXPECT_EQ(varReadFile(&ap, &kAutopilotVarTable, "vehicles/a/a.atp"), 6);
    EXPECT_EQ(ap.MaxTrim[0], 1.0);
    EXPECT_EQ(ap.MaxTrim[2], 3.0);
    // Still zero: the short "MaxAuto=1,2" line stores nothing, not even the values it does have,
    // and so pitch keeps its 4.5.
    EXPECT_EQ(ap.MaxAuto[0], 0.0);
    EXPECT_EQ(ap.MaxAuto[1], 4.5);
    EXPECT_EQ(ap.TrimP[2][0], 7.0);
    EXPECT_EQ(ap.TrimP[2][2], 9.0);
    // TrimP without an index means element 0.
    EXPECT_EQ(ap.TrimP[0][1], 6.0);
    EXPECT_EQ(ap.TrimD[1][2], 2.0);
    EXPECT_EQ(ap.IsNoseWheel, 16);
    EXPECT_EQ(ap.ClimbSpeedIncKPH, 12.25);
    // A file that cannot be found gives -1, distinct from any count of bad lines.
    EXPECT_EQ(varReadFile(&ap, &kAutopilotVarTable, "vehicles/a/gone.atp"), -1);
}

TEST(VarFind, PlacesAndKinds)
{
    struct Row {
        const char* name;
        bool found;
        int32_t kind;
        // Byte offset within AutopilotParams. An element is three doubles, 24 bytes, so
        // TrimI[2].roll lies 48 bytes into TrimI and MaxTrim.YAW 16 bytes into MaxTrim. Naming a
        // component also changes the kind from VAR_RPYD to VAR_DOUBLE.
        uint64_t place;
    } rows[] = {
        {"trimp", true, VAR_RPYD, offsetof(AutopilotParams, TrimP)},
        {"TrimP[1]", true, VAR_RPYD, offsetof(AutopilotParams, TrimP) + 24},
        {"TrimP[3]", false, 0, 0},
        {"TrimP[-1]", false, 0, 0},
        {"TrimI[2].roll", true, VAR_DOUBLE, offsetof(AutopilotParams, TrimI) + 48},
        {"MaxTrim.YAW", true, VAR_DOUBLE, offsetof(AutopilotParams, MaxTrim) + 16},
        {"MaxTrim[0]", true, VAR_RPYD, offsetof(AutopilotParams, MaxTrim)}, // found again by the whole name
        {"IsNoseWheel", true, VAR_INT, offsetof(AutopilotParams, IsNoseWheel)},
        {"UseWepAutoTakeoff.x", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Row& r : rows) {
        int32_t kind = -1;
        uint64_t place = 0;
        const VarDesc* d = varFind(r.name, &kAutopilotVarTable, &kind, &place);
        EXPECT_EQ(d != nullptr, r.found) << r.name;
        // Kind and place are compared only for names that were found; a miss promises nothing
        // about them.
        if (d && r.found) {
            EXPECT_EQ(kind, r.kind) << r.name;
            EXPECT_EQ(place, r.place) << r.name;
        }
    }
}

struct Inner {
    int32_t a;
    float v[3];
};
// Holds an Inner by value, so a name such as in.a resolves to the offset of the block plus the
// offset inside it.
struct Outer {
    double x;
    Inner in;
    char label[32];
    int64_t big;
};

TEST(VarParse, KindsRangesAndNestedBlocks)
{
    // The two numbers after the offset are the lowest and highest value allowed. Where both are 0
    // there is no limit, as for v, which accepts 2.5 below.
    static const VarDesc innerVars[] = {{VAR_INT, "a", offsetof(Inner, a), 0, 10, nullptr, 0},
                                        {VAR_VEC3F, "v", offsetof(Inner, v), 0, 0, nullptr, 0}};
    static const VarTable inner = {2, innerVars};
    static const VarDesc outerVars[] = {{VAR_DOUBLE, "x", offsetof(Outer, x), -1, 1, nullptr, 0},
                                        {VAR_BLOCK, "in", offsetof(Outer, in), 0, 0, &inner, int32_t(sizeof(Inner))},
                                        {VAR_TEXT32, "label", offsetof(Outer, label), 0, 0, nullptr, 0},
                                        {VAR_INT64, "big", offsetof(Outer, big), 0, 0, nullptr, 0},
                                        {VAR_BLOCK + 1, "odd", 0, 0, 0, nullptr, 0}};
    static const VarTable outer = {5, outerVars};
    Outer o{};
    // Finds the name, then parses the values into o. The -100 for an unknown name is this helper's
    // own code, which keeps it apart from the results of varParse.
    auto set = [&](const char* name, std::vector<std::string> values) {
        int32_t kind = 0;
        uint64_t place = 0;
        const VarDesc* d = varFind(name, &outer, &kind, &place);
        if (!d)
            return -100;
        // Token 0 is the variable's name and the values follow it, so the count passed on is one
        // more than the number of values.
        std::vector<std::string> storage = {name};
        storage.insert(storage.end(), values.begin(), values.end());
        // The pointers are taken once storage is complete, because a growing vector may move its
        // strings and leave earlier pointers dangling.
        std::vector<char*> tokens;
        for (std::string& s : storage)
            tokens.push_back(s.data());
        return varParse(d, kind, reinterpret_cast<char*>(&o) + place, int(tokens.size()), tokens.data());
    };
    EXPECT_EQ(set("x", {"0.5"}), 0);
    EXPECT_EQ(o.x, 0.5);
    // 2 is above the limit of 1, so the call fails with -5 and the 0.5 stored before stays.
    EXPECT_EQ(set("x", {"2"}), -5);
    EXPECT_EQ(o.x, 0.5);
    EXPECT_EQ(set("in.a", {"7"}), 0);
    EXPECT_EQ(o.in.a, 7);
    EXPECT_EQ(set("in.a", {"11"}), -5);
    EXPECT_EQ(set("in.v.z", {"2.5"}), 0);
    EXPECT_EQ(o.in.v[2], 2.5f);
    // A vector needs all three values; two give -2.
    EXPECT_EQ(set("in.v", {"1", "2"}), -2);
    // Text that is too long is no error: it is cut to 31 characters, which leaves the last of the
    // 32 bytes for the terminator.
    EXPECT_EQ(set("label", {std::string(40, 'L')}), 0);
    EXPECT_EQ(std::string(o.label), std::string(31, 'L'));
    // This value needs 33 bits, so a pass through a 32-bit integer would lose it.
    EXPECT_EQ(set("big", {"0x100000000"}), 0);
    EXPECT_EQ(o.big, 0x100000000ll);
    // The kind one past VAR_BLOCK is still found by name, but parsing refuses it with -1.
    EXPECT_EQ(set("odd", {"1"}), -1);
    EXPECT_EQ(set("in.missing", {"1"}), -100);
}

} // namespace
