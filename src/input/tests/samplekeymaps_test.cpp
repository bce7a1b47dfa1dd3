// The sample key maps (tools/gen_keymaps.py) as the client reads them: keys on axis functions
// are bound the way the key mapper binds them, so the vehicle's pedals, levers, steering and
// stick move by keyboard.
#include "input/controlset.h"
#include "input/imapname.h"
#include "input/keymapedit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The control sets are generated anew for each test by the script itself, so the tests check the
// generator and the client's reader together rather than stored copies.
class SampleKeymaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps parallel runs apart. A directory left by an earlier process with
        // the same id is removed first, so no stale file can pass for a fresh one.
        root = fs::temp_directory_path() / ("samplekeymaps_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        const std::string cmd =
            std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/gen_keymaps.py " + root.string() + " 2>&1";
        // Standard error is merged into the pipe and all of it is read before pclose, so the
        // script can't block on a full pipe and a failing exit status is reported with the
        // script's own messages.
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            output += buf;
        ASSERT_EQ(pclose(p), 0) << output;
    }
    void TearDown() override { fs::remove_all(root); }

    // The bindings of one generated control set, by function name.
    std::multimap<std::string, keymapEntry> read(const char* file)
    {
        // A file that can't be opened gives empty text here and no error, so callers have to check
        // for the bindings they expect.
        std::ifstream in(root / "cfml" / file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        keymap* map = keymapCreate();
        imapReadControlSetMemory(map, {}, text.data(), text.size());
        // A multimap, because one function may have several keys, as steering has on a and d. The
        // entries are copied by value, so they outlive the key map freed below.
        std::multimap<std::string, keymapEntry> out;
        for (int i = 0; i < keymapCount(map); ++i)
            out.emplace(vy7FunctionControlName(keymapAt(map, i)->functionCode), *keymapAt(map, i));
        keymapFree(map);
        return out;
    }

    fs::path root;
    std::string output;
};

uint32_t key(const char* name) { return imapParseControlName(name); }

const char* const kFiles[] = {"default_general.cfml", "default_views.cfml", "default_air_joystick.cfml",
                              "default_air.cfml",     "default_tank.cfml",  "default_truck.cfml",
                              "default_atgun.cfml",   "default_infantry.cfml", "default_sea.cfml",
                              "default_ez.cfml"};

TEST_F(SampleKeymaps, KeysOnAxesAreBoundAsTheKeyMapperBindsThem)
{
    int keyed = 0;
    for (const char* file : kFiles) {
        const auto map = read(file);
        EXPECT_FALSE(map.empty()) << file;
        for (const auto& [name, e] : map) {
            const int32_t f = e.functionCode;
            // Only keys on functions of value kind 1 matter here. Axis bindings and functions of
            // other kinds are passed over, and keyed counts what is left.
            if (imapFunctionValueKind(f) != 1 || e.keymapType == KEYMAP_AXIS)
                continue;
            SCOPED_TRACE(std::string(file) + ": " + name);
            ++keyed;
            // A key press binding would hand the axis 1 and 0: a lever barely moved.
            EXPECT_EQ(e.keymapType, imapBindingType(f, 1));
            // Two keys can drive one axis to opposite ends, so the id may be the index for 1 or
            // for 2.
            EXPECT_TRUE(e.id == imapBindingIndex(f, 1) || e.id == imapBindingIndex(f, 2)) << e.id;
            EXPECT_EQ(e.numKeys, 1);
            const int32_t bits = imapFunctionControlBits(f);
            if (e.keymapType == KEYMAP_KEYABSOLUTE && (bits & 8)) {
                // Self-centring: back to the rest position on release.
                EXPECT_EQ(e.onrelease & 1, 1);
                // The bit of value 2 chooses the rest position: with it the control returns to 0,
                // without it to the middle at 0.5.
                EXPECT_FLOAT_EQ(e.releasePercent, (bits & 2) ? 0.0f : 0.5f);
            }
        }
    }
    // Without this floor the test would pass with no binding checked if the filter above skipped
    // them all.
    EXPECT_GE(keyed, 16);
}

TEST_F(SampleKeymaps, GroundVehiclesDriveAndAircraftFlyByKeys)
{
    struct Want {
        const char* file;
        const char* function;
        const char* key;
        int32_t type;
        float position; // keyabsolute: where the key holds it; keydelta: the step
    };
    // Paired rows give both ends of an axis: steering is held at 0 by a and at 1 by d. A delta row
    // gives a signed step instead, so equals moves the throttle by 0.1 and minus by -0.1.
    const Want rows[] = {
        {"default_tank.cfml", "gas", "w", KEYMAP_KEYABSOLUTE, 1},
        {"default_tank.cfml", "bothbrake", "s", KEYMAP_KEYABSOLUTE, 1},
        {"default_tank.cfml", "lefttrackclutch", "a", KEYMAP_KEYABSOLUTE, 1},
        {"default_tank.cfml", "righttrackclutch", "d", KEYMAP_KEYABSOLUTE, 1},
        {"default_truck.cfml", "gas", "w", KEYMAP_KEYABSOLUTE, 1},
        {"default_truck.cfml", "bothbrake", "s", KEYMAP_KEYABSOLUTE, 1},
        {"default_truck.cfml", "steering", "a", KEYMAP_KEYABSOLUTE, 0},
        {"default_truck.cfml", "steering", "d", KEYMAP_KEYABSOLUTE, 1},
        {"default_air.cfml", "throttle", "equals", KEYMAP_KEYDELTA, 0.1f},
        {"default_air.cfml", "throttle", "minus", KEYMAP_KEYDELTA, -0.1f},
        {"default_air.cfml", "elevator", "up", KEYMAP_KEYABSOLUTE, 0},
        {"default_air.cfml", "elevator", "down", KEYMAP_KEYABSOLUTE, 1},
        {"default_air.cfml", "aileron", "left", KEYMAP_KEYABSOLUTE, 0},
        {"default_air.cfml", "aileron", "right", KEYMAP_KEYABSOLUTE, 1},
        {"default_air.cfml", "rudder", "z", KEYMAP_KEYABSOLUTE, 0},
        {"default_air.cfml", "rudder", "x", KEYMAP_KEYABSOLUTE, 1},
        {"default_air.cfml", "flapcontrol", "f", KEYMAP_KEYABSOLUTE, 1},
        {"default_air.cfml", "flapcontrol", "v", KEYMAP_KEYABSOLUTE, 0},
        {"default_air.cfml", "bothbrake", "b", KEYMAP_KEYABSOLUTE, 1},
        {"default_air.cfml", "elevtrim", "home", KEYMAP_KEYDELTA, -0.01f},
        {"default_air.cfml", "elevtrim", "end", KEYMAP_KEYDELTA, 0.01f},
        {"default_air.cfml", "ruddertrim", "insert", KEYMAP_KEYDELTA, -0.01f},
        {"default_air.cfml", "ruddertrim", "pageup", KEYMAP_KEYDELTA, 0.01f},
        {"default_air.cfml", "ailerontrim", "delete", KEYMAP_KEYDELTA, -0.01f},
        {"default_air.cfml", "ailerontrim", "pagedown", KEYMAP_KEYDELTA, 0.01f},
        {"default_air_joystick.cfml", "elevtrim", "end", KEYMAP_KEYDELTA, 0.01f},
        {"default_air_joystick.cfml", "throttle", "equals", KEYMAP_KEYDELTA, 0.1f},
        {"default_sea.cfml", "throttle", "w", KEYMAP_KEYDELTA, 0.1f},
        {"default_atgun.cfml", "atgunleftright", "a", KEYMAP_KEYABSOLUTE, 0},
        {"default_atgun.cfml", "atgunforwardbackwards", "w", KEYMAP_KEYABSOLUTE, 1},
    };
    for (const Want& w : rows) {
        SCOPED_TRACE(std::string(w.file) + ": " + w.function + " on " + w.key);
        const auto map = read(w.file);
        // Only the first key of a binding is compared, and the last match wins. The pointer leads
        // into map, so it is valid only within this pass of the loop.
        const keymapEntry* found = nullptr;
        auto [from, to] = map.equal_range(w.function);
        for (auto it = from; it != to; ++it)
            if (it->second.numKeys > 0 && it->second.keys[0] == key(w.key))
                found = &it->second;
        // Fatal, since the lines below dereference found; a missing binding ends the test and
        // leaves the later rows unchecked.
        ASSERT_TRUE(found);
        EXPECT_EQ(found->keymapType, w.type);
        if (w.type == KEYMAP_KEYDELTA) {
            EXPECT_FLOAT_EQ(found->rate, w.position);
            EXPECT_EQ(found->deltaType, IMAP_DELTA_PER_PRESS);
        } else {
            EXPECT_FLOAT_EQ(found->percent, w.position);
        }
    }
    // The stick keys centre the stick again when let go, the brakes come off; the flaps stay where
    // the keys put them.
    for (const auto& [name, e] : read("default_air.cfml"))
        if (e.keymapType == KEYMAP_KEYABSOLUTE && name != "flapcontrol") {
            EXPECT_EQ(e.onrelease & 1, 1) << name;
            // The brake rests at 0 and the other key-held controls of this set at 0.5, so a new
            // one with another rest position needs its own exception here.
            EXPECT_FLOAT_EQ(e.releasePercent, name == "bothbrake" ? 0.0f : 0.5f) << name;
        }
}

} // namespace
