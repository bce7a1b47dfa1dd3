// Control-set files: reading, writing and reading back, caps on bindings and controls, decimal
// values whatever the locale, escaped texts, and documents that try entities or DTDs.
#include "../../../tests/fakes/comma_locale.h"
#include "input/controlset.h"
#include "input/iac.h"
#include "input/imapname.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gets expected codes from the name codec, so the tests need no numeric key codes of their own.
uint32_t key(const char* name)
{
    ImapControlDescription d{0, IMAP_DEVICE_KEYBOARD, 0, 0};
    uint32_t code = 0;
    std::string t = name;
    imapControlNameCodec(0, &code, t.data(), t.size() + 1, &d);
    return code;
}

// Owns a keymap and frees it when the test ends, early return from an assertion included. Pass it
// by reference: a copy would free the same keymap twice.
struct Map {
    keymap* m = keymapCreate();
    ~Map() { keymapFree(m); }
    int count() const { return keymapCount(m); }
    // Dereferences without a check, which is why tests assert the count before they look at
    // entries.
    const keymapEntry& at(int i) const { return *keymapAt(m, i); }
};

// An empty filter lets every known function through. Reading replaces what the map held before, so
// one Map can be read into repeatedly.
void read(Map& map, const std::string& text, const std::vector<int32_t>& filter = {})
{
    imapReadControlSetMemory(map.m, filter, text.data(), text.size());
}

std::string doc(const std::string& body)
{
    return "<?xml version='1.0'?>\n<!DOCTYPE controlset SYSTEM \"cfml.dtd\">\n"
           "<controlset version=\"1.1.0\" language=\"english\" keyboard=\"us\">" +
           body + "</controlset>\n";
}

std::string written(const Map& map)
{
    // The text is a vector with a length, so it is copied by range and no terminator is relied on.
    std::vector<char> t = imapControlSetText(map.m);
    return std::string(t.begin(), t.end());
}

keymapEntry entry(int32_t code, int32_t id, int32_t type, std::vector<uint32_t> keys)
{
    // Unused keys and values stay zero. The round-trip test compares whole entries byte by byte
    // and depends on that.
    keymapEntry e{};
    e.functionCode = code;
    e.id = id;
    e.keymapType = type;
    e.numKeys = int32_t(keys.size());
    // An entry has four key slots; the bound keeps a longer list from writing past them.
    for (size_t i = 0; i < keys.size() && i < 4; ++i)
        e.keys[i] = keys[i];
    return e;
}

TEST(ControlSetRead, LoneKeysAndCombos)
{
    Map map;
    // Mixes spellings on purpose: "Left Shift" must match leftshift and COMBO must match combo.
    // The unknown function is dropped, which leaves three bindings. The map orders by function, so
    // mouselookx comes out first although throttle is first in the text.
    read(map, doc("<control function='throttle'><key>x</key><key>Left Shift</key></control>"
                  "<control function='mouselookx'><COMBO index='3'><key>leftcontrol</key><key>x</key></COMBO>"
                  "</control>"
                  "<control function='nosuchfunction'><key>a</key></control>"));
    ASSERT_EQ(map.count(), 3);
    // Two lone keys: ids 0 and 1, the second raised past the first.
    EXPECT_EQ(map.at(0).functionCode, IMAP_MOUSE_LOOK_X);
    EXPECT_EQ(map.at(0).id, 3);
    EXPECT_EQ(map.at(0).numKeys, 2);
    EXPECT_EQ(map.at(0).keys[0], key("leftcontrol"));
    EXPECT_EQ(map.at(0).keys[1], key("x"));
    EXPECT_EQ(map.at(1).functionCode, IMAP_ASX_THROTTLE);
    EXPECT_EQ(map.at(1).id, 0);
    EXPECT_EQ(map.at(1).keys[0], key("x"));
    EXPECT_EQ(map.at(2).id, 1);
    EXPECT_EQ(map.at(2).keys[0], key("leftshift"));
}

TEST(ControlSetRead, FunctionChildElementAndFilter)
{
    Map map;
    // The first control names its function in a child element, the second in an attribute; both
    // forms have to work.
    const std::string text = doc("<control><function>throttle</function><key>a</key></control>"
                                 "<control function='ivctransmitchat'><key>b</key></control>");
    read(map, text);
    EXPECT_EQ(map.count(), 2);
    // The same map is read again: a count of 1 shows that the filter works and that the two
    // earlier bindings were cleared.
    read(map, text, {IMAP_IVC_TRANSMIT_CHAT});
    ASSERT_EQ(map.count(), 1);
    EXPECT_EQ(map.at(0).functionCode, IMAP_IVC_TRANSMIT_CHAT);
}

TEST(ControlSetRead, ComboOfFiveKeepsFour)
{
    Map map;
    read(map, doc("<control function='throttle'><combo><key>a</key><key>s</key><key>d</key><key>f</key>"
                  "<key>g</key></combo></control>"));
    ASSERT_EQ(map.count(), 1);
    // The fifth key is dropped, but the combo itself stays with its first four.
    EXPECT_EQ(map.at(0).numKeys, 4);
    EXPECT_EQ(map.at(0).keys[3], key("f"));
}

TEST(ControlSetRead, BindingsCapAtSixtyFourPerControl)
{
    for (const char* element : {"key", "combo"}) {
        std::string body = "<control function='throttle'>";
        // 80 bindings in a single control element, more than the cap, for lone keys and for combos
        // in turn.
        for (int i = 0; i < 80; ++i)
            body += std::string(element) == "key" ? "<key>a</key>" : "<combo><key>a</key><key>b</key></combo>";
        body += "</control>";
        Map map;
        read(map, doc(body));
        EXPECT_EQ(map.count(), IMAP_CONTROLSET_MAX_BINDINGS) << element;
    }
}

TEST(ControlSetRead, ValuesAreDecimal)
{
    Map map;
    // Values are percentages, so 12.50 becomes 0.125. The onrelease attribute counts by being
    // present: even 0.00 sets the flag, with a release value of 0. An edit of 0 sets the top bit
    // of the id.
    read(map, doc("<control function='throttle'><keydelta value='12.50' per='KeyPress'><key>a</key></keydelta>"
                  "<keyabsolute value='25.00' onrelease='0.00' edit='0'><key>b</key></keyabsolute></control>"));
    ASSERT_EQ(map.count(), 2);
    // Picks the entries by type, so the test doesn't depend on how the map orders the two types.
    const keymapEntry& delta = map.at(0).keymapType == KEYMAP_KEYDELTA ? map.at(0) : map.at(1);
    const keymapEntry& absolute = map.at(0).keymapType == KEYMAP_KEYDELTA ? map.at(1) : map.at(0);
    EXPECT_FLOAT_EQ(delta.rate, 0.125f);
    EXPECT_EQ(delta.deltaType, IMAP_DELTA_PER_PRESS);
    EXPECT_FLOAT_EQ(absolute.percent, 0.25f);
    EXPECT_EQ(absolute.onrelease, 1);
    EXPECT_FLOAT_EQ(absolute.releasePercent, 0.0f);
    EXPECT_EQ(absolute.id, int32_t(0x80000000u));
}

TEST(ControlSetRead, AxesWithFlags)
{
    Map map;
    read(map, doc("<control function='throttle'><joyaxis stick='2' halfaxis='-' invert='1'>slider1</joyaxis></control>"
                  "<control function='mouselookx'><mouseaxis emulatejoystick='1' halfaxis='+'>x</mouseaxis></control>"));
    ASSERT_EQ(map.count(), 2);
    EXPECT_EQ(map.at(0).keys[0], IAC_MOUSEX);
    // The half axis is in the low two bits, 1 for "+" and 3 for "-"; 4 stands for invert and 8 for
    // emulatejoystick. Stick 2 adds one step of 0x1000000, since sticks count from 1 in the file.
    EXPECT_EQ(map.at(0).keys[1], 1u | 8u);
    EXPECT_EQ(map.at(1).keys[0], IAC_JOYSTICK_AXIS_BEGIN + 0x1000000u + 6u);
    EXPECT_EQ(map.at(1).keys[1], 3u | 4u);
}

TEST(ControlSetRead, ParseErrorKeepsClosedControls)
{
    Map map;
    // The closing tag doesn't match <oops>, so parsing fails inside the second control. Its key
    // was already read but must not reach the map, while the control closed before it stays.
    read(map, "<controlset><control function='throttle'><key>a</key></control><control function='mouselookx'>"
              "<key>b</key><oops></control>");
    ASSERT_EQ(map.count(), 1);
    EXPECT_EQ(map.at(0).functionCode, IMAP_ASX_THROTTLE);
}

TEST(ControlSetRead, EntitiesAndExternalDtdsAreNotExpanded)
{
    // The first entity spells a real function name, so expanding it would leave one binding in the
    // map. The next two point outside the document, to a local file and to a DTD on the loopback
    // address; neither may give a usable function name.
    const char* documents[] = {
        "<?xml version='1.0'?><!DOCTYPE controlset [<!ENTITY f 'throttle'>]>"
        "<controlset><control function='&f;'><key>a</key></control></controlset>",
        "<?xml version='1.0'?><!DOCTYPE controlset [<!ENTITY f SYSTEM 'file:///etc/hostname'>]>"
        "<controlset><control><function>&f;</function><key>a</key></control></controlset>",
        "<?xml version='1.0'?><!DOCTYPE controlset SYSTEM 'http://127.0.0.1:9/cfml.dtd'>"
        "<controlset><control function='&f;'><key>a</key></control></controlset>",
        // Stops inside the DTD after a declaration: the entity table is freed all the same (the
        // leak check at exit sees it).
        "<!DOCTYPE controlset [<!ENTITY f 'throttle' x>]><controlset/>",
    };
    for (const char* d : documents) {
        Map map;
        read(map, d);
        EXPECT_EQ(map.count(), 0) << d;
    }
}

TEST(ControlSetWrite, FormatAndEscapes)
{
    Map map;
    keymapInsert(map.m, entry(IMAP_ASX_THROTTLE, 0, KEYMAP_KEYPRESS, {key("a")}));
    keymapInsert(map.m, entry(IMAP_ASX_THROTTLE, 2, KEYMAP_KEYPRESS, {key("leftcontrol"), key("x")}));
    // The top bit of the id is what the writer turns into edit="0", and the rate 0.1 becomes
    // "10.00".
    keymapEntry delta = entry(IMAP_ASX_THROTTLE, int32_t(0x80000000u), KEYMAP_KEYDELTA, {key("b")});
    delta.deltaType = IMAP_DELTA_PER_SECOND;
    delta.rate = 0.1f;
    keymapInsert(map.m, delta);
    const std::string text = written(map);
    // Searching backwards from position 0 can match just at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(text.rfind("<?xml version='1.0'?>\n<!DOCTYPE controlset SYSTEM \"cfml.dtd\">\n", 0), 0u) << text;
    EXPECT_NE(text.find("<controlset version=\"1.1.0\" language=\"english\" keyboard=\"us\">"), std::string::npos);
    EXPECT_NE(text.find("\t<control function=\"throttle\">"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t<key>a</key>"), std::string::npos) << text;
    // The id is written as the index of a combo, here 2; the lone key above has id 0 and carries
    // no attribute.
    EXPECT_NE(text.find("\t\t<combo index=\"2\">\n\t\t\t<key>leftcontrol</key>"), std::string::npos) << text;
    EXPECT_NE(text.find("<keydelta value=\"10.00\" per=\"sec\" edit=\"0\">"), std::string::npos) << text;
}

TEST(ControlSetWrite, RoundTripKeepsTheMap)
{
    Map map;
    keymapInsert(map.m, entry(IMAP_ASX_THROTTLE, 0, KEYMAP_KEYPRESS, {key("a")}));
    keymapInsert(map.m, entry(IMAP_ASX_THROTTLE, 1, KEYMAP_KEYPRESS,
                              {IAC_MOUSEBUTTON1 + 1, IAC_JOYSTICK_BUTTON_BEGIN + 0x2000000u + 4u}));
    // The flags are set after the call, not passed as a second key, so numKeys stays 1 as the
    // reader sets it for an axis.
    keymapEntry axis = entry(IMAP_MOUSE_LOOK_X, 0, KEYMAP_AXIS, {IAC_JOYSTICK_AXIS_BEGIN + 0x1000000u + 2u});
    axis.keys[1] = 3u | 4u | 8u;
    keymapInsert(map.m, axis);
    keymapEntry absolute = entry(IMAP_MOUSE_LOOK_X, 4, KEYMAP_KEYABSOLUTE, {key("z")});
    absolute.percent = 0.25f;
    absolute.onrelease = 1;
    absolute.releasePercent = 0.5f;
    keymapInsert(map.m, absolute);
    keymapEntry delta = entry(IMAP_MOUSE_LOOK_X, 0, KEYMAP_KEYDELTA, {key("q"), key("w")});
    delta.deltaType = IMAP_DELTA_PER_PRESS;
    // -0.1 has no exact binary form. It goes out as a decimal percentage and has to come back as
    // the very same float to pass the byte comparison.
    delta.rate = -0.1f;
    keymapInsert(map.m, delta);

    // Under a comma-decimal locale too.
    for (const char* locale : {"C", commaLocale()}) {
        // commaLocale may give null or name a locale that can't be set; that round is then
        // skipped.
        if (!locale || !setlocale(LC_ALL, locale))
            continue;
        char probe[16];
        // Proves that the locale really prints a decimal comma; without that, the second round
        // would show nothing new.
        snprintf(probe, sizeof probe, "%.1f", 1.5);
        if (locale != std::string("C")) {
            EXPECT_STREQ(probe, "1,5");
        }
        const std::string text = written(map);
        Map back;
        read(back, text);
        ASSERT_EQ(back.count(), map.count()) << locale << "\n" << text;
        // Compares whole entries, so a change in any key, flag, id or value shows up. The text
        // written from the map just read must match as well.
        for (int i = 0; i < map.count(); ++i)
            EXPECT_EQ(memcmp(&back.at(i), &map.at(i), sizeof(keymapEntry)), 0) << locale << " entry " << i << "\n" << text;
        EXPECT_EQ(written(back), text);
    }
    setlocale(LC_ALL, "C");
}

TEST(ControlSetWrite, MoreBindingsThanOneControlElementHoldsReadBack)
{
    // Two control elements of one function read into one run of 80 bindings.
    std::string body;
    // The cap applies to each control element, not to the function: two elements of 40 keys give
    // all 80 bindings, even though the keys are identical.
    for (int half = 0; half < 2; ++half) {
        body += "<control function='throttle'>";
        for (int i = 0; i < 40; ++i)
            body += "<key>a</key>";
        body += "</control>";
    }
    Map map;
    read(map, doc(body));
    ASSERT_EQ(map.count(), 80);
    Map back;
    // The writer has to split the run over several elements. In a single one the reader would stop
    // at 64 and lose 16 bindings.
    read(back, written(map));
    EXPECT_EQ(back.count(), 80);

    // Exactly as many as one element holds stay in one.
    Map full;
    // The boundary case: a run of exactly the cap must not start a second element. Identical
    // entries are kept, not merged.
    for (int i = 0; i < IMAP_CONTROLSET_MAX_BINDINGS; ++i)
        keymapInsert(full.m, entry(IMAP_ASX_THROTTLE, 0, KEYMAP_KEYPRESS, {key("a")}));
    const std::string text = written(full);
    size_t elements = 0;
    // The space after the name keeps the root element, <controlset, out of the count.
    for (size_t at = text.find("<control "); at != std::string::npos; at = text.find("<control ", at + 1))
        ++elements;
    EXPECT_EQ(elements, 1u) << text;
}

TEST(ControlSetWrite, UnknownFunctionsDropOnReading)
{
    Map map;
    // 123456 is no known function, so whatever is written for it must yield no binding when read
    // back.
    keymapInsert(map.m, entry(123456, 0, KEYMAP_KEYPRESS, {key("a")}));
    Map back;
    read(back, written(map));
    EXPECT_EQ(back.count(), 0);
}

TEST(ControlSetWrite, HandleReadAndWrite)
{
    Map map;
    keymapInsert(map.m, entry(IMAP_ASX_THROTTLE, 0, KEYMAP_KEYPRESS, {key("a")}));
    // With -1 as the handle both calls are expected to return 0, and reading leaves the map empty.
    EXPECT_EQ(imapWriteControlSet(map.m, -1), 0);
    Map back;
    EXPECT_EQ(imapReadControlSet(back.m, -1), 0);
    EXPECT_EQ(back.count(), 0);
}

} // namespace
