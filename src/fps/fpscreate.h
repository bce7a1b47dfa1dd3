#pragma once
// Creation and release of the own soldier's first-person unit record.
#include "fps/fpsunit.h"
