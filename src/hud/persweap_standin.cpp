// stand-in: the player view's head-shake script event and ear ringing replace these.
#include "hud/persweap.h"

#include "net/netjournal.h"
#include "veh/fmammo.h"
#include "weap/weapammo.h"

void persHeadShake(const char* event) { netJournal("persHeadShake %s", event ? event : ""); }

void persEarRinging(const weapAmmo* ammo)
{
    if (ammo)
        netJournal("persEarRinging %u %.0f at %.2f %.2f %.2f", ammo->id, ammo->type ? double(ammo->type->explosive) : 0.0,
                   ammo->position[0], ammo->position[1], ammo->position[2]);
}
