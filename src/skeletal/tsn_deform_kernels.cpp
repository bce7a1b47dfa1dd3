// Processor skinning kernels: one specialisation per source prefix, destination prefix and
// deformation kind, so the vertex loop reads fixed offsets with no per-vertex choice.
#include "skeletal/tsn_local.h"

namespace {

const float kByteWeight = 1.0f / 255.0f;

template <typename T>
inline T load(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Bones: 0 none (matrix 0 for every vertex), 1 one 32-bit index, 2 or 4 byte weights then byte
// indices. Vectors: vec3 members written (position, then normal, tangent, binormal).
template <int Bones, int Vectors, int SourcePrefix, int DestinationPrefix, bool Indexed>
void skin(int32_t count, const void* source, void* destination, const int32_t* table, const float* matrices,
          int32_t tailWords, int32_t sourceStride, int32_t destinationStride)
{
    constexpr int kBoneBytes = Bones == 0 ? 0 : Bones == 1 ? 4 : 2 * Bones;
    constexpr int kVectorsAt = 12 + kBoneBytes;
    const size_t tailBytes = size_t(tailWords > 0 ? tailWords : 0) * 4u;
    auto* s = static_cast<const uint8_t*>(source);
    auto* d = static_cast<uint8_t*>(destination);
    for (int32_t v = 0; v < count; ++v, s += sourceStride, d += destinationStride) {
        float bl[12];
        if constexpr (Bones <= 1) {
            uint32_t index = 0;
            if constexpr (Bones == 1)
                index = load<uint32_t>(s + 12);
            const float* m = matrices + 16 * int64_t(Indexed ? table[index] : int64_t(index));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c)
                    bl[r * 3 + c] = m[r * 4 + c];
        } else {
            float w[Bones];
            const float* m[Bones];
            for (int j = 0; j < Bones; ++j) {
                w[j] = float(s[12 + j]) * kByteWeight;
                const uint8_t index = s[12 + Bones + j];
                m[j] = matrices + 16 * int64_t(Indexed ? table[index] : int32_t(index));
            }
            // The blend is formed once and shared by every vector of the vertex. Rows are blended
            // four floats wide for vector registers; column 3 is never used.
            typedef float Row __attribute__((vector_size(16)));
            for (int r = 0; r < 4; ++r) {
                Row row, sum;
                std::memcpy(&sum, m[0] + r * 4, 16);
                sum *= w[0];
                for (int j = 1; j < Bones; ++j) {
                    std::memcpy(&row, m[j] + r * 4, 16);
                    sum += w[j] * row;
                }
                bl[r * 3 + 0] = sum[0];
                bl[r * 3 + 1] = sum[1];
                bl[r * 3 + 2] = sum[2];
            }
        }
        float out[3 * Vectors];
        const float px = load<float>(s), py = load<float>(s + 4), pz = load<float>(s + 8);
        for (int c = 0; c < 3; ++c)
            out[c] = px * bl[c] + py * bl[3 + c] + pz * bl[6 + c] + bl[9 + c];
        for (int k = 1; k < Vectors; ++k) {
            const uint8_t* at = s + kVectorsAt + 12 * (k - 1);
            const float x = load<float>(at), y = load<float>(at + 4), z = load<float>(at + 8);
            for (int c = 0; c < 3; ++c)
                out[3 * k + c] = x * bl[c] + y * bl[3 + c] + z * bl[6 + c];
        }
        std::memcpy(d, out, sizeof out);
        if (tailBytes)
            std::memcpy(d + DestinationPrefix, s + SourcePrefix, tailBytes);
    }
}

template <int Bones, int Vectors, int SourcePrefix, int DestinationPrefix>
struct Pair {
    static void direct(int32_t count, const void* source, void* destination, const float* matrices, int32_t tailWords,
                       int32_t sourceStride, int32_t destinationStride)
    {
        skin<Bones, Vectors, SourcePrefix, DestinationPrefix, false>(count, source, destination, nullptr, matrices,
                                                                     tailWords, sourceStride, destinationStride);
    }
    static void indexed(int32_t count, const void* source, void* destination, const int32_t* table,
                        const float* matrices, int32_t tailWords, int32_t sourceStride, int32_t destinationStride)
    {
        skin<Bones, Vectors, SourcePrefix, DestinationPrefix, true>(count, source, destination, table, matrices,
                                                                    tailWords, sourceStride, destinationStride);
    }
    static constexpr tsnDeformKernelPair kernels = {direct, indexed};
};

} // namespace

const tsnDeformKernelPair tsnDeformKernelPairs[tsnBuiltInDeformKernelCount] = {
    Pair<1, 2, 28, 24>::kernels,  // P I1 N          -> P N
    Pair<1, 3, 40, 36>::kernels,  // P I1 N T        -> P N T
    Pair<1, 4, 52, 48>::kernels,  // P I1 N T B      -> P N T B
    Pair<2, 2, 28, 24>::kernels,  // P W2 I2 N       -> P N
    Pair<2, 3, 40, 36>::kernels,  // P W2 I2 N T     -> P N T
    Pair<2, 4, 52, 48>::kernels,  // P W2 I2 N T B   -> P N T B
    Pair<4, 2, 32, 24>::kernels,  // P W4 I4 N       -> P N
    Pair<4, 3, 44, 36>::kernels,  // P W4 I4 N T     -> P N T
    Pair<4, 4, 56, 48>::kernels,  // P W4 I4 N T B   -> P N T B
    Pair<0, 2, 24, 24>::kernels,  // P N             -> P N
    Pair<0, 3, 36, 36>::kernels,  // P N T           -> P N T
    Pair<0, 4, 48, 48>::kernels,  // P N T B         -> P N T B
    Pair<2, 1, 24, 20>::kernels,  // P W2 I2 UV2     -> P UV2 (position only)
};
