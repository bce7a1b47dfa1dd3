// stand-in: boarding and leaving ridden vehicles and the object underfoot replace these least forms.
#include "fps/fps.h"

#include "app/gmlp.h"
#include "fps/fpsstate.h"

void fpFPSRideOrDismount() {}
bool fpFPSStandsOnSpecialObject() { return false; }
