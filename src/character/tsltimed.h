#pragma once
// Skeletal models shown for a time: corpses made from a model file. Main thread only.

// Places the model at a world position with the render-frame matrix (16 floats) for ms
// milliseconds (-1 for ever); flag is the material (-1 the default).
void tslSpawnTimedModel(const char* path, const double position[3], const float rotation[16], int ms, int flag);
