// Curve decoders and windows over random format records. Each record's arrays are as long as its
// counts say (as the file side's tree check guarantees of file data); the record must pass the
// load check before it is evaluated, as curves of a loaded file do.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn_curve.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    uint8_t next() { return At < Size ? Data[At++] : 0; }
    float real()
    {
        uint32_t b = 0;
        for (int i = 0; i < 4; ++i)
            b = (b << 8) | next();
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
};

// Where each format keeps (count, pointer) pairs, and the element size of each array.
struct ArraySlot {
    int CountOffset;
    int ElementSize;
};

int arraySlots(int format, ArraySlot* slots)
{
    switch (format) {
    case tsnDaKeyframes32f:
    case tsnDaConstant32f: slots[0] = {4, 4}; return 1;
    case tsnDaK32fC32f: slots[0] = {4, 4}; slots[1] = {16, 4}; return 2;
    case tsnDaK16uC16u: slots[0] = {4, 4}; slots[1] = {16, 2}; return 2;
    case tsnDaK8uC8u: slots[0] = {4, 4}; slots[1] = {16, 1}; return 2;
    case tsnD4nK16uC15u: slots[0] = {8, 2}; return 1;
    case tsnD4nK8uC7u: slots[0] = {8, 1}; return 1;
    case tsnD9I1K16uC16u: slots[0] = {12, 2}; return 1;
    case tsnD9I1K8uC8u: slots[0] = {12, 1}; return 1;
    case tsnD3K16uC16u: case tsnD9I3K16uC16u: case tsnD3I1K16uC16u: slots[0] = {28, 2}; return 1;
    case tsnD3K8uC8u: case tsnD9I3K8uC8u: case tsnD3I1K8uC8u: slots[0] = {28, 1}; return 1;
    case tsnD3I1K32fC32f: slots[0] = {28, 4}; return 1;
    default: return 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    int format = in.next() % 20;
    const int dimensions[] = {3, 4, 9, 1, 2};
    int dimension = dimensions[in.next() % 5];
    uint8_t record[40] = {};
    for (int i = 1; i < 40; ++i)
        record[i] = in.next();
    record[0] = uint8_t(format);
    record[1] %= 5;  // degrees 0 to 4 (4 is refused at evaluation)
    std::vector<std::vector<uint8_t>> arrays;
    ArraySlot slots[2];
    int n = arraySlots(format, slots);
    for (int s = 0; s < n; ++s) {
        int32_t count = int32_t(in.next() % 120);
        if (in.next() == 0xFF)
            count = -count;
        std::memcpy(record + slots[s].CountOffset, &count, 4);
        arrays.emplace_back(size_t(count > 0 ? count : 0) * slots[s].ElementSize + 1);
        for (auto& b : arrays.back())
            b = in.next();
        const void* p = arrays.back().data();
        std::memcpy(record + slots[s].CountOffset + 4, &p, 8);
    }
    tessel_curve2 curve;
    curve.CurveDataType = format < tsnCurveFormatCount ? tsnCurveFormatTable[format].TypeDefinition : nullptr;
    curve.CurveData = record;
    tsnCurveCheck(&curve, dimension);  // a refused curve is evaluated as identity from here on

    float identity[9] = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int s = 0; s < 8; ++s) {
        tsnCurveSampleContext ctx{in.real(), in.real(), in.next() & 1, in.next() & 1, int32_t(in.next()) - 8};
        float result[9];
        tsnCurveEvaluate(&ctx, dimension, &curve, result, identity, dimension == 4);
    }
    return 0;
}
