// The own vehicle's model file and the files it names: airfoils, engines, components and crew
// positions.
#include "ml/mldata.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "ml/mlmodel.h"
#include "veh/fmkeys.h"
#include "veh/fmline.h"
#include "veh/fmparts.h"
#include "veh/veh.h"
#include "veh/vehcmp.h"
#include "veh/vehcomm.h"
#include "veh/vehfile_local.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"
#include "world/scnutil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The names the last vehicle file gave, kept until the next read.
char g_componentFile[256], g_engineFile[256], g_airfoilFile[256], g_positionFile[256];

// "<folder>\<file>" of at most 127 characters, neither part absolute nor climbing.
bool joinPath(char (&out)[128], const char* folder, const char* file)
{
    out[0] = '\0';
    if (!folder || !file || !*file || !vehIsPlainDataPath(folder) || !vehIsPlainDataPath(file))
        return false;
    const int n = std::snprintf(out, sizeof out, "%s\\%s", folder, file);
    // snprintf returns the length the whole text would need. A folder of 100 characters and a file
    // of 26 make 127 and fit with the terminator; a file of 27 makes 128 and is refused, since a
    // cut name could open a different file.
    if (n < 0 || n >= int(sizeof out)) {
        out[0] = '\0';
        return false;
    }
    return true;
}

// Owns one open file for the length of a scope, so every early return still closes it. Copying is
// deleted because two owners would close the same handle twice.
class TextFile {
public:
    // A null or empty path becomes -1 without an open call, so callers can pass on the outcome of
    // a failed join and need only test ok().
    explicit TextFile(const char* path) : m_handle(path && *path ? fsOpen(path) : -1) {}
    ~TextFile()
    {
        if (m_handle >= 0)
            fsClose(m_handle);
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    bool ok() const { return m_handle >= 0; }
    bool next(char (&line)[256]) { return fsReadLine(m_handle, line, 255) > 0; }

private:
    int64_t m_handle;
};

// 360 km/h becomes 100 m/s; text that doesn't begin with a number gives 0.
double kmhToMs(const char* v) { return std::atof(v) * 1000.0 / 3600.0; }

// Stores one line of the vehicle file. The key comes from fmKeyword, so the case labels must stay
// in step with kFmVehicleFileKeys. Cases that pick a sound slot break to the shared copy at the
// end; the others return by themselves.
void readVehicleLine(VehicleModelData* d, uint32_t key, const char* name, const char* value, const char* file,
                     const char* path)
{
    // Both readings are made before the key is looked at. atoi stops at the decimal point, so
    // "2.7" gives x = 2.7 but i = 2.
    const double x = std::atof(value);
    const int32_t i = int32_t(std::atoi(value));
    char* sound = nullptr;
    switch (key) {
    case 0: dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in file %s\n", name, file); return;
    case 1: return;
    case 2: vehCopyText(d->vehicleName, sizeof d->vehicleName, value, path); return;
    // The four file names are only noted here and used after the whole file is read, so their
    // lines may stand anywhere in it.
    case 3: vehCopyText(g_componentFile, sizeof g_componentFile, value, path); return;
    case 4: vehCopyText(g_engineFile, sizeof g_engineFile, value, path); return;
    case 5: vehCopyText(g_airfoilFile, sizeof g_airfoilFile, value, path); return;
    case 6: d->aileron.maxSpeed = kmhToMs(value); return;
    case 7: d->rudder.maxSpeed = kmhToMs(value); return;
    case 8: d->elevator.maxSpeed = kmhToMs(value); return;
    case 9: d->aileron.compressSpeed = x; return;
    case 10: d->rudder.compressSpeed = x; return;
    case 11: d->elevator.compressSpeed = x; return;
    case 12: d->numberOfFlapPositions = i; return;
    case 13: vehCopyText(d->vehicleObjectName, sizeof d->vehicleObjectName, value, path); return;
    case 14: d->aileron.responseTime = x; return;
    case 15: d->elevator.responseTime = x; return;
    case 16: d->rudder.responseTime = x; return;
    case 17: d->throttle.responseTime = x; return;
    case 18: d->aileron.tabRatio = x; return;
    case 19: d->elevator.tabRatio = x; return;
    case 20: d->rudder.tabRatio = x; return;
    case 21: d->aileron.tabStatic = x; return;
    case 22: d->elevator.tabStatic = x; return;
    case 23: d->rudder.tabStatic = x; return;
    case 24: d->aileron.springTabRatio = x; return;
    case 25: d->elevator.springTabRatio = x; return;
    case 26: d->rudder.springTabRatio = x; return;
    case 27: d->flapsAreAnalog = i; return;
    case 28: d->flapDeploySpeed = x; return;
    case 29: d->gearDeploySpeed = x; return;
    case 30: d->hatchDeploySpeed = x; return;
    case 31: d->canopyOpenSpeed = x; return;
    case 32: sound = d->sounds[ML_SOUND_STALL]; break;
    case 33: sound = d->sounds[ML_SOUND_GEAR]; break;
    case 34: sound = d->sounds[ML_SOUND_FLAPS]; break;
    case 35: sound = d->sounds[ML_SOUND_CANOPY]; break;
    case 36: sound = d->sounds[ML_SOUND_PRIMARY_GUN]; break;
    case 37: sound = d->sounds[ML_SOUND_SECONDARY_GUN]; break;
    case 38: d->primaryIsAutomatic = i; return;
    case 39: d->secondaryIsAutomatic = i; return;
    case 40: vehCopyText(g_positionFile, sizeof g_positionFile, value, path); return;
    case 41: sound = d->sounds[ML_SOUND_LEFT_SLAT]; break;
    case 42: sound = d->sounds[ML_SOUND_RIGHT_SLAT]; break;
    case 43: sound = d->sounds[ML_SOUND_WIND]; break;
    case 44: sound = d->sounds[ML_SOUND_HATCH]; break;
    case 45: d->sledgehammerStabilizer = i; return;
    case 46: d->physicsVersion = i; return;
    case 47: sound = d->sounds[ML_SOUND_GEAR_JAM]; break;
    case 48: sound = d->sounds[ML_SOUND_FLAP_JAM]; break;
    case 49: sound = d->sounds[ML_SOUND_CANOPY_JAM]; break;
    case 50: d->staticFriction = float(x); return;
    case 51: d->dynamicFriction = float(x); return;
    case 52: case 53: case 54: case 55:
        // Keywords of the table that belong to the crew position file.
        dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in file %s", name, path);
        return;
    case 56: d->maxGBaseMass = float(x); return;
    // Has to return: leaving the switch with sound still null would hand a null target to the copy
    // below.
    default: return;
    }
    // The size comes from the array row because sound is a plain pointer, whose own size would cut
    // the name to a few characters.
    vehCopyText(sound, sizeof d->sounds[0], value, path);
}

} // namespace

// Returns 1, with the model data untouched, when there is no model data or type or the file can't
// be opened. After that the result is 0, whatever the airfoil, engine, component and position
// reads report.
int mlReadVehicleFile(Vehicle* v, const char* file, const char* folder, int variant)
{
    VehicleModelData* d = v ? v->modelData : nullptr;
    if (!d || !v->type)
        return 1;
    char path[128];
    const bool joined = joinPath(path, folder, file);
    // A failed join passes null on purpose: it ends in the same branch as a file that won't open,
    // and the message falls back to the bare file name.
    TextFile f(joined ? path : nullptr);
    if (!f.ok()) {
        dbgMessage(DBG_VEHICLE, 1, "Failed to load vehicle file %s\n", joined ? path : file ? file : "");
        return 1;
    }
    // These buffers outlive the call. Without the reset, a vehicle file that leaves out a line
    // would take over the name from the vehicle read before.
    g_componentFile[0] = g_engineFile[0] = g_airfoilFile[0] = g_positionFile[0] = '\0';
    char line[256];
    while (f.next(line)) {
        if (line[0] == '#')
            continue;
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (name && value)
            readVehicleLine(d, fmKeyword(name, kFmVehicleFileKeys), name, value, file, path);
    }

    // Airfoils and engines come before the components, because vehReadComponentFile is handed both
    // lists.
    fmReadAirfoilList(&d->airfoils, g_airfoilFile, folder);
    fmReadEngineTypes(&d->engines, g_engineFile, folder);
    std::memset(d->criticalCount, 0, sizeof d->criticalCount);
    std::memset(d->criticalLimit, 0, sizeof d->criticalLimit);

    const VehicleType* type = v->type;
    dbgMessage(DBG_VEHICLE, 6,
               "[mlMain:mlReadVehicleFile] Vehicle->VehicleType->hasLoadout: %s Vehicle->m_optionalLoadout: %d",
               type->hasLoadout ? "true" : "false", int(v->m_optionalLoadout));
    // A type with loadouts doesn't use the component and position names from its file: both are
    // built from the type and the chosen loadout. This has to follow the line loop, which would
    // otherwise overwrite them, and precede the two reads that use them.
    if (type->hasLoadout) {
        char name[64];
        vehLoadoutFileName(name, type, v->m_optionalLoadout, ".cmp");
        std::memcpy(g_componentFile, name, sizeof name);
        vehLoadoutFileName(name, type, v->m_optionalLoadout, ".pos");
        std::memcpy(g_positionFile, name, sizeof name);
    }

    // The table of an earlier read is freed first and the pointer cleared, so the reader starts
    // from null and not from freed memory.
    vehFreeComponentTable(d->components);
    d->components = nullptr;
    vehReadComponentFile(&d->components, g_componentFile, folder, d->airfoils, d->engines, variant, d);
    if (g_positionFile[0])
        mlReadPositionFile(d, g_positionFile, folder);
    // The crew starts with each hatch as its position file says.
    for (int p = 0; p < 16; ++p)
        d->fm.mount.hatchOpen[p] = d->crew.defaultHatchPos[p] != 0;

    // Weapon mounts are numbered from 0 in table order. With gear, mount, airfoil, mount, the
    // mounts get 0 and 1 and mountCount ends at 2. A mount without detail isn't counted, so the
    // numbers have no gaps.
    d->mountCount = 0;
    if (VehicleComponentTable* t = d->components) {
        for (int32_t k = 0; k < t->count; ++k) {
            VehicleComponent& c = t->components[k];
            if (c.type == VEH_COMP_WEAPONMOUNT && c.detail)
                static_cast<VehicleWeaponMount*>(c.detail)->mountIndex = d->mountCount++;
        }
    }
    d->modelTime = 0;
    // Set on each successful read, also to 0, so the fraction of a sea vehicle doesn't stay for
    // the next vehicle.
    vehSetGunsightElevationFraction(type->Type == VEH_TYPE_SEA ? 0.125f : 0.0f);
    return 0;
}

namespace {

void positionText(char (&field)[16][32], int p, const char* value)
{
    std::snprintf(field[p], sizeof field[p], "%s", value); // at most 31 characters
}

// p is zero-based, one less than the number in the file. The tables are searched in turn and the
// first match ends the call; names must match exactly, and an unknown one is ignored without a
// message.
void readPositionKey(CrewPositionData& c, int p, const char* name, const char* value)
{
    struct Volume {
        const char* key;
        float (CrewPositionData::*field)[16];
        bool inverted;
    };
    static const Volume volumes[] = {
        {"canopyclosedsoundvolume", &CrewPositionData::canopyClosedVolume, true},
        {"canopyopensoundvolume", &CrewPositionData::canopyOpenVolume, true},
        {"hatchclosedsoundvolume", &CrewPositionData::hatchClosedVolume, true},
        {"hatchopensoundvolume", &CrewPositionData::hatchOpenVolume, true},
        {"engineidlevol", &CrewPositionData::engineIdleVolume, true},
        {"enginefullpowervol", &CrewPositionData::engineFullPowerVolume, true},
        {"deploysoundvolume", &CrewPositionData::deployVolume, false},
        {"undeploysoundvolume", &CrewPositionData::undeployVolume, false},
    };
    struct Text {
        const char* key;
        char (CrewPositionData::*field)[16][32];
    };
    static const Text texts[] = {
        {"canopysound", &CrewPositionData::canopySound},         {"hatchsound", &CrewPositionData::hatchSound},
        {"canopyclosesound", &CrewPositionData::canopyCloseSound}, {"hatchclosesound", &CrewPositionData::hatchCloseSound},
        {"deploysound", &CrewPositionData::deploySound},         {"undeploysound", &CrewPositionData::undeploySound},
    };
    struct Flag {
        const char* key;
        int32_t (CrewPositionData::*field)[16];
    };
    static const Flag flags[] = {
        {"defaultcanopypos", &CrewPositionData::defaultCanopyPos}, {"defaulthatchpos", &CrewPositionData::defaultHatchPos},
        {"exposedbycanopy", &CrewPositionData::exposedByCanopy},   {"exposedbyhatch", &CrewPositionData::exposedByHatch},
        {"alwaysexposed", &CrewPositionData::alwaysExposed},
    };
    for (const Volume& e : volumes) {
        if (std::strcmp(name, e.key) == 0) {
            // "hatchclosedsoundvolume" with 0.25 is stored as 0.75, "deploysoundvolume" with 0.25
            // as 0.25.
            const float x = float(std::atof(value));
            (c.*e.field)[p] = e.inverted ? 1.0f - x : x;
            return;
        }
    }
    for (const Text& e : texts) {
        if (std::strcmp(name, e.key) == 0)
            return positionText(c.*e.field, p, value);
    }
    for (const Flag& e : flags) {
        if (std::strcmp(name, e.key) == 0) {
            (c.*e.field)[p] = int32_t(std::atoi(value));
            return;
        }
    }
    if (std::strcmp(name, "numberofsecondarygroups") == 0) {
        // Stored less one: 3 gives 2, and 0 or text that is no number gives -1.
        c.secondaryGroupCount[p] = int32_t(std::atoi(value)) - 1;
    } else if (std::strcmp(name, "bombbaydoor") == 0) {
        // The separate flag tells a door given as 0 from a position that has no such line.
        c.hasBombBayDoor[p] = 1;
        c.bombBayDoor[p] = int32_t(std::atoi(value));
    }
}

// A "groupmsg" line: "groupmsg <group> <text>", each split at the first blank or "=".
void readGroupMessage(CrewPositionData& c, int position, char* line)
{
    if (position == 0) {
        dbgMessage(DBG_OLD, 1, "Attempted to specify a weapon grouping message before a position has been specified");
        return;
    }
    // The first split drops the keyword, the second parts number from text: "groupmsg 2 Rockets"
    // gives rest "2 Rockets", then number "2" and text "Rockets".
    char *word = nullptr, *rest = nullptr;
    parseKeyValue(&word, &rest, line);
    if (!rest || !*rest) {
        dbgMessage(DBG_OLD, 1, "Weapon grouping message has no parameters");
        return;
    }
    char *number = nullptr, *text = nullptr;
    parseKeyValue(&number, &text, rest);
    if (!number || !text || !*text) {
        dbgMessage(DBG_OLD, 1, "Weapon grouping message has insufficient parameters");
        return;
    }
    const int group = std::atoi(number);
    if (group < 1 || group > 3) {
        dbgMessage(DBG_OLD, 1, "Weapon grouping message has invalid weapon group number");
        return;
    }
    // Tested last, so a malformed message under a refused position is still reported, while a
    // well-formed one is dropped silently.
    if (position < 0)
        return; // a position outside 1 to 16
    // Cuts at a carriage return. If there is none, strcspn gives the full length and the
    // terminator is written over itself.
    text[std::strcspn(text, "\r")] = '\0';
    // Both indices move to base zero: position 3, group 2 goes to [2][1]. At most 31 characters
    // are kept.
    std::snprintf(c.groupMessages[position - 1][group - 1], 32, "%s", text);
}

} // namespace

// Each line applies to the latest "position" line above it, so the order in the file matters.
// Fields the file doesn't mention keep the values they had.
int mlReadPositionFile(VehicleModelData* d, const char* file, const char* folder)
{
    char path[128];
    if (!d || !joinPath(path, folder, file))
        return 1;
    TextFile f(path);
    if (!f.ok())
        return 1;
    CrewPositionData& c = d->crew;
    int position = 0; // 0 none yet, -1 a position outside 1 to 16
    char line[256];
    while (f.next(line)) {
        if (line[0] == '#' || std::strlen(line) < 2)
            continue;
        if (std::strncmp(line, "groupmsg", 8) == 0) {
            readGroupMessage(c, position, line);
            continue;
        }
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (!name || !value)
            continue;
        if (std::strcmp(name, "position") == 0) {
            const int p = std::atoi(value);
            // Position 17 gives -1, and the lines after it are skipped until a valid position
            // line, instead of landing in the slot chosen before.
            position = p >= 1 && p <= 16 ? p : -1;
        } else if (position > 0) {
            readPositionKey(c, position - 1, name, value);
        }
    }
    return 0;
}
