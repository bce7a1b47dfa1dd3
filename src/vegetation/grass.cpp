#include "vegetation/grass.h"

void grassCreate() {}
void grassKill() {}
void grassUpdate() {}
void grassRecreate()
{
    grassKill();
    grassCreate();
}
