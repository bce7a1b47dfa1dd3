#include "input/dip.h"

// No device system yet: there is nothing to acquire.
bool dipHasDirectInput() { return false; }
void dipAcquireAll() {}
void dipUnacquireAll() {}
