// stand-in: the soldier's surroundings (riding, resupply, the object underfoot) replace these
// least forms.
#include "fps/fps.h"

#include "app/gmlp.h"
#include "fps/fpsstate.h"

void fpFPSStartRiding()
{
    FPSState& s = fpFPSGetState();
    s.riding = true;
    s.ridePending = false;
    s.lastDismountTime = int(gmlpFrameTime);
}

void fpFPSStopRiding()
{
    FPSState& s = fpFPSGetState();
    s.riding = s.ridePending = false;
    s.parachuteReady = false;
    s.lastDismountTime = int(gmlpFrameTime);
}

void fpFPSRideOrDismount() {}
void fpFPSCheckResupplyZone() {}
bool fpFPSStandsOnSpecialObject() { return false; }
