// stand-in: the vehicle states' damage parts replace these; until then a part keeps its state
// and each change is a journal line.
#include "fx/visdam.h"

#include "net/netjournal.h"

#include <map>
#include <string>
#include <utility>

namespace {
std::map<std::pair<const Vehicle*, std::string>, int>& parts()
{
    static std::map<std::pair<const Vehicle*, std::string>, int> m;
    return m;
}
} // namespace

void visdamSetPartStateByName(Vehicle* vehicle, const char* part, int on)
{
    if (!vehicle || !part)
        return;
    int& state = parts()[{vehicle, part}];
    if (state != on)
        netJournal("visdamSetPartStateByName %s %d", part, on);
    state = on;
}

int visdamPartState(const Vehicle* vehicle, const char* part)
{
    if (!vehicle || !part)
        return 0;
    auto it = parts().find({vehicle, part});
    return it == parts().end() ? 0 : it->second;
}

bool visdamEffectsOn() { return true; }

namespace {
// The sound rows' switches share the part map under names no model part has.
void setRowSounds(Vehicle* vehicle, const char* row, const char* line, int on)
{
    if (!vehicle)
        return;
    int& state = parts()[{vehicle, row}];
    if (state != on)
        netJournal(line, on);
    state = on;
}
} // namespace

void visdamSetMovingSounds(Vehicle* vehicle, int on)
{
    setRowSounds(vehicle, " moving sounds", "visdamSetMovingSounds %d", on);
}

void visdamSetBrakingSounds(Vehicle* vehicle, int on)
{
    setRowSounds(vehicle, " braking sounds", "visdamSetBrakingSounds %d", on);
}

// stand-in: the wrecks' visible damage replaces this (the hulk sinks; one journal line).
void visdamHulkSink(int32_t id, uint32_t ms, double rate) { netJournal("visdamHulkSink %d %u %.8f", id, ms, rate); }
