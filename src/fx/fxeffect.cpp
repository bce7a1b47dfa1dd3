#include "fx/fxeffect.h"

#include "net/netjournal.h"

TransformEffect* fxSpawnEffect(const char* name, const Vec3f& direction, uint32_t ms, OBJECT*)
{
    netJournal("fxSpawnEffect %s %.3f %.3f %.3f %u", name, direction.x, direction.y, direction.z, ms);
    return nullptr;
}

void fxSetEffectState(TransformEffect*, int) {}
void fxSetEffectPosition(TransformEffect*, const float*) {}
void fxSetEffectFlags(TransformEffect*, uint32_t) {}
void fxFinishEffect(TransformEffect*) {}

TransformEffect* fxStartTrooperWaterTrail(tslAnimTrooper*, OBJECT* object)
{
    return fxSpawnEffect("trooperwatertrail", Vec3f{0, 0, 0}, 0, object);
}
