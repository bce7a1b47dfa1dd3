#include "self.glsl"
line
