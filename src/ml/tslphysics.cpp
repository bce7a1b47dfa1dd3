#include "ml/tslphysics.h"

void tslPhysicsKillAll() {} // stand-in: removes every tslPhysicsModel from the physics world
