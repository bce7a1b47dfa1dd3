// Per-vehicle text files of the catalogue: hit list, sound, state, loadout and turret files, and
// the mass entries of the catalogue XML.
#include "veh/vehtype.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "veh/fmkeys.h"
#include "veh/fmline.h"
#include "veh/vehfile_local.h"
#include "weap/weap.h"

#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Shared helpers ------------------------------------------------------------------------------

void vehCopyText(char* dst, size_t width, const char* src, const char* file)
{
    // A null source is stored as an empty text, so callers may pass a missing column straight in.
    if (!src)
        src = "";
    // The terminator needs one of the width bytes, so a text of exactly width characters is
    // already cut: 32 characters in a 32-byte field keep 31.
    if (std::strlen(src) >= width)
        dbgMessage(DBG_VEHICLE, 1, "Text %.40s... cut to %u characters in %s\n", src, unsigned(width - 1), file);
    std::snprintf(dst, width, "%s", src);
}

// Works inside the caller's buffer: the returned word points into it and lasts only until the line
// is overwritten. A run of blanks and "=" counts as one separator, so "gear = 3" gives "gear",
// then "3", then null.
char* vehTakeWord(char** p)
{
    char* s = *p;
    while (*s == ' ' || *s == '\t' || *s == '=')
        ++s;
    if (!*s) {
        *p = s;
        return nullptr;
    }
    char* e = s;
    while (*e && *e != ' ' && *e != '\t' && *e != '=')
        ++e;
    // At the end of the text e stays on the terminator, so *p becomes an empty text and the next
    // call returns null instead of running past the buffer.
    if (*e)
        *e++ = '\0';
    // Skipping ahead now leaves *p on the first character of the rest, which the state reader uses
    // directly as a number or a text.
    while (*e == ' ' || *e == '\t' || *e == '=')
        ++e;
    *p = e;
    return s;
}

// The separator decides how much is kept. "multicrewpos 3 1" gives the value "3 1", both numbers
// intact, while "type = flexible x" gives just "flexible".
void vehSplitKeyValue(char* line, char** name, char** value)
{
    char* p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    char* n = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '=')
        ++p;
    // A blank line, or one that starts with "=", has no name; both outputs are null and callers
    // skip it.
    if (p == n) {
        *name = *value = nullptr;
        return;
    }
    // Has to be noted before the separator is overwritten by the terminator below.
    const bool stopAtEquals = *p == '=';
    if (*p)
        *p++ = '\0';
    while (*p == ' ' || *p == '\t')
        ++p;
    // The second test catches blanks before the "=", as in "type = gravity", where the name ended
    // at the blank.
    if (stopAtEquals || *p == '=') {
        while (*p == '=' || *p == ' ' || *p == '\t')
            ++p;
        char* e = p;
        while (*e && *e != ' ' && *e != '\t')
            ++e;
        *e = '\0';
    }
    *name = n;
    *value = *p ? p : nullptr;
}

namespace {

// Testing for the empty text is enough, because vehTakeWord has already skipped the blanks in
// front of the rest.
bool isRestBlank(const char* s) { return !s || !*s; }

// Missing columns read as 0, and so does text that does not start with a number.
int toInt(const char* s) { return s ? std::atoi(s) : 0; }
double toDouble(const char* s) { return s ? std::atof(s) : 0.0; }

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

} // namespace

// ---- Hit list --------------------------------------------------------------------------------------

int vehReadHitListFile(VehicleType* type, const char* folder, const char* file)
{
    if (!type || !folder || !file)
        return 0;
    // Cleared before the file is opened, so a missing file leaves an empty hit list rather than
    // the previous one.
    type->componentCount = 0;
    VehLineFile f(folder, file);
    if (!f.open()) {
        dbgMessage(DBG_VEHICLE, 1, "Can't find damage hit list file %s for vehicle %s\n", f.path(), type->Id);
        return 0;
    }
    char line[256];
    while (f.next(line)) {
        if (line[0] == '#' || std::strlen(line) <= 1)
            continue;
        // A leading "-" marks an option of the whole vehicle; other lines describe one component
        // each.
        if (line[0] == '-') {
            char *name, *value;
            fmSplitNameValue(line + 1, &name, &value);
            if (!name || !value)
                continue;
            int n = 0;
            // %d stops at the first non-digit and accepts leading zeros, so the length is checked
            // too: "hitsound" plus one digit is 9 characters. "hitsound1x" and "hitsound01" both
            // scan as 1 but are refused.
            if (std::sscanf(name, "hitsound%d", &n) == 1 && n >= 1 && n <= 3 && std::strlen(name) == 9)
                vehCopyText(type->hitSound[n - 1], 32, value, f.path());
            else if (std::sscanf(name, "shraphitsound%d", &n) == 1 && n >= 1 && n <= 3 && std::strlen(name) == 14)
                vehCopyText(type->shrapHitSound[n - 1], 32, value, f.path());
            else if (std::strcmp(name, "hitenergymaxvolume") == 0)
                type->hitEnergyMaxVolume = float(toDouble(value));
            else
                dbgMessage(DBG_VEHICLE, 1, "Invalid line -%s=%s in %s\n", name, value, f.path());
            continue;
        }
        // A full list drops further components without a message, but reading goes on because
        // option lines may still follow.
        if (type->componentCount >= VEH_MAX_HITLIST)
            continue;
        const int c = type->componentCount++;
        char* fields[6] = {};
        char* p = line;
        // Splits the line in place at its commas. Columns that are missing stay null and become 0
        // below, and columns after the sixth are ignored. Blanks around the name are not trimmed.
        for (int i = 0; i < 6 && p; ++i) {
            fields[i] = p;
            p = std::strchr(p, ',');
            if (p)
                *p++ = '\0';
        }
        vehCopyText(type->componentNames[c], 32, fields[0], f.path());
        // The column is stored as thousandths: 50 in the file becomes 0.05.
        type->componentArmour[c] = float(toDouble(fields[1]) / 1000.0);
        type->componentValue2[c] = float(toDouble(fields[2]));
        type->componentValue3[c] = float(toDouble(fields[3]));
        type->componentValue4[c] = toInt(fields[4]);
        type->componentThreshold[c] = float(toDouble(fields[5]));
    }
    return 0;
}

// ---- Sound -----------------------------------------------------------------------------------------

int vehReadSoundFile(VehicleType* type, const char* folder, const char* file)
{
    if (!type || !folder || !file)
        return 0;
    // Nothing is cleared before reading, so keys absent from the file keep what the type already
    // holds.
    VehLineFile f(folder, file);
    if (!f.open()) {
        dbgMessage(DBG_VEHICLE, 1, "Can't find Sound file %s for vehicle %s\n", f.path(), type->Id);
        return 0;
    }
    // Index of the current speed range. It is -1 until the first "newspeedrange", and the
    // per-range keys are ignored until then.
    int range = -1;
    char line[256];
    while (f.next(line)) {
        if (line[0] == '#' || std::strlen(line) < 2)
            continue;
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (!name)
            continue;
        // A name standing alone is a section mark, and "newspeedrange" is the one that counts;
        // others are skipped. The index stops at 7, which allows eight ranges.
        if (!value) {
            if (std::strcmp(name, "newspeedrange") == 0) {
                if (range >= 7)
                    dbgMessage(DBG_VEHICLE, 1, "Too many speed ranges in file %s\n", f.path());
                else
                    ++range;
            }
            continue;
        }
        // The position in this list is the index of the sound: "engine3" fills engineSound[2].
        // Names are compared whole, so "engine" does not catch "engine2".
        static const char* const kEngines[4] = {"engine", "engine2", "engine3", "engine4"};
        bool done = false;
        for (int i = 0; i < 4 && !done; ++i)
            if (std::strcmp(name, kEngines[i]) == 0) {
                vehCopyText(type->engineSound[i], 32, value, f.path());
                done = true;
            }
        if (done)
            continue;
        if (std::strcmp(name, "stukasiren") == 0)
            vehCopyText(type->sirenSound, 32, value, f.path());
        else if (std::strcmp(name, "rollsound") == 0)
            vehCopyText(type->rollSound, 32, value, f.path());
        else if (std::strcmp(name, "brakesound") == 0)
            vehCopyText(type->brakeSound, 32, value, f.path());
        else if (std::strcmp(name, "hastreadsound") == 0)
            type->hasTreadSound = toInt(value);
        else if (std::strcmp(name, "hasbrakesound") == 0)
            type->hasBrakeSound = toInt(value);
        else if (range >= 0) {
            // Picks the array by key and leaves the index to the current range. In the second
            // range "enginepitchend=1.2" sets enginePitchEnd[1]. An unknown key gives null and is
            // ignored without a message.
            float* target = std::strcmp(name, "enginespeedstart") == 0   ? type->engineSpeedStart
                            : std::strcmp(name, "enginespeedend") == 0   ? type->engineSpeedEnd
                            : std::strcmp(name, "enginepitchstart") == 0 ? type->enginePitchStart
                            : std::strcmp(name, "enginepitchend") == 0   ? type->enginePitchEnd
                                                                         : nullptr;
            if (target)
                target[range] = float(toDouble(value));
        }
    }
    return 0;
}

// ---- State -----------------------------------------------------------------------------------------

namespace {

// Compares by prefix, so numbered or extended names fall under their base word: "engine2" gives 18
// and "wheel3_hub" gives 21. A name that matches neither list gives 0, and its line still becomes
// a state.
int visDamageKind(const char* name)
{
    static const char* const k18[] = {"turret", "engine", "fuel", "lwing", "rwing", "hulk"};
    static const char* const k21[] = {"backleftwheel", "backrightwheel", "frontrightwheel", "frontleftwheel",
                                      "lefttread",     "righttread",     "tail",            "lhstab",
                                      "rhstab",        "cvstab",         "prop",            "wheel1",
                                      "wheel2",        "wheel3",         "wheel4",          "wheel5",
                                      "wheel6",        "wheel7",         "wheel8"};
    for (const char* p : k18)
        if (startsWith(name, p))
            return 18;
    for (const char* p : k21)
        if (startsWith(name, p))
            return 21;
    return 0;
}

// The crew position and name words that start most state lines; the name, or null when missing.
const char* crewAndName(VehicleStateDef& s, char** p, const char* path)
{
    // The second word is asked for only when the first exists. A line with a crew position but no
    // name still sets crewPosition, and the null result tells the caller to take no further words.
    const char* crew = vehTakeWord(p);
    const char* name = crew ? vehTakeWord(p) : nullptr;
    if (crew)
        s.crewPosition = toInt(crew);
    if (name)
        vehCopyText(s.name, 32, name, path);
    return name;
}

// names and codes are parallel arrays of n entries, so a new word needs its code at the same place
// and a larger n in the call. 0 is kept for unknown words, hence no code may be 0.
int kindOf(const char* word, const char* const* names, const int* codes, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::strcmp(word, names[i]) == 0)
            return codes[i];
    return 0;
}

} // namespace

int vehReadStateFile(VehicleType* type, const char* folder, const char* file)
{
    if (!type || !folder || !file)
        return 0;
    // State 0 does not come from the file. It is filled before the file is opened, so it exists
    // even when there is no state file.
    VehicleStateDef& preset = type->states[0];
    preset = VehicleStateDef{};
    preset.StateType = 6;
    preset.StateSubType = 22;
    std::snprintf(preset.name, sizeof preset.name, "spawnprotect");
    VehLineFile f(folder, file);
    if (!f.open())
        return 0;
    // States from the file start behind the preset. index moves on only when a line is accepted; a
    // line left early by continue gives its slot to the next one.
    int index = 1;
    // Counts the visdamage lines alone, independent of index, so their numbers run 0, 1, 2 even
    // with other states between them.
    int visOrdinal = 0;
    char line[256];
    // The limit is tested before the read, so states[index] below stays within the array; lines
    // beyond the limit are not read.
    while (index < VEH_MAX_STATES && f.next(line)) {
        if (line[0] == '#')
            continue;
        char* p = line;
        const char* first = vehTakeWord(&p);
        if (!first)
            continue;
        VehicleStateDef& s = type->states[index];
        if (std::strcmp(first, "dofstate") == 0) {
            s.StateType = 1;
            const char* kind = crewAndName(s, &p, f.path()) ? vehTakeWord(&p) : nullptr;
            if (!kind)
                continue;
            static const char* const names[] = {"gear", "flap", "prop", "canopy", "hatch", "bombbaydoor", "divebrake"};
            static const int codes[] = {1, 2, 3, 4, 5, 14, 17};
            s.StateSubType = kindOf(kind, names, codes, 7);
            // An unknown kind still takes a slot, with subtype 0 and its numbers unread, whereas a
            // known kind without a number is dropped just below.
            if (s.StateSubType == 0) {
                ++index;
                continue;
            }
            if (isRestBlank(p))
                continue;
            // flap, prop, canopy and hatch (2 to 5) take two numbers, the others one. "dofstate 1
            // flaps flap 3 4" gives crewPosition 1, name "flaps", subtype 2, number 3 and
            // secondNumber 4.
            if (s.StateSubType >= 2 && s.StateSubType <= 5)
                std::sscanf(p, "%d %d", &s.number, &s.secondNumber);
            else
                s.number = toInt(p);
            ++index;
        } else if (std::strcmp(first, "smokestate") == 0) {
            // Unlike a dofstate, a smokestate line takes a slot however few words follow; whatever
            // is missing is left unset.
            s.StateType = 2;
            const char* object = crewAndName(s, &p, f.path()) ? vehTakeWord(&p) : nullptr;
            const char* kind = object ? vehTakeWord(&p) : nullptr;
            if (object)
                vehCopyText(s.nodeName, 32, object, f.path());
            if (kind) {
                static const char* const names[] = {"exhaust",   "oilleak",    "fuelleak", "enginefire",
                                                    "fuelfire",  "wingvortex", "tankfire", "treaddust",
                                                    "glycolleak"};
                // Not in rising order: each code belongs to the name at the same place, and
                // "glycolleak", the last name, has 9.
                static const int codes[] = {6, 7, 8, 10, 11, 12, 15, 20, 9};
                s.StateSubType = kindOf(kind, names, codes, 9);
                // glycolleak is the one smoke kind with two numbers. For an unknown kind the rest
                // of the line is not read.
                if (s.StateSubType == 9)
                    std::sscanf(p, "%d %d", &s.number, &s.secondNumber);
                else if (s.StateSubType)
                    s.number = toInt(p);
            }
            ++index;
        } else if (std::strcmp(first, "sound") == 0) {
            const char* kind = crewAndName(s, &p, f.path()) ? vehTakeWord(&p) : nullptr;
            if (!kind)
                continue;
            s.StateType = 3;
            if (std::strcmp(kind, "enginesound") == 0) {
                // An engine sound needs its number, and without one the line is dropped. Other
                // sounds take no number, and an unknown one is kept with subtype 0.
                if (isRestBlank(p))
                    continue;
                s.StateSubType = 13;
                s.number = toInt(p);
            } else {
                s.StateSubType = std::strcmp(kind, "stukasiren") == 0 ? 16 : 0;
            }
            ++index;
        } else if (std::strcmp(first, "effect") == 0) {
            s.StateType = 4;
            if (!crewAndName(s, &p, f.path()) || isRestBlank(p))
                continue;
            // The whole rest of the line is compared, not just its next word, so text after the
            // keyword gives subtype 0.
            s.StateSubType = std::strcmp(p, "crashexplosion") == 0     ? 18
                          : std::strcmp(p, "crashejectriders") == 0 ? 19
                                                                    : 0;
            ++index;
        } else if (std::strcmp(first, "visdamage") == 0) {
            s.StateType = 5;
            const char* name = vehTakeWord(&p);
            if (name) {
                vehCopyText(s.name, 32, name, f.path());
                s.StateSubType = visDamageKind(s.name);
            }
            // Each further word is optional but needs the one before it. "visdamage lwing a b 12 c
            // d" gives partName "a", nodeName "b", launchSpeed 12 and parentName "c d", the last
            // being the whole rest of the line.
            if (const char* second = vehTakeWord(&p)) {
                vehCopyText(s.partName, 32, second, f.path());
                if (const char* third = vehTakeWord(&p)) {
                    vehCopyText(s.nodeName, 32, third, f.path());
                    if (const char* fourth = vehTakeWord(&p)) {
                        s.launchSpeed = toDouble(fourth);
                        if (!isRestBlank(p))
                            vehCopyText(s.parentName, 32, p, f.path());
                    }
                }
            }
            s.number = visOrdinal++;
            ++index;
        }
    }
    // The count includes the preset: two accepted lines give 3.
    type->stateCount = index;
    return 0;
}

// ---- Masses ----------------------------------------------------------------------------------------

void vehReadMasses(VehicleType* type, xmlNodePtr masses)
{
    if (!type || !masses)
        return;
    int n = 0;
    for (xmlNodePtr c = masses->children; c && n < VEH_MAX_MASSES; c = c->next) {
        // Whitespace between elements shows up as text nodes in libxml2. These and foreign
        // elements are passed over without using up an entry.
        if (c->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char*>(c->name), "mass") != 0)
            continue;
        VehicleMassEntry& m = type->massEntries[n++];
        // Reset first, so an attribute that is absent leaves its default and not a value from an
        // earlier read.
        m = VehicleMassEntry{};
        for (xmlAttrPtr a = c->properties; a; a = a->next) {
            // libxml2 allocates this string and the caller has to free it. value points into it,
            // so everything needed must be copied or converted before the xmlFree at the end of
            // the loop body.
            xmlChar* v = xmlNodeListGetString(c->doc, a->children, 1);
            const char* value = v ? reinterpret_cast<const char*>(v) : "";
            const char* key = reinterpret_cast<const char*>(a->name);
            const double d = std::atof(value);
            struct Slot {
                const char* key;
                double* a;
                double* b;
            };
            double(&I)[3][3] = m.unitInertia;
            // Maps an attribute to the one or two numbers it sets. An off-diagonal inertia is
            // written to both mirrored cells, which keeps the matrix symmetric when the file gives
            // one of the pair: "unitinertiaxy" of 0.2 sets I[0][1] and I[1][0]. If both are given,
            // the later attribute wins. The table points into m, so it is built inside the loop.
            const Slot slots[] = {{"mass", &m.massValue, nullptr},
                                  {"volume", &m.volume, nullptr},
                                  {"modelcmx", &m.centreOfMass[0], nullptr},
                                  {"modelcmy", &m.centreOfMass[1], nullptr},
                                  {"modelcmz", &m.centreOfMass[2], nullptr},
                                  {"unitinertiaxx", &I[0][0], nullptr},
                                  {"unitinertiayy", &I[1][1], nullptr},
                                  {"unitinertiazz", &I[2][2], nullptr},
                                  {"unitinertiaxy", &I[0][1], &I[1][0]},
                                  {"unitinertiaxz", &I[0][2], &I[2][0]},
                                  {"unitinertiayz", &I[1][2], &I[2][1]},
                                  {"unitinertiayx", &I[1][0], &I[0][1]},
                                  {"unitinertiazx", &I[2][0], &I[0][2]},
                                  {"unitinertiazy", &I[2][1], &I[1][2]}};
            if (std::strcmp(key, "name") == 0) {
                vehCopyText(m.name, sizeof m.name, value, "masses");
            } else {
                for (const Slot& s : slots)
                    if (std::strcmp(key, s.key) == 0) {
                        *s.a = d;
                        // Diagonal terms and plain values have no mirrored cell.
                        if (s.b)
                            *s.b = d;
                    }
            }
            xmlFree(v);
        }
    }
}

// ---- Loadout ---------------------------------------------------------------------------------------

int vehReadLoadoutFile(VehicleType* type, const char* folder, const char* file)
{
    if (!type || !folder || !file)
        return 0;
    VehLineFile f(folder, file);
    // Opened before anything is changed, so a missing file leaves the loadouts as they were.
    if (!f.open()) {
        dbgMessage(DBG_VEHICLE, 1, "Can't find Loadout file %s for vehicle %s\n", f.path(), type->Id);
        return 0;
    }
    if (type->hasLoadout)
        for (int l = 0; l < VEH_LOADOUTS - 1; ++l)
            for (int m = 0; m < VEH_MOUNTS - 1; ++m)
                type->loadouts[l].mountObject[m][0] = '\0';
    // The current loadout, mount and weapon slot, which the keys below apply to. The file counts
    // loadouts and mounts from 1, these count from 0, and -1 means none chosen yet.
    int L = -1, M = -1, W = -1;
    char line[256];
    while (f.next(line)) {
        if (line[0] == '#' || std::strlen(line) < 2)
            continue;
        char *name, *value;
        fmSplitNameValue(line, &name, &value);
        if (!name || !value)
            continue;
        int n = 0;
        char tail = 0;
        // The length of 6 allows a single digit, "sound1" to "sound8"; "sound0" and "sound9" are
        // dropped. Handled ahead of the loadout check, because these names belong to the vehicle
        // and may stand before the first loadout.
        if (std::strlen(name) == 6 && std::sscanf(name, "sound%d%c", &n, &tail) == 1) {
            if (n >= 1 && n <= 8)
                vehCopyText(type->loadoutSounds[n - 1], 32, value, f.path());
            continue;
        }
        if (std::strcmp(name, "loadout") == 0) {
            L = toInt(value) - 1;
            // A new loadout forgets the mount, so mount keys are ignored until its own "mountnum"
            // arrives.
            M = -1;
            continue;
        }
        // A number out of range, or text that reads as 0, disables the lines that follow until the
        // next valid "loadout".
        if (L < 0 || L >= VEH_LOADOUTS)
            continue;
        VehicleLoadout& lo = type->loadouts[L];
        if (std::strcmp(name, "mountnum") == 0) {
            M = toInt(value) - 1;
            // Each mount fills its weapon slots from the start again.
            W = -1;
            continue;
        }
        if (M < 0 || M >= VEH_MOUNTS)
            continue;
        if (std::strcmp(name, "mountsound") == 0) {
            // Stored as the number from the file, 1 to 8, while loadoutSounds is indexed from 0:
            // mountSound 3 refers to loadoutSounds[2].
            if (std::sscanf(value, "sound%d", &n) == 1 && n >= 1 && n <= 8)
                lo.mountSound[M] = n;
        } else if (std::strcmp(name, "mountobject") == 0) {
            vehCopyText(lo.mountObject[M], 32, value, f.path());
        } else if (std::strcmp(name, "weapon") == 0) {
            // Slots 0 to 3 are in use, so a fifth weapon on a mount is ignored.
            if (W >= 3)
                continue;
            // The slot is advanced before the lookup and taken back if the weapon is unknown, so
            // the next "weapon" line reuses it. The mount and loadout in the message count from 0.
            ++W;
            weaponType* w = nullptr;
            weapFindWeaponType(&w, value);
            lo.mountWeapons[M][W] = w;
            if (!w) {
                dbgMessage(DBG_VEHICLE, 1, "Unrecognized weapon %s, in mount %d, loadout %d\n", value, M, L);
                --W;
            }
        } else if (std::strcmp(name, "weaponobject") == 0) {
            // Applies to the slot of the current weapon, so it has to follow a "weapon" line of
            // the same mount.
            if (W >= 0 && W <= 3)
                vehCopyText(lo.weaponObject[M][W], 32, value, f.path());
        } else if (std::strcmp(name, "recoilnum") == 0) {
            lo.recoilNum[M] = toInt(value);
        } else if (std::strcmp(name, "recoiltime") == 0) {
            lo.recoilTime[M] = float(toDouble(value));
        } else if (std::strcmp(name, "shockdust") == 0 || std::strcmp(name, "maxoversupply") == 0 ||
                   std::strcmp(name, "infresupply") == 0) {
            // These three keys change the weaponType itself and not the loadout, so whatever else
            // holds the same pointer sees the new values.
            weaponType* w = W >= 0 ? lo.mountWeapons[M][W] : nullptr;
            if (!w)
                continue;
            // The first letter is enough here, as the three accepted names start with s, m and i.
            if (name[0] == 's')
                w->shockDust = uint32_t(std::strtoul(value, nullptr, 10));
            else if (name[0] == 'm')
                w->MaxOverSupply = toInt(value);
            else
                w->InfResupply = float(toDouble(value));
        }
    }
    return 0;
}

// ---- Turret ----------------------------------------------------------------------------------------

int vehStateNameCode(const char* text)
{
    // The place in the list plus 1 is the code, so "hatchopen" gives 3. Reordering the names would
    // change the codes stored in gunsightBlocked and instSightBlocked.
    static const char* const kNames[8] = {"canopyopen", "canopyclosed",      "hatchopen",      "hatchclosed",
                                          "deployed",   "undeployed",        "bombsightunlocked", "bombsightlocked"};
    if (!text)
        return 0;
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(text, kNames[i]) == 0)
            return i + 1;
    return 0;
}

namespace {
int neutralCode(const char* text)
{
    // Differs from vehStateNameCode at codes 5 and 6, which are the bomb bay here and "deployed"
    // and "undeployed" there, so the two results must not be mixed. text must not be null.
    static const char* const kNames[8] = {"canopyopen", "canopyclosed",  "hatchopen",         "hatchclosed",
                                          "bombbayopen", "bombbayclosed", "bombsightunlocked", "bombsightlocked"};
    for (int i = 0; i < 8; ++i)
        if (std::strcmp(text, kNames[i]) == 0)
            return i + 1;
    return 0;
}
} // namespace

int vehReadTurretFile(VehicleType* type, const char* folder, const char* file)
{
    if (!type || !folder || !file)
        return 0;
    VehLineFile f(folder, file);
    if (!f.open()) {
        dbgMessage(DBG_VEHICLE, 1, "Can't find turret file %s for vehicle %s\n", f.path(), type->Id);
        return 0;
    }
    // Position 0 is valid, so "no link" has to be -1. All links are cleared before reading because
    // a "childgunposition" line also writes into another position's entry.
    for (int p = 0; p < VEH_POSITIONS; ++p)
        type->childGunPosition[p] = type->parentGunPosition[p] = -1;
    // P is the current position counted from 0, and C counts the "position" lines seen so far,
    // whatever their numbers.
    int P = -1, C = 0;
    char line[256];
    while (f.next(line)) {
        if (line[0] == '#' || std::strlen(line) < 2)
            continue;
        char *name, *value;
        // Split with the helper that keeps the whole rest after a blank, since "multicrewpos"
        // carries two numbers.
        vehSplitKeyValue(line, &name, &value);
        if (!name)
            continue;
        // Never null from here on, so the comparisons and conversions below need no check of their
        // own.
        const char* v = value ? value : "";
        if (std::strcmp(name, "multicrewpos") == 0) {
            int n = 0, x = 0;
            // Modes above 2 are stored as 1: "multicrewpos 3 5" sets multiCrewMode[2] to 1, while
            // "multicrewpos 3 2" sets it to 2. It names its own position and may stand before the
            // first "position" line.
            if (std::sscanf(v, "%d %d", &n, &x) == 2 && n >= 1 && n <= 16)
                type->multiCrewMode[n - 1] = x > 2 ? 1 : x;
            continue;
        }
        if (std::strcmp(name, "position") == 0) {
            P = toInt(v) - 1;
            ++C;
            continue;
        }
        if (P < 0 || P >= VEH_POSITIONS)
            continue;
        // Records the order of the sections in the file: position 3 followed by position 1 gives
        // positionOrder[2] = 1 and positionOrder[0] = 2.
        if (C <= 16)
            type->positionOrder[P] = C;
        struct FloatKey {
            const char* key;
            float* field;
        };
        // Each key sets one float of the current position. A further per-position float needs just
        // a row here.
        const FloatKey floats[] = {{"traverserate", type->traverseRate},     {"elevationrate", type->elevationRate},
                                   {"neutraltraverse", type->neutralTraverse}, {"neutralelevate", type->neutralElevate},
                                   {"elevatestart", type->elevateStart},     {"elevatemax", type->elevateMax},
                                   {"elevatemin", type->elevateMin},         {"traversestart", type->traverseStart},
                                   {"traversemax", type->traverseMax},       {"traversemin", type->traverseMin},
                                   {"gunsightalignmentrange", type->gunsightAlignRange}};
        bool done = false;
        for (const FloatKey& k : floats)
            if (std::strcmp(name, k.key) == 0) {
                k.field[P] = float(toDouble(v));
                done = true;
            }
        if (done)
            continue;
        if (std::strcmp(name, "turretelevate") == 0 || std::strcmp(name, "turrettraverse") == 0 ||
            std::strcmp(name, "turretgeneral") == 0) {
            type->turretSounds[P][name] = v;
        } else if (std::strcmp(name, "childgunposition") == 0) {
            const int n = toInt(v);
            if (n >= 1 && n <= 16) {
                // Kept in both directions: "childgunposition 2" under position 1 sets
                // childGunPosition[0] = 1 and parentGunPosition[1] = 0.
                type->childGunPosition[P] = n - 1;
                type->parentGunPosition[n - 1] = P;
            }
        } else if (std::strcmp(name, "type") == 0) {
            static const char* const kKinds[4] = {"360turret", "limitedturret", "flexible", "gravity"};
            // Kinds are 1 to 4 in list order. 0 marks an unknown word, which is logged and leaves
            // the earlier kind in place.
            int kind = 0;
            for (int i = 0; i < 4; ++i)
                if (std::strcmp(v, kKinds[i]) == 0)
                    kind = i + 1;
            if (kind)
                type->turretKind[P] = kind;
            else
                dbgMessage(DBG_VEHICLE, 1, "Unrecognized turret %d type \"%s\"\n", P, v);
        } else if (std::strcmp(name, "neutral") == 0) {
            // An unknown word leaves neutralState unchanged, whereas the blocked keys below store
            // 0 for one.
            if (const int code = neutralCode(v))
                type->neutralState[P] = code;
        } else if (std::strcmp(name, "gunsightfile") == 0 || std::strcmp(name, "instgunsightfile") == 0) {
            char path[128];
            // The first letter tells the two keys apart.
            char* field = name[0] == 'g' ? type->gunsightFile[P] : type->instGunsightFile[P];
            if (vehJoinDataPath(path, type->folder, v)) {
                // The length must stay below 96 so that the terminator is copied too. A longer
                // path is logged and not cut, as a cut path would name a different file.
                if (const size_t n = std::strlen(path); n < 96)
                    std::memcpy(field, path, n + 1);
                else
                    dbgMessage(DBG_VEHICLE, 1, "Gunsight path %s too long in %s\n", path, f.path());
            }
        } else if (std::strcmp(name, "gunsightalignmentmountobject") == 0) {
            vehCopyText(type->gunsightAlignMountObject[P], 32, v, f.path());
        } else if (std::strcmp(name, "instgunsightalignmentmountobject") == 0) {
            vehCopyText(type->instGunsightAlignMountObject[P], 32, v, f.path());
        } else if (std::strcmp(name, "gunsightblocked") == 0) {
            type->gunsightBlocked[P] = vehStateNameCode(v);
        } else if (std::strcmp(name, "instsightblocked") == 0) {
            type->instSightBlocked[P] = vehStateNameCode(v);
        } else if (std::strcmp(name, "hoistturret") == 0) {
            type->hoistTurret[P] = toInt(v);
        } else if (std::strcmp(name, "bombsight") == 0) {
            // One value for the whole vehicle, with the position it was read under; a later
            // "bombsight" line replaces both.
            type->bombSight = int32_t(fmKeyword(v, kFmBombSights));
            type->bombSightPosition = P;
        } else if (std::strcmp(name, "bombmount") == 0) {
            vehCopyText(type->bombMount, 32, v, f.path());
        } else if (std::strcmp(name, "manualbombdoor") == 0) {
            type->manualBombDoor = toInt(v);
        }
    }
    // Called after the last line, when the values of all positions are in place; a missing file
    // returns before it.
    vehTurretControls(type);
    return 0;
}
