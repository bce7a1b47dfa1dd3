// Content pages: the reader, includes and their variants, string tables and page objects.
#include "ui/content.h"
#include "../../../tests/support/test_name.h"
#include "ui/jsgame.h"
#include "ui/ui.h"

#include "core/fs.h"
#include "core/pref.h"
#include "trel/message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The values that persona reports as the player's country and branch. SetUp puts both back to 0,
// so a test that needs a variant has to set them before it reads a page.
int g_country = 0, g_branch = 0;
void persona(int* c, int* b)
{
    *c = g_country;
    *b = g_branch;
}

// Gives each test a data folder of its own, named from the process id and the test's name so that
// runs side by side don't share pages. Pages go in through write and come back through eval or
// contentLocalizeBody.
class Content : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("contenttest_" + std::to_string(::getpid()) + "_" +
               testFileNamePart());
        fs::create_directories(dir);
        fsSetMode(0);
        fsSetLooseDataDir(dir.string());
        // Language 0 goes with the languages/english folder that write fills; with another
        // language the pages would be looked for elsewhere.
        prefAppLanguage = 0;
        g_country = g_branch = 0;
        contentSetPersonaSource(persona);
        game = jsGameCreate();
        // A fatal failure here skips the test's body, but TearDown still runs.
        ASSERT_NE(game, nullptr);
    }
    void TearDown() override
    {
        contentSetPersonaSource(nullptr);
        fsSetLooseDataDir("");
        fs::remove_all(dir);
    }
    // rootAttrs is pasted straight after "<content", so it must start with a blank, as in "
    // type=\"5\"". The body goes in unescaped and may hold elements.
    void write(const std::string& name, const std::string& body, const char* rootAttrs = "")
    {
        const fs::path path = dir / "languages" / "english" / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the page is flushed and closed before write returns and
        // can be read at once.
        std::ofstream(path, std::ios::binary) << "<?xml version=\"1.0\"?>\n<content" << rootAttrs << ">" << body
                                              << "</content>";
    }
    // The script's result as text.
    std::string eval(const std::string& script)
    {
        JSContext* cx = Trel::js::Context();
        // Rooted, because running the script can start a garbage collection while the result is
        // still needed.
        JS::RootedValue result(cx);
        if (!game->Evaluate(script.c_str(), "test", &result))
            return "<failed>";
        return Trel::ToUtf8(Trel::js::ToWideString(result));
    }
    fs::path dir;
    Trel::js::Object* game = nullptr;
};

TEST_F(Content, StringTablePagesAnswerGetloc)
{
    // The key lines move into the string table, which leaves the body empty. [NL] turns into a
    // line feed, and the line without an equals sign is skipped.
    write("strings.xml", "<body>\n  a.b = One[NL]Two\nnot a line\r\n c_d=  x y  \r\n</body>", " type=\"5\"");
    EXPECT_EQ(eval("var p = game.getcontent('strings.xml'); p.body + '|' + p.type + '|' + p.path"), "|file|strings.xml");
    EXPECT_EQ(eval("p.getloc('a.b')"), "One\nTwo");
    EXPECT_EQ(eval("p.getloc('c_d')"), "x y  "); // blanks before go, blanks after stay, no CR
    EXPECT_EQ(eval("String(p.getloc('nope')) + String(p.getloc('')) + String(p.getloc())"), "nullnullnull");
    // Called on a plain object there is no page behind getloc, and it answers null instead of
    // stopping the script.
    EXPECT_EQ(eval("String(p.getloc.call({}, 'a.b'))"), "null");
}

TEST_F(Content, AType5PageWithoutKeyLinesKeepsItsRawBody)
{
    // Type 5 alone doesn't make a table: without a key line the text stays in body and lookups
    // give null.
    write("raw.xml", "<body>just text</body>", " type=\"5\"");
    EXPECT_EQ(eval("var p = game.getcontent('raw.xml'); p.body + '|' + String(p.getloc('just'))"), "just text|null");
}

TEST_F(Content, FoldersReadTheirIndex)
{
    // Covers repeats and gaps: the second body replaces the first, an empty element leaves no
    // property, and the link without a path is dropped, so two of three remain. "help/more" has no
    // file extension and becomes help/more/index.xml.
    write("help/index.xml", "<title>Help</title><empty></empty><body>first</body><body>second</body>"
                            "<link path=\"help/keys.xml\" title=\"Keys\"/><link path=\"help/more\"/><link title=\"x\"/>");
    EXPECT_EQ(eval("var h = game.getcontent('help'); h.type + ' ' + h.path + ' ' + h.title + ' ' + h.body"),
              "directory help/index.xml Help second");
    EXPECT_EQ(eval("String(h.empty)"), "undefined");
    EXPECT_EQ(eval("h.links.length + ' ' + h.links[0].type + ' ' + h.links[0].title + ' ' + h.links[1].path + ' ' +"
                   "String(h.links[1].title)"),
              "2 file Keys help/more/index.xml undefined");
    EXPECT_EQ(eval("String(game.getcontent('nothing/here.xml'))"), "null");
    EXPECT_EQ(eval("String(game.getcontent(''))"), "null");
}

TEST_F(Content, NoLocPagesReadThePathItself)
{
    // Written beside the languages folder, so only the reader that takes the path from the data
    // folder itself finds it.
    fs::create_directories(dir / "plain");
    std::ofstream(dir / "plain" / "p.xml") << "<content><name>Plain</name></content>";
    EXPECT_EQ(eval("game.getcontentnoloc('plain/p.xml').name"), "Plain");
    EXPECT_EQ(eval("String(game.getcontent('plain/p.xml'))"), "null");
}

struct VariantRow {
    std::vector<const char*> files; // besides common.xml
    const char* expected;            // the footer read
};

class Variants : public Content, public ::testing::WithParamInterface<VariantRow> {};

TEST_P(Variants, IncludesPickTheCountryAndBranchVariant)
{
    // For country 4 and branch 1 the order is common.4.1, common.4.0, common.0.1, then common.xml.
    // Each row takes away the best name left, so the next one must be chosen.
    g_country = 4;
    g_branch = 1;
    write("page.xml", "<include>common.xml</include>");
    write("common.xml", "<footer>plain</footer>");
    // Each variant holds its own file name as the footer, so the value read tells which file was
    // included.
    for (const char* f : GetParam().files)
        write(f, std::string("<footer>") + f + "</footer>");
    EXPECT_EQ(eval("game.getcontent('page.xml').footer"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Content, Variants,
                         ::testing::Values(VariantRow{{"common.4.1.xml", "common.4.0.xml", "common.0.1.xml"}, "common.4.1.xml"},
                                           VariantRow{{"common.4.0.xml", "common.0.1.xml"}, "common.4.0.xml"},
                                           VariantRow{{"common.0.1.xml"}, "common.0.1.xml"},
                                           VariantRow{{}, "plain"}),
                         [](const auto& info) { return "row" + std::to_string(info.index); });

TEST_F(Content, IncludeCyclesEnd)
{
    // The chain runs a, b, c and back to a, and C.XML is c's own name in other letters. Each body
    // is added once, the including page's before the included one's, which gives "abc".
    write("a.xml", "<include>b.xml</include><from.a>A</from.a><body>a</body>");
    write("b.xml", "<include>c.xml</include><from.b>B</from.b><body>b</body>");
    write("c.xml", "<include>a.xml</include><include>C.XML</include><body>c</body>");
    jsContentData page;
    ASSERT_TRUE(contentLocalizeBody("loc://a.xml", &page));
    EXPECT_EQ(page.body, "abc");
    EXPECT_EQ(page.attributes["from.b"], "B");
}

TEST_F(Content, AnIncludedPageOfType0EndsTheStringTable)
{
    // zero.xml has no type and so counts as 0, which replaces the 5 of the including page; the key
    // line then makes no table. The bodyloc element in u.xml keeps the table in spite of that.
    write("t.xml", "<include>zero.xml</include><body>k = v\n</body>", " type=\"5\"");
    write("zero.xml", "<body></body>");
    jsContentData page;
    ASSERT_TRUE(contentLocalizeBody("loc://t.xml", &page));
    EXPECT_EQ(page.type, 0);
    EXPECT_EQ(page.strings, nullptr);
    write("u.xml", "<include>zero.xml</include><bodyloc>1</bodyloc><body>k = v\n</body>", " type=\"5\"");
    jsContentData marked;
    ASSERT_TRUE(contentLocalizeBody("loc://u.xml", &marked));
    ASSERT_NE(marked.strings, nullptr);
    EXPECT_EQ(marked.strings->at("k"), u"v");
}

TEST_F(Content, BrokenPagesLoadNothing)
{
    fs::create_directories(dir / "languages" / "english");
    std::ofstream(dir / "languages" / "english" / "junk.xml") << "\x01\x02 not xml";
    jsContentData page;
    EXPECT_FALSE(contentLocalizeBody("loc://junk.xml", &page));
    EXPECT_FALSE(contentLocalizeBody("loc://../../etc/passwd", &page));
}

TEST_F(Content, PagesReadNoFileOutsideTheInterfacesData)
{
    fs::create_directories(dir / "languages" / "english");
    // The page names this file twice as an external entity, by absolute and by relative path. It
    // must still load, but the file's text may not show up in any attribute.
    std::ofstream(dir / "secret.txt") << "SECRET";
    std::ofstream(dir / "languages" / "english" / "ext.xml")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE content [<!ENTITY s SYSTEM \"file://" << (dir / "secret.txt").string()
        << "\"><!ENTITY t SYSTEM \"../../secret.txt\">]>\n<content><title>[&s;]</title><name>[&t;]</name></content>";
    jsContentData page;
    ASSERT_TRUE(contentLocalizeBody("loc://ext.xml", &page));
    for (const auto& [name, value] : page.attributes)
        EXPECT_EQ(value.find("SECRET"), std::string::npos) << name;
}

TEST_F(Content, ScenariosRegisterByPathAndTheLaterLoadWins)
{
    // The third number of the offset lands in offsetZ. A missing key gives an empty text, not
    // null.
    write("scenarios/s1/index.xml", "<name>First</name><terrain>t1</terrain><offset>1,2,3</offset>"
                                    "<body>greet = Hi\n</body>", " type=\"5\"");
    Scenario* s = scenLoadScenario("scenarios/s1/index.xml");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "First");
    EXPECT_EQ(s->terrain, "t1");
    EXPECT_DOUBLE_EQ(s->offsetZ, 3);
    EXPECT_EQ(s->GetLocString("greet"), u"Hi");
    EXPECT_EQ(s->GetLocString("none"), u"");
    // The same path is written and loaded again, so the lookup by path has to give the new record.
    write("scenarios/s1/index.xml", "<name>Second</name>");
    ASSERT_NE(scenLoadScenario("scenarios/s1/index.xml"), nullptr);
    EXPECT_EQ(scenFindScenario("scenarios/s1/index.xml")->name, "Second");
    EXPECT_EQ(scenLoadScenario("scenarios/none.xml"), nullptr);
}

} // namespace
