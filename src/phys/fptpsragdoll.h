#pragma once
// Ragdolls of dead troopers. Least behaviour until the ragdoll pool is built: the pool set-up
// at world creation does nothing. Main thread only.

// Sets up the ragdoll pool and reads the trooper collider file (called by physCreateWorld).
void fpTPSRagdollPoolInit();

struct tslAnimTrooper;
// stand-in: the ragdolls replace these; they count the calls for the trooper tests.
struct FpTpsRagdollStandIn {
    int started = 0;
    int keepPose = -1;
    int freed = 0;
};
FpTpsRagdollStandIn& fpTpsRagdollStandIn();
// Starts the ragdoll of a dead trooper.
void fpTPSStartRagdoll(tslAnimTrooper* trooper, int a, int b, bool keepPose);
// Destroys every ragdoll.
void fpTPSFreeRagdolls();
