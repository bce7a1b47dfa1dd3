#pragma once
// First-person animation sets: per weapon and weapon state the arms, weapon and clip animation
// (a path below "tslData" without extension; empty for none), three extra names per weapon, and
// the two torso textures of the paratrooper types. Main thread only.
#include <string>

#include "fps/fpsenums.h"

enum : int { FP_EXTRA_GUN_BONE, FP_EXTRA_EMPTY_POSE, FP_EXTRA_CLIP_GUN_BONE, FP_EXTRA_ANIMATIONS };

void fpResetAnimationSets();
void fpFillAnimationSets();
void fpSetTorsoTextures();
const std::string& fpArmsAnimation(int id, int state);
const std::string& fpWeaponAnimation(int id, int state);
const std::string& fpClipAnimation(int id, int state);
const std::string& fpExtraAnimation(int id, int which);
// which 0: the torso texture, 1: its paratrooper form; empty for a type without a pack.
const std::string& fpTorsoTexture(int type, int which);
