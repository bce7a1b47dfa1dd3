#pragma once
// The airfoil list and engine types a vehicle file names, and the component details they give.
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"
