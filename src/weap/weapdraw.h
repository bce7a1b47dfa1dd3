#pragma once
// Projectiles drawn in flight: the tracker object whose draw callback draws the model of every
// live projectile that has one (not "bullet1"), and the ammunition models' start-up. Main
// thread (render passes).
#include "core/vec.h"

struct OBJECT;
struct weapAmmo;
struct weapAmmoType;

// The camera's per-frame call: the tracker 1.1 m along the view axis from the camera (point is
// the camera's eye offset, the negated eye).
void weapPlaceTracker(const Vec3f& point);
// The tracker "weapammo_tracker": made at start-up, queued for release at shut-down.
OBJECT* weapCreateTracker();
void weapDestroyTracker();
OBJECT* weapTracker();
int weapDrawAmmoObject(weapAmmo* ammo);
int weapDrawAmmoModel(weapAmmo* ammo, OBJECT* node);
// y of every writable vertex of the tree = factor x the node's own (base) y.
int weapScaleModel(OBJECT* node, float factor);
// The ammunition reader's "object" key: the type's model instance, named "<name><index>at",
// hidden in the pool list.
void weapLoadAmmoObject(const char* name, weapAmmoType* type, int index);
