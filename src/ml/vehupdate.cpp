#include "ml/vehupdate.h"

void vehupdateSendDamageReports(int) {}
