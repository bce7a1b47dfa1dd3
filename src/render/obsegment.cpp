#include "render/obsegment.h"

bool obSegmentHitWorld(SegmentHit*) { return false; }
bool obSegmentHitObject(OBJECT*, SegmentHit*) { return false; }
