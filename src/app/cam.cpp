/*
 * Turns the player's eye position and angles, or a shadow pass's matrix, into one shared
 * view-point record and the matrices the device draws with. Both routes build a pure rotation and
 * a translation and hand them to publish, which fills the record first and then updates the
 * frustum, the device matrices and the weapons' offset. Readers take the record through
 * camGetViewPoint and see the last view published.
 */
#include "app/cam.h"

#include "app/pi.h"
#include "core/mat.h"
#include "hud/pers.h"
#include "render/frustum.h"
#include "weap/weap.h"

#include <cmath>

namespace {

CamViewPoint g_view = {};

float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Publishes a camera: r holds the rotation in its 3 x 3 part (row 3 and column 3 of the
// identity), c is the camera matrix, p the eye offset the view matrix is built from (null: R . t).
int publish(const float* r, const Vec3f& t, const float* c, const Vec3f* p)
{
    // Matrices are stored row by row, so an axis, being a column, takes every fourth entry.
    g_view.xAxis = {r[0], r[4], r[8]};
    g_view.yAxis = {r[1], r[5], r[9]};
    g_view.zAxis = {r[2], r[6], r[10]};
    g_view.viewTranslation = t;
    // R . t, which is the eye offset again for a rotation.
    g_view.eyeOffset = {r[0] * t.x + r[1] * t.y + r[2] * t.z, r[4] * t.x + r[5] * t.y + r[6] * t.z,
                        r[8] * t.x + r[9] * t.y + r[10] * t.z};
    frustumUpdate(0);
    piSetCameraMatrix(c);

    float e[16], v[16];
    persGetViewEffectMatrix(e);
    // The main view passes its exact eye offset; the shadow views have none and use the one
    // recovered from t.
    const Vec3f& eye = p ? *p : g_view.eyeOffset;
    matTranslation4x4f(v, eye.x, eye.y, eye.z);
    // The effect goes between translation and rotation: v = T(eye) . effect . r. Swapping the two
    // products would apply the effect in another frame.
    matPostMult4x4f(v, e);
    matPostMult4x4f(v, r);
    piSetViewMatrix(v);
    weapSetViewOffset(g_view.eyeOffset);
    return piSetCameraViewMatrix(v);
}

} // namespace

const CamViewPoint& camGetViewPoint() { return g_view; }

void camSetViewPoint(const CamViewPoint& view) { g_view = view; }

bool camIsInFront(const Vec3f& v)
{
    // With the camera at x = 10 looking along +x, eyeOffset.x is -10: a point at x = 12 gives 2
    // and is in front, while the eye's own position gives 0 and isn't.
    const Vec3f rel = {v.x + g_view.eyeOffset.x, v.y + g_view.eyeOffset.y, v.z + g_view.eyeOffset.z};
    return dot(rel, g_view.zAxis) > 0.0f;
}

float* camRotationMatrix(float* m, float a0, float a1, float a2)
{
    const float c0 = std::cos(a0), s0 = std::sin(a0);
    const float c1 = std::cos(a1), s1 = std::sin(a1);
    const float c2 = std::cos(a2), s2 = std::sin(a2);
    float q[16];
    matSet4x4f(q, c2 * c1, c2 * s1 * s0 - s2 * c0, c2 * s1 * c0 + s2 * s0, 0.0f, //
               s2 * c1, s2 * s1 * s0 + c2 * c0, s2 * s1 * c0 - c2 * s0, 0.0f,    //
               -s1, c1 * s0, c1 * c0, 0.0f,                                      //
               0.0f, 0.0f, 0.0f, 1.0f);
    return matPostMult4x4f(m, q);
}

void camUpdateView()
{
    Vec3f p, a;
    persGetEyePosition(&p, &a);

    float r[16];
    matIdentity4x4f(r);
    camRotationMatrix(r, a.x, a.y, a.z);
    g_view.viewAngles = a;
    // p times r as a row vector, which is p's dot product with each axis. R . t in publish undoes
    // this and gives p back.
    const Vec3f t = {p.x * r[0] + p.y * r[4] + p.z * r[8], p.x * r[1] + p.y * r[5] + p.z * r[9],
                     p.x * r[2] + p.y * r[6] + p.z * r[10]};
    float c[16];
    matIdentity4x4f(c);
    for (int i = 0; i < 12; ++i)
        c[i] = r[i];
    matSetTranslationPtf(c, t);
    publish(r, t, c, &p);
}

int camUpdateShadowView(const float* m)
{
    float r[16];
    matIdentity4x4f(r);
    // The 3 x 3 part alone is copied: m's translation in row 3 would otherwise enter the view
    // matrix a second time through r.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r[4 * row + col] = m[4 * row + col];
    const Vec3f t = {m[12], m[13], m[14]};
    return publish(r, t, m, nullptr);
}

void camResetPassView()
{
    // These zeros and the identity last just until camUpdateView, which writes the angles, offset
    // and view matrix anew from the player view.
    g_view.viewAngles = {0.0f, 0.0f, 0.0f};
    g_view.eyeOffset = {0.0f, 0.0f, 0.0f};
    float identity[16];
    piSetViewMatrix(matIdentity4x4f(identity));
    camUpdateView();
}
