// Expected values: tests/peers/math_cases.py (standard-library Python), or by hand.
#include "core/euler.h"
#include "core/mat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
template <typename A> void expect3x3(const A* m, const double want[9], double tol)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double(m[4 * r + c]), want[3 * r + c], tol) << r << "," << c;
    EXPECT_EQ(m[15], A(1));
    EXPECT_EQ(m[3], A(0));
    EXPECT_EQ(m[12], A(0));
}

const double kOrder0[9] = {0.34692945,  -0.681632987, -0.644217687, 0.765047578, 0.603004399,
                           -0.226026321, 0.542533096, -0.414441994, 0.73068165};
const double kOrder21[9] = {0.34692945, -0.937758243, -0.0157935291, 0.681632987, 0.263669453,
                            -0.682535633, 0.644217687, 0.226026321,  0.73068165};

Vec3d times(const Vec3d& v, const float* m)
{
    Vec3d r;
    matRotatePointd(&r, v, m);
    return r;
}
} // namespace

TEST(Euler, TheTwoOrdersInUse)
{
    float mf[16];
    double md[16];
    eulerToMatrix(mf, EULER_XYZ_STATIC, 0.3f, -0.7f, 1.1f);
    expect3x3(mf, kOrder0, 2e-7);
    eulerToMatrixPtf(mf, EULER_XYZ_STATIC, 0.3f, -0.7f, 1.1f);
    expect3x3(mf, kOrder0, 2e-7);
    eulerAnglesToMatrixd(md, EULER_XYZ_STATIC, 0.3, -0.7, 1.1);
    expect3x3(md, kOrder0, 1e-9);
    eulerToMatrix(mf, EULER_ZYX_ROTATING, 0.3f, -0.7f, 1.1f);
    expect3x3(mf, kOrder21, 2e-7);
    eulerAnglesToMatrixd(md, EULER_ZYX_ROTATING, 0.3, -0.7, 1.1);
    expect3x3(md, kOrder21, 1e-9);
}

TEST(Euler, RoundTripsInBothOrders)
{
    const double outer[] = {-3.1, -2.0, -0.5, 0.0, 0.4, 1.9, 3.14159};
    const double middle[] = {-1.5, -0.9, 0.0, 0.3, 1.2, 1.55};
    for (int order : {EULER_XYZ_STATIC, EULER_ZYX_ROTATING})
        for (double a0 : outer)
            for (double a1 : middle)
                for (double a2 : outer) {
                    double md[16];
                    eulerAnglesToMatrixd(md, order, a0, a1, a2);
                    Vec3d e;
                    eulerAnglesFromMatrixd(&e, md, order);
                    EXPECT_NEAR(e.x, a0, 1e-9) << order << " " << a0 << " " << a1 << " " << a2;
                    EXPECT_NEAR(e.y, a1, 1e-9);
                    EXPECT_NEAR(e.z, a2, 1e-9);

                    float mf[16];
                    eulerToMatrix(mf, order, float(a0), float(a1), float(a2));
                    Vec3f ef;
                    eulerFromMatrix(&ef, mf, order);
                    EXPECT_NEAR(ef.x, a0, 2e-4);
                    EXPECT_NEAR(ef.y, a1, 2e-4);
                    EXPECT_NEAR(ef.z, a2, 2e-4);
                }
}

TEST(Euler, GimbalLockPutsTheWholeTurnInTheFirstAngle)
{
    for (int order : {EULER_XYZ_STATIC, EULER_ZYX_ROTATING})
        for (double a1 : {M_PI / 2, -M_PI / 2}) {
            double md[16], back[16];
            eulerAnglesToMatrixd(md, order, 0.4, a1, 0.3);
            Vec3d e;
            eulerAnglesFromMatrixd(&e, md, order);
            EXPECT_NEAR(e.y, a1, 1e-9) << order;
            EXPECT_EQ(order == EULER_XYZ_STATIC ? e.z : e.x, 0.0) << order;
            // The same orientation all the same.
            eulerAnglesToMatrixd(back, order, e.x, e.y, e.z);
            for (int i = 0; i < 16; ++i)
                EXPECT_NEAR(back[i], md[i], 1e-9) << order << " element " << i;
        }
}

TEST(Euler, OrientationConventionsAgree)
{
    const Vec3d o = {0.2, -0.4, 0.9}; // roll, pitch, heading
    const Vec3d vs[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -2, 5}};
    float fwd[16], inv[16];
    eulerToMatrix(fwd, EULER_ZYX_ROTATING, float(-o.y), float(-o.x), float(-o.z));
    orientationToMatrix(inv, o);
    for (const Vec3d& v : vs) {
        Vec3d a, b, back;
        vecRotateEulerd(&a, v, o);
        b = times(v, fwd);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
        EXPECT_NEAR(a.z, b.z, 1e-6);
        vecRotateEulerInvd(&back, a, o);
        EXPECT_NEAR(back.x, v.x, 1e-12);
        EXPECT_NEAR(back.z, v.z, 1e-12);
        vecRotateEulerInvd(&a, v, o);
        b = times(v, inv);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y, b.y, 1e-6);
        EXPECT_NEAR(a.z, b.z, 1e-6);
    }
    // Heading 0 faces +y; a positive heading turns toward -x.
    Vec3d r;
    vecRotateEulerd(&r, {0, 1, 0}, {0, 0, M_PI / 2});
    EXPECT_NEAR(r.x, -1, 1e-12);

    // The double forms swap roll and pitch the same way.
    double md[16];
    eulerToMatrixd(md, EULER_ZYX_ROTATING, o);
    Vec3d e;
    eulerFromMatrixd(&e, md, EULER_ZYX_ROTATING);
    EXPECT_NEAR(e.x, o.x, 1e-12);
    EXPECT_NEAR(e.y, o.y, 1e-12);
    EXPECT_NEAR(e.z, o.z, 1e-12);
}

TEST(Euler, DirectionsFramesAndCombination)
{
    struct Row {
        Vec3d d, want;
    } rows[] = {
        {{0, 1, 0}, {0, 0, 0}},
        {{-1, 0, 0}, {0, 0, M_PI / 2}},
        {{0, 0, 1}, {0, M_PI / 2, 0}},
        {{0, 3, 3}, {0, M_PI / 4, 0}},
    };
    for (const Row& r : rows) {
        Vec3d e;
        eulerFromDirection(&e, r.d);
        EXPECT_NEAR(e.x, r.want.x, 1e-12);
        EXPECT_NEAR(e.y, r.want.y, 1e-12);
        EXPECT_NEAR(e.z, r.want.z, 1e-12);
    }

    // The frame's rows (right, forward, up) are the order-0 matrix of the result.
    const Vec3d up = {0.1, 0.2, 1.0}, fwd = {-0.5, 1.0, 0.05};
    Vec3d o;
    eulerFromFrame(&o, up, fwd);
    float m[16];
    orientationToMatrix(m, o);
    Vec3d f = fwd;
    vecNormalizeInPlaced(&f);
    EXPECT_NEAR(m[4], f.x, 1e-6);
    EXPECT_NEAR(m[5], f.y, 1e-6);
    EXPECT_NEAR(m[6], f.z, 1e-6);
    eulerFromFrame(&o, {0, 0, 1}, {0, 1, 0});
    EXPECT_NEAR(o.x, 0, 1e-12);
    EXPECT_NEAR(o.y, 0, 1e-12);
    EXPECT_NEAR(o.z, 0, 1e-12);

    // Headings add, wrapped into (-pi, pi], to single precision.
    struct Pair {
        double h1, h2, sum;
    } pairs[] = {{0.5, 0.7, 1.2}, {3.0, 1.0, 4.0 - 2 * M_PI}, {-2.5, -1.0, -3.5 + 2 * M_PI}};
    for (const Pair& p : pairs) {
        Vec3d c;
        eulerCombine(&c, {0, 0, p.h1}, {0, 0, p.h2});
        EXPECT_NEAR(c.z, p.sum, 2e-6) << p.h1 << " + " << p.h2;
        EXPECT_NEAR(c.x, 0, 2e-6);
        EXPECT_NEAR(c.y, 0, 2e-6);
    }
    // And in general: rotating by the combination equals rotating by a, then b.
    const Vec3d a = {0.3, -0.2, 1.0}, b = {-0.4, 0.5, -2.0};
    Vec3d c, v1, v2;
    eulerCombine(&c, a, b);
    vecRotateEulerd(&v1, {0.2, 1.0, -0.7}, a);
    vecRotateEulerd(&v1, v1, b);
    vecRotateEulerd(&v2, {0.2, 1.0, -0.7}, c);
    EXPECT_NEAR(v1.x, v2.x, 1e-5);
    EXPECT_NEAR(v1.y, v2.y, 1e-5);
    EXPECT_NEAR(v1.z, v2.z, 1e-5);
}

TEST(Euler, AimAnglesAndPlaneRotation)
{
    Vec3d e;
    vecAimAngles(&e, {1, 0, 0});
    EXPECT_NEAR(e.z, M_PI / 2, 1e-12);
    vecAimAngles(&e, {0, 1, 1});
    EXPECT_NEAR(e.y, M_PI / 4, 1e-12);
    EXPECT_NEAR(e.z, 0, 1e-12);
    Vec3d r;
    vecRotate2d(&r, {1, 0, 9}, M_PI / 2);
    EXPECT_NEAR(r.x, 0, 1e-12);
    EXPECT_NEAR(r.y, -1, 1e-12);
    EXPECT_EQ(r.z, 0.0);
}
