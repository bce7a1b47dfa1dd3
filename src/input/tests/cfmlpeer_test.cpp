// Control sets and calibration files against the independent Python peer
// (tests/peers/cfml_peer.py): our writer's layout checked by it, its files read by us.
#include "core/appdirs.h"
#include "core/fs.h"
#include "input/calibration.h"
#include "input/controlset.h"
#include "input/iac.h"
#include "input/imapname.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Returns all that the peer prints. Lines longer than the buffer arrive in pieces and are joined
// again; the exit status is not used, since the tests compare the text.
std::string run(const std::string& args)
{
    std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/cfml_peer.py " + args;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return "popen failed";
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

uint32_t key(const char* name)
{
    ImapControlDescription d{0, IMAP_DEVICE_KEYBOARD, 0, 0};
    uint32_t code = 0;
    // The codec takes a writable buffer and its size with the terminator, so the name is copied
    // into a string first.
    std::string t = name;
    imapControlNameCodec(0, &code, t.data(), t.size() + 1, &d);
    return code;
}

class CfmlPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("cfmlpeer_test_" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(CfmlPeer, WriterLayoutAsThePeerReadsIt)
{
    keymap* map = keymapCreate();
    // What a, b and c mean depends on the type: rate and delta type for a key delta; percent,
    // release percent and the release flag for a key absolute. Other types ignore them. For an
    // axis, the second element of keys holds flag bits, not a key.
    auto add = [&](const char* function, int32_t id, int32_t type, std::vector<uint32_t> keys, float a = 0,
                   float b = 0, int32_t c = 0) {
        keymapEntry e{};
        e.functionCode = imapFunctionByName(function);
        e.id = id;
        e.keymapType = type;
        e.numKeys = int32_t(keys.size());
        for (size_t i = 0; i < keys.size(); ++i)
            e.keys[i] = keys[i];
        if (type == KEYMAP_KEYDELTA) {
            e.rate = a;
            e.deltaType = c;
        } else if (type == KEYMAP_KEYABSOLUTE) {
            e.percent = a;
            e.releasePercent = b;
            e.onrelease = c;
        }
        keymapInsert(map, e);
    };
    add("fpforward", 0, KEYMAP_KEYPRESS, {key("w")});
    // Joystick buttons count from 0 in the code but from 1 in the file, so offset 4 is expected as
    // joybutton:5.
    add("fpforward", 3, KEYMAP_KEYPRESS, {key("leftshift"), IAC_JOYSTICK_BUTTON_BEGIN + 0x1000000u + 4u});
    // As a signed number 0x80000000 is the lowest id, so this binding sorts ahead of id 0. The
    // file shows the bit as edit=0 and writes no index for it.
    add("fpforward", int32_t(0x80000000u), KEYMAP_KEYPRESS, {IAC_MOUSEBUTTON1 + 2u});
    // Each 0x1000000 is one stick, counted from 1 in the file: 0x3000000 gives stick=4. Flags 3 |
    // 4 come out as halfaxis=- and invert=1, and 1 | 8 on the next line as halfaxis=+ and
    // emulatejoystick=1.
    add("fpwalk", 0, KEYMAP_AXIS, {IAC_JOYSTICK_AXIS_BEGIN + 0x3000000u + 5u, 3u | 4u});
    add("fpwalk", 1, KEYMAP_AXIS, {IAC_MOUSEX + 1u, 1u | 8u});
    // Fractions are written as percentages with two decimals: 0.1 becomes 10.00 and -0.125 becomes
    // -12.50.
    add("fpwalk", 2, KEYMAP_KEYDELTA, {key("q")}, 0.1f, 0, IMAP_DELTA_PER_SECOND);
    add("fpwalk", int32_t(0x80000001u), KEYMAP_KEYDELTA, {key("e"), key("r")}, -0.125f, 0, IMAP_DELTA_PER_PRESS);
    add("fpwalk", 5, KEYMAP_KEYABSOLUTE, {key("t")}, 0.25f, 0.5f, 1);
    const fs::path file = root / "out.cfml";
    {
        std::vector<char> text = imapControlSetText(map);
        // The temporary stream closes at the end of this statement, so the whole file is written
        // before the peer opens it.
        std::ofstream(file, std::ios::binary).write(text.data(), std::streamsize(text.size()));
    }
    keymapFree(map);
    EXPECT_EQ(run("check " + file.string()),
              "fpforward|mousebutton|edit=0|3|\n" // map order: function, type, id
              "fpforward|key||w|\n"
              "fpforward|combo|index=3||key:leftshift+joybutton:5\n"
              "fpwalk|joyaxis|halfaxis=-,invert=1,stick=4|rz|\n"
              "fpwalk|mouseaxis|emulatejoystick=1,halfaxis=+,index=1|y|\n"
              "fpwalk|keydelta|edit=0,per=keypress,value=-12.50||key:e+key:r\n"
              "fpwalk|keydelta|index=2,per=sec,value=10.00||key:q\n"
              "fpwalk|keyabsolute|index=5,onrelease=50.00,value=25.00||key:t\n");
}

TEST_F(CfmlPeer, PeerFilesRead)
{
    // The peer prints nothing when it succeeds, so any output, including a failed start, ends the
    // test here and shows the text.
    ASSERT_EQ(run("gen " + root.string()), "");
    std::ifstream in(root / "sample.cfml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    keymap* map = keymapCreate();
    imapReadControlSetMemory(map, {}, text.data(), text.size());
    std::vector<std::string> got;
    for (int i = 0; i < keymapCount(map); ++i) {
        const keymapEntry& e = *keymapAt(map, i);
        char line[256];
        // One line per binding: function, type, id, key count, three keys in hexadecimal, then the
        // values. The type decides whether rate or percent is printed, and whether the last column
        // is the delta type or the release flag.
        snprintf(line, sizeof line, "%s %d %d %d %x %x %x %g %g %d", vy7FunctionControlName(e.functionCode), e.keymapType,
                 e.id, e.numKeys, e.keys[0], e.keys[1], e.keys[2],
                 e.keymapType == KEYMAP_KEYDELTA ? double(e.rate) : double(e.percent), double(e.releasePercent),
                 e.keymapType == KEYMAP_KEYDELTA ? e.deltaType : e.onrelease);
        got.push_back(line);
    }
    keymapFree(map);
    char expect[8][128];
    snprintf(expect[0], 128, "fpforward 1 0 1 %x 0 0 0 0 0", key("a"));
    snprintf(expect[1], 128, "fpbackward 1 7 2 %x %x 0 0 0 0", key("leftshift"), key("s"));
    // -2147483648 is 0x80000000 as a signed id, the form an edit="0" binding takes.
    snprintf(expect[2], 128, "fpcrouch 3 -2147483648 1 %x 0 0 -0.125 0 2", key("c"));
    snprintf(expect[3], 128, "fpprone 4 2 1 %x 0 0 0.75 0 1", IAC_JOYSTICK_POV_BEGIN + 0x1000000u + 16u + 5u);
    snprintf(expect[4], 128, "fpwalk 1 0 1 %x 0 0 0 0 0", IAC_MOUSE_WHEEL_DOWN);
    // An axis counts as one key, though the second slot is filled: it holds the flags, here 1 for
    // the positive half and 4 for inverted.
    snprintf(expect[5], 128, "fpwalk 2 0 1 %x %x 0 0 0 0", IAC_JOYSTICK_AXIS_BEGIN + 0x3000000u + 5u, 1u | 4u);
    snprintf(expect[6], 128, "fpwalk 2 1 1 %x %x 0 0 0 0", IAC_MOUSEX + 1u, 8u);
    std::vector<std::string> want(expect, expect + 7);
    // Both lists are sorted as text, so this test checks which bindings were read, not their order
    // in the map.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    std::ifstream cin(root / "sample.calib", std::ios::binary);
    std::string calib((std::istreambuf_iterator<char>(cin)), std::istreambuf_iterator<char>());
    // Opened as binary and passed with its length, so the parser sees the very bytes the peer
    // wrote.
    calibrationSet* set = imapParseCalibration(calib.data(), calib.size());
    ASSERT_TRUE(set);
    EXPECT_FLOAT_EQ(set->mouseXScale, 1.75f);
    EXPECT_FLOAT_EQ(set->aimScale1, 0.5f);
    EXPECT_FLOAT_EQ(set->mouseYScale, 1.25f); // the empty line stops before "0,9"
    EXPECT_FLOAT_EQ(set->aimScale2, 0.6f);
    ASSERT_EQ(set->controls.size(), 1u);
    EXPECT_EQ(set->controls.front().code, 0x81000003u);
    EXPECT_FLOAT_EQ(set->controls.front().high, 0.95f);
    imapFreeCalibration(set);
}

} // namespace
