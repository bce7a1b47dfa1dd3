#include "ml/autoguns.h"

void trnUpdateAutoGuns() {}
