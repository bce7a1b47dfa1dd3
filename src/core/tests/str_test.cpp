/*
 * Checks the string helpers for formatting, trimming, splitting, Base64 and interning, mostly by
 * running tables of inputs and expected outputs. Helpers that edit their argument get a writable
 * copy of each row, and the trims share a runner that also guards the byte before the text.
 * Ownership differs between the results: formatted text is released with free by the caller, split
 * tokens point into the buffer that was split, and interned text is not freed by its users.
 */
#include "core/str.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The attribute has the compiler check the arguments against the format: parameter 2 is the
// format, parameter 3 the first value. It sits on a separate declaration because GCC rejects it in
// this position on a definition.
int formatAlloc(char** out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int formatAlloc(char** out, const char* format, ...)
{
    // strFormatAlloc takes a va_list, which only a variadic function can build, and va_end has to
    // run before this one returns.
    va_list args;
    va_start(args, format);
    int n = strFormatAlloc(out, format, args);
    va_end(args);
    return n;
}

TEST(StrFormatAlloc, FormatsIntoExactBuffer)
{
    char* out = nullptr;
    ASSERT_EQ(formatAlloc(&out, "%d-%s", 7, "ab"), 4);
    EXPECT_STREQ(out, "7-ab");
    free(out);

    out = nullptr;
    // An empty result is still an allocated, terminated string and not null, so callers can free
    // and read it like any other.
    ASSERT_EQ(formatAlloc(&out, "%s", ""), 0);
    EXPECT_STREQ(out, "");
    free(out);

    std::string big(100000, 'q');
    // The count leaves out the terminator: 100000 letters plus the two brackets.
    ASSERT_EQ(formatAlloc(&out, "<%s>", big.c_str()), 100002);
    EXPECT_EQ(std::string(out), "<" + big + ">");
    free(out);
}

struct InPlaceRow {
    const char* in;
    const char* out;
};

// Runs one trim over its rows. The returned pointer must equal the one passed in, so a left trim
// has to move the text down instead of returning a later address.
template <typename Fn>
void runInPlace(const char* name, Fn fn, const std::vector<InPlaceRow>& rows)
{
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(name) + " on \"" + row.in + "\"");
        // A guard byte before the text shows that nothing writes in front of it.
        std::vector<char> buf(strlen(row.in) + 2);
        // The buffer holds the guard, the text and its terminator: 5 bytes for "a  ".
        buf[0] = '#';
        memcpy(buf.data() + 1, row.in, strlen(row.in) + 1);
        char* text = buf.data() + 1;
        EXPECT_EQ(fn(text), text);
        EXPECT_STREQ(text, row.out);
        EXPECT_EQ(buf[0], '#');
    }
}

TEST(StrTrim, InPlaceTable)
{
    // The first character is kept even when it is white space, so "   " becomes " " and not the
    // empty string.
    runInPlace("strTrimRightSpace", strTrimRightSpace, {
        {"a  ", "a"},
        {"   ", " "},
        {" ", " "},
        {"", ""},
        {"a", "a"},
        {" a \t\r\n\v\f", " a"},
        {"\n\n", "\n"},
    });
    runInPlace("strTrimLeftBlanks", strTrimLeftBlanks, {
        {" \t a b ", "a b "},
        {"\na", "\na"},  // only blanks are leading here
        {"  ", ""},
        {"", ""},
    });
    // Unlike strTrimRightSpace this one can empty the text. Only spaces and tabs count, so the
    // newline in " a\n " stops the trim.
    runInPlace("strTrim", strTrim, {
        {" \tx \t", "x"},
        {"\t\t", ""},
        {"", ""},
        {" ", ""},
        {"a b", "a b"},
        {" a\n ", "a\n"},  // blanks only
    });
    EXPECT_EQ(strTrimRightSpace(nullptr), nullptr);
    EXPECT_EQ(strTrimLeftBlanks(nullptr), nullptr);
    EXPECT_EQ(strTrim(nullptr), nullptr);
}

TEST(StrTrim, SkipSpaceAndCopies)
{
    const char* text = " \t\r\n\v\fabc ";
    EXPECT_EQ(strSkipSpace(text), text + 6);
    EXPECT_STREQ(strSkipSpace("   "), "");
    EXPECT_EQ(strSkipSpace(static_cast<const char*>(nullptr)), nullptr);

    struct Row { std::string in, out; };
    // Copies lose newlines at both ends too, which strTrim keeps. The last row needs the length
    // given, as a zero byte would end a C string.
    const Row rows[] = {
        {"\r\n value \n", "value"},
        {"", ""},
        {" \t\n", ""},
        {"a b", "a b"},
        {std::string("\0x", 2), std::string("\0x", 2)},  // bytes, not C text
    };
    for (const auto& row : rows)
        EXPECT_EQ(strTrimCopy(row.in), row.out);

    // The last two bytes are a UTF-8 capital E with an acute accent; they stay as they are because
    // only ASCII letters change.
    EXPECT_EQ(strToLower("MiXeD-09_\xc3\x89"), "mixed-09_\xc3\x89");
    EXPECT_EQ(strToLower(""), "");
}

TEST(StrSplitTokens, Table)
{
    struct Row {
        const char* text;
        const char* delims;
        int n;
        std::vector<const char*> tokens;  // null where none was found
    };
    // Runs of delimiters count as one, so no empty tokens appear. The first row stops at three
    // tokens and never reports "d"; with no delimiters the whole text is one token.
    const Row rows[] = {
        {"a,,b, c ,d", ", ", 3, {"a", "b", "c"}},
        {"a b", " ", 4, {"a", "b", nullptr, nullptr}},
        {"", " ", 2, {nullptr, nullptr}},
        {" , ", ", ", 2, {nullptr, nullptr}},
        {"one", ",", 1, {"one"}},
        {"x:y", "", 2, {"x:y", nullptr}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        std::string buf = row.text;
        // Filled with a non-null marker so that null in an unused slot proves the call wrote it.
        std::vector<char*> out(row.n, reinterpret_cast<char*>(0x1));
        int expected = 0;
        for (const char* t : row.tokens)
            expected += t != nullptr;
        EXPECT_EQ(strSplitTokens(out.data(), buf.data(), row.n, row.delims), expected);
        for (int i = 0; i < row.n; ++i) {
            if (row.tokens[i])
                EXPECT_STREQ(out[i], row.tokens[i]);
            else
                EXPECT_EQ(out[i], nullptr);
        }
    }
}

TEST(StrSplitTokens, LastTokenEndsAtItsDelimiterAndRestIsLeft)
{
    // The second token's terminator replaces the space at offset 3, and the text from offset 4 on
    // must be untouched.
    char text[] = "a b c,d";
    char* out[2];
    ASSERT_EQ(strSplitTokens(out, text, 2, " "), 2);
    EXPECT_STREQ(out[1], "b");
    EXPECT_STREQ(text + 4, "c,d");
}

TEST(StrSplitTokens, NestedSplitsDoNotDisturbEachOther)
{
    // The tokenizer keeps no hidden state, so splitting inside a split loop works.
    char outer[] = "a:b c:d";
    char* pairs[2];
    ASSERT_EQ(strSplitTokens(pairs, outer, 2, " "), 2);
    std::vector<std::string> parts;
    for (char* pair : pairs) {
        char* kv[2];
        // Each pair points into `outer`, so this split puts its terminators in the same array.
        ASSERT_EQ(strSplitTokens(kv, pair, 2, ":"), 2);
        parts.insert(parts.end(), {kv[0], kv[1]});
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(StrBase64Encode, Rfc4648Vectors)
{
    struct Row { std::string in, out; };
    // One leftover byte ends in "==", two in "=". The last row shows that a zero byte does not end
    // the input and that 63 is written as "/".
    const Row rows[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"abc", "YWJj"},
        {std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
    };
    for (const auto& row : rows)
        EXPECT_EQ(strBase64Encode(row.in.data(), row.in.size()), row.out) << row.out;

    std::string longer(21, 'x');
    std::string encoded = strBase64Encode(longer.data(), longer.size());
    // 21 bytes are 7 groups of three, at four characters each.
    EXPECT_EQ(encoded.size(), 28u);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(strBase64Encode(nullptr, 3), "");
}

TEST(StrIntern, SameTextSameAddress)
{
    // Equal text in two separate buffers must give one address, and that address is neither
    // buffer, so the set holds its own copy.
    std::string a = "tree";
    std::string b = std::string("tr") + "ee";
    const char* ia = strIntern(a.c_str());
    EXPECT_EQ(ia, strIntern(b.c_str()));
    EXPECT_NE(ia, a.c_str());
    EXPECT_NE(ia, strIntern("Tree"));
    EXPECT_STREQ(ia, "tree");
    EXPECT_EQ(strIntern(""), strIntern(std::string().c_str()));
    EXPECT_STREQ(strIntern(""), "");
    EXPECT_EQ(strIntern(nullptr), nullptr);

    // Addresses survive growth of the set.
    for (int i = 0; i < 5000; ++i)
        strIntern(("name" + std::to_string(i)).c_str());
    // Both the lookup and the old pointer are tried, since callers may keep and compare these
    // addresses for long.
    EXPECT_EQ(strIntern("tree"), ia);
    EXPECT_STREQ(ia, "tree");
}

} // namespace
