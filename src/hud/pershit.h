#pragma once
// The player's hit feedback: where on the own vehicle hits landed and how hard. Main thread only.
struct OBJECT;

// Hits on the own vehicle's model node (the component's node, or the model root), with their
// energy in joules.
void persHitFeedback(OBJECT* node, int hits, double damage);
