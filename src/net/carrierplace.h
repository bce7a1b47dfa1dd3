#pragma once
// The game server's answer to a request for a place on a carrier (request 4): the cargo place 128
// or a ship's seat 0 to 127. Main thread only.
#include <cstdint>

// True when the place is granted to the own vehicle; offline every place is granted.
bool commRequestCarrierPlace(int32_t carrierId, int place);

// What the request answers online until the server round trip is built, and what was asked (tests).
struct CarrierPlaceStandIn {
    bool granted = true;
    int requests = 0;
    int32_t lastCarrier = 0;
    int lastPlace = -1;
};
CarrierPlaceStandIn& commCarrierPlaceStandIn();
