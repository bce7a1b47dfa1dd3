#include "net/carrierplace.h"

#include "app/rnmain.h"

namespace {
CarrierPlaceStandIn g_answer;
}

CarrierPlaceStandIn& commCarrierPlaceStandIn() { return g_answer; }

// stand-in: the game server's place request and its answer replace the set answer online
bool commRequestCarrierPlace(int32_t carrierId, int place)
{
    ++g_answer.requests;
    g_answer.lastCarrier = carrierId;
    g_answer.lastPlace = place;
    return !rnmainOnline || g_answer.granted;
}
