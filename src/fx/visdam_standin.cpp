// Switches of visible damage that the own vehicle's simulation calls.
#include "fx/visdam.h"

#include "net/netjournal.h"
#include "veh/veh.h"

#include <map>
#include <utility>

bool visdamEffectsOn() { return true; }

namespace {
// The own vehicle's damage sounds switch its row's rolling and brake sounds; each change of a
// switch is a journal line as well.
void noteSwitch(Vehicle* vehicle, int which, const char* line, int on)
{
    static std::map<std::pair<const Vehicle*, int>, int> last;
    int& state = last[{vehicle, which}];
    if (state != on)
        netJournal(line, on);
    state = on;
}
} // namespace

void visdamSetMovingSounds(Vehicle* vehicle, int on)
{
    if (!vehicle)
        return;
    noteSwitch(vehicle, 0, "visdamSetMovingSounds %d", on);
    visdamTrackSounds(vehicle->visDamageId, on);
}

void visdamSetBrakingSounds(Vehicle* vehicle, int on)
{
    if (!vehicle)
        return;
    noteSwitch(vehicle, 1, "visdamSetBrakingSounds %d", on);
    visdamBrakeSounds(vehicle->visDamageId, on);
}

