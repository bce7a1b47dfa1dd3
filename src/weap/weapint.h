#pragma once
// Helpers the armour and the ground strikes share.
struct weapAmmo;

namespace weapint {
// Angle (radians, 0 head-on) between a render-frame segment and a polygon normal.
double impactAngle(const float start[3], const float end[3], const float normal[3]);
// A render-frame normal as a unit world-frame vector.
void worldNormal(double out[3], const float normal[3]);
// Reflects v about the unit normal n and deflects it at random (the ricochet).
void reflectAndDeflect(double v[3], const double n[3]);
// Before the arming time: the shake (when asked), the projectile marked dead, true.
bool notArmed(weapAmmo* ammo, double t, bool shake);
// The world point at fraction f of a render-frame segment.
void crossingWorld(double out[3], const float start[3], const float end[3], double f);
} // namespace weapint
