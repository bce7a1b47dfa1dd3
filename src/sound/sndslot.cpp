#include "sound/sndslot.h"

void sndSlotRemoveObject(OBJECT*) {}
