#pragma once
// The client's single view point and the device matrices made from it.
//
// The view-point record is rewritten by every drawn view (main view, shadow views, pass
// callbacks); readers in the same frame see the last update. All values are floats in the render
// frame (world.h). Main thread only.
#include "core/vec.h"

struct CamViewPoint {
    Vec3f eyeOffset;       // negated camera position: v + eyeOffset is v relative to the camera
    Vec3f viewAngles;      // radians about x, y and z, as the player view gives them
    Vec3f xAxis, yAxis, zAxis; // columns of the camera rotation; zAxis is the viewing direction
    Vec3f viewTranslation; // (eyeOffset . xAxis, eyeOffset . yAxis, eyeOffset . zAxis)
};

// The current view point (zero until the first update).
const CamViewPoint& camGetViewPoint();
// The current camera in the render frame: its position and right, up and viewing axes.
inline Vec3f camEyePosition()
{
    const Vec3f& o = camGetViewPoint().eyeOffset;
    return {-o.x, -o.y, -o.z};
}
inline Vec3f camRight() { return camGetViewPoint().xAxis; }
inline Vec3f camUp() { return camGetViewPoint().yAxis; }
inline Vec3f camViewAxis() { return camGetViewPoint().zAxis; }
// True when the render-frame point lies in front of the camera: (v + eyeOffset) . zAxis > 0.
bool camIsInFront(const Vec3f& v);

// m := m . Rz(a2).Ry(a1).Rx(a0) (column-vector rotations written as ordinary matrices).
float* camRotationMatrix(float* m, float a0, float a1, float a2);
// Per-view update from the player view's eye offset and angles: view-point record, frustum,
// camera matrix, view matrix (with the view effect), weapons' view offset, camera view matrix.
void camUpdateView();
// The same driven by a camera matrix m (rotation in its 3 x 3 part, view translation in row 3),
// for the shadow passes. Returns the device's result of storing the camera view matrix.
int camUpdateShadowView(const float* m);
// Puts a saved view-point record back (the shadow passes restore the camera with it); the
// device matrices are left alone.
void camSetViewPoint(const CamViewPoint& view);
// Clears the angles and eye offset, sets an identity view matrix and runs camUpdateView.
void camResetPassView();
