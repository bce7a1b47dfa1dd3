// Controls and instances under random sequences of binding, weights, speeds, eases, clocks, frees
// and sampling, checked against a plain model of every instance's binding ring.
// fuzz-libs: vy7_skeletal
#include "skeletal/tsn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t At = 0;
    bool more() const { return At < Size; }
    uint8_t next() { return At < Size ? Data[At++] : 0; }
    float real()
    {
        static const float kValues[] = {0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 1e-30f, 3e38f, -3e38f, NAN, INFINITY, 0.001f};
        const uint8_t choice = next();
        if (choice < 200)
            return float(int(next()) - 128) / 16.0f;
        return kValues[choice % (sizeof kValues / sizeof kValues[0])];
    }
};

enum { kInstances = 3, kControls = 6, kBones = 4 };

struct Binding {
    int Id;
    int Control;
    int Instance;
    tsnModelControlBinding* Real;
};

struct World {
    tsnModelInstance* Instances[kInstances] = {};
    tsnControl* Controls[kControls] = {};
    std::vector<int> Rings[kInstances];         // binding ids, front first
    std::vector<int> ControlRings[kControls];   // binding ids, newest first
    std::vector<Binding> Bindings;
    std::vector<int> Sampled;
    int NextId = 1;
};

World* gWorld;

void accumulate(tsnModelControlBinding* b, int32_t first, int32_t count, tsnLocalPose* pose, float, const int32_t*)
{
    int id;
    std::memcpy(&id, b->State + 4, sizeof id);
    gWorld->Sampled.push_back(id);
    const float w = tsnGetControlEffectiveWeight(b->Control);
    if (!(w > 0.001f))
        return;
    tsnTransform t = tsnIdentityTransform;
    t.Flags = 3;
    t.Position[0] = float(id);
    const skeleton* s = tsnGetInstanceSkeleton(b->ModelInstance);
    for (int32_t i = first; i < first + count; ++i)
        tsnAccumulateLocalTransform(pose, i, i, w, s, id % 4, &t);
}

bool initialize(tsnModelControlBinding* b, void* init)
{
    const int id = int(reinterpret_cast<intptr_t>(init));
    std::memcpy(b->State + 4, &id, sizeof id);
    return true;
}

const tsnModelControlCallbacks kKind = {nullptr, nullptr, nullptr, initialize, accumulate,
                                        nullptr, nullptr, nullptr,    nullptr,    nullptr};

void eraseId(std::vector<int>& ring, int id)
{
    ring.erase(std::remove(ring.begin(), ring.end(), id), ring.end());
}

Binding* find(World& w, int id)
{
    for (Binding& b : w.Bindings)
        if (b.Id == id)
            return &b;
    __builtin_trap();
}

void dropBinding(World& w, int id)
{
    Binding* b = find(w, id);
    eraseId(w.Rings[b->Instance], id);
    eraseId(w.ControlRings[b->Control], id);
    w.Bindings.erase(w.Bindings.begin() + (b - w.Bindings.data()));
}

void dropControl(World& w, int c)
{
    const std::vector<int> ids = w.ControlRings[c];
    for (int id : ids)
        dropBinding(w, id);
    w.Controls[c] = nullptr;
}

bool complete(const tsnControl* c)
{
    return (c->Flags & tsnControl::KillOnComplete) && !(c->CompletionClock > c->CurrentClock);
}

void check(World& w)
{
    for (int i = 0; i < kInstances; ++i) {
        if (!w.Instances[i])
            continue;
        tsnModelControlBinding* head = &w.Instances[i]->BindingRing;
        size_t k = 0;
        for (tsnModelControlBinding* b = head->InstanceNext; b != head; b = b->InstanceNext, ++k) {
            if (b->InstanceNext->InstancePrevious != b || k >= w.Rings[i].size() ||
                find(w, w.Rings[i][k])->Real != b || b->ModelInstance != w.Instances[i])
                __builtin_trap();
        }
        if (k != w.Rings[i].size())
            __builtin_trap();
    }
    for (int c = 0; c < kControls; ++c) {
        if (!w.Controls[c])
            continue;
        tsnModelControlBinding* head = &w.Controls[c]->BindingRing;
        size_t k = 0;
        for (tsnModelControlBinding* b = head->ControlNext; b != head; b = b->ControlNext, ++k)
            if (b->ControlNext->ControlPrevious != b || k >= w.ControlRings[c].size() ||
                find(w, w.ControlRings[c][k])->Real != b || b->Control != w.Controls[c])
                __builtin_trap();
        if (k != w.ControlRings[c].size())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bone bones[kBones];
    static skeleton sk;
    static model m;
    static bool ready = false;
    if (!ready) {
        for (int i = 0; i < kBones; ++i) {
            std::memset(static_cast<void*>(&bones[i]), 0, sizeof bones[i]);
            bones[i].Name = "bone";
            bones[i].ParentIndex = i - 1;
            bones[i].Transform = tsnIdentityTransform;
            bones[i].LODError = float(i);
        }
        sk.Name = "fuzz";
        sk.BoneCount = kBones;
        sk.Bones = bones;
        sk.LODType = 1;
        m.Name = "fuzz";
        m.Skeleton = &sk;
        ready = true;
    }
    World w;
    gWorld = &w;
    tsnLocalPose* pose = tsnNewLocalPose(kBones);
    for (int i = 0; i < kInstances; ++i)
        w.Instances[i] = tsnInstantiateModel(&m);
    Input in{data, size};
    int steps = 0;
    while (in.more() && steps++ < 400) {
        const uint8_t op = in.next() % 13;
        const int c = in.next() % kControls;
        const int i = in.next() % kInstances;
        tsnControl* control = w.Controls[c];
        switch (op) {
        case 0:
            if (!control)
                w.Controls[c] = tsnCreateControl(in.real(), in.real());
            break;
        case 1:
            if (control && w.Instances[i]) {
                const bool front = in.next() & 1;
                const int id = w.NextId++;
                tsnModelControlBinding* b = CreateModelControlBinding(&kKind, control, w.Instances[i], front,
                                                                      reinterpret_cast<void*>(intptr_t(id)));
                if (!b)
                    break;
                w.Bindings.push_back({id, c, i, b});
                if (front)
                    w.Rings[i].insert(w.Rings[i].begin(), id);
                else
                    w.Rings[i].push_back(id);
                w.ControlRings[c].insert(w.ControlRings[c].begin(), id);
            }
            break;
        case 2:
            if (control) {
                const float weight = in.next() & 1 ? 0.0f : in.real();
                const bool across = (control->Weight == 0.0f) != (weight == 0.0f);
                tsnSetControlWeight(control, weight);
                if (across) {
                    const bool front = tsnIsControlActiveWithWeight(control);
                    for (int id : w.ControlRings[c]) {
                        std::vector<int>& ring = w.Rings[find(w, id)->Instance];
                        eraseId(ring, id);
                        if (front)
                            ring.insert(ring.begin(), id);
                        else
                            ring.push_back(id);
                    }
                }
            }
            break;
        case 3:
            if (control) {
                tsnSetControlSpeed(control, in.real());
                tsnSetControlLoopCount(control, int32_t(in.next()) - 8);
            }
            break;
        case 4:
            if (control) {
                if (in.next() & 1)
                    tsnEaseControlIn(control, in.real(), in.next() & 1);
                else
                    tsnEaseControlOut(control, in.real());
            }
            break;
        case 5:
            if (w.Instances[i])
                tsnSetModelClock(w.Instances[i], in.real());
            break;
        case 6:
            if (control) {
                tsnFreeControl(control);
                dropControl(w, c);
            }
            break;
        case 7:
            if (w.Instances[i]) {
                std::vector<int> freed;
                for (int id : w.Rings[i]) {
                    const int k = find(w, id)->Control;
                    if (complete(w.Controls[k]) && std::find(freed.begin(), freed.end(), k) == freed.end())
                        freed.push_back(k);
                }
                tsnFreeCompletedModelControls(w.Instances[i]);
                for (int k : freed)
                    dropControl(w, k);
            }
            break;
        case 8:
            if (control)
                tsnSetControlCompleteClock(control, in.real());
            break;
        case 9:
            if (w.Instances[i]) {
                const int32_t first = int32_t(in.next() % (kBones + 1)) - 1 + 1;
                const int32_t count = int32_t(in.next() % (kBones + 2)) - 1;
                w.Sampled.clear();
                tsnSampleModelAnimationsLOD(w.Instances[i], first, count, pose, in.real());
                const bool valid = first >= 0 && first < kBones && count >= 0 && first + count <= kBones;
                std::vector<int> expected;
                for (int id : w.Rings[i]) {
                    if (!valid || !tsnIsControlActiveWithWeight(w.Controls[find(w, id)->Control]))
                        break;
                    expected.push_back(id);
                }
                if (w.Sampled != expected)
                    __builtin_trap();
            }
            break;
        case 10:
            if (w.Instances[i]) {
                const std::vector<int> ids = w.Rings[i];
                tsnFreeModelInstance(w.Instances[i]);
                for (int id : ids)
                    dropBinding(w, id);
                w.Instances[i] = tsnInstantiateModel(&m);
            }
            break;
        case 11:
            if (control) {
                bool before, after;
                tsnGetControlLocalClock(control);
                tsnGetControlClampedClock(control);
                tsnGetControlDurationLeft(control);
                tsnGetControlEffectiveWeight(control);
                tsnGetControlLoopState(control, &before, &after);
            }
            break;
        case 12:
            if (control) {
                tsnSetControlLoopIndex(control, int32_t(in.next()) - 128);
                tsnSetControlRawLocalClock(control, in.real());
                tsnSetControlEaseInCurve(control, in.real(), in.real(), in.real(), in.real(), in.real(), in.real());
                tsnSetControlEaseIn(control, in.next() & 1);
                tsnSetControlEaseOut(control, in.next() & 1);
            }
            break;
        }
        check(w);
    }
    for (int c = 0; c < kControls; ++c)
        tsnFreeControl(w.Controls[c]);
    for (int i = 0; i < kInstances; ++i)
        tsnFreeModelInstance(w.Instances[i]);
    tsnFreeLocalPose(pose);
    gWorld = nullptr;
    return 0;
}
