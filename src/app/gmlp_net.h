#pragma once
// The transport calls of the frame loop. Weak defaults in gmlp_net.cpp stand in until the
// transport library defines them (then this header and its file go).
#include <cstdint>

bool nurlIsInitialized();
// One pass over every endpoint, waiting at most waitMs; receive callbacks run inside.
int nurlPoll(int waitMs);
// Advances the transport's millisecond clock.
int64_t nurlUpdateClock64();
