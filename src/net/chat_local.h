#pragma once
// Helpers shared by the chat host's client operations. Main thread only.
#include <string>

namespace StratDB {
class StratObject;
}

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string chatUtf8(const std::u16string& text);
size_t chatCharCount(const std::string& text);
// Cuts to at most n characters (not bytes) of UTF-8.
std::string chatCutChars(const std::string& text, size_t n);
// Display name of a strategic object as UTF-8.
std::string chatDisplayName(const StratDB::StratObject* object);
