/*
 * Runs the file layer against real folders and archives in a temporary tree. SetUp points the
 * global folder paths into that tree; mode 0 then reads loose files from the data folder and mode
 * 1 reads archive entries. Several tests send one table through both kinds of handle, so that the
 * two must agree. Mode, folder paths and the archive set are process-wide, so the order matters:
 * archives are written and closed before the file layer opens them, and the set is shut down
 * before the tree is removed.
 */
#include "core/appdirs.h"
#include "core/arc.h"
#include "core/fs.h"
#include "nurl/dms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
class Fs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side apart; a tree left by an earlier
        // process with the same id is removed first.
        root = fs::temp_directory_path() / ("fstest" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "data");
        fs::create_directories(root / "arc");
        fs::create_directories(root / "work");
        appDataDir = (root / "data").string();
        appArchiveDir = (root / "arc").string();
        appWorkDataDir = (root / "work").string();
        // This setting and the mode outlive a test object, so both are put back before each test
        // and can't leak from one that stopped early.
        fsSetLooseDataDir("");
        fsSetMode(0);
    }
    void TearDown() override
    {
        fsSetMode(0);
        // Shutdown reports handles still open on standard error. The capture keeps that out of the
        // test output and has to be ended before another one begins.
        CaptureStderr();
        fsArchiveShutdown();
        GetCapturedStderr();
        // The working directory may have come to lie inside the tree, so the process steps out
        // before the tree is deleted.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(root);
    }

    // The path is joined without any check, so "../outside.txt" really lands beside the data
    // folder. The stream is a temporary: it is closed at the end of its statement, and the content
    // is on disk when the helper returns.
    void file(const std::string& rel, const std::string& content)
    {
        fs::path p = root / "data" / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }

    // Packs the entries into arc/<name> and adds it to the file layer's archive set.
    void archive(const char* name, const std::vector<std::pair<std::string, std::string>>& entries)
    {
        fs::path p = root / "arc" / name;
        ArchiveSet* set = arcNewSet();
        int place = arcOpenArchive(set, p.c_str(), "w+b");
        // A failed ASSERT leaves just this helper, not the test that called it; the test runs on
        // with no archive added.
        ASSERT_GE(place, 0);
        for (const auto& [n, data] : entries)
            ASSERT_EQ(arcAddEntry(arcGetArchive(set, place), n.c_str(), data.data(), uint32_t(data.size())), 0);
        // This set serves for writing alone. Closing it comes before fsArchiveInit, which opens
        // the finished file again for reading.
        arcCloseSet(set);
        ASSERT_GE(fsArchiveInit(p.c_str()), 0);
    }

    // A handle on content in the given mode: a file of the data folder or an archive entry.
    int64_t openContent(int mode, const std::string& content)
    {
        // The number keeps growing across calls and tests, so the third call makes content3.txt
        // and, in mode 1, c3.vy7. Archives gather in one set, and a repeated name could be
        // answered from an earlier one.
        static int serial;
        std::string name = "content" + std::to_string(++serial) + ".txt";
        if (mode == 0) {
            file(name, content);
        } else {
            archive(("c" + std::to_string(serial) + ".vy7").c_str(), {{name, content}});
        }
        // The mode is set last, because fsOpen picks its source by it. It stays set on return: the
        // caller closes the handle and puts the mode back to 0.
        fsSetMode(mode);
        return fsOpen(name.c_str());
    }

    fs::path root;
};
} // namespace

// Started with standard input closed, the first file opened is descriptor 0: it reads and
// closes like any other.
TEST_F(Fs, DescriptorZeroIsAFileLikeAnyOther)
{
    file("zero.txt", "abc");
    // Keeps a second descriptor on standard input so that it can be restored below. Closing 0 then
    // makes it the lowest free number, which is the one the system hands to the next open.
    const int savedIn = dup(0);
    ASSERT_GE(savedIn, 0);
    close(0);
    int64_t h = fsOpen("zero.txt");
    // A handle of 0 is valid, so failure has to be tested as below zero and not as zero.
    EXPECT_EQ(h, 0);
    char buf[4] = {};
    EXPECT_EQ(fsRead(h, buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
    fsClose(h);
    EXPECT_EQ(fcntl(0, F_GETFD), -1) << "descriptor 0 left open";
    dup2(savedIn, 0);
    close(savedIn);
}

TEST_F(Fs, ReadLineOnAwkwardEndings)
{
    // The result is the length of the text plus one for a line feed that was consumed; a carriage
    // return dropped before it isn't counted. So "a\r\n" gives 2, a blank line gives 1, and 0 is
    // left to mean the end. One carriage return is dropped at the end of a line or of the data,
    // others stay in the text. With a maximum of 4, "abcdefg\n" comes as "abcd" with 4, then "efg"
    // with 3 + 1.
    struct Row {
        const char* data;
        std::vector<std::pair<int, std::string>> lines; // result, text; then 0
        int maxLen;
    } rows[] = {
        {"a\r\nb\rc\n", {{2, "a"}, {4, "b\rc"}}, 255},
        {"last", {{4, "last"}}, 255},
        {"x\r", {{1, "x"}}, 255},
        {"\n\n", {{1, ""}, {1, ""}}, 255},
        {"\r\n\r\n", {{1, ""}, {1, ""}}, 255},
        {"ab\r\r\n", {{4, "ab\r"}}, 255},
        {"abcdefg\n", {{4, "abcd"}, {4, "efg"}}, 4},
        {"", {}, 255},
    };
    for (int mode = 0; mode < 2; ++mode)
        for (const Row& r : rows) {
            int64_t h = openContent(mode, r.data);
            ASSERT_GE(h, 0);
            // Holds the longest line asked for, 255 bytes, and its terminating zero.
            char buf[256];
            for (const auto& [result, text] : r.lines) {
                EXPECT_EQ(fsReadLine(h, buf, r.maxLen), result) << "mode " << mode << " data " << r.data;
                EXPECT_EQ(std::string(buf), text) << "mode " << mode;
            }
            EXPECT_EQ(fsReadLine(h, buf, r.maxLen), 0) << "mode " << mode << " data " << r.data;
            fsClose(h);
            fsSetMode(0);
        }
    char buf[8];
    // A bad handle gives -1, which a reading loop can tell from the 0 of the end.
    EXPECT_EQ(fsReadLine(-1, buf, 7), -1);
}

TEST_F(Fs, ReadLineNonEmptySkipsBlanksAndComments)
{
    for (int mode = 0; mode < 2; ++mode) {
        // The comment is indented and one blank line holds a tab, so blanks are trimmed before a
        // line is judged. The result here is the trimmed length without the line feed: "  value"
        // gives 5, where fsReadLine would give 8. The closing "#end" has no line feed and is still
        // skipped, which leaves 0.
        int64_t h = openContent(mode, "  # comment\r\n\n\t\n  value\nnext\n#end");
        char buf[256];
        EXPECT_EQ(fsReadLineNonEmpty(h, buf, 255), 5);
        EXPECT_STREQ(buf, "value");
        EXPECT_EQ(fsReadLineNonEmpty(h, buf, 255), 4);
        EXPECT_STREQ(buf, "next");
        EXPECT_EQ(fsReadLineNonEmpty(h, buf, 255), 0);
        fsClose(h);
        fsSetMode(0);
    }
}

TEST_F(Fs, SeeksFollowTheOrdinaryRulesOnBothKinds)
{
    // The content is 10 bytes and positions 0 to 10 are allowed, 10 being the end. Seeking past it
    // fails, unlike lseek on a plain file. The rows form a chain: {3, 0} goes to 3, {2, 1} moves
    // on to 5, {6, 1} would reach 11 and fails, and {-5, 1} then counts from the 5 that was kept.
    // Reordering them changes the expected results.
    struct Row {
        int64_t offset;
        int whence;
        int64_t expected;
    } rows[] = {
        {0, 2, 10}, {-10, 2, 0}, {-11, 2, -1}, {4, 2, -1}, {11, 0, -1}, {10, 0, 10},
        {-1, 0, -1}, {3, 0, 3},  {2, 1, 5},    {6, 1, -1},  {-6, 1, -1}, {-5, 1, 0},
    };
    for (int mode = 0; mode < 2; ++mode) {
        int64_t h = openContent(mode, "0123456789");
        ASSERT_GE(h, 0);
        // The value of a handle tells its kind: archive handles start at FS_ARCHIVE_BASE, and
        // those of plain files lie below it.
        EXPECT_EQ(mode == 1, h >= FS_ARCHIVE_BASE);
        int64_t pos = 0;
        for (const Row& r : rows) {
            int64_t got = fsSeek(h, r.offset, r.whence);
            EXPECT_EQ(got, r.expected) << "mode " << mode << " seek " << r.offset << "," << r.whence;
            if (got >= 0)
                pos = got;
            EXPECT_EQ(fsSeek(h, 0, 1), pos) << "a failed seek keeps the position";
        }
        fsSeek(h, 0, 2);
        char c = 'x';
        EXPECT_EQ(fsRead(h, &c, 1), 0); // the end reads as 0, not an error
        EXPECT_EQ(fsEof(h), 1);
        const uint8_t* peek;
        EXPECT_EQ(fsPeek(h, &peek), 0);
        EXPECT_EQ(peek, nullptr);
        fsSeek(h, 7, 0);
        EXPECT_EQ(fsEof(h), 0);
        // Peeking returns the count of bytes left, 10 - 7 = 3, and leaves the position at 7, as
        // the seek below confirms. The bytes are compared by that count and not as a terminated
        // string.
        EXPECT_EQ(fsPeek(h, &peek), 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(peek), 3), "789");
        EXPECT_EQ(fsSeek(h, 0, 1), 7);
        fsClose(h);
        fsSetMode(0);
    }
    EXPECT_EQ(fsSeek(-1, 0, 0), -1);
    EXPECT_EQ(fsEof(-1), -1);
    // An archive handle that no open returned counts as being at its end, while a negative handle
    // gives -1. A loop that stops on any nonzero result ends on both.
    EXPECT_EQ(fsEof(FS_ARCHIVE_BASE + 500), 1);
}

TEST_F(Fs, TypedReadersAreLittleEndianAndZeroFillShortReads)
{
    // Fifteen bytes: a 16-bit value, a 32-bit value, the float 1.0 at offset 6, the wide text "AB"
    // at offset 10 and a single byte. Zeros lie inside, so the length comes from sizeof, less the
    // literal's own terminator.
    const char bytes[] = "\x01\x02\x03\x04\x05\x06\x00\x00\x80\x3f\x41\x00\x42\x00\x07";
    std::string data(bytes, sizeof bytes - 1);
    for (int mode = 0; mode < 2; ++mode) {
        int64_t h = openContent(mode, data);
        EXPECT_EQ(fsReadU16(h), 0x0201);
        EXPECT_EQ(fsReadU32(h), 0x06050403u);
        EXPECT_EQ(fsReadU16(h), 0);
        // The 16-bit read before this took the first half of the float, so the position goes back
        // to 6.
        fsSeek(h, 6, 0);
        EXPECT_EQ(fsReadF32(h), 1.0f);
        char16_t wide[3] = {};
        // The count is given in characters and the result comes in bytes, 2 against 4. The third
        // element of the array stays zero and ends the text.
        EXPECT_EQ(fsReadWide(h, wide, 2), 4);
        EXPECT_EQ(std::u16string(wide), u"AB");
        EXPECT_EQ(fsReadU32(h), 7u); // one byte left: the rest reads as zero
        // At the end, and on the bad handle below, the typed readers give 0, which can't be told
        // from a stored zero. A caller who must know has to ask fsEof or use fsRead.
        EXPECT_EQ(fsReadU32(h), 0u);
        fsClose(h);
        fsSetMode(0);
    }
    EXPECT_EQ(fsReadU32(-1), 0u);
    char dst[4] = "abc";
    EXPECT_EQ(fsRead(-1, dst, 3), -1);
    // The buffer held "abc" before: a failed read still clears its start, so that no old text is
    // taken for data.
    EXPECT_EQ(dst[0], 0);
}

TEST_F(Fs, WritersAndCreateFollowTheMode)
{
    // Any ".." in the path is refused, even here where it would resolve to a place inside the data
    // folder.
    int64_t h = fsCreate("out/../x.bin");
    EXPECT_EQ(h, -1);
    h = fsCreate("out.bin");
    ASSERT_GE(h, 0);
    fsWriteU16(h, 0x1234);
    fsWriteU32(h, 0xA1B2C3D4u);
    float f[2] = {1.0f, -2.0f};
    fsWriteF32Array(h, f, 2);
    fsClose(h);
    h = fsOpen("out.bin");
    EXPECT_EQ(fsReadU16(h), 0x1234);
    EXPECT_EQ(fsReadU32(h), 0xA1B2C3D4u);
    float back[2];
    // As with wide text, the count is in elements and the result in bytes: two floats give 8.
    EXPECT_EQ(fsReadF32Array(h, back, 2), 8);
    EXPECT_EQ(back[1], -2.0f);
    EXPECT_EQ(fsWrite(h, "x", 1), -1); // a read stream's descriptor isn't writable
    fsClose(h);

    archive("w.vy7", {{"entry.txt", "abc"}});
    fsSetMode(1);
    EXPECT_EQ(fsCreate("made.bin"), -1);
    // The refusal in mode 1 comes before anything is created, so no empty file is left in the data
    // folder.
    EXPECT_FALSE(fs::exists(root / "data" / "made.bin"));
    h = fsOpen("entry.txt");
    ASSERT_GE(h, FS_ARCHIVE_BASE);
    EXPECT_EQ(fsWrite(h, "x", 1), -1);
    fsClose(h);
}

TEST_F(Fs, ModeOneServesArchivesOnly)
{
    file("both.txt", "from the folder");
    archive("m.vy7", {{"inarc.txt", "from the archive"}, {"empty.txt", ""}});
    fsSetMode(1);
    // The file does exist in the data folder, which shows that mode 1 doesn't fall back to it.
    EXPECT_EQ(fsOpen("both.txt"), -1);
    EXPECT_EQ(fsFileSize("both.txt"), -1);
    EXPECT_FALSE(fsExists("both.txt"));
    // Starts as a non-null value, so that the check below proves a failed load writes null itself.
    uint8_t* buf = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 0;
    EXPECT_FALSE(fsLoadFile("both.txt", &buf, &size));
    EXPECT_EQ(buf, nullptr);

    EXPECT_EQ(fsFileSize("InArc.TXT"), 16);
    EXPECT_TRUE(fsExistsJoined("in", "arc", ".txt"));
    ASSERT_TRUE(fsLoadFile("inarc.txt", &buf, &size));
    EXPECT_EQ(size, 16u);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "from the archive");
    // The loaded buffer belongs to the caller, who releases it with free.
    free(buf);
    ASSERT_TRUE(fsLoadFile("empty.txt", &buf, &size));
    // An empty entry loads successfully with a null buffer, so success has to be read from the
    // return value and not from the pointer.
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0u);
    int64_t h = fsOpen("empty.txt");
    EXPECT_EQ(fsEof(h), 1);
    fsClose(h);
    uint32_t t = 5;
    // Archive entries have no file time: the call fails and sets the time to 0 instead of leaving
    // the 5.
    EXPECT_FALSE(fsFileTime(&t, "inarc.txt"));
    EXPECT_EQ(t, 0u);

    fsSetMode(0);
    // The archive is still in the set, yet mode 0 doesn't look there.
    EXPECT_EQ(fsOpen("inarc.txt", true), -1);
    ASSERT_TRUE(fsLoadFile("both.txt", &buf, &size));
    EXPECT_EQ(size, 15u);
    free(buf);
    EXPECT_TRUE(fsFileTime(&t, "both.txt"));
    EXPECT_GT(t, 0u);
}

// An entry whose bytes fail their CRC is missing to every question, whichever comes first.
TEST_F(Fs, ADamagedArchiveEntryIsMissingToEveryQuestion)
{
    // The space after \x80 ends the escape; without it the letters "da" would be read as further
    // hex digits.
    const std::string bad = "\x80 damaged bytes", good = "\x80 sound";
    // Four rounds, each with a new archive, rotate the order of the questions. With first = 2 they
    // run open, load, exists, size. A verdict remembered from an earlier question therefore can't
    // hide a question that skips the check when it comes first.
    for (int first = 0; first < 4; ++first) {
        const std::string name = "d" + std::to_string(first) + ".vy7";
        const fs::path p = root / "arc" / name;
        ArchiveSet* set = arcNewSet();
        int place = arcOpenArchive(set, p.c_str(), "w+b");
        ASSERT_GE(place, 0);
        ASSERT_EQ(arcAddEntry(arcGetArchive(set, place), "bad.bin", bad.data(), uint32_t(bad.size())), 0);
        ASSERT_EQ(arcAddEntry(arcGetArchive(set, place), "good.bin", good.data(), uint32_t(good.size())), 0);
        arcCloseSet(set);
        // Binary data is stored as it is: flip one of its bytes in the file.
        std::string bytes;
        {
            std::ifstream in(p, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const size_t at = bytes.find("damaged");
        ASSERT_NE(at, std::string::npos);
        // Turns the "d" into "D". The length stays the same, so everything else in the archive
        // keeps its place and the CRC alone gives the change away.
        bytes[at] ^= 0x20;
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        ASSERT_GE(fsArchiveInit(p.c_str()), 0);
        fsSetMode(1);

        uint8_t* buf = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 7;
        CaptureStderr();
        // Each question in turn is the first one asked of the set just built.
        for (int q = 0; q < 4; ++q) {
            switch ((first + q) % 4) {
            case 0: EXPECT_FALSE(fsExists("bad.bin")) << first; break;
            case 1: EXPECT_EQ(fsFileSize("bad.bin"), -1) << first; break;
            case 2: EXPECT_EQ(fsOpen("bad.bin"), -1) << first; break;
            case 3:
                EXPECT_FALSE(fsLoadFile("bad.bin", &buf, &size)) << first;
                EXPECT_EQ(buf, nullptr) << first;
                break;
            }
        }
        const std::string log = GetCapturedStderr();
        EXPECT_NE(log.find("entry bad.bin is damaged"), std::string::npos) << first << ": " << log;
        // One damaged entry must not take the others of the same archive with it.
        EXPECT_EQ(fsFileSize("good.bin"), int64_t(good.size())) << first;
        EXPECT_TRUE(fsExists("good.bin")) << first;
        CaptureStderr();
        // Drops the set, so that the next round's bad.bin can't be answered from this round's
        // archive.
        fsArchiveShutdown();
        GetCapturedStderr();
    }
}

TEST_F(Fs, DataPathsFoldSeparatorsAndCaseButNeverClimbOut)
{
    file("Sub/Dir/File.TXT", "deep");
    // A real file beside the data folder, so the rows that climb to it fail by refusal and not
    // because nothing is there.
    file("../outside.txt", "secret");
    struct Row {
        const char* path;
        bool opens;
    } rows[] = {
        {"Sub/Dir/File.TXT", true}, {"sub\\dir\\file.txt", true}, {"./SUB//dir/FILE.txt", true},
        {"../outside.txt", false},  {"Sub/../../outside.txt", false}, {"/etc/hostname", false},
        {"\\etc\\hostname", false}, {"C:\\x.txt", false},              {"", false},
        {"Sub/Dir/..", false},
    };
    dmsResetForTest();
    dmsOpen(1, nullptr); // the log to standard error, where the refusals are read back
    dmsSetLevel(DMS_DEBUG);
    CaptureStderr();
    for (const Row& r : rows) {
        int64_t h = fsOpen(r.path, true);
        EXPECT_EQ(h >= 0, r.opens) << r.path;
        // For the refused rows this passes -1, so the test relies on fsClose accepting a failed
        // handle.
        fsClose(h);
        EXPECT_EQ(fsExists(r.path), r.opens) << r.path;
    }
    const std::string log = GetCapturedStderr();
    dmsResetForTest();
    EXPECT_NE(log.find("Refused data path Sub/../../outside.txt"), std::string::npos) << log;
    CaptureStderr();
    archive("p.vy7", {{"a.txt", "a"}});
    fsSetMode(1);
    EXPECT_GE(fsOpen("a.txt"), 0);
    // The name would resolve to an entry that exists; as with data paths, the ".." alone is enough
    // to refuse it.
    EXPECT_EQ(fsOpen("x/../a.txt"), -1);
    EXPECT_EQ(fsOpenLogStdio("../escape.log", "w"), nullptr);
    EXPECT_EQ(fsOpenUserStdio("/etc/passwd", "r"), nullptr);
    GetCapturedStderr();
}

// Reads a data path through the file layer; "" when it doesn't open.
std::string readData(const char* path)
{
    int64_t h = fsOpen(path, true);
    if (h < 0)
        return "";
    // One byte more than is read and zeroed throughout, so content of up to 63 bytes comes back
    // terminated. An empty file also gives "", so tests that care ask fsExists or fsFileSize.
    char buf[64] = {};
    fsRead(h, buf, sizeof buf - 1);
    fsClose(h);
    return buf;
}

TEST_F(Fs, CaseFoldedNamesPreferTheExactOneThenTheLeastOnDisk)
{
    file("Two/Empty.txt", "");
    EXPECT_TRUE(fsExists("two/empty.txt")); // an empty file is there all the same
    EXPECT_EQ(fsFileSize("TWO/EMPTY.TXT"), 0);
    file("Two/a.txt", "lower");
    file("Two/A.txt", "upper");
    file("Two/B.TXT", "b");
    // "two/A.txt" has an exact match in its last part and gives "upper". "TWO/a.TXT" has none, so
    // the least name in byte order wins: "A" is 65 and "a" is 97, hence "upper" again. In the last
    // row a file stands where a folder is needed, and nothing opens.
    const struct {
        const char* path;
        const char* content;
    } rows[] = {{"Two/a.txt", "lower"}, {"two/A.txt", "upper"}, {"TWO/a.TXT", "upper"},
                {"two/b.txt", "b"},     {"Two/c.txt", ""},      {"two/a.txt/x", ""}};
    for (int pass = 0; pass < 2; ++pass) // the second pass answers from the folder listings
        for (const auto& r : rows)
            EXPECT_EQ(readData(r.path), r.content) << r.path << " pass " << pass;
}

// The listing of a folder is kept between opens; changes made outside the program must still
// be seen: a new file (the folder's time moves), a name changed in case (the kept name fails and
// the folder is read again), a folder removed and made again, and a change in the same clock
// tick as the listing (the folder's time set back to what the listing saw).
TEST_F(Fs, FolderListingsFollowChangesMadeOutside)
{
    file("Dir/One.txt", "one");
    EXPECT_EQ(readData("dir/one.txt"), "one");
    // This miss makes sure the folder has been listed without Two.txt before the file appears.
    EXPECT_EQ(readData("dir/two.txt"), "");

    file("Dir/Two.txt", "two");
    EXPECT_EQ(readData("DIR/TWO.TXT"), "two");

    fs::rename(root / "data/Dir/One.txt", root / "data/Dir/ONE.txt");
    EXPECT_EQ(readData("dir/one.txt"), "one");
    EXPECT_TRUE(fsExists("Dir/One.TXT"));
    EXPECT_EQ(fsFileSize("dir/one.txt"), 3);

    fs::remove_all(root / "data/Dir");
    // The folder comes back under another case, so a kept folder name fails as well as the kept
    // file names.
    file("dIR/Three.txt", "three");
    EXPECT_EQ(readData("dir/three.txt"), "three");
    EXPECT_EQ(readData("dir/one.txt"), "");

    // The same tick: the folder was changed just before its listing was taken.
    file("Tick/First.txt", "first");
    // Taken after the first file was written and before the listing. Once it is put back below,
    // the folder's time says nothing about Second.txt, and a listing that relied on the time alone
    // would miss it.
    const auto stamp = fs::last_write_time(root / "data/Tick");
    EXPECT_EQ(readData("tick/first.txt"), "first");
    file("Tick/Second.txt", "second");
    fs::last_write_time(root / "data/Tick", stamp);
    EXPECT_EQ(readData("tick/second.txt"), "second");
}

// A listing taken long after the folder's last change is trusted while the folder's time
// stands; what the program itself writes there is seen at once all the same.
TEST_F(Fs, FolderListingsFollowTheProgramsOwnWrites)
{
    file("Old/Kept.txt", "kept");
    // An hour lies well outside the span in which a change could share a clock tick with the
    // listing, which is what sets this test apart from the tick case above.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(root / "data/Old", old);
    EXPECT_EQ(readData("old/kept.txt"), "kept");
    EXPECT_EQ(readData("old/made.txt"), "");

    int64_t h = fsCreate("OLD/Made.txt");
    ASSERT_GE(h, 0);
    fsWrite(h, "made", 4);
    fsClose(h);
    // Creating the file moved the folder's time. Setting it back leaves the layer's own record of
    // the write as the one thing that can reveal the new name.
    fs::last_write_time(root / "data/Old", old);
    EXPECT_EQ(readData("old/MADE.txt"), "made");

    fsMakeDataDir("Old/Inner");
    fs::last_write_time(root / "data/Old", old);
    // Written from outside, but Inner hasn't been read through the layer yet, so no older listing
    // of it can stand in the way.
    std::ofstream(root / "data/Old/Inner/Deep.txt") << "deep";
    EXPECT_EQ(readData("OLD/INNER/deep.txt"), "deep");

    // Outside the program, a new name under an unchanged time is not looked for.
    std::ofstream(root / "data/Old/Sneaked.txt") << "s";
    fs::last_write_time(root / "data/Old", old);
    EXPECT_EQ(readData("old/sneaked.txt"), "");
    EXPECT_EQ(readData("Old/Sneaked.txt"), "s"); // the exact name is still opened
}

TEST_F(Fs, LooseDataFolderReplacesTheDataFolder)
{
    fs::create_directories(root / "loose");
    std::ofstream(root / "loose" / "l.txt") << "loose";
    EXPECT_EQ(fsOpen("l.txt", true), -1);
    // Name and mode stay the same as in the failed open above, so the folder setting alone
    // explains why the file now opens.
    fsSetLooseDataDir((root / "loose").string());
    int64_t h = fsOpen("l.txt");
    EXPECT_GE(h, 0);
    fsClose(h);
    fsSetLooseDataDir("");
}

// Files on both sides of the size from which buffers are laid out differently come back whole,
// zero-terminated, through a load and through a stream.
TEST_F(Fs, FilesAroundTheBigBufferSizeLoadWhole)
{
    // 65536 is tried with its two neighbours, then two larger sizes that aren't round.
    for (size_t n : {size_t(65535), size_t(65536), size_t(65537), size_t(65599), size_t(200003)}) {
        std::string content(n, '\0');
        // The pattern steps by 7 through 26 letters, which visits each letter before repeating,
        // and starts at a place set by n. For n = 65535 it begins "p", "w". Bytes shifted by a few
        // places therefore don't compare equal.
        for (size_t i = 0; i < n; ++i)
            content[i] = char('a' + (i * 7 + n) % 26);
        const std::string name = "big" + std::to_string(n) + ".bin";
        file(name, content);
        fsSetMode(0);
        uint8_t* buf = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(fsLoadFile(name.c_str(), &buf, &size)) << n;
        ASSERT_EQ(size, n);
        EXPECT_EQ(std::memcmp(buf, content.data(), n), 0) << n;
        // The buffer holds one byte more than the reported size, and the zero there lets text be
        // used as a string.
        EXPECT_EQ(buf[n], 0) << n;
        free(buf);
        int64_t h = fsOpen(name.c_str());
        ASSERT_GE(h, 0) << n;
        // Asks for 8 bytes more than the file has, so the result must be the true length and not
        // the requested one.
        std::string back(n + 8, 'x');
        EXPECT_EQ(fsRead(h, back.data(), n + 8), int64_t(n)) << n;
        back.resize(n);
        EXPECT_EQ(back, content) << n;
        fsClose(h);
    }
}

TEST_F(Fs, MinimumSizeLargerThanTheFileFails)
{
    file("small.bin", "12345");
    CaptureStderr();
    EXPECT_EQ(fsOsOpen("small.bin", 10, false), -1);
    GetCapturedStderr();
    // A minimum equal to the file's size is met: 5 bytes pass where 10 were refused.
    int64_t h = fsOsOpen("small.bin", 5, false);
    EXPECT_GE(h, 0);
    fsClose(h);
}

TEST_F(Fs, ArchiveSlotsRunOutAndAreReused)
{
    archive("s.vy7", {{"slot.txt", "x"}});
    fsSetMode(1);
    std::vector<int64_t> handles;
    // Slots are handed out from the lowest up, so open number i gets FS_ARCHIVE_BASE + i until
    // they run out.
    for (int i = 0; i < FS_ARCHIVE_SLOTS; ++i) {
        handles.push_back(fsOpen("slot.txt"));
        ASSERT_EQ(handles.back(), FS_ARCHIVE_BASE + i);
    }
    EXPECT_EQ(fsOpen("slot.txt"), -1);
    fsClose(handles[57]);
    // With every other slot taken, the one just freed is the one that must come back. Its number
    // in the list is then valid again, and the loop below closes it like the rest.
    EXPECT_EQ(fsOpen("slot.txt"), handles[57]);
    // The first two handles stay open on purpose, so that shutdown has something to report.
    for (int64_t h : handles)
        if (h != handles[0] && h != handles[1])
            fsClose(h);
    CaptureStderr();
    fsArchiveShutdown();
    std::string log = GetCapturedStderr();
    size_t first = log.find("File still opened, size: 1");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first hit proves there are two reports, one for each open
    // handle; the size is that of the one-byte entry.
    EXPECT_NE(log.find("File still opened, size: 1", first + 1), std::string::npos) << log;
    EXPECT_EQ(fsOpen("slot.txt"), -1); // no set after shutdown
}

// Names in data files may start with a separator; archives hold none, so it is dropped there.
TEST_F(Fs, ArchiveNamesDropLeadingSeparatorsButStillRefuseEscapes)
{
    archive("r.vy7", {{"textures/a.txt", "abc"}});
    fsSetMode(1);
    // The check follows the dropping of separators: "/../textures/a.txt" still holds a ".." and
    // "/C:textures/a.txt" still holds a drive, so both are refused, and "/" leaves no name at all.
    const struct {
        const char* name;
        bool opens;
    } rows[] = {
        {"textures/a.txt", true}, {"/textures/a.txt", true}, {"\\textures\\a.txt", true}, {"//textures/a.txt", true},
        {"/../textures/a.txt", false}, {"C:/textures/a.txt", false}, {"/C:textures/a.txt", false}, {"/", false},
    };
    for (const auto& r : rows) {
        int64_t h = fsOpen(r.name);
        EXPECT_EQ(h >= 0, r.opens) << r.name;
        EXPECT_EQ(fsFileSize(r.name) == 3, r.opens) << r.name;
        if (h >= 0)
            fsClose(h);
    }
    fsArchiveShutdown();
}

TEST_F(Fs, ListFilesSkipsFoldersAndHiddenEntries)
{
    fs::path d = root / "list";
    // Named like an archive, so it can be told from a file by its type alone.
    fs::create_directories(d / "sub.vy7");
    std::vector<std::string> names;
    EXPECT_EQ(fsListFiles(d.string(), names), 0);
    std::ofstream(d / "b.vy7") << "x";
    std::ofstream(d / "a.txt") << "x";
    std::ofstream(d / ".hidden") << "x";
    EXPECT_EQ(fsListFiles(d.string(), names), 2);
    // The names come sorted, although b.vy7 was created first.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.vy7"}));
    EXPECT_EQ(fsListFiles((root / "absent").string(), names), 0);
}

TEST_F(Fs, PathSplitAndJoin)
{
    struct Row {
        const char* path;
        // "?" is the value set beforehand: a path without a separator leaves the folder string
        // untouched instead of clearing it. The extension starts at the last dot of the last part,
        // so "x.tar.gz" gives "gz" and the dot in "a/b.c/d" doesn't count.
        const char* folder;
        const char* name;
        const char* ext;
    } rows[] = {
        {"a\\b.c\\d.txt", "a\\b.c", "d", "txt"},
        {"a/b.c/d", "a/b.c", "d", ""},
        {"name", "?", "name", ""},
        {"name.ext", "?", "name", "ext"},
        {"x.tar.gz", "?", "x.tar", "gz"},
        {"", "", "", ""},
    };
    for (const Row& r : rows) {
        std::string folder = "?", name, ext;
        pathSplit(&folder, &name, &ext, r.path);
        EXPECT_EQ(folder, r.folder) << r.path;
        EXPECT_EQ(name, r.name) << r.path;
        EXPECT_EQ(ext, r.ext) << r.path;
    }
    pathSplit(nullptr, nullptr, nullptr, "a/b.c");
    // The joined path uses a backslash whatever the platform, and the dot is added when the
    // extension lacks one.
    EXPECT_EQ(pathJoin("f", "n", ".e"), "f\\n.e");
    EXPECT_EQ(pathJoin("f", "n", "e"), "f\\n.e");
    EXPECT_EQ(pathJoin("f", "n", ""), "f\\n");
    EXPECT_EQ(pathJoin("f", "n", nullptr), "f\\n");
}

TEST_F(Fs, FolderOperations)
{
    fs::path chain = root / "one" / "two" / "three";
    // Makes the missing parents too, where pathMakeDir makes one level and fails on a folder that
    // exists.
    pathMakeDirChain(chain.c_str());
    EXPECT_TRUE(fs::is_directory(chain));
    EXPECT_EQ(pathMakeDir(chain.c_str()), -1); // exists
    EXPECT_EQ(pathMakeDir(""), -1);
    EXPECT_EQ(pathMakeDir((root / "four").c_str()), 0);
    fsMakeDataDir("made\\here");
    EXPECT_FALSE(fs::exists(root / "data" / "made" / "here")); // one level only
    fsMakeDataDir("made");
    EXPECT_TRUE(fs::is_directory(root / "data" / "made"));
    fsMakeDataDir("../escaped");
    EXPECT_FALSE(fs::exists(root / "escaped"));

    fs::path src = root / "src.txt", dst = root / "dst.txt";
    std::ofstream(src) << "copy me";
    std::ofstream(dst) << "old old old";
    // The destination comes first. It held 11 bytes and ends with 7, so the copy has to cut the
    // old file and not just write over its start.
    EXPECT_EQ(fsCopyFile(dst.c_str(), src.c_str()), 0);
    EXPECT_EQ(fs::file_size(dst), 7u);
    EXPECT_EQ(fsRemove(dst.c_str()), 0);
    EXPECT_EQ(fsRemove(dst.c_str()), -1);
    EXPECT_EQ(fsCopyFile(dst.c_str(), (root / "absent").c_str()), -1);
    // An array and not a literal, because the separators are changed in place.
    char s[] = "a/b/c";
    fsSlashesToBackslashes(s);
    EXPECT_STREQ(s, "a\\b\\c");
}

TEST_F(Fs, StdioHelpers)
{
    FILE* log = fsOpenLogStdio("run.log", "w");
    ASSERT_NE(log, nullptr);
    fputs("# comment\n\n   setting=1\r\nlast", log);
    fclose(log);
    struct stat st;
    ASSERT_EQ(stat((root / "work" / "run.log").c_str(), &st), 0);
    // The log can be read and written by its owner and by nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    FILE* in = fsOpenStdio(appWorkDataDir, "run.log", "r");
    ASSERT_NE(in, nullptr);
    char buf[64];
    // Skips the comment and the blank line, then strips the leading blanks and the line ending.
    EXPECT_STREQ(fsGetsNonEmpty(buf, sizeof buf, in), "setting=1");
    EXPECT_STREQ(fsGets(buf, sizeof buf, in), "last");
    EXPECT_EQ(fsGets(buf, sizeof buf, in), nullptr);
    fclose(in);
}

TEST_F(Fs, UserFolderFiles)
{
    // SetUp doesn't set this folder, so the test points it into the tree before using any user
    // file call.
    appUserDir = (root / "user").string();
    fs::create_directories(appUserDir);
    EXPECT_FALSE(fsUserFileExists("keys.cfg"));
    EXPECT_EQ(fsUserFileSize("keys.cfg"), -1);
    int64_t h = fsCreateUserFile("keys.cfg");
    ASSERT_GE(h, 0);
    EXPECT_EQ(fsWrite(h, "abcd", 4), 4);
    fsClose(h);
    EXPECT_TRUE(fsUserFileExists("keys.cfg"));
    EXPECT_EQ(fsUserFileSize("keys.cfg"), 4);
    h = fsOpenUserFile("keys.cfg");
    ASSERT_GE(h, 0);
    char buf[8] = {};
    EXPECT_EQ(fsRead(h, buf, 8), 4);
    EXPECT_EQ(fsSeek(h, 1, 0), 1);
    fsClose(h);
    EXPECT_EQ(fsOpenUserFile("../keys.cfg"), -1);
    // A folder under the requested name is there but doesn't count as a file, neither for opening
    // nor for its size.
    fs::create_directories(root / "user" / "folder.cfg");
    EXPECT_EQ(fsOpenUserFile("folder.cfg"), -1);
    EXPECT_EQ(fsUserFileSize("folder.cfg"), -1);
}
