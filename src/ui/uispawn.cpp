/*
 * Chooses the child object where a vehicle spawns, by comparing the start of the child's name with
 * the vehicle's kind and weapon class. The class numbers it compares with are resolved once from
 * reference identifiers. The search walks the children in order until one fits well enough to
 * stop, and a looser search follows when nothing was chosen offline.
 */
#include "ui/uispawn.h"

#include "app/rnmain.h"
#include "net/strat.h"
#include "veh/vehtype.h"
#include "weap/weap.h"
#include "world/trnent.h"

#include <cstring>
#include <vector>

namespace {

bool startsWith(const std::string& name, const char* prefix) { return name.compare(0, strlen(prefix), prefix) == 0; }

// The vehicle classes of the reference identifiers: the sea class, then the ground classes
// that spawn at the gun parks.
struct ReferenceClasses {
    int sea = -1;
    int ground[4] = {-1, -1, -1, -1};
};

const ReferenceClasses& referenceClasses()
{
    // Parsed on the first call and kept for the rest of the run; an identifier that did not parse
    // stays at -1.
    static const ReferenceClasses classes = [] {
        ReferenceClasses c;
        WEAPON_SPEC spec{};
        if (weapParseIdentString(&spec, "SV_sea.1"))
            c.sea = spec.wClass;
        const char* const ground[4] = {"GV_tank.1", "GV_truck.1", "GV_artillery.1", "GV_gun.1"};
        for (int i = 0; i < 4; ++i) {
            spec = WEAPON_SPEC{};
            if (weapParseIdentString(&spec, ground[i]))
                c.ground[i] = spec.wClass;
        }
        return c;
    }();
    return classes;
}

} // namespace

const StratDB::StratObject* uiFindSpawnPoint(const StratDB::StratObject* object, const VehicleType* type)
{
    if (!object)
        return nullptr;
    const ReferenceClasses& ref = referenceClasses();
    const int vehicleClass = type ? type->WeaponSpec.wClass : -1;
    // Without a type the kind is 0, which no case accepts, so only the offline search can find a
    // child.
    const int kind = type ? type->Type : 0;
    std::vector<StratDB::StratObject*> children;
    object->GetChildren(children);
    const StratDB::StratObject* choice = nullptr;
    for (const StratDB::StratObject* child : children) {
        if (!child || child->StratClass != 3 || child->StratType != 3)
            continue;
        choice = child;
        const std::string& name = child->Name;
        bool stop = false;
        switch (kind) {
        case 4: {
            if (!startsWith(name, "gv")) {
                choice = nullptr;
                break;
            }
            bool heavy = false;
            // The test for c >= 0 keeps an unresolved reference class from matching a vehicle
            // whose own class is -1.
            for (int c : ref.ground)
                heavy = heavy || (c >= 0 && c == vehicleClass);
            // A heavy vehicle passes over "gv_a" and stops at a following "gv_spawng1"; if "gv_a"
            // is the only child, the loop ends with it as the choice. Other ground vehicles stop
            // at the first "gv" name.
            stop = !heavy || startsWith(name, "gv_spawng");
            break;
        }
        case 2:
            stop = startsWith(name, "in");
            if (!stop)
                choice = nullptr;
            break;
        case 5:
            if (!startsWith(name, "sv")) {
                choice = nullptr;
                break;
            }
            // Only the sea class looks for "svz"; other ships, or all of them when the reference
            // did not parse, stop at the first "sv" name.
            stop = ref.sea < 0 || vehicleClass != ref.sea || startsWith(name, "svz");
            break;
        case 1: stop = true; break;
        default: choice = nullptr; break;
        }
        if (stop)
            break;
    }
    // There is no break, so the last matching child wins. StratType is not checked here.
    if (!choice && !rnmainOnline)
        for (const StratDB::StratObject* child : children)
            if (child && child->StratClass == 3 && trnHasObjectName(child->Name.c_str()))
                choice = child;
    return choice;
}
