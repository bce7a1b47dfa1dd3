// Matrices, projections and viewport against hand-computed values and GL's own state.
#include "render/tests/ogl_fixture.h"

#include <cmath>

namespace {

using MatrixTest = OglTest;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The offset sits in elements 12 to 14. That is the last row for row vectors and, in the same
// memory order, the last column for GL, so these arrays load into GL without a transpose.
void translation(float* m, float x, float y, float z)
{
    for (int i = 0; i < 16; ++i)
        m[i] = kIdentity[i];
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

void glMatrix(GLenum which, float* out) { glGetFloatv(which, out); }

// Row vector p times m.
void transform(const float* m, const float* p, float* out)
{
    // Each output is the dot product of p with one column of m. Elements 12 to 14 are scaled by
    // p[3], so a point needs w = 1 to be moved by a translation.
    for (int j = 0; j < 4; ++j)
        out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
}

TEST(MatrixMathTest, ProductAppliesTheLeftMatrixFirst)
{
    // Scale by 2, then translate by (1, 2, 3): the point (1, 1, 1) lands on (3, 4, 5).
    float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    float move[16];
    translation(move, 1, 2, 3);
    float both[16];
    // The order matters: with the factors swapped, (1, 1, 1) would move to (2, 3, 4) first and
    // then scale to (4, 6, 8).
    oglMultiplyMatrix(both, scale, move);
    const float p[4] = {1, 1, 1, 1};
    float q[4];
    transform(both, p, q);
    EXPECT_FLOAT_EQ(q[0], 3);
    EXPECT_FLOAT_EQ(q[1], 4);
    EXPECT_FLOAT_EQ(q[2], 5);
    EXPECT_FLOAT_EQ(q[3], 1);
    // Aliased output.
    oglMultiplyMatrix(scale, scale, move);
    // The product must not read elements it has already overwritten. The aliased call has to give
    // the same offset and scale as the one with a separate output.
    EXPECT_FLOAT_EQ(scale[12], 1);
    EXPECT_FLOAT_EQ(scale[0], 2);
    // Overlapping copy.
    float buf[20];
    for (int i = 0; i < 20; ++i)
        buf[i] = float(i);
    // The source is elements 0 to 15 and the target 2 to 17. A plain forward copy would read back
    // what it had just written and repeat 0, 1, 0, 1, leaving 1 in buf[17] where 15 belongs.
    oglCopyMatrix(buf + 2, buf);
    EXPECT_FLOAT_EQ(buf[2], 0);
    EXPECT_FLOAT_EQ(buf[17], 15);
}

TEST_F(MatrixTest, StartsZeroedWithAnIdentityModelView)
{
    for (int i = 0; i < 16; ++i) {
        // An all-zero matrix sends every point to zero, so world and projection must be set before
        // anything is transformed; only the model-view is usable from the start.
        EXPECT_EQ(oglGetWorldMatrix()[i], 0.0f);
        EXPECT_EQ(oglGetProjectionMatrix()[i], 0.0f);
        EXPECT_EQ(oglGetModelViewMatrix()[i], kIdentity[i]);
    }
    int x, y, w, h;
    float n, f;
    oglGetViewport(&x, &y, &w, &h, &n, &f);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(n, 0.0f);
    EXPECT_EQ(f, 1.0f);
}

TEST_F(MatrixTest, WorldTimesViewReachesGlOnce)
{
    float world[16], view[16];
    translation(world, 1, 0, 0);
    translation(view, 0, 0, 5);
    oglSetViewMatrix(view);
    oglSetWorldMatrix(world);
    float gl[16];
    glMatrix(GL_MODELVIEW_MATRIX, gl);
    // GL holds the product of both setters: x 1 comes from the world matrix and z 5 from the view.
    EXPECT_FLOAT_EQ(gl[12], 1);
    EXPECT_FLOAT_EQ(gl[14], 5);
    EXPECT_FLOAT_EQ(oglGetModelViewMatrix()[12], 1);

    // The same world again is not loaded: an identity loaded behind the cache stays.
    glLoadIdentity();
    oglSetWorldMatrix(world);
    glMatrix(GL_MODELVIEW_MATRIX, gl);
    EXPECT_FLOAT_EQ(gl[12], 0);

    // A locked view ignores changes.
    float other[16];
    translation(other, 0, 0, 9);
    oglLockViewMatrix(1);
    oglSetViewMatrix(other);
    EXPECT_FLOAT_EQ(oglGetViewMatrix()[14], 5);
    oglLockViewMatrix(0);
    oglSetViewMatrix(other);
    EXPECT_FLOAT_EQ(oglGetViewMatrix()[14], 9);
}

TEST_F(MatrixTest, ProjectionAndTextureMatricesLoadTheirStacks)
{
    float p[16];
    translation(p, 0.5f, 0, 0);
    oglSetProjectionMatrix(p);
    float gl[16];
    glMatrix(GL_PROJECTION_MATRIX, gl);
    EXPECT_FLOAT_EQ(gl[12], 0.5f);
    GLint mode = 0;
    // The projection load has to switch the matrix mode back. Code such as the bare glLoadIdentity
    // in the test above counts on model-view being the current stack.
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);

    oglSetActiveTextureUnit(3);
    float t[16];
    translation(t, 0.25f, 0.75f, 0);
    oglSetTextureMatrix(t);
    // GL_TEXTURE_MATRIX reads the stack of the active unit, so unit 3 is selected here and the
    // check doesn't depend on which unit the setter leaves active.
    glActiveTexture(GL_TEXTURE3);
    glMatrix(GL_TEXTURE_MATRIX, gl);
    EXPECT_FLOAT_EQ(gl[13], 0.75f);
    EXPECT_FLOAT_EQ(oglGetTextureMatrix(3)[12], 0.25f);
    EXPECT_EQ(oglGetTextureMatrix(8), nullptr);
}

TEST_F(MatrixTest, PerspectiveKeepsFourThreeFieldOfView)
{
    // On a 4:3 window the requested horizontal angle is used as it is.
    oglResizeClientArea(1600, 1200);
    oglSetPerspective(60, 1, 5000);
    const float* m = oglGetProjectionMatrix();
    // The vertical angle follows from the horizontal one at 4:3: tan 30 is 0.577, divided by 1.333
    // gives 0.433, whose arc tangent is 23.41 degrees, doubled 46.83.
    float vertical = 2.0f * std::atan(std::tan(30.0f * 3.1415927f / 180.0f) / 1.3333334f);
    EXPECT_NEAR(vertical * 180.0f / 3.1415927f, 46.83f, 0.01f);
    EXPECT_NEAR(oglGetHorizontalFieldOfView(), 60.0f * 3.1415927f / 180.0f, 1e-5f);
    EXPECT_NEAR(m[0], 1.0f / std::tan(30.0f * 3.1415927f / 180.0f), 1e-4f);
    EXPECT_NEAR(m[5], 1.0f / std::tan(vertical / 2), 1e-4f);
    // The depth terms are (f + n) / (f - n) and -2fn / (f - n) with n = 1 and f = 100000. The 5000
    // passed in doesn't enter the matrix; it is only kept in the display settings.
    EXPECT_NEAR(m[10], 100001.0f / 99999.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m[11], 1.0f);
    EXPECT_NEAR(m[14], -200000.0f / 99999.0f, 1e-5f);
    EXPECT_FLOAT_EQ(m[15], 0.0f);
    EXPECT_FLOAT_EQ(oglDisplaySettings.nearPlane, 1.0f);
    EXPECT_FLOAT_EQ(oglDisplaySettings.farPlane, 5000.0f);
    // This getter returns the requested angle in degrees, whereas oglGetHorizontalFieldOfView
    // returns the angle in use in radians.
    EXPECT_FLOAT_EQ(oglGetFieldOfView(), 60.0f);
}

TEST_F(MatrixTest, PerspectiveCapsAVeryWideScreen)
{
    oglResizeClientArea(4800, 1000);
    oglSetPerspective(90, 1, 5000);
    // Keeping the 4:3 vertical angle of a 90 degree request at an aspect of 4.8 would take 2 *
    // atan(0.75 * 4.8), about 149 degrees. The result stops at 140 degrees, 2.4434612 radians, and
    // the stored near plane drops from 1 to 0.364, which is 1 / tan 70.
    EXPECT_NEAR(oglGetHorizontalFieldOfView(), 2.4434612f, 1e-6f);
    EXPECT_NEAR(oglDisplaySettings.nearPlane, 0.364f, 0.001f);
    EXPECT_NEAR(oglGetProjectionMatrix()[0], 1.0f / std::tan(70.0f * 3.1415927f / 180.0f), 1e-4f);
}

TEST_F(MatrixTest, OrthoMapsPixelsToClipSpace)
{
    // The upper bound comes before the lower one on both axes: x 800 maps to 1 and x 0 to -1, y
    // 600 to 1 and y 0 to -1. Depth -1 to 1 lands on 0 to 1, so z 0 gives 0.5.
    oglSetOrthoProjection(800, 0, 600, 0, -1, 1);
    const float* m = oglGetProjectionMatrix();
    struct Row {
        float in[4];
        float out[3];
    } rows[] = {
        {{0, 0, -1, 1}, {-1, -1, 0}},
        {{800, 600, 1, 1}, {1, 1, 1}},
        {{400, 300, 0, 1}, {0, 0, 0.5f}},
    };
    for (const Row& r : rows) {
        float q[4];
        transform(m, r.in, q);
        EXPECT_NEAR(q[0], r.out[0], 1e-6f);
        EXPECT_NEAR(q[1], r.out[1], 1e-6f);
        EXPECT_NEAR(q[2], r.out[2], 1e-6f);
    }
    EXPECT_FLOAT_EQ(oglDisplaySettings.nearPlane, -1);
}

TEST_F(MatrixTest, ReflectionMirrorsAboutTheWaterPlaneBeforeTheView)
{
    // An identity view leaves the mirror alone visible in the result. The plane lies across z, so
    // x and y stay and z 4 becomes 2 * 5 - 4 = 6.
    oglSetViewMatrix(kIdentity);
    oglSetReflectionPlane(5);
    const float p[4] = {2, 3, 4, 1};
    float q[4];
    transform(oglGetReflectedViewMatrix(), p, q);
    EXPECT_FLOAT_EQ(q[0], 2);
    EXPECT_FLOAT_EQ(q[1], 3);
    EXPECT_FLOAT_EQ(q[2], 6);
}

TEST_F(MatrixTest, ViewportSettersAndClears)
{
    oglResizeClientArea(kWidth, kHeight);
    oglSetViewport(5, 6, 10, 11);
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 5);
    int w = 0;
    // oglSetViewport changes GL's viewport but not the stored full-window one, which still reports
    // a width of 64 and not 10; oglRestoreViewport returns to that size. Outputs the caller
    // doesn't want may be null.
    oglGetViewport(nullptr, nullptr, &w, nullptr, nullptr, nullptr);
    EXPECT_EQ(w, kWidth);
    oglRestoreViewport();
    glGetIntegerv(GL_VIEWPORT, v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[2], kWidth);

    // The clear colour has red in its lowest byte, the same order pixel() returns, so the two
    // values compare directly once the alpha is masked off.
    oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF0000FF);
    EXPECT_EQ(oglClear(1), 1);
    EXPECT_EQ(rgb(pixel(1, 1)), 0x0000FFu);
    oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF00FF00);
    oglClear(2); // depth only: the colour stays
    EXPECT_EQ(rgb(pixel(1, 1)), 0x0000FFu);
    // The argument is a bit mask, 1 for colour and 2 for depth. Only now does the green set
    // earlier reach the buffer.
    oglClear(3);
    EXPECT_EQ(rgb(pixel(1, 1)), 0x00FF00u);
}

TEST_F(MatrixTest, ProjectAndUnprojectAreInverse)
{
    oglSetWorldMatrix(kIdentity);
    oglSetViewMatrix(kIdentity);
    oglSetOrthoProjection(float(kWidth), 0, float(kHeight), 0, -1, 1);
    double wx, wy, wz;
    // The projection spans the window one unit per pixel, so x and y come back unchanged: x 16 of
    // 64 is -0.5 in clip space and 16 again in the window.
    ASSERT_TRUE(oglProjectPoint(16, 12, 0.5, &wx, &wy, &wz));
    EXPECT_NEAR(wx, 16, 1e-4);
    EXPECT_NEAR(wy, 12, 1e-4);
    EXPECT_NEAR(wz, 0.875, 1e-4); // z 0.5 -> clip 0.75 -> window (0.75 + 1) / 2

    // Depth cleared to 1: the far plane under the pixel.
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    double x, y, z;
    // Screen y counts from the top, so row 36 is the one 12 above the bottom. The depth is read
    // from the buffer, and 1 there leads back to z = 1.
    ASSERT_TRUE(oglUnprojectScreenPoint(16, kHeight - 12, &x, &y, &z));
    EXPECT_NEAR(x, 16, 1e-3);
    EXPECT_NEAR(y, 12, 1e-3);
    EXPECT_NEAR(z, 1, 1e-3);
}

TEST_F(MatrixTest, LookAtAndCameraStores)
{
    const float eye[3] = {0, 0, 10}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    float out[16];
    oglLookAt(out, eye, centre, up, nullptr);
    // Half a turn about x after looking down -z: the eye's offset ends on +z, y flipped.
    EXPECT_NEAR(out[0], 1, 1e-6);
    EXPECT_NEAR(out[5], -1, 1e-6);
    EXPECT_NEAR(out[10], -1, 1e-6);
    EXPECT_NEAR(out[14], 10, 1e-5);
    // A null last argument adds the half turn; this value leaves it out, so the plain look-at
    // remains, with y upright and the centre 10 units down -z.
    const float none[4] = {1, 0, 0, 0};
    oglLookAt(out, eye, centre, up, none);
    EXPECT_NEAR(out[5], 1, 1e-6);
    EXPECT_NEAR(out[14], -10, 1e-5);

    float cam[16];
    translation(cam, 7, 8, 9);
    oglSetCameraMatrix(cam);
    oglLockCameraMatrix(1);
    oglSetCameraMatrix(kIdentity);
    oglLockCameraMatrix(0);
    // The identity set under the lock is dropped, not kept for later: after unlocking, the offset
    // of 8 is still there.
    EXPECT_FLOAT_EQ(oglGetCameraMatrix()[13], 8);
    oglSetCameraViewMatrix(cam);
    EXPECT_FLOAT_EQ(oglGetCameraViewMatrix()[14], 9);
}

} // namespace
