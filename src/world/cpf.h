#pragma once
// CPF strategic layout files of the offline supercell build: one control point per text file, with
// its facilities, their buildings, the buildings' supply links and the links' waypoints, one line
// each ("CP", "FACILITY", "BUILDING", "LINK", "WAYPOINT"; "#" and "//" lines are comments):
//
//   CP "name" file c0 .. c10          FACILITY "name" file f0 .. f14
//   BUILDING "name" file b0 .. b13    LINK "name" l0 .. l26          WAYPOINT w0 .. w14
//
// Main thread only.
#include <cstddef>
#include <cstdint>

constexpr int CPF_NAME_SIZE = 64;     // at most 63 characters kept
constexpr int CPF_FILENAME_SIZE = 32; // at most 31

struct CpfWaypoint {
    CpfWaypoint* next;
    int32_t v[15];
};
struct CpfLink {
    CpfLink* next;
    CpfWaypoint* waypoints;
    char name[CPF_NAME_SIZE];
    int32_t v[27];
};
struct CpfBuilding {
    CpfBuilding* next;
    CpfLink* links;
    char name[CPF_NAME_SIZE];
    char filename[CPF_FILENAME_SIZE];
    int32_t v[14];
};
struct CpfFacility {
    CpfFacility* next;
    CpfBuilding* buildings;
    char name[CPF_NAME_SIZE];
    char filename[CPF_FILENAME_SIZE];
    int32_t v[15];
};
struct CpfCP {
    CpfCP* next; // always null
    CpfFacility* facilities;
    char name[CPF_NAME_SIZE];
    char filename[CPF_FILENAME_SIZE];
    int32_t v[11];
};

// Reads a CPF file (a path of the working folder). Each record joins the list of the last record of
// its parent kind under the current CP, in file order; a line with no such parent is skipped with a
// log line. A later CP line starts over: the earlier CP's tree is freed. A line with too few values
// keeps the values read and zeros after them (logged). Null when the file can't be opened or holds no
// CP line. The caller owns the tree and frees it with cpfFree.
CpfCP* cpfLoad(const char* path);
// The same from text in memory.
CpfCP* cpfParse(const char* text, size_t size);
void cpfFree(CpfCP* cp);
