#pragma once
// Infantry first-person system. Main thread only.

// The first-person system's per-frame step.
void fpsPerFrame();

int fpFPSControlInput(float value, int code, int inputKind);

// True while the first-person trooper swims.
bool fpFPSIsSwimming();
void fpFPSSetSwimming(bool swimming);
