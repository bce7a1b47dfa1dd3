#pragma once
// Lenient UTF-8 <-> UTF-16 conversion shared inside the toolkit: invalid sequences and
// unpaired surrogates become U+FFFD instead of failing.
#include <cstdint>
#include <string>
#include <string_view>

namespace Trel {
std::u16string utf8ToUtf16(std::string_view in);
std::string utf16ToUtf8(std::u16string_view in);
// Decimal integer prefix by the C atoi rules, clamped to 32 bits.
int32_t parseInt32(const char* s);
} // namespace Trel
