#include "sn/ivc_session.h"

#include <memory>

#include "ivc/src/client/ivc_api.h"
#include "ivc/src/client/ivc_settings.h"
#include "net/netjournal.h"
#include "zuzodu/src/zuzodu/zuzodu_api.h"

namespace {
std::shared_ptr<ivc::api::Client> g_standaloneVoice;
}

// The voice devices are applied once the voice API exists; until then the call is recorded.
void AudioSetIVCDevices() { netJournal("AudioSetIVCDevices"); }

void IVCSessionStartStandalone()
{
    if (g_standaloneVoice)
        return;
    std::shared_ptr<ivc::api::Client> voice = ivc::api::createVoiceClient();
    // No lobby gave a player: the voice name is the offline player's.
    if (zuzodu::api::startStandaloneServer("player_0", ivc::client::ivcSettings().password))
        g_standaloneVoice = std::move(voice);
    else if (voice)
        voice->shutdown();
}

void IVCSessionFrame() { zuzodu::api::Client::pumpEvents(); }

void IVCSessionStop()
{
    zuzodu::api::stopStandaloneServer();
    if (g_standaloneVoice) {
        g_standaloneVoice->shutdown();
        g_standaloneVoice.reset();
    }
}
