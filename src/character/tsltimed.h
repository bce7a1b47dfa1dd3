#pragma once
// Skeletal models shown for a time. Until the character models are built the call leaves one
// journal line. Main thread only.

// Places the model at position with the rotation matrix (16 floats) for ms milliseconds.
void tslSpawnTimedModel(const char* path, const double position[3], const float rotation[16], int ms, int flag);
