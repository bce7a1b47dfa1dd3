/*
 * Journals each received row as sixteen characters, all zeros when the row is absent, and keeps
 * the request-pending flag, which awsLayerReplyDone clears.
 */
#include "map/map.h"

#include "net/netjournal.h"

namespace {
bool g_awsPending;
} // namespace


void awsLayerReceiveRow(int row, int firstColumn, bool present, const uint8_t cells[16])
{
    char text[17];
    for (int i = 0; i < 16; ++i)
        text[i] = char('0' + (present ? cells[i] : 0));
    text[16] = 0;
    netJournal("awsLayerRow %d %d %d %s", row, firstColumn, int(present), text);
}

void awsLayerReplyDone() { g_awsPending = false; }
bool awsLayerRequestPending() { return g_awsPending; }
void awsLayerSetRequestPending(bool pending) { g_awsPending = pending; }
