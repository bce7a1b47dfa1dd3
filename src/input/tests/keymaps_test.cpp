// Key-map presets: the presets list read through the file layer, the choice by saved
// preference or by the devices present, simplified-control levels, and hostile documents.
#include "core/appdirs.h"
#include "core/fs.h"
#include "input/keymaps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets a data folder of its own under the system temp folder, with appDataDir pointed
// there, so the loader reads the presets.xml that write() puts down.
class Presets : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("presets_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "cfml");
        // appDataDir is a global that outlives the test, so TearDown puts the old value back.
        savedData = appDataDir;
        appDataDir = (root / "data").string();
        fsSetMode(0);
    }
    void TearDown() override
    {
        appDataDir = savedData;
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // imapLoadPresets reads it; a second call replaces the first list.
    void write(const std::string& text) { std::ofstream(root / "data" / "cfml" / "presets.xml") << text; }

    fs::path root;
    std::string savedData;
};

// No input devices are set up in these tests: only presets needing none are present.
TEST_F(Presets, DevicesPickTheFirstPresentPreset)
{
    // Covers a category name in capitals, an unknown group, a category nested in another element
    // and a preset outside any category.
    write("<?xml version='1.0'?><presets>"
          "<category name='TANK'><preset path='tank_joy.cfml' requires='joystick' name='stick'/>"
          "<preset path='tank_kb.cfml' requires='Keyboard' ez='2'/>"
          "<preset path='tank_any.cfml' ez='1' name='plain'/></category>"
          "<category name='nosuchgroup'><preset path='lost.cfml'/></category>"
          "<wrapper><category name='air'><preset path='air.cfml' ez='3'/></category></wrapper>"
          "<preset path='outside.cfml'/></presets>");
    imapLoadPresets();
    const keymapGroup* tank = imapGetKeymapGroup(3);
    ASSERT_TRUE(tank);
    ASSERT_EQ(tank->presets.size(), 3u);
    EXPECT_EQ(tank->presets[0].required, IMAP_REQUIRES_JOYSTICK);
    EXPECT_EQ(tank->presets[0].name, "tank.stick");
    EXPECT_EQ(tank->presets[1].required, IMAP_REQUIRES_KEYBOARD);
    EXPECT_EQ(tank->presets[1].name, "tank");
    // With no devices the joystick and keyboard presets are passed over, so index 2 is the first
    // one present.
    EXPECT_EQ(tank->selected, 2);
    EXPECT_EQ(imapGroupDefaultPath(3), "cfml/tank_any.cfml");
    EXPECT_EQ(imapGetKeymapGroup(2)->presets.size(), 1u);
    EXPECT_TRUE(imapGetKeymapGroup(0)->presets.empty());
    EXPECT_EQ(imapGetKeymapGroup(9), nullptr);
    EXPECT_EQ(imapGroupDefaultPath(0), "");

    // Levels: smallest ez not below the level; unchanged or none gives false.
    EXPECT_FALSE(imapSelectPresetForLevel(3, 0));
    // Level 2 takes index 1 (ez 2) although its keyboard is absent; level 0 before it lands on ez
    // 1, index 2, which was already selected.
    EXPECT_TRUE(imapSelectPresetForLevel(3, 2));
    EXPECT_EQ(tank->selected, 1);
    EXPECT_FALSE(imapSelectPresetForLevel(3, 2));
    EXPECT_FALSE(imapSelectPresetForLevel(3, 4));
    EXPECT_FALSE(imapSelectPresetForLevel(0, 1));

    EXPECT_FALSE(imapSetKeymapPreset(9, 0));
    EXPECT_FALSE(imapSetKeymapPreset(3, 7));
    EXPECT_EQ(tank->selected, 1);
}

TEST_F(Presets, ALoadForgetsTheSelectionOfTheListBefore)
{
    write("<presets><category name='tank'><preset path='a.cfml'/><preset path='b.cfml'/>"
          "<preset path='c.cfml' ez='1'/></category></presets>");
    imapLoadPresets();
    ASSERT_TRUE(imapSelectPresetForLevel(3, 1));
    // Index 2 does not exist in the one-preset list loaded next, so keeping it would read past the
    // end.
    ASSERT_EQ(imapGetKeymapGroup(3)->selected, 2);
    // None of the new list's presets is present: the first is chosen, never the old index.
    write("<presets><category name='tank'><preset path='joy.cfml' requires='joystick'/></category></presets>");
    imapLoadPresets();
    ASSERT_EQ(imapGetKeymapGroup(3)->presets.size(), 1u);
    EXPECT_EQ(imapGetKeymapGroup(3)->selected, 0);
    EXPECT_EQ(imapGroupDefaultPath(3), "cfml/joy.cfml");
}

TEST_F(Presets, MissingOrHostileListsLeaveGroupsEmpty)
{
    // No presets.xml has been written here, yet each group must still be returned, only empty.
    imapLoadPresets();
    for (int g = 0; g < IMAP_GROUPS; ++g)
        EXPECT_TRUE(imapGetKeymapGroup(g)->presets.empty());
    write("<?xml version='1.0'?><!DOCTYPE p [<!ENTITY x SYSTEM 'file:///etc/passwd'>]>"
          "<presets><category name='tank'><preset path='&x;'/></category></presets>");
    imapLoadPresets();
    ASSERT_EQ(imapGetKeymapGroup(3)->presets.size(), 1u);
    // The preset itself is kept; "root" would show up in its path if the entity had been replaced
    // by the contents of the passwd file.
    EXPECT_EQ(imapGetKeymapGroup(3)->presets[0].path.find("root"), std::string::npos);
}

} // namespace
