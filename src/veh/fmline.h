#pragma once
// Definition text lines: "name = value" splitting and keyword look-up, shared by every vehicle
// definition reader. Both are pure functions of their arguments; any thread may call.
#include <cstdint>

// Splits a line in place (zero bytes are written into it) into its first two runs of
// characters other than space and "="; either result may be null. The value is cut at its
// first line feed (a name keeps one). Always 0.
int fmSplitNameValue(char* line, char** name, char** value);
// *result = index of the first of count entries (each width bytes, zero-padded) that equals
// word without regard to ASCII case, leading spaces and "=" of word skipped; 0 when none
// matches or nothing is left. Always 0.
int fmLookupKeyword(uint32_t* result, const char* word, const char* table, int width, int count);

// The same over one of the fixed keyword tables of fmkeys.h.
template <int N> uint32_t fmKeyword(const char* word, const char (&table)[N][32])
{
    uint32_t index = 0;
    fmLookupKeyword(&index, word, table[0], 32, N);
    return index;
}
