#include "input/dimain.h"

bool dimainPreWindow(void*) { return true; }
