// Bare records of all 19 formats from the Python encoder in tools/ (written from the record
// layouts, in another language than the decoder): counts, dimensions, knot times and controls.
#include "skeletal/tsn_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A cursor over bytes it does not own, so the vector must outlive it. A read that would pass the
// end clears ok, returns zero or nothing and leaves the position where it was; ok never turns true
// again, so one check after a run of reads covers them all.
struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    bool ok = true;
    uint32_t u32()
    {
        uint32_t v = 0;
        if (at + 4 > bytes.size()) {
            ok = false;
            return 0;
        }
        std::memcpy(&v, &bytes[at], 4);
        at += 4;
        return v;
    }
    float f32()
    {
        uint32_t b = u32();
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    std::vector<uint8_t> take(size_t n)
    {
        if (at + n > bytes.size()) {
            ok = false;
            return {};
        }
        std::vector<uint8_t> v(bytes.begin() + long(at), bytes.begin() + long(at + n));
        at += n;
        return v;
    }
};

} // namespace

TEST(TsnCurveEncoder, EveryFormatDecodesWhatTheEncoderStored)
{
    // The process id keeps test processes that run at the same time from overwriting each other's
    // file.
    std::string path = "/tmp/tsn_curves_" + std::to_string(getpid()) + ".bin";
    std::string cmd = std::string(VY7_PYTHON) + " " + VY7_SOURCE_DIR + "/tools/curve_encoder.py " + path;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    Reader r{bytes};
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CURV");
    r.at = 4;
    uint32_t count = r.u32();
    ASSERT_EQ(count, 19u);
    std::vector<bool> seen(19, false);
    // The first three values differ from zero so that a curve of the identity format shows that it
    // copied the caller's identity.
    const float identity[9] = {7, 8, 9, 0, 0, 0, 0, 0, 0};
    for (uint32_t c = 0; c < count; ++c) {
        uint32_t format = r.u32(), dimension = r.u32(), knots = r.u32(), hasTimes = r.u32();
        uint32_t recordSize = r.u32(), arrayCount = r.u32();
        ASSERT_LT(format, 19u);
        seen[format] = true;
        std::vector<uint8_t> record = r.take(recordSize);
        // Padded to 40 bytes, the size of the largest record, so that short records have spare
        // room behind them.
        record.resize(std::max<size_t>(recordSize, 40));
        std::vector<std::vector<uint8_t>> arrays;
        for (uint32_t a = 0; a < arrayCount; ++a) {
            uint32_t offset = r.u32(), length = r.u32();
            arrays.push_back(r.take(length));
            // Reserving at least one byte gives even an empty array storage to point at. It must
            // come before the address is taken, since it may move the data. Later growth of the
            // outer vector moves the inner vectors but not their storage, so the stored addresses
            // stay good.
            arrays.back().reserve(length + 1);
            const void* p = arrays.back().data();
            ASSERT_LE(offset + 8, recordSize);
            // The encoder cannot know addresses, so it names the offset of each pointer in the
            // record, and the 8 bytes there are replaced by the address of the array just read.
            std::memcpy(&record[offset], &p, 8);
        }
        std::vector<float> times(knots), controls(size_t(knots) * dimension);
        for (auto& t : times)
            t = r.f32();
        for (auto& v : controls)
            v = r.f32();
        ASSERT_TRUE(r.ok);
        const char* name = tsnCurveFormatTable[format].FormatName;

        tessel_curve2 curve{tsnCurveFormatTable[format].TypeDefinition, record.data()};
        EXPECT_TRUE(tsnCurveCheck(&curve, int32_t(dimension))) << name;
        EXPECT_EQ(tsnCurveDimension(&curve), int32_t(dimension)) << name;
        if (format != tsnDaIdentity) {
            EXPECT_EQ(tsnCurveKnotCount(&curve), int32_t(knots)) << name;
        }
        // The filler shows which outputs were written: formats without knot times must leave
        // theirs at -99.
        std::vector<float> gotTimes(knots, -99.0f), got(controls.size(), -99.0f);
        tsnCurveExtractKnots(&curve, 0, int32_t(knots), gotTimes.data(), got.data(), identity);
        for (uint32_t k = 0; k < knots; ++k)
            EXPECT_EQ(gotTimes[k], hasTimes ? times[k] : -99.0f) << name << " knot " << k;
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_NEAR(got[i], controls[i], 2e-6f) << name << " value " << i;
        // One knot at a time gives the same.
        if (knots > 1 && format != tsnDaConstant32f && format != tsnD3Constant32f && format != tsnD4Constant32f) {
            std::vector<float> one(dimension);
            float t = tsnCurveExtractKnot(&curve, int32_t(knots - 1), one.data(), identity);
            if (hasTimes) {
                EXPECT_EQ(t, times[knots - 1]) << name;
            }
            for (uint32_t d = 0; d < dimension; ++d)
                EXPECT_NEAR(one[d], controls[(knots - 1) * dimension + d], 2e-6f) << name;
        }
    }
    for (int f = 0; f < 19; ++f)
        EXPECT_TRUE(seen[size_t(f)]) << f;
}
