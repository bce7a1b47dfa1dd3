// DTL tiles of the offline build, read from files of the independent generator (tools/gen_dtl.py).
#include "world/sdmdtl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

std::string tilePath(const char* name) { return std::string(DTL_FIXTURE_DIR) + "/rawTerrain/" + name; }

// The members are initialised in the order they are declared, so the value-initialised contents
// and the empty warning exist before the constructor body hands them to the reader.
struct Read {
    std::unique_ptr<DtlContents> d = std::make_unique<DtlContents>();
    std::string warning;
    bool ok = false;
    explicit Read(const char* name) { ok = sdmReadDtlFile(tilePath(name).c_str(), d.get(), &warning); }
};

TEST(DtlTile, PlainCodedAndWithoutNormals)
{
    Read plain("plain.dtl");
    ASSERT_TRUE(plain.ok) << plain.warning;
    // The bytes are joined low byte first: header[8] is 0x0D and header[11] is 0x0B, which still
    // fits a positive int when shifted by 24.
    EXPECT_EQ(plain.d->header[8] | plain.d->header[9] << 8 | plain.d->header[10] << 16 | plain.d->header[11] << 24,
              0x0BADF00D);
    EXPECT_EQ(plain.d->heightCount, DTL_POINTS);
    // Heights reach 299 and restart at 0. Checking both sides of that step catches a read that is
    // off by one value in either direction.
    EXPECT_EQ(plain.d->heights[299], 299);
    EXPECT_EQ(plain.d->heights[300], 0);
    EXPECT_EQ(plain.d->normalCount, DTL_POINTS);
    EXPECT_EQ(uint16_t(plain.d->normals[7]), 0x1234);
    EXPECT_EQ(plain.d->textureCount, 1);
    EXPECT_STREQ(plain.d->textures[0], "forest1.bmp");
    EXPECT_EQ(plain.d->editCount, 256);
    ASSERT_EQ(plain.d->objectCount, 1);
    EXPECT_STREQ(plain.d->objects[0].model, "terrain\\bld\\barn");
    EXPECT_FLOAT_EQ(plain.d->objects[0].x, 100.5f);
    EXPECT_FLOAT_EQ(plain.d->objects[0].y, 200.25f);
    EXPECT_FLOAT_EQ(plain.d->objects[0].z, -3.0f);
    EXPECT_EQ(plain.d->objects[0].rotation, 0x12);

    Read coded("coded.dtl");
    ASSERT_TRUE(coded.ok) << coded.warning;
    EXPECT_EQ(coded.d->heightCount, DTL_POINTS);
    const int16_t first[6] = {100, 100, 100, -5, -5, 7}; // runs (3, 100), (2, -5), then 7
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(coded.d->heights[i], first[i]) << i;
    // The last normal, so decoding has to reach the end of the array.
    EXPECT_EQ(uint16_t(coded.d->normals[DTL_POINTS - 1]), 0x0F0F);

    Read none("nonormals.dtl");
    ASSERT_TRUE(none.ok) << none.warning;
    EXPECT_EQ(none.d->normalCount, 0) << "a normal length of 1 means none";
    EXPECT_EQ(none.d->textureCount, 0);
    EXPECT_EQ(none.d->editCount, 0);
}

TEST(DtlTile, FaultsMakeTheTileMissing)
{
    // Four of the rows go just one over a limit, such as 33 names for 32. A file that can't be
    // read has to fail in the same way as a damaged one.
    const struct {
        const char* file;
        const char* reason;
    } rows[] = {
        {"bad_heights.dtl", "1090 words for 1089"},   {"bad_half.dtl", "half run-length pair"},
        {"bad_runs.dtl", "runs of 1100 values"},      {"bad_names.dtl", "33 texture names for 32"},
        {"bad_edits.dtl", "257 edits for 256"},       {"bad_objects.dtl", "6145 objects for 6144"},
        {"bad_short.dtl", "ends inside object 0"},    {"nosuchtile.dtl", "cannot be read"},
    };
    for (const auto& r : rows) {
        Read t(r.file);
        EXPECT_FALSE(t.ok) << r.file;
        EXPECT_NE(t.warning.find(r.reason), std::string::npos) << r.file << ": " << t.warning;
        EXPECT_EQ(t.d->heightCount, 0) << "nothing half-read is kept";
        EXPECT_EQ(t.d->heights[0], 0);
    }
}

TEST(DtlTile, NamesAndTheNullTexture)
{
    // Each coordinate becomes the four hex digits of its low 16 bits: -26 gives ffe6 and 210 gives
    // 00d2. Both at -32768 give Default, while x alone at -32768 gives 8000.
    const struct {
        int32_t x, y;
        const char* name;
    } rows[] = {{-26, 210, "ffe6_00d2"}, {0, 0, "0000_0000"}, {-1, 15, "ffff_000f"}, {-32768, -32768, "Default"},
                {-32768, 0, "8000_0000"}};
    for (const auto& r : rows)
        EXPECT_EQ(sdmDtlTileName(r.x, r.y), r.name);

    Read t("ffe6_00d2.dtl"); // a.bmp, null1x.bmp, b.bmp
    ASSERT_TRUE(t.ok);
    // The result is the index of null1.bmp. Appending it to three names gives index 3 and a count
    // of 4.
    EXPECT_EQ(sdmFinishDtlTextures(t.d.get(), "ffe6_00d2"), 3) << "null1x is no null1.bmp: one is appended";
    EXPECT_EQ(t.d->textureCount, 4);
    EXPECT_STREQ(t.d->textures[3], "null1.bmp");

    Read d("Default.dtl"); // null1.bmp, grass1.bmp
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(sdmFinishDtlTextures(d.d.get(), "Default"), 0);
    EXPECT_EQ(d.d->textureCount, 3);
    EXPECT_STREQ(d.d->textures[2], "water1.bmp") << "the default tile gets water";

    // Read afresh because the call above changed d. The same file gets no water texture this time,
    // so the name passed in decides that, not the contents.
    Read again("Default.dtl");
    EXPECT_EQ(sdmFinishDtlTextures(again.d.get(), "0001_0001"), 0) << "null1.bmp already there";
    EXPECT_EQ(again.d->textureCount, 2);

    // 32 names are the most the reader accepts, so the array needs a 33rd slot, index 32, for the
    // appended one.
    Read full("fullnames.dtl"); // 32 names: the appended one still has its room
    ASSERT_TRUE(full.ok) << full.warning;
    EXPECT_EQ(sdmFinishDtlTextures(full.d.get(), "0000_0000"), 32);
    EXPECT_EQ(full.d->textureCount, 33);
    EXPECT_STREQ(full.d->textures[32], "null1.bmp");

    Read none("nonormals.dtl");
    EXPECT_EQ(sdmFinishDtlTextures(none.d.get(), "0000_0000"), 0);
    EXPECT_STREQ(none.d->textures[0], "null1.bmp");
}

} // namespace
