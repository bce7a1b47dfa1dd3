#pragma once
// Trees. Main thread only.

// Per-frame lookup of the tree shaders.
void sptInitShaders();
