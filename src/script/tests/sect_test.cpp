// Sectioned data-table files: line splitting, comments, tokens, defaults, dispatch and failures.
#include "script/sect.h"
#include "core/dbg.h"
#include "core/fs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every handler call as "name(arg|arg|...)", tokens shown as kind:text.
std::vector<std::string> g_calls;
// While this is set, record returns false after noting the call, which is how a test makes a
// handler fail.
bool g_fail = false;

// Joins tokens with "|" as kind:text, so an integer 12 and a text abc give "1:12|4:abc". An empty
// token keeps its place as "5:".
std::string show(int count, SectToken* t)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        if (i)
            s += "|";
        s += std::to_string(t[i].kind) + ":" + t[i].text;
    }
    return s;
}

// The handler is given its tokens but not the name it was found under, so N picks the label. The
// numbers in kFunctions and kSections must stay in step with the order of names.
template <int N> bool record(int count, SectToken* t)
{
    static const char* names[] = {"loadmodel", "spawn", "sec_spawn", "sec_section", "fn", "sec_cp", "define"};
    g_calls.push_back(std::string(names[N]) + "(" + show(count, t) + ")");
    // A handler may read past its count up to the twentieth token: all empty.
    for (int i = count; i < SECT_MAX_TOKENS; ++i)
        if (t[i].kind != SECT_EMPTY || t[i].text[0] || t[i].size)
            g_calls.push_back("bad tail");
    // The call is recorded before this result is given, so a failing handler still shows up once
    // in g_calls.
    return !g_fail;
}

// File names are lowered before the lookup and entries are not: LoadModel finds loadmodel, while
// no spelling reaches LoadCaps. The entry with the empty name and null handler ends the table,
// since no length is passed.
const SectFunction kFunctions[] = {
    {"loadmodel", record<0>}, {"spawn", record<1>}, {"fn", record<4>}, {"LoadCaps", record<0>}, {"", nullptr}};
// The "section" entry sees the section line itself, then the entry of the named section sees it
// too. The name spawn is in both tables: "section,spawn" runs the one here, and the data row
// "12,abc" below it runs the one in kFunctions.
const SectFunction kSections[] = {{"spawn", record<2>}, {"section", record<3>}, {"cp", record<5>}, {"", nullptr}};

struct Row {
    const char* name;
    std::string text;
    bool ok;
    std::vector<std::string> calls;
    unsigned lines;
};

class Sect : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_fail = false;
    }
};

// The line count starts at 99 so that a run which never writes it cannot match a row, not even the
// empty buffer's 0. The text is copied because the row is const and shared, while the run gets a
// writable buffer.
TEST_P(Sect, RunsLikeThis)
{
    const Row& r = GetParam();
    unsigned line = 99;
    std::string text = r.text;
    EXPECT_EQ(sectRunBuffer("test.csv", text.data(), text.size(), kSections, kFunctions, &line), r.ok);
    EXPECT_EQ(g_calls, r.calls);
    EXPECT_EQ(line, r.lines);
}

// Kinds read 1 integer, 2 real, 3 single character, 4 text, 5 empty. The last number counts lines
// read, the failing one included. In line_ends, "\r\n" and "\n\r" each end one line while "\r\r"
// and "\n\n" end two, so five calls take 7 lines. The limit of twenty fields includes the function
// name, which leaves 19 tokens. In section cp, "fn,1" runs fn and then the section's handler, but
// "define,2" runs the section's handler alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, Sect,
    ::testing::Values(
        Row{"function_outside_section", "loadmodel,x\n", true, {"loadmodel(3:x)"}, 1},
        Row{"name_in_lower_case", "LoadModel,abc\n", true, {"loadmodel(4:abc)"}, 1},
        Row{"capital_entry_never_found", "loadcaps,1\n", false, {}, 1},
        Row{"data_row_in_section", "section,spawn\n12,abc\n", true,
            {"sec_section(4:spawn)", "sec_spawn(4:spawn)", "spawn(1:12|4:abc)"}, 2},
        Row{"found_function_also_calls_section", "section,cp\nfn,1\ndefine,2\n", true,
            {"sec_section(4:cp)", "sec_cp(4:cp)", "fn(1:1)", "sec_cp(1:1)",
             "sec_cp(1:2)"},
            3},
        Row{"defaults_fill_empty_and_missing", "default,5,x\nfn,,,y\nfn\n", true, {"fn(1:5|3:x|3:y)", "fn(1:5|3:x)"}, 3},
        Row{"section_clears_defaults", "default,5\nsection\nfn\n", true, {"sec_section()", "fn()"}, 3},
        Row{"trailing_blank_keeps_text", "fn,7 \n", true, {"fn(4:7 )"}, 1},
        Row{"middle_fields_trimmed", "fn,  \"a b\"  , c\n", true, {"fn(4:a b|3:c)"}, 1},
        Row{"last_field_loses_one_quote", "fn,\"q\"\"\n", true, {"fn(4:q\")"}, 1},
        Row{"final_comma_adds_nothing", "fn,a,\n", true, {"fn(3:a)"}, 1},
        Row{"token_kinds", "fn,1e3,-1,z,,70000,300,2.5\n", true, {"fn(2:1e3|1:-1|3:z|5:|1:70000|1:300|2:2.5)"}, 1},
        Row{"comments_and_blank_lines",
            "// c\n# c\n; c\n\"c\n   \n/* one line */\nfn,1\n/* open\nfn,2\n*/ end\nfn,3\n", true, {"fn(1:1)", "fn(1:3)"},
            11},
        Row{"line_ends", "fn,1\r\nfn,2\n\rfn,3\r\rfn,4\n\nfn,5", true, {"fn(1:1)", "fn(1:2)", "fn(1:3)", "fn(1:4)", "fn(1:5)"}, 7},
        Row{"unknown_function_fails_and_stops", "fn,1\nnope,2\nfn,3\n", false, {"fn(1:1)"}, 2},
        Row{"unknown_inside_section_fails", "section,cp\nnope\n", false, {"sec_section(4:cp)", "sec_cp(4:cp)"}, 2},
        Row{"data_row_without_section_fails", "12,abc\n", false, {}, 1},
        Row{"data_row_without_entry_fails", "section,zz\n12\n", false, {"sec_section(4:zz)"}, 2},
        Row{"define_outside_section_fails", "define,1\n", false, {}, 1},
        Row{"real_first_field_fails", "1.5,a\n", false, {}, 1},
        Row{"ignore_takes_anything", "ignore,1,2,3\n", true, {}, 1},
        Row{"twenty_fields_at_most", "fn,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21\n", true,
            {"fn(1:1|1:2|1:3|1:4|1:5|1:6|1:7|1:8|1:9|1:10|1:11|1:12|1:13|1:14|1:15|1:16|1:17|1:18|1:19)"}, 1},
        Row{"nul_ends_the_line_text", std::string("fn,ab\0cd\nfn,2\n", 14), true, {"fn(4:ab)", "fn(1:2)"}, 2},
        Row{"one_letter_name_is_not_a_function", "f,1\n", false, {}, 1},
        Row{"empty_buffer", "", true, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Both lines name a known function, so a single recorded call and a count of 1 can come only from
// the run ending at the first false.
TEST(SectFailure, AHandlerReturningFalseStopsTheRun)
{
    g_calls.clear();
    g_fail = true;
    unsigned line = 0;
    std::string text = "fn,1\nfn,2\n";
    EXPECT_FALSE(sectRunBuffer("t.csv", text.data(), text.size(), nullptr, kFunctions, &line));
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(line, 1u);
    // The flag outlives this test, and the file test further down expects its handlers to succeed
    // without clearing it.
    g_fail = false;
}

// The line naming what was not found is written at the level the log shows by default.
TEST(SectFailure, AnUnknownFunctionIsNamedInTheLog)
{
    g_calls.clear();
    unsigned line = 0;
    std::string text = "fn,1\nnope,2\n";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sectRunBuffer("t.csv", text.data(), text.size(), nullptr, kFunctions, &line));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("t.csv:2: Function \"nope\" not found in"), std::string::npos) << log;
}

// An integer's size is the smallest of 1, 2 or 4 bytes that holds it unsigned: 255 takes 1, 256
// takes 2, 65536 takes 4, and -1 wraps to 0xFFFFFFFF and takes 4. A number past 32 bits becomes a
// real with integer value 0. For text the size is its length, and "inf" and "0x10" count as text.
TEST(SectToken, ValuesAndSizes)
{
    struct Case {
        const char* field;
        uint8_t kind;
        uint32_t intValue;
        float floatValue;
        int16_t size;
    } cases[] = {
        {"12", SECT_INTEGER, 12, 12.0f, 1},           {"255", SECT_INTEGER, 255, 255.0f, 1},
        {"256", SECT_INTEGER, 256, 256.0f, 2},        {"65536", SECT_INTEGER, 65536, 65536.0f, 4},
        {"-1", SECT_INTEGER, 0xFFFFFFFFu, -1.0f, 4},  {"4294967296", SECT_REAL, 0, 4294967296.0f, 4},
        {"1e3", SECT_REAL, 0, 1000.0f, 4},            {"-0.5", SECT_REAL, 0, -0.5f, 4},
        {"inf", SECT_TEXT, 0, 0.0f, 3},               {"0x10", SECT_TEXT, 0, 0.0f, 4},
        {"a", SECT_CHAR, 0, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SectToken seen{};
        // The lambda may use a static without capturing it, so it stays convertible to a plain
        // function pointer. It is pointed anew on each pass because seen is a new object each
        // time.
        static SectToken* out;
        out = &seen;
        const SectFunction table[] = {{"tt", [](int, SectToken* t) {
                                           *out = t[0];
                                           return true;
                                       }},
                                      {"", nullptr}};
        std::string text = std::string("tt,") + c.field + "\n";
        ASSERT_TRUE(sectRunBuffer("t", text.data(), text.size(), nullptr, table, nullptr)) << c.field;
        EXPECT_EQ(seen.kind, c.kind) << c.field;
        EXPECT_EQ(seen.intValue, c.intValue) << c.field;
        EXPECT_FLOAT_EQ(seen.floatValue, c.floatValue) << c.field;
        EXPECT_EQ(seen.size, c.size) << c.field;
    }
}

// A SectParam pairs the wanted kind with the room in bytes. The third pair wants a real and is
// given the integer 7, which is accepted; the opposite direction is refused below.
TEST(SectParam, KindsAndSizes)
{
    SectToken t[5] = {{"abc", 0, 0, 3, SECT_TEXT},
                      {"2.5", 0, 2.5f, 4, SECT_REAL},
                      {"7", 7, 7.0f, 1, SECT_INTEGER},
                      {"", 0, 0, 0, SECT_EMPTY},
                      {"300", 300, 300.0f, 2, SECT_INTEGER}};
    const SectParam good[5] = {{4, 260}, {2, 4}, {2, 4}, {5, 0}, {1, 4}};
    EXPECT_TRUE(sectConvertParam(good, t, 5, "cp"));
    const SectParam intForReal[2] = {{4, 260}, {1, 4}};
    EXPECT_FALSE(sectConvertParam(intForReal, t, 2, "cp"));
    // "abc" has size 3 and the room is 2, so a text that does not fit is refused.
    const SectParam tooLong[1] = {{4, 2}};
    EXPECT_FALSE(sectConvertParam(tooLong, t, 1, "cp"));
    // The third token, 7, fits its one byte, so the refusal comes from the last pair alone.
    const SectParam byteInt[5] = {{4, 260}, {2, 4}, {1, 1}, {5, 0}, {1, 1}};
    EXPECT_FALSE(sectConvertParam(byteInt, t, 5, "cp")); // 300 needs two bytes
    const SectParam charForText[1] = {{3, 1}};
    EXPECT_FALSE(sectConvertParam(charForText, t, 1, "cp"));
    // With a count of zero neither pointer is needed, so null is accepted for both.
    EXPECT_TRUE(sectConvertParam(nullptr, nullptr, 0, "cp"));
}

TEST(SectFile, EmptyFileIsTrueMissingFileFalse)
{
    std::string dir = testing::TempDir() + "/sectfile";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/empty.csv").close();
    std::ofstream(dir + "/one.csv") << "fn,1\n";
    fsSetMode(0);
    fsSetLooseDataDir(dir);
    g_calls.clear();
    // Starting from 5 shows that a run over an empty file writes 0 itself.
    unsigned line = 5;
    EXPECT_TRUE(sectRunFile("empty.csv", nullptr, kFunctions, &line));
    EXPECT_EQ(line, 0u);
    EXPECT_FALSE(sectRunFile("missing.csv", nullptr, kFunctions, &line));
    // The file was written as one.csv, so the lookup must ignore case even where the file system
    // does not.
    EXPECT_TRUE(sectRunFile("ONE.csv", nullptr, kFunctions, &line));
    EXPECT_EQ(g_calls, std::vector<std::string>{"fn(1:1)"});
    fsSetLooseDataDir("");
}

} // namespace
