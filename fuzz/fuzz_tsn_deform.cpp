// Deformer row search over random vertex layouts, kinds and tail policies, and the chosen kernels
// (direct and through a bone index table) over random vertex bytes. Bone indices are kept in range,
// as the caller guarantees: 256 matrices cover every byte index, one-word indices are wrapped.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    uint8_t next() { return At < Size ? Data[At++] : 0; }
    size_t left() const { return Size - At; }
};

tsnMemberDefinition member(int32_t kind, int32_t width)
{
    return tsnMemberDefinition{kind, "m", nullptr, width, {0, 0, 0}, 0};
}

// Members the rows are made of, and some they are not.
void appendMember(std::vector<tsnMemberDefinition>& layout, uint8_t code, Input& in)
{
    switch (code % 12) {
    case 0: layout.push_back(member(Real32Member, 3)); break;
    case 1: layout.push_back(member(Real32Member, 2)); break;
    case 2:
        layout.push_back(member(NormalUInt8Member, 2));
        layout.push_back(member(UInt8Member, 2));
        break;
    case 3:
        layout.push_back(member(NormalUInt8Member, 4));
        layout.push_back(member(UInt8Member, 4));
        break;
    case 4: layout.push_back(member(UInt32Member, 1)); break;
    case 5: layout.push_back(member(Real32Member, 1)); break;
    case 6: layout.push_back(member(UInt16Member, 1)); break;
    case 7: layout.push_back(member(UInt8Member, 4)); break;
    case 8: layout.push_back(member(Real32Member, 0)); break;
    default: {
        const uint8_t kind = uint8_t(10 + in.next() % 12);  // scalar kinds
        layout.push_back(member(kind, in.next() % 5));
        break;
    }
    }
}

// Canonical sources and destinations of the table rows, so kernels are reached often.
const char* const kRowLayouts[][2] = {
    {"0400", "00"},   {"04000", "000"},   {"040000", "0000"}, {"0200", "00"},  {"02000", "000"},
    {"020000", "0000"}, {"0300", "00"},   {"03000", "000"},   {"030000", "0000"}, {"00", "00"},
    {"000", "000"},   {"0000", "0000"},   {"021", "01"},      {"02000", "0010"}, {"03000", "0010"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Input in{data, size};
    const uint8_t mode = in.next();
    std::vector<tsnMemberDefinition> source, destination;
    if (mode & 1) {
        const auto& row = kRowLayouts[in.next() % 15];
        for (const char* c = row[0]; *c; ++c)
            appendMember(source, uint8_t(*c - '0'), in);
        for (const char* c = row[1]; *c; ++c)
            appendMember(destination, uint8_t(*c - '0'), in);
    }
    for (int n = in.next() % 5; n > 0; --n)
        appendMember(source, in.next(), in);
    for (int n = in.next() % 5; n > 0; --n)
        appendMember(destination, in.next(), in);
    source.push_back(member(EndMember, 0));
    destination.push_back(member(EndMember, 0));
    const int32_t kind = int32_t(in.next() % 7) - 1;
    const int32_t policy = int8_t(in.next());
    const bool indexed = in.next() & 1;

    tsnMeshDeformer* deformer = tsnNewMeshDeformer(source.data(), destination.data(), kind, policy);
    if (!deformer)
        return 0;
    const int32_t sourceStride = deformer->SourceVertexSize;
    const int32_t destinationStride = deformer->DestinationVertexSize;
    size_t fit = sourceStride > 0 ? in.left() / size_t(sourceStride) : 0;
    const int32_t count = int32_t(fit < 64 ? fit : 64);
    // Exact sizes, so a kernel stepping outside either array is caught.
    std::vector<uint8_t> vertices(data + in.At, data + in.At + size_t(count) * size_t(sourceStride));
    std::vector<uint8_t> output(size_t(count) * size_t(destinationStride));
    // A one-word bone index (second member of the source prefix) wrapped into the 256 matrices.
    const tsnMemberDefinition* prefix = deformer->Entry.SourcePrefix;
    if (prefix[0].Type != EndMember && prefix[1].Type == UInt32Member)
        for (int32_t v = 0; v < count; ++v)
            std::memset(vertices.data() + size_t(v) * size_t(sourceStride) + 13, 0, 3);
    static const std::vector<float> matrices = [] {
        std::vector<float> m(256 * 16);
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = float(int(i * 2654435761u % 1000) - 500) / 100.0f;
        return m;
    }();
    static const std::vector<int32_t> table = [] {
        std::vector<int32_t> t(256);
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = (i * 7 + 3) % 256;
        return t;
    }();
    tsnDeformVertices(deformer, indexed ? table.data() : nullptr, matrices.data(), count, vertices.data(),
                      output.data());
    tsnFreeMeshDeformer(deformer);
    return 0;
}
