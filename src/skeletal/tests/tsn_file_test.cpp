// tsl reading against files of the independent test writer (tools/tsl_writer.py).
#include "skeletal/tsn.h"
#include "skeletal/tsn_local.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <unistd.h>

namespace {

// Reads a whole fixture in binary mode. A missing file is only a non-fatal failure and comes back
// as an empty vector, so a test that does arithmetic on the size has to assert on it first.
std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The byte vector dies when this returns, so every test that goes on using the result also relies
// on the loaded file keeping no pointer into the caller's block. The result is null for a refused
// file.
tsnFile* readFixture(const std::string& name)
{
    std::vector<uint8_t> bytes = fixture(name);
    return tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
}

// gtest accepts only letters, digits and underscores in parameter names, so the extension is cut
// at the first dot and other characters become underscores: "model_be.tsl" gives "model_be". Two
// files that differ only after the first dot would collide.
std::string testName(const char* file)
{
    std::string name = file;
    name = name.substr(0, name.find('.'));
    // isalnum is undefined for negative values other than EOF, hence the cast of a possibly signed
    // char.
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Building a std::string from null is undefined, so a missing name is turned into visible text and
// shows up as an ordinary mismatch instead of a crash.
std::string text(const char* s)
{
    return s ? s : "(null)";
}

// One expected log line. Start is only the beginning of the text, so the variable part of a
// message, such as the hex digits after "Magic value (0x", need not be spelled out.
struct Expected {
    int32_t Type;
    tsnLogMessageOrigin Origin;
    std::string Start;
};

// Numeric values of the recorder's Type field, which is a plain integer.
constexpr int32_t kWarning = 2, kError = 3;

// The writer's own record sizes and header agree with the format before its files mean anything.
TEST(TslWriter, PassesItsSelfTest)
{
    // The pieces around VY7_SOURCE_DIR are joined by literal concatenation, so that macro has to
    // be a string literal. A result of 0 means the command ran and the script exited with success.
    std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/tsl_writer.py selftest";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// One recorder collects the messages of all steps and is never cleared, so the order of the file
// names fixes the order of the rows in the expected table. Adding or moving a name means changing
// the table in the same way.
TEST(TslFile, ChecksReportInOrderWithTypeAndOrigin)
{
    LogRecorder log;
    for (const char* name : {"damaged_bad_magic.tsl", "damaged_header_format.tsl", "damaged_short_region.tsl",
                             "old_header.tsl", "damaged_array_not_44.tsl", "revision6.tsl",
                             "damaged_type7.tsl", "damaged_cut_data.tsl"}) {
        tsnFile* file = readFixture(name);
        // Several of these files are refused, so this also depends on tsnFreeFile accepting null.
        tsnFreeFile(file);
    }
    // A section read twice.
    std::vector<uint8_t> model = fixture("model.tsl");
    tsnFileReader* reader = tsnCreateMemoryReader(int32_t(model.size()), model.data());
    // The partial read leaves the sections unread. The first request for section 0 below therefore
    // fills it without a message, and the second succeeds, keeps the same pointer and logs the
    // warning that ends the table.
    tsnFile* partial = ReadPartialFileFromReader(reader);
    ASSERT_NE(partial, nullptr);
    EXPECT_TRUE(tsnReadFileSection(reader, partial, 0, nullptr));
    void* first = partial->Sections[0];
    EXPECT_TRUE(tsnReadFileSection(reader, partial, 0, nullptr));
    EXPECT_EQ(partial->Sections[0], first);
    tsnFreeFile(partial);
    tsnCloseFileReader(reader);

    using O = tsnLogMessageOrigin;
    // Rows follow the order of the files above. A failure can give more than one row: the type 7
    // file first reports the compression type and then the failed load of section 0.
    const std::vector<Expected> expected = {
        {kWarning, O::FileReading, "Magic value (0x"},
        {kError, O::FileReading, "File is not a Tessel file"},
        {kError, O::FileReading, "File has an unrecognized header format (1)"},
        {kError, O::FileReading, "Unable to read file header"},
        {kError, O::FileReading, "Unable to read file header"},
        {kError, O::FileReading, "Parameter check failed. (Verbose logging disabled)"},
        {kError, O::FileReading, "Unable to read file header"},
        {kWarning, O::FileReading, "File is file format revision 6 (current version is 7)"},
        {kError, O::Compressor, "Unrecognized compression type 7"},
        {kError, O::FileReading, "ReadEntireFileFromReader: Failed to load section: 0"},
        {kError, O::FileReading, "Section 0 data lies beyond the end of the file"},
        {kError, O::FileReading, "ReadEntireFileFromReader: Failed to load section: 0"},
        {kWarning, O::FileReading, "Ignored request to read already populated file section 0"},
    };
    // Fatal on purpose, because the loop indexes the recorded messages by the table's length.
    ASSERT_EQ(log.Messages.size(), expected.size()) << ::testing::PrintToString(log.texts());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.Messages[i].Type, expected[i].Type) << i;
        EXPECT_EQ(log.Messages[i].Origin, int32_t(expected[i].Origin)) << i;
        // rfind with position 0 can match only at the very start, so this is a "starts with" test:
        // 0 on a match, npos otherwise.
        EXPECT_EQ(log.Messages[i].Text.rfind(expected[i].Start, 0), 0u) << i << ": " << log.Messages[i].Text;
    }
}

TEST(TslFile, EmptyBlockFailsAtTheMagic)
{
    LogRecorder log;
    // Size 0 with a null pointer is an acceptable empty block and fails only when the first bytes
    // are wanted. A negative size is a parameter failure even though its pointer is valid.
    EXPECT_EQ(tsnReadFileFromMemory(0, nullptr), nullptr);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Unable to read magic value"});
    log.clear();
    EXPECT_EQ(tsnReadFileFromMemory(-1, "x"), nullptr);
    EXPECT_TRUE(log.contains("Parameter check failed"));
}

// Pointers replaced by (section, offset) so two loads of one content compare byte for byte.
std::vector<std::vector<uint8_t>> relocated(const tsnFile* file)
{
    const tsnFileSection* entries = tsnGetFileSectionEntries(file);
    std::vector<std::vector<uint8_t>> out;
    for (int32_t s = 0; s < file->SectionCount; ++s) {
        auto* base = static_cast<const uint8_t*>(file->Sections[s]);
        // An empty section has a null base and must contribute an empty vector, so its length is
        // forced to 0 rather than taken from the entry.
        std::vector<uint8_t> bytes(base, base + (base ? entries[s].ExpandedDataSize : 0));
        // Steps by single bytes because packed records can hold pointers at any offset. Writing
        // the bound as at + 8 keeps it correct for sections shorter than 8 bytes, where size - 8
        // would wrap.
        for (size_t at = 0; at + 8 <= bytes.size(); ++at) {
            uint64_t v;
            std::memcpy(&v, &bytes[at], 8);
            for (int32_t t = 0; t < file->SectionCount; ++t) {
                auto start = reinterpret_cast<uintptr_t>(file->Sections[t]);
                // Sections without memory are skipped, since a start of 0 would make small plain
                // integers look like pointers. An address exactly at a section's end is not
                // replaced.
                if (start && v >= start && v < start + entries[t].ExpandedDataSize) {
                    // The token holds 0xAB in the top byte, the section from bit 48 and the offset
                    // below. A pointer to offset 0x40 of section 2 becomes 0xAB02000000000040 in
                    // both loads, wherever the sections were allocated. Section numbers above 255
                    // would run into the marker.
                    uint64_t r = (uint64_t(t) << 48) | (v - start) | (uint64_t(0xAB) << 56);
                    std::memcpy(&bytes[at], &r, 8);
                    // Together with the loop's own increment this steps over all 8 bytes of the
                    // token, so that no part of it is read again as the start of another pointer.
                    at += 7;
                    break;
                }
            }
        }
        out.push_back(bytes);
    }
    return out;
}

TEST(TslFile, BigEndianTwinLoadsToTheSameSectionsAndRoot)
{
    LogRecorder log;
    tsnFile* little = readFixture("model.tsl");
    ASSERT_NE(little, nullptr);
    // Checked before the second load, so the single message expected after it can come only from
    // the big-endian file.
    EXPECT_TRUE(log.Messages.empty()) << ::testing::PrintToString(log.texts());
    tsnFile* big = readFixture("model_be.tsl");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Endian mismatch between current platform and source.  File will be endian marshalled."});
    EXPECT_EQ(big->IsByteReversed, 1);
    EXPECT_EQ(little->IsByteReversed, 0);
    ASSERT_EQ(little->SectionCount, big->SectionCount);
    // Compares raw section bytes, padding and unreferenced data included, which is stricter than
    // walking the root. A field swapped with the wrong width shows up here even if no other test
    // reads it.
    EXPECT_EQ(relocated(little), relocated(big));
    EXPECT_EQ(big->Marshalled[0], 1);  // the section with marshalling records
    // The magic as it stood in the source is kept, here the table's row 3, although the loaded
    // data is in native order.
    EXPECT_EQ(std::memcmp(big->SourceMagicValue, tsnFileMagicTable[3], 16), 0);
    tsnFileRoot* a = tsnGetFileRoot(little);
    tsnFileRoot* b = tsnGetFileRoot(big);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    tsnRootReferences ra, rb;
    ASSERT_TRUE(tsnGetFileRootReferences(little, &ra));
    ASSERT_TRUE(tsnGetFileRootReferences(big, &rb));
    EXPECT_TRUE(tsnTypesEqualWithNames(ra.Type, rb.Type));
    tsnFreeFile(little);
    tsnFreeFile(big);
}

// The parameter is a fixture name. All the listed files must yield the same content, so a single
// set of expectations covers both byte orders, the older header and the unaligned section array.
class TslModel : public ::testing::TestWithParam<const char*> {};

struct TestRecord {  // the writer's test record, packed
    int32_t Id;
    int16_t Pair[2];
    uint8_t Bytes[4];
    uint16_t Half;
    int16_t Short;
    float Scale;
    int32_t ShortCount;
    int16_t* Shorts;
    int32_t FloatCount;
    float* Floats;
    int32_t IndexCount;
    uint16_t* Indices;
    float* Empty;
    const char* Label;
} __attribute__((packed));
// The fields add up to 72 only when packed: Shorts lies at 24, Floats at 36, Indices at 48, Empty
// at 56 and Label at 64. Natural alignment would move Floats to 40 and make the record 80 bytes,
// and the memcpy further down would then read the wrong fields.
static_assert(sizeof(TestRecord) == 72);

TEST_P(TslModel, RootHoldsTheWrittenContent)
{
    // Taken before the load and compared after the free, so a block left over from reading,
    // checking or fetching the root fails the test.
    int64_t liveBefore = tsnDefaultLiveBlockCount();
    tsnFile* file = readFixture(GetParam());
    ASSERT_NE(file, nullptr);
    tsnFileRoot* root = tsnGetFileRoot(file);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(tsnGetFileRoot(file), root);  // checked once, same answer
    // The root of these files is usable as loaded, so fetching it must not have made a converted
    // copy.
    EXPECT_EQ(file->ConvertedRoot, nullptr);

    art_tool_info* art = root->ArtToolInfo;
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(text(art->FromArtToolName), "Blender");
    EXPECT_EQ(art->ArtToolMinorRevision, 93);
    EXPECT_EQ(art->UnitsPerMeter, 1.0f);
    EXPECT_EQ(art->UpVector[2], 1.0f);
    EXPECT_EQ(art->BackVector[1], -1.0f);
    EXPECT_EQ(text(root->ExporterInfo->ExporterName), "vy7 test writer");
    EXPECT_EQ(root->ExporterInfo->ExporterBuildNumber, 31);
    EXPECT_EQ(text(root->FromFileName), "soldier.max");
    EXPECT_EQ(root->TextureCount, 7);
    EXPECT_NE(static_cast<void*>(root->Textures), nullptr);

    ASSERT_EQ(root->MaterialCount, 2);
    material* skin = root->Materials[0];
    material* cloth = root->Materials[1];
    EXPECT_EQ(text(skin->Name), "Skin");
    ASSERT_EQ(skin->MapCount, 1);
    EXPECT_EQ(text(skin->Maps[0].Usage), "Detail");
    // The two materials refer to each other. Comparing addresses shows that both pointers were
    // fixed up to the shared objects, and it avoids following the cycle.
    EXPECT_EQ(skin->Maps[0].Map, cloth);
    EXPECT_EQ(cloth->Maps[0].Map, skin);

    ASSERT_EQ(root->ModelCount, 1);
    model* m = root->Models[0];
    EXPECT_EQ(text(m->Name), "soldier");
    tessel_transform placement = m->InitialPlacement;
    EXPECT_EQ(placement.Flags, 1u);
    EXPECT_EQ(placement.Position[2], 3.0f);
    EXPECT_EQ(placement.ScaleShear[2][2], 1.0f);
    EXPECT_EQ(int32_t(m->MeshBindingCount), 2);
    EXPECT_NE(static_cast<void*>(m->MeshBindings), nullptr);
    ASSERT_NE(m->Skeleton, nullptr);
    // The model must point at the very skeleton the root lists, not at an equal copy. The next
    // check then reads the name through the skeleton's first field.
    EXPECT_EQ(reinterpret_cast<void*>(m->Skeleton), reinterpret_cast<void*>(static_cast<skeleton*>(root->Skeletons[0])));
    EXPECT_EQ(text(tsnLoad<const char*>(m->Skeleton)), "Soldier");

    ASSERT_EQ(root->AnimationCount, 1);
    animation* walk = root->Animations[0];
    EXPECT_EQ(text(walk->Name), "walk");
    EXPECT_EQ(walk->Duration, 1.25f);
    EXPECT_EQ(walk->Flags, 1);
    ASSERT_EQ(walk->TrackGroupCount, 1);
    track_group* group = walk->TrackGroups[0];
    EXPECT_EQ(group, static_cast<track_group*>(root->TrackGroups[0]));
    EXPECT_EQ(text(group->Name), "soldier");
    EXPECT_EQ(group->AccumulationFlags, 2);
    ASSERT_EQ(group->TransformTrackCount, 2);
    EXPECT_EQ(text(group->TransformTracks[1].Name), "Bip01 Head");
    EXPECT_TRUE(tsnTransformTrackHasKeyframes(&group->TransformTracks[0]));   // keyframed orientation
    EXPECT_FALSE(tsnTransformTrackHasKeyframes(&group->TransformTracks[1]));  // knots everywhere
    ASSERT_EQ(group->TransformLODErrorCount, 2);
    EXPECT_EQ(group->TransformLODErrors[1], 0.125f);
    ASSERT_EQ(group->TextTrackCount, 1);
    EXPECT_EQ(text(group->TextTracks[0].Entries[1].Text), "land");
    EXPECT_EQ(group->TextTracks[0].Entries[1].TimeStamp, 1.5f);
    EXPECT_EQ(group->VectorTracks[0].TrackKey, 0xBEEFu);
    tessel_curve2 curve = group->VectorTracks[0].ValueCurve;
    ASSERT_NE(curve.CurveData, nullptr);
    // The curve is read as raw bytes: format at 0, a 16-bit dimension at 2, a 32-bit count at 4
    // and a pointer to the controls at 8. Reading the last of the eight floats shows that this
    // nested pointer was fixed up too.
    EXPECT_EQ(curve.CurveData[0], 0);  // format byte
    EXPECT_EQ(tsnLoad<int16_t>(curve.CurveData + 2), 4);  // Dimension
    EXPECT_EQ(tsnLoad<int32_t>(curve.CurveData + 4), 8);  // control count
    float* controls = tsnLoad<float*>(curve.CurveData + 8);
    EXPECT_EQ(controls[7], 7.0f);

    float r[3];
    tsnPeriodicLoopRotation(group->PeriodicLoop, 2.0f, r);
    EXPECT_EQ(r[2], 1.0f);
    tsnPeriodicLoopTranslation(group->PeriodicLoop, 0.0f, r);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[2], 0.0f);

    // Mixed data: a marshalled record, 16-bit arrays, and a pointer into an empty section.
    ASSERT_NE(static_cast<void*>(root->ExtendedData), nullptr);
    TestRecord rec;
    std::memcpy(&rec, root->ExtendedData, sizeof rec);
    // Values whose bytes all differ expose a wrong swap width. In a big-endian file Pair is 05 06
    // FF FE; swapped as a single 32-bit word it would read back as -2 and 0x0506, the two elements
    // exchanged. Bytes must not be swapped at all.
    EXPECT_EQ(rec.Id, 0x01020304);
    EXPECT_EQ(rec.Pair[0], 0x0506);
    EXPECT_EQ(rec.Pair[1], -2);
    EXPECT_EQ(rec.Bytes[3], 0xFF);
    EXPECT_EQ(rec.Half, 0x3E00);
    EXPECT_EQ(rec.Short, -3);
    EXPECT_EQ(rec.Scale, 0.75f);
    ASSERT_EQ(rec.ShortCount, 3);
    EXPECT_EQ(rec.Shorts[0], -2);
    EXPECT_EQ(rec.Shorts[2], 0x1234);
    EXPECT_EQ(rec.Floats[2], 1e6f);
    EXPECT_EQ(rec.Indices[3], 0xFFFE);
    // Section 3 is empty and gets no memory, so a pointer into it has no address to take and must
    // come out null.
    EXPECT_EQ(file->Sections[3], nullptr);
    EXPECT_EQ(rec.Empty, nullptr);
    EXPECT_EQ(text(rec.Label), "discardable");

    tsnFreeFile(file);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, TslModel,
                         ::testing::Values("model.tsl", "model_be.tsl", "old_header.tsl", "old_header_be.tsl",
                                           "unaligned_array.tsl", "unaligned_array_be.tsl"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return testName(info.param); });

// A 5 MB section (filled through the large-page path) with 3000 fix-ups, more than one slice of
// them: every slot holds its target; a bad fix-up late in the array still refuses the file.
TEST(TslFile, FixupsAcrossSlicesAreAllAppliedAndAllChecked)
{
    // The process id keeps test runs that go on at the same time from overwriting each other's
    // file.
    const std::string path = "/tmp/tsn_fixups_" + std::to_string(getpid()) + ".tsl";
    const std::string cmd = std::string(VY7_PYTHON) + " " VY7_SOURCE_DIR "/tools/tsl_writer.py --big " + path + " 5 3000";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ASSERT_FALSE(bytes.empty());

    // Has to mirror the layout the writer uses. 5242880 / 3000 is 1747, rounded down to 1744 as a
    // multiple of 8. The last slot starts at 2999 * 1744 = 5230256, still inside the section, so
    // no two slots overlap.
    constexpr uint64_t kSize = 5u << 20, kFixups = 3000, kStride = (kSize / kFixups) & ~uint64_t(7);
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->SectionCount, 1);
    auto* base = static_cast<uint8_t*>(file->Sections[0]);
    for (uint64_t k = 0; k < kFixups; ++k) {
        uint8_t* slot = nullptr;
        std::memcpy(&slot, base + (k * kStride) % (kSize - 8), 8);
        // Targets are 64 bytes apart, so each slot expects a different address and a fix-up
        // applied to the wrong slot cannot go unnoticed.
        ASSERT_EQ(slot, base + (k * 64) % kSize) << k;
    }
    // Copied by value because the offsets and sizes in it are still needed after the file is
    // freed.
    const tsnFileSection entry = tsnGetFileSectionEntries(file)[0];
    ASSERT_GE(entry.PointerFixupArrayCount, kFixups);  // and the writer's own for its type
    tsnFreeFile(file);

    // One 32-bit overwrite in the fix-up array. Field is the byte offset within a 12-byte record:
    // 0 for the slot's offset, 4 for the target section, 8 for the target offset. A null Message
    // marks a change that must still load.
    struct Damage {
        uint32_t Record, Field, Value;
        const char* Message;
    };
    const uint32_t sectionSize = entry.ExpandedDataSize;  // the data, then the writer's types and names
    // The limits are tried from both sides. An 8-byte slot at sectionSize - 7 ends one byte past
    // the section and is refused; a target equal to sectionSize is a one-past-the-end pointer and
    // is accepted, while sectionSize + 1 is not.
    const Damage rows[] = {
        {2500, 4, 1, "Pointer fix-up 2500 of section 0 points outside the file"},                // no section 1
        {2999, 0, sectionSize - 7, "Pointer fix-up 2999 of section 0 points outside the file"},  // slot runs past
        {1024, 8, sectionSize + 1, "Pointer fix-up 1024 of section 0 points outside the file"},  // target past
        {1500, 8, sectionSize, nullptr},  // the end itself is a valid target
    };
    for (const Damage& d : rows) {
        std::vector<uint8_t> damaged = bytes;
        // For the first row this is the array's start plus 12 * 2500 + 4 = 30004, the section
        // field of record 2500.
        const uint64_t at = entry.PointerFixupArrayOffset + 12u * d.Record + d.Field;
        std::memcpy(damaged.data() + at, &d.Value, 4);
        // A fresh recorder for each row, so a message from an earlier row cannot satisfy this one.
        LogRecorder log;
        tsnFile* read = tsnReadFileFromMemory(int32_t(damaged.size()), damaged.data());
        if (!d.Message) {
            EXPECT_NE(read, nullptr);
            tsnFreeFile(read);
            continue;
        }
        EXPECT_EQ(read, nullptr) << d.Message;
        EXPECT_TRUE(log.contains(d.Message)) << d.Message;
    }
    // The fix-up array cut short by the end of the file.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + entry.PointerFixupArrayOffset + 12 * 2000);
    LogRecorder log;
    EXPECT_EQ(tsnReadFileFromMemory(int32_t(cut.size()), cut.data()), nullptr);
    EXPECT_FALSE(log.Messages.empty());
}

TEST(TslFile, OlderHeaderIsMovedTo72AndZeroFilled)
{
    tsnFile* file = readFixture("old_header.tsl");
    ASSERT_NE(file, nullptr);
    // Fields that the older header does not have must read as zero after the move, not as whatever
    // bytes followed it in the file.
    EXPECT_EQ(file->Header->SectionArrayOffset, 72u);
    for (uint32_t tag : file->Header->ExtraTags)
        EXPECT_EQ(tag, 0u);
    EXPECT_EQ(file->Header->StringDatabaseCRC, 0u);
    EXPECT_EQ(file->SectionCount, 8);
    EXPECT_EQ(tsnGetFileSectionEntries(file)[1].Format, 0u);
    tsnFreeFile(file);
}

TEST(TslFile, UnalignedSectionArrayIsMovedTo72)
{
    for (const char* name : {"unaligned_array.tsl", "unaligned_array_be.tsl"}) {
        tsnFile* file = readFixture(name);
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(file->Header->SectionArrayOffset, 72u);
        // Unlike with the older header, this tag is present in the file and has to survive the
        // move. The entry fields below show that the section array arrived intact at its new
        // place.
        EXPECT_EQ(file->Header->ExtraTags[3], 44u);
        ASSERT_EQ(file->SectionCount, 8);
        EXPECT_EQ(tsnGetFileSectionEntries(file)[0].Format, 0u);
        EXPECT_EQ(tsnGetFileSectionEntries(file)[0].InternalAlignment, 4u);
        tsnFreeFile(file);
    }
}

TEST(TslFile, FreeingSectionsFlushesBindingsOnce)
{
    tsnFile* file = readFixture("model.tsl");
    ASSERT_NE(file, nullptr);
    // The list of flushed ranges is shared state that outlives a single file, so it is emptied
    // after the load; the counts below then cover only this test's frees.
    tsnClearFlushedRanges();
    // Remembered because the free sets the entry to null. Afterwards the address is only compared,
    // never read through.
    void* discardable = file->Sections[6];
    ASSERT_NE(discardable, nullptr);
    tsnFreeFileSection(file, 6);
    EXPECT_EQ(file->Sections[6], nullptr);
    ASSERT_EQ(tsnFlushedRangeCount(), 1);
    const void* start;
    uint64_t size;
    tsnFlushedRange(0, &start, &size);
    EXPECT_EQ(start, discardable);
    EXPECT_EQ(size, tsnGetFileSectionEntries(file)[6].ExpandedDataSize);
    // Freeing a section that is already gone must do nothing, in particular not flush the same
    // range a second time.
    tsnFreeFileSection(file, 6);
    EXPECT_EQ(tsnFlushedRangeCount(), 1);
    {
        // The inner scope limits the recorder to the two bad indices, one below the first section
        // and one just past the last. Each must give exactly one message.
        LogRecorder log;
        tsnFreeFileSection(file, -1);
        tsnFreeFileSection(file, file->SectionCount);
        EXPECT_EQ(log.Messages.size(), 2u);
        EXPECT_TRUE(log.contains("Parameter check failed"));
    }
    tsnFreeFile(file);
    EXPECT_EQ(tsnFlushedRangeCount(), 1 + 3);  // the other sections with memory: 0, 1, 2
}

TEST(TslFile, NoSectionsAndEmptySections)
{
    LogRecorder log;
    tsnFile* none = readFixture("no_sections.tsl");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->SectionCount, 0);
    EXPECT_EQ(tsnGetFileRoot(none), nullptr);  // its root reference names no section
    tsnFreeFile(none);
    tsnFile* empty = readFixture("empty_sections.tsl");
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->SectionCount, 3);
    // An empty section is not an error: the file loads, the entry stays null, and freeing the file
    // has to cope with that.
    for (int32_t s = 0; s < 3; ++s)
        EXPECT_EQ(empty->Sections[s], nullptr);
    tsnFreeFile(empty);
}

TEST(TslFile, OtherPointerSizesAndTagsAreAnnounced)
{
    LogRecorder log;
    for (const char* name : {"ptr32.tsl", "old_magic.tsl"}) {
        tsnFile* file = readFixture(name);
        EXPECT_NE(file, nullptr) << name;
        tsnFreeFile(file);
        EXPECT_TRUE(log.contains("Converting pointer size from 32 to 64"));
        // Cleared so that the second file has to announce its own conversion.
        log.clear();
    }
    log.clear();
    tsnFile* other = readFixture("othertag.tsl");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(tsnGetFileRoot(other), nullptr);
    EXPECT_TRUE(log.contains("File has run-time type tag of 0x80000038"));
    tsnFreeFile(other);
}

TEST(TslFile, SectionsIntoTheCallersMemoryAreNotFreed)
{
    std::vector<uint8_t> model = fixture("model.tsl");
    tsnFileReader* reader = tsnCreateMemoryReader(int32_t(model.size()), model.data());
    tsnFile* file = ReadPartialFileFromReader(reader);
    ASSERT_NE(file, nullptr);
    uint32_t size = tsnGetFileSectionEntries(file)[1].ExpandedDataSize;
    // Sections[1] points straight into this buffer, so it has to stay alive until the file has
    // been freed.
    std::vector<uint8_t> mine(size + 4);
    ASSERT_TRUE(tsnReadFileSection(reader, file, 1, mine.data()));
    EXPECT_EQ(file->Sections[1], mine.data());
    EXPECT_EQ(file->IsUserMemory[1], 1);
    tsnFreeFile(file);  // leaves mine alone (ASan would see a bad free)
    tsnCloseFileReader(reader);
}

TEST(TslFile, StreamedPlainDataAndReaderArguments)
{
    std::vector<uint8_t> data(20000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7);
    tsnFileReader* reader = tsnCreateMemoryReader(int32_t(data.size()), data.data());
    std::vector<uint8_t> out(data.size());
    // After the reader come the offset, a flag, the compression type, the stored size, the output
    // size and the output. Type 0 is plain data, copied as it stands.
    EXPECT_TRUE(tsnStreamDecompress(reader, 0, false, 0, uint32_t(data.size()), uint32_t(out.size()), out.data()));
    EXPECT_EQ(out, data);
    // 10000 stored bytes do not fit the 9000 bytes of output. In the next call only 1000 of the
    // 2000 bytes wanted from offset 19000 exist in the 20000-byte block.
    EXPECT_FALSE(tsnStreamDecompress(reader, 0, false, 0, 10000, 9000, out.data()));  // would overflow
    EXPECT_FALSE(tsnStreamDecompress(reader, 19000, false, 0, 2000, 4000, out.data()));  // short read
    // Created only now, so the total at the end does not include anything from the two failed
    // calls above.
    LogRecorder log;
    EXPECT_FALSE(tsnStreamDecompress(reader, 0, false, 9, 10, 10, out.data()));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Unrecognized compression type 9"});
    uint8_t byte;
    // Offsets before the block and beyond its end deliver 0 bytes. 20001 is the first offset past
    // the end position of 20000.
    EXPECT_EQ(reader->Read(reader, -1, 1, &byte), 0);
    EXPECT_EQ(reader->Read(reader, 20001, 1, &byte), 0);
    tsnCloseFileReader(reader);
    tsnFileReader record;
    EXPECT_FALSE(tsnInitFileReader(nullptr, nullptr, nullptr, &record));
    EXPECT_EQ(tsnCreateMemoryReader(5, nullptr), nullptr);
    EXPECT_EQ(ReadEntireFileFromReader(nullptr), nullptr);
    // One message for compression type 9, two for the bad read offsets and three for the null
    // arguments.
    EXPECT_EQ(log.Messages.size(), 1u + 2u + 3u);
}

TEST(TslMagic, OlderMagicNormalisesToRowZero)
{
    uint8_t block[32] = {};
    std::memcpy(block, tsnOldFileMagic, 16);
    // Start values that differ from the expected results, so the match has to write both outputs.
    int32_t size = 0;
    bool little = false;
    ASSERT_TRUE(tsnMatchFileMagic(block, &size, &little));
    EXPECT_EQ(size, 32);
    EXPECT_TRUE(little);
    // Rewrites the block in place, which is why the test works on a copy of the magic.
    tsnNormalizeFileMagic(block);
    EXPECT_EQ(std::memcmp(block, tsnFileMagicTable[0], 16), 0);
    // Each word of the older value reversed: 32-bit big-endian.
    uint8_t reversed[16];
    for (int i = 0; i < 16; ++i)
        reversed[i] = tsnOldFileMagic[(i / 4) * 4 + 3 - i % 4];
    ASSERT_TRUE(tsnMatchFileMagic(reversed, &size, &little));
    EXPECT_FALSE(little);
    // The other expectations about native order and pointer size hold only on a 64-bit
    // little-endian platform, which is pinned down here.
    int32_t platformSize;
    bool platformLittle;
    tsnGetPlatformFormat(&platformSize, &platformLittle);
    EXPECT_EQ(platformSize, 64);
    EXPECT_TRUE(platformLittle);
}

TEST(TslFile, MissingDecodeOutputsAreParameterFailures)
{
    LogRecorder log;
    uint8_t block[32] = {};
    // Uses a magic from the table, so that the null output is the only thing wrong with the call.
    std::memcpy(block, tsnFileMagicTable[2], 16);
    bool a, b;
    EXPECT_FALSE(tsnDecodeMagicBlock(block, nullptr, &a, &b));
    EXPECT_TRUE(log.contains("Parameter check failed"));
}

// Message may be any fragment of a logged line, not just its beginning as in the ordered test
// above.
struct DamagedCase {
    const char* File;
    const char* Message;  // the line that names the fault
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DamagedCase.
// Without it a failure would print the struct's raw bytes, which are just pointer values.
void PrintTo(const DamagedCase& c, std::ostream* out)
{
    *out << c.File;
}

class TslDamaged : public ::testing::TestWithParam<DamagedCase> {};

// A fault may be caught while reading or only when the root is fetched, and both count as a
// refusal: the file may load as long as no root comes out and the message is logged.
TEST_P(TslDamaged, IsRefusedWithAMessage)
{
    LogRecorder log;
    int64_t liveBefore = tsnDefaultLiveBlockCount();
    std::vector<uint8_t> bytes = fixture(GetParam().File);
    // The loader swaps bytes and fixes up pointers, and this copy proves that it does so in its
    // own memory and not in the caller's block.
    std::vector<uint8_t> copy = bytes;
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    tsnFileRoot* root = file ? tsnGetFileRoot(file) : nullptr;
    EXPECT_EQ(root, nullptr);
    EXPECT_TRUE(log.contains(GetParam().Message)) << ::testing::PrintToString(log.texts());
    tsnFreeFile(file);
    EXPECT_EQ(bytes, copy);  // the caller's block is untouched
    EXPECT_EQ(tsnDefaultLiveBlockCount(), liveBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TslDamaged,
    ::testing::Values(DamagedCase{"damaged_bad_magic.tsl", "File is not a Tessel file"},
                      DamagedCase{"damaged_header_format.tsl", "unrecognized header format (1)"},
                      DamagedCase{"damaged_short_region.tsl", "Unable to read file header"},
                      DamagedCase{"damaged_array_not_44.tsl", "Unable to read file header"},
                      DamagedCase{"damaged_array_overflow.tsl", "does not fit in the file header"},
                      DamagedCase{"damaged_cut_data.tsl", "Failed to load section: 0"},
                      DamagedCase{"damaged_type7.tsl", "Unrecognized compression type 7"},
                      DamagedCase{"damaged_split_order.tsl", "split offsets out of order"},
                      DamagedCase{"damaged_stored_mismatch.tsl", "stores 4 bytes for 18"},
                      DamagedCase{"damaged_alignment.tsl", "asks for an alignment"},
                      DamagedCase{"damaged_packed_claim.tsl", "claims 4278190080 bytes from"},
                      DamagedCase{"damaged_packed_claim_t1.tsl", "claims 4278190080 bytes from"},
                      DamagedCase{"damaged_packed_claim_t2.tsl", "claims 268435457 bytes from"},
                      DamagedCase{"damaged_fixup_slot.tsl", "Pointer fix-up 0 of section 0"},
                      DamagedCase{"damaged_fixup_section.tsl", "Pointer fix-up 0 of section 0"},
                      DamagedCase{"damaged_fixup_offset.tsl", "Pointer fix-up 0 of section 0"},
                      DamagedCase{"damaged_root_offset.tsl", "root reference lies outside"},
                      DamagedCase{"damaged_root_section.tsl", "root reference lies outside"},
                      DamagedCase{"damaged_bad_kind.tsl", "unknown member kind"},
                      DamagedCase{"damaged_inline_cycle.tsl", "inline members form a cycle"},
                      DamagedCase{"damaged_array_count.tsl", "array outside the sections"},
                      DamagedCase{"damaged_misaligned_array.tsl", "array off its members' alignment"},
                      DamagedCase{"damaged_open_string.tsl", "string outside the sections"},
                      DamagedCase{"damaged_marshal_count.tsl", "Marshalling record 0 of section 0"},
                      DamagedCase{"damaged_marshal_overlap.tsl", "overlaps a type definition"}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return testName(info.param.File); });

// An array of a type with no members passes the check (its elements need no alignment) and
// converts to a root of nothing the runtime knows.
TEST(TslFile, AnArrayOfEmptyElementsIsCheckedAndConverted)
{
    LogRecorder quiet;
    std::vector<uint8_t> bytes = fixture("othertag_empty_elements.tsl");
    // Stops here if the fixture is missing, since fixture() itself only records the failure.
    ASSERT_GT(bytes.size(), 1u);
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    EXPECT_NE(tsnGetFileRoot(file), nullptr);
    EXPECT_FALSE(quiet.contains("File data is damaged")) << ::testing::PrintToString(quiet.texts());
    tsnFreeFile(file);
}

// Every cut of a good file is refused, nothing read past the block; the whole file reads.
TEST(TslFile, EveryTruncationIsSafe)
{
    LogRecorder quiet;
    for (const char* name : {"model.tsl", "model_be.tsl"}) {
        std::vector<uint8_t> bytes = fixture(name);
        ASSERT_GT(bytes.size(), 1u) << name;
        // The cut one byte short is listed by itself because the step of 61 would usually miss it.
        // The assertion above keeps size() - 1 from wrapping on an empty vector.
        std::vector<size_t> cuts = {bytes.size() - 1};
        for (size_t cut = 0; cut < bytes.size(); cut += 61)
            cuts.push_back(cut);
        for (size_t cut : cuts) {
            // Each cut gets its own allocation of just that length, so a read past the cut leaves
            // the buffer, where a memory checker can see it, instead of landing in the rest of the
            // good file.
            std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
            tsnFile* file = tsnReadFileFromMemory(int32_t(part.size()), part.data());
            EXPECT_EQ(file, nullptr) << name << " cut at " << cut << " of " << bytes.size();
            tsnFreeFile(file);
        }
        // Loading the uncut bytes shows that the refusals above come from the cuts and not from
        // the fixture itself.
        tsnFile* whole = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
        ASSERT_NE(whole, nullptr) << name;
        EXPECT_NE(tsnGetFileRoot(whole), nullptr) << name;
        tsnFreeFile(whole);
    }
}

} // namespace
