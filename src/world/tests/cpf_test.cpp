// CPF layout files: lines, tokens, parents and faults, from text written by hand.
#include "world/cpf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// From a buffer of exactly the text's size, so that a read past its end is caught.
CpfCP* parse(const std::string& text)
{
    // No terminator follows the text, so the parser has to stop by the length it is given. Empty
    // text still gets one allocated byte, but the length passed stays 0. The buffer dies on
    // return, so the tree can't point into it; the caller releases the tree with cpfFree.
    std::unique_ptr<char[]> exact(new char[text.size() + (text.empty() ? 1 : 0)]);
    std::memcpy(exact.get(), text.data(), text.size());
    return cpfParse(exact.get(), text.size());
}

// Walks the next chain; a null head gives 0.
int count(const CpfFacility* f)
{
    int n = 0;
    for (; f; f = f->next)
        ++n;
    return n;
}

// Each line hangs under the latest line of its parent kind: both waypoints go under "road", "road"
// under barn, barn under "North Depot". The distinct numbers let a test tell positions apart: on
// the CP line v[0] is 0, v[1] 1600, v[5] 7 and v[10], its last value, 5.
const char* kTree = "# a comment\n"
                    "// another\n"
                    "CP \"Stonne Hill\" cp1 0 1600 2400 0 0 7 1 2 3 4 5\n"
                    "FACILITY \"North Depot\" fac1 0 800 900 0 0 11 0 0 7 1 2 4 0 9 10\n"
                    "BUILDING barn terrain/bld/barn 0 810 910 0 0 21 0 0 11 99 3 0 5 6\n"
                    "LINK \"road\" 0 0 31 0 0 0 0 0 0 0 0 21 0 0 0 0 0 0 0 0 22 0 0 11 0 1 2\n"
                    "WAYPOINT 10 20 0 0 41 0 0 31 0 0 0 5 0 1 8\n"
                    "WAYPOINT 30 40 0 0 42 0 0 31 0 0 0 5 0 0 8\n"
                    "FACILITY \"\" fac2 0 1 2 0 0 12 0 0 7 1 2 4 0 0 0\n"
                    "LINK second 0 0 32\n" // after a facility: the last building; short
                    "UNKNOWN line\n";

} // namespace

TEST(Cpf, TreeInFileOrder)
{
    CpfCP* cp = parse(kTree);
    ASSERT_NE(cp, nullptr);
    EXPECT_STREQ(cp->name, "Stonne Hill");
    EXPECT_STREQ(cp->filename, "cp1");
    EXPECT_EQ(cp->v[1], 1600);
    EXPECT_EQ(cp->v[5], 7);
    EXPECT_EQ(cp->v[10], 5);
    ASSERT_EQ(count(cp->facilities), 2);
    const CpfFacility* f = cp->facilities;
    EXPECT_STREQ(f->name, "North Depot");
    EXPECT_EQ(f->v[14], 10);
    EXPECT_STREQ(f->next->name, ""); // "" is an empty name
    ASSERT_NE(f->buildings, nullptr);
    const CpfBuilding* b = f->buildings;
    EXPECT_STREQ(b->name, "barn");
    EXPECT_STREQ(b->filename, "terrain/bld/barn");
    EXPECT_EQ(b->v[9], 99);
    EXPECT_EQ(b->v[13], 6);
    ASSERT_NE(b->links, nullptr);
    EXPECT_STREQ(b->links->name, "road");
    EXPECT_EQ(b->links->v[26], 2);
    // "second" follows the other facility yet lands here: a FACILITY line doesn't clear the
    // current building.
    ASSERT_NE(b->links->next, nullptr);
    EXPECT_STREQ(b->links->next->name, "second");
    EXPECT_EQ(b->links->next->v[2], 32);
    // The line held three values, 0 0 32, so v[3] onwards reads zero.
    EXPECT_EQ(b->links->next->v[3], 0);
    const CpfWaypoint* w = b->links->waypoints;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->v[4], 41);
    ASSERT_NE(w->next, nullptr);
    // 41 before 42: siblings are appended, not pushed to the front.
    EXPECT_EQ(w->next->v[4], 42);
    EXPECT_EQ(w->next->next, nullptr);
    EXPECT_EQ(f->next->buildings, nullptr);
    cpfFree(cp);
}

TEST(Cpf, LinesAndTokens)
{
    // c0 and c10 are the first and last of a CP line's eleven values. In the "old"/"new" row the
    // later CP replaces the earlier one together with its facility, hence 0 facilities. In the
    // orphan row the facility before the CP is dropped and the waypoint without a link is ignored,
    // leaving 1.
    struct {
        const char* text;
        const char* name;
        const char* filename;
        int32_t c0, c10;
        int facilities;
    } rows[] = {
        {"CPX a b 1 2 3 4 5 6 7 8 9 10 11\n", "a", "b", 1, 11, 0},           // any line starting "CP"
        {"CP \"two words\" f 0 0 0 0 0 0 0 0 0 0 3", "two words", "f", 0, 3, 0}, // no final line feed
        {"CP \"open name\n", "open name", "", 0, 0, 0},                        // quote runs to the end
        {"CP n f 5\n", "n", "f", 5, 0, 0},                                      // short: zeros after
        {"CP old f 0 0 0 0 0 0 0 0 0 0 1\nFACILITY x y 0\nCP new g 0 0 0 0 0 0 0 0 0 0 2\n", "new", "g", 0, 2, 0},
        {"FACILITY orphan f 0\nCP c f 0 0 0 0 0 0 0 0 0 0 0\nWAYPOINT 1 2\nFACILITY x y 0\n", "c", "f", 0, 0, 1},
        {"CP\tt\tf\t7 0 0 0 0 0 0 0 0 0 9\r\n", "t", "f", 7, 9, 0},
    };
    for (const auto& r : rows) {
        CpfCP* cp = parse(r.text);
        ASSERT_NE(cp, nullptr) << r.text;
        EXPECT_STREQ(cp->name, r.name) << r.text;
        EXPECT_STREQ(cp->filename, r.filename) << r.text;
        EXPECT_EQ(cp->v[0], r.c0) << r.text;
        EXPECT_EQ(cp->v[10], r.c10) << r.text;
        EXPECT_EQ(count(cp->facilities), r.facilities) << r.text;
        cpfFree(cp);
    }
    // Without a CP line there is no tree, so nothing to free; the keyword is case-sensitive.
    for (const char* none : {"", "# only\n// comments\n", "FACILITY a b 1\n", "cp lower case\n"})
        EXPECT_EQ(parse(none), nullptr) << none;
}

TEST(Cpf, LongTokensAreCutAndLongLinesSplit)
{
    const std::string longName(100, 'n'), longFile(50, 'f');
    CpfCP* cp = parse("CP \"" + longName + "\" " + longFile + " 1\n");
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(std::string(cp->name), std::string(63, 'n'));
    // The file name is still all f: the 37 characters cut from the quoted name are skipped, not
    // read as the next token.
    EXPECT_EQ(std::string(cp->filename), std::string(31, 'f'));
    cpfFree(cp);
    // A line of 254 characters ends the buffer: its rest, a CP line of its own, is read separately.
    const std::string first = "# " + std::string(252, 'x');
    // No line feed stands between the two parts. Read as one line, the comment would swallow the
    // CP and the result would be null.
    cp = parse(first + "CP split f 0 0 0 0 0 0 0 0 0 0 4\n");
    ASSERT_NE(cp, nullptr);
    EXPECT_STREQ(cp->name, "split");
    cpfFree(cp);
}

TEST(Cpf, ShortLinesAreLoggedAndKept)
{
    // The first row has eleven tokens, but x ends the scan after one value, so it counts as short.
    // The 40-digit number counts as a value and raises no message; what it is stored as isn't
    // checked.
    struct {
        const char* text;
        const char* message; // null: none
    } rows[] = {
        {"CP n f 5 x 7 0 0 0 0 0 0 0 0\n", "Unable to scan the input CP line"},
        {"CP n f 0 0 0 0 0 0 0 0 0 0 0\nFACILITY a b 1 2\n", "Unable to scan the input Facility line"},
        {"CP n f 0 0 0 0 0 0 0 0 0 0 0\n", nullptr},
        {"CP n f 1234567890123456789012345678901234567890 0 0 0 0 0 0 0 0 0 0\n", nullptr},
        {"CP n f 0 0 0 0 0 0 0 0 0 0 1", nullptr},
    };
    for (const auto& r : rows) {
        ::testing::internal::CaptureStderr();
        CpfCP* cp = parse(r.text);
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(cp, nullptr) << r.text;
        // Checked both ways: a complete line must also stay silent.
        EXPECT_EQ(log.find("Unable to scan") != std::string::npos, r.message != nullptr) << r.text << log;
        if (r.message) {
            EXPECT_NE(log.find(r.message), std::string::npos) << log;
        }
        cpfFree(cp);
    }
    CpfCP* cp = parse("CP n f 5 x 7\n");
    // The value before the bad token is kept, and the 7 after it doesn't move up into v[1].
    EXPECT_EQ(cp->v[0], 5);
    EXPECT_EQ(cp->v[1], 0); // nothing after the first value that isn't one
    EXPECT_EQ(cp->v[2], 0);
    cpfFree(cp);
}

TEST(Cpf, LoadFromAFile)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "cpf_test_stonne.cpf";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // cpfLoad opens it.
    std::ofstream(path, std::ios::binary) << kTree;
    CpfCP* cp = cpfLoad(path.c_str());
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(count(cp->facilities), 2);
    cpfFree(cp);
    std::filesystem::remove(path);
    ::testing::internal::CaptureStderr();
    // The file was just removed, so the same path now tests a failed open: null and a logged
    // message.
    EXPECT_EQ(cpfLoad(path.c_str()), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error Loading CPF file: "), std::string::npos);
}
