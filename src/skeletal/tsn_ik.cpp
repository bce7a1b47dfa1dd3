// Animation-side entries in least-behaviour form: two-bone IK, which the game never runs, refuses.
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_animation_standin"

bool tsnSolveTwoBoneIK(int32_t, const float*, const float*, const skeleton*, const float*, tsnLocalPose*,
                       tsnWorldPose*, float, float)
{
    TSN_PARAMETER_FAILED(IK);
    return false;
}
