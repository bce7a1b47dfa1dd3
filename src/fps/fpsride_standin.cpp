// stand-in: the soldier's surroundings (riding, resupply, the object underfoot), the third-person
// key and pending actions of the firing step, and the soldier sounds replace these least forms.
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
int32_t fpFPSUpdateTrooperKey(int32_t key) { return key; }
void fpFPSClearPendingAction() {}
void fpFPSPlaySound(const char*) {}
