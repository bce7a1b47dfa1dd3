#pragma once
// View frustum. Main thread only.

// Builds the frustum planes for the frame.
void frustumBuildPlanes();
