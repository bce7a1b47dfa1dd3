// Member-wise conversion over random type definitions and objects. The definitions are laid out
// in one section of a stand-in file and must pass the file side's type check first, as file data
// does before any conversion sees it.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"
#include "skeletal/tsn_local.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kTypes = 6, kMembers = 6;
const char* const kNames[] = {"Position", "position", "Normal", "Duration", "CurveData", "Flags", "Name", "Binormal"};
const char* const kTexts[] = {"12.5", "-7", "", "abc"};

struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    uint8_t next() { return At < Size ? Data[At++] : 0; }
};

// Points every string of the object at a real text, as a checked tree would.
void fixStrings(const tsnMemberDefinition* type, uint8_t* object, Input& in, int depth)
{
    if (!type || depth > 8)
        return;
    for (const tsnMemberDefinition* m = type; m->Type != EndMember; ++m) {
        int32_t size = tsnGetMemberSize(m);
        if (m->Type == StringMember) {
            uint8_t pick = in.next();
            const char* text = pick & 4 ? nullptr : kTexts[pick & 3];
            std::memcpy(object, &text, sizeof text);
        } else if (m->Type == InlineMember) {
            int32_t count = tsnGetMemberArrayCount(m), step = tsnGetMemberElementSize(m);
            for (int32_t k = 0; k < count && k < 64; ++k)
                fixStrings(m->ReferenceType, object + int64_t(k) * step, in, depth + 1);
        }
        object += size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    // The section: the type definitions, then their member names.
    struct alignas(8) Section {
        tsnMemberDefinition Types[kTypes][kMembers + 1];
        char Names[8][16];
    } section;
    std::memset(&section, 0, sizeof section);
    for (int n = 0; n < 8; ++n)
        std::strncpy(section.Names[n], kNames[n], 15);
    for (int t = 0; t < kTypes; ++t) {
        int members = in.next() % (kMembers + 1);
        for (int m = 0; m < members; ++m) {
            tsnMemberDefinition& d = section.Types[t][m];
            d.Type = in.next() % 24;  // 23 is outside the table: the check refuses it
            if (d.Type == EndMember)
                d.Type = Int32Member;
            d.Name = section.Names[in.next() % 8];
            uint8_t ref = in.next();
            d.ReferenceType = ref < 0x80 ? section.Types[ref % kTypes] : nullptr;
            d.ArrayWidth = in.next() % 5;
        }
    }
    // The stand-in file: one loaded section.
    struct {
        tsnFileHeader Header;
        tsnFileSection Entry;
    } header{};
    header.Header.SectionArrayOffset = sizeof(tsnFileHeader);
    header.Header.SectionArrayCount = 1;
    header.Entry.ExpandedDataSize = sizeof section;
    void* sections[1] = {&section};
    uint8_t flags[2] = {};
    tsnFile file{};
    file.Header = &header.Header;
    file.SectionCount = 1;
    file.Sections = sections;
    file.Marshalled = flags;
    file.IsUserMemory = flags + 1;

    const tsnMemberDefinition* source = section.Types[in.next() % kTypes];
    const tsnMemberDefinition* destination = section.Types[in.next() % kTypes];
    tsnFileCheck check;
    int64_t sourceSize = 0, destinationSize = 0;
    bool ok = tsnFileCheckBegin(&check, &file) && tsnFileCheckType(&check, source, &sourceSize) &&
              tsnFileCheckType(&check, destination, &destinationSize);
    tsnFileCheckEnd(&check);
    if (!ok || sourceSize > (1 << 20) || destinationSize > (1 << 20))
        return 0;

    std::vector<uint8_t> object(size_t(sourceSize) + 1);
    for (uint8_t& b : object)
        b = in.next();
    fixStrings(source, object.data(), in, 0);
    std::vector<uint8_t> converted(size_t(destinationSize) + 1, 0xCD);

    tsnConversionContext counting{};
    counting.Defaults = 1;
    counting.MemberCallback = (in.next() & 1) ? tsnConvertPackedNormal : nullptr;
    tsnConvertObjectMembers(&counting, source, object.data(), destination, converted.data());
    std::vector<uint8_t> texts(size_t(counting.RunningSize) + 1);
    tsnConversionContext writing = counting;
    writing.Writing = 1;
    writing.RunningSize = 0;
    writing.Base = texts.data();
    tsnConvertObjectMembers(&writing, source, object.data(), destination, converted.data());
    if (writing.RunningSize != counting.RunningSize || converted.back() != 0xCD)
        __builtin_trap();  // the counting pass and the writing pass disagree, or a write ran past
    return 0;
}
