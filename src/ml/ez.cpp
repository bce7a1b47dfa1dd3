#include "ml/ez.h"

int ezLevel = 0;
int& ezModeLevel = ezLevel;
