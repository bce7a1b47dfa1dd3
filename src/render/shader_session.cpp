#include "render/shader_session.h"

// Replaced by the device's own once it loads shader definitions.
__attribute__((weak)) void oglLoadShaders() {}
__attribute__((weak)) void oglKillShaders() {}
