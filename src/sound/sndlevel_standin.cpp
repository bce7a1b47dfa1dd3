// The overall and outside sound levels until the mixer applies them.
#include "hud/persview_deps.h"

namespace {
float g_overall = 1.0f, g_outside = 1.0f;
}

// stand-in: the sound mixer's levels replace these (the values are kept)
void sndSetOverallLevel(float level) { g_overall = level; }
void sndSetOutsideLevel(float level) { g_outside = level; }
float sndGetOverallLevel() { return g_overall; }
float sndGetOutsideLevel() { return g_outside; }
