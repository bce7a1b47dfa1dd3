#include "game_launch.h"

#include "nurl/dms.h"
#include "nurl/nurl.h"

// stand-in: the game launch replaces it; no client variant is found
void DetectClientVariants() {}

// stand-in: the game launch replaces it; nothing is packed, so nothing is sent
int PackArenaJoinRequest(ACTION_OBJECT*) { return -NURL_EINVAL; }

// stand-in: the game launch replaces it; nothing is packed, so nothing is sent
int PackLaunchRequest(ACTION_OBJECT*) { return -NURL_EINVAL; }

// stand-in: the game launch replaces it; the message is logged and left
int OnAppVerify(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "AppVerify received (%d bytes)", a->size);
    return a->bitOffset;
}

// stand-in: the game launch replaces it; the message is logged and left
int OnAppLaunch(ACTION_OBJECT* a)
{
    dmsLog(__FILE__, __LINE__, DMS_INFO, "AppLaunch received (%d bytes)", a->size);
    return a->bitOffset;
}

// stand-in: the game launch replaces it; no join is sent
void SendArenaJoinRequest() { dmsLog(__FILE__, __LINE__, DMS_INFO, "Arena join: not built yet"); }
