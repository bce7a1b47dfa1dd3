// Files with 4-byte pointers, both byte orders, against their 8-byte twin written by the test
// writer: the whole root compared member by member through the runtime's own definitions.
#include "skeletal/tsn.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// A file that cannot be opened is recorded as a failure but does not stop the test: the iterators
// are at their end at once and an empty vector comes back.
std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The byte vector is destroyed on return while the tests go on using the tsnFile, so this helper
// works only as long as the loaded file keeps no pointer into that buffer. The result is null when
// the reader refuses the file, which the raw-file checks rely on.
tsnFile* read(const std::string& name)
{
    std::vector<uint8_t> bytes = fixture(name);
    return tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
}

// Compares two objects of one type; pointers are followed (each pair once), never compared.
struct TreeCompare {
    // A pair is entered before its members are walked, so a cycle, such as two materials that
    // refer to each other, ends at the second visit instead of recursing forever.
    std::set<std::pair<const void*, const void*>> Seen;
    std::string Path;

    // The result says whether the walk may go on, not whether the objects are equal. Differing
    // values and strings are recorded through EXPECT and still return true. A null against a
    // non-null object, or differing array counts, return false, because the two sides can no
    // longer be paired up, and that ends the whole recursion.
    bool object(const tsnMemberDefinition* type, const uint8_t* a, const uint8_t* b, const std::string& path)
    {
        if (!a || !b) {
            EXPECT_EQ(a == nullptr, b == nullptr) << path;
            return a == b;
        }
        if (!Seen.insert({a, b}).second)
            return true;
        // One type describes both objects, so both cursors advance by the same member size. The
        // list has to end in EndMember, which is what stops the loop.
        for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m) {
            std::string here = path + "." + m->Name;
            int32_t size = tsnGetMemberSize(m);
            if (!member(m, a, b, here))
                return false;
            a += size;
            b += size;
        }
        return true;
    }

    // Pointers and counts sit at packed offsets, for example a pointer 4 bytes after a count, so
    // they are copied out rather than read through a cast pointer that may be misaligned.
    template <typename T>
    static T at(const uint8_t* p, int32_t offset = 0)
    {
        T v;
        std::memcpy(&v, p + offset, sizeof v);
        return v;
    }

    bool member(const tsnMemberDefinition* m, const uint8_t* a, const uint8_t* b, const std::string& path)
    {
        switch (m->Type) {
        case InlineMember:
            for (int32_t k = 0; k < tsnGetMemberArrayCount(m); ++k)
                if (!object(m->ReferenceType, a + k * tsnGetMemberElementSize(m), b + k * tsnGetMemberElementSize(m),
                            path))
                    return false;
            return true;
        case ReferenceMember:
            // Without a ReferenceType there is no layout to walk, so such a reference passes
            // without a look at its target.
            return !m->ReferenceType || object(m->ReferenceType, at<uint8_t*>(a), at<uint8_t*>(b), path);
        case StringMember: {
            const char* x = at<const char*>(a);
            const char* y = at<const char*>(b);
            // Null and the empty string are kept apart: a null on one side fails even if the other
            // side's text is empty.
            EXPECT_EQ(x == nullptr, y == nullptr) << path;
            if (x && y) {
                EXPECT_STREQ(x, y) << path;
            }
            return true;
        }
        case ReferenceToArrayMember:
        case ArrayOfReferencesMember: {
            // The member is a 4-byte count followed by an 8-byte pointer. Elements are walked only
            // once the counts agree, so the one bound n serves both sides.
            int32_t n = at<int32_t>(a), k = at<int32_t>(b);
            EXPECT_EQ(n, k) << path;
            if (n != k || !m->ReferenceType)
                return n == k;
            const uint8_t* x = at<uint8_t*>(a, 4);
            const uint8_t* y = at<uint8_t*>(b, 4);
            // ReferenceToArrayMember points at the elements themselves, ArrayOfReferencesMember at
            // a table of 8-byte pointers. Entry 3 of such a table is read at byte 24 and then
            // followed once more before comparing.
            int32_t step = m->Type == ReferenceToArrayMember ? tsnGetTypeSize(m->ReferenceType) : 8;
            for (int32_t i = 0; x && y && i < n; ++i) {
                const uint8_t* p = x + int64_t(i) * step;
                const uint8_t* q = y + int64_t(i) * step;
                if (m->Type == ArrayOfReferencesMember) {
                    p = at<uint8_t*>(p);
                    q = at<uint8_t*>(q);
                }
                if (!object(m->ReferenceType, p, q, path + "[" + std::to_string(i) + "]"))
                    return false;
            }
            return true;
        }
        case VariantReferenceMember: {
            // The type pointer is at byte 0 and the object pointer at byte 8. Each file has its
            // own definition, so the two are compared by content, and the first then drives the
            // walk over both objects.
            auto* ta = at<const tsnMemberDefinition*>(a);
            auto* tb = at<const tsnMemberDefinition*>(b);
            EXPECT_EQ(ta == nullptr, tb == nullptr) << path;
            if (ta && tb) {
                EXPECT_TRUE(tsnTypesEqualWithNames(ta, tb)) << path;
                return object(ta, at<uint8_t*>(a, 8), at<uint8_t*>(b, 8), path);
            }
            return true;
        }
        case ReferenceToVariantArrayMember: {
            auto* ta = at<const tsnMemberDefinition*>(a);
            auto* tb = at<const tsnMemberDefinition*>(b);
            // The count follows the 8-byte type pointer, and the element pointer follows the count
            // at byte 12.
            int32_t n = at<int32_t>(a, 8);
            EXPECT_EQ(n, at<int32_t>(b, 8)) << path;
            if (!ta || !tb)
                return ta == tb;
            EXPECT_TRUE(tsnTypesEqualWithNames(ta, tb)) << path;
            const uint8_t* x = at<uint8_t*>(a, 12);
            const uint8_t* y = at<uint8_t*>(b, 12);
            for (int32_t i = 0; x && y && i < n; ++i)
                if (!object(ta, x + int64_t(i) * tsnGetTypeSize(ta), y + int64_t(i) * tsnGetTypeSize(tb), path))
                    return false;
            return true;
        }
        case EmptyReferenceMember:
            return true;
        default:
            // This compares bit patterns, so 0.0 and -0.0 in a float member would count as
            // different.
            EXPECT_EQ(std::memcmp(a, b, size_t(tsnGetMemberSize(m))), 0) << path;
            return true;
        }
    }
};

class TsnPointerSize : public ::testing::TestWithParam<const char*> {};

TEST_P(TsnPointerSize, EqualsTheEightByteTwin)
{
    LogRecorder log;
    tsnFreeFile(read(GetParam())); // first uses may keep tables for good
    // The files under comparison are loaded after this count and freed before it is taken again,
    // so a difference at the end is a block left behind in between.
    const int64_t liveBefore = tsnDefaultLiveBlockCount();
    tsnFile* twin = read("model.tsl");
    tsnFile* file = read(GetParam());
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(log.contains("Converting pointer size from 32 to 64"));
    EXPECT_FALSE(log.contains("Endian mismatch"));  // reversed in the same pass
    EXPECT_EQ(file->IsByteReversed, 0);
    tsnFileRoot* a = tsnGetFileRoot(twin);
    tsnFileRoot* b = tsnGetFileRoot(file);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    TreeCompare compare;
    EXPECT_TRUE(compare.object(tsnFileRootType, reinterpret_cast<uint8_t*>(a), reinterpret_cast<uint8_t*>(b), "root"));
    // A walk that found little to follow would also return true; more than 50 visited pairs show
    // that it went well into the tree.
    EXPECT_GT(compare.Seen.size(), 50u);
    // The two materials refer to each other: one copy each, pointers closing the loop.
    material* skin = b->Materials[0];
    material* cloth = b->Materials[1];
    material* skinMap = skin->Maps[0].Map;
    material* clothMap = cloth->Maps[0].Map;
    EXPECT_EQ(skinMap, cloth);
    EXPECT_EQ(clothMap, skin);
    // Stored type definitions keep kind, name and width; their other words read 0.
    tsnRootReferences stored;
    ASSERT_TRUE(tsnGetFileRootReferences(file, &stored));
    for (const tsnMemberDefinition* m = stored.Type; m->Type != EndMember; ++m) {
        tsnMemberDefinition d;
        std::memcpy(&d, m, sizeof d);
        // The OR is 0 only if all three words are 0, so one check covers them.
        int32_t extra = d.Extra[0] | d.Extra[1] | d.Extra[2];
        uint64_t reserved = d.Reserved;
        EXPECT_EQ(extra, 0);
        EXPECT_EQ(reserved, 0u);
    }
    // Each flattened section ends in two squeeze tails of zeros that its recorded size leaves out.
    const tsnFileSection* entries = tsnGetFileSectionEntries(file);
    const int32_t tail = 2 * tsnGetSqueeze1TailSize();
    for (int32_t i = 0; i < file->SectionCount; ++i) {
        const uint8_t* data = static_cast<const uint8_t*>(file->Sections[i]);
        if (!data)
            continue;
        // With a recorded size of 100 and a tail of t bytes, this reads bytes 100 to 100 + t - 1,
        // past the recorded size on purpose.
        for (int32_t k = 0; k < tail; ++k)
            EXPECT_EQ(data[entries[i].ExpandedDataSize + uint32_t(k)], 0) << "section " << i << " byte " << k;
    }
    tsnFreeFile(file);
    tsnFreeFile(twin);
    EXPECT_EQ(tsnDefaultLiveBlockCount(), liveBefore) << "the conversion gives back every block it took";
}

INSTANTIATE_TEST_SUITE_P(Files, TsnPointerSize, ::testing::Values("ptr32.tsl", "ptr32_be.tsl", "old_magic.tsl"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the extension is cut off: "ptr32_be.tsl" becomes
                             // "ptr32_be".
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(TsnPointerSize, RawStringValuesAndRawFiles)
{
    for (const char* name : {"ptr32_rawstring.tsl", "ptr32_rawstring_be.tsl"}) {
        tsnFile* file = read(name);
        ASSERT_NE(file, nullptr) << name;
        tsnRootReferences root;
        ASSERT_TRUE(tsnGetFileRootReferences(file, &root));
        uint64_t label;
        std::memcpy(&label, static_cast<uint8_t*>(root.Object) + 4, 8);
        // The top bit of the 32-bit value is set, so this also checks that it was widened with
        // zeros: sign extension would give 0xFFFFFFFF89ABCDEF.
        EXPECT_EQ(label, 0x89ABCDEFull) << name;
        int32_t id;
        std::memcpy(&id, root.Object, 4);
        EXPECT_EQ(id, 7) << name;
        tsnFreeFile(file);
    }
    // 2^26 elements of an empty type: read with their count, one converted for them all.
    for (const char* name : {"ptr32_empty_elements.tsl", "ptr32_empty_elements_be.tsl"}) {
        tsnFile* file = read(name);
        ASSERT_NE(file, nullptr) << name;
        tsnRootReferences root;
        ASSERT_TRUE(tsnGetFileRootReferences(file, &root));
        int32_t id, count;
        uint64_t items;
        std::memcpy(&id, root.Object, 4);
        std::memcpy(&count, static_cast<uint8_t*>(root.Object) + 4, 4);
        std::memcpy(&items, static_cast<uint8_t*>(root.Object) + 8, 8);
        EXPECT_EQ(id, 5) << name;
        EXPECT_EQ(count, 1 << 26) << name;
        // The elements take no bytes, yet the converted array must still have a non-null pointer
        // to go with its count.
        EXPECT_NE(items, 0u) << name;
        tsnFreeFile(file);
    }
    for (const char* name : {"ptr32_raw.tsl", "ptr32_raw_be.tsl"}) {
        LogRecorder log;
        EXPECT_EQ(read(name), nullptr) << name;
        EXPECT_TRUE(log.contains(
            "PlatformConversion: Cannot convert Raw File types (empty type as root object type detected)"));
        EXPECT_TRUE(log.contains("ReadRestOfFileFromReaderPointerSize: PlatformConversion failed"));
    }
}

} // namespace
