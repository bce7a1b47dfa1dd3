#include "fps/fpmap.h"

namespace {
bool g_open;
}

// stand-in: the infantry first-person system's map state (what it does with it comes with it)
void fpSetMapOpen(bool open) { g_open = open; }
bool fpMapOpen() { return g_open; }
