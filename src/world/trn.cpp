#include "world/trn.h"


void trnmainUpdate() {}
void trnRender() {}
