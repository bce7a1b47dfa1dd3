#pragma once
// Per-frame render lists and object queues of the world objects.
//
// Least behaviour until the render-list builder lands: rlistRebuild files every drawable world
// object by its flags (near, translucent, else opaque); the reflection lists are the main ones
// and the shadow-caster list is the opaque one. The getters return copies. Main thread only.
#include <vector>

struct OBJECT;

enum RlistKind : int { RLIST_OPAQUE, RLIST_TRANSLUCENT, RLIST_NEAR_OPAQUE, RLIST_NEAR_TRANSLUCENT, RLIST_MULTITEXTURE,
                       RLIST_KINDS };

// The object-queue node pool, set up and freed with the scene module.
bool rlistInitPool();
void rlistFreePool();
bool rlistPoolExists();
void rlistResetQueue1();
void rlistResetQueue2();
void rlistResetQueue3();
void rlistResetQueue4();
void rlistResetQueue5();

// Rebuilds the lists from the world list starting at root (null: the lists are emptied).
void rlistRebuild(int pass, OBJECT* root);
// Replaces one list (for builders and tests).
void rlistSet(RlistKind kind, std::vector<OBJECT*> objects);
void rlistClear();

std::vector<OBJECT*> rlistGetOpaque();
std::vector<OBJECT*> rlistGetTranslucent();
std::vector<OBJECT*> rlistGetNearOpaque();
std::vector<OBJECT*> rlistGetNearTranslucent();
std::vector<OBJECT*> rlistGetMultiTexture();
