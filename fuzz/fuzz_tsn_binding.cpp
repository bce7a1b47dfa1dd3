// Animation bindings from random track groups (track names, counts, curve formats and values,
// splines sharing knot arrays) on a generated six-bone skeleton, played as controls and sampled at
// random clocks into local and world poses. Curves pass the load check first, as the curves of a
// loaded file do.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    uint8_t next() { return At < Size ? Data[At++] : 0; }
    float real()
    {
        static const float kValues[] = {0.0f, 1.0f, -1.0f, 0.5f, 1e-30f, 3e38f, NAN, INFINITY, 0.001f, 1.0f / 30};
        const uint8_t choice = next();
        if (choice < 220)
            return float(int(next()) - 128) / 32.0f;
        return kValues[choice % (sizeof kValues / sizeof kValues[0])];
    }
};

enum { kBones = 6 };
const char* const kNames[] = {"b0", "b1", "b2", "b3", "b4", "b5", "other", ""};

// One curve's record and arrays, kept alive for the run.
struct CurveStore {
    std::vector<uint8_t> Record;
    std::vector<float> Knots;
    std::vector<float> Controls;
};

// lastKnots: the knot array of the spline made before (null before the first), which a spline whose
// choice has bit 7 set reads too, as tracks written with shared knot arrays do.
void makeCurve(Input& in, int32_t dimension, tessel_curve2* curve, CurveStore& store,
               const std::vector<float>*& lastKnots)
{
    const uint8_t choice = in.next();
    const uint8_t kind = choice % 4;
    const std::vector<float>* shared =
        kind == 2 && (choice & 0x80) && lastKnots && !lastKnots->empty() ? lastKnots : nullptr;
    int32_t knots = 1 + in.next() % 6;
    store.Knots.clear();
    store.Controls.clear();
    float t = 0.0f;
    for (int32_t k = 0; k < knots; ++k) {
        t += (in.next() & 0x80) ? in.real() : float(in.next() % 8) / 8.0f;
        store.Knots.push_back(t);
    }
    const float* knotArray = store.Knots.data();
    if (shared) {
        knots = int32_t(shared->size());
        knotArray = shared->data();
    }
    if (kind == 2)
        lastKnots = shared ? shared : &store.Knots;
    const int32_t controls = (in.next() & 0x40) ? int32_t(in.next() % 40) : knots * dimension;
    for (int32_t c = 0; c < controls; ++c)
        store.Controls.push_back(in.real());
    uint8_t format = tsnDaIdentity;
    switch (kind) {
    case 0:
        store.Record.assign(4, 0);
        format = tsnDaIdentity;
        tsnStore<int16_t>(store.Record.data() + 2, int16_t(dimension));
        break;
    case 1:
        store.Record.assign(16, 0);
        format = tsnDaConstant32f;
        tsnStore<int32_t>(store.Record.data() + 4, int32_t(store.Controls.size()));
        tsnStore<float*>(store.Record.data() + 8, store.Controls.data());
        break;
    case 2:
        store.Record.assign(28, 0);
        format = tsnDaK32fC32f;
        tsnStore<int32_t>(store.Record.data() + 4, knots);
        tsnStore<float*>(store.Record.data() + 8, const_cast<float*>(knotArray));
        tsnStore<int32_t>(store.Record.data() + 16, int32_t(store.Controls.size()));
        tsnStore<float*>(store.Record.data() + 20, store.Controls.data());
        break;
    default:
        store.Record.assign(16, 0);
        format = tsnDaKeyframes32f;
        tsnStore<int16_t>(store.Record.data() + 2, int16_t(dimension));
        tsnStore<int32_t>(store.Record.data() + 4, int32_t(store.Controls.size()));
        tsnStore<float*>(store.Record.data() + 8, store.Controls.data());
        break;
    }
    store.Record[0] = format;
    store.Record[1] = uint8_t(in.next() % 4);  // degree
    curve->CurveDataType = tsnCurveFormatTable[format].TypeDefinition;
    curve->CurveData = store.Record.data();
}

void silentLog(int32_t, int32_t, const char*, int32_t, const char*, void*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const LogCallback quiet = {silentLog, nullptr};
    tsnSetLogCallback(&quiet);
    Input in{data, size};

    bone bones[kBones];
    for (int i = 0; i < kBones; ++i) {
        std::memset(static_cast<void*>(&bones[i]), 0, sizeof bones[i]);
        bones[i].Name = kNames[i];
        bones[i].ParentIndex = i - 1 - int(in.next() % 2);
        bones[i].Transform = tsnIdentityTransform;
        bones[i].Transform.Orientation[3] = (in.next() & 1) ? 1.0f : -1.0f;
        bones[i].LODError = in.real();
        float eye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(bones[i].InverseWorldTransform, eye, sizeof eye);
    }
    skeleton sk;
    std::memset(static_cast<void*>(&sk), 0, sizeof sk);
    sk.Name = "fuzz";
    sk.BoneCount = kBones;
    sk.Bones = bones;
    sk.LODType = in.next() % 2;
    model m;
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.Name = "fuzz";
    m.Skeleton = &sk;

    const int32_t trackCount = in.next() % 9;
    std::vector<transform_track> tracks(static_cast<size_t>(trackCount));
    std::vector<CurveStore> stores(static_cast<size_t>(3 * trackCount));
    const std::vector<float>* lastKnots = nullptr;
    for (int32_t k = 0; k < trackCount; ++k) {
        transform_track& t = tracks[size_t(k)];
        std::memset(static_cast<void*>(&t), 0, sizeof t);
        t.Name = kNames[in.next() % 8];
        t.Flags = in.next() % 2;
        makeCurve(in, 4, &t.OrientationCurve, stores[size_t(3 * k)], lastKnots);
        makeCurve(in, 3, &t.PositionCurve, stores[size_t(3 * k + 1)], lastKnots);
        makeCurve(in, 9, &t.ScaleShearCurve, stores[size_t(3 * k + 2)], lastKnots);
    }
    track_group group;
    std::memset(static_cast<void*>(&group), 0, sizeof group);
    group.Name = "fuzz";
    group.TransformTrackCount = trackCount;
    group.TransformTracks = tracks.data();
    group.AccumulationFlags = in.next() % 8;
    tsnCheckTrackGroupCurves(&group);
    tsnPointerSlot<track_group*> slot{&group};
    animation a;
    std::memset(static_cast<void*>(&a), 0, sizeof a);
    a.Name = "fuzz";
    a.Duration = in.real();
    a.TimeStep = in.real();
    a.TrackGroupCount = 1;
    a.TrackGroups = &slot;
    a.DefaultLoopCount = int32_t(in.next() % 4) - 1;
    a.Flags = in.next() % 4;

    tsnModelInstance* instance = tsnInstantiateModel(&m);
    tsnLocalPose* pose = tsnNewLocalPose(kBones);
    tsnWorldPose* world = tsnNewWorldPose(kBones);
    tsnTrackMask* mask = tsnNewTrackMask(in.real(), 1 + in.next() % kBones);
    tsnControl* controls[2] = {};
    for (tsnControl*& control : controls) {
        tsnControlledAnimationBuilder* b = tsnBeginControlledAnimation(in.real(), &a);
        tsnSetTrackGroupTarget(b, 0, instance);
        if (in.next() & 1)
            tsnSetTrackGroupTrackMask(b, 0, mask);
        control = tsnEndControlledAnimation(b);
        if (control) {
            tsnSetControlSpeed(control, in.real());
            if (in.next() & 1)
                tsnSetControlLoopCount(control, int32_t(in.next() % 4));
        }
    }
    for (int frame = 0; frame < 8 && in.At < in.Size; ++frame) {
        tsnSetModelClock(instance, in.real());
        const int32_t first = in.next() % kBones;
        const int32_t count = in.next() % (kBones - first + 1);
        tsnSampleModelAnimationsLOD(instance, first, count, pose, in.real());
        tsnBuildWorldPoseRange(&sk, 0, kBones, first, count, pose, nullptr, world);
    }
    for (tsnControl* control : controls)
        tsnFreeControl(control);
    tsnFreeTrackMask(mask);
    tsnFreeWorldPose(world);
    tsnFreeLocalPose(pose);
    tsnFreeModelInstance(instance);
    tsnSetLogCallback(nullptr);
    if (tsnGetAnimationBindingCacheCount() != 0)
        __builtin_trap();  // every binding goes with its last user
    return 0;
}
