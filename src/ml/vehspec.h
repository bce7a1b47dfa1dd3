#pragma once
#include <cstdint>
// The spec id of a vehicle type name (most significant byte first as written), 0 when unknown.
uint32_t vehSpecIdByName(const char* name);
