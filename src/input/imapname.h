#pragma once
// Texts of input action codes and mapped functions, and lookups over the function table.
// Results are 0, -1 or empty for codes and texts that match nothing; nothing is logged.
// Main thread only (the text results live in module buffers until the next call).
#include <cstddef>
#include <cstdint>

#include "input/imapfn.h"

enum : int { IMAP_DEVICE_KEYBOARD = 1, IMAP_DEVICE_MOUSE = 2, IMAP_DEVICE_JOYSTICK = 3 };
enum : int { IMAP_AXIS_NONE = 0, IMAP_AXIS_ABSOLUTE = 1, IMAP_AXIS_RELATIVE = 3 };

// What the file text of a control says beyond its name.
struct ImapControlDescription {
    int stick;      // 1 to 4 for joystick controls, 0 otherwise
    int deviceKind; // IMAP_DEVICE_*
    int isAxis;
    int axisKind; // IMAP_AXIS_*
};

// Equal without case, white space skipped on both sides ("Left Shift" equals "leftshift").
bool imapNameEquals(const char* a, const char* b);
// The rest of text after prefix under the same comparison, or null when it does not start so.
const char* imapNamePrefix(const char* text, const char* prefix);

// The English text of key code 1 to 102 used in files; empty for other codes. Until the
// localisation tables carry key texts, the key's name from the key table serves.
const char* imapKeyEnglishText(uint32_t code);

// Function texts of the control-set files (imapFunctionEnglishText). direction 1: *code -> its
// text (empty without a row); direction 0: the function whose text equals text
// (imapNameEquals) -> *code, 0 when none. Both fill kinds (when given) with the value kind and
// the axis kind of *code. language is unused: the files' texts are the same in every language.
void imapFunctionNameCodec(int direction, const char* language, int32_t* code, char* text, size_t length,
                           int32_t kinds[2]);
// Control file texts. direction 1: code -> text (and *description filled); direction 0: text
// with description's device kind, stick and isAxis -> *code (0 when nothing matches).
void imapControlNameCodec(int direction, uint32_t* code, char* text, size_t length, ImapControlDescription* description);
// The localised display text of an input action code, cut to length (at most 127 characters).
void imapControlDisplayText(uint32_t code, char* buffer, size_t length);
// The input action code of a control name ("mousebutton2", "joystick1axisx", "trackirx" ...).
uint32_t imapParseControlName(const char* text);

// Function table lookups: -1 ids and script value, 0 kinds, bits, groups and codes, empty
// names for codes without a row.
const ImapFunctionRow* imapFunctionRow(int32_t code);
int32_t imapFunctionByName(const char* name);
int32_t imapFunctionTextId(int32_t code);
int32_t imapFunctionHeaderId(int32_t code);
int32_t imapFunctionScriptValue(int32_t code);
int32_t imapFunctionValueKind(int32_t code);
int32_t imapFunctionControlBits(int32_t code);
// 0, or 1, 2, 3 for control bits 0, 1, 2, the highest set bit winning.
int32_t imapFunctionAxisKind(int32_t code);
// The code of the n-th row (from 0) in key-map group `group`; 0 past the end.
int32_t imapListKeymaps(int group, int unused, int n);
// The key-map group (0 to 8) a function belongs to for a vehicle category; -1 when none.
int imapFunctionGroup(int32_t code, int category);
// "general", "views", "air", "tank", "truck", "atgun", "infantry", "sea", "ez"; empty otherwise.
const char* imapGroupName(int group);
const char* vy7FunctionControlName(int32_t code);
// The localised display text (128-byte module buffer) and header texts (64-byte buffers) of a
// function; empty without a row.
const char* vy7GetFuncName(int32_t code);
const char* vy7funcHeader(int32_t code);
const char* imapFunctionHeaderText(int32_t code);
// A display pattern from the localisation data filled with args in order: each "%s", "%ls",
// "%d", "%u" or "%i" takes the next argument as text, "%%" is "%", anything else stays as
// written. Never used as a printf format, so the data cannot reach the argument list.
void imapFormatPattern(char* out, size_t length, const char* pattern, const char* const* args, int count);
