#pragma once
// Strategic map services the game-server client calls, with the least behaviour until the
// map is built: changes are recorded in the client's journal. Main thread only.
#include <cstdint>

// Marks a player on the in-game map, the minimap and the full map until a game-clock time.
void mapUpdateMinimap(uint64_t name, int mode, uint64_t until, int flag);

// Number of live strategic map views (the ownership events build messages only above 0).
int SuperCellMapViewCount();
// Tests and the map views keep the count.
void SuperCellMapViewSetCount(int count);

// The aircraft-warning layer: one row of a grid reply (present false: the row is absent),
// and the end of the reply, which clears its request-pending flag.
void awsLayerReceiveRow(int row, int firstColumn, bool present, const uint8_t cells[16]);
void awsLayerReplyDone();
bool awsLayerRequestPending();
void awsLayerSetRequestPending(bool pending);
