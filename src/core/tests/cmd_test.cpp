#include "core/appdirs.h"
#include "core/cmd.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
void clearSwitches()
{
    for (const CmdSwitch* s = cmdSwitchTable; s->name; ++s) {
        switch (s->kind) {
        case CMD_TEXT: memset(s->target, 0, s->maximum); break;
        case CMD_WIDE: memset(s->target, 0, s->maximum * sizeof(char16_t)); break;
        case CMD_FLOAT: *static_cast<float*>(s->target) = 0; break;
        case CMD_DOUBLE: *static_cast<double*>(s->target) = 0; break;
        default: *static_cast<int*>(s->target) = 0; break;
        }
    }
    fsSetLooseDataDir("");
}

std::string parse(const char* line)
{
    clearSwitches();
    CaptureStderr();
    cmdParseText(line);
    return GetCapturedStderr();
}
} // namespace

TEST(Cmd, TableHas44SwitchesInOrder)
{
    int n = 0;
    while (cmdSwitchTable[n].name)
        ++n;
    EXPECT_EQ(n, 44);
    EXPECT_STREQ(cmdSwitchTable[0].name, "width");
    EXPECT_STREQ(cmdSwitchTable[43].name, "datadir");
    EXPECT_EQ(cmdSwitchTable[43].kind, CMD_WIDE);
    EXPECT_EQ(cmdSwitchTable[43].maximum, 261u);
}

TEST(Cmd, KindsNumbersAndStops)
{
    struct Row {
        const char* line;
        int* var;
        int expected;
    } rows[] = {
        {"VY7 -window 1 -logfps -serverip 10.0.0.1", &cmdWindow, 1},
        {"VY7 -window 1 -logfps -serverip 10.0.0.1", &cmdLogFps, 1},
        {"VY7 -width 0x400", &cmdWidth, 1024},
        {"VY7 -width 010", &cmdWidth, 8},
        {"VY7 -width 1280", &cmdWidth, 1280},
        {"VY7 -width 12abc", &cmdWidth, 12},
        {"VY7 -width abc", &cmdWidth, 0},
        {"VY7 -WINDOW TRUE", &cmdWindow, 1},
        {"VY7 -window false", &cmdWindow, 0},
        {"VY7 -window yes", &cmdWindow, 0},       // invalid boolean: unchanged
        {"VY7 -logfps 1 -window 1", &cmdLogFps, 1},
        {"VY7 -logfps 1 -window 1", &cmdWindow, 0}, // "1" isn't a switch: parsing ends
        {"VY7 -bogus 5 -height 600", &cmdHeight, 600},
        {"VY7 -fullscreen 1", &cmdFullscreen, 1},
        {"\"/opt/my games/VY7\" -height 480", &cmdHeight, 480},
        {"\"/opt/my games/VY7 -height 480", &cmdHeight, 0}, // no closing quote
        {"VY7 height 480", &cmdHeight, 0},
        {"VY7 -side", &cmdSide, 0},
        {"VY7 -steamlogin -one 1", &cmdSteamLogin, 1},
        {"VY7 -steamlogin -one 1", &cmdOne, 1},
        {"VY7 -bpp\t32", &cmdBpp, 32},
        {"VY7\t-bpp\t32", &cmdBpp, 0}, // the program name ends at a space only
    };
    for (const Row& r : rows) {
        parse(r.line);
        EXPECT_EQ(*r.var, r.expected) << r.line;
    }
}

TEST(Cmd, TextValuesAndLogLines)
{
    std::string err = parse("VY7 -window 1 -logfps -serverip 10.0.0.1 -SERVEROTP 12345");
    EXPECT_STREQ(cmdServerIp, "10.0.0.1");
    EXPECT_STREQ(cmdServerOtp, "12345");

    err = parse("VY7 -Bogus Value -arena abc");
    EXPECT_NE(err.find("Unknown Command Line switch:\n '-bogus', 'value'\n"), std::string::npos) << err;
    EXPECT_STREQ(cmdArena, "abc");

    err = parse("VY7 -log maybe");
    EXPECT_NE(err.find("Invalid boolean switch '-log', 'maybe'"), std::string::npos) << err;

    // A path with spaces splits: the first part is the value, the next ends the parse.
    parse("VY7 -ticket /tmp/My Ticket.txt -window 1");
    EXPECT_STREQ(cmdTicket, "/tmp/My");
    EXPECT_EQ(cmdWindow, 0);
}

TEST(Cmd, PathsKeepTheirCaseOtherValuesDont)
{
    parse("VY7 -TICKET /Home/Ticket.TXT -bypass R12 -DataDir /Data/Loose");
    EXPECT_STREQ(cmdTicket, "/Home/Ticket.TXT");
    EXPECT_STREQ(cmdBypass, "r12");
    EXPECT_EQ(std::u16string(cmdDataDir), u"/Data/Loose");
}

TEST(Cmd, OverlongValuesAndBadPortsAreRefused)
{
    std::string eight(7, 'a');
    std::string nine(8, 'a');
    parse(("VY7 -arena " + eight).c_str());
    EXPECT_EQ(std::string(cmdArena), eight);
    std::string err = parse(("VY7 -arena " + nine + " -width 5").c_str());
    EXPECT_STREQ(cmdArena, "");
    EXPECT_NE(err.find("refused"), std::string::npos);
    EXPECT_EQ(cmdWidth, 5); // parsing goes on

    std::string longDir(261, 'd');
    parse(("VY7 -datadir /" + longDir).c_str());
    EXPECT_NE(std::u16string(cmdDataDir), u"/" + std::u16string(longDir.begin(), longDir.end()));

    struct Row {
        const char* port;
        const char* stored;
    } ports[] = {{"27015", "27015"}, {"1", "1"}, {"65535", "65535"}, {"0", ""}, {"65536", ""},
                 {"-5", ""},        {"80x", ""}, {"0x50", ""},       {"999999", ""}};
    for (const Row& r : ports) {
        parse((std::string("VY7 -serverport ") + r.port).c_str());
        EXPECT_STREQ(cmdServerPort, r.stored) << r.port;
    }
}

TEST(Cmd, TwoPassesGiveTheSameResultAndDataDirDefaults)
{
    appDataDir = "/install/data";
    clearSwitches();
    const char* line = "VY7 -data 1 -width 800 -serverip 1.2.3.4";
    cmdParseText(line);
    EXPECT_EQ(fsGetLooseDataDir(), ""); // "data" is read after the defaults on the first pass
    EXPECT_EQ(std::u16string(cmdDataDir), u"/install/data");
    cmdParseText(line);
    EXPECT_EQ(cmdWidth, 800);
    EXPECT_STREQ(cmdServerIp, "1.2.3.4");
    EXPECT_EQ(fsGetLooseDataDir(), "/install/data");

    clearSwitches();
    cmdParseText("VY7 -data 1 -datadir /loose/");
    cmdParseText("VY7 -data 1 -datadir /loose/");
    EXPECT_EQ(fsGetLooseDataDir(), "/loose"); // one trailing separator dropped
    fsSetLooseDataDir("");
}

TEST(CmdDeathTest, EqualsSignIsFatal)
{
    EXPECT_EXIT(
        {
            clearSwitches();
            cmdParseText("VY7 -window 1 -width=800");
        },
        testing::ExitedWithCode(255), "Invalid argument\\.");
    EXPECT_EXIT(cmdParseText("VY7 -a=b"), testing::ExitedWithCode(255), "Invalid argument\\.");
}
