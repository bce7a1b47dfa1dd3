#include "sn/ivc_session.h"

#include "net/netjournal.h"

// The voice devices are applied once the voice API exists; until then the call is recorded.
void AudioSetIVCDevices() { netJournal("AudioSetIVCDevices"); }
