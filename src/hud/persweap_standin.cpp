// stand-in: the player view's head-shake script event replaces this.
#include "hud/persweap.h"

#include "net/netjournal.h"

void persHeadShake(const char* event) { netJournal("persHeadShake %s", event ? event : ""); }
