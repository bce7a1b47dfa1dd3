#include "trel/message.h"
#include "trel/text_local.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Trel {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
constexpr size_t kBufUnits = 16384;

// Decodes one code point at s[i], advancing i; malformed input gives U+FFFD for one byte.
char32_t decodeUtf8(std::string_view s, size_t& i)
{
    unsigned char b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80)
        return b;
    int extra;
    char32_t cp, min;
    if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return kReplacement;
    }
    if (i + size_t(extra) > s.size())
        return kReplacement;
    for (int k = 0; k < extra; ++k) {
        unsigned char c = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((c & 0xC0) != 0x80)
            return kReplacement;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kReplacement;
    i += size_t(extra);
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
} // namespace

std::u16string utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        char32_t cp = decodeUtf8(in, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        char32_t u = in[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            u = 0x10000 + ((u - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;
        }
        appendUtf8(out, u);
    }
    return out;
}

int32_t parseInt32(const char* s)
{
    errno = 0;
    long long v = strtoll(s, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

const char16_t* ToWide(const char* utf8)
{
    static char16_t buffers[8][kBufUnits];
    static unsigned next;
    char16_t* buf = buffers[next++ % 8];
    std::u16string w = utf8ToUtf16(utf8 ? utf8 : "");
    size_t n = std::min(w.size(), kBufUnits - 1);
    if (n > 0 && n < w.size() && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF)
        --n; // don't split a surrogate pair
    memcpy(buf, w.data(), n * sizeof(char16_t));
    buf[n] = 0;
    return buf;
}

const char* ToUtf8(const char16_t* utf16)
{
    static char buffers[8][kBufUnits];
    static unsigned next;
    char* buf = buffers[next++ % 8];
    std::string s = utf16ToUtf8(utf16 ? std::u16string_view(utf16) : std::u16string_view());
    size_t n = std::min(s.size(), kBufUnits - 1);
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n; // don't split a character
    memcpy(buf, s.data(), n);
    buf[n] = 0;
    return buf;
}

const char16_t* HtmlEncode(const char16_t* text)
{
    static char16_t buf[kBufUnits];
    constexpr size_t kStop = 16372;
    size_t o = 0;
    for (const char16_t* p = text; p && *p && o < kStop; ++p) {
        const char* rep = nullptr;
        switch (*p) {
        case u'"': rep = "&#34;"; break;
        case u'\'': rep = "&#39;"; break;
        case u'<': rep = "&lt;"; break;
        case u'>': rep = "&gt;"; break;
        default: buf[o++] = *p; continue;
        }
        for (; *rep; ++rep)
            buf[o++] = char16_t(*rep);
    }
    buf[o] = 0;
    return buf;
}

} // namespace Trel
