#pragma once
// Shader start-up and shutdown of the session. Main thread only, GL context current.

// Prepares the shader state of the GL path, reads its shader definition file and links every
// program it names. False when the file can't be read (start-up goes on without programs).
bool oglLoadShaders();
// Frees every program and shader, the shared uniforms, the uniform blocks and buffer textures.
void oglKillShaders();
