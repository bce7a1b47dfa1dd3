// The clip-plane set of the shadow culling, and the plane set of the render lists that shares
// its transform.
#include "render/clipplane.h"
#include "render/rlist.h"

#include "core/mat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks how plane sets are normalised, moved by a matrix and masked by their enable bits. Planes
// are added, clipPlaneSetEnableAll builds the mask, and clipPlaneSetTransform rewrites the enabled
// planes with unit normals and returns the mask of those that survived. The last test checks the
// same behaviour in ScnPlaneSet.
TEST(ClipPlanes, EmptyIdentityAndCornerCodes)
{
    ClipPlaneSet empty;
    clipPlaneSetEnableAll(&empty);
    EXPECT_EQ(empty.enabled, 0u);
    float m[16];
    matIdentity4x4f(m);
    EXPECT_EQ(clipPlaneSetTransform(&empty, m), 0u);

    ClipPlaneSet set;
    set.add(0, 2, 0, 4);
    // The normal has length 5, so it becomes (-0.6, 0, -0.8) and the distance 10 / 5 = 2.
    set.add(-3, 0, -4, 10);
    clipPlaneSetEnableAll(&set);
    EXPECT_EQ(set.enabled, 3u);
    EXPECT_EQ(set.working, 3u);
    EXPECT_EQ(clipPlaneSetTransform(&set, m), 3u);
    const ClipPlane& p = set.planes[0];
    EXPECT_EQ(p.a, 0.0);
    EXPECT_EQ(p.b, 1.0);
    EXPECT_EQ(p.c, 0.0);
    EXPECT_EQ(p.d, 2.0);
    // A corner code adds 1 for x, 2 for y and 4 for z where the normal isn't negative; the
    // negative corner is what remains to 7.
    EXPECT_EQ(p.positiveCorner, 7);
    EXPECT_EQ(p.negativeCorner, 0);
    const ClipPlane& q = set.planes[1];
    EXPECT_DOUBLE_EQ(q.a, -0.6);
    EXPECT_DOUBLE_EQ(q.c, -0.8);
    EXPECT_DOUBLE_EQ(q.d, 2.0);
    EXPECT_EQ(q.positiveCorner, 2) << "only y is not negative";
    EXPECT_EQ(q.negativeCorner, 5);
}

TEST(ClipPlanes, RowsOfTheMatrixAndDisabledPlanes)
{
    // Rows (0 1 0 0), (1 0 0 0), (0 0 1 0), (0 0 0 1): a and b change places.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ClipPlaneSet set;
    set.add(3, 0, 0, 1);
    set.add(0, 0, 5, 0);
    set.add(1, 1, 1, 1);
    clipPlaneSetEnableAll(&set);
    set.enabled &= ~4u; // the third stays as it is
    EXPECT_EQ(clipPlaneSetTransform(&set, swap), 3u);
    EXPECT_EQ(set.planes[0].a, 0.0);
    EXPECT_EQ(set.planes[0].b, 1.0);
    // (3, 0, 0, 1) turns into (0, 3, 0, 1); dividing by the length 3 leaves a distance of 1 / 3.
    EXPECT_DOUBLE_EQ(set.planes[0].d, 1.0 / 3);
    EXPECT_EQ(set.planes[2].a, 1.0) << "not enabled: untouched";
    // A matrix that flattens the normal away disables the plane instead of dividing by zero.
    const float flat[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(clipPlaneSetTransform(&set, flat), 0u);
    EXPECT_TRUE(std::isfinite(set.planes[0].a));
    EXPECT_EQ(set.working & 3u, 0u);
}

TEST(ClipPlanes, ManyPlanesNeverShiftPast31)
{
    ClipPlaneSet set;
    for (int i = 0; i < 40; ++i)
        set.add(0, 0, 1, i);
    // A 32-bit mask has no bit for the last 8 planes, and shifting by 32 or more is undefined in
    // C++, so the mask must saturate at all ones.
    clipPlaneSetEnableAll(&set);
    EXPECT_EQ(set.enabled, 0xFFFFFFFFu);
    float m[16];
    matIdentity4x4f(m);
    EXPECT_EQ(clipPlaneSetTransform(&set, m), 0xFFFFFFFFu);
    ClipPlaneSet exact;
    for (int i = 0; i < 31; ++i)
        exact.add(1, 0, 0, 0);
    clipPlaneSetEnableAll(&exact);
    EXPECT_EQ(exact.enabled, 0x7FFFFFFFu);
}

TEST(ClipPlanes, TheRenderListPlaneSetSharesTheTransform)
{
    ScnPlaneSet s;
    s.reset();
    const float flat[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    s.transform(flat);
    EXPECT_EQ(s.active, 0u) << "every normal vanished";
    const float c[3] = {100, 100, 100};
    EXPECT_FALSE(s.outside(c, 1));
    s.reset();
    float m[16];
    matScale4x4f(matIdentity4x4f(m), 2, 2, 2);
    s.transform(m);
    EXPECT_EQ(s.active, 0x3Fu);
    EXPECT_DOUBLE_EQ(s.planes[0][0], 1.0);
    // The scale doubles the normal's length; normalising brings a back to 1 and halves the
    // distance.
    EXPECT_DOUBLE_EQ(s.planes[0][3], 0.5);
}

} // namespace
