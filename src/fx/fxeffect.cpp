#include "fx/fxeffect.h"

#include "net/netjournal.h"

// stand-in: the effect groups of the named effects in the world start a group here
TransformEffect* fxSpawnEffect(const char* name, const Vec3f& direction, uint32_t ms, OBJECT*)
{
    netJournal("fxSpawnEffect %s %.3f %.3f %.3f %u", name, direction.x, direction.y, direction.z, ms);
    return nullptr;
}

// stand-in: the effect groups' setters (there is no group to set yet)
void fxSetEffectState(TransformEffect*, int) {}
void fxSetEffectPosition(TransformEffect*, const float*) {}
void fxSetEffectFlags(TransformEffect*, uint32_t) {}
void fxFinishEffect(TransformEffect*) {}

// stand-in: the decals place the decal; here one journal line
void fxAddDecal(const float position[3], const float*, float size, int kind, OBJECT*)
{
    netJournal("fxAddDecal %.2f %.2f %.2f %.2f %d", position[0], position[1], position[2], size, kind);
}

TransformEffect* fxStartTrooperWaterTrail(tslAnimTrooper*, OBJECT* object)
{
    return fxSpawnEffect("trooperwatertrail", Vec3f{0, 0, 0}, 0, object);
}
