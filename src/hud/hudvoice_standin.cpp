#include "hud/hudvoice.h"

#include "core/dbg.h"
#include "net/vy7client.h"
#include "sn/ivcSupport.h"

// stand-in: the HUD's voice panel replaces this (change stamp, notice with the channel's name).
void channelChanged() { dbgPrintf("pershud.channelChanged(): Cycled to channel type %s", currentChannelType.c_str()); }

// stand-in: the HUD's voice view replaces this; until then only the channel-list follow-up.
void hudVoiceUpdate()
{
    if (GameClient* game = GameClient::existing())
        game->ApplyVoiceChannelList();
}
