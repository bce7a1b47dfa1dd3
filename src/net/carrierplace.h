#pragma once
// The answer to a request for a place on a carrier (request 4): the cargo place 128 or a ship's
// seat 0 to 127. Main thread only.
#include <cstdint>

// True when the place is granted to the own vehicle: the carrier is listed and nobody rides it
// at that place.
bool commRequestCarrierPlace(int32_t carrierId, int place);
