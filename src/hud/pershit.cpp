// What the player feels of a hit report on the own vehicle: the thumps of its hits.
#include "hud/pershit.h"

#include "core/dbg.h"
#include "hud/persview.h"
#include "net/netjournal.h"
#include "world/ob.h"

void persHitFeedback(OBJECT* node, int hits, double damage)
{
    const char* name = node ? node->name : "";
    netJournal("persHitFeedback %s %d %.1f", name, hits, damage);
    dbgMessage(DBG_VEHICLE, 2, "Hit feedback on %s: %d hits, %.0f J", name, hits, damage);
    // The damage is the strength the hit sounds scale against the type's reference.
    persQueueHitSounds(node, hits, float(damage));
}
