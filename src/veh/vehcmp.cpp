// Component files: the full reader of the own vehicle, the summary reader of every type, the
// iterators and the gear keys.
#include "veh/vehcmp.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "ml/mlmodel.h"
#include "veh/fmairfoil.h"
#include "veh/fmengine.h"
#include "veh/fmkeys.h"
#include "veh/fmline.h"
#include "veh/veh.h"
#include "veh/vehfile_local.h"
#include "veh/vehmount.h"
#include "veh/vehtype.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// The file gives angles in degrees and the components hold radians.
constexpr double kDegToRad = 0.01745329238474369;

// Each detail is released the way makeDetail obtained it, delete for new and free for calloc, so
// the two switches must change together. c.type must still be the type the detail was made for.
void freeDetail(VehicleComponent& c)
{
    switch (c.type) {
    case VEH_COMP_GEAR:
        delete static_cast<VehicleGear*>(c.detail);
        break;
    case VEH_COMP_WEAPONMOUNT:
        delete static_cast<VehicleWeaponMount*>(c.detail);
        break;
    case VEH_COMP_CREW:
        delete static_cast<int32_t*>(c.detail);
        break;
    case VEH_COMP_AIRFOIL:
        std::free(c.detail);
        break;
    case VEH_COMP_ENGINE:
        // Its sounds' end callbacks write into it.
        fmStopEngineSounds(static_cast<EngineData*>(c.detail));
        std::free(c.detail);
        break;
    default:
        break;
    }
    c.detail = nullptr;
}

// Types without data of their own get null. The allocations for airfoils, engines and weapon
// mounts can also give null, so a component's type alone doesn't prove that it has a detail.
void* makeDetail(int type)
{
    switch (type) {
    case VEH_COMP_GEAR:
        return new VehicleGear{};
    case VEH_COMP_WEAPONMOUNT:
        return vehNewWeaponMount();
    case VEH_COMP_CREW:
        return new int32_t(0);
    case VEH_COMP_AIRFOIL: {
        auto* a = static_cast<AirfoilData*>(std::calloc(1, sizeof(AirfoilData)));
        // The multiplier starts at 1, unlike the other fields, which calloc leaves at zero.
        if (a)
            a->liftMultiplier = 1;
        return a;
    }
    case VEH_COMP_ENGINE:
        return std::calloc(1, sizeof(EngineData));
    default:
        return nullptr;
    }
}

// Opens "<folder>\<file>" and counts its sections; 0 sections or no file: false.
struct ComponentFile {
    char path[256] = {};
    int64_t handle = -1;
    int sections = 0;
    // Closes the file on every way out of the readers, including a failure after the open.
    ~ComponentFile()
    {
        if (handle >= 0)
            fsClose(handle);
    }
    bool open(const char* file, const char* folder)
    {
        if (!file || !*file || !folder)
            return false;
        const int n = std::snprintf(path, sizeof path, "%s\\%s", folder, file);
        // A path that doesn't fit is refused, since a shortened one could name another file.
        if (n < 0 || n >= int(sizeof path))
            return false;
        handle = fsOpen(path);
        if (handle < 0)
            return false;
        const uint8_t* data = nullptr;
        // The sections are counted from the peeked bytes because walk still has to read the lines
        // through the same handle.
        const int64_t size = fsPeek(handle, &data);
        if (size <= 0 || !data)
            return false;
        bool lineStart = true;
        for (int64_t i = 0; i < size; ++i) {
            // Only a '[' in the first column counts, the same test that walk uses, so the table
            // has room for each section.
            if (lineStart && data[i] == '[')
                ++sections;
            // A lone '\r' ends a line, but in "\r\n" only the '\n' does. For "a\r\n[b]" the '\r'
            // gives false, the '\n' gives true, and the '[' is counted once.
            lineStart = data[i] == '\n' || (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n'));
        }
        return sections > 0;
    }
};

VehicleComponentTable* newTable(int count)
{
    auto* t = new VehicleComponentTable{};
    t->count = count;
    // The entries start zeroed except for the sound slot, which starts at -1.
    t->components = new VehicleComponent[size_t(count)]();
    for (int i = 0; i < count; ++i)
        t->components[i].haulSoundSlot = -1;
    return t;
}

// Walks the sections: calls key(component, name, value) for every key line of a section.
template <typename Key> void walk(ComponentFile& f, VehicleComponentTable* t, Key key)
{
    char line[256];
    int current = -1;
    while (fsReadLine(f.handle, line, 255) > 0) {
        if (line[0] == '#')
            continue;
        if (line[0] == '[') {
            // Keeps the index inside the table if more section lines turn up than were counted.
            if (current + 1 >= t->count)
                break;
            VehicleComponent& c = t->components[++current];
            // The name ends at the first ']', so "[left wing] old" is stored as "left wing".
            char* end = std::strchr(line + 1, ']');
            if (end)
                *end = '\0';
            vehCopyText(c.name, sizeof c.name, line + 1, f.path);
            continue;
        }
        // Keys before the first section belong to no component and are dropped.
        if (current < 0)
            continue;
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (name && value)
            key(t->components[current], name, value);
    }
}

int hitMapNumber(int typeIndex, const char* name) { return vehFindHitMapComponent(typeIndex, name); }

// Opens the file and makes its zero-filled table; null (and *out null) when there is none.
VehicleComponentTable* openTable(VehicleComponentTable** out, ComponentFile& f, const char* file, const char* folder)
{
    if (!out)
        return nullptr;
    *out = nullptr;
    return f.open(file, folder) ? newTable(f.sections) : nullptr;
}

} // namespace


VehicleWeaponMount* vehNewWeaponMount()
{
    // Gives null instead of throwing when memory runs out, so callers must test the result.
    auto* m = new (std::nothrow) VehicleWeaponMount{};
    if (m)
        m->minConvergence = 50.0f;
    return m;
}

// The result is the place in the type's list counted from 1, so a match at index 4 gives 5 and 0
// is free to mean not found. The compare is case-sensitive, covers at most 32 characters, and the
// first match wins.
int vehFindHitMapComponent(int vehicleTypeIndex, const char* name)
{
    const VehicleType* t = vehtypeGetByIndex(vehicleTypeIndex);
    if (!t || !name || !*name)
        return 0;
    for (int i = 0; i < VEH_MAX_HITLIST; ++i)
        if (std::strncmp(t->componentNames[i], name, 32) == 0)
            return i + 1;
    return 0;
}

int vehReadGearSubtype(VehicleGear* gear, const char* value)
{
    if (!gear || !value)
        return 1;
    gear->subtype = int32_t(fmKeyword(value, kFmGearKinds));
    return 0;
}

// Returns 1 only when an argument is missing, such as the gear itself; table may be null. An
// unknown key is logged and still returns 0.
int vehReadGearKey(VehicleGear* gear, const char* key, const char* value, VehicleComponentTable* table,
                   const char* componentName)
{
    if (!gear || !key || !value || !componentName)
        return 1;
    // Converted before the key is known; the cases that expect a word ignore it.
    const double d = std::atof(value);
    switch (fmKeyword(key, kFmGearKeys)) {
    case 1: gear->gearNumber = std::atoi(value); break;
    case 2: gear->trackNumber = std::atoi(value); break;
    case 3: gear->wheelRadius = d; break;
    case 4: gear->strutSpringStrength = d; break;
    case 5:
        gear->strutShockStrength = d;
        // The return strength follows the shock strength only while it is still 0. With 800 alone
        // both become 800; a return strength of 300 is kept whether its line comes before or
        // after.
        if (gear->strutShockReturnStrength == 0.0)
            gear->strutShockReturnStrength = d;
        break;
    case 6: gear->strutShockReturnStrength = d; break;
    case 7: gear->strutLength = d; break;
    case 8: gear->contactPointType = int32_t(fmKeyword(value, kFmContactPointTypes)); break;
    case 9: gear->wheelRotationalInertia = d; break;
    case 10: gear->castorRotationalInertia = d; break;
    case 11: {
        gear->driveWheel = nullptr;
        // Names are filled in as the sections are read, so only this section and earlier ones can
        // be found. The compare covers just the length of value, so "wheel" also finds
        // "wheel_left", and the first live match wins. The pointer goes into the table's array and
        // is valid only as long as the table.
        for (int i = 0; table && i < table->count; ++i) {
            VehicleComponent& c = table->components[i];
            if (c.state == VEH_COMP_LIVE && std::strncmp(c.name, value, std::strlen(value)) == 0) {
                gear->driveWheel = &c;
                break;
            }
        }
        if (!gear->driveWheel)
            dbgMessage(DBG_VEHICLE, 1, "Unable to find component called %s stated in component %s\n", value,
                       componentName);
        break;
    }
    case 12: gear->brakeType = int32_t(fmKeyword(value, kFmGearSides)); break;
    case 13: gear->brakeStrength = d; break;
    case 14: gear->rollCoefficient = d; break;
    case 15: gear->atSpeedRollCoefficient = d; break;
    // Divides by 3.6, the step from km/h to m/s: 90 in the file is stored as 25.
    case 16: gear->atSpeedSpeed = d * 0.2777777777777778; break;
    case 17: gear->collideLength = d; break;
    case 18: break; // attachedenginecomponent: read by the engine
    default: dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in component %s\n", key, componentName); break;
    }
    return 0;
}

// Fills the table section by section and hands it out only at the end; on failure *out stays null.
// Within a section the type line must come before the keys that belong to that type, because the
// type line creates the detail they are written to. The caller owns the table and frees it with
// vehFreeComponentTable.
int vehReadComponentFile(VehicleComponentTable** out, const char* file, const char* folder, void* airfoilTypes,
                         void* engineTypes, int vehicleTypeIndex, VehicleModelData* vehicle)
{
    // The lists arrive as void pointers, so the caller must pass exactly these types or null.
    auto* airfoils = static_cast<AirfoilList*>(airfoilTypes);
    auto* engines = static_cast<EngineTypeList*>(engineTypes);
    // Without a list the keys are still read and checked; type names then find nothing.
    static const AirfoilList noAirfoils{};
    static const EngineTypeList noEngines{};
    ComponentFile f;
    VehicleComponentTable* t = openTable(out, f, file, folder);
    if (!t)
        return 1;
    walk(f, t, [&](VehicleComponent& c, const char* name, const char* value) {
        const uint32_t k = fmKeyword(name, kFmComponentKeys);
        const double d = std::atof(value);
        const int iv = std::atoi(value);
        switch (k) {
        case 0:
            // A key missing from the common list is offered to the reader of the component's type.
            // If the type isn't set yet, or has no reader here, the key is dropped without a
            // message.
            if (c.type == VEH_COMP_GEAR)
                vehReadGearKey(static_cast<VehicleGear*>(c.detail), name, value, t, c.name);
            else if (c.type == VEH_COMP_AIRFOIL && c.detail)
                fmReadAirfoilKey(static_cast<AirfoilData*>(c.detail), name, value, airfoils ? airfoils : &noAirfoils,
                                 t, c.name, vehicle);
            else if (c.type == VEH_COMP_ENGINE && c.detail)
                fmReadEngineComponents(static_cast<EngineData*>(c.detail), name, value,
                                       engines ? engines : &noEngines, t, c.name, airfoils,
                                       vehicle ? vehicle->vehicle : nullptr);
            else if (c.type == VEH_COMP_WEAPONMOUNT)
                vehSetupWeapons(static_cast<VehicleWeaponMount*>(c.detail), name, value, t, c.name, vehicleTypeIndex);
            break;
        case 1: {
            const int type = int(fmKeyword(value, kFmComponentTypes));
            // An unknown word leaves the earlier type and detail in place.
            if (type == 0) {
                dbgMessage(DBG_VEHICLE, 1, "Component type %s in component %s not recognized in file %s\n", value,
                           c.name, f.path);
                break;
            }
            // A repeated type line discards the values read so far into the old detail. This must
            // run before c.type changes, since the type decides how the detail is released.
            freeDetail(c);
            c.type = type;
            c.detail = makeDetail(type);
            break;
        }
        case 2:
            if (c.type == VEH_COMP_GEAR)
                vehReadGearSubtype(static_cast<VehicleGear*>(c.detail), value);
            else if (c.type == VEH_COMP_AIRFOIL && c.detail)
                fmReadAirfoilKind(&static_cast<AirfoilData*>(c.detail)->kind, value);
            else if (c.type == VEH_COMP_ENGINE && c.detail)
                fmReadEngineKind(&static_cast<EngineData*>(c.detail)->kind, value, engines ? engines : &noEngines);
            break;
        case 3: case 4: case 5: c.position[k - 3] = d; break;
        case 6: c.attitudePitch = d * kDegToRad; break;
        case 7: c.attitudeRoll = d * kDegToRad; break;
        // Yaw is stored with its sign turned: 90 in the file becomes about -1.571.
        case 8: c.attitudeYaw = -(d * kDegToRad); break;
        case 9: c.inertiaPitch = d; break;
        case 10: c.inertiaRoll = d; break;
        case 11: c.inertiaYaw = d; break;
        case 12: c.mass = d; break;
        case 13: case 14: case 15: case 16: c.damageLevels[k - 13] = d; break;
        case 17: case 18: case 19: case 20: {
            // The message counts slots from 1 and the array from 0: key 18 is slot 2 and is
            // written to hitMap[1].
            const int slot = int(k - 16);
            c.hitMap[slot - 1] = hitMapNumber(vehicleTypeIndex, value);
            if (!c.hitMap[slot - 1])
                dbgMessage(DBG_VEHICLE, 1, "Unable to find hitmap object %s, component %s, # = %d", value, c.name,
                           slot);
            break;
        }
        case 21:
            // The file counts crew positions 1 to 16 and memory 0 to 15. Anything else is logged
            // and becomes position 0.
            if (iv >= 1 && iv <= 16) {
                c.crewPosition = iv - 1;
            } else {
                dbgMessage(DBG_VEHICLE, 1, "Invalid Crew Position %d", iv);
                c.crewPosition = 0;
            }
            break;
        case 22: c.damageGroup = iv; break;
        case 23:
            // Any other word leaves towType as it was.
            if (std::strcmp(value, "light") == 0)
                c.towType = 1;
            else if (std::strcmp(value, "medium") == 0)
                c.towType = 2;
            else if (std::strcmp(value, "heavy") == 0)
                c.towType = 3;
            break;
        case 24: c.force = d; break;
        case 25: c.speed = d; break;
        case 26: vehCopyText(c.haulSound, sizeof c.haulSound, value, f.path); break;
        case 27: c.overridePosition = iv; break;
        case 28: c.criticalPrimary = iv; break;
        case 29:
            // Accepts 0 to 6. Values from 1 also raise the vehicle's count for that group, so 3
            // raises criticalLimit[2]. The counts are added to and not set, so they must be zero
            // before a file is read.
            if (iv != 0 && (iv > 6 || iv < 0)) {
                dbgMessage(DBG_VEHICLE, 1, "invalid criticalsecondary value");
                c.criticalSecondary = 0;
            } else {
                c.criticalSecondary = iv;
                if (iv >= 1 && vehicle)
                    ++vehicle->criticalLimit[iv - 1];
            }
            break;
        // Accepted without a message; the summary reader takes this key as the type's total mass.
        case 30: break;
        case 32: c.internalMass = iv; break;
        case 33: c.freeFlood = iv; break;
        // The file gives a percentage: 40 is stored as 0.4.
        case 34: c.airVolume = d / 100.0; break;
        case 35:
            // Each repeat of the key takes the next empty slot; once all are full, further values
            // are dropped.
            for (auto& slot : c.visDamage)
                if (!slot[0]) {
                    vehCopyText(slot, sizeof slot, value, f.path);
                    break;
                }
            break;
        case 36: vehCopyText(c.visDamageParent, sizeof c.visDamageParent, value, f.path); break;
        case 37: c.damageLevelFail = d; break;
        case 38: c.hulkIfFail = iv; break;
        case 39:
            c.activateIfFail = iv;
            // A component that waits for another's failure starts dormant, so the iterator and the
            // drive wheel search pass over it.
            if (iv)
                c.state = VEH_COMP_DORMANT;
            break;
        case 40: case 41: case 42: case 43: case 44: case 45:
            // Keys 40 to 45 fill slots 4 to 9, after the four basic ones. extendedHitMap tells
            // later code that these slots are in use.
            c.hitMap[k - 36] = hitMapNumber(vehicleTypeIndex, value);
            c.extendedHitMap = 1;
            break;
        default: // "massobject" and keys without action
            dbgMessage(DBG_VEHICLE, 1, "Unidentified variable %s in file %s\n", name, f.path);
            break;
        }
    });
    if (vehicle && vehicle->physicsVersion != 0) {
        // Checked only after the whole file is read, because a component's mass may stand below
        // its inertia.
        for (int i = 0; i < t->count; ++i) {
            const VehicleComponent& c = t->components[i];
            if (c.mass == 0.0 && (c.inertiaPitch != 0.0 || c.inertiaRoll != 0.0 || c.inertiaYaw != 0.0)) {
                // A fatal stop would take the whole client down for one bad data file.
                dbgMessage(DBG_VEHICLE, 1, "Component %.40s has rotational inertia but no mass!\n", c.name);
                vehFreeComponentTable(t);
                return 1;
            }
        }
    }
    *out = t;
    return 0;
}

// Reads only types, hit map numbers and the total mass, and creates no details. Other keys are
// passed over without a message, since the full reader reports them.
int vehReadComponentSummary(VehicleComponentTable** out, const char* file, const char* folder, int vehicleTypeIndex,
                            VehicleType* vehicleType)
{
    ComponentFile f;
    VehicleComponentTable* t = openTable(out, f, file, folder);
    if (!t)
        return 1;
    walk(f, t, [&](VehicleComponent& c, const char* name, const char* value) {
        const uint32_t k = fmKeyword(name, kFmComponentKeys);
        if (k == 1)
            c.type = int32_t(fmKeyword(value, kFmComponentTypes));
        else if (k >= 17 && k <= 20)
            c.hitMap[k - 17] = hitMapNumber(vehicleTypeIndex, value);
        else if (k >= 40 && k <= 45) {
            c.hitMap[k - 36] = hitMapNumber(vehicleTypeIndex, value);
            c.extendedHitMap = 1;
        } else if (k == 30 && vehicleType)
            vehicleType->totalMass = float(std::atof(value));
    });
    *out = t;
    return 0;
}

// Details go first, while the array that points to them still exists. Pointers into the table,
// such as a gear's driveWheel, end with it.
void vehFreeComponentTable(VehicleComponentTable* table)
{
    if (!table)
        return;
    for (int i = 0; i < table->count; ++i)
        freeDetail(table->components[i]);
    delete[] table->components;
    delete table;
}

// Returns 1 only for a missing argument. A name that isn't found returns 0 with *out null, so
// callers must test *out as well. The whole name has to match.
int vehFindComponent(VehicleComponent** out, VehicleComponentTable* table, const char* name)
{
    if (!out)
        return 1;
    *out = nullptr;
    if (!table || !name)
        return 1;
    for (int i = 0; i < table->count; ++i)
        if (std::strcmp(table->components[i].name, name) == 0) {
            *out = &table->components[i];
            break;
        }
    return 0;
}

// Starts before the first entry and steps once, so current is already the first live component, or
// null if there is none.
void vehComponentFirst(VehicleComponentTable* table, VehicleComponentIterator* it)
{
    if (!it)
        return;
    *it = VehicleComponentIterator{table, 0, nullptr};
    vehComponentNext(it);
}

void vehComponentNext(VehicleComponentIterator* it)
{
    if (!it)
        return;
    it->current = nullptr;
    if (!it->table)
        return;
    while (it->position < it->table->count) {
        // The position moves on before the state is tested, so the next call resumes behind this
        // entry. With three components and the middle one dormant, the walk gives 0, then 2, then
        // null.
        VehicleComponent& c = it->table->components[it->position++];
        if (c.state == VEH_COMP_LIVE) {
            it->current = &c;
            return;
        }
    }
}

// Marks in each vehicle type which hit list entries its components use. The component tables are
// only a means to that and are freed after each type.
void vehReadComponentFiles()
{
    for (int j = 0; j < vehTypeCount(); ++j) {
        VehicleType* type = vehtypeGetByIndexMutable(j);
        char base[64];
        std::snprintf(base, sizeof base, "%s", type->vehFile);
        // Cuts at the first dot, so "tank.v1.veh" leads to "tank.cmp".
        if (char* dot = std::strchr(base, '.'))
            *dot = '\0';
        char folder[128];
        std::snprintf(folder, sizeof folder, "vehicles\\%s", type->folder);
        const std::string file = std::string(base) + ".cmp";
        VehicleComponentTable* t = nullptr;
        if (vehReadComponentSummary(&t, file.c_str(), folder, j, type) != 0) {
            // Persons and floaters may go without a component file, so only other types are
            // reported.
            if (type->Type != VEH_TYPE_PERSON && type->Type != VEH_TYPE_FLOATER)
                dbgMessage(DBG_VEHICLE, 1, "_ReadComponentFiles: Can't open component file: %s\\%s\n", folder,
                           file.c_str());
            continue;
        }
        VehicleComponentIterator it;
        for (vehComponentFirst(t, &it); it.current; vehComponentNext(&it)) {
            const VehicleComponent& c = *it.current;
            // A range test, so it depends on the order of the component types between airfoil and
            // crew.
            if (c.type < VEH_COMP_AIRFOIL || c.type > VEH_COMP_CREW)
                continue;
            // Only crew components with extended hit maps have all ten slots looked at; the rest
            // use the first four.
            const int slots = c.type == VEH_COMP_CREW && c.extendedHitMap ? 10 : 4;
            for (int s = 0; s < slots; ++s)
                if (c.hitMap[s] >= 1 && c.hitMap[s] <= VEH_MAX_HITLIST)
                    type->hitMapUsed[c.hitMap[s] - 1] = 1;
        }
        vehFreeComponentTable(t);
    }
}
