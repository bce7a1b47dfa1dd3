#include "net/sto.h"

void stoRemoveAll() {}
