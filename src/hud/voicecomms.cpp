/*
 * Draws the voice panel on the HUD and keeps the voice state behind it. Each frame Draw takes up
 * delivered channel lists, shows the transmit channel's icon and name, and when online goes on to
 * UpdateTalkers. That method rebuilds the talker table about once per 1000 ticks of the frame
 * clock through AddTalkers and draws the last table through DrawTalkers in between. The state
 * lives in one shared object that outlasts the view, and constructing a view fills its channel
 * index. Textures, notices, message texts and the clock go through hooks, with the game's own
 * functions used when a hook is null.
 */
#include "hud/voicecomms.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/pname.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "veh/veh.h"
#include "hud/hudvoice.h"
#include "net/missionrec.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "render/ogl.h"
#include "sn/ivcSupport.h"
#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uiloc.h"

#include "trel/builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

HudVoiceState g_voice;
HudVoiceHooks g_voiceHooks;

// The number is an offset from string 800, so "squad" is string 800 and "crew" is 811. Changing a
// number here changes which localised name is shown.
const std::pair<const char*, int> kChannelIndex[] = {
    {"squad", 0}, {"mission", 1}, {"side", 2}, {"lobby", 3}, {"3dchan", 4}, {"none", 5},
    {"target", 6}, {"hc", 7}, {"gm", 8}, {"tvk", 9}, {"ch", 10}, {"crew", 11},
};
// Position is drawing priority: "target" lines come first and "lobby" near the end. A type missing
// from this list can be stored in the talker table but is not drawn.
const char* const kTalkerOrder[] = {"target", "mission", "crew", "tvk", "gm", "hc",
                                    "ch",     "squad",   "3dchan", "side", "lobby", ""};

// The type's place in kTalkerOrder; -1 when it has none.
int talkerRank(const std::string& type)
{
    static const std::vector<std::string> order(std::begin(kTalkerOrder), std::end(kTalkerOrder));
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].size() == type.size() && order[i] == type)
            return int(i);
    return -1;
}

// Returns false without touching the outputs when the game has no such texture, so the caller must
// test the result before using the size.
bool voiceTexture(const char* name, int* index, float* width, float* height)
{
    if (g_voiceHooks.texture)
        return g_voiceHooks.texture(name, index, width, height);
    const int i = oglFindTexture(name);
    const OglTexture* t = i >= 0 ? oglGetTexture(i) : nullptr;
    if (!t)
        return false;
    *index = i;
    *width = float(t->width[0]);
    *height = float(t->height[0]);
    return true;
}

const char16_t* voiceMessageText(int domain, int number, const char16_t* const texts[6])
{
    return g_voiceHooks.messageText ? g_voiceHooks.messageText(domain, number, texts)
                                    : chatBuildMessageText(domain, number, texts);
}

// A colour preference (0xBBGGRR) as the context's four channels.
void voiceColour(Trel::GraphicsContext* gc, uint32_t c)
{
    // The low byte is red: 0x0000FF gives (1, 0, 0) and 0xFF0000 gives (0, 0, 1). Alpha is always
    // full.
    gc->SetColor(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f, 1);
}

// A preference that isn't set reads as white.
uint32_t voicePrefColour(const char* key) { return uint32_t(prefGetInt(key, 0xFFFFFF)); }

} // namespace

HudVoiceState& hudVoiceState() { return g_voice; }
HudVoiceHooks& hudVoiceHooks() { return g_voiceHooks; }

void hudVoicePost(int domain, int kind, int number, const char16_t* text0, const char16_t* text1)
{
    // Notices take exactly six text slots; the unused ones must be null rather than left
    // uninitialised.
    const char16_t* texts[6] = {text0, text1, nullptr, nullptr, nullptr, nullptr};
    if (g_voiceHooks.post)
        g_voiceHooks.post(domain, kind, number, texts);
    else
        chatFormatMessage(domain, kind, number, texts);
}

uint64_t hudVoiceClock() { return g_voiceHooks.clock ? g_voiceHooks.clock() : nurlClock64; }

int hudVoiceCustomChannelNumber(const std::string& name)
{
    // Digits only, at most six of them: a name can't overflow the number or bring a sign.
    size_t i = 0;
    // The cast matters: isspace and isdigit are undefined for negative values, which a plain char
    // holds for bytes above 127.
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i])))
        ++i;
    int value = 0, digits = 0;
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
        // The seventh digit ends the scan with the upper bound, so "1234567" gives 999999, while "
        // 42abc" gives 42.
        if (++digits > 6)
            return 999999;
        value = value * 10 + (name[i] - '0');
    }
    return value;
}

std::u16string hudVoiceChannelName(const std::string& type)
{
    // The custom channel shows its number instead of a localised name. Without a game client the
    // name is empty and the result is "0".
    if (type == "ch") {
        std::string name;
        if (GameClient* game = GameClient::existing())
            name = game->GetVoiceChannelName();
        // The string holds only ASCII digits, so widening it character by character is exact.
        const std::string number = std::to_string(hudVoiceCustomChannelNumber(name));
        return std::u16string(number.begin(), number.end());
    }
    // Looked up with find, because operator[] would add the unknown type to the shared index and
    // Draw would then treat it as a known channel.
    const auto it = g_voice.channelIndex.find(type);
    if (it == g_voice.channelIndex.end())
        return {};
    const char16_t* text = uiLocStringById(0, uint32_t(800 + it->second));
    return text ? text : u"";
}

std::string hudVoiceBanEndText(int64_t ticks)
{
    if (ticks == ivc::api::kNoTime)
        return {};
    // Ticks are 100 ns units, ten million to a second, and the fraction is dropped: 25000000 ticks
    // become 2 seconds.
    const std::time_t seconds = std::time_t(ticks / 10000000);
    std::tm tm{};
    char text[64];
    // strftime returns 0 when the text doesn't fit, leaving the buffer's contents unspecified, so
    // that case yields an empty string.
    if (!localtime_r(&seconds, &tm) || std::strftime(text, sizeof text, "%Y-%m-%d %X", &tm) == 0)
        return {};
    return text;
}

VoiceCommsView::VoiceCommsView()
{
    // "side" is absent because Draw picks its texture from the player's side. A type without an
    // entry, such as "3dchan", simply shows no icon.
    icons_ = {{"mission", "ui/textures/hud/ct_mission"}, {"squad", "ui/textures/hud/ct_squad"},
              {"lobby", "ui/textures/hud/ct_lobby"},     {"target", "ui/textures/hud/ct_target"},
              {"hc", "ui/textures/hud/ct_hc"},           {"gm", "ui/textures/hud/ct_gm"},
              {"tvk", "ui/textures/hud/ct_tvk"},         {"ch", "ui/textures/hud/ct_ch"},
              {"crew", "ui/textures/hud/ct_crew"}};
    // The index is shared state, so it is emptied and refilled; building a second view gives the
    // same table. Until a view has been built, hudVoiceChannelName finds no type except "ch".
    g_voice.channelIndex.clear();
    for (const auto& entry : kChannelIndex)
        g_voice.channelIndex[entry.first] = entry.second;
}

VoiceCommsView::~VoiceCommsView() = default;

void VoiceCommsView::Draw()
{
    persHUDTextView::Draw();
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    GameClient* game = GameClient::existing();
    // Held as a shared pointer so the voice client stays alive for the whole call.
    std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr;
    if (game)
        game->ApplyVoiceChannelList();
    g_voice.ready = voice && voice->isVoiceReady();
    // The panel draws from its lower-left corner; the pen starts there each frame.
    penX_ = penY_ = 0;
    lineHeight_ = gc->LineHeight(font_) + 2;

    // A copy, so the fallback to "none" or "3dchan" further down affects only what is drawn and
    // leaves the transmit channel itself alone.
    std::string t = currentChannelType;
    // The icon shows while at most 999 ms have passed since the cycle. The subtraction is
    // unsigned, so a cycle time ahead of the clock gives a huge difference and no icon.
    if (!t.empty() && g_voice.cycleTime != 0 && hudVoiceClock() - g_voice.cycleTime <= 999) {
        std::string icon;
        if (t == "side") {
            const Vehicle* own = persGetPlayerVehicle();
            // Without a vehicle the side counts as 0, which selects the allied icon; only side 4
            // selects the axis one.
            const int side = own ? own->side : 0;
            icon = std::string("ui/textures/hud/ct_side_") + (side == 4 ? "axis" : "allied");
        } else if (const auto it = icons_.find(t); it != icons_.end()) {
            icon = it->second;
        }
        int texture = -1;
        float w = 0, h = 0;
        if (!icon.empty() && voiceTexture(icon.c_str(), &texture, &w, &h)) {
            Trel::ImageRef image;
            image.texture = texture;
            // Centres the image at its own pixel size: a 64 wide icon in a 400 wide view starts at
            // x = 168.
            const float x = (width_ - w) / 2, y = (height_ - h) / 2;
            gc->EnableTexturing();
            gc->DrawImage(image, x, y, x + w, y + h);
            gc->DisableTexturing();
        }
    }
    // With no transmit channel chosen, the panel shows "none" while voice is not ready or switched
    // off, and the proximity channel otherwise.
    if (t.empty())
        t = !g_voice.ready || !g_voice.enabled ? "none" : "3dchan";
    // A type without an index has no name to print, so only the pen moves, down past the line.
    if (g_voice.channelIndex.find(t) == g_voice.channelIndex.end()) {
        MovePen(borderLeft() - penX_, -(lineHeight_ + borderTop()));
    } else {
        gc->DisableTexturing();
        uiInGame() ? gc->SetColor(191 / 255.0f, 226 / 255.0f, 206 / 255.0f, 1) : gc->SetColor(0, 0, 0, 1);
        lineHeight_ = gc->LineHeight(font_);
        // MovePen takes an offset, so the current pen position is subtracted to land on a fixed
        // spot: 6.5% of the width and 83% of the height.
        MovePen(width_ * 0.065f - penX_, height_ * 0.83f - penY_);
        // Kept in a local because the texts array holds only a pointer into it, which must stay
        // valid until the message text is built.
        const std::u16string name = hudVoiceChannelName(t);
        const char16_t* texts[6] = {name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr};
        if (const char16_t* text = voiceMessageText(3, 699, texts))
            PrintLine(text);
        MovePen(borderLeft() - penX_, -3);
    }
    if (rnmainIsOnline())
        UpdateTalkers();
}

void VoiceCommsView::UpdateTalkers()
{
    GameClient* game = GameClient::existing();
    std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr;
    const uint32_t now = gmlpFrameTime;
    // The unsigned difference stays right when the 32-bit clock wraps. A talkerRefresh of 0 forces
    // a rebuild at once. Without a voice client the table is left as it is.
    if ((g_voice.talkerRefresh == 0 || now - g_voice.talkerRefresh > 1000) && voice) {
        if (game->TakeVoiceRefresh()) {
            const ivc::api::BanStatus status = voice->getBanStatus();
            const bool was = g_voice.ban.banned != 0, is = status.banned != 0;
            // Posts a notice only on a change: the ban starts or ends, or its reason or end
            // differs while it lasts. An unchanged ban stays silent on later refreshes.
            if (was != is || (is && (status.reason != g_voice.ban.reason || status.banUntil != g_voice.ban.banUntil))) {
                if (is) {
                    // The reason is cut before it is formatted into the notice.
                    const std::string reason = status.reason.substr(0, 149);
                    const std::u16string r(uiToWide(reason.c_str()));
                    const std::string end = hudVoiceBanEndText(status.banUntil);
                    const std::u16string e(end.begin(), end.end());
                    hudVoicePost(3, 3, 695, r.c_str(), e.c_str());
                } else {
                    hudVoicePost(3, 1, 696);
                }
            }
            // Stored after the comparison, which needs the previous status.
            g_voice.ban = status;
        }
        // Emptied even when banned, not ready or switched off, so old names don't linger.
        g_voice.talkers.clear();
        if (!g_voice.ban.banned && g_voice.ready && g_voice.enabled) {
            const std::string t = currentChannelType;
            const uint32_t friendly = voicePrefColour("app.friendlycolor");
            if (t == "squad") {
                AddTalkers("squad", voicePrefColour("app.squadcolor"), 0, "");
            } else if (t == "mission") {
                const PackedName leader = game->GetCurrentMission().summary.poster;
                const char* name = leader ? uiToNarrow(pnameTextWide(leader)) : "";
                AddTalkers("mission", voicePrefColour("app.missioncolor"), voicePrefColour("app.missionleadercolor"),
                           name ? name : "");
            } else {
                // Also covers an empty type. The proximity call below then asks for the same list
                // again and adds nothing, because those names are already listed.
                AddTalkers(t, friendly, 0, "");
            }
            // Proximity talkers come last on purpose: a name already listed under the transmit
            // channel keeps that channel's colour and icon.
            AddTalkers("", friendly, 0, "");
        }
        // 0 means never refreshed, so a clock reading of 0 is stored as 1.
        g_voice.talkerRefresh = now ? now : 1;
    }
    DrawTalkers();
}

void VoiceCommsView::AddTalkers(const std::string& type, uint32_t colour, uint32_t highlightColour,
                                const std::string& highlightName)
{
    GameClient* game = GameClient::existing();
    std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr;
    if (!voice)
        return;
    // The empty type and "3dchan" both mean proximity and are filed under one key, "3dchan".
    const bool proximity = type.empty() || type == "3dchan";
    for (const ivc::api::User& user : voice->getTalkers(type)) {
        const std::string& name = user.second;
        // A name appears once across all channels; the first call to add it wins.
        const bool listed = std::any_of(g_voice.talkers.begin(), g_voice.talkers.end(),
                                        [&](const auto& channel) { return channel.second.count(name) != 0; });
        if (listed)
            continue;
        HudVoiceTalker& entry = g_voice.talkers[proximity ? "3dchan" : type][name];
        entry.icon = proximity ? 45 : 44;
        entry.colour = !highlightName.empty() && name == highlightName ? highlightColour : colour;
    }
}

void VoiceCommsView::DrawIcon(int icon) { DrawRankIcon(icon); }

// Runs each time from the stored table, so names stay on screen between rebuilds. Needs a graphics
// context; Draw has already returned if there is none.
void VoiceCommsView::DrawTalkers()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    const bool inGame = uiInGame();
    const float x = inGame ? 5 : width_ * 0.065f, y = inGame ? -6 : 0;
    const char16_t* none[6] = {};
    if (g_voice.ready && g_voice.enabled) {
        if (g_voice.serverMuted) {
            gc->SetColor(1, 0, 0, 1);
            MovePen(x, y);
            if (const char16_t* text = voiceMessageText(3, 704, none))
                PrintLine(text);
        }
        // The table's channel types in the drawing order, found by one walk of the few types it
        // holds (types outside the order are not drawn).
        using Channel = std::pair<int, const std::map<std::string, HudVoiceTalker>*>;
        // Static only to reuse its memory between frames. It holds pointers into the talker table,
        // valid because the table isn't changed while drawing, and it is cleared before each use.
        static std::vector<Channel> channels;
        channels.clear();
        for (const auto& [type, list] : g_voice.talkers) {
            const int rank = talkerRank(type);
            if (rank < 0)
                continue;
            // Inserts in ascending rank. The map yields "3dchan" (rank 8) before "mission" (rank
            // 1), so "mission" is put in front of it.
            auto at = channels.begin();
            while (at != channels.end() && at->first < rank)
                ++at;
            channels.insert(at, Channel{rank, &list});
        }
        bool first = true;
        for (const Channel& channel : channels) {
            for (const auto& [name, talker] : *channel.second) {
                voiceColour(gc, talker.colour);
                MovePen(first ? x : 0, y);
                first = false;
                DrawIcon(talker.icon);
                PrintNarrowLine(name.c_str());
            }
        }
    } else {
        gc->SetColor(1, 0, 0, 1);
        MovePen(x, y);
        // Ready here means the player switched voice off; not ready means there is no usable
        // connection. Icon and text are chosen by the same test and must stay paired.
        DrawIcon(g_voice.ready ? 26 : 28);
        if (const char16_t* text = voiceMessageText(3, g_voice.ready ? 698 : 697, none))
            PrintLine(text);
    }
    // Puts the colour back to white so later drawing isn't tinted by the last talker or warning.
    gc->SetColor(1, 1, 1, 1);
}

// Makes the same call as Draw, so channel lists are also taken up in frames where the panel isn't
// drawn.
void hudVoiceUpdate()
{
    if (GameClient* game = GameClient::existing())
        game->ApplyVoiceChannelList();
}

Trel::View* hudMakeVoiceComms(_xmlNode* element, Trel::View* parent)
{
    // Returns null when memory runs out; otherwise the caller receives the raw pointer.
    auto* view = new (std::nothrow) VoiceCommsView();
    if (view)
        Trel::ApplyElementAttributes(view, element, parent);
    return view;
}
