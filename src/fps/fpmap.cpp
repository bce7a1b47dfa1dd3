#include "fps/fpmap.h"

#include "fps/fps.h"

namespace {
bool g_open;
}

// The open map takes the keys: the soldier stops steering (a held forward becomes autorun) until
// it closes.
void fpSetMapOpen(bool open)
{
    if (open == g_open)
        return;
    g_open = open;
    fpFPSSuspendInput(open);
}
bool fpMapOpen() { return g_open; }
