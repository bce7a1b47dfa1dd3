#include "render/shader_session.h"

// No shader definitions are loaded yet: nothing to load or free.
void oglLoadShaders() {}
void oglKillShaders() {}
