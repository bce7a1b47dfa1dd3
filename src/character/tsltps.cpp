#include "character/tsltps.h"

#include "character/fptpsdata.h"
#include "character/fpweapon.h"
#include "character/tslanim.h"
#include "app/pi.h"
#include "hud/ldscr.h"
#include "skeletal/tsn.h"
#include "character/tsl_local.h"
#include "core/str.h"
#include "sound/sndslot.h"
#include "world/ob.h"

#include <cstdio>

tslModel* tslLoadModelEx(const char* path, tslModel* parent, tslModel** out, int instantiate, int index,
                         int textureFlag)
{
    tslModel* m = tslLoadModel(path, parent, nullptr, instantiate, index, textureFlag);
    // Kept in the parent's list so it is updated and released with it; placed at the root.
    if (m && parent && tslAttachModelByIndex(m, 0, parent, 0))
        parent->attachments.push_back(m);
    if (out)
        *out = m;
    return m;
}

// ---------------------------------------------------------------- tables

tslTPSData& tslTPSGetData()
{
    static tslTPSData data;
    return data;
}

namespace {

constexpr const char* kPoseWords[] = {"stand", "crouch", "prone", "sit", "swim"};
constexpr const char* kMoveWords[] = {"still", "idle", "walk", "forward", "sprint", "backward", "deployed",
                                      "leanleft", "leanright", "emote", "turn", "fall", "strafeleft", "straferight"};
constexpr const char* kWeaponTypeWords[] = {"rifle", "smg", "pistol", "grenade", "empty", "satchel", "binocs", "knife",
                                            "lmg", "atr", "map", "ltmortar", "build", "rocket", "any"};
constexpr const char* kPointWords[] = {"relax", "ready", "aim", "reload", "action1", "action2", "attack1",
                                       "attack2", "stow", "toprone", "tocrouch", "tostand", "motion", "para"};
constexpr char kSkeletonPath[] = "TPS\\Inf_BaseSkeleton";
constexpr const char* kTwitchNames[5][5] = {
    {"TPS\\mixins\\twitches\\stand\\twitchstand1.txt", "TPS\\mixins\\twitches\\stand\\twitchstand2.txt",
     "TPS\\mixins\\twitches\\stand\\twitchstand3.txt"},
    {"TPS\\mixins\\twitches\\kneel\\twitchkneel1.txt"},
    {"TPS\\mixins\\twitches\\prone\\twitchprone1.txt", "TPS\\mixins\\twitches\\prone\\twitchprone2.txt",
     "TPS\\mixins\\twitches\\prone\\twitchprone3.txt"},
    {},
    {"TPS\\mixins\\twitches\\swim\\twitchswim1.txt"},
};
constexpr int kTwitchCounts[5] = {3, 1, 3, 0, 1};
constexpr char kParaDeath[] = "TPS\\mixins\\deaths\\death_para.txt";

template <size_t N> const char* word(const char* const (&words)[N], int i)
{
    return i >= 0 && size_t(i) < N ? words[i] : nullptr;
}

// Bits for the largest value.
int bitsFor(int largest)
{
    int bits = 0;
    while ((1 << bits) <= largest)
        ++bits;
    return bits;
}

// Probes one table of blends: every posture, movement, weapon word and point, point innermost.
void probe(int boneCount, int weapons, bool specific)
{
    tslTPSData& d = tslTPSGetData();
    char name[256];
    for (int p = 0; p < 5; ++p)
        for (int m = 0; m < 14; ++m)
            for (int w = 0; w < weapons; ++w) {
                const char* weaponWord = specific ? fpWeaponShortName(w) : kWeaponTypeWords[w];
                for (int pt = 0; pt < 14; ++pt) {
                    snprintf(name, sizeof name, "TPS\\blends\\%s_%s_%s_%s.txt", kPoseWords[p], kMoveWords[m],
                             weaponWord, kPointWords[pt]);
                    if (tslAnimationBlend* b = tslLoadBlend(name, boneCount, 1))
                        d.blends[tslBlendKey(p, m, w, pt, specific ? 1 : 0)] = b;
                }
            }
}

} // namespace

const char* tslPoseWord(int pose) { return word(kPoseWords, pose); }
const char* tslMoveWord(int move) { return word(kMoveWords, move); }
const char* tslWeaponTypeWord(int type) { return word(kWeaponTypeWords, type); }
const char* tslPointWord(int point) { return word(kPointWords, point); }

uint32_t tslBlendKey(int pose, int move, int weapon, int point, int specific)
{
    return (uint32_t(point) & 0xF) | (uint32_t(weapon) & 0x7F) << 4 | (uint32_t(move) & 0xF) << 11 |
           (uint32_t(pose) & 0x7) << 15 | (specific ? 1u : 0u) << 18;
}

int tslLoadBlendSets()
{
    tslLoadTrooperModels();
    ldscrUpdate();
    const int bits = bitsFor(13) + bitsFor(64) + bitsFor(13) + bitsFor(4) + 2;
    tslLog("Blend type bits used = %d", bits);
    ldscrUpdate();
    // Blends bind to the skeleton's bones: without it there is nothing to bind them to.
    tsnFileRoot* root = getFileInfo(kSkeletonPath, 1, nullptr, 1);
    tslModel* skeleton = root && root->ModelCount > 0 ? tslLoadModel(kSkeletonPath, nullptr, nullptr, 1, -1, 0) : nullptr;
    if (!skeleton) {
        tslLog("tslLoadBlendSets: no skeleton %s; no blends loaded", kSkeletonPath);
        return 1;
    }
    const int bones = int(tslGetModelBoneCount(skeleton));
    probe(bones, 15, false);
    ldscrUpdate();
    probe(bones, 65, true);
    ldscrUpdate();
    tslTPSData& d = tslTPSGetData();
    d.paraDeath = tslLoadBlend(kParaDeath, bones, 0);
    for (int p = 0; p < 5; ++p) {
        d.twitchCount[p] = kTwitchCounts[p];
        for (int i = 0; i < kTwitchCounts[p]; ++i) {
            d.twitches[p][i] = tslLoadBlend(kTwitchNames[p][i], bones, 0);
            if (!d.twitches[p][i]) {
                tslLog("ERROR loading blend %s", kTwitchNames[p][i]);
                piAbort("tslLoadBlendSets", 0, "ERROR loading blend");
            }
        }
    }
    ldscrUpdate();
    tslReleaseModel(skeleton);
    return 1;
}

void tslFreeBlendSets()
{
    tslTPSData& d = tslTPSGetData();
    for (auto& [key, blend] : d.blends)
        tslReleaseBlendedAnimation(blend);
    d.blends.clear();
    tslReleaseBlendedAnimation(d.paraDeath);
    d.basePose = d.paraDeath = nullptr;
    for (auto& pose : d.twitches)
        for (tslAnimationBlend*& b : pose) {
            tslReleaseBlendedAnimation(b);
            b = nullptr;
        }
    for (int32_t& n : d.twitchCount)
        n = 0;
}

// stand-in: the trooper model name tables replace this; the timing, surface and hit-location
// steps are the real ones.
void tslLoadTrooperModels()
{
    fpLoadPostureTimings();
    fpLoadSurfaceSounds();
    tslClassifyHitBones();
    tslTPSData& d = tslTPSGetData();
    for (int i = 0; i < 10; ++i) {
        d.deathSounds[i] = "sounds\\troop\\tps_death\\tps_death_" + std::to_string(i + 1) + ".wav";
        fpTPSGetTimings().deathSounds[i] = strIntern(d.deathSounds[i].c_str());
    }
}

tslAnimationBlend* tslFindBlendSet(int pose, int move, int weapon, int point, int weaponSpecific)
{
    const auto& table = tslTPSGetData().blends;
    auto it = table.find(tslBlendKey(pose, move, weapon, point, weaponSpecific));
    if (it != table.end())
        return it->second;
    if (!weaponSpecific && (it = table.find(tslBlendKey(pose, move, TPS_WEAPONTYPE_ANY, point, 0))) != table.end())
        return it->second;
    return nullptr;
}

// stand-in: the infantry weapon kinds replace this; until then a kind is its weapon type.
int fpTPSConvertWeaponTypes(int kind) { return kind >= 0 && kind <= 14 ? kind : 4; }

int fpTPSGetWeaponClass(int type)
{
    switch (type) {
    case 0: case 1: case 2: case 8: case 9:
        return 1;
    case 3: case 5: case 11: case 13:
        return 2;
    default:
        return 0;
    }
}

int fpTPSWeaponGroupA(int kind)
{
    switch (kind) {
    case FPS_WEAPONTYPE_SMG: case FPS_WEAPONTYPE_RIFLE: case FPS_WEAPONTYPE_RIFLE_GRENADE:
        return 1;
    case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_LMG:
        return 2;
    case FPS_WEAPONTYPE_AUTO_PISTOL:
        return 3;
    case FPS_WEAPONTYPE_REVOLVER:
        return 4;
    case FPS_WEAPONTYPE_KNIFE:
        return 5;
    case FPS_WEAPONTYPE_LTMORTAR: case FPS_WEAPONTYPE_AUTO_RIFLE:
        return 6;
    default:
        return 0;
    }
}

int fpTPSWeaponGroupB(int kind)
{
    switch (kind) {
    case FPS_WEAPONTYPE_SMG: case FPS_WEAPONTYPE_SATCHEL: case FPS_WEAPONTYPE_RIFLE: case FPS_WEAPONTYPE_LMG:
    case FPS_WEAPONTYPE_RIFLE_GRENADE:
        return 1;
    case FPS_WEAPONTYPE_AUTO_PISTOL: case FPS_WEAPONTYPE_REVOLVER: case FPS_WEAPONTYPE_LTMORTAR:
    case FPS_WEAPONTYPE_AUTO_RIFLE:
        return 2;
    default:
        return 0;
    }
}

int fpTPSGetFireClass(int type) { return type == 1 || type == 8 ? 2 : 0; }

int fpFPSfxInit() { return tslTPSGetData().shellCasings ? 1 : 0; }  // stand-in: the shell casings
void fpFPSfxKill() {}  // stand-in: the shell casings

// ---------------------------------------------------------------- sounds

namespace {

// One slot filled and started; flat: not positioned. The slot id or -1.
int startSlot(const char* name, OBJECT* object, int kind, int priority, bool flat, float minDistance,
              float maxDistance, void* user, void (*ended)(int, void*))
{
    if (!name || !*name) {
        tslLog("nullptr sound");
        return -1;
    }
    int id = sndSlotAlloc();
    if (id < 0)
        return -1;
    sndSlotSetName(id, name);
    sndSlotSetPriority(id, priority);
    sndSlotSetKind(id, kind);
    if (flat) {
        sndSlotSetMode(id, SND_MODE_FLAT);
    } else {
        sndSlotInitMinDistance(id, minDistance);
        sndSlotInitMaxDistance(id, maxDistance);
    }
    if (object)
        sndSlotAttachObject(id, object);
    if (ended) {
        sndSlotSetCallbackData(id, user);
        sndSlotSetEndCallback(id, ended);
    }
    if (!sndSlotStart(id)) {
        sndSlotFree(id);
        return -1;
    }
    return id;
}

} // namespace

int fpPlaySoundAttached(const char* name, int priority, int kind, void*, OBJECT* object)
{
    return startSlot(name, object, kind, priority, true, 0, 0, nullptr, nullptr);
}

int fpPlaySoundAt(const char* name, OBJECT* object, float minDistance, float maxDistance)
{
    return startSlot(name, object, SND_KIND_ONCE, 1, false, minDistance, maxDistance, nullptr, nullptr);
}

int fpPlayLoopSoundAt(const char* name, OBJECT* object, float minDistance, float maxDistance, void* userData,
                      void (*ended)(int, void*))
{
    return startSlot(name, object, SND_KIND_LOOP_SECONDARY, 1, false, minDistance, maxDistance, userData, ended);
}
