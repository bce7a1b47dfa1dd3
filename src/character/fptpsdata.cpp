/*
 * Turns infantry text files into the tables that the third-person soldier animation and the
 * first-person sounds read. Key=value lines come through forEachPair, which hands each pair to a
 * function that matches the key without regard to case; an unknown key is dropped without a
 * message. Timings gather in g_timings and are partly copied into the record of tslTPSGetData(),
 * while surface sounds go straight to that record or to g_firstPerson. Hit classes have two
 * writers, the boneLoc lines and the bone names of the skeleton, and for a bone both cover the
 * later one decides.
 */
#include "character/fptpsdata.h"

#include "character/fpweapon.h"
#include "character/tsl_local.h"
#include "character/tslanim.h"
#include "character/tsltps.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/str.h"
#include "skeletal/tsn.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

fpTPSTimings g_timings;
fpSurfaceFirstPerson g_firstPerson[10];

// Ties a file key to a float member, so a new float timing needs only its member and a row in the
// table below. Text members have another type and are matched in fpLoadPostureTimings.
struct TimingKey {
    const char* name;
    float fpTPSTimings::*field;
};
const TimingKey kTimingKeys[] = {
    {"toProneInTime", &fpTPSTimings::toProneInTime},
    {"toProneOutTime", &fpTPSTimings::toProneOutTime},
    {"toProneWeight", &fpTPSTimings::toProneWeight},
    {"toStandInTime", &fpTPSTimings::toStandInTime},
    {"toStandOutTime", &fpTPSTimings::toStandOutTime},
    {"toStandWeight", &fpTPSTimings::toStandWeight},
    {"emoteCombatMaxDistance", &fpTPSTimings::emoteCombatMaxDistance},
    {"emoteFullBodyMaxDistance", &fpTPSTimings::emoteFullBodyMaxDistance},
    {"waterSoundHalfDistance", &fpTPSTimings::waterSoundHalfDistance},
    {"waterSoundMaxDistance", &fpTPSTimings::waterSoundMaxDistance},
    {"fireSnapUpTime", &fpTPSTimings::fireSnapUpTime},
    {"fireSnapDownTime", &fpTPSTimings::fireSnapDownTime},
    {"fireHoldTime", &fpTPSTimings::fireHoldTime},
    {"deathSoundFMin", &fpTPSTimings::deathSoundFMin},
    {"deathSoundFMax", &fpTPSTimings::deathSoundFMax},
};

// Reads the key=value lines of an infantry data file; quiet: no message when it is missing.
template <typename F> void forEachPair(const char* path, const char* name, bool quiet, F apply)
{
    const int64_t handle = fsOpen(path, quiet);
    if (handle < 0)
        return;
    // Neither key nor value can be longer than its line, so with buffers of line size the split
    // can't fail for lack of room.
    char line[kFpDataLineLength + 1], key[kFpDataLineLength + 1], value[kFpDataLineLength + 1];
    while (fpReadDataLine(handle, line, name))
        if (line[0] != '#' && fpSplitKeyValue(line, key, sizeof key, value, sizeof value))
            apply(key, value);
    fsClose(handle);
}

// On a mismatch *rest keeps its old value, so a caller may test several prefixes with the same
// pointer.
bool startsWith(const char* text, const char* prefix, const char** rest)
{
    const size_t n = strlen(prefix);
    if (strncasecmp(text, prefix, n) != 0)
        return false;
    *rest = text + n;
    return true;
}

// Third-person cells a prefix sets: (posture, movement) pairs, plain and with "Aim".
struct Cell {
    int pose, move;
};
// The aim cells apply when "Aim" follows the prefix. A prefix with aimCount 0 has no such form:
// "tpsSprintAimSound" leaves "AimSound", which matches no ending and is ignored.
struct SurfacePrefix {
    const char* prefix;
    Cell plain[3];
    int plainCount;
    Cell aim[1];
    int aimCount;
};
// One file key can fill several cells: "tpsTrotSound" sets standing forward, backward and turn,
// while "tpsTrotAimSound" sets only standing walk. Plain and aimed creep share the crouch forward
// cell, so there the later line of the file wins.
const SurfacePrefix kPrefixes[] = {
    {"tpsTrot",
     {{TPS_POSETYPE_STAND, TPS_MOVETYPE_FORWARD}, {TPS_POSETYPE_STAND, TPS_MOVETYPE_BACKWARD},
      {TPS_POSETYPE_STAND, TPS_MOVETYPE_TURN}},
     3, {{TPS_POSETYPE_STAND, TPS_MOVETYPE_WALK}}, 1},
    {"tpsSprint", {{TPS_POSETYPE_STAND, TPS_MOVETYPE_SPRINT}, {TPS_POSETYPE_CROUCH, TPS_MOVETYPE_SPRINT}}, 2, {}, 0},
    {"tpsCreep", {{TPS_POSETYPE_CROUCH, TPS_MOVETYPE_FORWARD}, {TPS_POSETYPE_CROUCH, TPS_MOVETYPE_BACKWARD}}, 2,
     {{TPS_POSETYPE_CROUCH, TPS_MOVETYPE_FORWARD}}, 1},
    {"tpsCrawl", {{TPS_POSETYPE_PRONE, TPS_MOVETYPE_FORWARD}, {TPS_POSETYPE_PRONE, TPS_MOVETYPE_BACKWARD}}, 2, {}, 0},
};

// The caller must pass a surface from 0 to 9, since it indexes both tables unchecked.
void applySurface(int surface, const char* key, const char* value)
{
    const char* rest = nullptr;
    if (startsWith(key, "fps", &rest)) {
        // The order must match the FP_SURFACE_ enumeration, because the position of the word is
        // the index stored to. The whole rest is compared, so "CreepSound" and "CreepAimSound"
        // can't be confused.
        static const char* const kWords[FP_SURFACE_SOUNDS] = {"CrawlSound", "CreepSound", "CreepAimSound",
                                                               "TrotSound", "TrotAimSound", "SprintSound"};
        for (int i = 0; i < FP_SURFACE_SOUNDS; ++i)
            if (strcasecmp(rest, kWords[i]) == 0)
                g_firstPerson[surface].sounds[i] = strIntern(value);
        return;
    }
    for (const SurfacePrefix& p : kPrefixes) {
        if (!startsWith(key, p.prefix, &rest))
            continue;
        const Cell* cells = p.plain;
        int count = p.plainCount;
        const char* aimRest = nullptr;
        // The rest moves past "Aim" only for a prefix that has aim cells, so the endings compared
        // below are the same for both forms. "tpsTrotAimLeftStep" becomes "LeftStep" on the aim
        // cell, which is step[stand][walk][0].
        if (p.aimCount && startsWith(rest, "Aim", &aimRest)) {
            cells = p.aim;
            count = p.aimCount;
            rest = aimRest;
        }
        tslTPSSurfaceSounds& s = tslTPSGetData().surfaces[surface];
        for (int i = 0; i < count; ++i) {
            const int a = cells[i].pose, m = cells[i].move;
            if (strcasecmp(rest, "Sound") == 0)
                s.loop[a][m] = value;
            else if (strcasecmp(rest, "LeftStep") == 0)
                s.step[a][m][0] = value;
            else if (strcasecmp(rest, "RightStep") == 0)
                s.step[a][m][1] = value;
            else if (strcasecmp(rest, "SoundHalfDistance") == 0)
                s.loopMin[a][m] = fpToF32(fpParseDouble(value));
            else if (strcasecmp(rest, "SoundMaxDistance") == 0)
                s.loopMax[a][m] = fpToF32(fpParseDouble(value));
        }
        return;
    }
}

// The search is case-sensitive and finds a word anywhere in the name.
bool contains(const char* name, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (strstr(name, w))
            return true;
    return false;
}

} // namespace

// Starts zeroed, so an entry that nothing has written reads as 0, the head class, and not as -1.
int32_t tslHitLocationClasses[kTslHitLocationTable];

fpTPSTimings& fpTPSGetTimings() { return g_timings; }

const fpSurfaceFirstPerson& fpGetSurfaceFirstPerson(int surface)
{
    return g_firstPerson[surface >= 0 && surface < 10 ? surface : 0];
}

// The record isn't cleared first: on a second call a key absent from the file keeps its earlier
// value. Each key is tried as a sound name, then as boneLoc, then as a float timing, and the first
// match ends the search.
void fpLoadPostureTimings()
{
    forEachPair("vehicles\\ground\\groundman\\tpsData.txt", "tpsData.txt", false, [](const char* key, const char* value) {
        // The sound names, beside the water sound those of the two landings.
        for (auto [name, field] : {std::pair{"waterSound", &fpTPSTimings::waterSound},
                                   std::pair{"landingSound", &fpTPSTimings::landingSound},
                                   std::pair{"paraLandingSound", &fpTPSTimings::paraLandingSound}})
            if (strcasecmp(key, name) == 0) {
                g_timings.*field = strIntern(value);
                return;
            }
        if (strcasecmp(key, "boneLoc") == 0) {
            fpTPSDataReadHitLocation(value);
            return;
        }
        for (const TimingKey& k : kTimingKeys)
            if (strcasecmp(k.name, key) == 0) {
                g_timings.*k.field = fpToF32(fpParseDouble(value));
                return;
            }
    });
    // Copied after the whole file is read, and also when it is missing. A sound that isn't set is
    // passed on as empty text instead of null.
    tslTPSData& d = tslTPSGetData();
    d.waterSound = g_timings.waterSound ? g_timings.waterSound : "";
    d.landingSound = g_timings.landingSound ? g_timings.landingSound : "";
    d.paraLandingSound = g_timings.paraLandingSound ? g_timings.paraLandingSound : "";
    d.waterMin = g_timings.waterSoundHalfDistance;
    d.waterMax = g_timings.waterSoundMaxDistance;
    d.deathSoundMin = g_timings.deathSoundFMin;
    d.deathSoundMax = g_timings.deathSoundFMax;
}

void fpLoadSurfaceSounds()
{
    for (int i = 0; i < 10; ++i) {
        // Both halves are cleared before the open, so a surface whose file is missing doesn't keep
        // sounds from an earlier load.
        g_firstPerson[i] = fpSurfaceFirstPerson{};
        tslTPSGetData().surfaces[i] = tslTPSSurfaceSounds{};
        char path[64], name[32];
        snprintf(path, sizeof path, "vehicles/ground/groundman/surfaces/surface_%02d.txt", i);
        snprintf(name, sizeof name, "surface_%02d.txt", i);
        forEachPair(path, name, true, [i](const char* key, const char* value) { applySurface(i, key, value); });
    }
}

void fpTPSDataReadHitLocation(const char* text)
{
    // Two integers and nothing else: anything short of that is bad data.
    int bone = -1, location = -1, used = 0;
    // The blank before %n skips trailing space, and %n then gives the place where reading stopped,
    // which must be the end of the text. "12 3 " passes; "12 3 x" stops at the x and is refused.
    // %n doesn't count towards the 2, and used is looked at only once both numbers were read.
    const bool two = text && sscanf(text, "%d %d %n", &bone, &location, &used) == 2 && text[used] == 0;
    if (!two || bone < 0 || bone > 38 || location < 0 || location > 4) {
        dbgMessage(DBG_FPS, 2, "Bad data passed to fpTPSDataReadHitLocation .. >%s<", text ? text : "");
        return;
    }
    tslHitLocationClasses[bone] = location;
}

// The groups are tried in order and the first hit decides, so a name with both "Neck" and
// "Clavicle" is 0. A name such as "L Thigh" fails the first two groups and gives 3.
int tslHitClassOfBoneName(const char* name)
{
    if (!name)
        return -1;
    if (contains(name, {"Head", "Neck"}))
        return 0;
    if (contains(name, {"Pelvis", "Spine"}))
        return 1;
    if (contains(name, {"Thigh", "Calf", "Foot", "Toe"}))
        return 3;
    if (contains(name, {"Clavicle", "UpperArm", "Forearm", "Hand", "Finger"}))
        return 2;
    return -1;
}

// Overwrites the entry of each bone it visits, with -1 for an unmatched name. A boneLoc value for
// such a bone therefore lasts only if the timing file is read after this call.
void tslClassifyHitBones()
{
    static const char kSkeleton[] = "TPS\\Inf_BaseSkeleton";
    // A missing skeleton leaves the table as the timing file left it (the model loader would stop).
    tsnFileRoot* root = getFileInfo(kSkeleton, 1, nullptr, 1);
    if (!root || root->ModelCount <= 0)
        return;
    tslModel* model = tslLoadModel(kSkeleton, nullptr, nullptr, 1, -1, 0);
    if (!model)
        return;
    const skeleton* s = tslGetModelSkeleton(model);
    // A model without a skeleton or bone array counts as 0 bones, so the loop does nothing and the
    // model is still released.
    const int32_t bones = s && s->Bones ? s->BoneCount : 0;
    if (bones > kTslHitLocationTable)
        tslLog("tslClassifyHitBones: %d bones; the first %d are classified", bones, kTslHitLocationTable);
    for (int32_t b = 0; b < bones && b < kTslHitLocationTable; ++b)
        tslHitLocationClasses[b] = tslHitClassOfBoneName(s->Bones[b].Name);
    // Released only now because the bone names belong to its skeleton; the table keeps just the
    // numbers.
    tslReleaseModel(model);
}
