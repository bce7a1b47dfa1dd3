/*
 * Converts whole texts between UTF-8 and UTF-16, refusing malformed input. Each function builds
 * its result in a local string and moves it into out only at the end, so a failure halfway leaves
 * out untouched.
 */
#include "platform/plat_utf.h"

#include <cstdint>

bool platUtf8ToUtf16(std::string_view in, std::u16string& out)
{
    std::u16string result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size();) {
        uint8_t b = uint8_t(in[i]);
        uint32_t c;
        size_t extra;
        // The smallest value that needs this many bytes. The bytes C0 80 decode to 0, below 0x80,
        // and are refused as overlong.
        uint32_t min;
        if (b < 0x80) { c = b; extra = 0; min = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; min = 0x80; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; min = 0x800; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; min = 0x10000; }
        else return false;
        ++i;
        for (size_t k = 0; k < extra; ++k, ++i) {
            if (i >= in.size() || (uint8_t(in[i]) & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (uint8_t(in[i]) & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
            return false;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            c -= 0x10000;
            result += char16_t(0xD800 + (c >> 10));
            result += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            result += char16_t(c);
        }
    }
    out = std::move(result);
    return true;
}

bool platUtf16ToUtf8(std::u16string_view in, std::string& out)
{
    std::string result;
    result.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        uint32_t c = in[i];
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] >= 0xE000)
                return false;
            // Advances i past the low half, so the loop doesn't meet it as an unpaired one. D83D
            // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(in[++i]) - 0xDC00);
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        if (c < 0x80) {
            result += char(c);
        } else if (c < 0x800) {
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+20AC becomes E2 82 AC: four bits, then six, then six.
            result += char(0xE0 | (c >> 12));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        } else {
            result += char(0xF0 | (c >> 18));
            result += char(0x80 | ((c >> 12) & 0x3F));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
    }
    out = std::move(result);
    return true;
}
