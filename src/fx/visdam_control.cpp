// The vehicle control table, the control-file reader and the generic handler that filters input
// by crew position and control lock.
#include "fx/visdam_control.h"

#include "app/look.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "fps/fps.h"
#include "hud/hudswitch.h"
#include "hud/pers.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "input/imapbind.h"
#include "ml/ez.h"
#include "map/map.h"
#include "ml/ezmanager.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/chat.h"
#include "ui/uikeymap.h"
#include "veh/veh.h"
#include "veh/vehcomm.h"
#include "veh/vehcontrols.h"
#include "veh/vehend.h"
#include "veh/vehtype.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using Handler = void (*)(int, int, const int*);

// Adapts vehCloneVehicle to the handler signature by dropping the code and data. It serves the
// "clonevehicle" row, and visdamBindControls also binds it directly when offline.
void cloneVehicle(int value, int, const int*) { vehCloneVehicle(value); }

// The vehicle's own controls: buttons toggle, axes and values carry their input.
constexpr Handler kToggle = vehControlToggle;
constexpr Handler kAxis = vehControlAxis;
constexpr Handler kSight = persGunsightKeyHandler;
constexpr Handler kFirstPerson = fpFPSMappedInput;

// The kind decides how a row is bound and called: visdamBindControls leaves U rows out of its
// loop, and visdamControlHandler passes a B row only the value 1 but A and V rows each value that
// gets past its checks.
constexpr uint32_t B = VISDAM_CONTROL_BUTTON, A = VISDAM_CONTROL_AXIS, V = VISDAM_CONTROL_VALUE,
                   U = VISDAM_CONTROL_UNBOUND;

// Each row gives the control-file name, the function code, the handler, the kind, the lock mode
// and the enables per crew position, which start at zero and are filled from the vehicle's control
// file. The lock mode is read in visdamControlHandler: 0 ignores the lock, 1 refuses presses and
// axis input, 2 and 5 centre an axis, 3 and 4 drive it to 1000 or -1000, and 5 is also scaled. The
// last row has code 0 and ends every loop over the table, so no real control may use code 0.
VehicleControlDef g_rows[] = {
    {"gearhandle", 0x1, kToggle, B, 1, {}},
    {"hatchcontrol", 0x6, kToggle, B, 1, {}},
    {"canopycontrol", 0x7, kToggle, B, 1, {}},
    {"bombsightlock", 0x8, kToggle, B, 1, {}},
    {"divebrakes", 0x9, kToggle, B, 1, {}},
    {"taillock", 0xC, kToggle, B, 1, {}},
    {"shiftup", 0x10, kToggle, B, 1, {}},
    {"shiftdown", 0x11, kToggle, B, 1, {}},
    {"reverse", 0x12, kToggle, B, 1, {}},
    {"bombbaydoor", 0xD, kToggle, B, 1, {}},
    {"deployweapon", 0xE, kToggle, B, 1, {}},
    {"towbar", 0xF, kToggle, B, 1, {}},
    {"ridetransport", 0x16, kToggle, B, 1, {}},
    {"stukasiren", 0xE00, kToggle, B, 1, {}},
    {"cycleammo", 0x402, kToggle, B, 1, {}},
    {"rangefind", 0x403, kToggle, B, 1, {}},
    {"mobilespawn", 0x1B, kToggle, B, 1, {}},
    {"supercharger1", 0xF00, nullptr, B, 1, {}},
    {"supercharger2", 0xF01, nullptr, B, 1, {}},
    {"superchargern", 0xF02, nullptr, B, 1, {}},
    {"ordtrigger", 0xF08, nullptr, B, 1, {}},
    {"ordselector", 0xF09, nullptr, B, 1, {}},
    {"autodive", 0xF0A, nullptr, B, 1, {}},
    {"map", 0xF0B, nullptr, B, 0, {}},
    {"aileron", 0xC00, kAxis, A, 5, {}},
    {"elevator", 0xC01, kAxis, A, 5, {}},
    {"rudder", 0xC02, kAxis, A, 5, {}},
    {"throttle", 0xC03, kAxis, A, 1, {}},
    {"winch", 0xC14, kAxis, A, 1, {}},
    {"flapcontrol", 0xC08, kAxis, A, 1, {}},
    {"flapexecute", 0xF0C, kAxis, A, 1, {}},
    {"enginerpm", 0xF11, kAxis, A, 1, {}},
    {"steering", 0xC0C, kAxis, A, 1, {}},
    {"elevtrim", 0xC0F, kAxis, A, 1, {}},
    {"ailerontrim", 0xC10, kAxis, A, 1, {}},
    {"ruddertrim", 0xC11, kAxis, A, 1, {}},
    {"gas", 0xC04, kAxis, A, 4, {}},
    {"clutch", 0xC05, kAxis, A, 4, {}},
    {"leftbrake", 0xC09, kAxis, A, 4, {}},
    {"rightbrake", 0xC0A, kAxis, A, 4, {}},
    {"bothbrake", 0xC0B, kAxis, A, 4, {}},
    {"turretraverse", 0xC0D, kAxis, A, 2, {}},
    {"turretelevate", 0xC0E, kAxis, A, 2, {}},
    {"turretraversesecondary", 0xF0F, kAxis, A, 2, {}},
    {"turretelevatesecondary", 0xF10, kAxis, A, 2, {}},
    {"atgunleftright", 0xC12, kAxis, A, 2, {}},
    {"atgunforwardbackwards", 0xC13, kAxis, A, 2, {}},
    {"lefttrackclutch", 0xC06, kAxis, A, 0, {}},
    {"righttrackclutch", 0xC07, kAxis, A, 0, {}},
    {"fptorsoverticalaxis", 0xB00, kFirstPerson, A, 0, {}},
    {"fptorsohorizontalaxis", 0xB01, kFirstPerson, A, 0, {}},
    {"mouselookx", 0x71C, nullptr, A, 0, {}},
    {"mouselooky", 0x71D, nullptr, A, 0, {}},
    {"mouselookz", 0x71E, nullptr, A, 0, {}},
    {"ezmove", 0x4000, nullptr, A, 0, {}},
    {"ezturn", 0x4001, nullptr, A, 0, {}},
    {"ezcamerax", 0x4005, nullptr, A, 0, {}},
    {"ezcameray", 0x4006, nullptr, A, 0, {}},
    {"primarytrigger", 0x404, kAxis, V, 1, {}},
    {"secondarytrigger", 0x405, kAxis, V, 1, {}},
    {"engstart", 0xA, kAxis, V, 1, {}},
    {"togglewepmode", 0x13, kAxis, V, 1, {}},
    {"adjustpropup", 0xF0D, kAxis, V, 1, {}},
    {"adjustpropdown", 0xF0E, kAxis, V, 1, {}},
    {"gunsightrangeinc", 0x501, kSight, V, 1, {}},
    {"gunsightrangedec", 0x500, kSight, V, 1, {}},
    {"gunsightconvinc", 0x50C, kSight, V, 1, {}},
    {"gunsightconvdec", 0x50D, kSight, V, 1, {}},
    {"bombsightspeedinc", 0x503, kSight, V, 1, {}},
    {"bombsightspeeddec", 0x502, kSight, V, 1, {}},
    {"bombsightaltinc", 0x505, kSight, V, 1, {}},
    {"bombsightaltdec", 0x504, kSight, V, 1, {}},
    {"targetspeedinc", 0x506, kSight, V, 1, {}},
    {"targetspeeddec", 0x507, kSight, V, 1, {}},
    {"targetangleinc", 0x508, kSight, V, 1, {}},
    {"targetangledec", 0x509, kSight, V, 1, {}},
    {"targetmarkbearing", 0x50A, kSight, V, 1, {}},
    {"targetcalcsolution", 0x50B, kSight, V, 1, {}},
    {"torpedodepthinc", 0x14, kSight, V, 1, {}},
    {"torpedodepthdec", 0x15, kSight, V, 1, {}},
    {"jettison", 0x406, kAxis, V, 1, {}},
    {"autopilotlevel", 0x17, kAxis, V, 1, {}},
    {"autopilotangle", 0x18, kAxis, V, 1, {}},
    {"autopilotspeed", 0x19, kAxis, V, 1, {}},
    {"autopilotwingman", 0x1A, kAxis, V, 1, {}},
    {"fpcrouch", 0x802, kFirstPerson, V, 0, {}},
    {"fpfast", 0x800, kFirstPerson, V, 0, {}},
    {"fpautorun", 0x801, kFirstPerson, V, 0, {}},
    {"fprelaxed", 0x811, kFirstPerson, V, 0, {}},
    {"fpwalk", 0x812, kFirstPerson, V, 0, {}},
    {"fpprone", 0x803, kFirstPerson, V, 0, {}},
    {"fpforward", 0x804, kFirstPerson, V, 0, {}},
    {"fpbackward", 0x805, kFirstPerson, V, 0, {}},
    {"fpturnright", 0x808, kFirstPerson, V, 0, {}},
    {"fpturnleft", 0x809, kFirstPerson, V, 0, {}},
    {"fpstraferight", 0x806, kFirstPerson, V, 0, {}},
    {"fpstrafeleft", 0x807, kFirstPerson, V, 0, {}},
    {"fpleanright", 0x814, kFirstPerson, V, 0, {}},
    {"fpleanleft", 0x813, kFirstPerson, V, 0, {}},
    {"fpgunsight", 0x80F, kFirstPerson, V, 0, {}},
    {"fpfire", 0x810, kFirstPerson, V, 0, {}},
    {"fplookleft", 0x80A, kFirstPerson, V, 0, {}},
    {"fplookright", 0x80B, kFirstPerson, V, 0, {}},
    {"fpreload", 0x80D, kFirstPerson, V, 0, {}},
    {"fpdeploy", 0x80E, kFirstPerson, V, 0, {}},
    {"fpweapon0", 0x900, kFirstPerson, V, 0, {}},
    {"fpweapon1", 0x901, kFirstPerson, V, 0, {}},
    {"fpweapon2", 0x902, kFirstPerson, V, 0, {}},
    {"fpweapon3", 0x903, kFirstPerson, V, 0, {}},
    {"fpweapon4", 0x904, kFirstPerson, V, 0, {}},
    {"fpweapon5", 0x905, kFirstPerson, V, 0, {}},
    {"fpweapon6", 0x906, kFirstPerson, V, 0, {}},
    {"fpweapon7", 0x907, kFirstPerson, V, 0, {}},
    {"fpweapon8", 0x908, kFirstPerson, V, 0, {}},
    {"fpweapon9", 0x909, kFirstPerson, V, 0, {}},
    {"fpnextweapon", 0x815, kFirstPerson, V, 0, {}},
    {"fpprevweapon", 0x816, kFirstPerson, V, 0, {}},
    {"fpcedouble", 0x90A, kFirstPerson, V, 0, {}},
    {"fpcegetdown", 0x90B, kFirstPerson, V, 0, {}},
    {"fpcehalt", 0x90C, kFirstPerson, V, 0, {}},
    {"fpcemoveout", 0x90D, kFirstPerson, V, 0, {}},
    {"fpceammo", 0x90E, kFirstPerson, V, 0, {}},
    {"fpcejump", 0x90F, kFirstPerson, V, 0, {}},
    {"fprideunridevehicle", 0x80C, kFirstPerson, V, 0, {}},
    {"clonevehicle", 0x309, cloneVehicle, V, 0, {}},
    {"togglemouselook", 0x71B, nullptr, V, 0, {}},
    {"ezaction1", 0x4002, nullptr, V, 0, {}},
    {"ezaction2", 0x4003, nullptr, V, 0, {}},
    {"ezfreelook", 0x4004, nullptr, V, 0, {}},
    {"eznextpos", 0x4007, nullptr, V, 0, {}},
    {"ezprevpos", 0x4008, nullptr, V, 0, {}},
    {"ezengine", 0x4009, nullptr, V, 0, {}},
    {"lookviewone", 0x700, nullptr, U, 0, {}},
    {"lookviewtwo", 0x701, nullptr, U, 0, {}},
    {"lookviewthree", 0x702, nullptr, U, 0, {}},
    {"lookviewfour", 0x703, nullptr, U, 0, {}},
    {"lookviewfive", 0x704, nullptr, U, 0, {}},
    {"lookviewsix", 0x705, nullptr, U, 0, {}},
    {"lookviewseven", 0x706, nullptr, U, 0, {}},
    {"lookvieweight", 0x707, nullptr, U, 0, {}},
    {"lookviewnine", 0x708, nullptr, U, 0, {}},
    {"lookviewten", 0x709, nullptr, U, 0, {}},
    {"lookvieweleven", 0x70A, nullptr, U, 0, {}},
    {"lookviewtwelve", 0x70B, nullptr, U, 0, {}},
    {"lookviewthirteen", 0x70C, nullptr, U, 0, {}},
    {"lookviewfourteen", 0x70D, nullptr, U, 0, {}},
    {"lookviewfifteen", 0x70E, nullptr, U, 0, {}},
    {"lookviewsixteen", 0x70F, nullptr, U, 0, {}},
    {"lookviewseventeen", 0x710, nullptr, U, 0, {}},
    {"lookvieweightteen", 0x711, nullptr, U, 0, {}},
    {"lookviewnineteen", 0x712, nullptr, U, 0, {}},
    {"lookviewtwenty", 0x713, nullptr, U, 0, {}},
    {"lookviewtwentyone", 0x714, nullptr, U, 0, {}},
    {"lookviewtwentytwo", 0x715, nullptr, U, 0, {}},
    {"lookviewtwentythree", 0x716, nullptr, U, 0, {}},
    {"lookviewtwentyfour", 0x717, nullptr, U, 0, {}},
    {"gunsightview", 0x401, nullptr, U, 0, {}},
    {"instrumentview", 0x400, nullptr, U, 0, {}},
    {"positionone", 0x600, nullptr, U, 0, {}},
    {"positiontwo", 0x601, nullptr, U, 0, {}},
    {"positionthree", 0x602, nullptr, U, 0, {}},
    {"positionfour", 0x603, nullptr, U, 0, {}},
    {"positionfive", 0x604, nullptr, U, 0, {}},
    {"positionsix", 0x605, nullptr, U, 0, {}},
    {"positionseven", 0x606, nullptr, U, 0, {}},
    {"positioneight", 0x607, nullptr, U, 0, {}},
    {"positionnine", 0x608, nullptr, U, 0, {}},
    {"positionten", 0x609, nullptr, U, 0, {}},
    {"showgui", 0x200, nullptr, U, 0, {}},
    {"guicursor", 0x201, nullptr, U, 0, {}},
    {"guichatwindow", 0x202, nullptr, U, 0, {}},
    {"showradiobuffer", 0x203, nullptr, U, 0, {}},
    {"showingamemap", 0x300, nullptr, U, 0, {}},
    {"showingamekeymapper", 0x407, nullptr, U, 0, {}},
    {"changehudmode", 0x302, nullptr, U, 0, {}},
    {"resethud", 0x303, nullptr, U, 0, {}},
    {"changehudwpmode", 0x30B, nullptr, U, 0, {}},
    {"changechatheight", 0x308, nullptr, U, 0, {}},
    {"externallocked", 0x103, nullptr, U, 0, {}},
    {"externalrubberband", 0x104, nullptr, U, 0, {}},
    {"externalfixed", 0x105, nullptr, U, 0, {}},
    {"setfixedcamera", 0x10E, nullptr, U, 0, {}},
    {"slewviewleft", 0x106, nullptr, U, 0, {}},
    {"slewviewright", 0x107, nullptr, U, 0, {}},
    {"slewviewup", 0x108, nullptr, U, 0, {}},
    {"slewviewdown", 0x109, nullptr, U, 0, {}},
    {"slewviewin", 0x10A, nullptr, U, 0, {}},
    {"slewviewout", 0x10B, nullptr, U, 0, {}},
    {"rollviewright", 0x10D, nullptr, U, 0, {}},
    {"rollviewleft", 0x10C, nullptr, U, 0, {}},
    {"changefov", 0x10F, nullptr, U, 0, {}},
    {"toggleinternalexternalviews", 0x100, nullptr, U, 0, {}},
    {"", 0, nullptr, 0, 0, {}},
};
// 192 controls and the end row. Adding or removing a control means changing this number too.
static_assert(sizeof g_rows / sizeof g_rows[0] == 193);

// The own vehicle the enables were last set for: its record and its simulation data, which every
// new own vehicle gets afresh (a respawn in the same record and type still reads the file again).
struct Followed {
    // This pointer and the next two are only compared with the current vehicle's, never
    // dereferenced, so they may outlive what they pointed to.
    const Vehicle* vehicle = nullptr;
    // Tells two lives in one vehicle record apart: the record and type can stay the same while
    // this pointer changes.
    const void* model = nullptr;
    const VehicleType* type = nullptr;
    // Set once the controls were released after a bail-out, so that the release runs once per
    // followed vehicle. Following a new vehicle sets it back to false.
    bool released = false;
};
// Written only by follow(). All null means that no own vehicle is being followed.
Followed g_followed;

// The first row of that name, case-sensitive, or null. The caller must pass a non-null name
// without surrounding spaces, as nothing is trimmed here.
VehicleControlDef* rowByName(const char* name)
{
    for (VehicleControlDef* r = g_rows; r->code != 0; ++r)
        if (std::strncmp(r->name, name, sizeof r->name) == 0)
            return r;
    return nullptr;
}

// A linear search by function code, or null. Code 0 is never found, because the loop stops at the
// end row before comparing it.
VehicleControlDef* rowByCode(int code)
{
    for (VehicleControlDef* r = g_rows; r->code != 0; ++r)
        if (int(r->code) == code)
            return r;
    return nullptr;
}

// Trims in place: returns a pointer into the same buffer and writes the new terminator there, so
// the argument must be writable and outlive the result. This also removes a line end left on the
// text.
char* trim(char* s)
{
    // The cast matters: isspace is undefined for negative values, which a plain char above 127 can
    // be.
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    char* end = s + std::strlen(s);
    // The test against the start comes first, so an empty or all-blank string ends as "" without
    // reading in front of it.
    while (end > s && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    *end = 0;
    return s;
}

// "name = value": false for a line without "=".
bool splitPair(char* line, char** name, char** value)
{
    // Splits at the first "=", so further ones stay in the value: "a = b=c" gives "a" and "b=c".
    // Both results point into the line and hold only until the buffer is read into again.
    char* eq = std::strchr(line, '=');
    if (!eq)
        return false;
    *eq = 0;
    *name = trim(line);
    *value = trim(eq + 1);
    return true;
}

// The crew position of a "position" value, or 0 when it is not a whole number from 1 to 17.
int positionNumber(const char* value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    // An end equal to the start means no digits, and a character left over means trailing text. So
    // "3" gives 3, while "", "3x", "0" and "18" all give 0.
    if (end == value || *end != 0 || errno != 0 || n < 1 || n > VISDAM_CONTROL_POSITIONS)
        return 0;
    return int(n);
}

void postInput(int code, int value)
{
    // Reports the input to the tutorial as a code and value pair. Without a tutorial manager
    // nothing is posted.
    if (TutorialManager* tm = TutorialManager::GetInstance())
        tm->PostEvent(TUT_EVENT_INPUT, {TutValue(int32_t(code)), TutValue(int32_t(value))});
}

} // namespace

// Gives out the live table, not a copy: its enables change whenever the followed vehicle does.
// Readers must stop at the row with code 0.
const VehicleControlDef* visdamControlTable() { return g_rows; }

// Turns every control off for all crew positions. The handlers stay bound, but
// visdamControlHandler then refuses every code until a control file is loaded again.
void visdamClearControlEnables()
{
    for (VehicleControlDef* r = g_rows; r->code != 0; ++r)
        std::memset(r->enables, 0, sizeof r->enables);
}

// The function code of a control name, or -1 for null and for a name not in the table.
int visdamFindControlCode(const char* name)
{
    if (!name)
        return -1;
    const VehicleControlDef* r = rowByName(name);
    return r ? int(r->code) : -1;
}

// Fills the enables from the type's control file, where a "position = n" line opens a section and
// the lines after it name that position's controls. For example "position = 2" followed by
// "control = gearhandle" sets the second enable of that row. Returns 0 when the file held a
// position line, even one with a bad number, and 1 otherwise.
int visdamLoadControlFile(const VehicleType* type)
{
    // Cleared before any early return, so a missing type, path or file leaves no controls enabled
    // instead of those of the vehicle before.
    visdamClearControlEnables();
    if (!type)
        return 1;
    char path[128];
    if (!vehJoinDataPath(path, type->folder, type->controlFile))
        return 1;
    const int64_t file = fsOpen(path);
    if (file < 0) {
        dbgMessage(DBG_VEHICLE, 1, "Can't open control file %s for vehicle %s\n", path, type->Id);
        return 1;
    }
    // The simplified controls decide for themselves which controls a position has.
    EZManager* ez = ezLevel > 0 && ezManagerActive() && type->Type != VEH_TYPE_PERSON ? ezCurrentManager() : nullptr;
    bool sawPosition = false;
    int position = 0; // 0: the lines belong to no position we can hold
    char line[256];
    while (fsReadLine(file, line, 255) > 0) {
        // Only a "#" in the first column marks a comment, as the line is not yet trimmed here.
        if (line[0] == '#')
            continue;
        char *name, *value;
        if (!splitPair(line, &name, &value))
            continue;
        if (std::strcmp(name, "position") == 0) {
            sawPosition = true;
            // A bad number gives 0, which also closes the section before it. Its controls are
            // therefore skipped and not added to the last good position.
            position = positionNumber(value);
            if (position == 0)
                dbgMessage(DBG_VEHICLE, 1, "Control file %s: position \"%s\" is not 1 to %d, its controls are ignored\n",
                           path, value, VISDAM_CONTROL_POSITIONS);
            continue;
        }
        if (position == 0)
            continue;
        // The simplified controller is asked about every pair in the section, whatever its name.
        // Without one, only "control" and "ezcontrol" lines count.
        if (ez) {
            if (!ez->allowsControl(position, name, value))
                continue;
        } else if (std::strcmp(name, "control") != 0 && std::strcmp(name, "ezcontrol") != 0) {
            continue;
        }
        // Positions count from 1 in the file and from 0 in the enables. A name the table lacks is
        // skipped without a message, and a repeated line changes nothing.
        if (VehicleControlDef* r = rowByName(value))
            r->enables[position - 1] = 1;
    }
    fsClose(file);
    return sawPosition ? 0 : 1;
}

// Sends every row that is not unbound through visdamControlHandler, then binds the codes that have
// handlers of their own. The loop has to come first, because a later call names a code that it
// binds too.
void visdamBindControls()
{
    // Rows without a handler are bound as well. For them visdamControlHandler returns before it
    // posts or calls anything.
    for (const VehicleControlDef* r = g_rows; r->code != 0; ++r)
        if (r->kind != VISDAM_CONTROL_UNBOUND)
            imapSetFunctionHandler(int32_t(r->code), [](int value, int code, const int* data) {
                visdamControlHandler(value, code, data);
            });
    // An active simplified controller keeps its own view and position keys, so these are bound
    // only without one.
    if (!ezManagerActive()) {
        lookInstallHandlers();
        // The ten codes of "positionone" to "positionten", whose rows are unbound and so were
        // passed over by the loop.
        for (int code = 0x600; code <= 0x609; ++code)
            imapSetFunctionHandler(code, persOnPositionKey);
    }
    // Whatever the vehicle: leaving it, the HUD keys, the chat height, the in-game map and the key
    // mapper.
    vehBindExitKey();
    imapSetFunctionHandler(0x302, [](int value, int code, const int*) { persHUDToggleHUD(value, unsigned(code), 0); });
    imapSetFunctionHandler(0x303, [](int value, int code, const int*) { persHUDResetHUD(value, unsigned(code), 0); });
    imapSetFunctionHandler(0x30B, persHUDToggleWaypoints);
    // 0x306 has no row in the table, so no control file can switch it on or off.
    imapSetFunctionHandler(0x306,
                           [](int value, int code, const int*) { persHUDToggleReadout(value, unsigned(code), 0); });
    imapSetFunctionHandler(0x308, [](int value, int, const int*) { chatToggleHeight(value); });
    imapSetFunctionHandler(0x300, [](int value, int code, const int*) { uiMapToggleIngameMap(value, code); });
    imapSetFunctionHandler(0x407, [](int value, int, const int*) { uiToggleIngameKeymapper(value > 0); });
    const TutorialManager* tutorial = TutorialManager::GetInstance();
    const ScenarioManager* scenario = ScenarioManager::GetInstance();
    // In a running tutorial without an active scenario, 0x206 does nothing but post its input
    // event. It has no table row either.
    if (tutorial && tutorial->IsRunning() && !(scenario && scenario->IsActive()))
        imapSetFunctionHandler(0x206, [](int value, int code, const int*) { postInput(code, value); });
    else if (!rnmainIsOnline())
        imapSetFunctionHandler(0x309, cloneVehicle);
}

int visdamInitControls()
{
    visdamBindControls();
    return 0;
}

// Lets go of the stick when the player has left the vehicle, then disables all controls. Other
// axes are not sent a value.
void visdamReleaseControls()
{
    // Only aileron (0xC00) and elevator (0xC01) are centred. The handler gets one 0 per enabled
    // position, so an axis enabled for two positions is called twice.
    for (const VehicleControlDef* r = g_rows; r->code != 0; ++r) {
        if (!r->handler || (r->code != 0xC00 && r->code != 0xC01))
            continue;
        for (int k = 0; k < VISDAM_CONTROL_POSITIONS; ++k)
            if (r->enables[k])
                r->handler(0, int(r->code), nullptr);
    }
    // Must follow the loop, which reads the enables to decide whether to call.
    visdamClearControlEnables();
}

namespace {

// rebind: a new own vehicle also gets the table's handlers back (from the frame, never from inside
// a key map's dispatch). A simplified controller keeps the codes it bound.
void follow(bool rebind)
{
    // Compares the player's vehicle with the one last followed and reloads the enables on a
    // change. It runs on every control input, so the unchanged case does no file access.
    const Vehicle* v = playerGetVehicle();
    if (!v || !v->type || v->endedTime != 0) {
        // Clears only on the first call after the vehicle is lost. With the record emptied below,
        // later calls skip it.
        if (g_followed.vehicle || g_followed.type)
            visdamClearControlEnables();
        g_followed = {};
        return;
    }
    // A difference in any one of the three counts as a new vehicle. The record is written before
    // the file is read, so a file that can't be loaded is not tried again on every call.
    if (v != g_followed.vehicle || v->modelData != g_followed.model || v->type != g_followed.type) {
        g_followed = {v, v->modelData, v->type, false};
        visdamLoadControlFile(v->type);
        if (rebind && !ezManagerActive())
            visdamBindControls();
    }
    // Comes after the reload, so enables just read for a vehicle already bailed out of are
    // released in the same call. They stay off until a new vehicle is followed, since the
    // comparison above finds no change.
    if (vehHasBailedOut() && !g_followed.released) {
        g_followed.released = true;
        visdamReleaseControls();
    }
}

} // namespace

// The per-frame entry. Being outside any key dispatch, it may bind handlers anew.
void visdamFollowOwnVehicle() { follow(true); }

void imapBindVehicle(Vehicle* vehicle)
{
    // Only the player's vehicle has controls to bind.
    if (vehicle && vehicle == playerGetVehicle())
        follow(true);
}

// The common entry for all bound table codes: finds the row, checks the crew position, applies the
// control lock and calls the row's handler. Always returns 0, whether or not the input was used.
int visdamControlHandler(int value, int code, const int* data)
{
    // Comes before the enables are tested, so that they belong to the current vehicle even when
    // input arrives ahead of the frame's own call. False, because this runs inside a key map's
    // dispatch.
    follow(false);
    const VehicleControlDef* r = rowByCode(code);
    if (!r)
        return 0;
    // Counts from 0: crew position 0 uses the enables read under "position = 1".
    const int k = persGetCrewPosition();
    // A code claimed by the simplified controller is dropped here, so that it doesn't reach the
    // vehicle twice.
    if (EZManager* ez = ezManagerActive() ? ezCurrentManager() : nullptr; ez && ez->claimsControlCode(code))
        return 0;
    if (k < 0 || k >= VISDAM_CONTROL_POSITIONS || !r->enables[k] || !r->handler)
        return 0;
    // No scaling and no lock, unless the call below writes something else.
    float scale = 1;
    int locked = 0;
    persGetControlLock(&scale, &locked);
    if (locked) {
        // A press or an axis move is refused, but a value control's 0 still passes, so a trigger
        // held when the lock begins can be let go. A refused axis keeps its last handled value.
        if (r->mode == 1 && (value == 1 || r->kind == VISDAM_CONTROL_AXIS))
            return 0;
        // The other modes replace an axis value instead of dropping it. "gas" has mode 4, for
        // instance, so any input under the lock becomes -1000.
        if (r->kind == VISDAM_CONTROL_AXIS) {
            if (r->mode == 2 || r->mode == 5)
                value = 0;
            else if (r->mode == 3)
                value = 1000;
            else if (r->mode == 4)
                value = -1000;
        }
    }
    // Scaling applies with or without the lock. 500 at a scale of 0.5 gives 250.5, cut to 250, and
    // a value zeroed by the lock stays 0.
    if (r->mode == 5)
        value = int(std::trunc(value * double(scale) + 0.5));
    switch (r->kind) {
    case VISDAM_CONTROL_BUTTON:
        // Releases are ignored, so a toggle acts once per press.
        if (value == 1) {
            postInput(code, 1);
            r->handler(0, code, data);
        }
        break;
    case VISDAM_CONTROL_AXIS:
    case VISDAM_CONTROL_VALUE:
        // Posted after lock and scaling, so the tutorial sees the same value as the handler.
        postInput(code, value);
        r->handler(value, code, data);
        break;
    default: break;
    }
    return 0;
}
