#pragma once
// Shader definitions of the device. Main thread only.

// Loads the shader definitions (first step of the session start-up); result not used.
void oglLoadShaders();
// Frees the shaders (last step of the session shutdown).
void oglKillShaders();
