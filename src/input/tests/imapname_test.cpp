// Function table and control names: the table's shape, lookups by code and name, groups by
// vehicle category, and the file texts of controls both ways.
#include "input/iac.h"
#include "input/imapname.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

using ::testing::ElementsAre;

namespace {

// The table ends with a row whose code is 0, and the loop relies on it to stop. IMAP_FUNCTION_ROWS
// does not count that row, so it is also the index of the end marker. A failed insert into the set
// means a code is used twice.
TEST(ImapTable, RowsNamesAndCodes)
{
    int rows = 0;
    std::set<int32_t> codes;
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r, ++rows) {
        EXPECT_TRUE(codes.insert(r->code).second) << r->name;
        EXPECT_TRUE(r->valueKind == 0 || r->valueKind == 1) << r->name;
        EXPECT_GE(r->headerId, 2001) << r->name;
        EXPECT_LE(r->headerId, 2010) << r->name;
    }
    EXPECT_EQ(rows, IMAP_FUNCTION_ROWS);
    EXPECT_EQ(imapFunctionTable[IMAP_FUNCTION_ROWS].code, 0);
    EXPECT_EQ(imapNameCount, 246);
    std::set<std::string> names;
    for (int i = 0; i < imapNameCount; ++i)
        EXPECT_TRUE(names.insert(imapNames[i].name).second) << imapNames[i].name;
    EXPECT_EQ(IMAP_LOOK_START, IMAP_LOOK_FORWARD);
    // Fixed numbers catch a shift: an entry slipped in among the codes would otherwise renumber
    // the later ones unnoticed.
    EXPECT_EQ(IMAP_HOLD_FP_FIRE, 2064);
    EXPECT_EQ(IMAP_EZ_ENGINE, 16393);
}

TEST(ImapTable, LookupsByCodeAndName)
{
    // A code without a row gets the same answers as an unknown one: an empty name, -1 for text,
    // header and script, and 0 for kind, bits and axis kind.
    const struct {
        int32_t code;
        const char* name;
        int32_t textId, header, script, kind, bits, axisKind;
    } rows[] = {
        {IMAP_TMP_EXIT_VEHICLE, "exitvehicle", 239, 2009, -1, 0, 0, 0},
        {IMAP_ASX_FLAPCONTROL, "flapcontrol", 302, 2005, -1, 1, 0x22, 2},
        {IMAP_ASX_STEERING, "steering", 306, 2005, 1, 1, 0x29, 1},
        {IMAP_MOUSE_LOOK_X, "mouselookx", 918, 2002, -1, 1, 0x4, 3},
        {IMAP_ASX_THROTTLE, "throttle", 292, 2005, -1, 1, 0x2, 2},
        {IMAP_MOM_ADJUST_PROP_UP, "adjustpropup", 193, 2005, 0, 0, 0, 0},
        {IMAP_TMP_CHANGE_FOV_UP, "changefovup", -1, 2010, -1, 0, 0, 0},
        {IMAP_HOLD_FP_CE_AMMO, "fpceammo", 1004, 2003, -1, 0, 0, 0},
        {IMAP_ASX_CLUTCH, "", -1, -1, -1, 0, 0, 0}, // named, no row
        {0, "", -1, -1, -1, 0, 0, 0},
        {99999, "", -1, -1, -1, 0, 0, 0},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(vy7FunctionControlName(r.code), r.name) << r.code;
        EXPECT_EQ(imapFunctionTextId(r.code), r.textId) << r.code;
        EXPECT_EQ(imapFunctionHeaderId(r.code), r.header) << r.code;
        EXPECT_EQ(imapFunctionScriptValue(r.code), r.script) << r.code;
        EXPECT_EQ(imapFunctionValueKind(r.code), r.kind) << r.code;
        EXPECT_EQ(imapFunctionControlBits(r.code), r.bits) << r.code;
        EXPECT_EQ(imapFunctionAxisKind(r.code), r.axisKind) << r.code;
        // Rows without a name cannot be looked up backwards: an empty name gives 0, not the code
        // asked for.
        if (*r.name) {
            EXPECT_EQ(imapFunctionByName(r.name), r.code);
        }
    }
    EXPECT_EQ(imapFunctionByName("autopilotspeed"), IMAP_AUTOPILOTANGLE); // two rows: the first
    EXPECT_EQ(imapFunctionByName("Exitvehicle"), 0);                      // exact only
    EXPECT_EQ(imapFunctionByName(""), 0);
    EXPECT_EQ(imapFunctionByName(nullptr), 0);
}

// The first argument of imapListKeymaps is the group and the last a position in it. Past the end,
// or for an unknown group or a negative position, it gives 0, which is what ends the counting
// loop.
TEST(ImapTable, GroupsInTableOrder)
{
    std::vector<std::string> views;
    for (int n = 0; n < 6; ++n)
        views.push_back(vy7FunctionControlName(imapListKeymaps(1, 0, n)));
    EXPECT_THAT(views, ElementsAre("togglemouselook", "mouselookx", "mouselooky", "mouselookz", "lookviewone",
                                   "lookvieweight"));
    int general = 0;
    while (imapListKeymaps(0, 0, general))
        ++general;
    EXPECT_EQ(general, 23 + 12);
    EXPECT_EQ(imapListKeymaps(9, 0, 0), 0);
    EXPECT_EQ(imapListKeymaps(0, 0, -1), 0);

    // The same function can sit in different groups by vehicle category: steering is in group 7
    // for category 5, in group 3 for 4 and 0, and in none for 3. A result of -1 means the category
    // does not offer the function, and imapGroupName turns that into an empty string.
    const struct {
        int32_t code;
        int category;
        int group;
    } rows[] = {
        {IMAP_TMP_EXIT_VEHICLE, 3, 0}, {IMAP_TMP_EXIT_VEHICLE, 5, 0}, {IMAP_MOUSE_LOOK_X, 2, 1},
        {IMAP_ASX_STEERING, 5, 7},     {IMAP_ASX_STEERING, 4, 3},     {IMAP_ASX_STEERING, 0, 3},
        {IMAP_ASX_STEERING, 3, -1},    {IMAP_ASX_PITCH, 3, 2},        {IMAP_ASX_PITCH, 4, -1},
        {IMAP_HOLD_FP_FIRE, 2, 6},     {IMAP_HOLD_FP_FIRE, 3, -1},    {IMAP_ASX_WINCH, 5, 7},
        {IMAP_TMP_CHANGE_FOV_UP, 0, -1}, {12345, 0, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(imapFunctionGroup(r.code, r.category), r.group) << r.code << " " << r.category;
    EXPECT_STREQ(imapGroupName(7), "sea");
    EXPECT_STREQ(imapGroupName(-1), "");
}

TEST(ImapNames, ComparisonSkipsBlanksAndCase)
{
    // "left" and "leftshift" are tried both ways round, since a comparison that stopped at the end
    // of the shorter name would call them equal.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } rows[] = {
        {"Left Shift", "leftshift", true}, {"leftshift", " LEFT  SHIFT ", true}, {"left", "leftshift", false},
        {"leftshift", "left", false},      {"", "  ", true},                     {"a", "b", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(imapNameEquals(r.a, r.b), r.equal) << r.a << " | " << r.b;
    // Gives the rest of the first string from where the prefix ended, blanks and capitals
    // untouched; a text shorter than the prefix gives null.
    EXPECT_STREQ(imapNamePrefix("Joystick 1 Button", "joystick1"), " Button");
    EXPECT_EQ(imapNamePrefix("joy", "joystick"), nullptr);
    EXPECT_FALSE(imapNameEquals(nullptr, "a"));
}

// A file text such as "y" or "3" does not name its device, so the description has to travel with
// it. Its fields are stick, device kind, axis flag and axis kind; the kinds in these rows are 1
// for keys, 2 for the mouse and 3 for joysticks.
TEST(ImapNames, FileTextsBothWays)
{
    const struct {
        uint32_t code;
        const char* text;
        ImapControlDescription d;
    } rows[] = {
        {IAC_ESCAPE, "escape", {0, 1, 0, 0}},
        {IAC_NUMPADEQUALS, "numpadequals", {0, 1, 0, 0}},
        {IAC_MOUSEY, "y", {0, 2, 1, 3}},
        {IAC_MOUSEBUTTON3, "3", {0, 2, 0, 0}},
        {IAC_MOUSE_WHEEL_DOWN, "wheeldown", {0, 2, 0, 0}},
        {IAC_JOYSTICK2_SLIDER1, "slider1", {2, 3, 1, 1}},
        {IAC_JOYSTICK4_BUTTON32, "32", {4, 3, 0, 0}},
        {IAC_JOYSTICK3_POV2_SE, "POV2se", {3, 3, 0, 0}},
        {IAC_JOYSTICK_TRACK_IR_Y, "trackiry", {1, 3, 1, 1}},
    };
    for (const auto& r : rows) {
        uint32_t code = r.code;
        char text[32];
        ImapControlDescription d{};
        // Direction 1 fills text and description from the code; direction 0 below reads both back.
        // The result starts at 1, so a codec that wrote nothing would not pass.
        imapControlNameCodec(1, &code, text, sizeof text, &d);
        EXPECT_STREQ(text, r.text) << std::hex << r.code;
        EXPECT_EQ(d.stick, r.d.stick) << r.text;
        EXPECT_EQ(d.deviceKind, r.d.deviceKind) << r.text;
        EXPECT_EQ(d.isAxis, r.d.isAxis) << r.text;
        EXPECT_EQ(d.axisKind, r.d.axisKind) << r.text;
        uint32_t back = 1;
        imapControlNameCodec(0, &back, text, sizeof text, &d);
        EXPECT_EQ(back, r.code) << r.text;
    }
    EXPECT_EQ(IAC_JOYSTICK3_POV2_SE, 0x6200000Bu);
    // Mouse button n reads as 0x6FFFFFFF + n, so "9" gives 0x70000008 with no check against the
    // named buttons. Stick buttons are checked: 32 is accepted above and 33 gives 0. A hat
    // direction must match in full, so "north" is refused where "n" would do.
    const struct {
        const char* text;
        ImapControlDescription d;
        uint32_t code;
    } reads[] = {
        {"Left Shift", {0, 1, 0, 0}, IAC_LEFTSHIFT},
        {"9", {0, 2, 0, 0}, 0x6FFFFFFFu + 9},
        {"wheeldown", {0, 2, 0, 0}, IAC_MOUSE_WHEEL_DOWN},
        {"w", {0, 2, 1, 3}, 0},
        {"33", {1, 3, 0, 0}, 0},
        {"POV5n", {1, 3, 0, 0}, 0},
        {"POV1north", {1, 3, 0, 0}, 0},
        {"1", {0, 3, 0, 0}, 0},      // no stick
        {"x", {5, 3, 1, 1}, 0},      // stick out of range
        {"nothing", {0, 1, 0, 0}, 0},
        {"", {0, 7, 0, 0}, 0},
    };
    for (const auto& r : reads) {
        // Starts at 1 because a refused text must set the code to 0, not just leave it alone.
        uint32_t code = 1;
        char text[32];
        // The codec takes one writable buffer for both directions, so the literal is copied first.
        snprintf(text, sizeof text, "%s", r.text);
        ImapControlDescription d = r.d;
        imapControlNameCodec(0, &code, text, sizeof text, &d);
        EXPECT_EQ(code, r.code) << r.text;
    }
}

// Writing gives the table's own spelling, while reading skips blanks and case: "show info" finds
// showinfo. Both directions also fill in the value kind and the axis kind.
TEST(ImapNames, FunctionNameCodecBothWays)
{
    const struct {
        int32_t code;
        const char* text;  // as the control-set files write it
        const char* typed; // what direction 0 accepts for it
        int32_t valueKind, axisKind;
    } rows[] = {{IMAP_ASX_THROTTLE, "throttle", "Throttle", 1, 2}, {IMAP_SHOW_INFO, "showinfo", "show info", 0, 0}};
    for (const auto& row : rows) {
        int32_t code = row.code;
        char text[64] = "x";
        int32_t kinds[2] = {-1, -1};
        imapFunctionNameCodec(1, "english", &code, text, sizeof text, kinds);
        EXPECT_STREQ(text, row.text);
        EXPECT_EQ(kinds[0], row.valueKind) << row.text;
        EXPECT_EQ(kinds[1], row.axisKind) << row.text;
        code = -1;
        std::string typed = row.typed;
        // The size is 0 here because nothing is written to the text in this direction.
        imapFunctionNameCodec(0, "english", &code, typed.data(), 0, kinds);
        EXPECT_EQ(code, row.code) << row.typed;
    }
    // Starting from -1 shows that an unknown name clears all three results to 0 and does not leave
    // old values behind.
    int32_t code = -1;
    int32_t kinds[2] = {-1, -1};
    char unknown[] = "No Such Function";
    imapFunctionNameCodec(0, "english", &code, unknown, 0, kinds);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(kinds[0], 0);
    EXPECT_EQ(kinds[1], 0);
}

// Here the device is part of the name, so no description is needed, and 0 means not recognised.
// The rows sit on both sides of the limits: mouse button 5 and 6, hat 4 and 5. Blanks and capitals
// are skipped in key names, but "MouseWheelUp" fails where "mousewheelup" works.
TEST(ImapNames, ControlNames)
{
    const struct {
        const char* text;
        uint32_t code;
    } rows[] = {
        {"escape", IAC_ESCAPE},
        {"Numpad Enter", IAC_NUMPADENTER},
        {"mousebutton5", IAC_MOUSEBUTTON5},
        {"mousebutton6", 0},
        {"mouseaxisz", IAC_MOUSEZ},
        {"mouseaxisw", 0},
        {"mousewheelup", IAC_MOUSE_WHEEL_UP},
        {"MouseWheelUp", 0},
        {"Track IR Z", IAC_JOYSTICK_TRACK_IR_Z},
        {"joystick2button7", IAC_JOYSTICK2_BUTTON7},
        {"joystick5button1", 0},
        {"joystick1button33", 0},
        {"joystick4axisslider2", IAC_JOYSTICK4_SLIDER2},
        {"joystick1axisq", 0},
        {"joystick3pov4nw", IAC_JOYSTICK3_POV4_NW},
        {"joystick3pov5n", 0},
        {"", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(imapParseControlName(r.text), r.code) << r.text;
    EXPECT_EQ(imapParseControlName(nullptr), 0u);
}

} // namespace
