/*
 * Fills the weapon table from text files, and supplies the line reader and number parsers that the
 * other infantry loaders share. fpLoadWeaponFile starts readFile, which splits each line and
 * passes the pair to applyLine, where findKey tells which field to write and how. A weaponType
 * line makes applyLine call readFile again for the default file of that kind, in the middle of the
 * weapon's own file. fpResetWeaponData must come before a load, as it sets the multipliers to 1,
 * and fpApplySightRangeDefaults after it, as it fills in what the files left at 0.
 */
#include "character/fpweapon.h"

#include "core/dbg.h"
#include "core/fs.h"
#include "core/str.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>
#include <string>

namespace {

// Indexed by weapon identifier: first the long name, then the short one. Short names repeat
// ("knife" and "satchel" each stand for two weapons), so only the long name can identify a weapon.
constexpr const char* kNames[NUM_WEAPONS][2] = {
    {"none", "none"}, {"thompson", "thompson"}, {"mp40", "mp40"}, {"mas", "mas38"}, {"alliedsatchel", "satchel"},
    {"kar98k", "k98k"}, {"enfield", "enfield"}, {"lebel", "lebel"}, {"m1935a", "m1935"}, {"luger", "luger"},
    {"mills36mk1", "uk_he_nade"}, {"frbang", "fr_he_nade"}, {"stigr", "stigr"}, {"webley", "enfmk2"},
    {"binocs", "binocs"}, {"axisknife", "knife"}, {"alliedknife", "knife"}, {"bren", "bren"}, {"mg34", "mg34"},
    {"fm29", "fm39"}, {"hgr39", "stigr_smk"}, {"m18", "uk_smoke_nade"}, {"frsmoke", "fr_smoke_nade"},
    {"ammo", "ammocan"}, {"mas36", "mas36"}, {"mas40", "mas40"}, {"rgg30", "rg_g30"}, {"rgvb", "rg_vb"},
    {"rgmills", "rg_mills"}, {"boysmk1", "boyes"}, {"pzb39", "pzb"}, {"bridgerepair", "repair"}, {"map", "map"},
    {"enfieldmk4", "enfield"}, {"lebelmle", "lebel"}, {"kar98ks", "k98k"}, {"axissatchel", "satchel"},
    {"ukltmortar", "blmortar"}, {"frltmortar", "flmortar"}, {"deltmortar", "glmortar"}, {"buildtool", "buildtool"},
    {"m1garand", "garand"}, {"browningbar", "bar"}, {"colt1911", "colt"}, {"springfld1903", "springfield_sniper"},
    {"gew43", "gewehr"}, {"gew41", "g41"}, {"m1thompson", "m1thompson"}, {"mark2", "mills"}, {"bazooka", "bazooka"},
    {"pzschreck", "pzschreck"}, {"m1903a3", "m1903a3"}, {"ussmoke", "smoke"}, {"piat", "piat"},
    {"stenmk2", "Sten"}, {"m3a1", "GreaseGun"}, {"mp34", "mp34"}, {"fg42g", "fg42g"}, {"carcano", "carcano"},
    {"beretta38", "beretta38"}, {"stg44", "stg44"}, {"m1a1carbine", "m1a1carbine"}, {"m1carbine", "m1carbine"},
    {"m1919", "m1919"}, {"mg42", "mg42"},
};

// Indexed by weapon type. The word is both what a weaponType line must say and part of a file
// name: "SMG" leads to "default_SMG.txt".
constexpr const char* kKindWords[FPS_WEAPONTYPE_NUM_TYPES] = {
    "SMG", "SATCHEL", "RIFLE", "AUTO_PISTOL", "GRENADE", "REVOLVER", "ITEM", "KNIFE",
    "LMG", "RIFLE_GRENADE", "ATR", "LTMORTAR", "BUILD", "AUTO_RIFLE", "ROCKET",
};

constexpr char kWeaponFolder[] = "vehicles\\ground\\groundman\\weapons\\";

// Tells how the text becomes the stored value. F64FromF32 rounds to single precision before it
// widens, so 0.1 is stored as about 0.10000000149, while F64 keeps the double nearest to 0.1.
enum class Kind { F32, F64FromF32, F64, Int, Unsigned, Text, Model, Flag, WeaponType, ConvDist };

struct Key {
    const char* name;
    Kind kind;
    size_t offset;  // of the field; for Flag the bit number
};

// The key text is the field's own name, so renaming a field of FPSWeaponData also changes the key
// the files must use. The kind has to agree with the field's type, because the write goes through
// a cast that the compiler can't check.
#define F(name, kind) {#name, Kind::kind, offsetof(FPSWeaponData, name)}
#define A(key, field, kind) {key, Kind::kind, offsetof(FPSWeaponData, field)}
// Some fields have two keys, such as "firepointZDistance" and "fpYOffset"; when a file has both,
// the later line wins.
const Key kKeys[] = {
    F(muzzleRise, F32), F(muzzleReturn, F32), F(muzzleClimbRate, F32), F(bulletJitter, F64FromF32),
    F(horizJitterMult, F64FromF32), F(speedMultiplier, F32), {"weaponType", Kind::WeaponType, 0},
    F(firepointDisplacement, F32), F(firepointZDistance, F32), A("fpYOffset", firepointZDistance, F32),
    F(firepointHorizOffset, F32), A("fpxOffset", firepointHorizOffset, F32), F(firepointVertOffset, F32),
    A("fpZOffset", firepointVertOffset, F32), F(grenadeVisDelay, F64FromF32), F(fireDelay, F32),
    F(minimumDispersion, F32), F(unaimedDispersionMod, F32), F(controlability, F32), F(aimFOV, F32),
    F(reloadSound, Text), F(reload2Sound, Text), F(reload3Sound, Text), F(recycleSound, Text),
    F(rgReloadSound, Text), F(deploySound, Text), F(undeploySound, Text), F(weaponModel, Model),
    F(weaponConnectTo, Text), F(weaponConnect, Text), F(clipModel, Model), F(clipConnectTo, Text),
    F(clipConnect, Text), F(hiddenMeshes, Text), F(auxRGCupModel, Model), F(auxRGCupConnectTo, Text),
    F(auxRGGrenadeConnectTo, Text), F(auxRGCupConnect, Text), F(auxRGGrenadeConnect, Text),
    F(auxRGCupConnectToAlt, Text), F(auxRGGrenadeConnectToAlt, Text), F(auxAltRGCupConnectTime, F32),
    F(auxAltRGGrenadeConnectTime, F32), F(auxAltRGCupDisconnectTime, F32), F(grenadeDelayTime, Int),
    F(aimVerticalCorrection, F32), F(aimHorizontalCorrection, F32), F(convergenceDistance, F32),
    F(hudIconType, Int), F(holdfire, Int), F(ejectDelay, F32), F(shellScale, F32), F(weaponMoveMultiplier, F32),
    F(weaponHeartMultiplier, F32), F(weaponBreathMultiplier, F32), F(weaponPoseMultiplier, F32),
    F(deployPivotBone, Text), F(rgFiringRules, Int), F(rgFiringAngle, F32), F(weapDeployUpAngleStand, F32),
    F(weapDeployUpAngleCrouch, F32), F(weapDeployUpAngleProne, F32), F(weapDeployDownAngleStand, F32),
    F(weapDeployDownAngleCrouch, F32), F(weapDeployDownAngleProne, F32), F(weapDeployKneelDeployUpAngle, F32),
    F(weapDeployKneelDeployDownAngle, F32), F(numConvDists, Int), F(startConvDists, Int), F(incConvDists, Int),
    F(sightAdjustTime, F32), F(sightAdjustSound, Text), F(dryFireSoundLength, F32), F(dryFireSound, Text),
    F(sniperGunSight, Text), F(sniperScopeDelay, F64), F(sniperScopeEndDelay, F64FromF32),
    {"ejectImmediate", Kind::Flag, 0}, {"onlyFireDeployed", Kind::Flag, 1}, {"leanFireOK", Kind::Flag, 2},
    {"riseStopsReload", Kind::Flag, 3}, {"staticDeploy", Kind::Flag, 4}, F(placedObject, Int), F(clipBullets, Int),
    F(suppressAim, Unsigned), F(perBulletATP, F32), F(delayAfterFire, F32),
    F(tpsTurnLeft, F32), F(tpsTurnRight, F32),
};
#undef F
#undef A

FPSWeaponData g_weapons[NUM_WEAPONS];
// The records whose own file was read: a weapon without one can't be carried into a sortie.
bool g_fileRead[NUM_WEAPONS];

const Key* findKey(const char* key)
{
    for (const Key& k : kKeys)
        if (strcasecmp(k.name, key) == 0)
            return &k;
    // convDist1 to convDist10: an old form of the sight ranges.
    if (strncasecmp(key, "convDist", 8) == 0) {
        // The number must be the whole rest of the key, from 1 to 10 and without a leading zero:
        // "convDist10" is accepted, while "convDist", "convDist01", "convDist11" and "convDist5x"
        // are unknown keys.
        int n = 0;
        const char* digits = key + 8;
        auto [end, error] = std::from_chars(digits, digits + strlen(digits), n);
        if (error == std::errc() && *end == 0 && end != digits && n >= 1 && n <= 10 && digits[0] != '0') {
            static const Key convDist{"convDist", Kind::ConvDist, 0};
            return &convDist;
        }
    }
    return nullptr;
}

// T must be the exact type of the field at that offset.
template <typename T> T& field(FPSWeaponData* record, size_t offset)
{
    return *reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(record) + offset);
}

// The magnitude of a decimal integer after blanks and a sign, saturated at limit.
uint64_t parseMagnitude(const char* text, bool* negative, uint64_t limit)
{
    // Stops at the first character that isn't a digit, so "12abc" gives 12 and a text without
    // digits gives 0.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    *negative = false;
    if (*p == '+' || *p == '-')
        *negative = *p++ == '-';
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // The value before this step is at most limit. The callers pass no more than UINT32_MAX,
        // so ten times that plus 9 still fits in 64 bits.
        value = value * 10 + uint64_t(*p - '0');
        if (value > limit)
            value = limit;  // later digits can only make it larger
    }
    return value;
}

// The record and file pointers are borrowed, so what they point to must outlive the readFile call
// that uses them.
struct Reading {
    int id;
    FPSWeaponData* record;
    const char* file;  // as given, for the messages
    int depth;         // 0 the weapon's file, 1 its default file
};

// Declared ahead because applyLine and readFile call each other.
void readFile(const Reading& r);

// Writes one pair into the record. An unknown key is logged and skipped, and the rest of the file
// still counts. convNoted belongs to the file being read and limits the notice about old sight
// ranges to one for each reading.
void applyLine(const Reading& r, const char* key, const char* value, bool* convNoted)
{
    const Key* k = findKey(key);
    if (!k) {
        dbgMessage(DBG_FPS, 2, "Unidentified key/value pair in weapon file %s .. %s = %s", r.file, key, value);
        return;
    }
    FPSWeaponData* w = r.record;
    switch (k->kind) {
    case Kind::F32:
        field<float>(w, k->offset) = fpToF32(fpParseDouble(value));
        break;
    case Kind::F64FromF32:
        field<double>(w, k->offset) = double(fpToF32(fpParseDouble(value)));
        break;
    case Kind::F64:
        field<double>(w, k->offset) = fpParseDouble(value);
        break;
    case Kind::Int:
        field<int32_t>(w, k->offset) = fpParseInt(value);
        break;
    case Kind::Unsigned:
        field<uint32_t>(w, k->offset) = fpParseUnsigned(value);
        break;
    case Kind::Text:
        field<const char*>(w, k->offset) = strIntern(value);
        break;
    case Kind::Model:
        // The files name models without their folder: "gun" is stored as "FPS\gun".
        field<const char*>(w, k->offset) = strIntern(("FPS\\" + std::string(value)).c_str());
        break;
    case Kind::Flag: {
        // For a flag, offset is a bit number, and only the lowest bit of the value counts: "1" and
        // "3" set the flag, "0" and "2" clear it. The other flags keep their state.
        const uint32_t bit = 1u << k->offset;
        w->flags = (fpParseUnsigned(value) & 1) ? (w->flags | bit) : (w->flags & ~bit);
        break;
    }
    case Kind::ConvDist:
        // The key is recognised only to give this notice; its value isn't stored.
        if (!*convNoted)
            dbgMessage(DBG_FPS, 1,
                       "Data file %s is still using old convDistN, consider updating with startConvDists/incConvDists",
                       r.file);
        *convNoted = true;
        break;
    case Kind::WeaponType: {
        // An unknown word leaves weaponType as it was and reads no default file.
        int kind = -1;
        for (int i = 0; i < FPS_WEAPONTYPE_NUM_TYPES && kind < 0; ++i)
            if (strcasecmp(kKindWords[i], value) == 0)
                kind = i;
        if (kind < 0) {
            dbgMessage(DBG_FPS, 2, "Unable to find match for weapon type string %s", value);
            break;
        }
        // A default file can't name a kind again: the reading would nest without end.
        if (r.depth > 0) {
            dbgMessage(DBG_FPS, 2, "Weapon type line in default file %s ignored", r.file);
            break;
        }
        // The default file is read on the spot into the same record. It overwrites what earlier
        // lines set, and the lines after weaponType overwrite it in turn. With perBulletATP=2
        // above the weaponType line and 3 in the default file, 3 stays; with the 2 below that
        // line, 2 stays.
        w->weaponType = kind;
        const std::string defaults = std::string("default_") + kKindWords[kind] + ".txt";
        readFile({r.id, w, defaults.c_str(), r.depth + 1});
        break;
    }
    }
}

// Reads one file into the record, line by line. When it can't be opened, the record is left as it
// is and only a message tells of it.
void readFile(const Reading& r)
{
    char path[256];
    const int joined = snprintf(path, sizeof path, "%s%s", kWeaponFolder, r.file);
    // snprintf returns the length the full path would need, so a result of 256 or more means it
    // was cut. A cut path could name another file, so nothing is opened.
    if (joined < 0 || joined >= int(sizeof path)) {
        dbgMessage(DBG_FPS, 2, "Weapon file name %.40s... of %d too long; not read", r.file, r.id);
        return;
    }
    const int64_t handle = fsOpen(path);
    if (handle < 0) {
        dbgMessage(DBG_FPS, 2, "Unable to open weapon file %s for %d", r.file, r.id);
        return;
    }
    // Marks the weapon as soon as its own file opens, whatever the lines hold. A default file
    // doesn't count, as its depth is 1.
    if (r.depth == 0 && r.record == &g_weapons[r.id])
        g_fileRead[r.id] = true;
    // Buffers of this file's own: the default file read in between has its own.
    char line[kFpDataLineLength + 1], key[kFpDataLineLength + 1], value[kFpDataLineLength + 1];
    bool convNoted = false;
    while (fpReadDataLine(handle, line, r.file)) {
        // Only a # in the first column makes a comment; after a blank the line is split like
        // others.
        if (line[0] == '#')
            continue;
        if (fpSplitKeyValue(line, key, sizeof key, value, sizeof value))
            applyLine(r, key, value, &convNoted);
    }
    fsClose(handle);
}

} // namespace

const char* fpWeaponName(int id) { return id >= 0 && id < NUM_WEAPONS ? kNames[id][0] : nullptr; }
const char* fpWeaponShortName(int id) { return id >= 0 && id < NUM_WEAPONS ? kNames[id][1] : nullptr; }
const char* fpWeaponKindWord(int kind)
{
    return kind >= 0 && kind < FPS_WEAPONTYPE_NUM_TYPES ? kKindWords[kind] : nullptr;
}

FPSWeaponData* fpGetWeaponData() { return g_weapons; }
FPSWeaponData* fpWeaponData(int id) { return id >= 0 && id < NUM_WEAPONS ? &g_weapons[id] : nullptr; }

// Clears the fields to zero, then sets the multipliers to 1, so a weapon whose files don't mention
// them isn't scaled to nothing.
void fpResetWeaponData(FPSWeaponData* record)
{
    if (!record)
        return;
    *record = FPSWeaponData{};
    // The record may also be one outside the table, which has no read mark to clear.
    if (record >= g_weapons && record < g_weapons + NUM_WEAPONS)
        g_fileRead[record - g_weapons] = false;
    record->speedMultiplier = record->unaimedDispersionMod = record->controlability = 1.0f;
    record->weaponMoveMultiplier = record->weaponHeartMultiplier = record->weaponBreathMultiplier =
        record->weaponPoseMultiplier = 1.0f;
}

// Doesn't reset the record first: keys absent from the file keep the values already there.
void fpLoadWeaponFile(int id, const char* file)
{
    FPSWeaponData* record = fpWeaponData(id);
    if (!record || !file) {
        dbgMessage(DBG_FPS, 2, "Unable to open weapon file %s for %d", file ? file : "(null)", id);
        return;
    }
    readFile({id, record, file, 0});
}

bool fpWeaponFileRead(int id) { return id >= 0 && id < NUM_WEAPONS && g_fileRead[id]; }

// Must run after the files are read, since 0 is taken to mean not given. A weapon with
// numConvDists 5 and nothing else gets start 100 and step 100; one with numConvDists 0 is left
// alone.
void fpApplySightRangeDefaults()
{
    for (FPSWeaponData& w : g_weapons) {
        if (w.numConvDists == 0)
            continue;
        if (w.startConvDists == 0)
            w.startConvDists = 100;
        if (w.incConvDists == 0)
            w.incConvDists = 100;
    }
}

// Returns one line without its line end, reading byte by byte. The buffer must hold
// kFpDataLineLength + 1 characters. An empty line returns true with empty text, so callers must
// take only false as the end of the file.
bool fpReadDataLine(int64_t handle, char* line, const char* file)
{
    for (;;) {
        int n = 0;
        bool any = false, ended = false, tooLong = false;
        char c;
        while (fsRead(handle, &c, 1) == 1) {
            any = true;
            if (c == '\n') {
                ended = true;
                break;
            }
            if (c == '\r') {
                char d;
                // When the file ends right after a carriage return, that character is dropped and
                // the line before it is still returned.
                if (fsRead(handle, &d, 1) != 1)
                    break;
                if (d == '\n') {
                    ended = true;
                    break;
                }
                // The byte read ahead belongs to the line, so it is given back to be read again.
                // The lone carriage return itself is kept as an ordinary character.
                fsSeek(handle, -1, 1);
            }
            if (n < kFpDataLineLength)
                line[n++] = c;
            else
                tooLong = true;  // its rest would read as a line of its own: the whole line goes
        }
        line[n] = 0;
        // False only when not a single byte could be read, so a last line without a line end still
        // counts.
        if (!any && !ended)
            return false;
        if (!tooLong)
            return true;
        dbgMessage(DBG_FPS, 2, "Line of %s longer than %d characters skipped", file ? file : "", kFpDataLineLength);
        // Goes round for the next line instead of returning, so the caller doesn't see the skipped
        // one.
        line[0] = 0;
    }
}

// The value ends at a second equals sign: "a = b = c" gives "a" and "b". An empty value makes the
// result false, but an empty key doesn't. When false is returned, the output buffers may already
// hold part of the line.
bool fpSplitKeyValue(const char* line, char* key, size_t keySize, char* value, size_t valueSize)
{
    if (!line || !key || !value || keySize == 0 || valueSize == 0)
        return false;
    const char* equals = strchr(line, '=');
    if (!equals)
        return false;
    const char* valueEnd = strchr(equals + 1, '=');
    if (!valueEnd)
        valueEnd = equals + strlen(equals);
    auto copyTrimmed = [](const char* from, const char* to, char* out, size_t size) {
        // Leading trimming takes blanks only, so a tab stays part of the key or value.
        while (from < to && *from == ' ')
            ++from;
        while (to > from && (to[-1] == ' ' || to[-1] == '\r' || to[-1] == '\n'))
            --to;
        const size_t n = size_t(to - from);
        // Equal isn't enough, as the closing zero needs a place too; a text that doesn't fit is
        // refused, not cut.
        if (n >= size)
            return false;
        memcpy(out, from, n);
        out[n] = 0;
        return true;
    };
    if (!copyTrimmed(line, equals, key, keySize) || !copyTrimmed(equals + 1, valueEnd, value, valueSize))
        return false;
    return value[0] != 0;
}

// Reads a decimal point whatever the program's locale. Text after the number is ignored, so "1.5x"
// gives 1.5; unreadable, out-of-range, infinite and not-a-number texts give 0.
double fpParseDouble(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    // from_chars doesn't accept a leading plus, so it is skipped here. "+-5" keeps its plus and so
    // gives 0 instead of -5.
    if (*p == '+' && p[1] != '-')
        ++p;
    double value = 0;
    auto [end, error] = std::from_chars(p, p + strlen(p), value);
    if (error != std::errc() || !std::isfinite(value))
        return 0;
    return value;
}

// Saturates instead of wrapping: "3000000000" gives 2147483647 and "-3000000000" gives
// -2147483648.
int32_t fpParseInt(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    // The limit is one above INT32_MAX, so that too large a magnitude can still be told from
    // INT32_MAX itself. It also lets the lowest value be returned without negating a number that
    // int32_t can't hold.
    const uint64_t magnitude = parseMagnitude(text, &negative, uint64_t(INT32_MAX) + 1);
    if (negative)
        return magnitude > uint64_t(INT32_MAX) ? INT32_MIN : -int32_t(magnitude);
    return magnitude > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(magnitude);
}

// Saturates at 4294967295 before the sign is applied: "5000000000" gives 4294967295, "-1" gives
// 4294967295 and "-5000000000" gives 1.
uint32_t fpParseUnsigned(const char* text)
{
    if (!text)
        return 0;
    bool negative = false;
    const uint32_t magnitude = uint32_t(parseMagnitude(text, &negative, UINT32_MAX));
    // As the C library reads it: a minus sign negates in unsigned arithmetic.
    return negative ? uint32_t(0u - magnitude) : magnitude;
}

// Clamps first, because converting a double beyond the float range is undefined: 1e39 becomes
// FLT_MAX. fmin returns its other argument for a not-a-number, so that becomes FLT_MAX too.
float fpToF32(double value) { return float(std::fmax(-double(FLT_MAX), std::fmin(double(FLT_MAX), value))); }
