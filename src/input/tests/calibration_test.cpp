// Calibration files: which lines set which scales, where reading stops, and what is written,
// through the user folder and under a comma-decimal locale.
#include "../../../tests/fakes/comma_locale.h"
#include "core/appdirs.h"
#include "core/fs.h"
#include "input/calibration.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// One calibration text with the scales and the number of controls expected after reading it. The
// "empty" row shows the defaults: 1.5 for the mouse scales and 0.9 for the aim scales.
struct Case {
    const char* name;
    const char* text;
    float mouseX, mouseY, aim1, aim2;
    size_t controls;
};

class CalibrationRead : public ::testing::TestWithParam<Case> {};

TEST_P(CalibrationRead, Scales)
{
    const Case& c = GetParam();
    // The deleter frees the set even when the assertion below leaves the test early.
    std::unique_ptr<calibrationSet, void (*)(calibrationSet*)> set(imapParseCalibration(c.text, strlen(c.text)),
                                                                   imapFreeCalibration);
    ASSERT_TRUE(set);
    EXPECT_FLOAT_EQ(set->mouseXScale, c.mouseX);
    EXPECT_FLOAT_EQ(set->mouseYScale, c.mouseY);
    EXPECT_FLOAT_EQ(set->aimScale1, c.aim1);
    EXPECT_FLOAT_EQ(set->aimScale2, c.aim2);
    EXPECT_EQ(set->controls.size(), c.controls);
}

// Each stopping row puts a line that would change a scale after the bad one, or makes the bad line
// itself carry the change, so reading on would show. In "nonFiniteStops" the scales stay at 2, not
// 3. In "controlThenShortStops" the short control line still adds its control, hence 2, but the
// "0,4" after it has no effect. In the last row, "0,2,5" reads as code 0 with value 2; the 5
// leaves the aim scales at 0.9.
INSTANTIATE_TEST_SUITE_P(
    Lines, CalibrationRead,
    ::testing::Values(Case{"empty", "", 1.5f, 1.5f, 0.9f, 0.9f, 0},
                      Case{"stopsAtEmptyLine", "0x80000000,2.0\n\n0x80000001,3.0,0.2\n", 2.0f, 1.5f, 0.9f, 0.9f, 0},
                      Case{"codeZeroSetsBoth", "# comment\n0,2.5\n", 2.5f, 2.5f, 0.9f, 0.9f, 0},
                      Case{"aimScales", "0x80000000,1.0,0.5\n0x80000001,1.25,0.75\n", 1.0f, 1.25f, 0.5f, 0.75f, 0},
                      Case{"controlThenShortStops", "0x81000000,0.1,0.4,0.6,0.9\n0x81000001,0.1,0.2\n0,4\n", 1.5f,
                           1.5f, 0.9f, 0.9f, 2},
                      Case{"badNumberStops", "0x80000000,abc\n0,4\n", 1.5f, 1.5f, 0.9f, 0.9f, 0},
                      Case{"nonFiniteStops", "0,2\n0,inf\n0,3\n", 2.0f, 2.0f, 0.9f, 0.9f, 0},
                      Case{"trailingTextStops", "0,2\n0,3x\n", 2.0f, 2.0f, 0.9f, 0.9f, 0},
                      Case{"commaLocaleTextIsNotANumber", "0,2,5\n", 2.0f, 2.0f, 0.9f, 0.9f, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CalibrationFile, ControlsReadWithDefaultsAndNewestFirst)
{
    const char text[] = "0x81000000,0.1,0.4,0.6,0.9\n0x81000001,0.2,0.5,0.5,1\n";
    // The length leaves out the literal's terminator, so the parser gets just the file's text.
    calibrationSet* set = imapParseCalibration(text, sizeof text - 1);
    ASSERT_EQ(set->controls.size(), 2u);
    // The parser puts each control at the front, so the second line's code comes first and the
    // first line's values are at the back.
    EXPECT_EQ(set->controls.front().code, 0x81000001u);
    EXPECT_FLOAT_EQ(set->controls.back().bendX, 0.4f);
    EXPECT_FLOAT_EQ(set->controls.back().high, 0.9f);
    imapFreeCalibration(set);
}

TEST(CalibrationFile, WritingAndReadingKeepTheControlOrder)
{
    calibrationSet set;
    // The 0.25 keeps these controls different from the default 0, 0.5, 0.5, 1, which the writer
    // leaves out.
    for (uint32_t code : {0x81000003u, 0x81000002u, 0x81000001u})
        set.controls.push_back({code, 0.25f, 0.5f, 0.5f, 1.0f});
    // Reading reverses the order of the lines, so the writer has to put the list's last control
    // first for the order to survive a round trip.
    const std::string text = imapCalibrationText(&set);
    calibrationSet* back = imapParseCalibration(text.data(), text.size());
    ASSERT_EQ(back->controls.size(), 3u);
    auto a = set.controls.begin();
    for (const controlCalibration& c : back->controls)
        EXPECT_EQ(c.code, (a++)->code);
    // A second round gives the same file.
    EXPECT_EQ(imapCalibrationText(back), text);
    imapFreeCalibration(back);
}

TEST(CalibrationFile, SavedAndReadBackThroughTheUserFolder)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path root = fs::temp_directory_path() / ("calib_test_" + std::to_string(getpid()));
    fs::create_directories(root / "cfml");
    const std::string savedUser = appUserDir;
    appUserDir = root.string();

    calibrationSet set;
    set.mouseXScale = 2.0f;
    set.aimScale1 = 0.5f;
    set.controls.push_front({0x81000002u, 0.0f, 0.5f, 0.5f, 1.0f}); // default: not written
    set.controls.push_front({0x81000001u, 0.125f, 0.25f, 0.75f, 0.875f});
    // Falls back to "C" where no comma-decimal locale can be set; the name is printed if the text
    // comparison fails.
    const char* locale = commaLocale() && setlocale(LC_ALL, commaLocale()) ? commaLocale() : "C";
    // Saving and reading both run under that locale. Commas separate the fields, so a scale
    // written as "2,000000" would read back as two values.
    imapSaveCalibration(&set, "cfml/global.calib");
    calibrationSet* back = imapReadCalibration("cfml/global.calib");
    // This file does not exist: the reader is expected to answer with a set of defaults, not null.
    calibrationSet* missing = imapReadCalibration("cfml/none.calib");
    setlocale(LC_ALL, "C");

    // The x line carries the first aim scale and the y line the second. The control with default
    // values has no line, so one control comes back below.
    EXPECT_EQ(imapCalibrationText(&set), "0x80000000,2.000000,0.500000\n0x80000001,1.500000,0.900000\n"
                                         "0x81000001,0.125000,0.250000,0.750000,0.875000\n")
        << locale;
    ASSERT_TRUE(back);
    EXPECT_FLOAT_EQ(back->mouseXScale, 2.0f);
    EXPECT_FLOAT_EQ(back->aimScale1, 0.5f);
    EXPECT_FLOAT_EQ(back->aimScale2, 0.9f); // the x line sets both aim scales, the y line then the second
    ASSERT_EQ(back->controls.size(), 1u);
    EXPECT_FLOAT_EQ(back->controls.front().high, 0.875f);
    ASSERT_TRUE(missing);
    EXPECT_FLOAT_EQ(missing->mouseXScale, 1.5f);
    imapFreeCalibration(back);
    imapFreeCalibration(missing);
    appUserDir = savedUser;
    fs::remove_all(root);
}

} // namespace
