/*
 * Packs archives in a scratch folder, then checks what reads back, how the bytes lie on disk and
 * what is refused. Damage is made in memory: a packed file is read, stored bytes or one deciphered
 * record are changed, and the result is written out and opened again. Opening checks the records
 * and refuses an archive as a whole; an entry's data is checked when the entry is asked for, and a
 * bad one reads as missing without hiding the others. The key and the current folder belong to the
 * process, so changes to them must be undone.
 */
#include "core/arc.h"
#include "core/arcformat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using Bytes = std::vector<uint8_t>;

namespace {
// Stays below 0x80 at any length while base is at most 'f' ('f' + 25 is 0x7F), so the data counts
// as text. Line feeds stand at index 60, 121 and so on.
Bytes textBytes(size_t n, char base = 'a')
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i % 61 == 60 ? '\n' : base + char(i % 26));
    return b;
}

// The same n and seed give the same bytes, so a failure repeats. The forced 0x80 makes the data
// count as binary however the random bytes fall; with 3 bytes it is at index 1.
Bytes binaryBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    if (n)
        b[n / 2] = 0x80; // at least one byte from 0x80 on
    return b;
}

Bytes readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const Bytes& b)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class Arc : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("arctest" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // Opening an archive makes its folder current, so the process steps out before that folder
        // is removed.
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }

    // Writes the entries in the given order and closes the set before returning, so callers can
    // read or change the finished file.
    fs::path pack(const char* name, const std::vector<std::pair<std::string, Bytes>>& entries)
    {
        fs::path p = dir / name;
        ArchiveSet* set = arcNewSet();
        int place = arcOpenArchive(set, p.c_str(), "w+b");
        EXPECT_GE(place, 0);
        for (const auto& [n, data] : entries)
            EXPECT_EQ(arcAddEntry(arcGetArchive(set, place), n.c_str(), data.data(), uint32_t(data.size())), 0) << n;
        arcCloseSet(set);
        return p;
    }

    // Opens one archive for reading; -1 when refused, the log text in *log.
    int open(ArchiveSet* set, const fs::path& p, std::string* log = nullptr)
    {
        // gtest allows one stderr capture at a time, so this helper must not be called while a
        // test has its own running.
        CaptureStderr();
        int r = arcOpenArchive(set, p.c_str(), "rb");
        std::string text = GetCapturedStderr();
        if (log)
            *log = text;
        return r;
    }

    fs::path dir;
};

// Record i of an archive (0-based), deciphered; its file offset in *at.
ArchiveRecordBytes recordAt(const Bytes& file, int index, size_t* at)
{
    // Records start after the header, each followed by its stored data, so reaching one means
    // walking past all before it. The step needs storedLength, hence the deciphering on every
    // turn. The record must exist, as the loop has no end check.
    size_t pos = ARC_HEADER_SIZE;
    ArchiveRecordBytes rec;
    for (int i = 0;; ++i) {
        memcpy(&rec, file.data() + pos, sizeof rec);
        // The third argument is 1 to decipher and 0 to encipher. Records use ARC_DIRECTORY_VALUE
        // as the last one, text entries their plain length.
        arcCipher(reinterpret_cast<uint8_t*>(&rec), ARC_RECORD_ENCIPHERED, 1, ARC_DIRECTORY_VALUE);
        if (i == index)
            break;
        pos += ARC_RECORD_SIZE + arcGetU32(rec.storedLength);
    }
    *at = pos;
    return rec;
}

// rec comes by value, so enciphering it leaves the caller's copy readable. Data after the record
// is not moved to fit a changed length.
void putRecord(Bytes& file, size_t at, ArchiveRecordBytes rec)
{
    arcCipher(reinterpret_cast<uint8_t*>(&rec), ARC_RECORD_ENCIPHERED, 0, ARC_DIRECTORY_VALUE);
    memcpy(file.data() + at, &rec, sizeof rec);
}
} // namespace

TEST(ArcName, Normalise)
{
    // Backslashes become slashes, runs of slashes shrink to one, colons and leading dots and
    // slashes go, and letters are lowered. So the fourth row loses its leading ":/", then the
    // colon after C, and ends as "c/dir".
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"Text\\Hello.TXT", "text/hello.txt"},
        {"./ui//game.js", "ui/game.js"},
        {"..\\..\\x", "x"},
        {":/C:\\dir", "c/dir"},
        {"a///b", "a/b"},
        {"", ""},
        {"...", ""},
    };
    for (const Row& r : rows) {
        char buf[200];
        snprintf(buf, sizeof buf, "%s", r.in);
        arcNormaliseName(buf);
        EXPECT_STREQ(buf, r.out) << r.in;
    }
    std::string longName(150, 'x');
    char buf[200];
    snprintf(buf, sizeof buf, "%s", longName.c_str());
    arcNormaliseName(buf);
    EXPECT_EQ(strlen(buf), 126u);
}

TEST(ArcName, Crc32Standard)
{
    EXPECT_EQ(arcCrc32("123456789", 9), 0xCBF43926u);
    // Empty input gives 0, so 0 is the true CRC of an empty entry; the damage test below depends
    // on that.
    EXPECT_EQ(arcCrc32("", 0), 0u);
    EXPECT_EQ(arcCrc32("a", 1), 0xE8B7BE43u);
}

TEST_F(Arc, EntriesReadBackByteForByte)
{
    // Lengths 4095, 4096 and 4097 stand on both sides of a 4096-byte boundary.
    std::vector<std::pair<std::string, Bytes>> entries = {
        {"text/twenty.txt", textBytes(20)},
        {"bin/one_high.bin", Bytes{0x80}},
        {"empty.txt", {}},
        {"text/page_minus.txt", textBytes(4095)},
        {"text/page.txt", textBytes(4096)},
        {"text/page_plus.txt", textBytes(4097)},
        {"bin/page_plus.bin", binaryBytes(4097, 1)},
        {"bin/big.bin", binaryBytes(70000, 2)},
        {"text/sampled.txt", textBytes(9000, 'A')},
    };
    fs::path p = pack("set.vy7", entries);
    EXPECT_EQ(arcVerifyDigest(p.c_str()), 1);

    ArchiveSet* set = arcNewSet();
    ASSERT_GE(open(set, p), 0);
    for (const auto& [name, data] : entries) {
        uint8_t* got = nullptr;
        uint32_t len = 0;
        ASSERT_EQ(arcFindEntry(set, name.c_str(), &got, &len), 0) << name;
        // Even the empty entry gives a buffer. A zero byte follows the len bytes, so text can be
        // used as a C string, and the caller frees it.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(len, data.size()) << name;
        EXPECT_EQ(Bytes(got, got + len), data) << name;
        EXPECT_EQ(got[len], 0) << name;
        free(got);
    }
    uint32_t len = 0;
    // A null buffer asks for the length alone; with a null length as well, only for presence.
    // Names are normalised before the search, so case and kind of slash don't matter.
    EXPECT_EQ(arcFindEntry(set, "TEXT\\Twenty.TXT", nullptr, &len), 0);
    EXPECT_EQ(len, 20u);
    EXPECT_EQ(arcFindEntry(set, "./text//twenty.txt", nullptr, nullptr), 0);
    EXPECT_EQ(arcFindEntry(set, "text/absent.txt", nullptr, &len), -1);
    // All ones rather than 0, since 0 is the real length of an empty entry.
    EXPECT_EQ(len, 0xFFFFFFFFu);
    EXPECT_EQ(arcListEntries(set).size(), entries.size());
    arcCloseSet(set);
}

TEST_F(Arc, StoredLayout)
{
    fs::path p = pack("layout.vy7", {{"t.txt", textBytes(20)}, {"b.bin", Bytes{1, 0x80, 2}}, {"e.txt", {}}});
    Bytes file = readFile(p);
    ASSERT_GE(file.size(), size_t(ARC_HEADER_SIZE));
    EXPECT_EQ(memcmp(file.data(), "asrc\0\0\0\0", 8), 0);
    size_t at;
    ArchiveRecordBytes r = recordAt(file, 0, &at);
    EXPECT_STREQ(r.name, "t.txt");
    // Text is padded to a multiple of 16: 20 characters take 32 bytes, the last 12 of them 0xFF.
    // The CRC covers the 20 plain characters without the padding.
    EXPECT_EQ(arcGetU32(r.storedLength), 32u);
    EXPECT_EQ(arcGetU32(r.length), 20u);
    EXPECT_EQ(arcGetU32(r.flags), 1u);
    EXPECT_EQ(arcGetU32(r.crc32), arcCrc32(textBytes(20).data(), 20));
    // The stored text is enciphered: deciphered with its length it is the text and 0xFF padding.
    Bytes stored(file.begin() + long(at + ARC_RECORD_SIZE), file.begin() + long(at + ARC_RECORD_SIZE + 32));
    EXPECT_NE(Bytes(stored.begin(), stored.begin() + 20), textBytes(20));
    // The cipher takes the plain length, 20, so a record must be read before its text can be
    // deciphered.
    arcCipher(stored.data(), 32, 1, 20);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 20), textBytes(20));
    EXPECT_EQ(Bytes(stored.begin() + 20, stored.end()), Bytes(12, 0xFF));

    r = recordAt(file, 1, &at);
    EXPECT_EQ(arcGetU32(r.storedLength), 3u);
    EXPECT_EQ(arcGetU32(r.flags), 0u);
    EXPECT_EQ(file[at + ARC_RECORD_SIZE + 1], 0x80); // binary data stored as it is

    r = recordAt(file, 2, &at);
    EXPECT_EQ(arcGetU32(r.storedLength), 0u);
    EXPECT_EQ(arcGetU32(r.flags), 1u);
    EXPECT_EQ(at + ARC_RECORD_SIZE, file.size());
}

// A damaged entry reads as missing, with the archive and entry named in the log; the rest of
// the archive still reads.
TEST_F(Arc, DamagedEntriesAreRefusedByTheirCrc)
{
    const std::vector<std::pair<std::string, Bytes>> entries = {
        {"t.txt", textBytes(20)}, {"b.bin", binaryBytes(5000, 4)}, {"e.txt", {}}, {"last.bin", binaryBytes(3, 5)}};
    const Bytes file = readFile(pack("crc.vy7", entries));
    // A row changes one stored byte or clears one CRC. refused names the entry that must then be
    // missing; null means that nothing is lost. Byte 25 of the text entry lies in its padding (20
    // to 31), and changing it must still get the entry refused.
    struct Row {
        const char* what;
        int record;
        long dataByte; // byte of the stored data to flip (from the end when negative); -1000: none
        bool zeroCrc;  // the record's CRC set to 0
        const char* refused;
    } rows[] = {
        {"enciphered text, first byte", 0, 0, false, "t.txt"},
        {"enciphered text, padding only", 0, 25, false, "t.txt"},
        {"binary, middle byte", 1, 2500, false, "b.bin"},
        {"binary, last byte", 1, -1, false, "b.bin"},
        {"last entry, last byte of the file", 3, -1, false, "last.bin"},
        {"data with no CRC recorded", 1, -1000, true, "b.bin"},
        {"empty entry with CRC 0", 2, -1000, true, nullptr},
    };
    for (const Row& r : rows) {
        // Half the rows ask the length first: every question checks the bytes.
        const bool lengthFirst = (&r - rows) % 2 == 1;
        Bytes b = file;
        size_t at;
        ArchiveRecordBytes rec = recordAt(b, r.record, &at);
        const size_t data = at + ARC_RECORD_SIZE, stored = arcGetU32(rec.storedLength);
        // A negative dataByte counts back from the end: -1 in 5000 stored bytes is byte 4999. XOR
        // with 0x10 turns over one bit, so the byte is sure to differ.
        if (r.dataByte != -1000)
            b[data + (r.dataByte >= 0 ? size_t(r.dataByte) : stored - size_t(-r.dataByte))] ^= 0x10;
        if (r.zeroCrc) {
            // The data stays as packed and only the recorded CRC changes. For the empty entry 0 is
            // the right value.
            arcPutU32(rec.crc32, 0);
            putRecord(b, at, rec);
        }
        fs::path p = dir / "damaged.vy7";
        writeFile(p, b);
        ArchiveSet* set = arcNewSet();
        ASSERT_EQ(open(set, p), 0) << r.what; // the directory itself is sound
        for (const auto& [name, bytes] : entries) {
            // Starts non-null, and is never followed, so a null afterwards shows that the refused
            // call wrote it.
            uint8_t* got = reinterpret_cast<uint8_t*>(1);
            uint32_t len = 0, sizeOnly = 0;
            CaptureStderr();
            int sized = lengthFirst ? arcFindEntry(set, name.c_str(), nullptr, &sizeOnly) : 0;
            int found = arcFindEntry(set, name.c_str(), &got, &len);
            if (!lengthFirst)
                sized = arcFindEntry(set, name.c_str(), nullptr, &sizeOnly);
            std::string log = GetCapturedStderr();
            // refused is tested first, because comparing a std::string with a null pointer is
            // undefined.
            if (r.refused && name == r.refused) {
                EXPECT_EQ(found, -1) << r.what;
                EXPECT_EQ(got, nullptr) << r.what;
                EXPECT_NE(log.find(p.string()), std::string::npos) << r.what << ": " << log;
                EXPECT_NE(log.find(std::string("entry ") + name + " is damaged"), std::string::npos) << r.what << ": " << log;
                // Missing to the length and presence questions too, before or after the read.
                EXPECT_EQ(sized, -1) << r.what;
                EXPECT_EQ(sizeOnly, 0xFFFFFFFFu) << r.what;
                EXPECT_EQ(arcFindEntry(set, name.c_str(), nullptr, nullptr), -1) << r.what;
            } else {
                EXPECT_EQ(sized, 0) << r.what << " " << name;
                EXPECT_EQ(sizeOnly, bytes.size()) << r.what << " " << name;
                ASSERT_EQ(found, 0) << r.what << " " << name << ": " << log;
                EXPECT_EQ(Bytes(got, got + len), bytes) << r.what << " " << name;
                EXPECT_EQ(log, "") << r.what;
                free(got);
            }
        }
        arcCloseSet(set);
    }
}

// An archive cut short after it opened: the entry can't be read, so it is missing to the
// length question too, and the log names it.
TEST_F(Arc, AnEntryThatCanNoLongerBeReadIsMissing)
{
    fs::path p = pack("cut.vy7", {{"one.bin", binaryBytes(1 << 16, 9)}}); // past stdio's buffer
    ArchiveSet* set = arcNewSet();
    ASSERT_EQ(open(set, p), 0);
    // The only entry's data runs to the end of the file, so 35536 of its 65536 bytes remain. The
    // records were accepted before the cut, which leaves the failure to the read.
    fs::resize_file(p, fs::file_size(p) - 30000);
    uint32_t len = 0;
    uint8_t* got = reinterpret_cast<uint8_t*>(1);
    CaptureStderr();
    EXPECT_EQ(arcFindEntry(set, "one.bin", nullptr, &len), -1);
    EXPECT_EQ(len, 0xFFFFFFFFu);
    EXPECT_EQ(arcFindEntry(set, "one.bin", &got, &len), -1);
    EXPECT_EQ(got, nullptr);
    const std::string log = GetCapturedStderr();
    EXPECT_NE(log.find("entry one.bin could not be read"), std::string::npos) << log;
    arcCloseSet(set);
}

TEST_F(Arc, DuplicatesResolveToTheLastOpenedArchiveThenTheLastRecord)
{
    fs::path a = pack("a.vy7", {{"same.txt", textBytes(5, 'a')}, {"only_a.txt", textBytes(3)}});
    // SAME.txt normalises to the name used in the first archive, and twice.txt has two records in
    // this one.
    fs::path b = pack("b.vy7", {{"SAME.txt", textBytes(6, 'b')}, {"twice.txt", textBytes(1, 'x')},
                                {"twice.txt", textBytes(2, 'y')}});
    ArchiveSet* set = arcNewSet();
    ASSERT_EQ(open(set, a), 0);
    ASSERT_EQ(open(set, b), 1);
    uint8_t* got;
    uint32_t len;
    ASSERT_EQ(arcFindEntry(set, "same.txt", &got, &len), 0);
    EXPECT_EQ(Bytes(got, got + len), textBytes(6, 'b'));
    free(got);
    ASSERT_EQ(arcFindEntry(set, "twice.txt", &got, &len), 0);
    EXPECT_EQ(Bytes(got, got + len), textBytes(2, 'y'));
    free(got);
    EXPECT_EQ(arcFindEntry(set, "only_a.txt", nullptr, nullptr), 0);
    // Five records but three names: same.txt, only_a.txt and twice.txt.
    EXPECT_EQ(arcListEntries(set).size(), 3u);
    arcCloseSet(set);
}

TEST_F(Arc, BadArchivesAreRefusedWhole)
{
    fs::path good = pack("good.vy7", {{"one.txt", textBytes(40)}, {"two.bin", binaryBytes(300, 3)}});
    const Bytes file = readFile(good);
    size_t second;
    recordAt(file, 1, &second);

    // bytes is a whole file image with one defect. reason is a piece of the expected log text, so
    // a row can't pass by being refused for something else.
    struct Row {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    std::vector<Row> rows;
    rows.push_back({"empty file", {}, "shorter than its header"});
    rows.push_back({"header cut", Bytes(file.begin(), file.begin() + 10), "shorter than its header"});
    Bytes magic = file;
    magic[0] = 'x';
    rows.push_back({"bad magic", magic, "bad header"});
    // Ends 100 bytes into the second record. The next row keeps both records whole but leaves
    // two.bin 295 of its 300 bytes.
    rows.push_back({"record cut", Bytes(file.begin(), file.begin() + long(second + 100)), "truncated record"});
    rows.push_back({"data cut", Bytes(file.begin(), file.end() - 5), "past the end"});
    Bytes flipped = file;
    flipped[second + 130] ^= 0x01; // inside the enciphered block with the lengths
    rows.push_back({"lengths block flipped", flipped, "bad record"});
    {
        Bytes b = file;
        size_t at;
        ArchiveRecordBytes r = recordAt(b, 0, &at);
        // 0x7FFFFFF0 is 15 below the largest signed 32-bit value, so adding a record's size to it
        // would overflow that type; such a length must still be caught as past the end.
        arcPutU32(r.storedLength, 0x7FFFFFF0);
        arcPutU32(r.length, 0x7FFFFFE0);
        putRecord(b, at, r);
        rows.push_back({"huge length", b, "past the end"});
    }
    {
        Bytes b = file;
        size_t at;
        ArchiveRecordBytes r = recordAt(b, 0, &at);
        memset(r.name, 'n', sizeof r.name);
        putRecord(b, at, r);
        rows.push_back({"unterminated name", b, "terminator"});
    }
    {
        Bytes b = file;
        size_t at;
        ArchiveRecordBytes r = recordAt(b, 0, &at);
        arcPutU32(r.length, 20); // stored 48 bytes can't hold 20 padded to 16
        putRecord(b, at, r);
        rows.push_back({"lengths disagree", b, "lengths"});
    }
    {
        Bytes b = file;
        size_t at;
        ArchiveRecordBytes r = recordAt(b, 1, &at);
        // Good records have flags 0 for binary and 1 for text; 6 is neither.
        arcPutU32(r.flags, 6);
        putRecord(b, at, r);
        rows.push_back({"unknown flags", b, "flags"});
    }
    {
        Bytes b = file;
        size_t at;
        ArchiveRecordBytes r = recordAt(b, 0, &at);
        // Clearing first leaves a terminator behind "./", which is a well-formed text but
        // normalises to nothing.
        memset(r.name, 0, sizeof r.name);
        memcpy(r.name, "./", 2);
        putRecord(b, at, r);
        rows.push_back({"empty name", b, "empty name"});
    }

    for (const Row& r : rows) {
        fs::path p = dir / "bad.vy7";
        writeFile(p, r.bytes);
        ArchiveSet* set = arcNewSet();
        std::string log;
        EXPECT_EQ(open(set, p, &log), -1) << r.what;
        EXPECT_NE(log.find("refused"), std::string::npos) << r.what << ": " << log;
        EXPECT_NE(log.find(r.reason), std::string::npos) << r.what << ": " << log;
        // one.txt is intact in several rows, yet must not be found: one bad record keeps the whole
        // archive out.
        EXPECT_EQ(arcFindEntry(set, "one.txt", nullptr, nullptr), -1) << r.what;
        arcCloseSet(set);
    }

    ArchiveSet* set = arcNewSet();
    EXPECT_EQ(open(set, good), 0); // and the good one still opens
    arcCloseSet(set);
}

TEST_F(Arc, KeySettingMustMatch)
{
    const char* other = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    fs::path p = pack("k.vy7", {{"k.txt", textBytes(33)}});
    // The key is a setting of the process, not of a set. The archive was packed under the default,
    // so from here its records decipher to nonsense.
    ASSERT_TRUE(arcSetKeyHex(other));
    ArchiveSet* set = arcNewSet();
    EXPECT_EQ(open(set, p), -1); // the records don't decipher under another key
    arcCloseSet(set);
    EXPECT_FALSE(arcSetKeyHex("xyz"));
    // Put back so that the same file opens below and later tests run with the default key.
    ASSERT_TRUE(arcSetKeyHex("5a1f93c40e7b28d166b34df0198ea237c8530a9de4712cbf46d983156efa3b90")); // the default
    set = arcNewSet();
    EXPECT_EQ(open(set, p), 0);
    arcCloseSet(set);
}

TEST_F(Arc, OpenMakesTheArchiveFolderCurrentAndFailureRestoresIt)
{
    fs::path p = pack("cwd.vy7", {{"x.txt", textBytes(3)}});
    // A known starting folder, so the check after the failed open can tell whether it was kept.
    fs::current_path(fs::temp_directory_path());
    ArchiveSet* set = arcNewSet();
    EXPECT_EQ(open(set, dir / "missing.vy7"), -1);
    EXPECT_EQ(fs::current_path(), fs::temp_directory_path());
    EXPECT_EQ(open(set, p), 0);
    EXPECT_EQ(fs::current_path(), dir);
    arcCloseSet(set);
}
