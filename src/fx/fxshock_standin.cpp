// The explosion and hit screen effects until the screen effects land.
#include "hud/persview_deps.h"

#include "net/netjournal.h"

// stand-in: the shock and hit screen effects replace these (a journal line each)
void fxStartShockEffect(float strength, int durationMs) { netJournal("fxStartShockEffect %.3f %d", double(strength), durationMs); }
void fxStartHitEffect(float strength, int durationMs) { netJournal("fxStartHitEffect %.3f %d", double(strength), durationMs); }
