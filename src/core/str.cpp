/*
 * Text helpers for formatting, trimming, splitting, Base64, hex digits and interning. strFormatV
 * wraps strFormatAlloc, which measures the text before writing it. Trimming uses one of two
 * character sets, space and tab alone or all six C white-space characters; the char* trimmers edit
 * the caller's buffer, while strTrimCopy returns a new string. Interned text stays in one set for
 * the rest of the process.
 */
#include "core/str.h"

#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unordered_set>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A table built at compile time keeps the answer independent of the locale, and the terminator is
// not in it, so forward scans stop at the end of the text.
constexpr std::array<bool, 256> kWhiteSpace = [] {
    std::array<bool, 256> t{};
    for (char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        t[uint8_t(c)] = true;
    return t;
}();

bool isWhite(char c)
{
    return kWhiteSpace[uint8_t(c)];
}

// Cuts trailing characters matching drop, stopping at the first character.
template <typename Pred>
void cutTrailing(char* text, Pred drop)
{
    size_t len = strlen(text);
    if (len == 0)
        return;
    char* p = text + len - 1;
    // The first character is never tested, so text made up only of dropped characters keeps one.
    while (p > text && drop(*p))
        --p;
    p[1] = 0;
}

// The transparent hash, paired with equal_to<>, lets strIntern look up a string_view without
// building a std::string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

} // namespace

std::string strFormatV(const char* format, va_list args)
{
    char* buf = nullptr;
    int len = strFormatAlloc(&buf, format, args);
    if (len < 0)
        return {};
    std::string text(buf, size_t(len));
    free(buf);
    return text;
}

// Returns the length, or -1 on failure with *out untouched. On success the caller owns the buffer
// and releases it with free.
int strFormatAlloc(char** out, const char* format, va_list args)
{
    if (!out || !format)
        return -1;
    // Each vsnprintf pass consumes its list, so both work on copies and the caller's args stays
    // usable.
    va_list measure;
    va_copy(measure, args);
    int len = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (len < 0 || len >= INT_MAX)
        return -1;
    char* buf = static_cast<char*>(calloc(size_t(len) + 1, 1));
    if (!buf)
        return -1;
    va_list write;
    va_copy(write, args);
    int written = vsnprintf(buf, size_t(len) + 1, format, write);
    va_end(write);
    if (written != len) {
        free(buf);
        return -1;
    }
    *out = buf;
    return len;
}

const char* strSkipSpace(const char* text)
{
    if (text)
        while (isWhite(*text))
            ++text;
    return text;
}

char* strSkipSpace(char* text)
{
    return const_cast<char*>(strSkipSpace(static_cast<const char*>(text)));
}

char* strTrimRightSpace(char* text)
{
    if (text)
        cutTrailing(text, isWhite);
    return text;
}

char* strTrimLeftBlanks(char* text)
{
    if (!text)
        return text;
    size_t skip = 0;
    while (isBlank(text[skip]))
        ++skip;
    // The ranges overlap, hence memmove; the extra byte carries the terminator.
    if (skip)
        memmove(text, text + skip, strlen(text + skip) + 1);
    return text;
}

char* strTrim(char* text)
{
    if (!text)
        return text;
    // Blank-only text still holds one blank after this step, and the left trim removes it: three
    // spaces become one, then none.
    cutTrailing(text, isBlank);
    return strTrimLeftBlanks(text);
}

std::string strTrimCopy(std::string_view text)
{
    size_t first = 0;
    size_t end = text.size();
    while (first < end && isWhite(text[first]))
        ++first;
    while (end > first && isWhite(text[end - 1]))
        --end;
    return std::string(text.substr(first, end - first));
}

std::string strToLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(tolower(uint8_t(c)));
    return out;
}

int strSplitTokens(char** out, char* text, int n, const char* delims)
{
    if (!out || n <= 0)
        return 0;
    int found = 0;
    if (text && delims) {
        char* save = nullptr;
        // strtok_r writes terminators into text, and the tokens point into it, so text must
        // outlive them. Runs of delimiters count as one: "a,,b" split on a comma gives "a" and
        // "b".
        for (char* tok = strtok_r(text, delims, &save); tok; tok = strtok_r(nullptr, delims, &save)) {
            out[found++] = tok;
            if (found == n)
                break;
        }
    }
    // Unused slots are nulled so that callers can read all n entries.
    for (int i = found; i < n; ++i)
        out[i] = nullptr;
    return found;
}

std::string strBase64Encode(const void* bytes, size_t count)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!bytes)
        return {};
    const auto* in = static_cast<const uint8_t*>(bytes);
    std::string out;
    out.reserve((count + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= count; i += 3) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    size_t rest = count - i;
    if (rest) {
        // Missing bytes count as zero bits and their digits become '=': "Ma" encodes as "TWE=",
        // "M" as "TQ==".
        uint32_t v = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Equal texts give the same pointer, so results can be compared by address; null stays null.
const char* strIntern(const char* text)
{
    static const char kEmpty[] = "";
    // Never destroyed: interned addresses must outlive every static that holds one.
    static auto* set = new std::unordered_set<std::string, StringHash, std::equal_to<>>();
    if (!text)
        return nullptr;
    if (!*text)
        return kEmpty;
    std::string_view key(text);
    auto it = set->find(key);
    if (it == set->end())
        it = set->emplace(key).first;
    // Set elements keep their address when the table rehashes, so pointers handed out earlier stay
    // valid.
    return it->c_str();
}

int strHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
