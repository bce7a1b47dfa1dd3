#include "app/gmlp.h"

uint32_t gmlpFrameTime;
uint32_t gmlpPrevFrameTime;

int gmlpMain() { return 1; }
