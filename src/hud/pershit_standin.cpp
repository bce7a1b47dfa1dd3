// stand-in: the player view's hit direction and intensity indicators replace this log line
#include "hud/pershit.h"

#include "core/dbg.h"
#include "net/netjournal.h"
#include "world/ob.h"

void persHitFeedback(OBJECT* node, int hits, double damage)
{
    const char* name = node ? node->name : "";
    netJournal("persHitFeedback %s %d %.1f", name, hits, damage);
    dbgMessage(DBG_VEHICLE, 2, "Hit feedback on %s: %d hits, %.0f J", name, hits, damage);
}
