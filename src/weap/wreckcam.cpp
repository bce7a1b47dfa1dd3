// The wrecked aircraft's death camera: the wreck maker's camera, in the player view's floats.
#include "fx/visdam.h"
#include "hud/persview_deps.h"

bool weapWreckCameraUpdate(float* eye, float* target)
{
    // What the camera leaves unwritten (no own vehicle) stays as the orbit placed it.
    double camera[3] = {0, 0, 0}, look[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (eye)
            camera[i] = eye[i];
        if (target)
            look[i] = target[i];
    }
    // Null pointers set the camera up again, as the player view's first call asks.
    const bool placed = visdamDeathCamera(eye ? camera : nullptr, target ? look : nullptr);
    for (int i = 0; i < 3; ++i) {
        if (eye)
            eye[i] = float(camera[i]);
        if (target)
            target[i] = float(look[i]);
    }
    return placed;
}
