#include "net/carrierplace.h"

#include "veh/veh.h"

// No message of the game server carries a place request or its answer, so the client answers it
// as the server would have to: a place is granted while its carrier is listed and no listed
// vehicle already rides the carrier there. The rider's state updates then tell the server.
bool commRequestCarrierPlace(int32_t carrierId, int place)
{
    if (carrierId == 0 || place < 0 || !vehFindById(carrierId))
        return false;
    for (const Vehicle* v = vehGetFirstVehicle(); v; v = v->next)
        if (v->carrierId == carrierId && v->carrierPosition == uint32_t(place))
            return false;
    return true;
}
