#pragma once
// Strict UTF-8 <-> UTF-16 conversion of whole texts (surrogate pairs beyond U+FFFF).
#include <string>
#include <string_view>

// False, with out unchanged, when the input is not valid UTF-8 (stray or missing
// continuation bytes, overlong forms, surrogates, values past U+10FFFF).
bool platUtf8ToUtf16(std::string_view in, std::u16string& out);
// False, with out unchanged, when the input has an unpaired surrogate.
bool platUtf16ToUtf8(std::u16string_view in, std::string& out);
