/*
 * Converts input codes and mapped function codes to texts and back. Input codes have two English
 * forms, a short text paired with a device description and a single word such as
 * "joystick2button5", plus a display text built from localized patterns. Function codes are
 * resolved through one table that ends at the row whose code is 0, and the getters for names,
 * groups and kinds all search it through the same lookup. Failures come back as 0, -1 or empty
 * text depending on the call. Some texts are returned in static buffers that the next call of the
 * same function overwrites.
 */
#include "input/imapname.h"
#include "input/controlset.h"

#include "input/iac.h"
#include "ui/uiloc.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The index is the input code, so the order is fixed: "escape" is 1, "q" is 39 and "numpadequals"
// is 102. Entry 0 is a placeholder that the searches skip by starting at 1.
const char* const kKeyNames[103] = {
    "",           "escape",       "f1",          "f2",           "f3",          "f4",             "f5",
    "f6",         "f7",           "f8",          "f9",           "f10",         "f11",            "f12",
    "sysreq",     "scroll",       "pause",       "grave",        "one",         "two",            "three",
    "four",       "five",         "six",         "seven",        "eight",       "nine",           "zero",
    "minus",      "equals",       "backspace",   "insert",       "home",        "pageup",         "numlock",
    "numpaddivide", "numpadmultiply", "numpadsubtract", "tab",   "q",           "w",              "e",
    "r",          "t",            "y",           "u",            "i",           "o",              "p",
    "leftbracket", "rightbracket", "backslash",  "delete",       "end",         "pagedown",       "numpadseven",
    "numpadeight", "numpadnine",  "numpadadd",   "capslock",     "a",           "s",              "d",
    "f",          "g",            "h",           "j",            "k",           "l",              "semicolon",
    "apostrophe", "enter",        "numpadfour",  "numpadfive",   "numpadsix",   "leftshift",      "z",
    "x",          "c",            "v",           "b",            "n",           "m",              "comma",
    "period",     "slash",        "rightshift",  "up",           "numpadone",   "numpadtwo",      "numpadthree",
    "numpadenter", "leftcontrol", "leftalt",     "space",        "rightalt",    "rightcontrol",   "left",
    "down",       "right",        "numpadzero",  "numpaddecimal", "numpadequals",
};

const char* const kAxisNames[8] = {"x", "y", "z", "rx", "ry", "rz", "slider1", "slider2"};
// Clockwise from north. The position is the direction's offset within a hat's eight codes, so
// reordering would change which code a name gives.
const char* const kDirections[8] = {"n", "ne", "e", "se", "s", "sw", "w", "nw"};
const char* const kTrackerNames[6] = {"trackirx", "trackiry", "trackirz", "trackirxtrans", "trackirytrans",
                                      "trackirztrans"};
// Indexed by the bit number in a function row's groups mask, from 0 to 8.
const char* const kGroupNames[9] = {"general", "views", "air", "tank", "truck", "atgun", "infantry", "sea", "ez"};

// Cuts a value that is too long and still ends it with a null. A null text or a zero length leaves
// the buffer untouched, so callers may pass no buffer.
void copyText(char* text, size_t length, const char* value)
{
    if (text && length)
        snprintf(text, length, "%s", value);
}

// A decimal number that is the whole of text, else -1.
long wholeNumber(const char* text)
{
    // The digit test comes first because strtol would also take leading spaces and a sign. "12"
    // gives 12, while "12a", "-3" and "" give -1.
    if (!text || !isdigit(static_cast<unsigned char>(*text)))
        return -1;
    char* end = nullptr;
    long n = strtol(text, &end, 10);
    return *end == '\0' ? n : -1;
}

// Exact and case-sensitive, unlike imapNameEquals. The first match wins, and -1 means none.
int indexOf(const char* const* names, int count, const char* text)
{
    for (int i = 0; i < count; ++i)
        if (strcmp(names[i], text) == 0)
            return i;
    return -1;
}

} // namespace

// Ignores case and white space anywhere in either text, so "Page Up " equals "pageup". Anything
// else left after the prefix makes them differ: "f10" against "f1" leaves "0". Null on either side
// is unequal.
bool imapNameEquals(const char* a, const char* b)
{
    const char* rest = imapNamePrefix(a, b);
    if (!rest)
        return false;
    while (isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    return *rest == '\0';
}

// Returns the place in text just behind the prefix, or null when the prefix doesn't match or
// either argument is null. An empty prefix matches any text and returns its start.
const char* imapNamePrefix(const char* text, const char* prefix)
{
    if (!text || !prefix)
        return nullptr;
    for (;;) {
        // White space in the prefix is skipped before the end test, so a trailing blank there asks
        // for nothing more from text.
        while (isspace(static_cast<unsigned char>(*prefix)))
            ++prefix;
        if (*prefix == '\0')
            return text;
        while (isspace(static_cast<unsigned char>(*text)))
            ++text;
        // This also catches a text that ends early, since its null differs from the prefix
        // character still to be matched. The casts matter because the ctype functions are
        // undefined for negative char values.
        if (tolower(static_cast<unsigned char>(*text)) != tolower(static_cast<unsigned char>(*prefix)))
            return nullptr;
        ++text;
        ++prefix;
    }
}

// Codes 103 to 106 count as keys elsewhere in these functions but have no name, so they give empty
// text.
const char* imapKeyEnglishText(uint32_t code) { return code >= 1 && code <= 102 ? kKeyNames[code] : ""; }

// Direction 1 turns *code into a text and fills d. Any other direction reads text as d describes
// it and stores the result in *code, so the caller must set d's device kind, axis mark and stick
// first. A null code or d does nothing.
void imapControlNameCodec(int direction, uint32_t* code, char* text, size_t length, ImapControlDescription* d)
{
    if (!code || !d)
        return;
    if (direction == 1) {
        const uint32_t c = *code;
        char buffer[32] = "";
        *d = {0, IMAP_DEVICE_KEYBOARD, 0, IMAP_AXIS_NONE};
        // A code that matches no branch below keeps the keyboard description set above and yields
        // empty text.
        if (c >= 1 && c <= 106) {
            snprintf(buffer, sizeof buffer, "%s", imapKeyEnglishText(c));
        } else if (c >= IAC_MOUSEX && c <= IAC_MOUSEZ) {
            *d = {0, IMAP_DEVICE_MOUSE, 1, IMAP_AXIS_RELATIVE};
            snprintf(buffer, sizeof buffer, "%s", kAxisNames[c - IAC_MOUSEX]);
        } else if (c >= IAC_MOUSEBUTTON1 && c <= IAC_MOUSEBUTTON5) {
            *d = {0, IMAP_DEVICE_MOUSE, 0, IMAP_AXIS_NONE};
            snprintf(buffer, sizeof buffer, "%u", c - IAC_MOUSEBUTTON1 + 1);
        } else if (c == IAC_MOUSE_WHEEL_UP || c == IAC_MOUSE_WHEEL_DOWN) {
            *d = {0, IMAP_DEVICE_MOUSE, 0, IMAP_AXIS_NONE};
            snprintf(buffer, sizeof buffer, "%s", c == IAC_MOUSE_WHEEL_UP ? "wheelup" : "wheeldown");
        } else if (c >= IAC_JOYSTICK_TRACK_IR_X && c <= IAC_JOYSTICK_TRACK_IR_TZ) {
            *d = {1, IMAP_DEVICE_JOYSTICK, 1, IMAP_AXIS_ABSOLUTE};
            snprintf(buffer, sizeof buffer, "%s", kTrackerNames[c - IAC_JOYSTICK_TRACK_IR_X]);
        } else {
            // The four sticks' code ranges lie 0x1000000 apart. The loop stops as soon as a name
            // has been written.
            for (uint32_t s = 0; s < 4 && !buffer[0]; ++s) {
                uint32_t axes = IAC_JOYSTICK_AXIS_BEGIN + 0x1000000u * s;
                uint32_t buttons = IAC_JOYSTICK_BUTTON_BEGIN + 0x1000000u * s;
                uint32_t hats = IAC_JOYSTICK_POV_BEGIN + 0x1000000u * s;
                if (c >= axes && c < axes + 8) {
                    *d = {int(s) + 1, IMAP_DEVICE_JOYSTICK, 1, IMAP_AXIS_ABSOLUTE};
                    snprintf(buffer, sizeof buffer, "%s", kAxisNames[c - axes]);
                } else if (c >= buttons && c < buttons + 32) {
                    *d = {int(s) + 1, IMAP_DEVICE_JOYSTICK, 0, IMAP_AXIS_NONE};
                    snprintf(buffer, sizeof buffer, "%u", c - buttons + 1);
                } else if (c >= hats && c < hats + 32) {
                    *d = {int(s) + 1, IMAP_DEVICE_JOYSTICK, 0, IMAP_AXIS_NONE};
                    // 32 hat codes make four hats of eight directions. Offset 13 is hat 13 / 8 + 1
                    // = 2 and direction 13 % 8 = 5, giving "POV2sw".
                    snprintf(buffer, sizeof buffer, "POV%u%s", (c - hats) / 8 + 1, kDirections[(c - hats) % 8]);
                }
            }
        }
        copyText(text, length, buffer);
        return;
    }

    *code = 0;
    // The code is already 0 here, so every early return from now on reports an unrecognised text.
    if (!text)
        return;
    // The text alone is ambiguous: "5" is a button on the mouse and on any stick, and "x" an axis
    // on both. The description decides which table is searched.
    switch (d->deviceKind) {
    case IMAP_DEVICE_KEYBOARD:
        // Key names match loosely through imapNameEquals, whereas the mouse and joystick texts
        // below must match exactly, including case.
        for (uint32_t k = 1; k <= 102; ++k)
            if (imapNameEquals(text, kKeyNames[k])) {
                *code = k;
                return;
            }
        return;
    case IMAP_DEVICE_MOUSE: {
        if (d->isAxis) {
            int a = indexOf(kAxisNames, 3, text);
            if (a >= 0)
                *code = IAC_MOUSEX + uint32_t(a);
            return;
        }
        long n = wholeNumber(text);
        if (n > 0 && n <= 0x7FFFFFFF)
            *code = 0x6FFFFFFFu + uint32_t(n);
        else if (strcmp(text, "wheelup") == 0)
            *code = IAC_MOUSE_WHEEL_UP;
        else if (strcmp(text, "wheeldown") == 0)
            *code = IAC_MOUSE_WHEEL_DOWN;
        return;
    }
    case IMAP_DEVICE_JOYSTICK: {
        // Tracker names are tried before the stick and axis mark are looked at, so they are
        // accepted whatever the caller put there, and d is rewritten to match.
        int t = indexOf(kTrackerNames, 6, text);
        if (t >= 0) {
            *d = {1, IMAP_DEVICE_JOYSTICK, 1, IMAP_AXIS_ABSOLUTE};
            *code = IAC_JOYSTICK_TRACK_IR_X + uint32_t(t);
            return;
        }
        // Keeps the subtraction below from wrapping and the code within the four stick ranges.
        if (d->stick < 1 || d->stick > 4)
            return;
        const uint32_t s = uint32_t(d->stick - 1);
        if (d->isAxis) {
            int a = indexOf(kAxisNames, 8, text);
            if (a >= 0)
                *code = IAC_JOYSTICK_AXIS_BEGIN + 0x1000000u * s + uint32_t(a);
            return;
        }
        long n = wholeNumber(text);
        if (n >= 1 && n <= 32) {
            *code = IAC_JOYSTICK_BUTTON_BEGIN + 0x1000000u * s + uint32_t(n - 1);
            return;
        }
        // The tests run left to right, so text[3] is read only after three matching characters,
        // and text + 4 only once text[3] is a digit. "POV2sw" gives 8 * 1 + 5 = 13 above the
        // stick's first hat code. "POV2" alone fails, as no direction is empty.
        if (strncmp(text, "POV", 3) == 0 && text[3] >= '1' && text[3] <= '4') {
            int dir = indexOf(kDirections, 8, text + 4);
            if (dir >= 0)
                *code = IAC_JOYSTICK_POV_BEGIN + 0x1000000u * s + 8u * uint32_t(text[3] - '1') + uint32_t(dir);
        }
        return;
    }
    default:
        return;
    }
}

// Reads names that carry their device, so no description is needed. Forms are tried in turn, and 0
// means none matched. Key and tracker names ignore case and spaces; the other forms are
// case-sensitive.
uint32_t imapParseControlName(const char* text)
{
    if (!text)
        return 0;
    for (uint32_t k = 1; k <= 102; ++k)
        if (imapNameEquals(text, kKeyNames[k]))
            return k;
    int n = 0, m = 0;
    char tail[16] = "";
    char extra = 0;
    // The trailing %c detects leftovers: "mousebutton3" converts one item and passes,
    // "mousebutton3x" converts two and is refused. The same trick guards the button and hat forms
    // below.
    if (sscanf(text, "mousebutton%d%c", &n, &extra) == 1 && n >= 1 && n <= 5)
        return 0x6FFFFFFFu + uint32_t(n);
    if (sscanf(text, "mouseaxis%1s%c", tail, &extra) == 1) {
        int a = indexOf(kAxisNames, 3, tail);
        if (a >= 0)
            return IAC_MOUSEX + uint32_t(a);
    }
    if (strcmp(text, "mousewheelup") == 0)
        return IAC_MOUSE_WHEEL_UP;
    if (strcmp(text, "mousewheeldown") == 0)
        return IAC_MOUSE_WHEEL_DOWN;
    for (int t = 0; t < 6; ++t)
        if (imapNameEquals(text, kTrackerNames[t]))
            return IAC_JOYSTICK_TRACK_IR_X + uint32_t(t);
    // A failed scan may still have changed n, m or tail. That is harmless because each scan's
    // count test makes sure the values it uses were written by that scan.
    if (sscanf(text, "joystick%dbutton%d%c", &n, &m, &extra) == 2 && n >= 1 && n <= 4 && m >= 1 && m <= 32)
        return IAC_JOYSTICK_BUTTON_BEGIN + 0x1000000u * uint32_t(n - 1) + uint32_t(m - 1);
    // The width of 15 leaves room for the null in tail. No %c is needed for extra letters, because
    // %s takes them into tail and the exact lookup then fails.
    if (sscanf(text, "joystick%daxis%15s", &n, tail) == 2 && n >= 1 && n <= 4) {
        int a = indexOf(kAxisNames, 8, tail);
        if (a >= 0)
            return IAC_JOYSTICK_AXIS_BEGIN + 0x1000000u * uint32_t(n - 1) + uint32_t(a);
    }
    // "joystick1pov2sw" gives n 1, m 2 and tail "sw", hence 8 * 1 + 5 = 13 above the first stick's
    // hat codes. Here "pov" is lower case, while the codec above reads and writes "POV".
    if (sscanf(text, "joystick%dpov%d%2s%c", &n, &m, tail, &extra) == 3 && n >= 1 && n <= 4 && m >= 1 && m <= 4) {
        int dir = indexOf(kDirections, 8, tail);
        if (dir >= 0)
            return IAC_JOYSTICK_POV_BEGIN + 0x1000000u * uint32_t(n - 1) + 8u * uint32_t(m - 1) + uint32_t(dir);
    }
    return 0;
}

// ---- function table ----

const ImapFunctionRow* imapFunctionRow(int32_t code)
{
    if (code == IMAP_NO_FUNCTION)
        return nullptr;
    // A linear search where the first row with the code wins. Code 0 marks the end of the table
    // and so can't be found.
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
        if (r->code == code)
            return r;
    return nullptr;
}

// Matches the table's own name exactly, not the localized or English display text. 0 means no such
// function.
int32_t imapFunctionByName(const char* name)
{
    if (!name)
        return 0;
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
        if (strcmp(r->name, name) == 0)
            return r->code;
    return 0;
}

int32_t imapFunctionTextId(int32_t code)
{
    // -1 stands for no row, and callers must test for it before using the result as a text number.
    const ImapFunctionRow* r = imapFunctionRow(code);
    return r ? r->textId : -1;
}

int32_t imapFunctionHeaderId(int32_t code)
{
    const ImapFunctionRow* r = imapFunctionRow(code);
    return r ? r->headerId : -1;
}

int32_t imapFunctionScriptValue(int32_t code)
{
    const ImapFunctionRow* r = imapFunctionRow(code);
    return r ? r->scriptValue : -1;
}

int32_t imapFunctionValueKind(int32_t code)
{
    const ImapFunctionRow* r = imapFunctionRow(code);
    return r ? r->valueKind : 0;
}

int32_t imapFunctionControlBits(int32_t code)
{
    const ImapFunctionRow* r = imapFunctionRow(code);
    return r ? r->controlBits : 0;
}

// Reduces the control bits to one kind, the highest bit winning: bits 6 give 3, bits 3 give 2,
// bits 1 give 1 and bits 0 or an unknown code give 0.
int32_t imapFunctionAxisKind(int32_t code)
{
    const int32_t bits = imapFunctionControlBits(code);
    if (bits & 4)
        return 3;
    if (bits & 2)
        return 2;
    return bits & 1;
}

// Returns the function at position n, counted from 0 in table order, among those in the group. A
// caller can count n up until it gets 0. The middle parameter is ignored.
int32_t imapListKeymaps(int group, int, int n)
{
    if (group < 0 || group > 8 || n < 0)
        return 0;
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
        if ((r->groups >> group) & 1 && n-- == 0)
            return r->code;
    return 0;
}

// Picks one group for a function that may belong to several, by a fixed priority. Category 0
// accepts every group; bits 0, 1 and 8 apply whatever the category is. Groups 0x44 give 2 for
// category 0 or 3, but 6 for category 2.
int imapFunctionGroup(int32_t code, int category)
{
    const ImapFunctionRow* r = imapFunctionRow(code);
    if (!r)
        return -1;
    const int32_t g = r->groups;
    if (g & 0x1)
        return 0;
    if (g & 0x2)
        return 1;
    if ((g & 0x4) && (category == 3 || category == 0))
        return 2;
    if (category == 0 || category == 4)
        for (int b = 3; b <= 5; ++b)
            if (g & (1 << b))
                return b;
    if ((g & 0x40) && (category == 0 || category == 2))
        return 6;
    if ((g & 0x80) && (category == 0 || category == 5))
        return 7;
    if (g & 0x100)
        return 8;
    return -1;
}

const char* imapGroupName(int group) { return group >= 0 && group <= 8 ? kGroupNames[group] : ""; }

// The name that imapFunctionByName accepts, so the two convert back and forth. The pointer is the
// table's own, not a shared buffer.
const char* vy7FunctionControlName(int32_t code)
{
    const ImapFunctionRow* r = imapFunctionRow(code);
    return r ? r->name : "";
}

// Fills a pattern with ready-made strings. The pattern never serves as a printf format, so a
// translation with extra or mismatched specifiers can't read arguments that aren't there. "%d: %s"
// with "2" and "x" gives "2: x".
void imapFormatPattern(char* out, size_t length, const char* pattern, const char* const* args, int count)
{
    if (!out || length == 0)
        return;
    std::string text;
    int next = 0;
    for (const char* p = pattern ? pattern : ""; *p; ++p) {
        if (*p != '%') {
            text += *p;
            continue;
        }
        if (p[1] == '%') {
            text += '%';
            ++p;
            continue;
        }
        // An optional l is accepted, so "%ld" works like "%d". Widths are not: "%5d" stays in the
        // output as written and uses up no argument.
        const char* q = p + 1;
        if (*q == 'l')
            ++q;
        if (*q == 's' || *q == 'd' || *q == 'u' || *q == 'i') {
            // A missing or null argument prints nothing but still takes its place, so later
            // specifiers keep their own arguments.
            if (next < count && args[next])
                text += args[next];
            ++next;
            p = q;
            continue;
        }
        // Only the percent sign is added; the loop then copies what follows as plain text. A
        // pattern ending in "%" also lands here.
        text += '%';
    }
    snprintf(out, length, "%s", text.c_str());
}

namespace {

// Device patterns and fixed texts of table "iac".
enum : uint32_t { kMouseButtonPattern = 0, kMouseAxisPattern = 1, kJoyAxisPattern = 2, kJoyButtonPattern = 3,
                  kJoyHatPattern = 4, kUnboundText = 5, kWheelUpText = 6, kWheelDownText = 7, kKeyTextBase = 340 };
const char* const kTrackerTexts[6] = {"Track IR X", "Track IR Y", "Track IR Z", "Track IR X Trans", "Track IR Y Trans",
                                      "Track IR Z Trans"};

// Looks up a pattern, fills it and copies the result. The text is cut to 127 characters here and
// then again to the caller's length.
void fromTable(char* buffer, size_t length, uint32_t id, const char* const* args = nullptr, int count = 0)
{
    std::string pattern = uiLocString2(1, id); // copied: the lookup's buffer is shared
    char formatted[128];
    imapFormatPattern(formatted, sizeof formatted, pattern.c_str(), args, count);
    copyText(buffer, length, formatted);
}

} // namespace

// The localized text for showing a binding. Keys use text number 340 + code, so code 1 reads 341.
// Keys 103 to 106 show empty text rather than the unbound text.
void imapControlDisplayText(uint32_t code, char* buffer, size_t length)
{
    char a[16], b[16], c[16];
    if (code >= 1 && code <= 106) {
        if (code <= 102)
            fromTable(buffer, length, kKeyTextBase + code);
        else
            copyText(buffer, length, "");
        return;
    }
    if (code >= IAC_MOUSEX && code <= IAC_MOUSEZ) {
        // Axis and direction names are inserted untranslated; only the pattern around them comes
        // from the table.
        const char* args[] = {kAxisNames[code - IAC_MOUSEX]};
        fromTable(buffer, length, kMouseAxisPattern, args, 1);
        return;
    }
    if (code >= IAC_MOUSEBUTTON1 && code <= IAC_MOUSEBUTTON5) {
        snprintf(a, sizeof a, "%u", code - IAC_MOUSEBUTTON1 + 1);
        const char* args[] = {a};
        fromTable(buffer, length, kMouseButtonPattern, args, 1);
        return;
    }
    if (code == IAC_MOUSE_WHEEL_UP || code == IAC_MOUSE_WHEEL_DOWN) {
        fromTable(buffer, length, code == IAC_MOUSE_WHEEL_UP ? kWheelUpText : kWheelDownText);
        return;
    }
    if (code >= IAC_JOYSTICK_TRACK_IR_X && code <= IAC_JOYSTICK_TRACK_IR_TZ) {
        copyText(buffer, length, kTrackerTexts[code - IAC_JOYSTICK_TRACK_IR_X]);
        return;
    }
    for (uint32_t s = 0; s < 4; ++s) {
        const uint32_t axes = IAC_JOYSTICK_AXIS_BEGIN + 0x1000000u * s;
        const uint32_t buttons = IAC_JOYSTICK_BUTTON_BEGIN + 0x1000000u * s;
        const uint32_t hats = IAC_JOYSTICK_POV_BEGIN + 0x1000000u * s;
        snprintf(a, sizeof a, "%u", s + 1);
        if (code >= axes && code < axes + 8) {
            const char* args[] = {a, kAxisNames[code - axes]};
            fromTable(buffer, length, kJoyAxisPattern, args, 2);
            return;
        }
        if (code >= buttons && code < buttons + 32) {
            snprintf(b, sizeof b, "%u", code - buttons + 1);
            const char* args[] = {a, b};
            fromTable(buffer, length, kJoyButtonPattern, args, 2);
            return;
        }
        if (code >= hats && code < hats + 32) {
            snprintf(b, sizeof b, "%u", (code - hats) / 8 + 1);
            snprintf(c, sizeof c, "%s", kDirections[(code - hats) % 8]);
            const char* args[] = {a, b, c};
            fromTable(buffer, length, kJoyHatPattern, args, 3);
            return;
        }
    }
    // Reached by code 0 and by any code outside the ranges above.
    fromTable(buffer, length, kUnboundText);
}

// The result lives in a static buffer until the next call, so a caller that needs two names at
// once must copy the first. A function without a row or with a negative text number gives empty
// text.
const char* vy7GetFuncName(int32_t code)
{
    static char name[128];
    const ImapFunctionRow* r = imapFunctionRow(code);
    copyText(name, sizeof name, r && r->textId >= 0 ? uiLocString2(2, uint32_t(r->textId)) : "");
    return name;
}

const char* imapFunctionHeaderText(int32_t code)
{
    static char header[64];
    const ImapFunctionRow* r = imapFunctionRow(code);
    // The sign is tested before the cast, since -1 would otherwise turn into a huge text number.
    copyText(header, sizeof header, r && r->headerId >= 0 ? uiLocString2(2, uint32_t(r->headerId)) : "");
    return header;
}

// The English header: the same table until the English texts load apart.
void imapFunctionNameCodec(int direction, const char*, int32_t* code, char* text, size_t length, int32_t kinds[2])
{
    // Direction 1 writes the English text for *code; any other direction sets *code from text. A
    // null code does nothing.
    if (!code)
        return;
    if (direction == 1) {
        if (text && length > 0)
            copyText(text, length, imapFunctionEnglishText(*code));
    } else {
        *code = imapFunctionByEnglishText(text);
    }
    // Runs after either direction, so when decoding it describes the code just found. The array
    // must hold two values: the value kind, then the axis kind. A code without a row gives 0 and
    // 0.
    if (kinds) {
        kinds[0] = imapFunctionValueKind(*code);
        kinds[1] = imapFunctionAxisKind(*code);
    }
}

// Keeps a copy of its own, so a later direct call to imapFunctionHeaderText doesn't change the
// text returned here.
const char* vy7funcHeader(int32_t code)
{
    static char header[64];
    copyText(header, sizeof header, imapFunctionHeaderText(code));
    return header;
}
