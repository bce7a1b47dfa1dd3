#include "sn/ivc_session.h"

void AudioSetIVCDevices() {}
