#pragma once
// The voice panel and the HUD's voice state: the channel the player transmits on (its icon shown
// for a second after a cycle), whether voice is unavailable or switched off, and who is talking,
// grouped by channel and coloured by relation. The transmit channel type itself is the voice
// support's `currentChannelType`. Main thread only.
#include "hud/hudtext.h"

#include "ivc/src/client/ivc_api.h"

#include <cstdint>
#include <map>
#include <string>

struct HudVoiceTalker {
    uint32_t colour = 0; // 0xBBGGRR
    int icon = 0;
};

struct HudVoiceState {
    std::map<std::string, int> channelIndex; // type -> index of its localised name (800 + index)
    bool ready = false;                      // the voice connection is usable
    bool enabled = true;                     // the player's voice switch
    bool serverMuted = false;                // the game server muted the player's voice
    bool manualSelection = false;            // the transmit type was picked with the cycle key
    uint64_t cycleTime = 0, changeTime = 0, toggleTime = 0; // transport clock, ms; 0 never
    std::map<std::string, std::map<std::string, HudVoiceTalker>> talkers;
    uint32_t talkerRefresh = 0; // game clock of the last rebuild; 0 never
    ivc::api::BanStatus ban;
};
HudVoiceState& hudVoiceState();

// What the panel and the voice keys reach outside the HUD; tests replace them. Null members fall
// back to the game's own.
struct HudVoiceHooks {
    // A chat-system notice (class, kind, number) with up to six texts.
    void (*post)(int domain, int kind, int number, const char16_t* const texts[6]) = nullptr;
    // The chat-system text of (class, number) with the texts as arguments; null when none.
    const char16_t* (*messageText)(int domain, int number, const char16_t* const texts[6]) = nullptr;
    // A loaded texture by name: its index and pixel size.
    bool (*texture)(const char* name, int* index, float* width, float* height) = nullptr;
    // The transport clock in ms.
    uint64_t (*clock)() = nullptr;
};
HudVoiceHooks& hudVoiceHooks();
void hudVoicePost(int domain, int kind, int number, const char16_t* text0 = nullptr, const char16_t* text1 = nullptr);
uint64_t hudVoiceClock();

// The custom channel's number from its name: the leading whole number, bounded to 0..999999
// (0 when the name holds none).
int hudVoiceCustomChannelNumber(const std::string& name);
// The channel's shown name: the custom channel's number for "ch", else the localised name.
std::u16string hudVoiceChannelName(const std::string& type);
// The ban's end as "%Y-%m-%d %X" in local time; empty for no end.
std::string hudVoiceBanEndText(int64_t ticks);

class VoiceCommsView : public persHUDTextView {
public:
    VoiceCommsView();
    ~VoiceCommsView() override;
    void Draw() override;

    void UpdateTalkers();
    void AddTalkers(const std::string& type, uint32_t colour, uint32_t highlightColour,
                    const std::string& highlightName);
    void DrawTalkers();
    void DrawIcon(int icon);

private:
    std::map<std::string, std::string> icons_; // type -> texture name
};

// Once a frame: takes up each channel list the voice client delivered.
void hudVoiceUpdate();
