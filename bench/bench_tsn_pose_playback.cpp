// One frame of 100 instances of a 39-bone model playing a curve animation: set clocks, sample,
// world pose and composites. Beside it the same frame with every control replayed each frame on
// its own model, so that every binding is built again (the binding cache emptied every frame).
// Goal: the steady frame at least 5x faster, and no allocation in it (counting allocator).
// bench-libs: vy7_skeletal
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Plays one looping-style workload, a 39-bone curve animation on 100 model instances, and times
// whole frames of it. Scene holds the skeleton, models and animation as plain records pointing at
// one another, and Crowd holds the runtime objects made from them. Crowd::frame sets an instance's
// clock, samples it into a local pose and builds its world pose. The steady benchmark keeps its
// controls for the whole run, while the other frees and replays all of them before each frame.
constexpr int kBones = 39;
constexpr int kInstances = 100;
constexpr int kKnots = 16;

int64_t gAllocations = 0;

void* countingAllocate(const char* file, int32_t line, uint64_t alignment, uint64_t size, tsnAllocationIntent intent)
{
    ++gAllocations;
    return tsnDefaultAllocate(file, line, alignment, size, intent);
}

// Packed curve record: format at byte 0, knot count at 4, knot pointer at 8, control count at 16
// and control pointer at 20, ending at 28. The second pointer is not on an 8-byte boundary, which
// is why the fields are written with tsnStore and not through a struct.
struct CurveRecord {
    uint8_t Bytes[28];
};

// Names, curves, tracks and the animation are linked by raw pointers into these members. The
// vectors must keep their size once linked, and the object must stay where it is, as the static in
// scene() ensures.
struct Scene {
    std::vector<std::string> Names;
    std::vector<bone> Bones;
    skeleton Skeleton{};
    std::vector<model> Models;  // one per instance, all on the same skeleton
    std::vector<float> Knots;
    std::vector<std::vector<float>> Controls;
    std::vector<CurveRecord> Records;
    std::vector<transform_track> Tracks;
    track_group Group{};
    tsnPointerSlot<track_group*> Slot{};
    animation Animation{};
    uint8_t IdentityRecord[4] = {tsnDaIdentity, 0, 9, 0};

    // Fills control list and record number index and returns a curve that refers to them. Call it
    // once per index, since the controls are appended, and only after Knots is filled. A
    // 4-component curve holds 16 * 4 = 64 controls, a 3-component one 48.
    tessel_curve2 spline(int dimension, int index)
    {
        std::vector<float>& c = Controls[size_t(index)];
        // In four dimensions the last component is 1 and the others stay within 0.2, so the
        // orientations remain near identity.
        for (int k = 0; k < kKnots; ++k)
            for (int d = 0; d < dimension; ++d)
                c.push_back(dimension == 4 ? (d == 3 ? 1.0f : 0.2f * std::sin(float(k + d + index)))
                                           : std::cos(float(k * d + index)));
        CurveRecord& r = Records[size_t(index)];
        std::memset(r.Bytes, 0, sizeof r.Bytes);
        r.Bytes[0] = tsnDaK32fC32f;
        r.Bytes[1] = 2;
        tsnStore<int32_t>(r.Bytes + 4, kKnots);
        tsnStore<float*>(r.Bytes + 8, Knots.data());
        tsnStore<int32_t>(r.Bytes + 16, int32_t(c.size()));
        // Taken after the last push_back, because growth could move the storage.
        tsnStore<float*>(r.Bytes + 20, c.data());
        return tessel_curve2{tsnCurveFormatTable[tsnDaK32fC32f].TypeDefinition, r.Bytes};
    }

    Scene()
    {
        Names.resize(kBones);
        Bones.resize(kBones);
        for (int i = 0; i < kBones; ++i) {
            Names[size_t(i)] = "bone" + std::to_string(i);
            bone& b = Bones[size_t(i)];
            std::memset(static_cast<void*>(&b), 0, sizeof b);
            b.Name = Names[size_t(i)].c_str();
            // A binary tree: bones 1 and 2 hang from 0, bones 3 and 4 from 1, and bone 38 from 18,
            // so parents precede children.
            b.ParentIndex = i == 0 ? -1 : (i - 1) / 2;
            b.Transform = tsnIdentityTransform;
            b.Transform.Flags = 1;
            b.Transform.Position[0] = 0.1f;
            float eye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            std::memcpy(b.InverseWorldTransform, eye, sizeof eye);
        }
        Skeleton.Name = "bench";
        Skeleton.BoneCount = kBones;
        Skeleton.Bones = Bones.data();
        Models.resize(kInstances);
        for (model& m : Models) {
            std::memset(static_cast<void*>(&m), 0, sizeof m);
            m.Name = "bench";
            m.Skeleton = &Skeleton;
        }
        // Knots run evenly from 0 to 1 in steps of 1/15, matching the animation's duration of 1.
        // All the spline curves share them.
        for (int k = 0; k < kKnots; ++k)
            Knots.push_back(float(k) / float(kKnots - 1));
        // Sized before the first spline call, so the record and control addresses stored in the
        // tracks stay valid.
        Controls.resize(2 * kBones);
        Records.resize(2 * kBones);
        Tracks.resize(kBones);
        for (int i = 0; i < kBones; ++i) {
            transform_track& t = Tracks[size_t(i)];
            std::memset(static_cast<void*>(&t), 0, sizeof t);
            // The track takes the very name string of its bone.
            t.Name = Names[size_t(i)].c_str();
            t.OrientationCurve = spline(4, 2 * i);
            t.PositionCurve = spline(3, 2 * i + 1);
            t.ScaleShearCurve = tessel_curve2{tsnCurveFormatTable[tsnDaIdentity].TypeDefinition, IdentityRecord};
        }
        Group.Name = "bench";
        Group.TransformTrackCount = kBones;
        Group.TransformTracks = Tracks.data();
        tsnCheckTrackGroupCurves(&Group);
        Slot.Value = &Group;
        Animation.Name = "bench";
        Animation.Duration = 1.0f;
        Animation.TimeStep = 1.0f / 30;
        Animation.TrackGroupCount = 1;
        Animation.TrackGroups = &Slot;
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

// Owns one instance, control and world pose per member of the crowd, plus a single local pose that
// serves them all in turn.
struct Crowd {
    tsnModelInstance* Instances[kInstances];
    tsnControl* Controls[kInstances];
    tsnWorldPose* Worlds[kInstances];
    tsnLocalPose* Pose;

    explicit Crowd(bool ownModels)
    {
        Scene& s = scene();
        Pose = tsnNewLocalPose(kBones);
        for (int i = 0; i < kInstances; ++i) {
            // Without ownModels all 100 instances come from the first model; with it, instance i
            // comes from model i.
            Instances[i] = tsnInstantiateModel(&s.Models[ownModels ? size_t(i) : 0]);
            Worlds[i] = tsnNewWorldPose(kBones);
            // play() targets Instances[i], so the instance has to exist by now.
            Controls[i] = play(i);
        }
    }
    ~Crowd()
    {
        for (int i = 0; i < kInstances; ++i) {
            // The control goes before the instance it was targeted at.
            tsnFreeControl(Controls[i]);
            tsnFreeWorldPose(Worlds[i]);
            tsnFreeModelInstance(Instances[i]);
        }
        tsnFreeLocalPose(Pose);
    }
    tsnControl* play(int i)
    {
        tsnControlledAnimationBuilder* b = tsnBeginControlledAnimation(0.0f, &scene().Animation);
        tsnSetTrackGroupTarget(b, 0, Instances[i]);
        tsnControl* c = tsnEndControlledAnimation(b);
        tsnSetControlLoopCount(c, 0);
        return c;
    }
    void frame(float clock)
    {
        for (int i = 0; i < kInstances; ++i) {
            // Clocks are staggered by 0.01, so instance 99 runs 0.99 ahead of instance 0 and the
            // crowd samples nearly the whole animation in one frame.
            tsnSetModelClock(Instances[i], clock + 0.01f * float(i));
            tsnSampleModelAnimationsLOD(Instances[i], 0, kBones, Pose, 0.0f);
            // Must follow the sampling directly, because the next instance overwrites the shared
            // local pose.
            tsnBuildWorldPoseRange(&scene().Skeleton, 0, kBones, 0, kBones, Pose, nullptr, Worlds[i]);
        }
    }
};

void BM_SteadyFrame(benchmark::State& state)
{
    // Built before the allocator is swapped and destroyed after it is restored, so setup and
    // teardown stay out of the count. No warm-up frame runs first, so allocations in the first
    // frame are counted too.
    Crowd crowd(false);
    tsnAllocateCallback* oldAllocate;
    tsnDeallocateCallback* oldFree;
    tsnGetAllocator(&oldAllocate, &oldFree);
    tsnSetAllocator(countingAllocate, oldFree);
    const int64_t before = gAllocations;
    float clock = 0.0f;
    for (auto _ : state) {
        crowd.frame(clock += 1.0f / 60);
        benchmark::DoNotOptimize(crowd.Worlds[kInstances - 1]->CompositeTransformBuffer[0]);
    }
    state.counters["allocations"] = double(gAllocations - before);
    // Read while the crowd still holds its controls.
    state.counters["bindings"] = tsnGetAnimationBindingCacheCount();
    tsnSetAllocator(oldAllocate, oldFree);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameRebindingEveryControl(benchmark::State& state)
{
    // Separate models matter here: on a shared one, the 99 controls not yet freed would still be
    // using the binding, and it would survive each replay.
    Crowd crowd(true);
    float clock = 0.0f;
    for (auto _ : state) {
        for (int i = 0; i < kInstances; ++i) {
            tsnFreeControl(crowd.Controls[i]);  // its binding goes with its last user
            crowd.Controls[i] = crowd.play(i);
        }
        crowd.frame(clock += 1.0f / 60);
        benchmark::DoNotOptimize(crowd.Worlds[kInstances - 1]->CompositeTransformBuffer[0]);
    }
    state.counters["bindings"] = tsnGetAnimationBindingCacheCount();
}
BENCHMARK(BM_FrameRebindingEveryControl)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
