// Strings and name matching of the runtime.
#include "skeletal/tsn.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Null sorts before any text. The row with "\xC3" pins signed byte order: as a signed char it is
// -61 and comes before "a" at 97, whereas unsigned it would be 195 and come after.
TEST(TsnString, Compare)
{
    struct Row {
        const char* A;
        const char* B;
        int Sign;
    } rows[] = {
        {nullptr, nullptr, 0}, {nullptr, "a", -1}, {"a", nullptr, 1},     {"abc", "abd", -1},
        {"abc", "abc", 0},     {"ab", "abc", -1},  {"\xC3", "a", -1},      {"b", "a", 1},
    };
    for (const Row& r : rows) {
        int32_t v = tsnStringCompare(r.A, r.B);
        // Reduces the result to -1, 0 or 1, as the table fixes only the sign; the null cases below
        // are also checked for their exact value.
        EXPECT_EQ((v > 0) - (v < 0), r.Sign) << (r.A ? r.A : "null") << " vs " << (r.B ? r.B : "null");
    }
    EXPECT_EQ(tsnStringCompare(nullptr, "a"), -1);
    EXPECT_EQ(tsnStringCompare("a", nullptr), 1);
    EXPECT_EQ(tsnStringLength(nullptr), 0);
    EXPECT_EQ(tsnStringLength("abc"), 3);
}

TEST(TsnString, Equality)
{
    EXPECT_TRUE(tsnStringsEqual(nullptr, nullptr));
    EXPECT_FALSE(tsnStringsEqual("a", nullptr));
    EXPECT_TRUE(tsnStringsEqualNoCase("Bip01 Head", "bip01 HEAD"));
    // These two bytes differ by 0x20, just as "A" and "a" do, but lie outside ASCII.
    EXPECT_FALSE(tsnStringsEqualNoCase("\xC4", "\xE4"));  // only A-Z fold
    EXPECT_FALSE(tsnStringsEqualNoCase("abc", "abcd"));
    EXPECT_FALSE(tsnStringsEqualNoCase(nullptr, ""));
}

TEST(TsnString, FindNoCase)
{
    const char* text = "Vertex_Normal";
    // The result points into the searched text: "Vertex_" has 7 characters. An empty needle
    // matches at the start.
    EXPECT_EQ(tsnFindNoCase(text, "normal"), text + 7);
    EXPECT_EQ(tsnFindNoCase(text, ""), text);
    EXPECT_EQ(tsnFindNoCase(text, "tangent"), nullptr);
    EXPECT_EQ(tsnFindNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(tsnFindNoCase("abc", "abcd"), nullptr);
}

// The output receives what the wildcard stood for. The "*Head" rows show that text after the star
// is compared with case, unlike text before it, and "ab?" shows that a question mark may match
// nothing, leaving an empty capture.
TEST(TsnString, WildcardCapture)
{
    struct Row {
        const char* Text;
        const char* Pattern;
        bool Match;
        const char* Output;
    } rows[] = {
        {"Bip01 Spine", "Bip01 *", true, "Spine"},
        {"Bip01 Spine", "*", true, "Bip01 Spine"},
        {"ABC", "A?C", true, "B"},
        {"bip01 head", "*Head", false, nullptr},
        {"bip01 Head", "*Head", true, "bip01 "},
        {"BIP01 Head", "bip01 *", true, "Head"},  // literal pattern characters fold
        {"abc", "abd", false, nullptr},
        {"ab", "ab?", true, ""},
        {"abc", nullptr, true, "abc"},
        {"", "*x", false, nullptr},
    };
    for (const Row& r : rows) {
        char out[64];
        EXPECT_EQ(tsnWildcardCapture(r.Text, r.Pattern, out), r.Match) << r.Text << " / " << (r.Pattern ? r.Pattern : "null");
        // The output is looked at only after a match, since the buffer starts uninitialised.
        if (r.Match) {
            EXPECT_STREQ(out, r.Output);
        }
    }
    EXPECT_TRUE(tsnIsMatchAll(nullptr));
    EXPECT_TRUE(tsnIsMatchAll("*"));
    EXPECT_FALSE(tsnIsMatchAll("**"));
}

// Parsing takes an optional sign and stops at the first character that does not fit, so "+42abc"
// gives 42 and "x1" gives 0.
TEST(TsnString, TextToNumbers)
{
    struct Row {
        const char* Text;
        int32_t Int;
    } rows[] = {{"+42abc", 42}, {"-5", -5}, {"7", 7}, {"", 0}, {"x1", 0}, {"-0", 0}, {"2147483647", INT32_MAX}};
    for (const Row& r : rows) {
        EXPECT_EQ(tsnTextToInt32(r.Text), r.Int) << r.Text;
        EXPECT_EQ(tsnTextToInt64(r.Text), r.Int) << r.Text;
    }
    EXPECT_EQ(tsnTextToInt64("-9000000000"), -9000000000ll);
    EXPECT_EQ(tsnTextToInt32(nullptr), 0);
    EXPECT_DOUBLE_EQ(tsnTextToDouble("3.25", true), 3.25);
    // With the flag false, reading ends at the decimal point; with it true, a second point ends
    // it.
    EXPECT_DOUBLE_EQ(tsnTextToDouble("3.25", false), 3.0);
    EXPECT_DOUBLE_EQ(tsnTextToDouble("-1.5.5", true), -1.5);
    EXPECT_FLOAT_EQ(tsnTextToFloat("0.125", true), 0.125f);
    EXPECT_TRUE(tsnIsDigit('0'));
    EXPECT_FALSE(tsnIsDigit('a'));
}

TEST(TsnString, CopyCountedAndSortedSearch)
{
    char out[8];
    // The returned count includes the terminator: three characters plus one.
    EXPECT_EQ(tsnCopyStringCounted("abc", out), 4);
    EXPECT_STREQ(out, "abc");
    {
        LogRecorder log;
        EXPECT_EQ(tsnCopyStringCounted(nullptr, out), 0);
        ASSERT_EQ(log.Messages.size(), 1u);
        EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::String));
    }
    // The names must stay in ascending order for the search. "Bip01 Hand" would fall between the
    // first two entries, so its miss happens inside the range rather than beyond an end.
    const char* names[] = {"Bip01", "Bip01 Head", "Bip01 Neck", "Bip01 Spine", "Root"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tsnFindSortedName(5, names, names[i]), i);
    EXPECT_EQ(tsnFindSortedName(5, names, "Bip01 Hand"), -1);
    EXPECT_EQ(tsnFindSortedName(0, names, "Root"), -1);
    NameSearchInterval interval;
    // A negative count has to give an empty interval, so a search loop would not start.
    tsnSearchBegin(&interval, -3);
    EXPECT_FALSE(tsnSearchNotEmpty(&interval));
}

} // namespace
