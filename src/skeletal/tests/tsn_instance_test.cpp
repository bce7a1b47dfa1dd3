// Model instances and control bindings: ring order, clocks, sampling, freeing, on the writer's
// three-bone arm read through the kit and a test binding kind that adds scripted transforms.
#include "anim_fixtures.h"
#include "log_recorder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace {

using anim::makeTransform;

// The test kind's state: what to add, and a shared record of the order of accumulations.
struct Script {
    // Also the switch for refusal: a negative Id makes scriptInitialize fail.
    int Id;
    tsnTransform Transform;
    // Calls and Releases point at the fixture's own members, so scripts of several bindings write
    // to one common record.
    std::vector<int>* Calls;
    int* Releases;
};

// The binding's State starts with a 32-bit flags word, and the script pointer lies 8 bytes in,
// where scriptInitialize put it. It is copied out because State is raw storage. Calling this on a
// binding of another kind would yield a meaningless pointer.
Script* scriptOf(tsnModelControlBinding* b)
{
    Script* s;
    std::memcpy(&s, b->State + 8, sizeof s);
    return s;
}

// Receives the last argument of CreateModelControlBinding as init. It expects the flags word to be
// zero on entry, stores the pointer, and then accepts or refuses the binding by the sign of the
// Id.
bool scriptInitialize(tsnModelControlBinding* b, void* init)
{
    uint32_t flags;
    std::memcpy(&flags, b->State, sizeof flags);
    EXPECT_EQ(flags, 0u);
    // Copies the pointer itself, not the Script behind it, so the Script must outlive the binding.
    std::memcpy(b->State + 8, &init, sizeof init);
    return static_cast<Script*>(init)->Id >= 0;
}

// Records that it was reached and then adds the same transform to each bone in [first, first +
// count), with bone and pose entry sharing one index. The weight is the control's effective
// weight, so a change of control weight shows in the sampled position. The unnamed parameters are
// not used.
void scriptAccumulate(tsnModelControlBinding* b, int32_t first, int32_t count, tsnLocalPose* pose, float,
                      const int32_t*)
{
    Script* s = scriptOf(b);
    s->Calls->push_back(s->Id);
    const float w = tsnGetControlEffectiveWeight(b->Control);
    const skeleton* sk = tsnGetInstanceSkeleton(b->ModelInstance);
    for (int32_t i = first; i < first + count; ++i)
        tsnAccumulateLocalTransform(pose, i, i, w, sk, TSN_QUATERNION_NEAR_ACCUMULATED, &s->Transform);
}

// Only counts. The Script belongs to the fixture's scripts_, so freeing it here would free it
// twice.
void scriptRelease(tsnModelControlBinding* b)
{
    ++*scriptOf(b)->Releases;
}

// The operations are given by position, so this list must keep the field order of
// tsnModelControlCallbacks. The null places are operations this kind does without.
const tsnModelControlCallbacks kScriptKind = {
    nullptr, nullptr, nullptr, scriptInitialize, scriptAccumulate, nullptr, nullptr, scriptRelease, nullptr, nullptr};

// Binary mode keeps the bytes as they are on disk. The check does not stop the test, since a fatal
// assertion cannot be used in a function that returns a value; a missing file gives an empty
// vector.
std::vector<uint8_t> fixture(const std::string& name)
{
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Loads the arm once for each test. The model and skeleton are borrowed from file_, so a test has
// to free its instances and controls before TearDown frees the file.
class TsnInstance : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept in a member so that the memory handed to the reader outlives file_.
        bytes_ = fixture("arm.tsl");
        file_ = tsnReadFileFromMemory(int32_t(bytes_.size()), bytes_.data());
        ASSERT_NE(file_, nullptr);
        tsnFileRoot* root = tsnGetFileRoot(file_);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->ModelCount, 2);
        model_ = root->Models[0];
        skeleton_ = model_->Skeleton;
        ASSERT_EQ(skeleton_->BoneCount, 3);
        // Eight entries for three bones, so a range can exceed the skeleton and still fit the
        // pose. RangesAreChecked needs the two limits apart.
        pose_ = tsnNewLocalPose(8);
    }
    void TearDown() override
    {
        tsnFreeLocalPose(pose_);
        tsnFreeFile(file_);
    }

    // Each Script is allocated on its own because bindings keep its raw address, which must not
    // change when scripts_ grows. The flags value 3 marks position and orientation as present.
    Script* script(int id, float x)
    {
        scripts_.push_back(std::make_unique<Script>(
            Script{id, makeTransform(3, {x, 0, 0}, {0, 0, 0, 1}), &calls_, &releases_}));
        return scripts_.back().get();
    }
    // The binding has to be told whether its control is active at this moment, so that is read
    // from the control and not assumed.
    tsnModelControlBinding* bind(tsnControl* c, tsnModelInstance* instance, Script* s)
    {
        return CreateModelControlBinding(&kScriptKind, c, instance, tsnGetControlActive(c) != 0, s);
    }
    // Walks the instance's ring from its head, which is a link only and carries no script, until
    // it comes back round. Each step also checks that the next link points back. An empty ring
    // gives an empty list. All bindings on the ring must be of the script kind, because scriptOf
    // is applied to each.
    std::vector<int> ringIds(tsnModelInstance* instance)
    {
        std::vector<int> ids;
        tsnModelControlBinding* head = &instance->BindingRing;
        for (tsnModelControlBinding* b = head->InstanceNext; b != head; b = b->InstanceNext) {
            EXPECT_EQ(b->InstanceNext->InstancePrevious, b);
            ids.push_back(scriptOf(b)->Id);
        }
        return ids;
    }
    float sampleX(tsnModelInstance* instance, int bone = 0)
    {
        // Cleared first, so that afterwards calls_ holds the order of this one sampling and
        // nothing older.
        calls_.clear();
        tsnSampleModelAnimationsLOD(instance, 0, 3, pose_, 0.0f);
        return pose_->Entries[bone].Transform.Position[0];
    }

    std::vector<uint8_t> bytes_;
    tsnFile* file_ = nullptr;
    model* model_ = nullptr;
    skeleton* skeleton_ = nullptr;
    tsnLocalPose* pose_ = nullptr;
    std::vector<std::unique_ptr<Script>> scripts_;
    std::vector<int> calls_;
    int releases_ = 0;
};

TEST_F(TsnInstance, ReadsTheWriterArmAndSamplesTheRestPose)
{
    tsnModelInstance* instance = tsnInstantiateModel(model_);
    ASSERT_NE(instance, nullptr);
    // The instance must start on a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % 16, 0u);
    EXPECT_EQ(tsnGetSourceModel(instance), model_);
    EXPECT_EQ(tsnGetInstanceSkeleton(instance), skeleton_);
    EXPECT_EQ(instance->BoneCount, 3);
    EXPECT_STREQ(skeleton_->Bones[2].Name, "Hand");
    // Nothing is bound, so no entry is touched and closing the pass must copy each bone's rest
    // transform. The comparison below is byte for byte, not within a tolerance.
    tsnSampleModelAnimationsLOD(instance, 0, 3, pose_, 0.0f);
    std::vector<fk::Transform> locals;
    for (int i = 0; i < 3; ++i) {
        tsnTransform rest;
        std::memcpy(&rest, &skeleton_->Bones[i].Transform, sizeof rest);
        EXPECT_EQ(0, std::memcmp(&pose_->Entries[i].Transform, &rest, sizeof rest)) << i;
        locals.push_back(anim::toOracle(rest));
    }
    // The writer's inverse rest matrices undo the oracle's world matrices.
    const std::vector<fk::Mat4> worlds = fk::worlds(locals, {-1, 0, 1});
    for (int i = 0; i < 3; ++i) {
        float world[16], inverse[16];
        tsnGetWorldMatrixFromLocalPose(skeleton_, i, pose_, nullptr, world, nullptr);
        anim::expectMatrixNear(world, worlds[size_t(i)], 1e-5, "rest world " + std::to_string(i));
        std::memcpy(inverse, skeleton_->Bones[i].InverseWorldTransform, sizeof inverse);
        anim::expectMatrixNear(inverse, fk::inverse(worlds[size_t(i)]), 1e-5, "inverse " + std::to_string(i));
    }
    tsnFreeModelInstance(instance);
}

TEST_F(TsnInstance, RingOrderFollowsActivityAndWeight)
{
    tsnModelInstance* instance = tsnInstantiateModel(model_);
    tsnControl* a = tsnCreateControl(0, 1);
    tsnControl* b = tsnCreateControl(0, 1);
    tsnControl* c = tsnCreateControl(0, 1);
    bind(a, instance, script(1, 1));
    bind(b, instance, script(2, 2));
    // The one bound last comes first and is accumulated first.
    EXPECT_EQ(ringIds(instance), (std::vector<int>{2, 1}));
    sampleX(instance);
    EXPECT_EQ(calls_, (std::vector<int>{2, 1}));
    // Weight 0 sends b to the back; a still samples, b does not.
    tsnSetControlWeight(b, 0.0f);
    EXPECT_EQ(ringIds(instance), (std::vector<int>{1, 2}));
    // At weight 1 the first control alone gives x = 1. Had the second still taken part with its x
    // of 2, the average would be 1.5.
    EXPECT_FLOAT_EQ(sampleX(instance), 1.0f);
    EXPECT_EQ(calls_, (std::vector<int>{1}));
    // A control bound later while active enters at the front; one behind the zero-weight one is
    // never reached.
    bind(c, instance, script(3, 3));
    EXPECT_EQ(ringIds(instance), (std::vector<int>{3, 1, 2}));
    // Dropping to zero takes the binding out of the middle and puts it behind the one that was
    // already at zero: {3, 1, 2} becomes {3, 2, 1}.
    tsnSetControlWeight(a, 0.0f);
    EXPECT_EQ(ringIds(instance), (std::vector<int>{3, 2, 1}));
    sampleX(instance);
    EXPECT_EQ(calls_, (std::vector<int>{3}));
    // Non-zero to non-zero moves nothing; zero to non-zero comes to the front.
    tsnSetControlWeight(c, 0.5f);
    // Sampling stops at the first zero weight, so the order must keep all non-zero weights in
    // front of the zero ones. Changes between non-zero values leave that true without a move.
    tsnSetControlWeight(c, 1.0f);
    EXPECT_EQ(ringIds(instance), (std::vector<int>{3, 2, 1}));
    tsnSetControlWeight(b, 0.5f);
    EXPECT_EQ(ringIds(instance), (std::vector<int>{2, 3, 1}));
    tsnFreeControl(a);
    tsnFreeControl(b);
    tsnFreeControl(c);
    // Freeing a control also unlinks and releases its bindings, once for each, which the count of
    // 3 confirms.
    EXPECT_TRUE(ringIds(instance).empty());
    EXPECT_EQ(releases_, 3);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnInstance, SampledWeightsBlendWithTheRestPose)
{
    tsnModelInstance* instance = tsnInstantiateModel(model_);
    tsnControl* a = tsnCreateControl(0, 1);
    bind(a, instance, script(1, 4));
    EXPECT_FLOAT_EQ(sampleX(instance), 4.0f);
    tsnSetControlWeight(a, 0.1f);  // filled with rest (x 0 for the shoulder) to the threshold
    // The pass closes with weight 0.1 against a threshold of 0.2, so 0.1 of rest is added: (0.1 *
    // 4 + 0.1 * 0) / 0.2 = 2.
    EXPECT_FLOAT_EQ(sampleX(instance), 2.0f);
    tsnFreeControl(a);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnInstance, ModelClockReachesEachControlOnce)
{
    tsnModelInstance* one = tsnInstantiateModel(model_);
    tsnModelInstance* two = tsnInstantiateModel(model_);
    tsnControl* shared = tsnCreateControl(0, 10);
    bind(shared, one, script(1, 1));
    bind(shared, one, script(2, 1));  // bound twice to the same instance
    bind(shared, two, script(3, 1));
    // The clock a control ends with must not depend on how many bindings or instances lead to it.
    // Adding the advance for each binding would give 4 after this first call, and adding it for
    // each instance would give 4 once the second model is set to 2.
    tsnSetModelClock(one, 2.0f);
    tsnSetModelClock(one, 2.0f);
    tsnSetModelClock(two, 2.0f);
    EXPECT_EQ(tsnGetControlLocalClock(shared), 2.0f);
    tsnSetModelClock(two, 3.0f);
    EXPECT_EQ(tsnGetControlLocalClock(shared), 3.0f);
    tsnFreeControl(shared);
    tsnFreeModelInstance(one);
    tsnFreeModelInstance(two);
}

TEST_F(TsnInstance, FreeingAnInstanceLeavesSharedControlsToTheOther)
{
    tsnModelInstance* one = tsnInstantiateModel(model_);
    tsnModelInstance* two = tsnInstantiateModel(model_);
    tsnControl* shared = tsnCreateControl(0, 10);
    bind(shared, one, script(1, 5));
    bind(shared, two, script(2, 5));
    // Frees the first instance's binding but not the control, which the second instance still
    // uses. The sampling below reaches script 2 alone and still gives 5.
    tsnFreeModelInstance(one);
    EXPECT_EQ(releases_, 1);
    EXPECT_FLOAT_EQ(sampleX(two), 5.0f);
    EXPECT_EQ(calls_, (std::vector<int>{2}));
    // Releases the binding that is left, so the total rises from 1 to 2. The instance itself is
    // freed after it.
    tsnFreeControl(shared);
    EXPECT_EQ(releases_, 2);
    tsnFreeModelInstance(two);
}

TEST_F(TsnInstance, RangesAreChecked)
{
    tsnModelInstance* instance = tsnInstantiateModel(model_);
    tsnControl* a = tsnCreateControl(0, 1);
    bind(a, instance, script(1, 7));
    // 99 is neither a rest position nor the script's 7, so an entry that keeps it was not written.
    for (int i = 0; i < 8; ++i)
        pose_->Entries[i].Transform.Position[0] = 99.0f;
    const tsnLocalPoseEntry before = pose_->Entries[0];
    // An empty range opens and closes a pass without touching any entry.
    calls_.clear();
    tsnSampleModelAnimationsLOD(instance, 0, 0, pose_, 0.0f);
    EXPECT_EQ(0, std::memcmp(&pose_->Entries[0], &before, sizeof before));
    // Only [1, 3) is produced.
    tsnSampleModelAnimationsLOD(instance, 1, 2, pose_, 0.0f);
    EXPECT_EQ(pose_->Entries[0].Transform.Position[0], 99.0f);
    // Bone 1 lies inside the requested range and carries the script's 7, while entry 0 just before
    // it keeps its marker.
    EXPECT_EQ(pose_->Entries[1].Transform.Position[0], 7.0f);
    tsnLocalPose* small = tsnNewLocalPose(2);
    // The refused ranges: a negative start, a start at the bone count even with nothing to sample,
    // more bones than the skeleton has although the pose would hold them, a negative count, a pose
    // with too few entries, and no pose.
    struct Row {
        int32_t first, count;
        tsnLocalPose* pose;
    } rows[] = {{-1, 1, pose_}, {3, 0, pose_}, {0, 4, pose_}, {2, -1, pose_}, {0, 3, small}, {0, 3, nullptr}};
    for (const Row& row : rows) {
        // A new recorder for each row, so the count of 2 below means one message from each of the
        // two sampling functions.
        LogRecorder log;
        calls_.clear();
        tsnSampleModelAnimationsLOD(instance, row.first, row.count, row.pose, 0.0f);
        tsnSampleInstanceControls(instance, row.first, row.count, row.pose, 0.0f, nullptr);
        // The range has to be rejected before any binding is called, not after part of the work.
        EXPECT_TRUE(calls_.empty()) << row.first << " " << row.count;
        ASSERT_EQ(log.Messages.size(), 2u) << row.first << " " << row.count;
        EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::Animation));
        EXPECT_EQ(log.Messages[0].File, "tessel_model_instance");
    }
    tsnFreeLocalPose(small);
    tsnFreeControl(a);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnInstance, CompletedControlWithTwoBindingsIsFreedOnce)
{
    tsnModelInstance* instance = tsnInstantiateModel(model_);
    tsnControl* done = tsnCreateControl(0, 1);
    tsnControl* running = tsnCreateControl(0, 1);
    bind(running, instance, script(1, 1));
    // Bindings 2 and 3 belong to one control and lie next to each other on the ring. Freeing that
    // control at 3 also removes 2, so a walk that had remembered 2 as its next step would hold a
    // binding that is gone.
    bind(done, instance, script(2, 2));
    bind(done, instance, script(3, 2));
    bind(running, instance, script(4, 1));
    EXPECT_EQ(ringIds(instance), (std::vector<int>{4, 3, 2, 1}));
    tsnSetControlCompleteClock(done, 1.0f);
    tsnSetControlCompleteClock(running, 5.0f);
    // Both controls are moved to clock 1, but only the first has 1 as its complete clock; the
    // other waits for 5.
    tsnSetModelClock(instance, 1.0f);
    tsnFreeCompletedModelControls(instance);
    EXPECT_EQ(ringIds(instance), (std::vector<int>{4, 1}));
    EXPECT_EQ(releases_, 2);
    tsnSetModelClock(instance, 5.0f);
    // The controls are freed by this call, so the test must not free them again and only the
    // instance remains.
    tsnFreeCompletedModelControls(instance);
    EXPECT_TRUE(ringIds(instance).empty());
    EXPECT_EQ(releases_, 4);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnInstance, RefusedInitializeLeavesNoBinding)
{
    tsnModelInstance* instance = tsnInstantiateModel(model_);
    tsnControl* c = tsnCreateControl(0, 1);
    LogRecorder log;
    // The negative Id makes scriptInitialize return false after it has stored its pointer, and the
    // caller gets null.
    EXPECT_EQ(bind(c, instance, script(-1, 1)), nullptr);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0].Text, "CreateModelControlBinding: unable to initialize binding");
    EXPECT_EQ(log.Messages[0].Origin, int32_t(tsnLogMessageOrigin::Control));
    EXPECT_EQ(log.Messages[0].File, "tessel_model_control_binding");
    EXPECT_TRUE(ringIds(instance).empty());
    // A ring head that points to itself is an empty ring. Together with the check above, this
    // shows that the refused binding is on neither the instance's ring nor the control's.
    EXPECT_EQ(c->BindingRing.ControlNext, &c->BindingRing);
    // Release belongs to bindings that were initialized, so a refused one must not reach it.
    EXPECT_EQ(releases_, 0);
    // A kind without operations binds and samples nothing.
    const tsnModelControlCallbacks none = {};
    tsnModelControlBinding* plain = CreateModelControlBinding(&none, c, instance, true, nullptr);
    EXPECT_NE(plain, nullptr);
    // Sampling has to skip the missing accumulate operation. ringIds may not be used from here on,
    // because this binding holds no Script.
    tsnSampleModelAnimationsLOD(instance, 0, 3, pose_, 0.0f);
    tsnFreeControl(c);
    tsnFreeModelInstance(instance);
}

TEST(TsnInstanceModel, ModelWithoutSkeletonIsRefused)
{
    LogRecorder log;
    model m;
    // Zeroing all bytes leaves the Skeleton pointer null, which is the case under test. The cast
    // to void* marks the raw write to a struct as intended.
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    EXPECT_EQ(tsnInstantiateModel(&m), nullptr);
    EXPECT_EQ(tsnInstantiateModel(nullptr), nullptr);
    EXPECT_EQ(log.Messages.size(), 2u);
    tsnFreeModelInstance(nullptr);
}

} // namespace
