#pragma once
// Physics models of the skeletal models. Main thread only.

// Removes and deletes every skeletal model's physics model.
void tslPhysicsKillAll();
