#include "veh/vehstatus.h"

// stand-in: the vehicles' return-to-base check (facility in reach, speed) replaces this
int vehGetRtbStatus(uint64_t* facility)
{
    if (facility)
        *facility = 0;
    return 0;
}
