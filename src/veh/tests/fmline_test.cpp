// Definition lines: name/value split and keyword look-up.
#include "veh/fmkeys.h"
#include "veh/fmline.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks how a definition line is cut into a name and a value, and how a word is turned into its
// row number in a keyword table. Tables of rows drive the Split and Lookup tests, while plain
// tests cover null input, the 32-byte entry width and direct look-ups. Both functions return 0
// even when nothing is found, so the checks rest on the outputs: null pointers for a missing part,
// index 0 for an unknown word. Output variables start from values no correct result has, which
// shows that the call really wrote them.
struct SplitRow {
    const char* line;
    const char* name; // null: none
    const char* value;
};

class Split : public ::testing::TestWithParam<SplitRow> {};

TEST_P(Split, NameAndValue)
{
    const SplitRow& r = GetParam();
    // The splitter takes a mutable char pointer, which a literal cannot give, so the row's text is
    // copied first. The copy stays alive until both results have been compared.
    std::string buf = r.line;
    // Address 1 is neither null nor a real string: a row that expects no name passes only if the
    // call stores null itself.
    char* name = reinterpret_cast<char*>(1);
    char* value = reinterpret_cast<char*>(1);
    EXPECT_EQ(fmSplitNameValue(buf.data(), &name, &value), 0);
    EXPECT_EQ(name ? std::string(name) : "<none>", r.name ? r.name : "<none>");
    EXPECT_EQ(value ? std::string(value) : "<none>", r.value ? r.value : "<none>");
}

// In the first row the leading spaces and equals signs are skipped, the name ends at the next
// space, and the value runs from 12.5 to the space before "extra". A tab does not end a name,
// hence "type\t". An absent value is null, as in "x==", but a line feed straight after the equals
// sign gives an empty string instead.
INSTANTIATE_TEST_SUITE_P(
    DefinitionLines, Split,
    ::testing::Values(SplitRow{"  ==mass   = 12.5 extra", "mass", "12.5"}, SplitRow{"mass", "mass", nullptr},
                      SplitRow{" = = ", nullptr, nullptr}, SplitRow{"", nullptr, nullptr},
                      SplitRow{"type\t= gear", "type\t", "gear"}, SplitRow{"file=my file.txt", "file", "my"},
                      SplitRow{"a=b=c", "a", "b"}, SplitRow{"x==", "x", nullptr},
                      // The value stops at a line feed; the name runs over it as over a tab.
                      SplitRow{"mass = 12.5\n7", "mass", "12.5"}, SplitRow{"mass=\n7 8", "mass", ""},
                      SplitRow{"mass=1\r\n", "mass", "1\r"}, SplitRow{"ma\nss 3", "ma\nss", "3"}));

TEST(Split, NullLineGivesNothing)
{
    char* name = reinterpret_cast<char*>(1);
    char* value = reinterpret_cast<char*>(1);
    // A null line also returns 0, so a caller has to look at the pointers to learn that there was
    // nothing.
    EXPECT_EQ(fmSplitNameValue(nullptr, &name, &value), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(value, nullptr);
}

struct LookupRow {
    const char* word;
    // Expected row number; 0 when the word matches nothing.
    uint32_t index;
};

class Lookup : public ::testing::TestWithParam<LookupRow> {};

TEST_P(Lookup, ComponentKeys)
{
    // 99 lies outside the 46 entries, so a miss must store 0 to pass.
    uint32_t index = 99;
    // The table goes in as the address of its first entry, with 32 bytes an entry and 46 entries.
    // The function has no other way to know where the table ends.
    EXPECT_EQ(fmLookupKeyword(&index, GetParam().word, kFmComponentKeys[0], 32, 46), 0);
    EXPECT_EQ(index, GetParam().index) << GetParam().word;
}

// Letter case and leading spaces or equals signs do not matter, but trailing characters do: "type
// " and "type\t" both miss. The whole word must agree, so neither "typ" nor "types" finds "type".
// Row 45 is the last of the 46.
INSTANTIATE_TEST_SUITE_P(DefinitionWords, Lookup,
                         ::testing::Values(LookupRow{"type", 1}, LookupRow{"TYPE", 1}, LookupRow{"  ==Mass", 12},
                                           LookupRow{"types", 0}, LookupRow{"typ", 0}, LookupRow{"type ", 0},
                                           LookupRow{"none", 0}, LookupRow{"", 0}, LookupRow{" = ", 0},
                                           LookupRow{"hitmapcomponent_10", 45}, LookupRow{"type\t", 0}));

TEST(Lookup, NullWordAndTablesWithoutPlaceholder)
{
    // The 7 must be replaced by 0, so a null word counts as a miss and does not leave the old
    // index standing.
    uint32_t index = 7;
    fmLookupKeyword(&index, nullptr, kFmComponentKeys[0], 32, 46);
    EXPECT_EQ(index, 0u);
    // Fuze types and ammunition kinds use 0 for a real value.
    EXPECT_EQ(fmKeyword("fixtime", kFmFuzeTypes), 0u);
    // Because row 0 is a real entry here, an index of 0 from this table cannot be told apart from
    // an unknown word.
    EXPECT_EQ(fmKeyword("varprox", kFmFuzeTypes), 6u);
    EXPECT_EQ(fmKeyword("BOMB", kFmAmmoKinds), 3u);
    EXPECT_EQ(fmKeyword("artillery", kFmAmmoKinds), 10u);
    EXPECT_EQ(fmKeyword("britmk9a", kFmBombSights), 1u);
    // The last entry of a table is reachable; one past it is not read.
    EXPECT_EQ(fmKeyword("attachedenginecomponent", kFmGearKeys), 18u);
    EXPECT_EQ(fmKeyword("max_calc_dist", kFmAmmoKeys), 61u);
}

TEST(Lookup, AWordOfThirtyTwoCharactersMatchesNothing)
{
    const std::string longWord(40, 'a');
    // The second entry holds 31 letters and its terminator, which fills the 32 bytes exactly; no
    // longer keyword fits.
    const char table[2][32] = {"none", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    uint32_t index = 9;
    // With 32 letters the word must miss, not be cut to 31 and then match row 1.
    fmLookupKeyword(&index, longWord.substr(0, 32).c_str(), table[0], 32, 2);
    EXPECT_EQ(index, 0u);
    fmLookupKeyword(&index, longWord.substr(0, 31).c_str(), table[0], 32, 2);
    EXPECT_EQ(index, 1u);
}

// Every keyword table: each entry filled (a short initialiser list would leave zero entries that
// no word can reach), no entry twice (the second could never be found), and rows whose index
// the readers dispatch on, among them each table's first and last.
struct TableRow {
    const char* table;
    const char* entries; // the table itself, 32 bytes an entry
    // Bounds both the walk over the entries and the look-ups.
    int count;
    // Words to look up, with the row number each must give.
    std::vector<std::pair<const char*, uint32_t>> rows;
};

// N is deduced from the array, so the count follows the table when entries are added. The row
// keeps a pointer to the entries and copies none of them, so the table has to outlive it.
template <int N> TableRow tableRow(const char* name, const char (&t)[N][32], std::vector<std::pair<const char*, uint32_t>> rows)
{
    return TableRow{name, t[0], N, std::move(rows)};
}

TEST(Lookup, EveryKeywordTableIsWholeAndFindsItsRows)
{
    const TableRow tables[] = {
        tableRow("vehicle file", kFmVehicleFileKeys,
                 {{"vehicletype", 1}, {"hatchdeployspeed", 30}, {"deploysound", 52}, {"max_g_base_mass", 56}}),
        tableRow("component", kFmComponentKeys, {{"hitmapcomponent_10", 45}}),
        tableRow("mount", kFmMountKeys,
                 {{"triggertype", 1}, {"ammoexplosioncomponent8", 18}, {"position", 19}, {"ammocount", 22},
                  {"ammofile4", 29}, {"beltname", 31}, {"multicrewpos", 35}, {"minconvergence", 42}}),
        tableRow("trigger", kFmMountTriggerTypes, {{"both", 3}}),
        tableRow("collider", kFmMountColliderTypes, {{"front60deg", 1}, {"medium", 3}}),
        tableRow("bomb mount", kFmBombMountTypes, {{"external", 2}}),
        tableRow("airfoil kind", kFmAirfoilKinds, {{"vortexpointrudder", 10}, {"deploy", 13}}),
        tableRow("airfoil list", kFmAirfoilListKeys, {{"baseairfoil", 1}, {"compressibilityfile", 5}}),
        tableRow("stall", kFmStallKeys, {{"clmovement", 5}}),
        tableRow("compressibility", kFmCompressibilityKeys, {{"compressclmovement", 4}}),
        tableRow("airfoil", kFmAirfoilKeys,
                 {{"airfoiltype", 1}, {"slotdeploytime", 25}, {"blank1_yawstart", 30}, {"blank3_pitchend", 53},
                  {"flappos4cm", 65}, {"induceddragcomponent8", 76}, {"position", 81}, {"maxclosespeed", 90}}),
        tableRow("engine file", kFmEngineTypeKeys,
                 {{"type", 1}, {"manifoldunits", 15}, {"superchargetype", 23}, {"maxsaferpm", 56}}),
        tableRow("manifold units", kFmManifoldUnits, {{"atm", 4}}),
        tableRow("wep", kFmWepTypes, {{"water", 4}}),
        tableRow("supercharger", kFmSuperchargerTypes, {{"twospeedwithneutral", 5}}),
        tableRow("engine kind", kFmEngineKinds, {{"propeller", 1}, {"gearbox", 10}}),
        tableRow("transmission", kFmTransmissionTypes, {{"epicyclic", 3}}),
        tableRow("fuel tank", kFmFuelTankTypes, {{"integral_with_extinguisher", 6}}),
        tableRow("engine", kFmEngineKeys,
                 {{"enginetype", 1}, {"weptankcomponent", 16}, {"governedprop", 32}, {"gear16ratio", 53},
                  {"reverse8ratio", 61}, {"fuelburncomponent8", 81}, {"propinduceddragmult", 84}}),
        tableRow("weapon file", kFmWeaponFileKeys,
                 {{"firetype", 2}, {"ammotype1", 5}, {"ammotype8", 12}, {"ghostammotype", 15}, {"maxplacespeed", 25}}),
        tableRow("fire type", kFmWeaponFireTypes, {{"auto", 3}}),
        tableRow("bombsight orientation", kFmBombsightOrientations, {{"horizontal", 2}}),
        tableRow("bombsight key", kFmBombsightKeys, {{"bombsightspeed", 2}}),
        tableRow("units", kFmUnits, {{"mph", 1}, {"kph", 2}, {"ft", 3}, {"m", 4}}),
    };
    for (const TableRow& t : tables) {
        std::set<std::string> seen;
        for (int i = 0; i < t.count; ++i) {
            // Entry i starts 32 * i bytes in: entry 2 is at byte 64. The string ends at the
            // entry's first zero byte, so an unfilled entry comes out empty.
            const std::string entry(t.entries + 32 * i);
            EXPECT_FALSE(entry.empty()) << t.table << " entry " << i;
            // insert reports false in second when the text was already there. "not_used" is the
            // one word allowed to repeat.
            EXPECT_TRUE(seen.insert(entry).second || entry == "not_used") << t.table << " repeats " << entry;
        }
        for (const auto& [word, index] : t.rows) {
            // 99 is above the expected rows listed here, so an index that was never written shows
            // up as a failure.
            uint32_t got = 99;
            fmLookupKeyword(&got, word, t.entries, 32, t.count);
            EXPECT_EQ(got, index) << t.table << ": " << word;
        }
    }
    // The manifold units' placeholder has its own word.
    EXPECT_EQ(fmKeyword("undefined", kFmManifoldUnits), 0u);
}

} // namespace
