#pragma once
// What the simplified controls use of the player view beyond pers.h: the camera hook, the vehicle
// view and external view selection, the instrument table and the placement of a reticle
// indicator. Main thread only.

namespace Trel {
class View;
}

// A camera hook gets (eye, target) in the render frame, or no outputs; true when it set them.
using PersCameraHook = bool (*)(float* eye, float* target);
// Installs the hook the external camera calls each frame (null removes it).
void persSetCameraHook(PersCameraHook hook);
PersCameraHook persGetCameraHook();
// Kind 1: instrument view number, 2: gunsight view number, else the plain internal view.
void persSelectVehicleView(int kind, int number);
void persSetExternalView();
// Row 0 to 181 of the own vehicle's instrument table (62 the gear indicator, negative in reverse;
// 72 the engine revolutions) into out: 0; 1 for a row outside the table.
int persGetInstrumentValue(float* out, int row, int column);
// Puts a reticle indicator at the window centre, or anchors it at a world point each frame.
void ezPlaceTargetView(Trel::View* view, bool atCentre, const double* worldPoint);
