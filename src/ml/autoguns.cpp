#include "ml/autoguns.h"

void trnUpdateAutoGuns() {}
void trnReportRemainingAutoGuns() {}
