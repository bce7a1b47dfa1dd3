#pragma once
// A scripted camera for the terrain: with the setting VY7_TERRAIN_CAMERA ("x,y,frames ..."), the
// grid and loader see a camera that flies from point to point, each leg taking its frame count
// (the first point's count is how long it is held). With VY7_TERRAIN_EYE ("height") the view
// follows the path too, from that height above the ground plane looking straight down; with
// "height,tilt,turn" (degrees) the view leans tilt from straight down about the camera's x axis,
// turned about the vertical (the view axis is (sin turn sin tilt, -cos turn sin tilt, cos tilt) in
// the render frame). Main thread only.

// Reads the setting; installs the camera when it names at least one point. 1 when installed.
int trnCameraPathInit();
// One frame along the path (logs "Terrain camera path finished" on reaching its end).
void trnCameraPathStep();
void trnCameraPathKill();
// Parses a path; the number of points, 0 when the text holds none. Points beyond max are dropped.
// `whole` (may be null): set to whether every point of the text was read.
struct TrnCameraPoint {
    float x, y;
    int frames;
};
int trnCameraPathParse(const char* text, TrnCameraPoint* out, int max, bool* whole = nullptr);
