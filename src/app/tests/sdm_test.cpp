/*
 * Tests the readers of cell files against byte sequences held in memory. A test builds a file with
 * Bytes, hands it to serve(), and passes memRead and memSkip to the readers in place of real file
 * operations. Both work on one shared position, so serve() has to run before each new read
 * sequence, and g_pos shows afterwards where a reader stopped. The readers depend on that order:
 * the header reader leaves the position at the tables, and reading or skipping these leads to the
 * strategic block.
 */
#include "app/sdm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A cell file built byte by byte, little-endian, served through the read and skip operations.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(unsigned v) { b.push_back(uint8_t(v)); return *this; }
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& text(const std::string& s, size_t width)
    {
        // Text fields have a fixed width: shorter text is padded with zeros and longer text is cut
        // without a terminator.
        for (size_t i = 0; i < width; ++i)
            u8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    Bytes& fill(size_t n, uint8_t v = 0xAB)
    {
        b.insert(b.end(), n, v);
        return *this;
    }
};

std::vector<uint8_t> g_file;
size_t g_pos;

int memRead(int, void* dest, int count)
{
    // A read past the end gives the bytes that are left and returns their number, as a file read
    // does, so the readers have to compare it with what they asked for.
    size_t n = std::min(size_t(count), g_file.size() - g_pos);
    memcpy(dest, g_file.data() + g_pos, n);
    g_pos += n;
    return int(n);
}

int memSkip(int, int count)
{
    // A skip is all or nothing: past the end it fails and leaves the position unchanged.
    if (g_pos + size_t(count) > g_file.size())
        return -1;
    g_pos += size_t(count);
    return 0;
}

void serve(const Bytes& bytes)
{
    g_file = bytes.b;
    g_pos = 0;
}

Bytes header(uint16_t version, uint16_t flags)
{
    Bytes b;
    // These 16 bytes come before every height block; the 7 is what the tests expect back in
    // value0.
    b.u16(0x5344).u16(0x4D54).u16(version).u16(flags).u32(7).u32(9);
    return b;
}

} // namespace

TEST(Sdm, PlainAndRunLengthHeights)
{
    Bytes plain = header(SDM_VERSION_1, 0);
    // The length is in bytes, so 6 means three heights.
    plain.u16(6).u16(1).u16(2).u16(0xFFFF); // heights 1, 2, -1
    plain.u16(2).u16(5);                   // one normal
    serve(plain);
    SdmHeader h;
    // The filler makes entries the reader never wrote recognisable. The layout is fixed: the
    // height count at 0, up to 1089 heights from 1, the normals' count at 1090 and the normals
    // from 1091.
    std::vector<int16_t> buf(SDM_HEIGHT_BUFFER, 0x5555);
    ASSERT_EQ(sdmReadHeights(0, memRead, &h, buf.data()), 0);
    EXPECT_EQ(h.version, SDM_VERSION_1);
    EXPECT_EQ(h.value0, 7u);
    EXPECT_EQ(buf[0], 3);
    EXPECT_EQ(buf[1], 1);
    EXPECT_EQ(buf[2], 2);
    EXPECT_EQ(buf[3], -1);
    EXPECT_EQ(buf[1090], 1);
    EXPECT_EQ(buf[1091], 5);

    Bytes coded = header(SDM_VERSION_1, 3);
    // A coded block holds pairs of run length and value, and its length is still in bytes: 8 bytes
    // are two pairs, which expand to 3 + 2 = 5 heights.
    coded.u16(8).u16(3).u16(7).u16(2).u16(0xFFFF); // (3, 7), (2, -1)
    coded.u16(0);
    serve(coded);
    ASSERT_EQ(sdmReadHeights(0, memRead, &h, buf.data()), 0);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ((std::vector<int16_t>(buf.begin() + 1, buf.begin() + 6)), (std::vector<int16_t>{7, 7, 7, -1, -1}));
    // The buffer still held a normals' count of 1 from the plain file, so an empty block must
    // write its 0.
    EXPECT_EQ(buf[1090], 0);
}

// Without a buffer the heights are read past and the normals left for the next reader; the
// header reader skips both blocks.
TEST(Sdm, WhereEachReaderStops)
{
    Bytes file = header(SDM_VERSION_1, 0);
    file.u16(4).u16(1).u16(2); // two heights
    file.u16(2).u16(5);        // one normal
    const size_t afterHeights = 16 + 2 + 4;
    SdmHeader h;
    serve(file);
    ASSERT_EQ(sdmReadHeights(0, memRead, &h, nullptr), 0);
    EXPECT_EQ(g_pos, afterHeights);
    serve(file);
    // Without a skip operation the header reader has to pass both blocks by reading, and it ends
    // at 22 + 4 = 26 bytes.
    ASSERT_EQ(sdmReadHeader(0, memRead, &h, nullptr), 0);
    EXPECT_EQ(g_pos, afterHeights + 2 + 2);
    EXPECT_EQ(h.value0, 7u);

    Bytes cut = header(SDM_VERSION_1, 0);
    // The block announces 4 bytes and holds 2. That is an error even when no buffer wants the
    // heights.
    cut.u16(4).u16(1); // the height block ends early
    serve(cut);
    EXPECT_EQ(sdmReadHeights(0, memRead, &h, nullptr), -1);
}

// A coded block whose length leaves a pair and three bytes: the three are skipped, no more, so
// the normals block that follows is read from its own first byte.
TEST(Sdm, CodedBlockWithATrailingPartEndsAtItsLength)
{
    Bytes coded = header(SDM_VERSION_1, 1);
    // Reading a whole second pair would take the first byte of the normals' length, and the next
    // two bytes would then give a length of 0x0600 = 1536 instead of 4.
    coded.u16(7).u16(2).u16(9).u16(0x1111).u8(0x22); // (2, 9) and three bytes left over
    coded.u16(4).u16(6).u16(8);                       // two plain normals
    serve(coded);
    SdmHeader h;
    std::vector<int16_t> buf(SDM_HEIGHT_BUFFER, 0x5555);
    ASSERT_EQ(sdmReadHeights(0, memRead, &h, buf.data()), 0);
    EXPECT_EQ(buf[0], 2);
    EXPECT_EQ(buf[1], 9);
    EXPECT_EQ(buf[1090], 2) << "the normals' count";
    EXPECT_EQ(buf[1091], 6);
    EXPECT_EQ(buf[1092], 8);
}

TEST(Sdm, OversizedRunStaysInsideTheBuffer)
{
    Bytes coded = header(SDM_VERSION_1, 1);
    // A run of 60000 needs an unsigned 16-bit number. The first run fills all 1089 places with 4,
    // and the second must still be consumed, or its 60000 would be taken for the normals' length.
    coded.u16(8).u16(60000).u16(4).u16(60000).u16(5); // 120000 values for 1089 places
    coded.u16(0);
    serve(coded);
    SdmHeader h;
    // The eight extra entries lie behind the buffer's stated size, and the first of them must keep
    // its filler.
    std::vector<int16_t> buf(SDM_HEIGHT_BUFFER + 8, 0x5555);
    ASSERT_EQ(sdmReadHeights(0, memRead, &h, buf.data()), 0);
    EXPECT_EQ(buf[0], SDM_HEIGHTS);
    EXPECT_EQ(buf[SDM_HEIGHTS], 4);
    EXPECT_EQ(buf[1090], 0);
    EXPECT_EQ(buf[SDM_HEIGHT_BUFFER], 0x5555);
}

TEST(Sdm, TablesOfBothVersions)
{
    for (uint16_t version : {SDM_VERSION_1, SDM_VERSION_2}) {
        Bytes f = header(version, 0);
        f.u16(2).u16(0).u16(0);                             // heights, no normals
        f.u16(1).text("grass", 32);                           // textures
        f.u16(0);                                             // no edits: valid
        f.u16(2);                                             // objects
        for (const char* name : {"House", "ab"}) {
            // Only version 1 stores a matrix of sixteen 32-bit values before the common 48 bytes,
            // which makes 112 bytes in all.
            if (version == SDM_VERSION_1)
                for (int k = 0; k < 16; ++k)
                    f.u32(uint32_t(k));
            f.u32(11).u32(12).u32(13).text(name, 32).u8(1).u8(2).u8(3).u8(4);
        }
        serve(f);
        SdmHeader h;
        ASSERT_EQ(sdmReadHeader(0, memRead, &h, memSkip), 0);
        auto t = std::make_unique<SdmTables>();
        ASSERT_EQ(sdmReadTables(0, memRead, &h, t.get()), 0) << version;
        EXPECT_EQ(t->textureCount, 1);
        EXPECT_STREQ(t->textures[0], "grass");
        EXPECT_EQ(t->editCount, 0);
        ASSERT_EQ(t->objectCount, 2);
        // Object names are turned to lower case.
        EXPECT_STREQ(t->objects[0].name, "house");
        EXPECT_EQ(t->objects[0].values[2], 13u);
        EXPECT_EQ(t->objects[1].bytes[3], 4);
        if (version == SDM_VERSION_1) {
            EXPECT_EQ(t->objects[0].matrix[15], 15u);
        }
        // Ending exactly at the last byte proves the record sizes, since an object of the wrong
        // size would stop before it or fail.
        EXPECT_EQ(g_pos, g_file.size());
    }
}

TEST(Sdm, EditsKeepTheirFields)
{
    Bytes f = header(SDM_VERSION_2, 0);
    f.u16(2).u16(0).u16(0);
    f.u16(0);                                              // no textures
    // An edit takes 8 bytes, and each value differs so that swapped fields or bytes would show.
    f.u16(1).u16(0x0102).u16(0x0304).u8(5).u8(6).u8(7).u8(8); // one edit
    f.u16(0);                                              // no objects
    serve(f);
    SdmHeader h;
    ASSERT_EQ(sdmReadHeader(0, memRead, &h, memSkip), 0);
    auto t = std::make_unique<SdmTables>();
    ASSERT_EQ(sdmReadTables(0, memRead, &h, t.get()), 0);
    ASSERT_EQ(t->editCount, 1);
    EXPECT_EQ(t->edits[0].a, 0x0102);
    EXPECT_EQ(t->edits[0].b, 0x0304);
    EXPECT_EQ(t->edits[0].c, 5);
    EXPECT_EQ(t->edits[0].f, 8);
    EXPECT_EQ(g_pos, g_file.size());
}

// The run-time loader's pieces: an empty list, the strategic header's eight counts and a tree's
// place from its packed word.
TEST(Sdm, EntriesStratHeaderAndTreePlace)
{
    serve(Bytes().u16(0));
    uint8_t out[8];
    // Starts at -1 so that the 0 below must have been written by the reader.
    int count = -1;
    EXPECT_EQ(sdmReadEntries(0, memRead, 4, 2, out, &count), SDM_OK);
    EXPECT_EQ(count, 0);

    Bytes b;
    for (unsigned i = 1; i <= 8; ++i)
        b.u16(0x1000 * i + i);
    serve(b);
    // The counts are only read here, not judged: 0x1001 is 4097, which sdmReadStrat refuses as a
    // count. The last one, 0x8008, has to stay unsigned.
    STRT_DTL_HEADER sh{};
    ASSERT_EQ(sdmReadStratHeader(0, memRead, &sh), SDM_OK);
    EXPECT_EQ(sh.numCPs, 0x1001);
    EXPECT_EQ(sh.numFacilities, 0x2002);
    EXPECT_EQ(sh.numWaypoints, 0x5005);
    EXPECT_EQ(sh.reserved3, 0x8008);

    double p[3];
    // Cells are 12800 wide and split into 16 parts of 800. The low digit of 0x21 places the tree
    // on the first axis and the high digit on the second. The packed word adds offsets of 5 and 6
    // from its two upper 10-bit fields, and its low 12 bits are a height in tenths: 10 + 409.5,
    // negated, gives -419.5.
    sdmTreePosition(1, 2, 0x21, (5u << 22) | (6u << 12) | 4095u, 10.0f, p);
    EXPECT_DOUBLE_EQ(p[0], 12800.0 + 800.0 + 5);
    EXPECT_DOUBLE_EQ(p[1], 25600.0 + 1600.0 + 6);
    EXPECT_DOUBLE_EQ(p[2], -(10.0 + 4095 * 0.1));
}

TEST(Sdm, StrategicBlockAfterSkippedTables)
{
    Bytes f = header(SDM_VERSION_2, 0);
    f.u16(4).fill(4).u16(2).fill(2);
    f.u16(1).fill(32).u16(2).fill(16).u16(1).fill(48); // version 2: 48 bytes an object
    // The eight counts come before all records. The first, second and fifth are set here, for
    // control points, facilities and waypoints, and the records follow in that order.
    f.u16(1).u16(1).u16(0).u16(0).u16(1).u16(0).u16(0).u16(0);
    // control point
    f.u16(100).u8(1).u8(2).u32(3).u32(4).u32(5).u8(6).u8(7).u8(8).u8(9);
    f.text("Caf\xE9 M\xF6hne \xFC\xC9", 64).text("CP_Key", 32);
    // facility with masked fields
    f.u16(200).u8(1).u8(2).u32(3).u16(0x1234).u16(0xFFFF).u16(0x1234).u8(4).u8(5).u32(6).u32(7);
    f.u8(8).u8(9).u8(10).u8(11).text("Depot", 64).text("DEPOT", 32);
    // waypoint
    f.u16(300).u8(1).u8(2).u32(3).u16(4).u8(5).u8(6).u32(7).u32(8).u8(9);
    f.u16(0x00FF).u16(0x0010).u16(12).u8(13).u8(14).u16(0x0F0F).u16(0x0001).u16(17).u8(18).u8(19).u32(20).u8(21);
    serve(f);

    SdmHeader h;
    ASSERT_EQ(sdmReadHeader(0, memRead, &h, memSkip), 0);
    ASSERT_EQ(sdmSkipTables(0, memRead, &h, memSkip), 0);
    auto s = std::make_unique<SdmStrat>();
    ASSERT_EQ(sdmReadStrat(0, memRead, nullptr, s.get()), 0);
    EXPECT_EQ(g_pos, g_file.size());
    ASSERT_EQ(s->counts[SDM_CONTROL_POINTS], 1);
    const SdmStratRecord& cp = s->records[SDM_CONTROL_POINTS][0];
    EXPECT_EQ(cp.fields[0], 100u);
    EXPECT_EQ(cp.fields[5], 5u);
    EXPECT_EQ(cp.fields[9], 9u);
    // Accented letters become plain ones, except that 0xE9 becomes a space, which gives the two
    // spaces after "Caf". Names keep their case, while keys are turned to lower case.
    EXPECT_STREQ(cp.name, "Caf  Mohne uE");
    EXPECT_STREQ(cp.key, "cp_key");
    const SdmStratRecord& fac = s->records[SDM_FACILITIES][0];
    // The first two 16-bit values after the 32-bit one lose their low four bits, so 0x1234 becomes
    // 0x1230.
    EXPECT_EQ(fac.fields[4], 0x1230u);
    EXPECT_EQ(fac.fields[5], 0xFFF0u);
    EXPECT_EQ(fac.fields[6], 0x1234u); // plain u16 keeps its low bits
    EXPECT_STREQ(fac.key, "depot");
    ASSERT_EQ(s->counts[SDM_WAYPOINTS], 1);
    const SdmStratRecord& wp = s->records[SDM_WAYPOINTS][0];
    EXPECT_EQ(wp.fields[10], 0x00F0u);
    EXPECT_EQ(wp.fields[11], 0x0010u);
    EXPECT_EQ(wp.fields[15], 0x0F00u);
    // The stored 0x0001 has nothing above its low four bits, so the mask leaves 0.
    EXPECT_EQ(wp.fields[16], 0u);
    EXPECT_EQ(wp.fields[21], 21u);
}

TEST(Sdm, RefusalsAndTruncation)
{
    SdmHeader h{};
    auto s = std::make_unique<SdmStrat>();
    auto t = std::make_unique<SdmTables>();
    std::vector<int16_t> buf(SDM_HEIGHT_BUFFER);

    serve(Bytes().u16(4097).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0));
    EXPECT_EQ(sdmReadStrat(0, memRead, nullptr, s.get()), -1);

    // A waypoint record is 42 bytes long, so the fill is exactly one of the three.
    serve(Bytes().u16(0).u16(0).u16(0).u16(0).u16(3).u16(0).u16(0).u16(0).fill(42));
    EXPECT_EQ(sdmReadStrat(0, memRead, nullptr, s.get()), -1); // three waypoints announced, one present
    // After a failure the count holds the number of records read whole, not the number announced.
    EXPECT_EQ(s->counts[SDM_WAYPOINTS], 1);

    serve(Bytes().u16(0x8000));
    // The tables reader takes the version from the header, and no header has been read into this
    // one.
    h.version = SDM_VERSION_1;
    EXPECT_EQ(sdmReadTables(0, memRead, &h, t.get()), -1); // negative count

    serve(Bytes().u16(2).text("only one", 32));
    EXPECT_EQ(sdmReadTables(0, memRead, &h, t.get()), -1);
    EXPECT_EQ(t->textureCount, 1);

    serve(header(SDM_VERSION_1, 0).u16(100).u16(1));
    EXPECT_EQ(sdmReadHeights(0, memRead, &h, buf.data()), -1);
    serve(Bytes().u16(1));
    EXPECT_EQ(sdmReadHeader(0, memRead, &h, memSkip), -1);
    // The height block claims 500 bytes with none behind it, so here it is the skip operation that
    // fails.
    serve(header(SDM_VERSION_1, 0).u16(500));
    EXPECT_EQ(sdmReadHeader(0, memRead, &h, memSkip), -1);
}
