#pragma once
// Vegetation. Main thread only.

// Vegetation start-up step.
void vegInit();
