#include "ml/ez.h"

// stand-in: the simplified controls read this level once they are built.
int ezLevel = 0;
