#pragma once
// Infantry first-person system. Main thread only.

// The first-person system's per-frame step.
void fpsPerFrame();
