#include "vegetation/grass.h"

void grassCreate() {}
void grassKill() {}
void grassUpdate() {}
