#include "world/tod.h"

namespace {
int g_seconds = 43200;
}

void todAdvance() {}
void todGetTime(int* seconds) { *seconds = g_seconds; }
void todSetTime(int seconds) { g_seconds = ((seconds % 86400) + 86400) % 86400; }
