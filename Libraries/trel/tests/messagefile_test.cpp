/*
 * Saves messages as XML and loads them again, checking both the exact bytes written and the values
 * read back. A test works in its own TempDir and uses slurp and spit to look at a file or plant
 * one without going through MessageFile. Load replaces the fields of the message it is given and
 * reports a missing file and a broken one by different codes. Write errors are produced by a
 * FileCallbacks table whose write function fails.
 */
#include "trel/messagefile.h"
#include "../../../tests/support/test_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Trel;
namespace fs = std::filesystem;

namespace {
// Owns a directory for the length of one test: the constructor empties and creates it, and the
// destructor deletes it with everything in it. Declared first in a test, it outlives the other
// locals.
struct TempDir {
    fs::path path;
    TempDir()
    {
        path = fs::temp_directory_path() / ("trel_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "_" + testFileNamePart());
        // Leftovers under the same name are removed first, so a file from an earlier run can't
        // make a missing-file test succeed.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const char* name) const { return (path / name).string(); }
};

std::string slurp(const std::string& p)
{
    // Binary mode keeps line ends as they are on disk, which the byte-for-byte comparison of the
    // layout needs.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary that closes at the end of the statement, so the text is on disk before
// the caller goes on to Load.
void spit(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
} // namespace

TEST(TrelMessageFile, DocumentLayout)
{
    TempDir dir;
    Message m;
    // The fields are added out of order on purpose: the document lists them by name in byte order,
    // starting with "app.language".
    m.addBool("app.tooltips", true);
    m.addLong("app.language", 3);
    m.addString("app.resolution", "1024x768x32 <&\">");
    // The same number is written in two ways, "0.500000" for a float and "0.5" for a double.
    m.addFloat("f", 0.5f);
    m.addDouble("d", 0.5);
    // A wide string gets no element in the document, yet Save still answers MSGFILE_OK.
    m.addWString("wide", u"gone");
    ASSERT_EQ(MessageFile::Save(m, dir.file("p.xml").c_str()), MSGFILE_OK);
    EXPECT_EQ(slurp(dir.file("p.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<message what=\"0\">\n"
              "  <value name=\"app.language\" type=\"long\" value=\"3\"/>\n"
              "  <value name=\"app.resolution\" type=\"string\" value=\"1024x768x32 &lt;&amp;&quot;&gt;\"/>\n"
              "  <value name=\"app.tooltips\" type=\"bool\" value=\"true\"/>\n"
              "  <value name=\"d\" type=\"double\" value=\"0.5\"/>\n"
              "  <value name=\"f\" type=\"float\" value=\"0.500000\"/>\n"
              "</message>\n");
}

TEST(TrelMessageFile, RoundTripOfEveryType)
{
    TempDir dir;
    // The code of a message is unsigned, so -7 is kept as 4294967289 and must come back as that
    // same value.
    Message inner(-7);
    inner.addLong("n", 1);
    Message m(1234);
    m.addBool("b", false);
    m.addChar("c", 'q');
    m.addShort("s", -12345);
    m.addLong("l", 1);
    // The smallest 32-bit number is written as a difference because 2147483648 does not fit an
    // int, so negating that literal would not give an int.
    m.addLong("l", -2147483647 - 1);
    m.addLong("l", 3);
    m.addFloat("f", 1.25f);
    // 0.1 has no exact binary form and 1e300 is far beyond float range, so both show whether
    // enough digits are written to restore the identical double.
    m.addDouble("d", 0.1);
    m.addDouble("d", 1e300);
    m.addString("str", "line one\nline two \xc3\xa9");
    m.addString("empty", "");
    m.addMessage("nested", &inner);
    Value sv(2.5);
    m.addScalar("sc", &sv);
    ASSERT_EQ(MessageFile::Save(m, dir.file("r.xml").c_str()), MSGFILE_OK);

    Message back;
    // A field put in before loading must be gone afterwards: Load replaces the contents and does
    // not merge.
    back.addLong("stale", 1);
    ASSERT_EQ(MessageFile::Load(back, dir.file("r.xml").c_str()), MSGFILE_OK);
    EXPECT_EQ(back.what, 1234u);
    int32_t stale;
    EXPECT_EQ(back.FindLong("stale", &stale), TREL_NO_NAME);
    bool b = true;
    char c = 0;
    int16_t s = 0;
    int32_t l = 0;
    float f = 0;
    double d = 0;
    const char* str = nullptr;
    EXPECT_EQ(back.FindBool("b", &b), TREL_OK);
    EXPECT_FALSE(b);
    EXPECT_EQ(back.FindChar("c", &c), TREL_OK);
    EXPECT_EQ(c, 'q');
    EXPECT_EQ(back.FindShort("s", &s), TREL_OK);
    EXPECT_EQ(s, -12345);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(back.FindLong("l", &l, i), TREL_OK);
        // The three values share one name, so this also checks that repeated elements come back in
        // the order they were added.
        const int32_t want[] = {1, -2147483647 - 1, 3};
        EXPECT_EQ(l, want[i]);
    }
    EXPECT_EQ(back.FindFloat("f", &f), TREL_OK);
    EXPECT_EQ(f, 1.25f);
    EXPECT_EQ(back.FindDouble("d", &d, 0), TREL_OK);
    EXPECT_EQ(d, 0.1); // doubles come back exactly
    EXPECT_EQ(back.FindDouble("d", &d, 1), TREL_OK);
    EXPECT_EQ(d, 1e300);
    EXPECT_EQ(back.FindString("str", &str), TREL_OK);
    EXPECT_STREQ(str, "line one\nline two \xc3\xa9");
    EXPECT_EQ(back.FindString("empty", &str), TREL_OK);
    EXPECT_STREQ(str, "");
    Message in;
    ASSERT_EQ(back.FindMessage("nested", &in), TREL_OK);
    EXPECT_EQ(in.what, uint32_t(-7));
    EXPECT_EQ(in.FindLong("n", &l), TREL_OK);
    Value v;
    ASSERT_EQ(back.FindScalar("sc", &v), TREL_OK);
    // A scalar keeps its kind through the file: it comes back as a DOUBLE and not as text.
    EXPECT_EQ(v.Kind(), Value::DOUBLE);
    EXPECT_DOUBLE_EQ(v.AsDouble(), 2.5);
}

TEST(TrelMessageFile, ReadsLeniently)
{
    TempDir dir;
    // Each element is one tolerated oddity, such as a missing value, an unknown type or text
    // between elements. None of them may make Load fail or disturb the elements around it.
    spit(dir.file("l.xml"), "<?xml version=\"1.0\"?>\n<!-- c -->\n<message what=\"5\">text"
                            "<value name=\"vb\" type=\"bool\" value=\"1\"/>"
                            "<scalar name=\"sb\" type=\"bool\" value=\"1\"/>"
                            "<scalar name=\"ss\" type=\"string\" value=\"hi\"/>"
                            "<scalar name=\"su\" type=\"weird\" value=\"yo\"/>"
                            "<value name=\"nt\" type=\"long\"/>"
                            "<value name=\"bad\" type=\"long\" value=\"abc\"/>"
                            "<value name=\"mix\" type=\"long\" value=\"1\"/><value name=\"mix\" type=\"float\" value=\"2\"/>"
                            "<message what=\"3\"><value name=\"lost\" type=\"long\" value=\"1\"/></message>"
                            "<other name=\"o\"/>"
                            "<value name=\"ctl\" type=\"string\" value=\"a&#10;b\"/>"
                            "</message>");
    Message m;
    ASSERT_EQ(MessageFile::Load(m, dir.file("l.xml").c_str()), MSGFILE_OK);
    EXPECT_EQ(m.what, 5u);
    // Starts true so that the false found below must have been written by FindBool. In a value
    // element "1" reads as false, whereas the scalar "sb" with the same text reads as true.
    bool b = true;
    EXPECT_EQ(m.FindBool("vb", &b), TREL_OK);
    EXPECT_FALSE(b);
    Value v;
    ASSERT_EQ(m.FindScalar("sb", &v), TREL_OK);
    EXPECT_TRUE(v.AsBool());
    ASSERT_EQ(m.FindScalar("ss", &v), TREL_OK);
    EXPECT_EQ(v.Kind(), Value::STRING);
    // An unknown scalar type falls back to a string, so "weird" loses nothing but its type name.
    ASSERT_EQ(m.FindScalar("su", &v), TREL_OK);
    EXPECT_EQ(v.Kind(), Value::STRING);
    uint32_t type;
    int count;
    // A value element without a value attribute adds no field at all, unlike "bad", whose
    // unreadable number is stored as 0.
    EXPECT_EQ(m.GetInfo("nt", &type, &count), TREL_NO_NAME);
    int32_t l = 7;
    EXPECT_EQ(m.FindLong("bad", &l), TREL_OK);
    EXPECT_EQ(l, 0);
    // The first "mix" fixed the type as long, so the float of the same name is dropped and one
    // value remains.
    EXPECT_EQ(m.GetInfo("mix", &type, &count), TREL_OK);
    EXPECT_EQ(count, 1);
    // The nested message has no name, so it is skipped together with its contents; "lost" must not
    // end up in the outer message.
    EXPECT_EQ(m.GetInfo("lost", &type, &count), TREL_NO_NAME);
    const char* s;
    EXPECT_EQ(m.FindString("ctl", &s), TREL_OK);
    EXPECT_STREQ(s, "a\nb");
}

TEST(TrelMessageFile, MissingAndBrokenFilesLeaveTheMessageEmpty)
{
    TempDir dir;
    Message m(9);
    m.addLong("x", 1);
    // A missing file still clears the fields but leaves the message's own code at 9.
    EXPECT_EQ(MessageFile::Load(m, dir.file("none.xml").c_str()), MSGFILE_MISSING);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.what, 9u);

    // The last text is well-formed XML and still counts as broken, because its root element is not
    // a message.
    for (const char* text : {"", "<message what=\"1\"><value name=\"x\"", "not xml at all", "<other/>"}) {
        spit(dir.file("b.xml"), text);
        EXPECT_EQ(MessageFile::Load(m, dir.file("b.xml").c_str()), MSGFILE_BROKEN) << text;
    }
}

TEST(TrelMessageFile, TextsOutsideXmlStillMakeALoadableDocument)
{
    TempDir dir;
    Message m;
    // XML 1.0 does not allow the character 0x01, and 0xFF is not valid UTF-8. Each is replaced by
    // U+FFFD when saving, so the file stays loadable but the original bytes are not restored.
    m.addString("dev", "card\x01\xff");
    ASSERT_EQ(MessageFile::Save(m, dir.file("t.xml").c_str()), MSGFILE_OK);
    Message back;
    ASSERT_EQ(MessageFile::Load(back, dir.file("t.xml").c_str()), MSGFILE_OK);
    const char* s;
    ASSERT_EQ(back.FindString("dev", &s), TREL_OK);
    EXPECT_STREQ(s, "card\xef\xbf\xbd\xef\xbf\xbd");
}

namespace {
// Counts calls to failWrite. The counter is raised before it is tested, so the first write already
// sees 1 and answers -1.
int g_writes;
// Opening is passed on to the real function, so the failure comes from the write and not from the
// open.
void* failOpenWrite(const char* path) { return StreamFiles.openWrite(path); }
int64_t failWrite(void* h, const void* d, int64_t n)
{
    if (++g_writes > 0)
        return -1;
    return StreamFiles.write(h, d, n);
}
} // namespace

TEST(TrelMessageFile, WriteFailuresAreReported)
{
    TempDir dir;
    Message m;
    m.addLong("x", 1);
    // Save does not create missing directories, so the open itself fails here and is reported with
    // the same code as a failed write.
    EXPECT_EQ(MessageFile::Save(m, dir.file("no/such/dir.xml").c_str()), MSGFILE_WRITE_FAILED);
    // A copy of the standard table is changed, so the callbacks not replaced keep working and the
    // shared StreamFiles stays as it was.
    FileCallbacks failing = StreamFiles;
    failing.openWrite = failOpenWrite;
    failing.write = failWrite;
    EXPECT_EQ(MessageFile::Save(m, dir.file("w.xml").c_str(), &failing), MSGFILE_WRITE_FAILED);
    // Shows that the failure came through failWrite and that the given table was used.
    EXPECT_GT(g_writes, 0);
}
