#pragma once
// Shared by the marker update and the marker drawing.
#include <cstdint>

// Ring texture, icon sets and (core path) the icon material.
void wmLoadResources();
void wmFreeResources();
