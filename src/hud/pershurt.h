#pragma once
// Whether the player is too badly hurt to open the in-game map: the crew conditions answer.
#include "hud/perscrew.h"
