// The system survey: the record's layout read back bit by bit, the OpenGL and processor parts over
// fake drivers, the request's payload handling, and the real GL probe on the test's X server.
#include "auth_session.h"
#include "survey.h"

#include "nurl/dms.h"
#include "nurl/nurl_callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One bit of a buffer, most significant first in each byte: how the transport lays out fields.
int bitAt(const uint8_t* buffer, int bit) { return (buffer[bit / 8] >> (7 - bit % 8)) & 1; }

// The fixture swaps the global surveySystem() hooks and authRegister for fakes that read the maps
// below, so a test describes its machine by filling strings, compressed and cpuid before it calls
// the survey code.
struct SurveyTest : testing::Test {
    // Copied when the fixture is constructed, before SetUp installs any fake, so it holds the real
    // hooks; two tests put it back themselves to reach the real processor and driver.
    SurveySystem saved = surveySystem();
    decltype(authRegister) savedRegister = authRegister;
    std::map<uint32_t, std::string> strings;
    std::vector<int32_t> compressed;
    std::map<uint32_t, std::vector<uint32_t>> cpuid;

    void SetUp() override
    {
        // The table is global and its present flags outlive a test, so they are cleared here or
        // one test's extensions would show in the next.
        for (KnownGlExtension& row : knownGlExtensions)
            row.present = false;
        // A name missing from the map gives null, like a failed driver query, which is not the
        // same as an empty text.
        surveySystem().glString = [this](uint32_t name) -> const char* {
            auto it = strings.find(name);
            return it == strings.end() ? nullptr : it->second.c_str();
        };
        // The whole list is copied whatever its length, so the caller needs room for the count
        // reported under 0x86A2, not just for the eight codes a record keeps.
        surveySystem().glIntegers = [this](uint32_t name, int32_t* values) {
            if (name == 0x86A2) // GL_NUM_COMPRESSED_TEXTURE_FORMATS
                values[0] = int32_t(compressed.size());
            else if (name == 0x86A3) // GL_COMPRESSED_TEXTURE_FORMATS
                std::copy(compressed.begin(), compressed.end(), values);
        };
        // Registers are listed as eax, ebx, ecx, edx, and an entry must have no more than four
        // values because all are copied into regs. An unlisted function returns false and leaves
        // regs untouched.
        surveySystem().cpuid = [this](uint32_t function, uint32_t regs[4]) {
            auto it = cpuid.find(function);
            if (it == cpuid.end())
                return false;
            std::copy(it->second.begin(), it->second.end(), regs);
            return true;
        };
        // Vendor, renderer and version are the defaults. The extension string, 0x1F03, is absent
        // unless a test adds it, and readGl still expects success without it.
        strings = {{0x1F00, "Fake Vendor"}, {0x1F01, "Fake Renderer"}, {0x1F02, "2.1"}};
    }
    void TearDown() override
    {
        // The fakes capture this fixture, so they must be out of the globals before it is
        // destroyed.
        surveySystem() = saved;
        authRegister = savedRegister;
    }

    SurveyRecord readGl()
    {
        // Starting from zeros lets the tests treat any nonzero byte as written by ReadOpenGLInfo.
        SurveyRecord record{};
        EXPECT_TRUE(ReadOpenGLInfo(&record));
        return record;
    }
};

TEST_F(SurveyTest, RecordIsPackedWholeAtAnyBitOffsetAndANegativeOneIsRefused)
{
    SurveyRecord record{};
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // 37 is odd, so any 256 consecutive bytes all differ and a shifted, swapped or dropped byte
    // can't go unnoticed.
    for (size_t i = 0; i < sizeof record; ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    // 0 is byte-aligned, 3 and 7 start inside the first byte, and 13 starts at bit 5 of the
    // second.
    for (int offset : {0, 3, 7, 13}) {
        // 520 bytes are 4160 bits. At offset 13 the record ends at bit 4013, which leaves 147 bits
        // behind it to show an overrun.
        std::vector<uint8_t> buffer(520, 0);
        ACTION_OBJECT a{};
        a.buffer = buffer.data();
        a.bitOffset = offset;
        a.userData = &record;
        a.size = int32_t(buffer.size());
        // The result is the bit position after the record, 500 bytes or 4000 bits further on, and
        // the same position is stored back in bitOffset for the next field.
        ASSERT_EQ(PackSurveyRecord(&a), offset + 4000) << offset;
        EXPECT_EQ(a.bitOffset, offset + 4000);
        for (int bit = 0; bit < offset; ++bit)
            EXPECT_EQ(bitAt(buffer.data(), bit), 0) << offset;
        for (int bit = 0; bit < 4000; ++bit)
            ASSERT_EQ(bitAt(buffer.data(), offset + bit), bitAt(bytes, bit)) << offset << " bit " << bit;
        for (int bit = offset + 4000; bit < 520 * 8; ++bit)
            ASSERT_EQ(bitAt(buffer.data(), bit), 0) << offset;
    }
    uint8_t buffer[520] = {};
    ACTION_OBJECT a{};
    a.buffer = buffer;
    a.bitOffset = -1;
    a.userData = &record;
    a.size = sizeof buffer;
    // Capturing starts before the log is opened, and the log is reset before the capture is read,
    // so the refusal's message falls between the two.
    testing::internal::CaptureStderr();
    dmsResetForTest();
    dmsOpen(1, nullptr);
    EXPECT_EQ(PackSurveyRecord(&a), -22);
    dmsResetForTest();
    const std::string log = testing::internal::GetCapturedStderr();
    // 3999 is where the record would have ended: -1 + 4000.
    EXPECT_NE(log.find("PACK invalid bit offset = -1 or totalBits = 3999"), std::string::npos) << log;
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(SurveyTest, VersionTextsPackFromTheHighestByte)
{
    // Four numbers take one byte each. With three, the last goes to the lowest byte and the third
    // byte stays 0; with two, they fill the low byte of each 16-bit half, so "9.19" gives
    // 0x00090013. Reading stops at a space or after the fourth number, an empty part counts as 0,
    // and a large number keeps its low byte: 1234 is 0x4D2, giving 0xD2.
    const struct {
        const char* text;
        uint8_t bytes[4]; // from the highest
    } cases[] = {
        {"1.1", {0x00, 0x01, 0x00, 0x01}},        {"2.1.2", {0x02, 0x01, 0x00, 0x02}},
        {"4.6.0 Mesa 23.2.1", {0x04, 0x06, 0x00, 0x00}}, {"4.6.0.1234", {0x04, 0x06, 0x00, 0xD2}},
        {"3", {0x00, 0x00, 0x00, 0x03}},          {"1.2.3.4.5", {0x01, 0x02, 0x03, 0x04}},
        {"2..7", {0x02, 0x00, 0x00, 0x07}},       {"", {0, 0, 0, 0}},
        {"9.19", {0x00, 0x09, 0x00, 0x13}},
    };
    for (const auto& c : cases) {
        strings[0x1F02] = c.text;
        SurveyRecord record = readGl();
        // The version follows the 17-byte vendor and the 49-byte renderer, 17 + 49 = 66.
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&record) + 66; // little-endian
        EXPECT_EQ(at[3], c.bytes[0]) << c.text;
        EXPECT_EQ(at[2], c.bytes[1]) << c.text;
        EXPECT_EQ(at[1], c.bytes[2]) << c.text;
        EXPECT_EQ(at[0], c.bytes[3]) << c.text;
    }
    // An empty version is accepted as 0 above, but a null one makes the whole read fail.
    strings.erase(0x1F02);
    SurveyRecord record{};
    EXPECT_FALSE(ReadOpenGLInfo(&record));
}

TEST_F(SurveyTest, VendorAndRendererAreCutToTheirFields)
{
    // Both texts are longer than their fields, which hold 16 and 48 characters plus a terminating
    // zero, so a missing cut would spill into the next field.
    strings[0x1F00] = std::string(40, 'V');
    strings[0x1F01] = std::string(80, 'R');
    SurveyRecord record = readGl();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 16), std::string(16, 'V'));
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 17), 48), std::string(48, 'R'));
    EXPECT_EQ(bytes[65], 0);
    EXPECT_EQ(bytes[66], 1); // "2.1" follows untouched
}

TEST_F(SurveyTest, KnownExtensionsSetTheirBitsAndUnknownOnesNothing)
{
    // The double space must not count as a name, and GL_EXT_abg, only the beginning of a known
    // name, must not match it. Four known names remain.
    strings[0x1F03] = "GL_EXT_abgr GL_EXT_bgra GL_EXT_unknown_thing  GL_ARB_imaging GL_NV_multisample_filter_hint GL_EXT_abg";
    SurveyRecord record = readGl();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // Row i sets bit i % 8, counted from the lowest, of byte i / 8. Rows 22 and 23 both fall in
    // byte 2: 0x40 | 0x80 = 0xC0.
    EXPECT_EQ(bytes[72 + 2], 0xC0);
    EXPECT_EQ(bytes[72 + 0], 0x01);                // row 0
    // 209 / 8 is byte 26 and 209 % 8 is bit 1, so the value is 0x02.
    EXPECT_EQ(bytes[72 + 209 / 8], 1 << (209 % 8)); // the last row
    EXPECT_EQ(bytes[70] | bytes[71] << 8, 4);
    int set = 0;
    // Counting over the whole 128-byte field catches a stray bit that the single checks above
    // would miss.
    for (int i = 0; i < 128; ++i)
        set += __builtin_popcount(bytes[72 + i]);
    EXPECT_EQ(set, 4);
    EXPECT_TRUE(knownGlExtensions[22].present);
    EXPECT_STREQ(knownGlExtensions[22].name, "GL_EXT_abgr");
    EXPECT_STREQ(knownGlExtensions[209].name, "GL_NV_multisample_filter_hint");
    // Nothing compressed without both compression rows.
    EXPECT_EQ(bytes[222], 0);
}

TEST_F(SurveyTest, CompressedFormatsNeedBothRowsAndKeepTheFirstEight)
{
    for (int i = 0; i < 12; ++i)
        compressed.push_back(0x83F0 + i);
    strings[0x1F03] = "GL_ARB_texture_compression";
    // The unary plus passes a temporary value, so the macro takes no reference into the record,
    // whose fields need not be aligned.
    EXPECT_EQ(+(readGl().compressedCount), 0);
    strings[0x1F03] = "GL_ARB_texture_compression GL_EXT_texture_compression_s3tc";
    SurveyRecord record = readGl();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    // The stored count is the number of codes kept, 8, not the 12 the driver reports.
    EXPECT_EQ(bytes[222] | bytes[223] << 8, 8);
    for (int i = 0; i < 8; ++i) {
        uint32_t code;
        std::memcpy(&code, bytes + 224 + 4 * i, 4);
        EXPECT_EQ(code, uint32_t(0x83F0 + i));
    }
    // The eight codes end at 224 + 4 * 8 = 256, so a ninth would show here.
    EXPECT_EQ(bytes[256], 0);
    compressed.resize(3);
    record = readGl();
    EXPECT_EQ(+(record.compressedCount), 3);
    EXPECT_EQ(+(record.compressedFormats[3]), 0u);
}

TEST_F(SurveyTest, ProcessorBlockFromTheIdentificationFunctions)
{
    // The type has only two bits: the digit F is masked to 3, and its upper two bits are dropped.
    const uint32_t eax1 = 0x0AB3F6E5; // stepping 5, model 0xE, family 6, type 3, ext model 3, ext family 0xAB
    const uint32_t ebx1 = 0x7F0C10C4; // brand 0xC4, clflush 0x10, apic 0x7F
    cpuid = {{0, {6, 0x756E6547, 0x6C65746E, 0x49656E69}}, {1, {eax1, ebx1, 0x11223344, 0x55667788}},
             {0x80000000u, {0x80000001u, 0, 0, 0}}};
    SurveyCpu cpu;
    // The nonzero fill proves that ReadCpuFeatures clears the block itself instead of relying on
    // its caller.
    std::memset(&cpu, 0xEE, sizeof cpu);
    ReadCpuFeatures(&cpu);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&cpu);
    uint32_t word;
    std::memcpy(&word, bytes + 0, 4);
    EXPECT_EQ(word, 0x756E6547u);
    std::memcpy(&word, bytes + 4, 4);
    // The vendor words are stored as ebx, edx, ecx, the order in which their twelve bytes read as
    // one text.
    EXPECT_EQ(word, 0x49656E69u);
    std::memcpy(&word, bytes + 8, 4);
    EXPECT_EQ(word, 0x6C65746Eu);
    for (int i = 12; i < 84; ++i)
        EXPECT_EQ(bytes[i], 0) << i; // no brand below 0x80000002
    // Bytes 84 to 92 in order. The zeros at 89 and 92 are the cache associativity and line size,
    // which stay empty until function 0x80000006 is offered.
    const uint8_t fields[] = {5, 0xE, 6, 3, 3, 0, 0xAB, 0xC4, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(bytes[84 + i], fields[i]) << 84 + i;
    EXPECT_EQ(bytes[93] | bytes[94] << 8, 0x10);
    EXPECT_EQ(bytes[95] | bytes[96] << 8, 0x7F);
    EXPECT_EQ(bytes[97] | bytes[98] << 8, 0);
    // For function 1, edx is stored before ecx.
    std::memcpy(&word, bytes + 99, 4);
    EXPECT_EQ(word, 0x55667788u);
    std::memcpy(&word, bytes + 103, 4);
    EXPECT_EQ(word, 0x11223344u);

    // With the extended range: the brand text and the level-2 cache.
    cpuid[0x80000000u] = {0x80000008u, 0, 0, 0};
    // Padded with spaces to 48 characters, because three functions deliver 16 bytes each.
    const char brand[] = "Fake Processor Model 1234 @ 3.00GHz             ";
    for (uint32_t f = 0; f < 3; ++f) {
        std::vector<uint32_t> regs(4);
        std::memcpy(regs.data(), brand + 16 * f, 16);
        cpuid[0x80000002u + f] = regs;
    }
    // The size is the upper half, 0x0200 = 512. In 0x6140 the top digit is the associativity and
    // the low byte, 0x40, is the line size.
    cpuid[0x80000006u] = {0, 0, 0x02006140, 0}; // 512 KB, associativity 6, line 64
    ReadCpuFeatures(&cpu);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 16), 48), std::string(brand, 48));
    EXPECT_EQ(bytes[89], 6);
    EXPECT_EQ(bytes[92], 64);
    EXPECT_EQ(bytes[97] | bytes[98] << 8, 512);

    // No higher function: only the vendor, the rest cleared.
    cpuid = {{0, {0, 1, 2, 3}}};
    // Filled again so that values left by the previous read can't pass for fresh ones.
    std::memset(&cpu, 0xEE, sizeof cpu);
    ReadCpuFeatures(&cpu);
    for (size_t i = 12; i < sizeof cpu; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(SurveyTest, TheClockIsMeasuredOnTheRealProcessor)
{
    surveySystem() = saved;
    // Any machine this runs on counts between 100 MHz and 100 GHz.
    uint64_t mhz = MeasureCpuMhz();
    EXPECT_GT(mhz, 100u);
    EXPECT_LT(mhz, 100000u);
}

TEST_F(SurveyTest, EveryPayloadGetsTheSameRecordOnItsOwnEndpoint)
{
    cpuid = {{0, {1, 2, 3, 4}}, {1, {0, 0, 0, 0}}};
    strings[0x1F03] = "GL_EXT_abgr";
    std::vector<std::pair<int, SurveyRecord>> sent;
    // Each record is copied, because all four are compared after the calls have returned.
    surveySystem().send = [&](int endpoint, NURL_CALLBACK*, SurveyRecord* record) {
        sent.push_back({endpoint, *record});
        return 0;
    };
    authRegister = [](int, int, NurlCallbackFn, NurlCallbackFn) { return reinterpret_cast<NURL_CALLBACK*>(8); };
    ASSERT_TRUE(RegisterSurveyCallbacks());
    // A payload begins with a 16-bit length, high byte first: 0x01, 0x2C is 300 bytes, so the end
    // is 16 + 300 * 8 = 2416 bits. The end never passes the buffer, and a malformed payload still
    // gets its survey.
    const struct {
        std::vector<uint8_t> payload;
        int32_t end; // bit offset the receiver returns
    } cases[] = {
        {{0x00, 0x00}, 16},
        {[] {
             std::vector<uint8_t> p{0x01, 0x2C}; // 300
             p.resize(302, 0x5A);
             return p;
         }(),
         16 + 2400},
        {{0xFF, 0xF0, 1, 2, 3}, 40}, // says 65520 bytes, has 3: skipped to the end only
        {{0x07}, 8},                 // not even a length
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buffer = c.payload;
        ACTION_OBJECT a{};
        a.t = 5;
        a.buffer = buffer.data();
        a.size = int32_t(buffer.size());
        EXPECT_EQ(SendSystemSurvey(&a), c.end);
    }
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& [endpoint, record] : sent) {
        EXPECT_EQ(endpoint, 5);
        EXPECT_EQ(+(record.one), 1u);
        // GL_EXT_abgr is row 22, alone in byte 2 this time: bit 6, or 0x40.
        EXPECT_EQ(record.extensionBits[2], 0x40);
        EXPECT_EQ(+(record.cpu.vendorEbx), 2u);
        EXPECT_EQ(+(record.mixerRead), 0u);
        EXPECT_EQ(+(record.ddraw.found), 0u);
        EXPECT_EQ(+(record.memory[0]), 32u);
        EXPECT_GT(+(record.memory[2]), 0u);
        // Only the measured clock and the memory figures may move between two surveys.
        EXPECT_EQ(std::memcmp(&record, &sent[0].second, offsetof(SurveyRecord, cpu) + offsetof(SurveyCpu, mhz)), 0);
    }
    // No DirectX files here: nothing found, the block cleared.
    SurveyVersionBlock block{7, 8, 9};
    EXPECT_EQ(ReadProductVersion("ddraw.dll", &block), 0u);
    EXPECT_EQ(+block.found, 0u);
    EXPECT_EQ(+block.productMs, 0u);
    // A registration that throws must come back as false; the exception may not leave
    // RegisterSurveyCallbacks.
    authRegister = [](int, int, NurlCallbackFn, NurlCallbackFn) -> NURL_CALLBACK* {
        throw std::runtime_error("callback allocation failed");
    };
    EXPECT_FALSE(RegisterSurveyCallbacks());
}

TEST_F(SurveyTest, TheRealProbeReadsTheDriverOnTheTestDisplay)
{
    surveySystem() = saved;
    if (!getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    testing::internal::CaptureStderr();
    dmsResetForTest();
    dmsOpen(1, nullptr);
    // The level is set after the log is opened and before the probe, whose detail lines are
    // searched for below.
    dmsSetLevel(5);
    SurveyRecord record{};
    DescribeOpenGL(&record);
    dmsResetForTest();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(record.vendor[0], 0) << log;
    EXPECT_NE(record.renderer[0], 0) << log;
    // The upper half is at least 1 for either length of version: "4.6" gives 0x0004 there and
    // "4.6.0" gives 0x0406.
    EXPECT_GE(+(record.glVersion >> 16), 1u) << log;
    EXPECT_EQ(+(record.pixelFormat.colorBits), 32) << log;
    EXPECT_EQ(+(record.pixelFormat.size), 40);
    EXPECT_NE(+(record.pixelFormat.number), 0);
    // 0x25 is 0x20 + 0x04 + 0x01; the mask leaves the driver free to set other flags.
    EXPECT_EQ(+(record.pixelFormat.flags & 0x25), 0x25u) << log; // OpenGL, window, double-buffered
    EXPECT_NE(log.find("Deduced pixel format was #"), std::string::npos) << log;
    EXPECT_NE(log.find(" Format #"), std::string::npos) << log;
    EXPECT_NE(log.find("PixelType=RGB, ColorBits=32"), std::string::npos) << log;
    EXPECT_NE(log.find(" Supports OpenGL"), std::string::npos) << log;
    EXPECT_NE(log.find("Vendor:    "), std::string::npos) << log;
    EXPECT_NE(log.find("size = 500"), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to"), std::string::npos) << log;
}

} // namespace

namespace {

// Builds one ELF note: name size, description size and type as 32-bit words, then the name and the
// description, each padded to four bytes. The sizes leave out the padding, but the name's includes
// its terminating zero.
std::vector<uint8_t> note(const char* owner, uint32_t type, const std::vector<uint8_t>& desc)
{
    std::vector<uint8_t> out(12);
    const uint32_t nameSize = uint32_t(strlen(owner) + 1), descSize = uint32_t(desc.size());
    std::memcpy(out.data(), &nameSize, 4);
    std::memcpy(out.data() + 4, &descSize, 4);
    std::memcpy(out.data() + 8, &type, 4);
    out.insert(out.end(), owner, owner + nameSize);
    // Rounds up to a multiple of four: 16 stays 16, and 23 becomes 24.
    out.resize((out.size() + 3) & ~size_t(3));
    out.insert(out.end(), desc.begin(), desc.end());
    out.resize((out.size() + 3) & ~size_t(3));
    return out;
}

TEST(FileVersion, OurExecutableCarriesItsVersionAndOthersAreRefused)
{
    char text[257] = "junk";
    ASSERT_TRUE(GetFileVersionString(text, "/proc/self/exe"));
    EXPECT_STREQ(text, "2.1.1.9");
#ifdef VY7_CLIENT_PROGRAM
    std::strcpy(text, "junk");
    ASSERT_TRUE(GetFileVersionString(text, VY7_CLIENT_PROGRAM));
    EXPECT_STREQ(text, "1.38.4.2");
#endif
    // An executable without our note, a file that is no executable, a missing path and a
    // directory. Each must also empty the text, so the old "junk" can't be taken for a version.
    for (const char* other : {"/bin/sh", VY7_SOURCE_DIR "/CMakeLists.txt", "/nonexistent/file", "/proc/self"}) {
        std::strcpy(text, "junk");
        EXPECT_FALSE(GetFileVersionString(text, other)) << other;
        EXPECT_STREQ(text, "") << other;
    }
}

TEST(FileVersion, NotesAreReadWithEveryLengthChecked)
{
    // Language and code page come first, low byte first, then the text with its terminating zero.
    const std::vector<uint8_t> ours{0x09, 0x04, 0xB0, 0x04, '1', '.', '2', 0};
    // A foreign note stands in front, so the reader has to step over it by its own sizes to reach
    // ours.
    std::vector<uint8_t> notes = note("GNU", 3, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::vector<uint8_t> second = note("VY7", 1, ours);
    notes.insert(notes.end(), second.begin(), second.end());
    uint16_t language = 0, codePage = 0;
    std::string text;
    ASSERT_TRUE(ReadVersionNote(notes.data(), notes.size(), &language, &codePage, &text));
    EXPECT_EQ(language, 0x0409);
    EXPECT_EQ(codePage, 0x04B0);
    EXPECT_EQ(text, "1.2");
    // Every cut of the section short of the whole second note finds nothing.
    for (size_t cut = 0; cut < notes.size() - 1; ++cut) {
        // Each note is 24 bytes, so a cut at 24 leaves the foreign note whole and nothing of ours.
        std::vector<uint8_t> part(notes.begin(), notes.begin() + long(cut));
        EXPECT_FALSE(ReadVersionNote(part.data(), part.size(), &language, &codePage, &text)) << cut;
    }
    const std::vector<uint8_t> bad[] = {
        note("VY7", 2, ours),                                  // another type
        note("VY7", 1, {0x09, 0x04, 0xB0, 0x04}),              // no text
        note("VY7", 1, {0x09, 0x04, 0xB0, 0x04, '1', '.', '2'}), // unterminated
        [&] {
            std::vector<uint8_t> n = note("VY7", 1, ours);
            // This is the low byte of the description size, raised from 8 to 240 while only 8
            // bytes follow.
            n[4] = 0xF0; // a description running past the section
            return n;
        }(),
    };
    for (const auto& n : bad)
        EXPECT_FALSE(ReadVersionNote(n.data(), n.size(), &language, &codePage, &text));
}

} // namespace
