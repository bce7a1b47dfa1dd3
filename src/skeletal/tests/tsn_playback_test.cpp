// Animation playback on the writer's arm: shared bindings, track sampling, controlled animations
// and world matrices against the FK oracle fed with the writer's original curves.
#include "../../../tests/fakes/bspline_oracle.h"
#include "anim_fixtures.h"
#include "log_recorder.h"
#include "skeletal/tsn_curve.h"
#include "skeletal/tsn_local.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <cstdio>

namespace {

// A curve as the fixture writer had it before any encoding. kind decides how evaluate treats it;
// only an identity curve ignores the numbers.
struct OriginalCurve {
    std::string kind;  // spline, identity, keyframes
    oracle::Curve curve;
};
using Manifest = std::map<std::string, OriginalCurve>;  // "anim track component"

// Splits a comma-separated list, so "0,0.5,1" gives three values. A lone "-" stands for an empty
// list, which keeps the field present for the reader below; an item that is no number makes stod
// throw.
std::vector<double> numbers(const std::string& text)
{
    std::vector<double> out;
    if (text == "-")
        return out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        out.push_back(std::stod(item));
    return out;
}

// Each row has nine fields parted by white space. The first one, word, is read only to step over
// it.
Manifest readCurves(const std::string& name = "arm.curves")
{
    Manifest m;
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/" + name);
    EXPECT_TRUE(in.good());
    std::string word, anim, track, component, kind, knots, controls;
    int degree, dimension;
    while (in >> word >> anim >> track >> component >> kind >> degree >> dimension >> knots >> controls) {
        OriginalCurve c;
        c.kind = kind;
        c.curve.degree = degree;
        c.curve.dimension = dimension;
        c.curve.knots = numbers(knots);
        c.curve.controls = numbers(controls);
        // The key joins the three names with blanks, as in "wave Hand position". A later row with
        // the same key replaces the earlier one.
        m[anim + " " + track + " " + component] = c;
    }
    return m;
}

// The original curve's value at clock t of an animation of the given duration.
void evaluate(const OriginalCurve& c, double t, bool wrapBefore, bool wrapAfter, double duration, double* out,
              const double* identity, int dimension)
{
    // An identity curve carries no value of its own. The caller passes the neutral value that fits
    // the component: zero, the unit quaternion or the unit matrix.
    if (c.kind == "identity") {
        std::copy(identity, identity + dimension, out);
        return;
    }
    // A single knot means a constant, so its controls are the value at any clock and no knot
    // search is needed.
    if (c.curve.knots.size() == 1) {
        std::copy(c.curve.controls.begin(), c.curve.controls.end(), out);
        return;
    }
    oracle::evaluateAt(c.curve, oracle::findKnot(c.curve, t), t, wrapBefore, wrapAfter, duration, out);
}

// Evaluates the three components of one track into an oracle transform. A name missing from the
// manifest makes at() throw, so a misspelt track cannot pass as identity.
fk::Transform oracleTrack(const Manifest& m, const std::string& anim, const std::string& track, double t,
                          bool wrapBefore, bool wrapAfter, double duration)
{
    static const double zero[3] = {0, 0, 0}, unit[4] = {0, 0, 0, 1}, eye[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    fk::Transform out;
    const OriginalCurve& p = m.at(anim + " " + track + " position");
    const OriginalCurve& q = m.at(anim + " " + track + " orientation");
    const OriginalCurve& s = m.at(anim + " " + track + " scale");
    evaluate(p, t, wrapBefore, wrapAfter, duration, out.p, zero, 3);
    evaluate(q, t, wrapBefore, wrapAfter, duration, out.q, unit, 4);
    // Blending quaternion controls does not keep unit length, so the result is normalised before
    // it is used as a rotation.
    oracle::normalise(out.q, 4);
    evaluate(s, t, wrapBefore, wrapAfter, duration, out.s, eye, 9);
    // One bit for each component that is not identity: position 1, orientation 2, scale 4. A track
    // with position and orientation curves but an identity scale gets 3.
    out.flags = (p.kind != "identity" ? 1u : 0u) | (q.kind != "identity" ? 2u : 0u) | (s.kind != "identity" ? 4u : 0u);
    return out;
}

// Bone order of the arm: the shoulder is the root, marked by -1, and each later bone hangs from
// the one before it. The names below use the same order.
const std::vector<int> kParents = {-1, 0, 1};
const char* const kBoneNames[] = {"Shoulder", "Elbow", "Hand"};

// Loads the arm file anew for each test and holds poses for its three bones. Tests create their
// own instances and controls and must free them before TearDown.
class TsnPlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/arm.tsl", std::ios::binary);
        // The bytes are kept in a member, so the buffer the file was read from lives as long as
        // file_ does.
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        file_ = tsnReadFileFromMemory(int32_t(bytes_.size()), bytes_.data());
        ASSERT_NE(file_, nullptr);
        root_ = tsnGetFileRoot(file_);
        ASSERT_NE(root_, nullptr);
        // The second model serves as a different model for the same animations, which the binding
        // test needs.
        ASSERT_EQ(root_->ModelCount, 2);
        arm_ = root_->Models[0];
        armCopy_ = root_->Models[1];
        pose_ = tsnNewLocalPose(3);
        world_ = tsnNewWorldPose(3);
        curves_ = readCurves();
    }
    void TearDown() override
    {
        tsnFreeWorldPose(world_);
        tsnFreeLocalPose(pose_);
        tsnFreeFile(file_);
        // A control holds a reference to its binding, so a count above zero here means that a test
        // left a control alive.
        EXPECT_EQ(tsnGetAnimationBindingCacheCount(), 0);
    }
    // Returns the first animation of that name. An unknown name records a failure and gives null,
    // and the test carries on.
    const animation* anim(const std::string& name)
    {
        for (int i = 0; i < root_->AnimationCount; ++i)
            if (name == root_->Animations[i].Value->Name)
                return root_->Animations[i].Value;
        ADD_FAILURE() << name;
        return nullptr;
    }
    // Starts an animation whose track group 0 drives the given instance. Target and mask have to
    // be set between begin and end. The caller owns the returned control, which is null when the
    // animation is refused.
    tsnControl* play(const std::string& name, tsnModelInstance* instance, float clock = 0.0f,
                     tsnTrackMask* mask = nullptr)
    {
        tsnControlledAnimationBuilder* b = tsnBeginControlledAnimation(clock, anim(name));
        tsnSetTrackGroupTarget(b, 0, instance);
        if (mask)
            tsnSetTrackGroupTrackMask(b, 0, mask);
        return tsnEndControlledAnimation(b);
    }
    const tsnAnimationBinding* bindingOf(tsnControl* c)
    {
        tsnModelControlBinding* b = c->BindingRing.ControlNext;
        // The ring is circular and its head sits in the control itself, so a next pointer that
        // leads back to the head means nothing is bound.
        if (b == &c->BindingRing)
            return nullptr;
        tsnAnimationBinding* ab;
        // The pointer to the shared binding lies 8 bytes into State. It is copied out with memcpy
        // because State is raw storage. The caller gets no reference of its own and must not
        // release it.
        std::memcpy(&ab, b->State + 8, sizeof ab);
        return ab;
    }
    // The order matters: the clock selects what is sampled, sampling fills pose_, and the world
    // matrices are built from pose_.
    void sample(tsnModelInstance* instance, float clock, float error = 0.0f)
    {
        tsnSetModelClock(instance, clock);
        tsnSampleModelAnimationsLOD(instance, 0, 3, pose_, error);
        tsnBuildWorldPoseRange(instance->Skeleton, 0, 3, 0, 3, pose_, nullptr, world_);
    }
    fk::Transform rest(int bone) const { return anim::toOracle(tsnLoad<tsnTransform>(&arm_->Skeleton->Bones[bone].Transform)); }

    std::vector<uint8_t> bytes_;
    tsnFile* file_ = nullptr;
    tsnFileRoot* root_ = nullptr;
    model* arm_ = nullptr;
    model* armCopy_ = nullptr;
    tsnLocalPose* pose_ = nullptr;
    tsnWorldPose* world_ = nullptr;
    Manifest curves_;
};

TEST_F(TsnPlayback, OneAnimationAgainstTheOracleClampedAndLooping)
{
    for (int looping = 0; looping < 2; ++looping) {
        tsnModelInstance* instance = tsnInstantiateModel(arm_);
        tsnControl* c = play("wave", instance);
        ASSERT_NE(c, nullptr);
        // A loop count of 0 means looping for ever; without this call the animation plays once and
        // holds its end.
        if (looping)
            tsnSetControlLoopCount(c, 0);
        for (int step = 0; step <= 100; ++step) {
            // Runs over two lengths of the one-second animation in steps of 0.02, so the second
            // half shows either the held end or the second loop.
            const double clock = 2.0 * step / 100.0;
            sample(instance, float(clock));
            // At clock 1.25 the looping run expects the value at 0.25 and the clamped one the
            // value at 1.0.
            const double local = looping ? clock - std::floor(clock) : std::min(clock, 1.0);
            std::vector<fk::Transform> locals;
            for (const char* bone : kBoneNames)
                locals.push_back(oracleTrack(curves_, "wave", bone, local, looping, looping, 1.0));
            const std::vector<fk::Mat4> worlds = fk::worlds(locals, kParents);
            const std::string what = (looping ? "looping at " : "clamped at ") + std::to_string(clock);
            // Checking the hand is enough for the chain, as its world matrix contains the
            // transforms of shoulder and elbow.
            anim::expectMatrixNear(tsnGetWorldPoseBoneMatrix(world_, 2), worlds[2], 1e-4, what);
            // Stops at the first bad step instead of repeating the message for the rest. A break,
            // unlike a return, still lets the control and the instance be freed.
            if (::testing::Test::HasFailure())
                break;
        }
        tsnFreeControl(c);
        tsnFreeModelInstance(instance);
    }
}

TEST_F(TsnPlayback, CrossFadeEqualsTheWeightedBlend)
{
    tsnModelInstance* instance = tsnInstantiateModel(arm_);
    tsnControl* wave = play("wave", instance);
    tsnControl* raise = play("raise", instance);
    // The clock is moved to 0.2 before the fades are requested. The samples run from 0.1 to 1.0,
    // so they begin before that point and go on well past it.
    tsnSetModelClock(instance, 0.2f);
    tsnEaseControlOut(wave, 0.6f);
    tsnEaseControlIn(raise, 0.6f, false);
    for (int step = 0; step <= 20; ++step) {
        const float clock = 0.1f + 0.045f * float(step);
        sample(instance, clock);
        // The weights are read after sampling, because they depend on the clock that sample has
        // just set.
        const double wWave = tsnGetControlEffectiveWeight(wave), wRaise = tsnGetControlEffectiveWeight(raise);
        std::vector<fk::Transform> locals;
        for (int bone = 0; bone < 3; ++bone) {
            std::vector<fk::Transform> parts;
            std::vector<double> weights;
            // The player leaves out contributions of weight 0.001 or less, so the oracle must drop
            // them as well to arrive at the same blend.
            if (wWave > 0.001) {
                parts.push_back(oracleTrack(curves_, "wave", kBoneNames[bone], clock, false, false, 1.0));
                weights.push_back(wWave);
            }
            // raise has no track for the hand, so bone 2 gets its motion from wave alone, even
            // when raise has full weight.
            if (bone < 2 && wRaise > 0.001) {
                parts.push_back(oracleTrack(curves_, "raise", kBoneNames[bone], clock, false, false, 2.0));
                weights.push_back(wRaise);
            }
            double total = 0;
            for (double w : weights)
                total += w;
            // Once wave has faded to 0.05, the hand has no other source. The rest pose then enters
            // with 0.2 - 0.05 = 0.15, and the hand settles to rest instead of snapping there.
            if (total < 0.2) {  // topped up with the rest pose
                parts.push_back(rest(bone));
                weights.push_back(0.2 - total);
            }
            locals.push_back(fk::blend(parts, weights));
        }
        const std::vector<fk::Mat4> worlds = fk::worlds(locals, kParents);
        for (int bone = 0; bone < 3; ++bone)
            anim::expectMatrixNear(tsnGetWorldPoseBoneMatrix(world_, bone), worlds[size_t(bone)], 1e-4,
                                   "bone " + std::to_string(bone) + " at " + std::to_string(clock));
        if (::testing::Test::HasFailure())
            break;
    }
    tsnFreeControl(wave);
    tsnFreeControl(raise);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnPlayback, BindingsAreSharedPerTrackGroupAndModel)
{
    tsnModelInstance* one = tsnInstantiateModel(arm_);
    tsnModelInstance* two = tsnInstantiateModel(arm_);
    tsnModelInstance* other = tsnInstantiateModel(armCopy_);
    tsnControl* a = play("wave", one);
    tsnControl* b = play("wave", two);
    ASSERT_NE(bindingOf(a), nullptr);
    // Both instances come from the same model, so the second control finds the existing binding
    // and only raises its use count to 2.
    EXPECT_EQ(bindingOf(a), bindingOf(b));
    EXPECT_EQ(bindingOf(a)->UsedBy, 2);
    EXPECT_EQ(tsnGetAnimationBindingCacheCount(), 1);
    tsnControl* c = play("wave", other);  // another model: its own binding
    EXPECT_NE(bindingOf(c), bindingOf(a));
    EXPECT_EQ(tsnGetAnimationBindingCacheCount(), 2);
    // A flush over memory no binding refers to changes nothing; bindings in use are never flushed.
    const uint8_t unrelated[64] = {};
    FlushBindingsInMemoryRange(unrelated, sizeof unrelated);
    // This range does cover the animation that the bindings refer to. They stay because controls
    // still use them.
    FlushBindingsInMemoryRange(anim("wave"), sizeof(animation));
    EXPECT_EQ(tsnGetAnimationBindingCacheCount(), 2);
    tsnFreeControl(a);
    // Freeing one of two users lowers the count but keeps the binding alive for the other.
    EXPECT_EQ(bindingOf(b)->UsedBy, 1);
    tsnFreeControl(b);
    tsnFreeControl(c);
    // The last control of each binding takes it out of the cache, with no flush needed.
    EXPECT_EQ(tsnGetAnimationBindingCacheCount(), 0);
    tsnFreeModelInstance(one);
    tsnFreeModelInstance(two);
    tsnFreeModelInstance(other);
}

TEST_F(TsnPlayback, BoneToTrackMatching)
{
    tsnModelInstance* instance = tsnInstantiateModel(arm_);
    // What the binding should hold for one bone: the index of the track with the bone's name, or
    // -1 when there is none, and how the sampled quaternion's sign is chosen.
    struct Row {
        const char* animation;
        int bone;
        int track;
        int mode;
    } rows[] = {
        {"wave", 0, 0, TSN_QUATERNION_KEEP},
        {"wave", 1, 2, TSN_QUATERNION_KEEP},  // past the track no bone uses
        {"wave", 2, 3, TSN_QUATERNION_KEEP},
        {"raise", 2, -1, TSN_QUATERNION_KEEP},
        {"raise", 0, 1, TSN_QUATERNION_KEEP},
        {"dup", 1, 0, TSN_QUATERNION_KEEP},  // the first of two of that name
        {"flip", 0, 0, TSN_QUATERNION_NEAR_REST},
    };
    for (const Row& row : rows) {
        tsnControl* c = play(row.animation, instance);
        const tsnAnimationBinding* ab = bindingOf(c);
        ASSERT_NE(ab, nullptr) << row.animation;
        // There is one entry for each bone of the skeleton, in bone order, however many tracks the
        // group has. That is why a bone number can index it directly.
        ASSERT_EQ(ab->TrackBindingCount, 3);
        const tsnBoundTransformTrack& e = ab->TrackBindings[row.bone];
        EXPECT_EQ(e.SourceTrackIndex, row.track) << row.animation << " " << row.bone;
        EXPECT_EQ(e.QuaternionMode, row.mode) << row.animation << " " << row.bone;
        // A missing track has to show in both fields, the index -1 and the null pointer, since
        // other code tests the pointer.
        EXPECT_EQ(e.SourceTrack == nullptr, row.track < 0) << row.animation;
        tsnFreeControl(c);
    }
    // The duplicate's first track sets the elbow at x = 1.
    tsnControl* c = play("dup", instance);
    sample(instance, 0.5f);
    EXPECT_FLOAT_EQ(pose_->Entries[1].Transform.Position[0], 1.0f);
    tsnFreeControl(c);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnPlayback, ConstantTracksAreNeverEvaluatedAndRootKeepsOnlyScale)
{
    // All tracks of this animation are constant. The test proves through a global sample counter
    // that they are taken from the binding and not evaluated.
    tsnModelInstance* instance = tsnInstantiateModel(arm_);
    tsnControl* c = play("rooted", instance);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->LoopCount, 0);  // flag bit 0 with a default count of 0: for ever
    const tsnAnimationBinding* ab = bindingOf(c);
    // An error of 0 marks a constant track. Its value was stored in the entry's LODTransform when
    // the binding was made, and playback uses that copy.
    EXPECT_EQ(ab->TrackBindings[0].LODError, 0.0f);
    EXPECT_EQ(ab->TrackBindings[1].LODError, 0.0f);
    EXPECT_GT(ab->TrackBindings[2].LODError, 1e38f);  // no track: never faded either
    // The counter belongs to the whole process, so only the difference matters. Two samplings at
    // different clocks must leave it unchanged.
    const int64_t before = tsnBoundTrackSampleCount();
    sample(instance, 0.3f);
    sample(instance, 5.7f);
    EXPECT_EQ(tsnBoundTrackSampleCount(), before);
    const tsnTransform& root = pose_->Entries[0].Transform;
    // All three flag bits are set although position and orientation are neutral: the root takes a
    // complete transform of which just the scale differs from identity.
    EXPECT_EQ(root.Flags, 7u);
    EXPECT_EQ(root.Position[0], 0.0f);
    EXPECT_EQ(root.Orientation[3], 1.0f);
    EXPECT_FLOAT_EQ(root.ScaleShear[1][1], 2.0f);
    EXPECT_FLOAT_EQ(pose_->Entries[1].Transform.Position[0], 0.5f);  // other bones unaffected
    tsnFreeControl(c);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnPlayback, KeyframedTracks)
{
    tsnModelInstance* instance = tsnInstantiateModel(arm_);
    // The recorder has to exist before play, because the warning is issued while the control is
    // being built.
    LogRecorder log;
    tsnControl* c = play("keyed", instance);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0].Type, int32_t(tsnLogMessageType::Warning));
    EXPECT_EQ(log.Messages[0].Text, "The track group \"keyed_group\" has keyframed animation tracks, which are meant "
                                    "for preprocessing only.  They will be ignored during playback.");
    const tsnBoundTransformTrack& e = bindingOf(c)->TrackBindings[2];
    // The low two bits of SampleModes describe the position curve, and 2 stands for keyframes.
    EXPECT_EQ(e.SampleModes & 3, 2);
    // The results blend the frame's key with the next one by the fraction of time * 4, there being
    // four gaps between five keys. For 0.6 that is 2.4, so 0.6 * 2 + 0.4 * 4 = 2.8. From key 4 the
    // next is key 0 again: 0.1 gives 0.6 * 8 + 0.4 * 0 = 4.8.
    struct Row {
        float time;
        int32_t frame;
        float expected;  // keys 0, 1, 2, 4, 8 along x
    } rows[] = {{0.6f, 2, 2.8f}, {0.1f, 4, 4.8f}, {0.0f, 0, 0.0f}, {0.3f, 9, 6.4f}};  // frame 9 clamped to key 4
    for (const Row& row : rows) {
        // The frame index is set by hand, apart from the time, so that an index past the last key
        // can be tried.
        tsnCurveSampleContext context{row.time, 1.0f, 0, 0, row.frame};
        tsnTransform t;
        tsnSampleBoundTransformTrack(&context, e.SourceTrack, &e, &t);
        EXPECT_NEAR(t.Position[0], row.expected, 1e-5) << row.time << " " << row.frame;
    }
    tsnFreeControl(c);
    tsnFreeModelInstance(instance);
}

TEST(TsnPlaybackHelpers, FramesAndFadeRange)
{
    // The frame is the clock divided by the step, rounded down: 0.999 at 30 frames a second gives
    // 29. The end clock 1.0 must still reach 30, a step of 0 gives frame 0 instead of a division,
    // and a negative clock is held at 0.
    struct FrameRow {
        float clock, duration, step;
        int32_t expected;
    } frames[] = {{1.0f, 1.0f, 1.0f / 30, 30}, {0.999f, 1.0f, 1.0f / 30, 29}, {0.5f, 1.0f, 0.0f, 0},
                  {-1.0f, 1.0f, 0.1f, 0}, {2.0f, 2.0f, 0.5f, 4}};
    for (const FrameRow& row : frames) {
        tsnCurveSampleContext context{};
        tsnSetCurveSampleContextFrame(&context, row.clock, row.duration, row.step);
        EXPECT_EQ(context.FrameIndex, row.expected) << row.clock << " " << row.step;
    }
    // Fading starts at 0.8 of the error, and the scale is one over the remaining distance: for 2.0
    // that is 1.6 and 1 / 0.4 = 2.5. An error of zero or less gives 0 for both.
    struct FadeRow {
        float error, start, scale;
    } fades[] = {{1.0f, 0.8f, 5.0f}, {0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {2.0f, 1.6f, 2.5f}};
    for (const FadeRow& row : fades) {
        // No row expects -9, so an output that was left unwritten is caught.
        float start = -9, scale = -9;
        tsnGetLODFadeRange(row.error, &start, &scale);
        EXPECT_FLOAT_EQ(start, row.start) << row.error;
        EXPECT_NEAR(scale, row.scale, 1e-5) << row.error;
    }
}

TEST_F(TsnPlayback, SmallWeightsAddNothing)
{
    tsnModelInstance* instance = tsnInstantiateModel(arm_);
    tsnTrackMask* mask = tsnNewTrackMask(1.0f, 3);
    // The limit itself is tested: a weight must be greater than 0.001 to count, so exactly 0.001
    // shuts the hand out.
    tsnSetTrackMaskBoneWeight(mask, 2, 0.001f);
    tsnControl* c = play("wave", instance, 0.0f, mask);
    sample(instance, 0.5f);
    const tsnTransform handRest = tsnLoad<tsnTransform>(&arm_->Skeleton->Bones[2].Transform);
    // The comparison is by bytes, because an untouched bone must be the rest transform itself and
    // not a blend that merely comes close to it.
    EXPECT_EQ(0, std::memcmp(&pose_->Entries[2].Transform, &handRest, sizeof handRest));  // masked out
    EXPECT_FLOAT_EQ(pose_->Entries[1].Transform.Position[0], 0.325f);                    // still played
    // Now the control as a whole sits at the limit, so all three bones must return to rest,
    // including those the mask lets through.
    tsnSetControlWeight(c, 0.001f);
    sample(instance, 0.6f);
    for (int bone = 0; bone < 3; ++bone) {
        const tsnTransform r = tsnLoad<tsnTransform>(&arm_->Skeleton->Bones[bone].Transform);
        EXPECT_EQ(0, std::memcmp(&pose_->Entries[bone].Transform, &r, sizeof r)) << bone;
    }
    tsnFreeControl(c);
    tsnFreeTrackMask(mask);
    tsnFreeModelInstance(instance);
}

// The pose a pass of an instance's controls gives, formed from the public pieces one track at a
// time (each sampled into its own record, then added): what the accumulation must equal bit for bit.
void referencePose(tsnModelInstance* instance, int32_t bones, tsnLocalPose* pose)
{
    const skeleton* s = tsnGetInstanceSkeleton(instance);
    tsnBeginLocalPoseAccumulation(pose);
    tsnModelControlBinding* head = &instance->BindingRing;
    for (tsnModelControlBinding* b = head->InstanceNext; b != head; b = b->InstanceNext) {
        // The walk ends at the first control that is not active with weight; bindings behind it in
        // the ring are not looked at.
        if (!tsnIsControlActiveWithWeight(b->Control))
            break;
        const tsnAnimationBinding* ab;
        tsnTrackMask* mask;
        // State holds the animation binding at offset 8 and the track mask at offset 16. The mask
        // may be null, which counts as weight 1 for each bone.
        std::memcpy(&ab, b->State + 8, sizeof ab);
        std::memcpy(&mask, b->State + 16, sizeof mask);
        const float weight = tsnGetControlEffectiveWeight(b->Control);
        // Written as a negated comparison, so a weight that is not a number is skipped as well.
        if (!(weight > 0.001f))
            continue;
        const animation* a = ab->ID.Animation;
        tsnCurveSampleContext context;
        context.Time = tsnGetControlClampedClock(b->Control);
        // The frame index comes from the animation's own duration and step, while the duration
        // used for sampling is the control's local one.
        tsnSetCurveSampleContextFrame(&context, context.Time, a->Duration, a->TimeStep);
        context.Duration = tsnGetControlLocalDuration(b->Control);
        bool before = false, after = false;
        tsnGetControlLoopState(b->Control, &before, &after);
        context.WrapBefore = before;
        context.WrapAfter = after;
        for (int32_t bone = 0; bone < bones; ++bone) {
            const tsnBoundTransformTrack& e = ab->TrackBindings[bone];
            // The mask scales the control's weight for each bone, and the limit applies to the
            // product: 0.002 under a mask of 0.4 is 0.0008 and adds nothing.
            const float boneWeight = weight * (mask ? tsnGetTrackMaskBoneWeight(mask, bone) : 1.0f);
            if (!e.SourceTrack || !(boneWeight > 0.001f))
                continue;
            tsnTransform t;
            // Constant tracks use the value stored in the binding. Sampling them here could differ
            // in the last bit from what the player takes.
            if (e.LODError <= 0.0f)
                t = e.LODTransform;
            else
                tsnSampleBoundTransformTrack(&context, e.SourceTrack, &e, &t);
            tsnAccumulateLocalTransform(pose, bone, bone, boneWeight, s, e.QuaternionMode, &t);
        }
    }
    // Closes the accumulation opened at the top, so it must come after the last track. Until then
    // the entries hold weighted sums and not finished transforms.
    tsnEndLocalPoseAccumulationLOD(pose, 0, bones, 0, bones, s, 0.0f, nullptr);
}

// Transforms are compared as bytes, which is stricter than comparing floats: 0.0 and -0.0 count as
// different. The accumulated weight of each bone must agree as well.
void expectSamePose(const tsnLocalPose* got, const tsnLocalPose* want, int32_t bones, const std::string& what)
{
    for (int32_t b = 0; b < bones; ++b) {
        EXPECT_EQ(std::memcmp(&got->Entries[b].Transform, &want->Entries[b].Transform, sizeof(tsnTransform)), 0)
            << what << " bone " << b;
        EXPECT_EQ(got->Entries[b].Weight, want->Entries[b].Weight) << what << " bone " << b;
    }
}

// Full-weight tracks are sampled straight into their entries, blended ones added: both as the
// one-track-at-a-time form gives them, through a cross-fade with one control masked.
TEST_F(TsnPlayback, AccumulationEqualsTracksAddedOneByOneBitForBit)
{
    tsnModelInstance* instance = tsnInstantiateModel(arm_);
    tsnTrackMask* mask = tsnNewTrackMask(1.0f, 3);
    // raise reaches the elbow with 0.4 of its weight, so that bone gets a different mix from the
    // shoulder during the same fade.
    tsnSetTrackMaskBoneWeight(mask, 1, 0.4f);
    tsnControl* wave = play("wave", instance);
    tsnControl* raise = play("raise", instance, 0.0f, mask);
    tsnLocalPose* reference = tsnNewLocalPose(3);
    tsnSetModelClock(instance, 0.2f);
    tsnEaseControlOut(wave, 0.6f);
    tsnEaseControlIn(raise, 0.6f, false);
    for (int step = 0; step <= 30; ++step) {
        const float clock = 0.1f + 0.045f * float(step);
        // The mode is (step + bone) % 4: step 0 gives the bones 0, 1, 2 and step 3 gives 3, 0, 1.
        // It is written into the shared binding that the player and referencePose both read, so
        // the two see the same choice.
        for (tsnControl* c : {wave, raise})  // every hemisphere choice on every bone in turn
            for (int bone = 0; bone < 3; ++bone)
                const_cast<tsnAnimationBinding*>(bindingOf(c))->TrackBindings[bone].QuaternionMode =
                    uint8_t((step + bone) % 4);
        tsnSetModelClock(instance, clock);
        tsnSampleModelAnimationsLOD(instance, 0, 3, pose_, 0.0f);
        // Both poses are formed from the same clock, weights and bindings, with nothing changed in
        // between; otherwise equal bits could not be expected.
        referencePose(instance, 3, reference);
        expectSamePose(pose_, reference, 3, "at " + std::to_string(clock));
    }
    tsnFreeLocalPose(reference);
    tsnFreeControl(wave);
    tsnFreeControl(raise);
    tsnFreeTrackMask(mask);
    tsnFreeModelInstance(instance);
}

TEST_F(TsnPlayback, BuilderEdges)
{
    tsnModelInstance* instance = tsnInstantiateModel(arm_);
    // No track groups: a control bound to nothing.
    tsnControlledAnimationBuilder* b = tsnBeginControlledAnimation(0.0f, anim("empty"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->TrackGroupCount, 0);
    LogRecorder log;
    // With no track groups, index 0 is out of range just as -1 is. Each call logs one message and
    // leaves the builder usable.
    tsnSetTrackGroupTarget(b, 0, instance);
    tsnSetTrackGroupTrackMask(b, -1, nullptr);
    EXPECT_EQ(log.Messages.size(), 2u);
    tsnControl* c = tsnEndControlledAnimation(b);
    ASSERT_NE(c, nullptr);
    // An empty ring points to itself. The control is valid all the same and has to be freed like
    // others.
    EXPECT_EQ(c->BindingRing.ControlNext, &c->BindingRing);
    tsnFreeControl(c);
    // A negative default loop count: nothing comes of it, and nothing is left behind.
    log.clear();
    EXPECT_EQ(play("badloop", instance), nullptr);
    ASSERT_EQ(log.Messages.size(), 1u);
    EXPECT_EQ(log.Messages[0].File, "tessel_controlled_animation");
    // The refused control must not leave a binding in the instance's ring, since sampling the
    // instance later would walk into it.
    EXPECT_TRUE(instance->BindingRing.InstanceNext == &instance->BindingRing);
    tsnFreeModelInstance(instance);
}

TEST(TsnPlaybackBinding, TrackIndexBeyondSixteenBitsLeavesTheBoneUnbound)
{
    // A group of 32770 identity tracks; the skeleton's only bone is named like the last one.
    const int32_t count = 32770;
    // The vectors get their full size at once. The tracks keep pointers into the strings, and a
    // vector that grew would move short strings and leave those pointers dangling.
    std::vector<std::string> names(static_cast<size_t>(count));
    std::vector<transform_track> tracks(static_cast<size_t>(count));
    uint8_t identityRecord[4] = {tsnDaIdentity, 0, 4, 0};
    for (int32_t i = 0; i < count; ++i) {
        names[size_t(i)] = "t" + std::to_string(i);
        transform_track& t = tracks[size_t(i)];
        std::memset(static_cast<void*>(&t), 0, sizeof t);
        t.Name = names[size_t(i)].c_str();
        // All curves of all tracks point to the same identity record, which therefore has to live
        // until the binding is released.
        for (tessel_curve2* curve : {&t.OrientationCurve, &t.PositionCurve, &t.ScaleShearCurve}) {
            curve->CurveDataType = tsnCurveFormatTable[tsnDaIdentity].TypeDefinition;
            curve->CurveData = identityRecord;
        }
    }
    track_group group;
    std::memset(static_cast<void*>(&group), 0, sizeof group);
    group.Name = "big";
    group.TransformTrackCount = count;
    group.TransformTracks = tracks.data();
    tsnPointerSlot<track_group*> slot{&group};
    animation a;
    std::memset(static_cast<void*>(&a), 0, sizeof a);
    a.Name = "big";
    a.Duration = 1.0f;
    a.TimeStep = 0.1f;
    a.TrackGroupCount = 1;
    a.TrackGroups = &slot;
    anim::TestSkeleton s({-1, 0}, {tsnIdentityTransform, tsnIdentityTransform});
    // Bone 0 matches a track whose index does not fit, while bone 1 matches track 5. The second
    // shows that the refusal stays with the one bone and the rest of the binding is still made.
    s.get()->Bones[0].Name = "t32769";
    s.get()->Bones[1].Name = "t5";
    tsnAnimationBindingID key;
    tsnMakeDefaultAnimationBindingID(&key, &a, 0);
    // The default key names the animation and the track group; the model has to be added before
    // the binding is acquired.
    key.OnModel = s.getModel();
    LogRecorder log;
    tsnAnimationBinding* b = tsnAcquireAnimationBindingFromID(&key);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->TrackBindings[0].SourceTrackIndex, -1);
    EXPECT_EQ(b->TrackBindings[0].SourceTrack, nullptr);
    EXPECT_EQ(b->TrackBindings[1].SourceTrackIndex, 5);
    EXPECT_TRUE(log.contains("Parameter check failed. (Verbose logging disabled)"));
    // Acquire gave this test the only reference, so the release empties the cache.
    tsnReleaseAnimationBinding(b);
    EXPECT_EQ(tsnGetAnimationBindingCacheCount(), 0);
    // A key naming no track group is refused.
    key.SourceTrackGroupIndex = 1;
    EXPECT_EQ(tsnAcquireAnimationBindingFromID(&key), nullptr);
}

} // namespace

namespace {

// Builds a keyframed position curve by hand and samples it directly, without a binding from the
// cache. With one key there is no neighbour to blend with and no gap to take a fraction of.
TEST(TsnPlaybackBinding, KeyframedTrackOfOneKeyIsConstant)
{
    float key[3] = {1.5f, -2.0f, 4.0f};
    uint8_t record[16] = {};
    record[0] = tsnDaKeyframes32f;
    // Three components for each key and three floats in all make exactly one key. The pointer at
    // offset 8 refers to the local array, which must outlive the record.
    tsnStore<int16_t>(record + 2, 3);
    tsnStore<int32_t>(record + 4, 3);
    tsnStore<float*>(record + 8, key);
    uint8_t identityRecord[4] = {tsnDaIdentity, 0, 4, 0};
    transform_track track;
    std::memset(static_cast<void*>(&track), 0, sizeof track);
    track.Name = "b0";
    track.PositionCurve = {tsnCurveFormatTable[tsnDaKeyframes32f].TypeDefinition, record};
    track.OrientationCurve = {tsnCurveFormatTable[tsnDaIdentity].TypeDefinition, identityRecord};
    track.ScaleShearCurve = track.OrientationCurve;
    tsnBoundTransformTrack entry{};
    entry.SourceTrack = &track;
    entry.SampleModes = 2;  // position keyframed
    // Frames 2, 7 and -4 lie outside the single key 0. All of them must come back to it, whatever
    // the time is.
    struct Row {
        float time;
        int32_t frame;
    } rows[] = {{0.6f, 2}, {0.0f, 0}, {1.0f, 7}, {0.3f, -4}};
    for (const Row& row : rows) {
        tsnCurveSampleContext context{row.time, 1.0f, 0, 0, row.frame};
        tsnTransform t;
        tsnSampleBoundTransformTrack(&context, &track, &entry, &t);
        // Only the position bit is set, because the orientation and scale curves are identity.
        EXPECT_EQ(t.Flags, 1u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(t.Position[i], key[i]) << row.time << " " << row.frame;
    }
}

} // namespace

namespace {

// The 39-bone skeleton: rest composites are the identity, its looping animation's poses are the
// one-track-at-a-time form's bits, and one frame (tracks sorted by name) matches the oracle on
// every bone.
TEST(TsnPlaybackSoldier, ThirtyNineBonesAgainstTheOracle)
{
    std::ifstream in(std::string(TSL_FIXTURE_DIR) + "/soldier39.tsl", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tsnFile* file = tsnReadFileFromMemory(int32_t(bytes.size()), bytes.data());
    ASSERT_NE(file, nullptr);
    tsnFileRoot* root = tsnGetFileRoot(file);
    ASSERT_NE(root, nullptr);
    model* m = root->Models[0];
    const skeleton* s = m->Skeleton;
    ASSERT_EQ(s->BoneCount, 39);
    tsnModelInstance* instance = tsnInstantiateModel(m);
    tsnLocalPose* pose = tsnNewLocalPose(39);
    tsnWorldPose* world = tsnNewWorldPose(39);
    // No control exists yet, so sampling gives the rest pose. In that pose each composite matrix
    // must cancel out to the identity.
    tsnSampleModelAnimationsLOD(instance, 0, 39, pose, 0.0f);
    tsnBuildWorldPoseRange(s, 0, 39, 0, 39, pose, nullptr, world);
    for (int b = 0; b < 39; ++b)
        anim::expectMatrixNear(tsnGetWorldPoseCompositeMatrix(world, b), fk::identity(), 1e-5,
                               "rest composite " + std::to_string(b));

    const Manifest curves = readCurves("soldier39.curves");
    tsnControlledAnimationBuilder* builder = tsnBeginControlledAnimation(0.0f, root->Animations[0].Value);
    tsnSetTrackGroupTarget(builder, 0, instance);
    // No loop count is set after this, so the looping expected below has to come from the
    // animation itself.
    tsnControl* c = tsnEndControlledAnimation(builder);
    ASSERT_NE(c, nullptr);
    std::vector<int> parents;
    for (int b = 0; b < 39; ++b)
        parents.push_back(tsnLoad<int32_t>(&s->Bones[b].ParentIndex));
    tsnLocalPose* reference = tsnNewLocalPose(39);
    // The clock passes through more than two lengths of the 1.5 second animation. The step of
    // 0.0371 does not divide that length, so each loop is sampled at different places.
    for (float clock = 0.0f; clock < 3.2f; clock += 0.0371f) {  // looping: windows across both ends
        tsnSetModelClock(instance, clock);
        tsnSampleModelAnimationsLOD(instance, 0, 39, pose, 0.0f);
        referencePose(instance, 39, reference);
        expectSamePose(pose, reference, 39, "at " + std::to_string(clock));
    }
    tsnFreeLocalPose(reference);
    for (float clock : {0.37f, 2.2f}) {
        tsnSetModelClock(instance, clock);
        tsnSampleModelAnimationsLOD(instance, 0, 39, pose, 0.0f);
        tsnBuildWorldPoseRange(s, 0, 39, 0, 39, pose, nullptr, world);
        // Clock 0.37 lies in the first loop and stays as it is; 2.2 lies in the second and becomes
        // 0.7.
        const double local = std::fmod(double(clock), 1.5);
        std::vector<fk::Transform> locals;
        for (int b = 0; b < 39; ++b) {
            char name[16];
            // The manifest names the tracks with two digits, so bone 7 is looked up as "bone07".
            // The lookup goes by name, and the order of the tracks in the file does not matter.
            std::snprintf(name, sizeof name, "bone%02d", b);
            locals.push_back(oracleTrack(curves, "idle", name, local, true, true, 1.5));
        }
        const std::vector<fk::Mat4> worlds = fk::worlds(locals, parents);
        for (int b = 0; b < 39; ++b)
            anim::expectMatrixNear(tsnGetWorldPoseBoneMatrix(world, b), worlds[size_t(b)], 1e-4,
                                   "bone " + std::to_string(b) + " at " + std::to_string(clock));
    }
    // The control goes before the instance it is bound to, and the file goes last because model,
    // skeleton and animation were all reached through it.
    tsnFreeControl(c);
    tsnFreeWorldPose(world);
    tsnFreeLocalPose(pose);
    tsnFreeModelInstance(instance);
    tsnFreeFile(file);
}

} // namespace
