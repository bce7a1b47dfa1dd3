// World, view, projection and texture matrices, viewport, projections and clears.
#include "render/ogl_local.h"

#include "core/dbg.h"
#include "render/frustum.h"

#include <GL/glu.h>

#include <cmath>
#include <cstring>

namespace {

constexpr int kTextureMatrices = 8;
constexpr float kMaxHorizontalFov = 2.4434612f; // 140 degrees
constexpr float kPi = 3.1415927f;
// Far distance built into the perspective matrix; the caller's far plane is only recorded in the
// display settings.
constexpr float kFixedFar = 100000.0f;

float g_projection[16];
float g_world[16];
float g_view[16];
float g_modelView[16];
float g_texture[kTextureMatrices][16];
float g_camera[16];
float g_cameraView[16];
float g_reflectedView[16];
// Non-zero makes the matching setter ignore new matrices without telling the caller.
int g_lockView, g_lockProjection, g_lockCamera, g_lockCameraView;
// Last matrix mode known to be set in GL. Code that calls glMatrixMode directly must update it, or
// oglSetMatrixMode will skip a switch that is needed.
GLenum g_matrixMode;
// Client area as x, y, width, height, written by oglResizeClientArea only.
int g_viewport[4];
float g_depthNear, g_depthFar = 1.0f;
float g_fovDegrees;
// In radians, after fitting to the window and capping, while g_fovDegrees keeps the caller's value
// in degrees.
float g_horizontalFov;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Exact comparison without tolerance, so the smallest change is passed on; a matrix holding NaN
// never counts as the same.
bool sameMatrix(const float* a, const float* b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// glLoadMatrixf writes to whichever matrix is current, so the legacy path relies on the mode being
// GL_MODELVIEW here. That is why code that switches the mode puts it back.
void loadModelView()
{
    if (oglIsLegacyProfile())
        glLoadMatrixf(g_modelView);
    else
        oglUploadMatrixBlock(g_modelView);
}

GLenum currentGlMatrixMode()
{
    // A failed query leaves the variable untouched, so the preset value becomes the answer.
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return GLenum(mode);
}

// General 4 x 4 inverse by cofactors; false for a singular matrix.
bool invert(const float* m, float* out)
{
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row of m times the first column of the unscaled inverse is the determinant, so
    // cofactors already computed are enough.
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0)
        return false;
    // Written only after all of m has been read, so out may be the same array; for a singular
    // matrix out is left unchanged.
    for (int i = 0; i < 16; ++i)
        out[i] = float(inv[i] / det);
    return true;
}

} // namespace

// Element i, j is row i of a times column j of b, with rows stored one after another. Points are
// row vectors, so a is applied before b. In memory this is the layout GL expects, with translation
// in elements 12 to 14.
void oglMultiplyMatrix(float* out, const float* a, const float* b)
{
    // Built in a temporary, so out may be a or b.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    memcpy(out, r, sizeof r);
}

void oglCopyMatrix(float* dst, const float* src) { memmove(dst, src, 16 * sizeof(float)); }

void oglSetWorldMatrix(const float* m)
{
    if (!m || sameMatrix(m, g_world))
        return;
    // World first, then view. The product uses the stored view, so world and view can be set in
    // either order.
    oglMultiplyMatrix(g_modelView, m, g_view);
    oglCopyMatrix(g_world, m);
    loadModelView();
}

void oglSetViewMatrix(const float* m)
{
    if (!m || g_lockView || sameMatrix(m, g_view))
        return;
    oglMultiplyMatrix(g_modelView, g_world, m);
    oglCopyMatrix(g_view, m);
    loadModelView();
}

void oglSetProjectionMatrix(const float* m)
{
    if (!m || g_lockProjection || sameMatrix(m, g_projection))
        return;
    oglCopyMatrix(g_projection, m);
    if (oglIsLegacyProfile()) {
        // The previous mode is restored because later modelview loads go to the current matrix.
        GLenum previous = g_matrixMode;
        oglSetMatrixMode(GL_PROJECTION);
        glLoadMatrixf(g_projection);
        oglSetMatrixMode(previous);
    } else {
        oglUploadProjectionBlock(g_projection);
    }
}

void oglSetTextureMatrix(const float* m)
{
    int unit = oglGetActiveTextureUnit();
    // Units past the eight stored matrices are ignored.
    if (!m || unit >= kTextureMatrices)
        return;
    if (oglIsLegacyProfile()) {
        if (sameMatrix(m, g_texture[unit]))
            return;
        oglCopyMatrix(g_texture[unit], m);
        oglSetMatrixMode(GL_TEXTURE);
        glLoadMatrixf(g_texture[unit]);
        // Goes back to GL_MODELVIEW, not to the mode found on entry.
        oglSetMatrixMode(GL_MODELVIEW);
    } else {
        // This path uploads even an unchanged matrix; only the legacy path compares first.
        oglCopyMatrix(g_texture[unit], m);
        oglUploadTextureMatrix(unit, m);
    }
}

const float* oglGetWorldMatrix() { return g_world; }
const float* oglGetViewMatrix() { return g_view; }
const float* oglGetProjectionMatrix() { return g_projection; }
const float* oglGetModelViewMatrix() { return g_modelView; }
const float* oglGetTextureMatrix(int unit) { return unit >= 0 && unit < kTextureMatrices ? g_texture[unit] : nullptr; }
const float* oglGetCameraMatrix() { return g_camera; }
const float* oglGetCameraViewMatrix() { return g_cameraView; }
const float* oglGetReflectedViewMatrix() { return g_reflectedView; }

void oglSetCameraMatrix(const float* m)
{
    if (m && !g_lockCamera)
        oglCopyMatrix(g_camera, m);
}

void oglSetCameraViewMatrix(const float* m)
{
    if (m && !g_lockCameraView)
        oglCopyMatrix(g_cameraView, m);
}

void oglLockViewMatrix(int lock) { g_lockView = lock; }
void oglLockProjectionMatrix(int lock) { g_lockProjection = lock; }
void oglLockCameraMatrix(int lock) { g_lockCamera = lock; }
void oglLockCameraViewMatrix(int lock) { g_lockCameraView = lock; }

void oglSetMatrixMode(uint32_t mode)
{
    if (mode != g_matrixMode) {
        glMatrixMode(mode);
        g_matrixMode = mode;
    }
}

// Saves GL's own modelview and projection matrices; the copies kept here are not touched. Each
// call needs a matching oglPopMatrices.
void oglPushMatrices()
{
    // The mode is read from GL rather than from g_matrixMode, and the cache is set to it at the
    // end, so the two agree again even if other code changed the mode directly.
    GLenum mode = currentGlMatrixMode();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(mode);
    g_matrixMode = mode;
}

void oglPopMatrices()
{
    GLenum mode = currentGlMatrixMode();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(mode);
    g_matrixMode = mode;
}

// Maps a model-space point, as a row vector, straight to clip space.
void oglGetModelViewProjection(float* out) { oglMultiplyMatrix(out, g_modelView, g_projection); }

// Lets GL's modelview stack do the arithmetic and reads the result back into out; the push and pop
// leave the matrix in use as it was. Rotation is an axis in elements 0 to 2 and an angle in
// degrees in element 3.
void oglLookAt(float* out, const float* eye, const float* centre, const float* up, const float* rotation)
{
    GLenum previous = g_matrixMode;
    oglSetMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    if (rotation)
        glRotatef(rotation[3], rotation[0], rotation[1], rotation[2]);
    else
        glRotatef(180, 1, 0, 0);
    gluLookAt(eye[0], eye[1], eye[2], centre[0], centre[1], centre[2], up[0], up[1], up[2]);
    glGetFloatv(GL_MODELVIEW_MATRIX, out);
    glPopMatrix();
    oglSetMatrixMode(previous);
}

// Takes the horizontal field of view of a 4:3 picture and keeps the matching vertical one, so a
// wider window shows more at the sides. For 90 degrees the vertical angle is 2 * atan(1 / 1.3333),
// about 73.7; at 16:9 the horizontal one becomes about 106.3.
int oglSetPerspective(float fovDegrees, float nearPlane, float farPlane)
{
    float half = fovDegrees * kPi / 180.0f * 0.5f;
    float vertical = 2.0f * std::atan(std::tan(half) / 1.3333334f);
    int w = oglClientWidth(), h = oglClientHeight();
    float aspect = h > 0 ? float(w) / float(h) : 1.3333334f;
    float horizontal = 2.0f * std::atan(aspect * std::tan(vertical / 2.0f));
    // Past 140 degrees the horizontal angle is held and the vertical one is derived from it
    // instead. With 90 degrees asked for, that starts at an aspect of about 3.66.
    if (horizontal > kMaxHorizontalFov) {
        horizontal = kMaxHorizontalFov;
        vertical = 2.0f * std::atan(std::tan(kMaxHorizontalFov / 2.0f) / aspect);
    }
    // Moves the near plane closer as the view widens, so the near rectangle keeps the width it has
    // at 4:3. In the 16:9 example the factor is 1 / 1.3333, and a near plane of 4 becomes 3.
    nearPlane = nearPlane * std::tan(half) / std::tan(horizontal / 2.0f);
    float m[16];
    memcpy(m, kIdentity, sizeof m);
    m[0] = 1.0f / std::tan(horizontal / 2.0f);
    m[5] = 1.0f / std::tan(vertical / 2.0f);
    // With element 14 this maps the near plane to depth -1 and kFixedFar to 1. The -200000 there
    // is minus twice kFixedFar, so the two numbers must change together.
    m[10] = (nearPlane + kFixedFar) / (kFixedFar - nearPlane);
    // Makes clip w equal to eye z, so visible points have positive z.
    m[11] = 1.0f;
    m[14] = nearPlane * -200000.0f / (kFixedFar - nearPlane);
    m[15] = 0.0f;
    oglSetProjectionMatrix(m);
    g_fovDegrees = fovDegrees;
    g_horizontalFov = horizontal;
    // Records the adjusted near plane, not the caller's.
    oglDisplaySettings.nearPlane = nearPlane;
    oglDisplaySettings.farPlane = farPlane;
    // Comes last, once the projection and the display settings hold the new values.
    frustumUpdate(0);
    return 1;
}

float oglGetFieldOfView() { return g_fovDegrees; }
float oglGetHorizontalFieldOfView() { return g_horizontalFov; }

// Right comes before left and top before bottom. The members of each pair must differ, because
// their differences are divisors. Right 640, left 0, top 0, bottom 480 sends x 0 to -1 and 640 to
// 1, y 0 to 1 and 480 to -1, which puts the origin at the top left.
void oglSetOrthoProjection(float right, float left, float top, float bottom, float nearPlane, float farPlane)
{
    oglDisplaySettings.nearPlane = nearPlane;
    oglDisplaySettings.farPlane = farPlane;
    float m[16];
    memcpy(m, kIdentity, sizeof m);
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    // With element 14 this maps the near plane to 0 and the far plane to 1, unlike the -1 to 1 of
    // the perspective matrix.
    m[10] = 1.0f / (farPlane - nearPlane);
    m[12] = (right + left) / (left - right);
    m[13] = (top + bottom) / (bottom - top);
    m[14] = nearPlane / (nearPlane - farPlane);
    oglSetProjectionMatrix(m);
}

// Mirrors the world at z = height before the current view is applied: z becomes 2 * height - z, so
// 4 turns into 16 for a height of 10. The result is only stored and does not follow later view
// changes, so call this again after them.
void oglSetReflectionPlane(float height)
{
    float mirror[16];
    memcpy(mirror, kIdentity, sizeof mirror);
    mirror[10] = -1.0f;
    mirror[14] = 2.0f * height;
    oglMultiplyMatrix(g_reflectedView, mirror, g_view);
}

// Takes the point in the space of the current world matrix. Window coordinates refer to the whole
// client area and, as in GL, winY counts up from the bottom. Returns false when gluProject can't
// divide by w.
bool oglProjectPoint(double x, double y, double z, double* winX, double* winY, double* winZ)
{
    double modelView[16], projection[16];
    for (int i = 0; i < 16; ++i) {
        modelView[i] = g_modelView[i];
        projection[i] = g_projection[i];
    }
    const GLint viewport[4] = {0, 0, oglClientWidth(), oglClientHeight()};
    return gluProject(x, y, z, modelView, projection, viewport, winX, winY, winZ) == GL_TRUE;
}

// Finds the point drawn at a pixel, with y counted from the top, by reading its depth and undoing
// modelview and projection. The depth buffer must still hold the scene. The result lies in the
// space of the current world matrix.
bool oglUnprojectScreenPoint(int x, int y, double* outX, double* outY, double* outZ)
{
    float mvp[16], inverse[16];
    oglGetModelViewProjection(mvp);
    // With a zero inverse the result is 0, 0, 0; the function still returns true.
    if (!invert(mvp, inverse))
        memset(inverse, 0, sizeof inverse);
    int w = oglClientWidth(), h = oglClientHeight();
    float depth = 0;
    glReadPixels(x, h - y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Pixel and depth are scaled to -1 to 1: x = 480 in a width of 640 gives 0.5. An empty client
    // area uses the centre.
    const float p[4] = {w > 0 ? 2.0f * float(x) / float(w) - 1.0f : 0.0f,
                        h > 0 ? 2.0f * float(h - y) / float(h) - 1.0f : 0.0f, 2.0f * depth - 1.0f, 1.0f};
    float r[4];
    for (int j = 0; j < 4; ++j)
        r[j] = p[0] * inverse[j] + p[1] * inverse[4 + j] + p[2] * inverse[8 + j] + p[3] * inverse[12 + j];
    // Undoes the perspective; a w of 0 is replaced by 1 to avoid dividing by zero.
    float wDiv = r[3] != 0 ? r[3] : 1.0f;
    if (outX)
        *outX = r[0] / wDiv;
    if (outY)
        *outY = r[1] / wDiv;
    if (outZ)
        *outZ = r[2] / wDiv;
    return true;
}

int oglGetViewport(int* x, int* y, int* width, int* height, float* depthNear, float* depthFar)
{
    if (x)
        *x = g_viewport[0];
    if (y)
        *y = g_viewport[1];
    if (width)
        *width = g_viewport[2];
    if (height)
        *height = g_viewport[3];
    if (depthNear)
        *depthNear = g_depthNear;
    if (depthFar)
        *depthFar = g_depthFar;
    return 1;
}

// Changes GL only. The stored viewport stays at the client area, which is what oglRestoreViewport
// goes back to.
void oglSetViewport(int x, int y, int width, int height) { glViewport(x, y, width, height); }

void oglRestoreViewport() { glViewport(0, 0, g_viewport[2], g_viewport[3]); }

void oglResizeClientArea(int width, int height)
{
    dbgPrintf("Resizing OGL client area to (%d, %d)", width, height);
    GLenum previous = g_matrixMode;
    oglSetMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    g_viewport[0] = 0;
    g_viewport[1] = 0;
    g_viewport[2] = width;
    g_viewport[3] = height;
    glViewport(0, 0, width, height);
    g_depthNear = 0;
    g_depthFar = 1;
    glDepthRange(0, 1);
    // Reloads the stored projection over the identity set above, so a resize does not lose it.
    glLoadMatrixf(g_projection);
    oglSetMatrixMode(previous);
    glDepthRange(0, 1);
    // Leaves the mode at GL_MODELVIEW, whatever it was on entry.
    oglSetMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    oglSetRenderState(oglRENDERSTATE_CLEARCOLOR, 0xFF000000);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Flags are 1 colour, 2 depth, 4 stencil and 8 accumulation, added together: 3 clears colour and
// depth.
int oglClear(uint32_t flags)
{
    GLbitfield bits = 0;
    if (flags & 1)
        bits |= GL_COLOR_BUFFER_BIT;
    if (flags & 2)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & 4)
        bits |= GL_STENCIL_BUFFER_BIT;
    if (flags & 8)
        bits |= GL_ACCUM_BUFFER_BIT;
    glClear(bits);
    return 1;
}

void oglMatricesReset()
{
    // Asks GL for the real mode, so a context must be current.
    g_matrixMode = currentGlMatrixMode();
    // Zero rather than identity: the setters skip a matrix equal to the stored one, so an identity
    // set first would otherwise never reach GL.
    memset(g_projection, 0, sizeof g_projection);
    memset(g_world, 0, sizeof g_world);
    memset(g_view, 0, sizeof g_view);
    memset(g_texture, 0, sizeof g_texture);
    memcpy(g_modelView, kIdentity, sizeof g_modelView);
    oglDisplaySettings.nearPlane = 1.0f;
    oglDisplaySettings.farPlane = 1000000.0f;
}

// Changes the stored copy only and loads nothing into GL; the next accepted world or view matrix
// rebuilds it.
void oglSetModelViewIdentity() { memcpy(g_modelView, kIdentity, sizeof g_modelView); }

int oglViewportWidth() { return g_viewport[2]; }
int oglViewportHeight() { return g_viewport[3]; }
