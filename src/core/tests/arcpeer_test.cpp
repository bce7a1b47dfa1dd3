// Our archive reader and writer against the independent Python peer (tests/peers/arc_peer.py),
// which was written from the byte layout alone: archives cross in both directions and the
// archive digests must agree.
#include "core/arc.h"
#include "core/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {
const char* const kTestKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f00123456789abcdeffedcba9876543210";
const char* const kDefaultKey = "5a1f93c40e7b28d166b34df0198ea237c8530a9de4712cbf46d983156efa3b90";

struct Entry {
    std::string name;       // as given to the writer
    std::string stored;     // the normalised name it is stored under
    Bytes data;
    std::optional<bool> enciphered; // the peer's writer may be told to go against the rule
};

Bytes text(size_t n, char base = 'a')
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i % 61 == 60 ? '\n' : base + char(i % 26));
    return b;
}

Bytes binary(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = uint8_t(rng());
    if (n)
        b[n - 1] = 0xFF;
    return b;
}

// Plain and enciphered entries, empty ones, sizes around the 4 KB buffer boundary and past the
// digest's sampling threshold, and names that need normalising.
std::vector<Entry> entryTable()
{
    std::string longName(140, 'N');
    return {
        {"t20.txt", "t20.txt", text(20), {}},
        {"one80.bin", "one80.bin", {0x80}, {}},
        {"empty.txt", "empty.txt", {}, {}},
        {"t15.txt", "t15.txt", text(15), {}},
        {"t16.txt", "t16.txt", text(16), {}},
        {"t4095.txt", "t4095.txt", text(4095), {}},
        {"t4096.txt", "t4096.txt", text(4096), {}},
        {"t4097.txt", "t4097.txt", text(4097, 'A'), {}},
        {"b4095.bin", "b4095.bin", binary(4095, 1), {}},
        {"b4096.bin", "b4096.bin", binary(4096, 2), {}},
        {"b4097.bin", "b4097.bin", binary(4097, 3), {}},
        {"b1279.bin", "b1279.bin", binary(1279, 4), {}},
        {"b1280.bin", "b1280.bin", binary(1280, 5), {}},
        {"b20000.bin", "b20000.bin", binary(20000, 6), {}},
        {"./Data\\Sub//Mixed.TXT", "data/sub/mixed.txt", text(33), {}},
        {"::\\Lead/Dots.../x.Y", "lead/dots.../x.y", binary(7, 7), {}},
        {longName, std::string(126, 'n'), text(3), {}},
    };
}

// Entries whose flag goes against the text rule: the reader must follow the flag.
std::vector<Entry> forcedTable()
{
    return {
        {"plaintext.txt", "plaintext.txt", text(21), false},
        {"empty.bin", "empty.bin", {}, false},
        {"cipher5.bin", "cipher5.bin", binary(5, 8), true},
        {"cipher4097.bin", "cipher4097.bin", binary(4097, 9), true},
    };
}

Bytes readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const Bytes& b)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

std::string hex(const uint8_t* p, size_t n)
{
    std::string s;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        s += buf;
    }
    return s;
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The system digest's initial state, which the peer needs (the format leaves its value to us).
std::string digestInitWords()
{
    Md5Context ctx;
    digestInit(&ctx);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%08x,%08x,%08x,%08x", ctx.state[0], ctx.state[1], ctx.state[2], ctx.state[3]);
    return buf;
}

class ArcPeer : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("arcpeer" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           "_" + std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(arcSetKeyHex(GetParam()));
    }
    void TearDown() override
    {
        fs::current_path(fs::temp_directory_path()); // opening an archive moves into its folder
        fs::remove_all(dir);
    }

    // Runs the peer; 0 when it succeeded, its standard output in *out.
    int peer(const std::string& args, std::string* out = nullptr)
    {
        std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/arc_peer.py --key " + GetParam() +
                          " --digest-init " + digestInitWords() + " " + args;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return -1;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        int rc = pclose(p);
        if (out)
            *out = text;
        return rc;
    }

    fs::path peerWrite(const char* file, const std::vector<Entry>& entries)
    {
        std::ostringstream json;
        json << "[";
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            json << (i ? ",\n" : "") << "{\"name\": " << jsonString(e.name) << ", \"hex\": \""
                 << hex(e.data.data(), e.data.size()) << "\"";
            if (e.enciphered)
                json << ", \"enciphered\": " << (*e.enciphered ? "true" : "false");
            json << "}";
        }
        json << "]";
        fs::path listing = dir / (std::string(file) + ".json"), out = dir / file;
        std::ofstream(listing) << json.str();
        EXPECT_EQ(peer("write " + out.string() + " --entries " + listing.string()), 0);
        return out;
    }

    fs::path ourWrite(const char* file, const std::vector<Entry>& entries)
    {
        fs::path p = dir / file;
        ArchiveSet* set = arcNewSet();
        int place = arcOpenArchive(set, p.c_str(), "w+b");
        EXPECT_GE(place, 0);
        for (const Entry& e : entries)
            EXPECT_EQ(arcAddEntry(arcGetArchive(set, place), e.name.c_str(), e.data.data(), uint32_t(e.data.size())), 0)
                << e.name;
        arcCloseSet(set);
        return p;
    }

    struct Dumped {
        std::string name;
        uint32_t length = 0, stored = 0, flags = 0;
        Bytes data;
    };
    // The peer reads and checks every field of the archive; its problems fail the test.
    std::vector<Dumped> peerDump(const fs::path& archive)
    {
        fs::path out = dir / (archive.filename().string() + ".dump");
        std::string problems;
        EXPECT_EQ(peer("dump " + archive.string() + " " + out.string() + " 2>&1", &problems), 0) << problems;
        std::vector<Dumped> entries;
        std::ifstream manifest(out / "manifest.txt");
        std::string line;
        while (std::getline(manifest, line)) {
            std::istringstream in(line);
            int index;
            Dumped d;
            in >> index >> d.length >> d.stored >> d.flags;
            in.ignore(1);
            std::getline(in, d.name);
            d.data = readFile(out / (std::to_string(index) + ".bin"));
            entries.push_back(d);
        }
        return entries;
    }

    // Our reader finds every entry, under its stored and its given name, byte for byte, with
    // the terminating zero after the stored length.
    void expectOurReaderReads(const fs::path& archive, const std::vector<Entry>& entries)
    {
        std::unique_ptr<ArchiveSet, void (*)(ArchiveSet*)> owner(arcNewSet(), arcCloseSet);
        ArchiveSet* set = owner.get();
        ASSERT_GE(arcOpenArchive(set, archive.c_str(), "rb"), 0);
        std::set<std::string> names;
        for (const Entry& e : entries) {
            names.insert(e.stored);
            // Lookup names past 127 characters are refused rather than cut.
            std::vector<std::string> keys = {e.stored};
            if (e.name.size() <= 127)
                keys.push_back(e.name);
            for (const std::string& key : keys) {
                uint8_t* data = nullptr;
                uint32_t length = 0;
                ASSERT_EQ(arcFindEntry(set, key.c_str(), &data, &length), 0) << key;
                std::unique_ptr<uint8_t, void (*)(void*)> hold(data, std::free);
                ASSERT_EQ(length, e.data.size()) << key;
                EXPECT_TRUE(std::equal(e.data.begin(), e.data.end(), data)) << key;
                bool ciphered = e.enciphered.value_or(std::all_of(e.data.begin(), e.data.end(), [](uint8_t b) { return b < 0x80; }));
                size_t stored = ciphered ? (length + 15) / 16 * 16 : length;
                EXPECT_EQ(data[stored], 0) << key;
            }
        }
        std::vector<std::string> listed = arcListEntries(set);
        EXPECT_EQ(listed, std::vector<std::string>(names.begin(), names.end()));
    }

    void expectPeerReads(const fs::path& archive, const std::vector<Entry>& entries)
    {
        std::vector<Dumped> got = peerDump(archive);
        ASSERT_EQ(got.size(), entries.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const Entry& e = entries[i];
            bool ciphered = std::all_of(e.data.begin(), e.data.end(), [](uint8_t b) { return b < 0x80; });
            EXPECT_EQ(got[i].name, e.stored);
            EXPECT_EQ(got[i].length, e.data.size()) << e.stored;
            EXPECT_EQ(got[i].flags, ciphered ? 1u : 0u) << e.stored;
            EXPECT_EQ(got[i].stored, ciphered ? (e.data.size() + 15) / 16 * 16 : e.data.size()) << e.stored;
            EXPECT_EQ(got[i].data, e.data) << e.stored;
        }
    }

    std::string peerDigest(const fs::path& file)
    {
        std::string out;
        EXPECT_EQ(peer("digest " + file.string(), &out), 0);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }

    fs::path dir;
};

TEST_P(ArcPeer, PeerWrittenArchiveReadsBackByteForByte)
{
    std::vector<Entry> entries = entryTable();
    for (Entry& e : forcedTable())
        entries.push_back(e);
    fs::path archive = peerWrite("peer.vy7", entries);
    expectOurReaderReads(archive, entries);
    EXPECT_EQ(arcVerifyDigest(archive.c_str()), 1);
}

TEST_P(ArcPeer, OurWriterArchiveReadsBackInThePeer)
{
    std::vector<Entry> entries = entryTable();
    fs::path archive = ourWrite("ours.vy7", entries);
    expectPeerReads(archive, entries);
    Bytes blob = readFile(archive);
    ASSERT_GE(blob.size(), 24u);
    EXPECT_EQ(peerDigest(archive), hex(blob.data() + 8, 16));
}

TEST_P(ArcPeer, PackerArchiveReadsBackInThePeer)
{
    // arcpack sits in the build tree's tools folder, three levels above this test program.
    fs::path packer = fs::read_symlink("/proc/self/exe").parent_path() / "../../../tools/arcpack";
    if (!fs::exists(packer))
        GTEST_SKIP() << "no arcpack at " << packer;
    std::vector<Entry> entries = {
        {"Sub/Mixed.TXT", "sub/mixed.txt", text(4097), {}},
        {"Sub/deeper/B.bin", "sub/deeper/b.bin", binary(5000, 11), {}},
        {"empty.txt", "empty.txt", {}, {}},
    };
    for (const Entry& e : entries)
        writeFile(dir / "in" / e.name, e.data);
    fs::path archive = dir / "packed.vy7";
    std::string cmd = packer.string() + " --key " + GetParam() + " pack " + archive.string() + " " +
                      (dir / "in").string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<Dumped> got = peerDump(archive);
    ASSERT_EQ(got.size(), entries.size());
    for (const Entry& e : entries) {
        auto it = std::find_if(got.begin(), got.end(), [&](const Dumped& d) { return d.name == e.stored; });
        ASSERT_NE(it, got.end()) << e.stored;
        EXPECT_EQ(it->data, e.data) << e.stored;
    }
}

TEST_P(ArcPeer, ArchiveDigestsAgreeAndCatchAChangedByte)
{
    fs::path archive = peerWrite("peer.vy7", {{"a.txt", "a.txt", text(3000), {}}, {"b.bin", "b.bin", binary(3000, 12), {}}});
    Bytes blob = readFile(archive);
    EXPECT_EQ(peerDigest(archive), hex(blob.data() + 8, 16));
    EXPECT_EQ(arcVerifyDigest(archive.c_str()), 1);

    blob[blob.size() - 100] ^= 0x01; // inside the binary entry's data
    writeFile(archive, blob);
    EXPECT_NE(peerDigest(archive), hex(blob.data() + 8, 16));
    EXPECT_EQ(arcVerifyDigest(archive.c_str()), 0);
    EXPECT_NE(peer("verify " + archive.string() + " >/dev/null"), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ArcPeer, ::testing::Values(kTestKey, kDefaultKey),
                         [](const auto& info) { return info.index == 0 ? std::string("TestKey") : std::string("DefaultKey"); });

// The system digest is MD5 from an initial state of its own: two of the four words differ.
TEST(ArcPeerDigest, InitialStateDiffersFromMd5InTwoWords)
{
    const uint32_t md5[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    Md5Context ctx;
    digestInit(&ctx);
    int differ = 0;
    for (int i = 0; i < 4; ++i)
        differ += ctx.state[i] != md5[i];
    EXPECT_EQ(differ, 2);
}

// The peer's own AES and MD5 pass the published vectors, or nothing above means anything.
TEST(ArcPeerSelfTest, PeerPassesItsVectors)
{
    std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tests/peers/aes_peer.py >/dev/null && " + VY7_PYTHON +
                      " " VY7_SOURCE_DIR "/tests/peers/arc_peer.py selftest >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
} // namespace
