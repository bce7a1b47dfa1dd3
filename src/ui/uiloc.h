#pragma once
// Localised texts of the interface. Main thread only.
#include <cstdint>

// The localised text of key "loc.<family name>.<id>" (families as in core/loc.h: 1 "iac",
// 2 "function") in the current language, UTF-8, in a shared buffer valid until the next call.
// A text the tables lack comes back in the missing-text form "?key?".
const char* uiLocString2(int family, uint32_t id);
// The localised text of a key in the current language, UTF-8; "?key?" until the language's
// texts are loaded. Valid until the next call.
const char* uiLocString(const char* key);
