// Placement, attachment, bone finds, bone matrices and the segment test against bone boxes.
#include "char_fixture.h"

#include "core/rand.h"

using namespace chartest;

namespace {

// Attaches with and without a bone name, then makes attaching fail in each way. The soldier's
// bones are numbered root 0, spine 1, arm 2, hand 3 and head 4.
TEST_F(CharTest, AttachByBoneZeroWithoutANameAndDetachOnAMissingBone)
{
    tslModel* soldier = load("soldier");
    tslModel* gun = load("weapon");
    ASSERT_EQ(tslAttachModel(gun, nullptr, soldier, "hand"), 1);
    EXPECT_EQ(gun->attachedTo, soldier);
    EXPECT_EQ(gun->attachBone, 0);
    EXPECT_EQ(gun->attachTargetBone, 3);
    EXPECT_EQ(gun->attachDirty, 1);
    ASSERT_EQ(tslAttachModel(gun, "muzzle", soldier, "head"), 1);
    EXPECT_EQ(gun->attachBone, 1);
    EXPECT_EQ(gun->attachTargetBone, 4);
    struct Row {
        const char* own;
        const char* parent;
        const char* log;
    } rows[] = {
        {"barrel", "hand", "Bone barrel not found in model weapon"},
        {"grip", "tail", "Bone tail not found in model soldier"},
        {"Grip", "hand", "Bone Grip not found in model weapon"},  // exact names only
    };
    for (const Row& r : rows) {
        // Each row starts from a working attachment, so that the zeros below show the failed call
        // undoing it and not just leaving an unattached model as it was.
        ASSERT_EQ(tslAttachModel(gun, "muzzle", soldier, "hand"), 1);
        LogCapture log;
        EXPECT_EQ(tslAttachModel(gun, r.own, soldier, r.parent), 0) << r.own << " " << r.parent;
        EXPECT_NE(log.text().find(r.log), std::string::npos) << r.log;
        EXPECT_EQ(gun->attachedTo, nullptr);
        EXPECT_EQ(gun->attachBone, 0);
        EXPECT_EQ(gun->attachTargetBone, 0);
    }
    {
        LogCapture log;
        EXPECT_EQ(tslAttachModel(nullptr, nullptr, soldier, "hand"), 0);
        EXPECT_NE(log.text().find("Null model passed to tslAttachModel!"), std::string::npos);
    }
    // The earlier attachments left the flag set. It is cleared by hand so that a change made by
    // the call by index would show.
    gun->attachDirty = 0;
    EXPECT_EQ(tslAttachModelByIndex(gun, 1, soldier, 2), 1);
    EXPECT_EQ(gun->attachDirty, 0) << "by index: the caller marks it dirty";
    tslDetachModel(gun);
    EXPECT_EQ(gun->attachedTo, nullptr);
    tslReleaseModel(gun);
    tslReleaseModel(soldier);
}

TEST_F(CharTest, BoneFindsByPrefixOrExactNameWithoutCase)
{
    tslModel* soldier = load("soldier");  // root, spine, arm, hand, head
    tslModel* kit = load("kit", soldier);
    std::string longName(129, 'h');
    // The given name must be the start of the bone's name, never the reverse, so "handle" does not
    // find hand. When several fit, the lowest index wins: "H" gives hand, 3, before head, 4. The
    // empty name would fit every bone but finds none.
    struct Row {
        tslModel* model;
        const char* name;
        int exact;
        int index;
    } rows[] = {
        {soldier, "H", 0, 3},    {soldier, "HE", 0, 4},    {soldier, "hand", 0, 3}, {soldier, "handle", 0, -1},
        {soldier, "ARM", 1, 2},  {soldier, "ar", 1, -1},   {soldier, "ar", 0, 2},   {soldier, "", 0, -1},
        {soldier, nullptr, 1, -1}, {nullptr, "arm", 0, -1}, {soldier, longName.c_str(), 0, -1},
        {kit, "head", 1, 4},  // the parent's skeleton is searched
    };
    for (const Row& r : rows)
        EXPECT_EQ(tslFindBoneIndex(r.model, r.name, r.exact), r.index) << (r.name ? r.name : "null") << r.exact;
    // The kit goes first because it was loaded on the soldier's skeleton.
    tslReleaseModel(kit);
    tslReleaseModel(soldier);
}

TEST_F(CharTest, BonePositionReplacesNotANumberByTheIdentity)
{
    tslModel* m = load("soldier");
    tslUpdateModel(m, 1, 0);
    float* hand = tslGetModelBoneMatrix(m, 3);
    ASSERT_NE(hand, nullptr);
    // The pointer leads to the model's own matrix, so the bad values can be planted directly.
    // Elements 1 and 12 are 0 in the identity and 5 lies on its diagonal, so both replacement
    // values are seen.
    hand[1] = std::nanf("");
    hand[5] = std::nanf("");
    hand[12] = std::nanf("");
    float out[16];
    ASSERT_EQ(tslGetBonePosition(m, "hand", out), 1);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[5], 1.0f);
    EXPECT_EQ(out[12], 0.0f);
    EXPECT_EQ(out[0], hand[0]);
    EXPECT_EQ(out[13], hand[13]);
    LogCapture log;
    EXPECT_EQ(tslGetBonePosition(m, "tail", out), 0);
    EXPECT_EQ(tslGetBoneTransform(m, "tail"), nullptr);
    std::string text = log.text();
    EXPECT_NE(text.find("tslGetBonePosition: Bone tail not found in model soldier"), std::string::npos) << text;
    EXPECT_NE(text.find("tslGetBoneTransform: Bone tail not found in model soldier"), std::string::npos) << text;
    // The transform is the model's own matrix, the same pointer as before, and changes with it.
    // The position call instead fills the caller's array with a cleaned copy.
    EXPECT_EQ(tslGetBoneTransform(m, "hand"), hand);
    EXPECT_EQ(tslGetBonePosition(nullptr, "hand", out), 0);
    tslReleaseModel(m);
}

TEST_F(CharTest, BonePositionAttachedLeavesThePlacementOut)
{
    tslModel* soldier = load("soldier");
    tslModel* gun = load("weapon");
    tslUpdateModel(soldier, 1, 0);
    float origin[16];
    // Taken before the soldier is moved, so this is the hand without any placement, the base for
    // both comparisons below.
    ASSERT_EQ(tslGetBonePosition(soldier, "hand", origin), 1);
    tslSetModelPosition(soldier, 5, 6, 7);
    ASSERT_EQ(tslAttachModel(gun, nullptr, soldier, "hand"), 1);
    // The soldier is updated before the gun, whose place depends on the soldier's hand.
    tslUpdateModel(soldier, 1, 0);
    tslUpdateModel(gun, 1, 0);
    float placed[16], attached[16];
    ASSERT_EQ(tslGetBonePosition(gun, "muzzle", placed), 1);
    // The muzzle lies 0.3 along the hand's x axis, which is elements 0 to 2 of its matrix. The
    // placed position adds the soldier's offset of 5 to that; the attached one below must not.
    EXPECT_NEAR(placed[12], origin[12] + 0.3f * origin[0] + 5, 1e-5f);
    ASSERT_EQ(tslGetBonePositionAttached(gun, "muzzle", attached), 1);
    EXPECT_NEAR(attached[12], origin[12] + 0.3f * origin[0], 1e-5f);
    EXPECT_NEAR(attached[13], origin[13] + 0.3f * origin[1], 1e-5f);
    EXPECT_FLOAT_EQ(soldier->finalTransform[12], 5.0f) << "the placement is put back";
    EXPECT_NEAR(tslGetModelBoneMatrix(gun, 1)[12], placed[12], 1e-5f) << "and the models updated in it again";
    // A model of its own: its own placement is left out.
    ASSERT_EQ(tslGetBonePositionAttached(soldier, "hand", attached), 1);
    EXPECT_NEAR(attached[12], origin[12], 1e-5f);
    tslReleaseModel(gun);
    tslReleaseModel(soldier);
}

TEST_F(CharTest, RayHitsBoxesByHitClass)
{
    tslModel* m = load("soldier");
    tslUpdateModel(m, 1, 0);
    const float* armBone = tslGetModelBoneMatrix(m, 2);
    const float* handBone = tslGetModelBoneMatrix(m, 3);
    // Down the z axis through the middle of the arm's box.
    float mid[3] = {armBone[12] + 0.25f * armBone[0], armBone[13] + 0.25f * armBone[1], 0};
    // The second vector is the way to travel, not an end point: from z = 5 the segment runs
    // straight down to z = -5.
    float start[3] = {mid[0], mid[1], 5}, down[3] = {0, 0, -10};
    struct Row {
        int armClass, handClass;
        float v;
        int bone;  // -1: no hit
        bool boxPoint;
    } rows[] = {
        {0, 0, 1.0f, 2, true},    // the arm's box
        {4, 0, 1.0f, -1, false},  // class 4 is never hit
        {4, 2, 1.0f, -1, false},  // v 1: every box tested, the hand's box is missed
        {4, 2, 7.0f, 3, false},   // other v: a class-2 bone is a hit at its own point
        {0, 2, 7.0f, 2, true},    // the arm comes first in binding order
    };
    for (const Row& r : rows) {
        // The classes are a global table indexed by bone, here arm and hand. They are set afresh
        // for each row and put back to 0 after the loop so that other tests do not see them.
        tslHitLocationClasses[2] = r.armClass;
        tslHitLocationClasses[3] = r.handClass;
        int bone = -1;
        float point[3] = {0, 0, 0};
        int hit = tslRayHitBone(m, start, down, &bone, point, r.v);
        EXPECT_EQ(hit, r.bone >= 0 ? 1 : 0) << r.armClass << r.handClass << r.v;
        if (r.bone < 0)
            continue;
        EXPECT_EQ(bone, r.bone);
        if (r.boxPoint) {
            EXPECT_NEAR(point[0], mid[0], 1e-5f);
            EXPECT_NEAR(point[1], mid[1], 1e-5f);
            EXPECT_NEAR(point[2], 0.08f, 1e-4f) << "the box's top face";
        } else {
            // A hit of this kind does not come from a box, so the point reported is the
            // translation of the hand's matrix.
            EXPECT_FLOAT_EQ(point[0], handBone[12]);
            EXPECT_FLOAT_EQ(point[1], handBone[13]);
            EXPECT_FLOAT_EQ(point[2], handBone[14]);
        }
    }
    tslHitLocationClasses[2] = tslHitLocationClasses[3] = 0;
    // With the classes back at 0 the same segment would hit the arm, as in the first row. The miss
    // is therefore due to the model being hidden.
    tslSetModelVisible(m, 0);
    int bone = -1;
    float point[3];
    EXPECT_EQ(tslRayHitBone(m, start, down, &bone, point, 1.0f), 0);
    tslReleaseModel(m);
}

TEST_F(CharTest, PlacementWritesTheFinalTransform)
{
    tslModel* m = load("weapon");
    // The 9s mark the elements that must not be taken over: only the 3x3 part is copied, the last
    // column becomes 0, 0, 0, 1, and the bottom row holds the position.
    const float r[16] = {0, 1, 0, 9, -1, 0, 0, 9, 0, 0, 1, 9, 9, 9, 9, 9};
    tslSetModelRotation(m, r);
    tslSetModelPosition(m, 1, 2, 3);
    const float want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m->finalTransform[i], want[i]) << i;
    tslReleaseModel(m);
}

TEST(MathRandomRange, DrawsFromTheProcessGenerator)
{
    // A fixed seed makes the first draw known. With 41 the result is 41 / 32767 x 2 + 2, about
    // 2.0025; the largest draw, 32767, would give the upper limit itself.
    randSeed(1);
    // 1 x 214013 + 2531011 = 2745024; bits 16 to 30 give 41.
    EXPECT_FLOAT_EQ(mathRandomRange(2, 4), 41.0f / 32767.0f * 2 + 2);
    // Equal limits make the range 0 wide, so the result is exact whatever is drawn.
    EXPECT_EQ(mathRandomRange(3.5f, 3.5f), 3.5f);
}

} // namespace
