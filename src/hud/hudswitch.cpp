#include "hud/hudvoice.h"

#include "core/dbg.h"
#include "hud/voicecomms.h"
#include "sn/ivcSupport.h"
#include "ui/uiloc.h"

#include <string>

void channelChanged()
{
    HudVoiceState& v = hudVoiceState();
    v.changeTime = hudVoiceClock();
    dbgPrintf("pershud.cpp.channelChanged(): Cycled to channel type %s", currentChannelType.c_str());
    if (v.channelIndex.find(currentChannelType) == v.channelIndex.end())
        return;
    const std::u16string name = hudVoiceChannelName(currentChannelType);
    hudVoicePost(3, 1, 700, name.c_str());
}
