// A local-pose pass of 39 bones with four weighted contributions each (begin, accumulate, close)
// beside a plain loop that sums and normalises the same transforms in one run. Goal: the pass
// within 1.5x of the plain loop, and no allocation in it (counted through the runtime's allocator).
// bench-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Blends four weighted transforms into each of 39 bones, once through the runtime's local pose and
// once with hand-written sums. Both benchmarks read the same Data, built on first use outside the
// timed loops, where the contributions of bone b sit at b * kContributions + k. The pose has to be
// begun, accumulated into and ended in that order in each iteration.
constexpr int kBones = 39;
constexpr int kContributions = 4;

// Never reset: the benchmark reports the difference from the value it read before its loop.
int64_t gAllocations = 0;

void* countingAllocate(const char* file, int32_t line, uint64_t alignment, uint64_t size, tsnAllocationIntent intent)
{
    ++gAllocations;
    return tsnDefaultAllocate(file, line, alignment, size, intent);
}

// Skeleton points into Bones, so Bones must not be resized after construction and a copied Data
// would still refer to the first one's storage.
struct Data {
    std::vector<bone> Bones;
    skeleton Skeleton{};
    std::vector<tsnTransform> Inputs;  // kContributions per bone
    std::vector<float> Weights;

    Data()
    {
        std::mt19937 rng(39);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        Bones.resize(kBones);
        for (int i = 0; i < kBones; ++i) {
            std::memset(static_cast<void*>(&Bones[size_t(i)]), 0, sizeof(bone));
            Bones[size_t(i)].Name = "bone";
            // The bones form one chain: bone 0 has parent -1, bone 1 has parent 0, and so on to
            // bone 38, so a parent comes before its child.
            Bones[size_t(i)].ParentIndex = i - 1;
            Bones[size_t(i)].Transform = tsnIdentityTransform;
        }
        Skeleton.Name = "bench";
        Skeleton.BoneCount = kBones;
        Skeleton.Bones = Bones.data();
        for (int i = 0; i < kBones * kContributions; ++i) {
            tsnTransform t = tsnIdentityTransform;
            t.Flags = 3;
            float n = 0;
            for (float& v : t.Orientation) {
                v = u(rng);
                n += v * v;
            }
            // Dividing by the length makes a unit quaternion; n is complete before this loop
            // starts and stays fixed while the components change.
            for (float& v : t.Orientation)
                v /= std::sqrt(n);
            for (float& v : t.Position)
                v = u(rng);
            Inputs.push_back(t);
            // Weights lie between about 0.15 and 0.35, so four of them sum to between 0.6 and 1.4
            // and the plain loop never divides by zero.
            Weights.push_back(0.25f + 0.1f * u(rng));
        }
    }
};

Data& data()
{
    static Data d;
    return d;
}

void BM_LocalPosePass(benchmark::State& state)
{
    Data& d = data();
    // The pose is allocated before the counting allocator is installed and freed after the old one
    // is restored, so neither step reaches the counter.
    tsnLocalPose* pose = tsnNewLocalPose(kBones);
    tsnAllocateCallback* oldAllocate;
    tsnDeallocateCallback* oldFree;
    tsnGetAllocator(&oldAllocate, &oldFree);
    tsnSetAllocator(countingAllocate, oldFree);
    const int64_t before = gAllocations;
    for (auto _ : state) {
        tsnBeginLocalPoseAccumulation(pose);
        for (int b = 0; b < kBones; ++b)
            for (int k = 0; k < kContributions; ++k)
                tsnAccumulateLocalTransform(pose, b, b, d.Weights[size_t(b * kContributions + k)], &d.Skeleton,
                                            TSN_QUATERNION_NEAR_ACCUMULATED, &d.Inputs[size_t(b * kContributions + k)]);
        tsnEndLocalPoseAccumulationLOD(pose, 0, kBones, 0, kBones, &d.Skeleton, 0.0f, nullptr);
        benchmark::DoNotOptimize(pose->Entries[kBones - 1].Transform.Position[0]);
    }
    // A total over all iterations of this call, not a figure per pass.
    state.counters["allocations"] = double(gAllocations - before);
    tsnSetAllocator(oldAllocate, oldFree);
    tsnFreeLocalPose(pose);
}
BENCHMARK(BM_LocalPosePass);

// The same sums without the pose's bookkeeping: the floor the pass is measured against.
void BM_PlainSumAndNormalise(benchmark::State& state)
{
    Data& d = data();
    // Allocated once outside the loop, so the baseline's time holds no heap work.
    std::vector<tsnTransform> out(kBones);
    for (auto _ : state) {
        for (int b = 0; b < kBones; ++b) {
            tsnTransform sum = tsnIdentityTransform;
            // The identity supplies the remaining fields, but its orientation and scale are not
            // zero and would bias the sums, so the accumulators are cleared.
            std::memset(sum.Position, 0, sizeof sum.Position);
            std::memset(sum.Orientation, 0, sizeof sum.Orientation);
            std::memset(sum.ScaleShear, 0, sizeof sum.ScaleShear);
            float weight = 0;
            for (int k = 0; k < kContributions; ++k) {
                const tsnTransform& t = d.Inputs[size_t(b * kContributions + k)];
                const float w = d.Weights[size_t(b * kContributions + k)];
                float dot = 0;
                for (int i = 0; i < 4; ++i)
                    dot += sum.Orientation[i] * t.Orientation[i];
                // q and -q are the same rotation, so a contribution pointing away from the running
                // sum is negated lest the two cancel. With a sum of (0, 0, 0, 0.25) and an input
                // of (0, 0, 0, -1) the dot is -0.25, and -w times -1 adds to the sum. The first
                // contribution meets a zero sum, gives dot 0 and keeps its sign.
                const float ow = dot < 0 ? -w : w;
                for (int i = 0; i < 3; ++i)
                    sum.Position[i] += w * t.Position[i];
                for (int i = 0; i < 4; ++i)
                    sum.Orientation[i] += ow * t.Orientation[i];
                for (int i = 0; i < 9; ++i)
                    (&sum.ScaleShear[0][0])[i] += w * (&t.ScaleShear[0][0])[i];
                weight += w;
            }
            // Position and scale become weighted averages: a total weight of 0.8 gives a factor of
            // 1.25.
            const float inverse = 1.0f / weight;
            for (int i = 0; i < 3; ++i)
                sum.Position[i] *= inverse;
            for (int i = 0; i < 9; ++i)
                (&sum.ScaleShear[0][0])[i] *= inverse;
            // The orientation skips the weight division because scaling to unit length removes any
            // common factor.
            float n = 0;
            for (int i = 0; i < 4; ++i)
                n += sum.Orientation[i] * sum.Orientation[i];
            const float s = 1.0f / std::sqrt(n);
            for (int i = 0; i < 4; ++i)
                sum.Orientation[i] *= s;
            out[size_t(b)] = sum;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainSumAndNormalise);

} // namespace

BENCHMARK_MAIN();
