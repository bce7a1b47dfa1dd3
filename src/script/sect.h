#pragma once
// Sectioned data-table files: comma-separated lines that either call a named function with the
// line's other fields or are data rows for the section they stand in. The interpreter knows
// nothing about the lines' meaning; the caller's handler tables do. One run at a time, main
// thread only.
#include <cstddef>
#include <cstdint>

enum : uint8_t {
    SECT_INTEGER = 1,
    SECT_REAL = 2,
    SECT_CHAR = 3,  // a text of one character
    SECT_TEXT = 4,
    SECT_EMPTY = 5,
};

// One field as handed to a handler. text lives only during the handler call.
struct SectToken {
    const char* text;
    uint32_t intValue;  // integers (a leading minus gives the two's complement), else 0
    float floatValue;   // integers and reals, else 0
    int16_t size;       // 1, 2 or 4 for an integer, 4 for a real, else the text length
    uint8_t kind;       // SECT_*
};
static_assert(sizeof(SectToken) == 24);

constexpr int SECT_MAX_TOKENS = 20;

// Handler: (argument count, first of SECT_MAX_TOKENS tokens; those past the count are empty)
// -> true to go on.
using SectHandler = bool (*)(int count, SectToken* tokens);
struct SectFunction {
    char name[32]; // lower case; the table ends with an empty name
    SectHandler handler;
};

// Runs a file (through the file layer). sections: handlers called for a section's lines by the
// section's name, plus an optional entry "section" called for every "section" line. functions:
// handlers called by name, and for a section's data rows by the section's name. Either may be
// null. *line ends as the number of the last line read. True when every line was processed
// (an empty file included); false when the file can't be read or a line fails (logged).
bool sectRunFile(const char* fileName, const SectFunction* sections, const SectFunction* functions, unsigned* line);
// The same over a buffer already in memory (size bytes, need not be terminated).
bool sectRunBuffer(const char* fileName, const char* data, size_t size, const SectFunction* sections,
                   const SectFunction* functions, unsigned* line);

// Parameter check of a handler.
enum : uint32_t { SECT_P_INTEGER = 1, SECT_P_REAL = 2, SECT_P_CHAR = 3, SECT_P_TEXT = 4, SECT_P_EMPTY = 5 };
struct SectParam {
    uint32_t type;
    uint32_t maxSize;
};
// Checks tokens 0..count-1 against params 0..count-1 (kind by type, size <= maxSize); logs and
// returns false at the first mismatch. Converts nothing.
bool sectConvertParam(const SectParam* params, const SectToken* tokens, int count, const char* section);

// While set, a run lets the loading screen redraw once as it starts.
void sectSetLoadingScreen(bool on);
