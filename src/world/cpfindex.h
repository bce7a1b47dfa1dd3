#pragma once
// The index of the loaded CPF layouts: every record of every indexed file findable by its
// identifier triple (supercell x, supercell y, id). The build's strat merge reads the five maps.
// A record that a later one with an equal key displaces stays allocated (links and waypoints may
// still point at their buildings) until cpfClearIndex frees every loaded tree. Main thread only.
#include "world/cpf.h"

#include <map>
#include <tuple>

struct CpfKey {
    int32_t x, y, id;
    bool operator<(const CpfKey& o) const { return std::tie(x, y, id) < std::tie(o.x, o.y, o.id); }
};
// A link or waypoint with the building under which its link stands in its file.
template <class T>
struct CpfOwned {
    const T* record;
    const CpfBuilding* building;
    const CpfLink* link; // the waypoint's own link; null for links
};

struct CpfIndex {
    std::map<CpfKey, const CpfCP*> cps;
    std::map<CpfKey, const CpfFacility*> facilities;
    std::map<CpfKey, const CpfBuilding*> buildings;
    std::map<CpfKey, CpfOwned<CpfLink>> links;
    std::map<CpfKey, CpfOwned<CpfWaypoint>> waypoints;
};
const CpfIndex& cpfIndex();

// Loads the layout at path (cpfLoad) and indexes its records. False, with nothing indexed, when the
// file gave no layout.
bool cpfIndexLayout(const char* path);
// Frees every loaded layout and empties the maps.
void cpfClearIndex();

// The build's names for the same index.
bool cpfStageFile(const char* path);
void cpfClearStaging();
