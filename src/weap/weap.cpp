#include "weap/weap.h"

void weapInit() {}
void weapKill() {}
void weapUpdate() {}
void weapDrawAmmo() {}
