#pragma once
// What the weapons code asks of the player view.
// Runs the head-shake script event, at most once per 1200 ms.
void persHeadShake(const char* event);
struct weapAmmo;
// Ear ringing, heartbeat and shake of the player view for an explosion near the eye, judged from
// the projectile's explosive energy and position.
void persEarRinging(const weapAmmo* ammo);
