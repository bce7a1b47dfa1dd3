/*
 * Packs short names into 64-bit values and back through two kinds of table: bytes or UTF-16 units
 * map to codes, and codes map to units. The first unit picks the form, so text with an ASCII start
 * goes to encodeNarrow and other text to the 14-bit codes. Other UTF-8 text is converted and
 * handed to the UTF-16 functions, and decoded text comes from decodeUnits. Code 0 means both "end"
 * and "not in the alphabet", which lets the encoders refuse on a single test.
 */
#include "core/pname.h"
#include "core/pname_local.h"

#include "platform/plat_utf.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// The leading NUL gives code 0 its end meaning; 64 codes and the literal's terminator make the 65
// elements.
constexpr char kNarrowAlphabet[PNAME_NARROW_CODES + 1] =
    "\0abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
constexpr int kHyphenCode = 63;
constexpr int kRingSize = 16;

// Byte -> 6-bit code; 0 outside the alphabet. "_" packs as "-".
constexpr std::array<uint8_t, 256> kByteEncode = [] {
    std::array<uint8_t, 256> t{};
    for (int code = 1; code < PNAME_NARROW_CODES; ++code)
        t[uint8_t(kNarrowAlphabet[code])] = uint8_t(code);
    t['_'] = kHyphenCode;
    return t;
}();

// UTF-16 unit -> 14-bit code; 0 outside the alphabet ("_" is not in it).
const std::array<uint16_t, 65536>& wideEncode()
{
    // Built once on the first call, which C++ guards against concurrent callers; the 128 KB array
    // is on the heap.
    static const auto table = [] {
        auto t = std::make_unique<std::array<uint16_t, 65536>>();
        t->fill(0);
        for (int code = 1; code < PNAME_NARROW_CODES; ++code)
            (*t)[uint8_t(kNarrowAlphabet[code])] = uint16_t(code);
        for (int i = 0; i < PNAME_IDEOGRAPH_COUNT; ++i)
            (*t)[pnameIdeographs[i]] = uint16_t(PNAME_NARROW_CODES + i);
        return t;
    }();
    return *table;
}

// Code -> UTF-16 unit; 0 for the end code and for unassigned codes.
char16_t wideDecode(unsigned code)
{
    if (code < PNAME_NARROW_CODES)
        return char16_t(uint8_t(kNarrowAlphabet[code]));
    if (code < PNAME_WIDE_CODES)
        return pnameIdeographs[code - PNAME_NARROW_CODES];
    return 0;
}

unsigned byteCode(char32_t c)
{
    return c < 256 ? kByteEncode[c] : 0;
}

template <typename Char>
Char foldAscii(Char c)
{
    return (c >= 'A' && c <= 'Z') ? Char(c - 'A' + 'a') : c;
}

// Narrow form from bytes or units: every character in the 6-bit alphabet, at most ten.
template <typename Char>
PackedName encodeNarrow(const Char* text)
{
    // Each code goes above the one before: "ab" gives 1 | 2 << 6 = 129.
    PackedName v = 0;
    for (int i = 0; text[i]; ++i) {
        unsigned code = byteCode(std::make_unsigned_t<Char>(text[i]));
        // An eleventh character refuses the text; its shift of 60 would run into the flag bit.
        if (i == PNAME_MAX_CHARS || code == 0)
            return 0;
        v |= PackedName(code) << (6 * i);
    }
    return v;
}

// Decodes into out (PNAME_WIDE_SIZE units), returns the number of units.
int decodeUnits(PackedName name, char16_t* out)
{
    int n = 0;
    if (name & PNAME_WIDE) {
        for (int i = 0; i < 4; ++i) {
            // An unassigned code stops decoding just like the end code, so a malformed value
            // yields a shorter text.
            char16_t unit = wideDecode(unsigned(name >> (14 * i)) & 0x3FFF);
            if (unit == 0)
                break;
            out[n++] = unit;
        }
        // The fifth character only follows a full four.
        if (n == 4) {
            char16_t unit = wideDecode(unsigned(name >> 56) & 0x3F);
            if (unit != 0)
                out[n++] = unit;
        }
    } else {
        for (int i = 0; i < PNAME_MAX_CHARS; ++i) {
            char16_t unit = wideDecode(unsigned(name >> (6 * i)) & 0x3F);
            if (unit == 0)
                break;
            out[n++] = unit;
        }
    }
    out[n] = 0;
    return n;
}

template <typename Char, size_t Size>
Char* ringSlot(std::atomic<uint64_t>& counter, std::array<std::array<Char, Size>, kRingSize>& ring)
{
    // fetch_add hands concurrent callers different counter values; relaxed order is enough, as the
    // counter publishes no other data.
    return ring[counter.fetch_add(1, std::memory_order_relaxed) % kRingSize].data();
}

bool isUtf8Continuation(char c)
{
    return (uint8_t(c) & 0xC0) == 0x80;
}

bool isHighSurrogate(char16_t u)
{
    return u >= 0xD800 && u < 0xDC00;
}

} // namespace

PackedName pnameEncodeWide(const char16_t* text)
{
    if (!text || !text[0])
        return 0;
    if (text[0] <= 0x7F)
        return encodeNarrow(text);

    const auto& encode = wideEncode();
    PackedName v = 0;
    int i = 0;
    for (; i < 4 && text[i]; ++i) {
        unsigned code = encode[text[i]];
        if (code == 0)
            return 0;
        v |= PackedName(code) << (14 * i);
    }
    // text[4] may be read only when the loop consumed four units; after an earlier end it could
    // lie past the terminator.
    if (i == 4 && text[4]) {
        unsigned code = byteCode(text[4]);
        if (code == 0 || text[5])
            return 0;
        v |= PackedName(code) << 56;
    }
    return v | PNAME_WIDE;
}

PackedName pnameEncode(const char* text)
{
    if (!text || !text[0])
        return 0;
    if (uint8_t(text[0]) < 0x80)
        return encodeNarrow(text);
    // Converted whole so that a sixth character refuses the text instead of being dropped.
    std::u16string wide;
    if (!platUtf8ToUtf16(text, wide) || wide.size() > PNAME_MAX_WIDE_CHARS)
        return 0;
    return pnameEncodeWide(wide.c_str());
}

bool pnameDecodeWide(char16_t* buf, PackedName name)
{
    decodeUnits(name, buf);
    return (name & ~PNAME_WIDE) != 0;
}

bool pnameDecode(char* buf, PackedName name)
{
    char16_t units[PNAME_WIDE_SIZE];
    bool ok = pnameDecodeWide(units, name);
    // Decoded units are never surrogates, so this conversion cannot fail.
    strUtf16ToUtf8Buf(units, buf, PNAME_TEXT_SIZE);
    return ok;
}

char* pnameDecode(PackedName name, char* buf)
{
    pnameDecode(buf, name);
    return buf;
}

char16_t* pnameDecodeWide(PackedName name, char16_t* buf)
{
    pnameDecodeWide(buf, name);
    return buf;
}

const char* pnameText(PackedName name)
{
    static std::atomic<uint64_t> counter{0};
    static std::array<std::array<char, PNAME_COPY_SIZE>, kRingSize> ring{};
    return pnameDecode(name, ringSlot(counter, ring));
}

const char16_t* pnameTextWide(PackedName name)
{
    static std::atomic<uint64_t> counter{0};
    static std::array<std::array<char16_t, PNAME_WIDE_SIZE>, kRingSize> ring{};
    return pnameDecodeWide(name, ringSlot(counter, ring));
}

PackedName pnameFromTextChecked(const char* text)
{
    if (!text || !text[0])
        return 0;
    if (uint8_t(text[0]) < 0x80) {
        // The extra zeroed element terminates a full ten-character cut, so long ASCII text is
        // shortened here instead of being refused by encodeNarrow.
        char lower[PNAME_MAX_CHARS + 1] = {};
        for (int i = 0; i < PNAME_MAX_CHARS && text[i]; ++i)
            lower[i] = foldAscii(text[i]);
        return pnameEncode(lower);
    }
    char16_t wide[PNAME_MAX_CHARS + 1];
    if (!strUtf8ToUtf16Buf(text, wide, sizeof wide))
        return 0;
    // The conversion zero-filled the buffer, so folding five units is defined for shorter text
    // too.
    for (int i = 0; i < PNAME_MAX_WIDE_CHARS; ++i)
        wide[i] = foldAscii(wide[i]);
    wide[PNAME_MAX_WIDE_CHARS] = 0;
    return pnameEncodeWide(wide);
}

PackedName pnameCompareWide(const char16_t* text)
{
    if (!text || !text[0])
        return 0;
    // Ten units are kept whatever the first one is, so text that starts outside ASCII and has six
    // or more units gives 0, where pnameFromTextChecked would cut it to five.
    char16_t lower[PNAME_MAX_CHARS + 1] = {};
    for (int i = 0; i < PNAME_MAX_CHARS && text[i]; ++i)
        lower[i] = foldAscii(text[i]);
    return pnameEncodeWide(lower);
}

PackedName pnameLower(PackedName name)
{
    if (!(name & PNAME_WIDE)) {
        PackedName v = 0;
        for (int i = 0; i < PNAME_MAX_CHARS; ++i) {
            // Decoding, folding and encoding again maps code 27 ("A") to code 1 ("a") and leaves
            // codes outside "A"-"Z" as they are.
            unsigned code = byteCode(foldAscii(wideDecode(unsigned(name >> (6 * i)) & 0x3F)));
            if (code == 0)
                break;
            v |= PackedName(code) << (6 * i);
        }
        return v;
    }
    const auto& encode = wideEncode();
    PackedName v = PNAME_WIDE;
    for (int i = 0; i < 4; ++i) {
        unsigned code = encode[foldAscii(wideDecode(unsigned(name >> (14 * i)) & 0x3FFF))];
        // Whatever follows an empty slot is dropped, the fifth character included.
        if (code == 0)
            return v;
        v |= PackedName(code) << (14 * i);
    }
    unsigned fifth = byteCode(foldAscii(wideDecode(unsigned(name >> 56) & 0x3F)));
    return v | (PackedName(fifth) << 56);
}

bool pnameFromWideChecked(const char16_t* text)
{
    if (!text || text[0] == u'-')
        return false;
    // An empty text lands here too and fails the two-character minimum.
    if (text[0] <= 0x7F) {
        int n = 0;
        for (; text[n]; ++n)
            if (n == PNAME_MAX_CHARS || byteCode(text[n]) == 0)
                return false;
        return n >= 2;
    }
    const auto& encode = wideEncode();
    for (int i = 0; i < 4; ++i) {
        if (!text[i])
            return true;
        if (encode[text[i]] == 0)
            return false;
    }
    return !text[4] || byteCode(text[4]) != 0;
}

bool pnameIsValid(PackedName name)
{
    // 65 is "aa", 1 | 1 << 6, the smallest value with two characters; single characters stay at 63
    // or below. Ten codes fill bits 0 to 59.
    if (!(name & PNAME_WIDE))
        return name >= 65 && name < (PackedName(1) << 60);
    PackedName v = name & ~PNAME_WIDE;
    // A lone code below 64 is refused, while a single ideograph (64 and up) passes; bit 62 has to
    // be clear.
    if (v < 64 || v >= (PackedName(1) << 62))
        return false;
    for (int i = 0; i < 4; ++i) {
        unsigned code = unsigned(v >> (14 * i)) & 0x3FFF;
        if (code == 0)
            break;
        if (code >= PNAME_WIDE_CODES)
            return false;
    }
    return true;
}

int pnameCountryIndex(const char* text)
{
    static const char* const keys[] = {"ND_", "UK_", "US_", "DE_", "FR_", "IT_", "FY_", "EY_"};
    if (!text)
        return 0;
    for (int i = 0; i < int(std::size(keys)); ++i) {
        const char* k = keys[i];
        const char* t = text;
        // The loop also stops at the end of text, as NUL never equals a key character. Both
        // strings must end together, so "US_1" matches no key.
        while (*k && foldAscii(*k) == foldAscii(*t))
            ++k, ++t;
        if (!*k && !*t)
            return i;
    }
    return 0;
}

char* pnameCopyText(char* buf, const char* text)
{
    // Reads at most 14 bytes of text, so a count of 14 already means it is too long.
    size_t n = text ? strnlen(text, PNAME_COPY_SIZE) : 0;
    if (n > PNAME_COPY_SIZE - 1) {
        n = PNAME_COPY_SIZE - 1;
        // text[n] is the first byte left out. With 12 ASCII bytes and a three-byte character, n
        // steps from 13 to 12 and the character goes out whole.
        while (n > 0 && isUtf8Continuation(text[n]))
            --n;
    }
    memcpy(buf, text ? text : "", n);
    memset(buf + n, 0, PNAME_COPY_SIZE - n);
    return buf;
}

bool strUtf8ToUtf16Buf(const char* text, char16_t* buf, size_t sizeBytes)
{
    std::u16string wide;
    if (!text || sizeBytes < 2 || !platUtf8ToUtf16(text, wide))
        return false;
    size_t room = sizeBytes / 2;
    size_t n = std::min(wide.size(), room - 1);
    // With room for 4 units and a pair at units 2 and 3, n falls from 3 to 2, as half a pair would
    // be invalid UTF-16.
    if (n < wide.size() && n > 0 && isHighSurrogate(wide[n - 1]))
        --n;
    memcpy(buf, wide.data(), n * sizeof(char16_t));
    std::fill(buf + n, buf + room, char16_t(0));
    return true;
}

bool strUtf16ToUtf8Buf(const char16_t* text, char* buf, size_t sizeBytes)
{
    std::string narrow;
    if (!text || sizeBytes == 0 || !platUtf16ToUtf8(text, narrow))
        return false;
    size_t n = std::min(narrow.size(), sizeBytes - 1);
    if (n < narrow.size())
        while (n > 0 && isUtf8Continuation(narrow[n]))
            --n;
    memcpy(buf, narrow.data(), n);
    memset(buf + n, 0, sizeBytes - n);
    return true;
}
