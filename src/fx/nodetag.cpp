/*
 * Maps node tag ids to names, table rows and live float values. The constant table holds the
 * records; nodeTagBuildIndex derives from it a row number and a shortened name for each id, and
 * the lookups by id or name go through those two arrays. They build the index on first use, so no
 * call order is required of the callers. Row and id are different things: "bombbaydoor" sits in
 * row 49 with id 54 and "canopy" in row 54 with id 49. The values live in one static array that
 * the records point into, so a write through such a pointer is seen by every reader of that tag.
 */
#include "fx/nodetag.h"

#include <cstring>

namespace {

// What the valued tags' records point at; the vehicle code writes these.
float g_values[NODE_TAG_COUNT];
// The address of the value slot with this id. The number has to repeat the id of its own row, or
// two tags would share one float.
#define V(id) &g_values[id]
// For tags that carry no value; nodeTagValue hands this null on to its caller.
#define N nullptr

// name, id, value, flag1, flag2
const NodeTagRecord kRecords[NODE_TAG_COUNT] = {
    {"none", 0, N, 0, 0},
    {"gearhandle", 1, V(1), 0, 0},
    {"gearshiftx", 2, V(2), 0, 0},
    {"gearshifty", 3, V(3), 0, 0},
    {"lineargearshift", 4, V(4), 0, 0},
    {"rtrim", 5, V(5), 0, 0},
    {"etrim", 6, V(6), 0, 0},
    {"atrim", 7, V(7), 0, 0},
    {"throttle", 8, V(8), 0, 0},
    {"mixture", 9, V(9), 0, 0},
    {"rpmlever", 10, V(10), 0, 0},
    {"pitchlever", 11, V(11), 0, 0},
    {"rpmrocker", 12, V(12), 0, 0},
    {"pitchrocker", 13, V(13), 0, 0},
    {"supercharger", 14, V(14), 0, 0},
    {"flaplever", 15, V(15), 0, 0},
    {"llswitch", 16, V(16), 0, 0},
    {"brakel", 17, V(17), 0, 0},
    {"braker", 18, V(18), 0, 0},
    {"brakeb", 19, V(19), 0, 0},
    {"ttraversewheel", 20, V(20), 1, 0},
    {"televatewheel", 21, V(21), 1, 0},
    {"lefttrackclutch", 22, V(22), 0, 0},
    {"righttrackclutch", 23, V(23), 0, 0},
    {"fuelcock", 24, V(24), 0, 0},
    {"cflaps", 25, V(25), 0, 0},
    {"panellight", 26, V(26), 0, 0},
    {"auxsight", 27, V(27), 0, 0},
    {"radio", 28, V(28), 0, 0},
    {"hatchcontrol", 29, V(29), 0, 0},
    {"canopycontrol", 30, V(30), 0, 0},
    {"maintrigger", 31, V(31), 0, 0},
    {"secondtrigger", 32, V(32), 0, 0},
    {"ordtrigger", 33, V(33), 0, 0},
    {"ordselector", 34, V(34), 0, 0},
    {"divebrake", 35, N, 0, 0},
    {"autodive", 36, V(36), 0, 0},
    {"map", 37, V(37), 0, 0},
    {"starter", 38, V(38), 0, 0},
    {"laileron", 39, V(39), 0, 0},
    {"raileron", 40, V(40), 0, 0},
    {"elevator", 41, V(41), 0, 0},
    {"rudder", 42, V(42), 0, 0},
    {"propspin", 43, V(43), 0, 0},
    {"proppitch", 44, V(44), 0, 0},
    {"proppitchdial", 45, V(45), 1, 0},
    {"propeffect", 46, V(46), 0, 0},
    {"flap", 47, N, 0, 0},
    {"gear", 48, N, 0, 0},
    {"bombbaydoor", 54, N, 0, 0},
    {"body", 50, N, 0, 0},
    {"eye", 51, N, 0, 0},
    {"head", 52, N, 0, 0},
    {"hatch", 53, N, 0, 0},
    {"canopy", 49, N, 0, 0},
    {"ttraverse", 55, V(55), 1, 0},
    {"televate", 56, V(56), 0, 0},
    {"ttraversestops", 57, V(57), 0, 0},
    {"flextraverse", 58, V(58), 0, 0},
    {"flexelevate", 59, V(59), 0, 0},
    {"lslot", 60, V(60), 0, 0},
    {"rslot", 61, V(61), 0, 0},
    {"gearshift", 62, V(62), 0, 0},
    {"clutch", 63, V(63), 0, 0},
    {"asimph", 64, V(64), 1, 0},
    {"asikph", 65, V(65), 1, 0},
    {"asikts", 66, V(66), 1, 0},
    {"asimphstop", 67, V(67), 0, 0},
    {"asikphstop", 68, V(68), 0, 0},
    {"asiktsstop", 69, V(69), 0, 0},
    {"vsift", 70, V(70), 0, 0},
    {"vsim", 71, V(71), 0, 0},
    {"rpm", 72, V(72), 0, 0},
    {"proprpmsetting", 73, V(73), 0, 0},
    {"propadjust", 74, V(74), 0, 0},
    {"alt1ft", 75, V(75), 1, 0},
    {"alt10ft", 76, V(76), 1, 0},
    {"alt100ft", 77, V(77), 1, 0},
    {"alt1m", 78, V(78), 1, 0},
    {"alt10m", 79, V(79), 1, 0},
    {"aglmeters", 80, V(80), 0, 0},
    {"aglfeet", 81, V(81), 0, 0},
    {"slipdeg", 82, V(82), 0, 0},
    {"turndeg", 83, V(83), 0, 0},
    {"bankdeg", 84, V(84), 0, 0},
    {"clockhr", 85, V(85), 1, 0},
    {"clockmin", 86, V(86), 1, 0},
    {"clocksec", 87, V(87), 1, 0},
    {"oxygen", 88, V(88), 0, 0},
    {"artificialhpitch", 89, V(89), 1, 0},
    {"artificialhroll", 90, V(90), 1, 0},
    {"dgyro", 91, V(91), 1, 0},
    {"magcompass", 92, V(92), 1, 0},
    {"fuelgauge", 93, V(93), 0, 0},
    {"totalfuel", 94, V(94), 0, 0},
    {"manpresscmhg", 95, V(95), 0, 0},
    {"manpressinhg", 96, V(96), 0, 0},
    {"manpresslbs", 97, V(97), 0, 0},
    {"manpressatm", 98, V(98), 0, 0},
    {"oilpress", 99, V(99), 0, 0},
    {"oillevel", 100, V(100), 0, 0},
    {"coolpress", 101, V(101), 0, 0},
    {"engtemp", 102, V(102), 0, 0},
    {"gearlup", 103, V(103), 0, 0},
    {"gearrup", 104, V(104), 0, 0},
    {"gearcup", 105, V(105), 0, 0},
    {"gearldown", 106, V(106), 0, 0},
    {"gearrdown", 107, V(107), 0, 0},
    {"gearcdown", 108, V(108), 0, 0},
    {"gearlmov", 109, V(109), 0, 0},
    {"gearrmov", 110, V(110), 0, 0},
    {"gearcmov", 111, V(111), 0, 0},
    {"ammocounter", 112, V(112), 0, 0},
    {"totalammo", 113, V(113), 0, 0},
    {"bspeed", 114, V(114), 0, 0},
    {"balt", 115, V(115), 0, 0},
    {"bmpivot", 116, N, 0, 0},
    {"bbacksight", 117, N, 0, 0},
    {"bforesight", 118, N, 0, 0},
    {"iklink1", 119, N, 0, 0},
    {"iklink2", 120, N, 0, 0},
    {"iklink3", 121, N, 0, 0},
    {"ikchainend", 122, N, 0, 0},
    {"ik", 123, N, 0, 0},
    {"wcontact", 124, N, 0, 0},
    {"wrotate", 125, V(125), 0, 0},
    {"wstrut", 126, V(126), 0, 0},
    {"wbogie", 127, V(127), 0, 0},
    {"wcastor", 128, V(128), 1, 0},
    {"wsteer", 129, V(129), 0, 0},
    {"recoil", 130, N, 0, 0},
    {"mount", 131, N, 0, 0},
    {"connect", 132, N, 0, 0},
    {"firepoint", 133, N, 0, 0},
    {"crap", 134, N, 0, 0},
    {"hitchlight", 135, N, 0, 0},
    {"hitchmedium", 136, N, 0, 0},
    {"hitchheavy", 137, N, 0, 0},
    {"fpsseat", 138, N, 0, 0},
    {"pointcollide", 139, N, 0, 0},
    {"viewpoint", 140, N, 0, 0},
    {"spawn", 141, N, 0, 0},
    {"ailocate", 142, N, 0, 0},
    {"aielevate", 143, N, 0, 0},
    {"aitraverse", 144, N, 0, 0},
    {"aiview", 145, N, 0, 0},
    {"aifire", 146, N, 0, 0},
    {"demovar", 147, V(147), 0, 0},
    {"ttraverseconverge1_", 148, V(148), 1, 0},
    {"ttraverseconverge2_", 149, V(149), 1, 0},
    {"ttraverseconverge3_", 150, V(150), 1, 0},
    {"ttraverseconverge4_", 151, V(151), 1, 0},
    {"ttraverseconverge5_", 152, V(152), 1, 0},
    {"ttraverseconverge6_", 153, V(153), 1, 0},
    {"ttraverseconverge7_", 154, V(154), 1, 0},
    {"ttraverseconverge8_", 155, V(155), 1, 0},
    {"ttraverseconverge9_", 156, V(156), 1, 0},
    {"ttraverseconverge10_", 157, V(157), 1, 0},
    {"ttraverseconverge11_", 158, V(158), 1, 0},
    {"ttraverseconverge12_", 159, V(159), 1, 0},
    {"ttraverseconverge13_", 160, V(160), 1, 0},
    {"ttraverseconverge14_", 161, V(161), 1, 0},
    {"ttraverseconverge15_", 162, V(162), 1, 0},
    {"ttraverseconverge16_", 163, V(163), 1, 0},
    {"televateconverge1_", 164, V(164), 1, 0},
    {"televateconverge2_", 165, V(165), 1, 0},
    {"televateconverge3_", 166, V(166), 1, 0},
    {"televateconverge4_", 167, V(167), 1, 0},
    {"televateconverge5_", 168, V(168), 1, 0},
    {"televateconverge6_", 169, V(169), 1, 0},
    {"televateconverge7_", 170, V(170), 1, 0},
    {"televateconverge8_", 171, V(171), 1, 0},
    {"televateconverge9_", 172, V(172), 1, 0},
    {"televateconverge10_", 173, V(173), 1, 0},
    {"televateconverge11_", 174, V(174), 1, 0},
    {"televateconverge12_", 175, V(175), 1, 0},
    {"televateconverge13_", 176, V(176), 1, 0},
    {"televateconverge14_", 177, V(177), 1, 0},
    {"televateconverge15_", 178, V(178), 1, 0},
    {"televateconverge16_", 179, V(179), 1, 0},
    {"hoist", 180, N, 0, 0},
    {"vehseat", 181, N, 0, 0},
};
#undef V
#undef N

// Row in kRecords for each id; valid once g_built is set.
int32_t g_recordById[NODE_TAG_COUNT];
// Names by id, not by row, each cut to fit its slot.
char g_names[NODE_TAG_COUNT][NODE_TAG_NAME_LEN];
bool g_built = false;

// The game loop builds the index at its start; a reader before that builds it first.
void ensureBuilt()
{
    if (!g_built)
        nodeTagBuildIndex();
}

} // namespace

// Rows come in table order, so indexing the result by id goes wrong for 49 and 54; nodeTagRecordOf
// gives the row for an id. This needs no index and doesn't build one.
const NodeTagRecord* nodeTagRecords() { return kRecords; }

// Searches the table once for each id, then copies the names. Calling it again rewrites the same
// contents, so pointers handed out earlier still read the same names. It reads the arrays
// directly, because the lookups call ensureBuilt, which would call back here without end while
// g_built is still false.
int nodeTagBuildIndex()
{
    for (int id = 0; id < NODE_TAG_COUNT; ++id) {
        // An id that no row carries falls back to row 0, "none".
        g_recordById[id] = 0;
        for (int r = 0; r < NODE_TAG_COUNT; ++r)
            if (kRecords[r].id == id) {
                g_recordById[id] = r;
                // The first row wins if two carry the same id.
                break;
            }
    }
    // This runs after the rows are known, since each name is fetched through g_recordById. Every
    // row of the table needs a name, as strncpy can't take a null pointer.
    for (int id = 0; id < NODE_TAG_COUNT; ++id) {
        // Names may be longer than a slot: cut, always terminated.
        std::strncpy(g_names[id], kRecords[g_recordById[id]].name, NODE_TAG_NAME_LEN - 1);
        // strncpy writes no terminator when the name fills the space it is given, so the last byte
        // is set by hand.
        g_names[id][NODE_TAG_NAME_LEN - 1] = '\0';
    }
    // Set last, when both arrays are complete.
    g_built = true;
    return 0;
}

const char* nodeTagName(int id)
{
    ensureBuilt();
    // The pointer leads into static storage and stays valid for the whole run. An id out of range
    // gives an empty string, never null, so the result can go straight into a string compare.
    return id >= 0 && id < NODE_TAG_COUNT ? g_names[id] : "";
}

int nodeTagRecordOf(int id)
{
    ensureBuilt();
    // For example, id 49 gives row 54 and id 54 gives row 49. An id out of range gives -1, which
    // must be checked before it is used as an index.
    return id >= 0 && id < NODE_TAG_COUNT ? g_recordById[id] : -1;
}

// Goes through the ids in ascending order and returns the first exact, case-sensitive match. It
// compares with the shortened names, so a name too long for its slot is found by the form
// nodeTagName returns, not by its full spelling in the table.
int nodeTagFind(const char* name)
{
    // Null and empty names are turned away first, as strcmp needs a real string.
    if (!name || !*name)
        return -1;
    ensureBuilt();
    for (int id = 0; id < NODE_TAG_COUNT; ++id)
        if (std::strcmp(g_names[id], name) == 0)
            return id;
    // Not found is -1 and not 0, because 0 is the id of "none".
    return -1;
}

// Gives the float itself, not a copy, so a caller may keep the pointer and read or write through
// it later. The values start at zero.
float* nodeTagValue(int id)
{
    ensureBuilt();
    // Null has two meanings here: the id is out of range, or the tag has no value. Id 8 gives the
    // slot of "throttle", while id 49 goes by row 54 to "canopy" and gives null.
    return id >= 0 && id < NODE_TAG_COUNT ? kRecords[g_recordById[id]].value : nullptr;
}
