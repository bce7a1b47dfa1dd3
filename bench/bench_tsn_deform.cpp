// Processor skinning: the four-bone kernel (P W4 I4 N T UV2 into P N T UV2) on 100,000 vertices
// against a naive loop in float that transforms the vertex by each bone's matrix and sums with the
// same byte weights. Goal: the kernel at least as fast as the naive loop, and no allocation
// (counted through the runtime's allocator callbacks).
// bench-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Skins one shared set of random vertices in two ways and reports the time of each. Scene fills
// source bytes and bone matrices once, then the kernel benchmark and the naive one read the same
// input and overwrite the same destination buffer. The layout in kSource, the offsets written by
// Scene and those read by naiveSkin describe the same 52 bytes, so a change to one has to be made
// in all three.
constexpr int32_t kVertices = 100000;
constexpr int kBones = 60;
// 12 position + 4 weights + 4 indices + 12 normal + 12 tangent + 8 texture coordinates = 52; the
// destination drops the eight weight and index bytes, which gives 44.
constexpr int kSourceStride = 52;
constexpr int kDestinationStride = 44;

tsnMemberDefinition m(int32_t kind, const char* name, int32_t width)
{
    return tsnMemberDefinition{kind, name, nullptr, width, {0, 0, 0}, 0};
}
// The deformer gets the member list without a length, so this entry has to close it.
const tsnMemberDefinition kEnd{EndMember, nullptr, nullptr, 0, {0, 0, 0}, 0};
// Order and width give the byte offsets: position 0, weights 12, indices 16, normal 20, tangent
// 32, texture coordinates 44.
const tsnMemberDefinition kSource[] = {m(Real32Member, "Position", 3),  m(NormalUInt8Member, "BoneWeights", 4),
                                       m(UInt8Member, "BoneIndices", 4), m(Real32Member, "Normal", 3),
                                       m(Real32Member, "Tangent", 3),     m(Real32Member, "TextureCoordinates0", 2),
                                       kEnd};

std::atomic<int64_t> gAllocations{0};
void* countingAllocate(const char* file, int32_t line, uint64_t alignment, uint64_t size, tsnAllocationIntent intent)
{
    ++gAllocations;
    return tsnDefaultAllocate(file, line, alignment, size, intent);
}

struct Scene {
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    std::vector<float> matrices;

    Scene() : source(size_t(kVertices) * kSourceStride), destination(size_t(kVertices) * kDestinationStride)
    {
        // The fixed seed gives the same vertices and matrices in each run.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        matrices.resize(16 * kBones);
        // Elements 3, 7 and 11 of each matrix are 0 and element 15 is 1, which leaves the
        // translation in 12 to 14, where naiveSkin reads it.
        for (size_t i = 0; i < matrices.size(); ++i)
            matrices[i] = i % 4 == 3 ? (i % 16 == 15 ? 1.0f : 0.0f) : value(random);
        for (int32_t v = 0; v < kVertices; ++v) {
            uint8_t* at = source.data() + size_t(v) * kSourceStride;
            float f[3];
            for (int k = 0; k < 3; ++k)
                f[k] = value(random) * 10.0f;
            std::memcpy(at, f, 12);
            // The weights must sum to 255. With w0 = 200, w1 falls in 0..55; if it is 30, the
            // third weight is 25. The divisor 256 - w0 is at least 1, so the modulo never divides
            // by zero.
            uint8_t w0 = uint8_t(random() % 256), w1 = uint8_t(random() % uint32_t(256 - w0));
            const uint8_t bones[8] = {w0, w1, uint8_t(255 - w0 - w1), 0, uint8_t(random() % kBones),
                                      uint8_t(random() % kBones), uint8_t(random() % kBones), uint8_t(random() % kBones)};
            std::memcpy(at + 12, bones, 8);
            float rest[8];
            for (float& x : rest)
                x = value(random);
            std::memcpy(at + 20, rest, 32);
        }
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_SkinKernelRow7(benchmark::State& state)
{
    Scene& s = scene();
    // Created before the counting allocator goes in and freed after the old one is back, so only
    // allocations made while deforming are counted.
    tsnMeshDeformer* d = tsnNewMeshDeformer(kSource, tsnLayoutPosNormTanUV, TSN_DEFORM_POSITION_NORMAL_TANGENT,
                                            TSN_TAIL_EXACT);
    if (!d) {
        state.SkipWithError("no deformer for the four-bone layout");
        return;
    }
    tsnAllocateCallback* previousAllocate;
    tsnDeallocateCallback* previousFree;
    tsnGetAllocator(&previousAllocate, &previousFree);
    tsnSetAllocator(countingAllocate, previousFree);
    // The library may call this function several times while it settles the iteration count, so
    // each call starts from zero.
    gAllocations = 0;
    for (auto _ : state) {
        tsnDeformVertices(d, nullptr, s.matrices.data(), kVertices, s.source.data(), s.destination.data());
        benchmark::ClobberMemory();
    }
    tsnSetAllocator(previousAllocate, previousFree);
    state.counters["allocations"] = double(gAllocations.load());
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
    tsnFreeMeshDeformer(d);
}

// Each bone's matrix applied to the whole vertex, the results summed by weight.
void naiveSkin(const uint8_t* source, uint8_t* destination, const float* matrices, int32_t count)
{
    const float q = 1.0f / 255.0f;
    for (int32_t v = 0; v < count; ++v, source += kSourceStride, destination += kDestinationStride) {
        float in[9], out[9] = {};
        std::memcpy(in, source, 12);
        // Normal and tangent are adjacent in the source, so one 24-byte copy fills in[3] to in[8].
        std::memcpy(in + 3, source + 20, 24);
        for (int j = 0; j < 4; ++j) {
            const float w = float(source[12 + j]) * q;
            // The index is not range-checked; Scene keeps it below kBones.
            const float* mat = matrices + 16 * source[16 + j];
            for (int vec = 0; vec < 3; ++vec)
                for (int c = 0; c < 3; ++c) {
                    float t = in[3 * vec] * mat[c] + in[3 * vec + 1] * mat[4 + c] + in[3 * vec + 2] * mat[8 + c];
                    // Only the position takes the translation; normal and tangent are directions.
                    if (vec == 0)
                        t += mat[12 + c];
                    out[3 * vec + c] += w * t;
                }
        }
        std::memcpy(destination, out, 36);
        // Texture coordinates pass through unskinned, after the 36 bytes of position, normal and
        // tangent.
        std::memcpy(destination + 36, source + 44, 8);
    }
}

void BM_SkinNaiveFloat(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        naiveSkin(s.source.data(), s.destination.data(), s.matrices.data(), kVertices);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertices);
}

BENCHMARK(BM_SkinKernelRow7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinNaiveFloat)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
