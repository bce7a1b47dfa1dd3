// Talker names and ban records through the voice panel: byte 0 picks the voice state (ready,
// switched on, banned, online, the transmit type), bytes 1-8 the ban's end; the rest are
// NUL-separated texts: the ban reason, then talker names spread over the channel types. The
// panel draws on a recording context; every drawn line stays within the line buffer.
// fuzz-libs: vy7_client platform
#include "../src/hud/tests/hudpanel_fixture.h"
#include "../src/hud/tests/recording_voice.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "hud/voicecomms.h"
#include "net/vy7client.h"
#include "sn/ivcSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9 || size > 8192)
        return 0;
    static hud_test::PanelScreen* screen = new hud_test::PanelScreen;
    static VoiceCommsView* panel = [] {
        auto* p = new VoiceCommsView;
        screen->root->AddChild(p);
        p->SetFrameDirect(10, 10, 220, 120);
        p->Show();
        return p;
    }();
    static const char* const kTypes[] = {"", "squad", "mission", "side", "ch", "crew", "3dchan", "bogus"};
    auto voice = std::make_shared<hud_test::RecordingVoice>();
    GameClient* game = GameClient::instance();
    game->_classdata.voiceclient = voice;

    const uint8_t flags = data[0];
    voice->ready = flags & 1;
    hudVoiceState().enabled = flags & 2;
    rnmainOnline = (flags & 4) ? 1 : 0;
    currentChannelType = kTypes[(flags >> 3) & 7];
    int64_t until = 0;
    std::memcpy(&until, data + 1, sizeof until);
    voice->ban.banned = (flags & 0x40) ? 1 : 0;
    voice->ban.banUntil = until;
    std::vector<std::string> texts(1);
    for (size_t i = 9; i < size; ++i) {
        if (data[i] == 0)
            texts.emplace_back();
        else
            texts.back() += char(data[i]);
    }
    voice->ban.reason = texts[0];
    for (size_t i = 1; i < texts.size(); ++i)
        voice->talkers[kTypes[i % 8]].push_back({uint32_t(i), texts[i]});
    game->_classdata.voicerefresh = 1;
    game->voicechannelname = texts.size() > 1 ? texts[1] : "";
    hudVoiceState().talkerRefresh = 0;
    gmlpFrameTime += 2000;

    screen->gc.clear();
    panel->Draw();
    for (const auto& t : screen->gc.texts)
        if (t.text.size() > 254)
            __builtin_trap();
    hudVoiceCustomChannelNumber(texts.back());
    hudVoiceBanEndText(until);

    game->_classdata.voiceclient.reset();
    rnmainOnline = 0;
    return 0;
}
