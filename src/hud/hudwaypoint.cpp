/*
 * Keeps the HUD's waypoints and death markers in two plain lists of one manager shared by the
 * whole program. The two AddObject overloads, RemoveWaypoint and DeleteAll change the lists first
 * and then write a journal line. Entries are copies, so a caller's object may go once it has been
 * added.
 */
#include "hud/hudwaypoint.h"

#include "net/chatrec.h"
#include "net/netjournal.h"

HUDWaypoint::HUDWaypoint(const Waypoint& waypoint, const char* n, float s) : id(waypoint.id), x(waypoint.x), y(waypoint.y), name(n), scale(s) {}

HUDWaypoint HUDLeaderWaypoint(const Vehicle*)
{
    Waypoint none;
    return HUDWaypoint(none, "leader", 1.5f);
}

PersHUDManager* PersHUDManager::Instance()
{
    static PersHUDManager manager;
    return &manager;
}

void PersHUDManager::AddObject(const HUDWaypoint& object)
{
    objects.push_back(object);
    netJournal("PersHUDManager::AddObject %s %llu %.1f", object.name.c_str(), (unsigned long long)object.id,
               double(object.scale));
}

HUDDeath::HUDDeath(const double p[3], uint64_t c, Colour k) : position{p[0], p[1], p[2]}, callsign(c), colour(k) {}

void PersHUDManager::AddObject(const HUDDeath& marker)
{
    deaths.push_back(marker);
    netJournal("PersHUDManager::AddObject death %llu %d", (unsigned long long)marker.callsign, int(marker.colour));
}

void PersHUDManager::RemoveWaypoint(uint64_t id, bool target)
{
    // With target set the id takes no part in the match and is only journalled. The loop must end
    // after the erase, which invalidates the iterator; a second match stays listed.
    for (auto it = objects.begin(); it != objects.end(); ++it) {
        if (target ? it->name == "target" : it->id == id) {
            objects.erase(it);
            break;
        }
    }
    // Written even when nothing matched.
    netJournal("PersHUDManager::RemoveWaypoint %llu %d", (unsigned long long)id, int(target));
}

void PersHUDManager::DeleteAll()
{
    objects.clear();
    deaths.clear();
    netJournal("PersHUDManager::DeleteAll");
}

void PersHUDManager::Update() { netJournal("PersHUDManager::Update"); }
