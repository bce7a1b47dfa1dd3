#include "core/pname.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr PackedName W = PNAME_WIDE;
constexpr PackedName P14 = PackedName(1) << 14;
constexpr PackedName P28 = PackedName(1) << 28;
constexpr PackedName P42 = PackedName(1) << 42;
constexpr PackedName P56 = PackedName(1) << 56;

// Codes of a few ideographs in the wide alphabet (index in the GB 2312 set + 64).
constexpr PackedName ZHONG = 96;   // U+4E2D
constexpr PackedName GUO = 1047;   // U+56FD
constexpr PackedName YI = 64;      // U+4E00, first ideograph
constexpr PackedName LAST = 6826;  // U+9FA0, last ideograph

// "abcdefghij": codes 1 to 10, first character lowest.
constexpr PackedName TEN = [] {
    PackedName v = 0;
    for (int i = 9; i >= 0; --i)
        v = (v << 6) | PackedName(i + 1);
    return v;
}();
static_assert(TEN < (PackedName(1) << 60));

std::u16string wideText(PackedName v)
{
    char16_t buf[PNAME_WIDE_SIZE];
    pnameDecodeWide(buf, v);
    return buf;
}

std::string narrowText(PackedName v)
{
    char buf[PNAME_TEXT_SIZE];
    pnameDecode(buf, v);
    return buf;
}

struct EncodeRow {
    const char* utf8;      // input of pnameEncode, and as UTF-16 of pnameEncodeWide
    PackedName packed;     // expected value (0: refused)
    const char* decoded;   // expected pnameDecode text for packed values
};

const EncodeRow kEncodeRows[] = {
    {"ab", 129, "ab"},
    {"Abc", 12443, "Abc"},
    {"a", 1, "a"},
    {"z9-", 26 + (62 << 6) + (63 << 12), "z9-"},
    {"a_b", 1 + (63 << 6) + (2 << 12), "a-b"},  // "_" packs as "-"
    {"abcdefghij", TEN, "abcdefghij"},
    {"abcdefghijk", 0, nullptr},                 // eleventh character
    {"a b", 0, nullptr},
    {"ab.", 0, nullptr},
    {"", 0, nullptr},
    {"a\xe4\xb8\xad", 0, nullptr},               // ASCII start, then an ideograph
    {"\xe4\xb8\xad\xe5\x9b\xbd", ZHONG + GUO * P14 + W, "\xe4\xb8\xad\xe5\x9b\xbd"},
    {"\xe4\xb8\x80", YI + W, "\xe4\xb8\x80"},
    {"\xe9\xbe\xa0", LAST + W, "\xe9\xbe\xa0"},
    {"\xe4\xb8\xad" "aB", ZHONG + 1 * P14 + 28 * P28 + W, "\xe4\xb8\xad" "aB"},
    {"\xe4\xb8\xad_", 0, nullptr},               // "_" is not in the wide alphabet's first four
    {"\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad\xe5\x9b\xbd" "x",
     ZHONG + GUO * P14 + ZHONG * P28 + GUO * P42 + 24 * P56 + W,
     "\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad\xe5\x9b\xbd"},  // fifth character does not fit 12 bytes
    {"\xe4\xb8\xad\xe5\x9b\xbd" "abc", ZHONG + GUO * P14 + 1 * P28 + 2 * P42 + 3 * P56 + W,
     "\xe4\xb8\xad\xe5\x9b\xbd" "abc"},
    {"\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad", 0, nullptr},  // fifth is an ideograph
    {"\xe4\xb8\xad" "abc_", ZHONG + 1 * P14 + 2 * P28 + 3 * P42 + 63 * P56 + W, "\xe4\xb8\xad" "abc-"},  // a fifth "_" packs as "-"
    {"\xe4\xb8\xad" "abcde", 0, nullptr},        // sixth character: refused, not cut
    {"\xd0\x96", 0, nullptr},                    // Cyrillic: outside both alphabets
    {"\xf0\x9f\x98\x80", 0, nullptr},            // beyond the basic plane
    {"\xe3\x80\x80", 0, nullptr},                // ideographic space, in GB 2312 but not an ideograph
};

std::u16string toUtf16(const char* utf8)
{
    char16_t buf[64];
    EXPECT_TRUE(strUtf8ToUtf16Buf(utf8, buf, sizeof buf));
    return buf;
}

TEST(PackedName, EncodeDecodeTable)
{
    for (const auto& row : kEncodeRows) {
        SCOPED_TRACE(row.utf8);
        PackedName expected = row.packed;
        EXPECT_EQ(pnameEncode(row.utf8), expected);
        EXPECT_EQ(pnameEncodeWide(toUtf16(row.utf8).c_str()), expected);
        if (expected) {
            EXPECT_EQ(narrowText(expected), row.decoded);
            EXPECT_STREQ(pnameText(expected), row.decoded);
            // Wide decoding keeps every character, including a fifth that narrow text drops.
            std::u16string wide = wideText(expected);
            EXPECT_EQ(pnameEncodeWide(wide.c_str()), expected);
        }
    }
}

TEST(PackedName, InvalidUtf8PacksToZero)
{
    for (const char* text : {"\x80" "ab", "\xe4\xb8", "\xe4\xb8\xad\xff", "\xc0\xaf", "\xed\xa0\x80"})
        EXPECT_EQ(pnameEncode(text), 0u) << text;
}

TEST(PackedName, WideRoundTripOfIdeographs)
{
    EXPECT_EQ(wideText(ZHONG + GUO * P14 + W), u"\u4E2D\u56FD");
    std::u16string five = wideText(ZHONG + GUO * P14 + ZHONG * P28 + GUO * P42 + 24 * P56 + W);
    EXPECT_EQ(five, u"\u4E2D\u56FD\u4E2D\u56FDx");
    EXPECT_EQ(narrowText(ZHONG + GUO * P14 + ZHONG * P28 + GUO * P42 + 24 * P56 + W).size(), 12u);

    // Every ideograph code decodes to a unit above the previous one that encodes back to it.
    char16_t previous = 0;
    for (PackedName code = 64; code <= LAST; ++code) {
        std::u16string text = wideText(code | W);
        ASSERT_EQ(text.size(), 1u) << code;
        EXPECT_GT(text[0], previous) << code;
        previous = text[0];
        ASSERT_EQ(pnameEncodeWide(text.c_str()), code | W) << code;
    }
    EXPECT_EQ(wideText(YI | W), u"\u4E00");
    EXPECT_EQ(previous, u'\u9FA0');
    EXPECT_EQ(wideText(6827 | W), u"");
}

TEST(PackedName, WideTextWithAsciiStartPacksNarrowOrNotAtAll)
{
    EXPECT_EQ(pnameEncodeWide(u"ab"), 129u);
    EXPECT_EQ(pnameEncodeWide(u"a_b"), pnameEncode("a-b"));
    EXPECT_EQ(pnameEncodeWide(u"a\u4E2D"), 0u);
    EXPECT_EQ(pnameEncodeWide(u"ab\u00E9"), 0u);
    EXPECT_EQ(pnameEncodeWide(u"abcdefghijk"), 0u);
    EXPECT_EQ(pnameEncodeWide(nullptr), 0u);
    EXPECT_EQ(pnameEncode(nullptr), 0u);
}

TEST(PackedName, DecodeOfNoNameAndHostileValues)
{
    char narrow[PNAME_TEXT_SIZE];
    char16_t wide[PNAME_WIDE_SIZE];
    memset(narrow, 'x', sizeof narrow);
    EXPECT_FALSE(pnameDecode(narrow, 0));
    EXPECT_STREQ(narrow, "");
    EXPECT_FALSE(pnameDecodeWide(wide, W));
    EXPECT_EQ(wide[0], 0);
    EXPECT_STREQ(pnameText(0), "");
    EXPECT_EQ(pnameTextWide(0)[0], 0);

    // Unassigned 14-bit codes end the text instead of reading past the table.
    EXPECT_TRUE(pnameDecodeWide(wide, ZHONG + 16383 * P14 + W));
    EXPECT_EQ(std::u16string(wide), u"\u4E2D");
    // Every bit set: narrow-looking codes past ten are ignored, buffers stay terminated.
    EXPECT_TRUE(pnameDecode(narrow, ~PNAME_WIDE));
    EXPECT_EQ(std::string(narrow), "----------");
    EXPECT_TRUE(pnameDecode(narrow, ~PackedName(0)));
    EXPECT_STREQ(narrow, "");

    // The returning forms hand back the caller's buffer.
    EXPECT_EQ(pnameDecode(PackedName(129), narrow), narrow);
    EXPECT_STREQ(narrow, "ab");
    EXPECT_EQ(pnameDecodeWide(PackedName(129), wide), wide);
    EXPECT_EQ(std::u16string(wide), u"ab");
}

TEST(PackedName, RotatingBuffers)
{
    const char* first = pnameText(pnameEncode("first"));
    std::vector<const char*> seen{first};
    for (int i = 1; i < 16; ++i)
        seen.push_back(pnameText(pnameEncode("other")));
    EXPECT_STREQ(first, "first");  // still intact after fifteen more calls
    EXPECT_EQ(std::set<const char*>(seen.begin(), seen.end()).size(), 16u);
    EXPECT_EQ(pnameText(129), first);  // the seventeenth call reuses the first buffer
    EXPECT_STREQ(first, "ab");

    const char16_t* wfirst = pnameTextWide(ZHONG + W);
    for (int i = 1; i < 16; ++i)
        EXPECT_NE(pnameTextWide(129), wfirst);
    EXPECT_EQ(pnameTextWide(GUO + W), wfirst);
    EXPECT_EQ(std::u16string(wfirst), u"\u56FD");
}

TEST(PackedName, RingsAreSafeAcrossThreads)
{
    // Each thread checks the text right after taking it; slots are handed out atomically.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i) {
                const char* s = pnameText(129);
                ASSERT_EQ(strlen(s), 2u);
            }
        });
    for (auto& th : threads)
        th.join();
}

TEST(PackedName, Folding)
{
    EXPECT_EQ(pnameLower(pnameEncode("ABC")), pnameEncode("abc"));
    EXPECT_EQ(pnameLower(pnameEncode("Tank-9Z")), pnameEncode("tank-9z"));
    EXPECT_EQ(pnameLower(0), 0u);
    PackedName wideX = ZHONG + GUO * P14 + 27 * P28 + 28 * P42 + 50 * P56 + W;  // 中国ABX
    EXPECT_EQ(pnameLower(wideX), ZHONG + GUO * P14 + 1 * P28 + 2 * P42 + 24 * P56 + W);
    // An unassigned code stops the walk.
    EXPECT_EQ(pnameLower(ZHONG + 9000 * P14 + W), ZHONG + W);

    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"ABCDEFGHIJKLMN", "abcdefghij"},  // cut to ten characters rather than refused
        {"Ab_C", "ab-c"},
        {"", nullptr},
        {"a b", nullptr},
        {"\xe4\xb8\xad" "ABCDEFG", "\xe4\xb8\xad" "abcd"},  // cut to five units
        {"\xe4\xb8\xad\xe5\x9b\xbd", "\xe4\xb8\xad\xe5\x9b\xbd"},
        {"\xe4\xb8\xad\x80", nullptr},  // invalid UTF-8 anywhere refuses
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.in);
        PackedName v = pnameFromTextChecked(row.in);
        if (row.out)
            EXPECT_EQ(narrowText(v), row.out);
        else
            EXPECT_EQ(v, 0u);
    }
    EXPECT_EQ(pnameFromTextChecked(nullptr), 0u);

    EXPECT_EQ(pnameCompareWide(u"ABCDEFGHIJKL"), pnameEncode("abcdefghij"));
    EXPECT_EQ(pnameCompareWide(u"\u4E2DX"), ZHONG + 24 * P14 + W);
    EXPECT_EQ(pnameCompareWide(u""), 0u);
    EXPECT_EQ(pnameCompareWide(nullptr), 0u);
}

TEST(PackedName, Validity)
{
    struct Row { PackedName v; bool valid; };
    const Row rows[] = {
        {0, false},
        {1, false},
        {63, false},
        {64, false},  // second character is the end code
        {65, true},
        {129, true},
        {(PackedName(1) << 60) - 1, true},
        {PackedName(1) << 60, false},
        {W, false},
        {W + 63, false},
        {W + YI, true},
        {W + ZHONG + GUO * P14, true},
        {W + LAST + LAST * P14 + LAST * P28 + LAST * P42 + 63 * P56, true},
        {W + ZHONG + 6827 * P14, false},
        {W + ZHONG + (PackedName(1) << 62), false},
        {W + ZHONG + 6827 * P28, true},  // codes after an end code are not looked at
    };
    for (const auto& row : rows)
        EXPECT_EQ(pnameIsValid(row.v), row.valid) << std::hex << row.v;
}

TEST(PackedName, WideCheck)
{
    struct Row { const char16_t* text; bool ok; };
    const Row rows[] = {
        {u"-ab", false},
        {u"-\u4E2D", false},
        {u"a", false},
        {u"", false},
        {u"ab", true},
        {u"a_b", true},
        {u"abcdefghij", true},
        {u"abcdefghijk", false},
        {u"a.b", false},
        {u"\u4E2D", true},
        {u"\u4E2Da", true},
        {u"\u4E2D\u56FD\u4E2D\u56FDx", true},
        {u"\u4E2D\u56FD\u4E2D\u56FD\u4E2D", false},
        {u"\u4E2D\u00E9", false},
        {u"\uFFFF", false},
        {u"\u4E2D\u56FD\u4E2D\u56FDxy", true},  // passes the check; packing refuses it
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text, row.text + std::char_traits<char16_t>::length(row.text)));
        EXPECT_EQ(pnameFromWideChecked(row.text), row.ok);
    }
    EXPECT_EQ(pnameEncodeWide(u"\u4E2D\u56FD\u4E2D\u56FDxy"), 0u);
    EXPECT_FALSE(pnameFromWideChecked(nullptr));
}

TEST(PackedName, CountryIndex)
{
    struct Row { const char* text; int index; };
    const Row rows[] = {
        {"ND_", 0}, {"UK_", 1}, {"us_", 2}, {"De_", 3}, {"FR_", 4}, {"it_", 5}, {"FY_", 6}, {"ey_", 7},
        {"US", 0}, {"US_X", 0}, {"", 0}, {"zz_", 0}, {nullptr, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pnameCountryIndex(row.text), row.index) << (row.text ? row.text : "(null)");
}

TEST(PackedName, CopyTextStaysInsideItsField)
{
    struct Row { const char* in; const char* out; };
    const Row rows[] = {
        {"abc", "abc"},
        {"", ""},
        {nullptr, ""},
        {"1234567890123", "1234567890123"},
        {"1234567890123456789", "1234567890123"},
        // Four ideographs take 12 bytes; the fifth would be cut in half, so it is left out.
        {"\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad", "\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad\xe5\x9b\xbd"},
        {"a\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad\xe5\x9b\xbd", "a\xe4\xb8\xad\xe5\x9b\xbd\xe4\xb8\xad\xe5\x9b\xbd"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.out);
        char field[PNAME_COPY_SIZE + 2];
        memset(field, '#', sizeof field);
        EXPECT_EQ(pnameCopyText(field, row.in), field);
        EXPECT_STREQ(field, row.out);
        for (size_t i = strlen(row.out); i < PNAME_COPY_SIZE; ++i)
            EXPECT_EQ(field[i], 0) << i;
        EXPECT_EQ(field[PNAME_COPY_SIZE], '#');
        EXPECT_EQ(field[PNAME_COPY_SIZE + 1], '#');
    }
}

TEST(TextConversion, Utf8ToUtf16)
{
    char16_t buf[300];
    std::string longText(400, 'a');
    ASSERT_TRUE(strUtf8ToUtf16Buf(longText.c_str(), buf, 520));
    EXPECT_EQ(std::char_traits<char16_t>::length(buf), 259u);

    // Zero-filled to the end of the limit; nothing past it is touched.
    std::fill(std::begin(buf), std::end(buf), u'#');
    ASSERT_TRUE(strUtf8ToUtf16Buf("h\xc3\xa9", buf, 10));
    EXPECT_EQ(std::u16string(buf), u"h\u00E9");
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(buf[i], 0);
    EXPECT_EQ(buf[5], u'#');

    // A surrogate pair that does not fit whole is left out.
    ASSERT_TRUE(strUtf8ToUtf16Buf("ab\xf0\x9f\x98\x80", buf, 8));
    EXPECT_EQ(std::u16string(buf), u"ab");
    ASSERT_TRUE(strUtf8ToUtf16Buf("ab\xf0\x9f\x98\x80", buf, 10));
    EXPECT_EQ(std::u16string(buf), u"ab\U0001F600");

    // Invalid input leaves the buffer untouched.
    struct Row { const char* in; };
    const Row bad[] = {{"a\x80" "b"}, {"\xc3"}, {"\xc0\xaf"}, {"\xed\xa0\x80"}, {"\xf4\x90\x80\x80"}, {nullptr}};
    for (const auto& row : bad) {
        std::fill(std::begin(buf), std::end(buf), u'#');
        EXPECT_FALSE(strUtf8ToUtf16Buf(row.in, buf, sizeof buf));
        EXPECT_EQ(buf[0], u'#');
    }
    EXPECT_FALSE(strUtf8ToUtf16Buf("a", buf, 1));
    EXPECT_EQ(buf[0], u'#');
    ASSERT_TRUE(strUtf8ToUtf16Buf("abc", buf, 2));
    EXPECT_EQ(buf[0], 0);
}

TEST(TextConversion, Utf16ToUtf8)
{
    char buf[200];
    std::u16string longText(300, u'a');
    ASSERT_TRUE(strUtf16ToUtf8Buf(longText.c_str(), buf, 129));
    EXPECT_EQ(strlen(buf), 128u);

    // A cut never falls inside a character: it moves before the character.
    struct Row { const char16_t* in; size_t size; const char* out; };
    const Row rows[] = {
        {u"ab\u4E2D", 6, "ab\xe4\xb8\xad"},
        {u"ab\u4E2D", 5, "ab"},
        {u"ab\u4E2D", 4, "ab"},
        {u"\u00E9\u00E9", 4, "\xc3\xa9"},
        {u"a\U0001F600", 5, "a"},
        {u"a\U0001F600", 6, "a\xf0\x9f\x98\x80"},
        {u"\u4E2D", 1, ""},
        {u"", 4, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.out);
        memset(buf, '#', sizeof buf);
        ASSERT_TRUE(strUtf16ToUtf8Buf(row.in, buf, row.size));
        EXPECT_STREQ(buf, row.out);
        for (size_t i = strlen(row.out); i < row.size; ++i)
            EXPECT_EQ(buf[i], 0) << i;
        EXPECT_EQ(buf[row.size], '#');
    }

    const char16_t* bad[] = {u"a\xD800", u"\xDC00" u"a", u"\xD800\xD800", nullptr};
    for (const char16_t* in : bad) {
        memset(buf, '#', sizeof buf);
        EXPECT_FALSE(strUtf16ToUtf8Buf(in, buf, sizeof buf));
        EXPECT_EQ(buf[0], '#');
    }
    EXPECT_FALSE(strUtf16ToUtf8Buf(u"a", buf, 0));
}

} // namespace
