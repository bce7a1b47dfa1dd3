#pragma once
// Small narrow-text helpers. "Blank" is space or tab; "white space" adds line feed,
// vertical tab, form feed and carriage return. In-place functions return their argument.
// Main thread only (strIntern's set is not locked).
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

// Formats into a new zero-filled buffer of exactly the length plus terminator, stores it in
// *out and returns the length; the caller frees it with free(). -1, with *out untouched,
// when formatting fails, the length would reach 2^31 - 1, or allocation fails.
int strFormatAlloc(char** out, const char* format, va_list args);
// The same as a string; empty when formatting fails.
std::string strFormatV(const char* format, va_list args);

// First character that is not white space; null stays null.
const char* strSkipSpace(const char* text);
char* strSkipSpace(char* text);
// Cuts trailing white space but never the first character ("   " becomes " ").
char* strTrimRightSpace(char* text);
// Moves the text left over its leading blanks.
char* strTrimLeftBlanks(char* text);
// Cuts trailing and leading blanks; an all-blank text becomes empty.
char* strTrim(char* text);
// A copy without leading and trailing white space.
std::string strTrimCopy(std::string_view text);
// A copy with every byte folded by the C library's tolower.
std::string strToLower(std::string_view text);

// Splits text (changed in place) at any of delims into at most n tokens: out[0..n-1] get the
// tokens found, then null. Returns the number found. The nth token ends at its delimiter and
// later text is not examined. Re-entrant: keeps no state between calls.
int strSplitTokens(char** out, char* text, int n, const char* delims);

// Standard Base64 (RFC 4648 alphabet, "=" padding) on one line; empty for null bytes.
std::string strBase64Encode(const void* bytes, size_t count);

// The address of the one interned copy of text: equal texts always give the same address,
// valid until exit. The empty text gives a static empty text; null gives null.
const char* strIntern(const char* text);

// The value 0-15 of a hexadecimal digit (either case); -1 for any other character.
int strHexValue(char c);
