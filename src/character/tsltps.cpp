#include "character/tsltps.h"

#include "character/fptpsdata.h"
#include "character/tsl_local.h"
#include "core/str.h"
#include "sound/sndslot.h"
#include "world/ob.h"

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

void tslLoadBlendSets() { tslLoadTrooperModels(); }

void tslFreeBlendSets()
{
    tslTPSData& d = tslTPSGetData();
    d.generic.clear();
    d.specific.clear();
    d.basePose = d.paraDeath = nullptr;
    for (auto& pose : d.twitches)
        for (tslAnimationBlend*& b : pose)
            b = nullptr;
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

tslAnimationBlend* tslFindTPSBlend(int pose, int move, int weapon, int point, int weaponSpecific)
{
    const tslTPSData& d = tslTPSGetData();
    const auto& table = weaponSpecific ? d.specific : d.generic;
    auto it = table.find({pose, move, weapon, point});
    if (it != table.end())
        return it->second;
    if (!weaponSpecific) {
        it = table.find({pose, move, 14, point});
        if (it != table.end())
            return it->second;
    }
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
