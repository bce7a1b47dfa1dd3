#include "hud/hudvoice.h"

#include "core/dbg.h"
#include "sn/ivcSupport.h"

// stand-in: the HUD's voice panel replaces this (change stamp, notice with the channel's name).
void channelChanged() { dbgPrintf("pershud.channelChanged(): Cycled to channel type %s", currentChannelType.c_str()); }
