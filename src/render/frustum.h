#pragma once
// View frustum. Main thread only.

// Builds the frustum planes for the frame.
void frustumBuildPlanes();

void frustumUpdate(int flag);
int frustumUpdateCount();
