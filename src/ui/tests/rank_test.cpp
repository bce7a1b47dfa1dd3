/*
 * Loads small rank lists written as XML and reads the levels and titles back through rankGetEntry
 * and rankGetName. The rank table, the language table and the loose data directory are shared by
 * the whole process, so the fixture clears or resets them around each test. Loads add to the table
 * rather than replace it, which some tests rely on and others avoid by clearing it between loads.
 * The last test registers its own libxml2 input handler to check that loading a list leaves
 * foreign handlers working.
 */
#include "ui/rank.h"

#include "core/fs.h"
#include "ui/uiloc.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Points file lookup at a scratch directory for the length of one test and starts it with empty
// rank and language tables.
class Ranks : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ::testing::TempDir() + "rank_test_" + std::to_string(::getpid());
        fs::create_directories(dir_);
        fsSetMode(0);
        fsSetLooseDataDir(dir_);
        rankClearForTest();
        uiLocClearForTest();
    }
    void TearDown() override
    {
        rankClearForTest();
        uiLocClearForTest();
        fsSetLooseDataDir("");
        fs::remove_all(dir_);
    }
    // Each call overwrites the same file but does not clear the table, so a second load in one
    // test works on top of the first. The file is closed before loading so that its text has
    // reached the disk. The check is an EXPECT because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    int load(const std::string& xml)
    {
        FILE* f = fopen((dir_ + "/ranklist.xml").c_str(), "w");
        EXPECT_TRUE(f);
        fputs(xml.c_str(), f);
        fclose(f);
        return rankLoadList("ranklist.xml");
    }
    std::string dir_;
};

// Narrows a title for comparison and readable failure output. Each unit outside ASCII becomes '?',
// so expected titles have to be plain ASCII.
std::string n8(const std::u16string& w)
{
    std::string out;
    for (char16_t c : w)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Levels count from 1 and the count is the highest level loaded, so a lone level 5 gives five
// records with the first four blank. In the lookups German is country 4 and air is branch 2;
// "command" is type 2.
TEST_F(Ranks, OneHighLevelMakesEmptyRecordsBelowIt)
{
    ASSERT_EQ(load("<ranklist><rank level=\"5\" type=\"command\"><german><air>Oberst</air></german></rank></ranklist>"), 0);
    EXPECT_EQ(rankGetCount(), 5);
    for (int level = 1; level <= 4; ++level) {
        const RankEntry* e = rankGetEntry(level);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->level, 0);
        EXPECT_EQ(e->type, 0);
        // The ranges run past the numbers the lists use at both ends, so out-of-range countries
        // and branches must also give an empty title.
        for (int country = 0; country <= 5; ++country)
            for (int branch = 0; branch <= 4; ++branch)
                EXPECT_EQ(rankGetName(e, country, branch), u"");
    }
    const RankEntry* five = rankGetEntry(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->level, 5);
    EXPECT_EQ(five->type, 2);
    EXPECT_EQ(n8(rankGetName(five, 4, 2)), "Oberst");
    EXPECT_EQ(rankGetName(five, 4, 3), u"") << "a branch the row lacks";
    EXPECT_EQ(rankGetName(five, 3, 2), u"") << "a row without cells";
    EXPECT_EQ(rankGetEntry(0), nullptr);
    EXPECT_EQ(rankGetEntry(6), nullptr);
    EXPECT_EQ(rankGetEntry(-1), nullptr);
    // A null entry gives an empty title, so a failed rankGetEntry can be passed straight on.
    EXPECT_EQ(rankGetName(nullptr, 1, 1), u"");
}

// Only levels 1 to 255 count. A missing, zero, negative, non-numeric or too large level is
// skipped, yet the load still returns 0.
TEST_F(Ranks, LevelsThatChangeNothing)
{
    struct Row {
        const char* rank;
        int count;
    } rows[] = {
        {"<rank type=\"officer\"><british><ground>X</ground></british></rank>", 0},
        {"<rank level=\"0\"><british><ground>X</ground></british></rank>", 0},
        {"<rank level=\"-3\"><british><ground>X</ground></british></rank>", 0},
        {"<rank level=\"many\"><british><ground>X</ground></british></rank>", 0},
        {"<rank level=\"256\"><british><ground>X</ground></british></rank>", 0},
        {"<rank level=\"2000000000\"><british><ground>X</ground></british></rank>", 0},
        {"<rank level=\"99999999999999999999\"><british><ground>X</ground></british></rank>", 0},
        {"<rank level=\"255\"><british><ground>X</ground></british></rank>", 255},
    };
    for (const Row& r : rows) {
        rankClearForTest();
        EXPECT_EQ(load(std::string("<ranklist>") + r.rank + "</ranklist>"), 0) << r.rank;
        EXPECT_EQ(rankGetCount(), r.count) << r.rank;
    }
    // Uses the table left by the last row, so the 255 case has to stay at the end.
    EXPECT_EQ(n8(rankGetName(rankGetEntry(255), 1, 1)), "X");
}

TEST_F(Ranks, TitlesPreferTheLanguageAndFallBackToTheFile)
{
    ASSERT_EQ(load("<ranklist>"
                   "<rank level=\"3\" type=\"enlisted\"><british><ground>Sergeant</ground></british>"
                   "<american><ground>Sergeant US</ground><air>Staff Sgt</air></american>"
                   "<german><ground>Feldwebel</ground></german></rank>"
                   "<rank level=\"4\" type=\"officer\"><!-- c --><british>text<ground>Lieutenant</ground>"
                   "<other><ground>no</ground></other></british><russian><ground>no</ground></russian></rank>"
                   "</ranklist>"),
              0);
    // The key is level and branch without a country, so this one text replaces the ground title of
    // level 3 for British, American and German alike.
    uiLocSetForTest("rank.3.1", u"Unteroffizier");
    for (int country : {1, 2, 4})
        EXPECT_EQ(n8(rankGetName(rankGetEntry(3), country, 1)), "Unteroffizier") << country;
    EXPECT_EQ(n8(rankGetName(rankGetEntry(3), 2, 2)), "Staff Sgt") << "rank.3.2 missing: the file's";
    // The comment, the loose text and the unknown <other> element around the title are passed
    // over.
    EXPECT_EQ(n8(rankGetName(rankGetEntry(4), 1, 1)), "Lieutenant");
    EXPECT_EQ(rankGetEntry(4)->type, 1);
    EXPECT_EQ(rankGetEntry(4)->names.size(), 1u) << "unknown countries add no row";
    // A cell the language table has empty: the file's title.
    uiLocSetForTest("rank.4.1", u"");
    EXPECT_EQ(n8(rankGetName(rankGetEntry(4), 1, 1)), "Lieutenant");
}

// Loads merge cell by cell: the second file replaces the ground title and the type, and the navy
// title it does not mention stays. A type word that is not known gives -1.
TEST_F(Ranks, ALaterLoadOverwritesAndKeepsUnmentionedCells)
{
    ASSERT_EQ(load("<ranklist><rank level=\"2\" type=\"staff\"><french><ground>Caporal</ground><navy>Matelot</navy>"
                   "</french></rank></ranklist>"),
              0);
    ASSERT_EQ(load("<ranklist><rank level=\"2\" type=\"nobody\"><french><ground>Caporal-chef</ground></french></rank>"
                   "</ranklist>"),
              0);
    const RankEntry* e = rankGetEntry(2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, -1);
    EXPECT_EQ(n8(rankGetName(e, 3, 1)), "Caporal-chef");
    EXPECT_EQ(n8(rankGetName(e, 3, 3)), "Matelot");
    EXPECT_EQ(rankGetName(e, 3, 2), u"") << "an air cell the file never gave";
}

// A wrong root element, an empty file and a missing file each return -1 and leave the first load's
// single record alone. Had the wrong root been accepted, its level 7 would have raised the count.
TEST_F(Ranks, BadFilesLeaveTheTable)
{
    ASSERT_EQ(load("<ranklist><rank level=\"1\"><british><ground>Private</ground></british></rank></ranklist>"), 0);
    EXPECT_EQ(load("<grades><rank level=\"7\"/></grades>"), -1);
    EXPECT_EQ(load(""), -1);
    EXPECT_EQ(rankLoadList("missing.xml"), -1);
    EXPECT_EQ(rankGetCount(), 1);
    EXPECT_EQ(n8(rankGetName(rankGetEntry(1), 1, 1)), "Private");
}

// An input handler of someone else's, registered before the load, still opens its names after it.
int g_probeOpened;
int probeMatch(const char* name) { return std::strncmp(name, "probe:", 6) == 0; }
// The state is one static variable, cleared on every open, so only one probe document can be read
// at a time. A non-null result tells libxml2 that the open succeeded.
void* probeOpen(const char*)
{
    ++g_probeOpened;
    static int state;
    state = 0;
    return &state;
}
// Hands over the whole document in one call, without its terminating null, and returns 0 for end
// of input on the next. A buffer too small for all of it also gets 0.
int probeRead(void* context, char* buffer, int len)
{
    int& state = *static_cast<int*>(context);
    const char doc[] = "<probe/>";
    if (state || len < int(sizeof doc - 1))
        return 0;
    state = 1;
    std::memcpy(buffer, doc, sizeof doc - 1);
    return int(sizeof doc - 1);
}
int probeClose(void*) { return 0; }

// Runs one good and one failing load after registering the probe, since either way out of the
// loader could disturb the handler table.
TEST_F(Ranks, OtherInputHandlersSurviveALoad)
{
    ASSERT_GE(xmlRegisterInputCallbacks(probeMatch, probeOpen, probeRead, probeClose), 0);
    ASSERT_EQ(load("<ranklist><rank level=\"1\"/></ranklist>"), 0);
    EXPECT_EQ(load("<wrong/>"), -1);
    // Zeroed after the loads, so the count of 1 belongs to the read below alone.
    g_probeOpened = 0;
    xmlDocPtr doc = xmlReadFile("probe:one", nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr);
    EXPECT_EQ(g_probeOpened, 1);
    xmlFreeDoc(doc);
    // Removes the most recently registered handler, which is the probe as long as the loads left
    // the table as they found it.
    xmlPopInputCallbacks();
}

} // namespace
