// Definition lines: name/value split and keyword look-up.
#include "veh/fmkeys.h"
#include "veh/fmline.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitRow {
    const char* line;
    const char* name; // null: none
    const char* value;
};

class Split : public ::testing::TestWithParam<SplitRow> {};

TEST_P(Split, NameAndValue)
{
    const SplitRow& r = GetParam();
    std::string buf = r.line;
    char* name = reinterpret_cast<char*>(1);
    char* value = reinterpret_cast<char*>(1);
    EXPECT_EQ(fmSplitNameValue(buf.data(), &name, &value), 0);
    EXPECT_EQ(name ? std::string(name) : "<none>", r.name ? r.name : "<none>");
    EXPECT_EQ(value ? std::string(value) : "<none>", r.value ? r.value : "<none>");
}

INSTANTIATE_TEST_SUITE_P(
    DefinitionLines, Split,
    ::testing::Values(SplitRow{"  ==mass   = 12.5 extra", "mass", "12.5"}, SplitRow{"mass", "mass", nullptr},
                      SplitRow{" = = ", nullptr, nullptr}, SplitRow{"", nullptr, nullptr},
                      SplitRow{"type\t= gear", "type\t", "gear"}, SplitRow{"file=my file.txt", "file", "my"},
                      SplitRow{"a=b=c", "a", "b"}, SplitRow{"x==", "x", nullptr}));

TEST(Split, NullLineGivesNothing)
{
    char* name = reinterpret_cast<char*>(1);
    char* value = reinterpret_cast<char*>(1);
    EXPECT_EQ(fmSplitNameValue(nullptr, &name, &value), 0);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(value, nullptr);
}

struct LookupRow {
    const char* word;
    uint32_t index;
};

class Lookup : public ::testing::TestWithParam<LookupRow> {};

TEST_P(Lookup, ComponentKeys)
{
    uint32_t index = 99;
    EXPECT_EQ(fmLookupKeyword(&index, GetParam().word, kFmComponentKeys[0], 32, 46), 0);
    EXPECT_EQ(index, GetParam().index) << GetParam().word;
}

INSTANTIATE_TEST_SUITE_P(DefinitionWords, Lookup,
                         ::testing::Values(LookupRow{"type", 1}, LookupRow{"TYPE", 1}, LookupRow{"  ==Mass", 12},
                                           LookupRow{"types", 0}, LookupRow{"typ", 0}, LookupRow{"type ", 0},
                                           LookupRow{"none", 0}, LookupRow{"", 0}, LookupRow{" = ", 0},
                                           LookupRow{"hitmapcomponent_10", 45}, LookupRow{"type\t", 0}));

TEST(Lookup, NullWordAndTablesWithoutPlaceholder)
{
    uint32_t index = 7;
    fmLookupKeyword(&index, nullptr, kFmComponentKeys[0], 32, 46);
    EXPECT_EQ(index, 0u);
    // Fuze types and ammunition kinds use 0 for a real value.
    EXPECT_EQ(fmKeyword("fixtime", kFmFuzeTypes), 0u);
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
    const char table[2][32] = {"none", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
    uint32_t index = 9;
    fmLookupKeyword(&index, longWord.substr(0, 32).c_str(), table[0], 32, 2);
    EXPECT_EQ(index, 0u);
    fmLookupKeyword(&index, longWord.substr(0, 31).c_str(), table[0], 32, 2);
    EXPECT_EQ(index, 1u);
}

} // namespace
