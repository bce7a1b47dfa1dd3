/*
 * Exercises the XML loader, its typed attribute reads and the input callbacks given to libxml2.
 * Each test gets a fresh temporary tree with appDataDir pointing into it, so the paths it loads
 * are relative to that tree's data directory. A load parses the document, then walks its elements
 * and calls the matching handler on entering and on leaving, passing on the pointer given to load;
 * the tests use that pointer to log or add up what was visited. Nodes are read before the loader
 * is closed, because they belong to its document. The archive test switches the file system's
 * mode, which is global, and TearDown sets it back.
 */
#include "core/appdirs.h"
#include "core/arc.h"
#include "core/fs.h"
#include "core/xmlloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// The text starts right after the parenthesis because an XML declaration must be the very first
// bytes. A second <near> sits inside <skip> to show whether a subtree was pruned, and the comment
// and loose text must cause no handler calls.
const char kTrees[] = R"(<?xml version="1.0"?>
<trees>
  <tree name="birch" height="14.5" tall="TRUE" count="12">
    <near distance="40"/>
    <far distance="400"/>
    <skip><near distance="1"/></skip>
  </tree>
  <!-- comment -->
  text between
  <tree name="pine" height="22" tall="yes" count="x">
    <near distance="50">inner text</near>
  </tree>
</trees>
)";

// Log of handler calls in walk order, handed to load as the user pointer.
struct Visit {
    std::vector<std::string> events;
};

// Logs "+" on entering and "-" on leaving, with the name attribute if there is one: "+tree:birch",
// but plain "+near". An absent attribute reads as an empty string and not null, so *attr can be
// tested directly.
bool record(XMLLoader*, xmlNodePtr node, bool entering, void* user)
{
    auto* v = static_cast<Visit*>(user);
    std::string name = reinterpret_cast<const char*>(node->name);
    const char* attr = xmlReadString(node, "name");
    v->events.push_back((entering ? "+" : "-") + name + (*attr ? std::string(":") + attr : std::string()));
    return true;
}

// Logs before it fails, so "+skip" still appears in the events although the walk goes no deeper
// there.
bool failOnSkip(XMLLoader* loader, xmlNodePtr node, bool entering, void* user)
{
    record(loader, node, entering, user);
    return std::string(reinterpret_cast<const char*>(node->name)) != "skip";
}

// The "d" prefix tells calls to the default handler from calls to a handler set for one element.
bool markDefault(XMLLoader*, xmlNodePtr node, bool entering, void* user)
{
    static_cast<Visit*>(user)->events.push_back(std::string(entering ? "d+" : "d-") +
                                                reinterpret_cast<const char*>(node->name));
    return true;
}

class Xml : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart. A tree left by an earlier
        // process with the same id is removed first.
        root = fs::temp_directory_path() / ("xmltest" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data" / "xml");
        fs::create_directories(root / "arc");
        appDataDir = (root / "data").string();
        // Mode 0 reads loose files below appDataDir; a test that needs archives changes it itself.
        fsSetMode(0);
        write("xml/trees.xml", kTrees);
    }
    void TearDown() override
    {
        fsSetMode(0);
        fsArchiveShutdown();
        // Steps out of the tree before it is deleted, so the process is not left with a working
        // directory that is gone.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk when this
    // returns. The target directory must exist already, since a stream creates none.
    void write(const std::string& rel, const std::string& text) { std::ofstream(root / "data" / rel) << text; }

    fs::path root;
};
} // namespace

TEST_F(Xml, NestedElementAndDefaultHandlers)
{
    XMLLoader loader("xml/trees.xml", markDefault, XMLLoader::kDefaultOptions);
    loader.setElementHandler("tree", record);
    loader.setElementHandler("near", record);
    loader.setElementHandler("near", nullptr); // ignored: the first stays
    Visit v;
    ASSERT_TRUE(loader.load(&v));
    // An element with its own handler does not reach the default one as well. <skip> goes to the
    // default handler, which returns true, so the <near> inside it is still visited.
    std::vector<std::string> expected = {
        "d+trees", "+tree:birch", "+near", "-near", "d+far", "d-far", "d+skip", "+near", "-near", "d-skip",
        "-tree:birch", "+tree:pine", "+near", "-near", "-tree:pine", "d-trees",
    };
    EXPECT_EQ(v.events, expected);
    EXPECT_NE(loader.getDocument(), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(loader.getRootElement()->name), "trees");
    loader.close();
    EXPECT_EQ(loader.getDocument(), nullptr);
}

TEST_F(Xml, FailingHandlerPrunesItsSubtreeOnly)
{
    XMLLoader loader;
    loader.setPath("xml/trees.xml");
    loader.setDefaultHandler(failOnSkip);
    Visit v;
    ASSERT_TRUE(loader.load(&v));
    // After "+skip" there is neither the inner <near> nor a "-skip": a handler that fails on
    // entering gets no leaving call. The walk goes on with the parent, and load still succeeds.
    std::vector<std::string> expected = {
        "+trees", "+tree:birch", "+near", "-near", "+far", "-far", "+skip", "-tree:birch",
        "+tree:pine", "+near", "-near", "-tree:pine", "-trees",
    };
    EXPECT_EQ(v.events, expected);
}

TEST_F(Xml, LoadFailures)
{
    XMLLoader none;
    Visit v;
    EXPECT_FALSE(none.load(&v)); // empty path
    // One loader serves several failures, and reset clears its path and handlers between them.
    none.reset();
    none.setPath("xml/absent.xml");
    none.setDefaultHandler(record);
    CaptureStderr();
    EXPECT_FALSE(none.load(&v));
    // Well-formed markup without a root element counts as a failed load.
    write("xml/comment.xml", "<?xml version=\"1.0\"?><!-- no root -->");
    none.reset();
    none.setPath("xml/comment.xml");
    none.setDefaultHandler(record);
    EXPECT_FALSE(none.load(&v));
    none.reset();
    none.setPath("../outside.xml");
    EXPECT_FALSE(none.load(&v));
    GetCapturedStderr();
    // No handler may have run in any failed load, so callers need not undo a partial walk.
    EXPECT_TRUE(v.events.empty());

    XMLLoader bare("xml/trees.xml", nullptr);
    EXPECT_TRUE(bare.load(nullptr)); // no handlers: walks and succeeds
}

// A missing file is one line saying so, with nothing from libxml2; system files (its catalogue)
// are left to libxml2, never looked for in the game's data.
TEST_F(Xml, MissingFilesAreOneLineAndSystemPathsAreNotClaimed)
{
    XMLLoader missing("cfml/presets.xml", nullptr);
    CaptureStderr();
    EXPECT_FALSE(missing.load(nullptr));
    std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("XML file cfml/presets.xml is missing"), std::string::npos) << log;
    // One newline in the captured text means exactly one line was written.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    write("xml/empty.xml", "");
    XMLLoader empty("xml/empty.xml", nullptr);
    CaptureStderr();
    EXPECT_FALSE(empty.load(nullptr));
    log = GetCapturedStderr();
    // "Document is empty" is libxml2's own wording; the loader must report the empty file before
    // the parser does.
    EXPECT_EQ(log.find("Document is empty"), std::string::npos) << log;
    EXPECT_NE(log.find("XML file xml/empty.xml is empty"), std::string::npos) << log;

    // Returning 1 claims a name for the game's files, 0 lets libxml2 try its other input handlers.
    // Relative names are claimed with either slash; absolute paths, URLs and the empty name are
    // not.
    const struct {
        const char* name;
        int claimed;
    } rows[] = {{"xml/trees.xml", 1},      {"ui\\page.xml", 1},     {"/etc/xml/catalog", 0},
                {"file:///etc/xml/catalog", 0}, {"http://example.org/x.dtd", 0}, {"", 0}};
    for (const auto& r : rows)
        EXPECT_EQ(fsXmlMatch(r.name), r.claimed) << r.name;
    EXPECT_EQ(fsXmlMatch(nullptr), 0);
}

// libxml2 reads the game's files through the handle it was given; a missing file still gets a
// context (a null one would send libxml2 to its next input handler).
TEST_F(Xml, InputCallbacksReadThroughTheOpenedHandle)
{
    void* context = fsXmlOpen("xml/trees.xml");
    ASSERT_NE(context, nullptr);
    char buf[8] = {};
    ASSERT_EQ(fsXmlRead(context, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "<?xml");
    // A read of zero bytes returns 0 and not an error.
    EXPECT_EQ(fsXmlRead(context, buf, 0), 0);
    EXPECT_EQ(fsXmlClose(context), 0);
    void* missing = fsXmlOpen("xml/absent.xml");
    EXPECT_NE(missing, nullptr);
    // The missing file shows up here, as a negative count, which libxml2 takes as a read error.
    // The context still has to be closed.
    EXPECT_LT(fsXmlRead(missing, buf, 5), 0);
    fsXmlClose(missing);
}

TEST_F(Xml, ExternalEntitiesAndDtdsAreNeverLoaded)
{
    // Beside the document, where a relative system id would resolve.
    write("secret.txt", "TOPSECRET");
    write("xml/secret.txt", "TOPSECRET");
    // `inner` carries its text in the document, while `ext` names a file. The first must be
    // expanded and the second must not be read, although the file exists both beside the document
    // and in the data directory.
    write("xml/xxe.xml", "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE r [<!ENTITY inner \"expanded\"> <!ENTITY ext SYSTEM \"secret.txt\">"
                         "]>\n"
                         "<r a=\"&inner;\">&ext;<c/></r>");
    XMLLoader loader("xml/xxe.xml", nullptr);
    CaptureStderr();
    ASSERT_TRUE(loader.load(nullptr));
    GetCapturedStderr();
    xmlNodePtr root = loader.getRootElement();
    EXPECT_STREQ(xmlReadString(root, "a"), "expanded"); // internal entities still substituted
    // A null attribute name reads the element's own content, where the external entity's text
    // would have appeared.
    std::string content = xmlReadString(root, nullptr);
    EXPECT_EQ(content.find("TOPSECRET"), std::string::npos);
    EXPECT_EQ(content.find("localhost"), std::string::npos);

    write("xml/dtd.xml", "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"secret.dtd\"><r/>");
    write("secret.dtd", "<!ATTLIST r injected CDATA \"yes\">");
    write("xml/secret.dtd", "<!ATTLIST r injected CDATA \"yes\">");
    // The caller asks for the DTD and its default attributes outright, and the external file must
    // still not be loaded. If it were, `injected` would read "yes".
    XMLLoader dtd("xml/dtd.xml", nullptr, XMLLoader::kDefaultOptions | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR);
    CaptureStderr();
    ASSERT_TRUE(dtd.load(nullptr));
    GetCapturedStderr();
    EXPECT_STREQ(xmlReadString(dtd.getRootElement(), "injected"), "");
}

TEST_F(Xml, LoadsFromArchivesInModeOne)
{
    fs::path p = root / "arc" / "x.vy7";
    ArchiveSet* set = arcNewSet();
    int place = arcOpenArchive(set, p.c_str(), "w+b");
    std::string big = "<?xml version=\"1.0\"?><list>";
    for (int i = 0; i < 500; ++i) // larger than libxml2's first read
        big += "<item n=\"" + std::to_string(i) + "\"/>";
    big += "</list>";
    // Stored as "UI/List.xml" and loaded below as "ui\list.xml", so the lookup has to ignore case
    // and the kind of slash.
    arcAddEntry(arcGetArchive(set, place), "UI/List.xml", big.data(), uint32_t(big.size()));
    // The set is closed before fsArchiveInit opens the same path for reading.
    arcCloseSet(set);
    ASSERT_GE(fsArchiveInit(p.c_str()), 0);
    fsSetMode(1);

    struct Sum {
        int count = 0;
        int total = 0;
    } sum;
    XMLLoader loader("ui\\list.xml", nullptr);
    // A lambda without captures converts to the plain function pointer the loader takes, so its
    // totals travel through the user pointer.
    loader.setElementHandler("item", [](XMLLoader*, xmlNodePtr node, bool entering, void* user) {
        auto* s = static_cast<Sum*>(user);
        int n = -1;
        // Without the test for entering, each item would count twice and give 1000 instead of 500.
        if (entering && xmlReadTyped(node, XML_READ_INT, &n, "n")) {
            ++s->count;
            s->total += n;
        }
        return true;
    });
    ASSERT_TRUE(loader.load(&sum));
    EXPECT_EQ(sum.count, 500);
    EXPECT_EQ(sum.total, 499 * 500 / 2);
    loader.close();
    fsSetMode(0);
}

TEST_F(Xml, TypedReads)
{
    std::string longValue(300, 'v');
    write("xml/typed.xml", "<r b1=\"TRUE\" b2=\"True\" b3=\"1\" b4=\"yes\" i=\"-42\" j=\"12abc\" k=\"x\" f=\"1.5\" d=\"2.25\""
                           " s=\"" + longValue + "\">body</r>");
    XMLLoader loader("xml/typed.xml", nullptr);
    ASSERT_TRUE(loader.load(nullptr));
    xmlNodePtr r = loader.getRootElement();
    struct BoolRow {
        const char* attr;
        bool expected;
    } bools[] = {{"b1", true}, {"b2", true}, {"b3", false}, {"b4", false}};
    for (const BoolRow& b : bools) {
        // Starts as the opposite of the expected value, so a read that stores nothing fails. Only
        // "true" in any case gives true; "1" and "yes" give false, yet the call returns true
        // because the attribute is there.
        bool v = !b.expected;
        EXPECT_TRUE(xmlReadTyped(r, XML_READ_BOOL, &v, b.attr));
        EXPECT_EQ(v, b.expected) << b.attr;
    }
    int32_t i = 0;
    EXPECT_TRUE(xmlReadTyped(r, XML_READ_INT, &i, "i"));
    EXPECT_EQ(i, -42);
    // Leading digits are used and the rest dropped, so "12abc" gives 12. Text without digits gives
    // 0 and still counts as read.
    EXPECT_TRUE(xmlReadTyped(r, XML_READ_INT2, &i, "j"));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(xmlReadTyped(r, XML_READ_LONG, &i, "k"));
    EXPECT_EQ(i, 0);
    float f = 0;
    EXPECT_TRUE(xmlReadTyped(r, XML_READ_FLOAT, &f, "f"));
    EXPECT_EQ(f, 1.5f);
    double d = 0;
    EXPECT_TRUE(xmlReadTyped(r, XML_READ_DOUBLE, &d, "d"));
    EXPECT_EQ(d, 2.25);
    const char* s = nullptr;
    EXPECT_TRUE(xmlReadTyped(r, XML_READ_STRING, &s, "s"));
    // String reads are cut to 255 characters, here from 300.
    EXPECT_EQ(std::string(s), longValue.substr(0, 255));
    // An unknown type still returns true when the attribute is present: the result tells presence,
    // not conversion.
    EXPECT_TRUE(xmlReadTyped(r, 99, &i, "i"));
    // A missing attribute leaves the variable alone, so a caller can set its default before the
    // read.
    i = 7;
    EXPECT_FALSE(xmlReadTyped(r, XML_READ_INT, &i, "absent"));
    EXPECT_EQ(i, 7);
    EXPECT_STREQ(xmlReadString(r, nullptr), "body");
    EXPECT_STREQ(xmlReadString(r, "absent"), "");
    EXPECT_STREQ(xmlReadString(nullptr, "x"), "");
}

// Values the parse doesn't leave as one text node: an empty value, a value with an unexpanded
// entity reference, and a default from the document's own declarations.
TEST_F(Xml, TypedReadsOfValuesMadeOfParts)
{
    write("xml/parts.xml", "<?xml version=\"1.0\"?>\n"
                           "<!DOCTYPE r [<!ENTITY five \"5\"> <!ATTLIST r dflt CDATA \"9\">]>\n"
                           "<r e=\"\" n=\"1&five;\" t=\"a&five;b\"/>");
    // The second set of options lacks libxml2's entity substitution flag, so "1&five;" stays a
    // text node and a reference. Both ways it must read as "15" and convert to 15.
    for (int options : {XMLLoader::kDefaultOptions, 1}) {
        XMLLoader loader("xml/parts.xml", nullptr, options);
        ASSERT_TRUE(loader.load(nullptr));
        xmlNodePtr r = loader.getRootElement();
        // Starts at 7 to show that an empty value is stored as 0, unlike an absent one, which
        // would leave 7.
        int32_t i = 7;
        EXPECT_TRUE(xmlReadTyped(r, XML_READ_INT, &i, "e")) << options;
        EXPECT_EQ(i, 0) << options;
        EXPECT_STREQ(xmlReadString(r, "e"), "") << options;
        EXPECT_TRUE(xmlReadTyped(r, XML_READ_INT, &i, "n")) << options;
        EXPECT_EQ(i, 15) << options;
        EXPECT_STREQ(xmlReadString(r, "t"), "a5b") << options;
        const char* s = nullptr;
        EXPECT_TRUE(xmlReadTyped(r, XML_READ_STRING, &s, "t")) << options;
        EXPECT_STREQ(s, "a5b") << options;
        // The element does not carry `dflt`; its 9 comes from the ATTLIST inside the document.
        EXPECT_TRUE(xmlReadTyped(r, XML_READ_INT, &i, "dflt")) << options;
        EXPECT_EQ(i, 9) << options;
        EXPECT_STREQ(xmlReadString(r, "dflt"), "9") << options;
    }
}

namespace {
// Receives the walk through a member function. It logs only on entering and fails on <far>, which
// has no children here, so no names are lost from the expected list.
struct Collector {
    std::vector<std::string> seen;
    bool onAny(XMLLoader2<Collector>*, xmlNodePtr node, bool entering, void*)
    {
        if (entering)
            seen.push_back(reinterpret_cast<const char*>(node->name));
        return std::string(reinterpret_cast<const char*>(node->name)) != "far";
    }
};
} // namespace

TEST_F(Xml, TypedLoaderCallsHandlersOnTheirObjects)
{
    Collector c;
    XMLLoader2<Collector> loader("xml/trees.xml");
    // The loader calls back on this object, so `c` has to outlive every load made with it.
    loader.setDefaultHandler(&c, &Collector::onAny);
    ASSERT_TRUE(loader.load(nullptr));
    EXPECT_EQ(c.seen, (std::vector<std::string>{"trees", "tree", "near", "far", "skip", "near", "tree", "near"}));
    // After a reset the path is gone, so the same loader can no longer load.
    loader.reset();
    EXPECT_FALSE(loader.load(nullptr));
}
