#include "character/tslanim.h"

void tslAnimUpdateTroopers() {}
