/*
 * Loads CPF layouts and files their records into five maps by key, while g_trees keeps each loaded
 * tree for the final release. The maps hold plain pointers into those trees, so a tree must
 * outlive its entries.
 */
#include "world/cpfindex.h"

#include <vector>

namespace {

CpfIndex g_index;
std::vector<CpfCP*> g_trees; // every loaded layout, freed together

} // namespace

const CpfIndex& cpfIndex()
{
    return g_index;
}

bool cpfIndexLayout(const char* path)
{
    CpfCP* cp = cpfLoad(path);
    if (!cp)
        return false;
    g_trees.push_back(cp);
    g_index.cps[{cp->v[3], cp->v[4], cp->v[5]}] = cp;
    for (const CpfFacility* f = cp->facilities; f; f = f->next) {
        g_index.facilities[{f->v[3], f->v[4], f->v[5]}] = f;
        for (const CpfBuilding* b = f->buildings; b; b = b->next) {
            g_index.buildings[{b->v[3], b->v[4], b->v[5]}] = b;
            for (const CpfLink* k = b->links; k; k = k->next) {
                g_index.links[{k->v[0], k->v[1], k->v[2]}] = {k, b, nullptr};
                for (const CpfWaypoint* w = k->waypoints; w; w = w->next)
                    g_index.waypoints[{w->v[2], w->v[3], w->v[4]}] = {w, b, k};
            }
        }
    }
    return true;
}

void cpfClearIndex()
{
    // The maps are emptied before the trees are freed, so no entry is left pointing at a freed
    // record.
    g_index = CpfIndex{};
    for (CpfCP* cp : g_trees)
        cpfFree(cp);
    g_trees.clear();
}

bool cpfStageFile(const char* path)
{
    return cpfIndexLayout(path);
}

void cpfClearStaging()
{
    cpfClearIndex();
}
