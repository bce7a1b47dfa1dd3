#pragma once
// What the weapons code asks of the player view.
// The refusal gesture with the localised hint of the key (null: "common.headshake"), at most
// once per 1200 ms: 0 when raised, else the ms since the last one.
int persHeadShake(const char* key);
struct weapAmmo;
// Ear ringing, heartbeat and shake of the player view for an explosion near the eye, judged from
// the projectile's explosive energy and position.
void persEarRinging(const weapAmmo* ammo);
