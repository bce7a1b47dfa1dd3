#include "phys/fptpsragdoll.h"

void fpTPSRagdollPoolInit() {}

FpTpsRagdollStandIn& fpTpsRagdollStandIn()
{
    static FpTpsRagdollStandIn s;
    return s;
}

void fpTPSStartRagdoll(tslAnimTrooper*, int, int, bool keepPose)
{
    ++fpTpsRagdollStandIn().started;
    fpTpsRagdollStandIn().keepPose = keepPose;
}

void fpTPSFreeRagdolls() { ++fpTpsRagdollStandIn().freed; }
