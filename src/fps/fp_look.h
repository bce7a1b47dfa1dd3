#pragma once
// First-person input for the mouse-look axes while the own vehicle is infantry. Least behaviour
// until the first-person system exists: takes nothing and returns 0.

int fpFPSControlInput(float value, int code, int inputKind);
