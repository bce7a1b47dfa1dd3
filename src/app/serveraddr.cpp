#include "app/serveraddr.h"

void cmdResolveServerAddress() {}
