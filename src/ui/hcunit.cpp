#include "ui/hcunit.h"

#include <map>
#include <memory>

namespace {
std::map<uint32_t, std::unique_ptr<HCUnit>> g_units;
std::map<std::string, HCUnit*> g_byName;
} // namespace

void hcunitRegister(HCUnit* unit)
{
    if (!unit)
        return;
    auto& slot = g_units[unit->unitID];
    if (slot) {
        auto n = g_byName.find(slot->name);
        if (n != g_byName.end() && n->second == slot.get())
            g_byName.erase(n);
        // Children keep raw parent pointers; point them at the replacement.
        for (auto& [id, u] : g_units)
            if (u && u->parent == slot.get())
                u->parent = unit;
    }
    slot.reset(unit);
    g_byName[unit->name] = unit;
    if (unit->parentId && unit->parentId != unit->unitID) {
        auto p = g_units.find(unit->parentId);
        if (p != g_units.end())
            unit->parent = p->second.get();
    }
    for (auto& [id, u] : g_units)
        if (u.get() != unit && u->parentId == unit->unitID && !u->parent)
            u->parent = unit;
}

HCUnit* HCUnit::Lookup(uint32_t unitId)
{
    auto it = g_units.find(unitId);
    return it == g_units.end() ? nullptr : it->second.get();
}

HCUnit* HCUnit::FindTrainingUnit(int country, int branch)
{
    for (auto& [id, u] : g_units)
        if (u->training && u->country == country && u->branch == branch)
            return u.get();
    return nullptr;
}

HCUnit* hcunitFindByName(const std::string& name)
{
    auto it = g_byName.find(name);
    return it == g_byName.end() ? nullptr : it->second;
}

int hcunitCount() { return int(g_units.size()); }

void hcunitClear()
{
    g_byName.clear();
    g_units.clear();
}
