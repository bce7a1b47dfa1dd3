#include "character/tsltps.h"

#include "character/tsl_local.h"
#include "sound/sndslot.h"
#include "world/ob.h"

// ---------------------------------------------------------------- model sets

tslModel* tslModelAltAdd(tslModelAlt* set, int alternative, tslModel* model)
{
    if (set && (alternative == 0 || alternative == 1))
        set->sets[alternative].push_back(model);
    return model;
}

void tslModelAltSelect(tslModelAlt* set, int alternative)
{
    if (set && alternative != set->alternative && (alternative == 0 || alternative == 1) &&
        !set->sets[alternative].empty())
        set->alternative = alternative;
}

void tslModelAltSelectLOD(tslModelAlt* set, uint32_t far, uint32_t near)
{
    if (!set)
        return;
    std::vector<tslModel*>& levels = set->sets[set->alternative];
    int32_t& current = set->current[set->alternative];
    current = -1;
    for (size_t i = 0; i < levels.size(); ++i) {
        uint32_t limit = levels[i] ? uint32_t(levels[i]->maxDistance) : 0;
        if (limit == 0 || limit >= far) {
            current = int32_t(i);
            break;
        }
    }
    if (current > 0 && levels[size_t(current)] && near < uint32_t(levels[size_t(current)]->switchInDistance))
        for (int32_t i = current - 1; i >= 0; --i) {
            uint32_t limit = levels[size_t(i)] ? uint32_t(levels[size_t(i)]->switchInDistance) : 0;
            if (limit == 0 || limit <= near) {
                current = i;
                break;
            }
        }
}

tslModel* tslModelAltCurrentModel(tslModelAlt* set)
{
    if (!set)
        return nullptr;
    const std::vector<tslModel*>& levels = set->sets[set->alternative];
    int32_t i = set->current[set->alternative];
    return i >= 0 && size_t(i) < levels.size() ? levels[size_t(i)] : nullptr;
}

void tslModelAltUpdate(tslModelAlt* set)
{
    if (tslModel* m = tslModelAltCurrentModel(set))
        tslModelUpdate(m, 0, 0);
}

int tslModelAltRender(tslModelAlt* set, int force)
{
    tslModel* m = tslModelAltCurrentModel(set);
    return m && tslRenderModel(m, force) ? 1 : 0;
}

void tslModelAltClear(tslModelAlt* set)
{
    if (!set)
        return;
    for (std::vector<tslModel*>& levels : set->sets) {
        for (tslModel* m : levels)
            tslReleaseModel(m);
        levels.clear();
    }
    set->current[0] = set->current[1] = 0;
}

tslModel* tslLoadModelEx(const char* path, tslModel* parent, tslModel** out, int instantiate, int index,
                         int textureFlag)
{
    tslModel* m = tslLoadModel(path, parent, nullptr, instantiate, index, textureFlag);
    // Kept in the parent's list so it is updated and released with it; placed at the root.
    if (m && parent && tslAttachModelByIndex(m, 0, parent, 0))
        parent->attachedModels.push_back(m);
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

void tslLoadTrooperModels()
{
    tslTPSData& d = tslTPSGetData();
    for (int i = 0; i < 10; ++i)
        d.deathSounds[i] = "sounds\\troop\\tps_death\\tps_death_" + std::to_string(i + 1) + ".wav";
}
void fpLoadPostureTimings() {}
void fpLoadSurfaceSounds() {}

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

void fpLoadFPSAnimationSets() {}  // stand-in: the first-person animation sets replace this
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
