#pragma once
// The view selection the simplified controls ask of the player view. Main thread only.

using PersCameraCallback = void (*)(float* eye, float* angles);
// The camera callback of the external view (null: none).
void persSetCameraCallback(PersCameraCallback callback);
PersCameraCallback persGetCameraCallback();
// View kind 0 .. 2 with its view point index; (0, 0) is the normal view.
void persSelectViewPoint(int kind, int index);
// The external-view key (pressed 1 turns it on).
void persSetExternalView(int pressed);
