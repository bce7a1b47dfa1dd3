// Linked into every libFuzzer program over the game's libraries: the game log is off, since
// writing its lines for millions of inputs costs more than the readers under test.
#include "core/dbg.h"

namespace {
const bool g_quiet = (dbgSetCategories(DBG_ALL, false), true);
}
