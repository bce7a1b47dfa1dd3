/*
 * Applies the saved voice preferences to the voice client and keeps the transmit channel in step
 * with the channels that exist. AudioSetIVCDevices selects devices, sets volumes, silences
 * unwanted types and rebuilds transmitCycleTypes, then hands over to UpdateCurrentChannelType,
 * which picks from that list through ivcAvailableChannelTypes. The globals carry the choice from
 * one call to the next without a lock. Queries such as ban status and speaking fetch the client
 * afresh on each call, while the standalone session keeps a reference of its own from start to
 * stop.
 */
#include "sn/ivcSupport.h"

#include <ctime>
#include <memory>

#include "core/dbg.h"
#include "core/pref.h"
#include "hud/hudvoice.h"
#include "ivc/src/client/ivc_settings.h"
#include "net/vy7client.h"
#include "zuzodu/src/zuzodu/zuzodu_api.h"

std::string currentChannelType;
bool channelTypeChosen = false;
std::vector<std::string> transmitCycleTypes;

namespace {
// Holding a client here also marks the standalone session as running, which makes a second start
// return early.
std::shared_ptr<ivc::api::Client> g_standaloneVoice;

// A format that begins with this needs a function name and a line number as its first two
// arguments, ahead of its own.
#define IVC_LINE "[src/sn/ivcSupport::%s::%d] "

// Returned by value, so the caller's copy keeps the client alive until that caller is done with
// it.
std::shared_ptr<ivc::api::Client> voiceClient()
{
    GameClient* game = GameClient::existing();
    return game ? game->GetData() : nullptr;
}

const char* resultWord(ivc::api::ApiReturnCode code) { return code == ivc::api::API_OK ? "SUCCESSFUL" : "ERROR"; }

std::string prefText(const char* key)
{
    // A std::string can't be built from a null pointer, so null becomes empty text.
    const char* text = prefGetString(key, "");
    return text ? text : "";
}

// Silences the type unless its key (default true) lets the player hear it; the key's value.
bool applyHeard(ivc::api::Client& voice, const char* type, const char* key, const char* word, int line)
{
    // The client's flag is the opposite of the preference: app.voice_squad set to false silences
    // "squad". The preference is returned even if the call fails, so the cycle list follows the
    // player's setting and not the client's answer.
    const bool heard = prefGetBool(key, true);
    const ivc::api::ApiReturnCode r = voice.silenceChannelByType(type, !heard);
    dbgPrintf(IVC_LINE "silenceChannelByType %s...IVC %s channel: %d", "AudioSetIVCDevices", line, resultWord(r), word,
              int(heard));
    return heard;
}

// The device of that kind named by the preference, selected when found; its id (0: none).
uint32_t applyDevice(ivc::api::Client& voice, int kind, const char* key, int line)
{
    const ivc::api::DeviceInfo device = voice.getDeviceByUid(kind, prefText(key));
    // An id of 0 means no device matched; the client's selection is then left as it is.
    if (device.id != 0) {
        const bool output = kind == 1;
        const ivc::api::ApiReturnCode r = output ? voice.setOutputDevice(device.id) : voice.setInputDevice(device.id);
        dbgPrintf(IVC_LINE "%s %s...IVC Device Id: %d \"%s\"", "AudioSetIVCDevices", line,
                  output ? "setOutputDevice" : "setInputDevice", resultWord(r), int(device.id), device.name.c_str());
    }
    return device.id;
}
} // namespace

void AudioSetIVCDevices()
{
    dbgPrintf(IVC_LINE "Start", "AudioSetIVCDevices", 76);
    if (std::shared_ptr<ivc::api::Client> voice = voiceClient()) {
        const uint32_t output = applyDevice(*voice, 1, "app.soundVoiceChoice", 94);
        const uint32_t input = applyDevice(*voice, 2, "app.soundVoiceCaptureChoice", 108);
        const float volume = prefGetFloat("app.soundVoiceVolume", 0.5f);
        ivc::api::ApiReturnCode r = voice->setDeviceProperty(output, 1, 0, double(volume));
        dbgPrintf(IVC_LINE "setDeviceProperty %s...IVC Device Volume: %0.1f", "AudioSetIVCDevices", 117, resultWord(r),
                  double(volume));
        const float capture = prefGetFloat("app.soundVoiceCaptureVolume", 0.5f);
        r = voice->setDeviceProperty(input, 2, 0, double(capture));
        dbgPrintf(IVC_LINE "setDeviceProperty %s...IVC Device Capture Volume: %0.1f", "AudioSetIVCDevices", 124,
                  resultWord(r), double(capture));

        // Cleared only when there is a client, so a call without one keeps the previous list.
        transmitCycleTypes.clear();
        // The result is dropped because "3dchan" never joins the transmit list; this preference
        // affects hearing alone.
        applyHeard(*voice, "3dchan", "app.voice_local", "local", 129);
        const bool mission = applyHeard(*voice, "mission", "app.voice_mission", "mission", 133);
        const bool target = applyHeard(*voice, "target", "app.voice_target", "target", 137);
        const bool squad = applyHeard(*voice, "squad", "app.voice_squad", "squad", 142);
        if (mission)
            transmitCycleTypes.push_back("mission");
        if (target)
            transmitCycleTypes.push_back("target");
        if (squad)
            transmitCycleTypes.push_back("squad");
        // These types have no preference here, so they are added unconditionally. Their place in
        // the list doesn't affect the choice, since ivcAvailableChannelTypes goes by the game's
        // order.
        for (const char* always : {"crew", "tvk", "gm", "hc", "ch"})
            transmitCycleTypes.push_back(always);
        const bool side = applyHeard(*voice, "side", "app.voice_side", "side", 167);
        const bool lobby = applyHeard(*voice, "lobby", "app.voice_lobby", "lobby", 171);
        if (side)
            transmitCycleTypes.push_back("side");
        if (lobby)
            transmitCycleTypes.push_back("lobby");
        // Has to come after the list is complete, because the choice is made from it.
        UpdateCurrentChannelType();
    }
    dbgPrintf(IVC_LINE "end", "AudioSetIVCDevices", 182);
}

std::vector<std::string> ivcAvailableChannelTypes()
{
    std::vector<std::string> available;
    GameClient* game = GameClient::existing();
    std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr;
    // A client can only have come from a game, so past this point game isn't null either.
    if (!voice)
        return available;
    // With side, squad and crew registered, all three in the cycle list, and channels for side and
    // crew only, the result is side, crew.
    for (const std::string& type : game->voicechanneltypes) {
        bool cycled = false;
        for (const std::string& t : transmitCycleTypes)
            cycled |= t == type;
        if (cycled && voice->getChannelIdFromType(type, "") != 0)
            available.push_back(type);
    }
    return available;
}

void UpdateCurrentChannelType()
{
    std::shared_ptr<ivc::api::Client> voice = voiceClient();
    if (!voice)
        return;
    const std::string before = currentChannelType;
    const std::vector<std::string> available = ivcAvailableChannelTypes();
    bool kept = false;
    if (channelTypeChosen)
        for (const std::string& type : available)
            kept |= type == currentChannelType;
    // If the player picked squad and its channel goes away while side and crew remain, side
    // becomes current and the pick is forgotten; squad coming back doesn't restore it.
    if (!kept) {
        channelTypeChosen = false;
        currentChannelType = available.empty() ? std::string() : available.front();
    }
    // An unchanged type ends here, so repeated calls don't retune the client or announce a change.
    if (currentChannelType == before)
        return;
    // A refused type stays current, so it is not tried again until the channels change it.
    if (voice->setTransmitChannel(currentChannelType, true) == ivc::api::API_OK) {
        channelChanged();
        dbgPrintf("ivcSupport.UpdateCurrentChannelType(): Changed to channel type %s", currentChannelType.c_str());
    } else {
        dbgPrintf("ivcSupport.UpdateCurrentChannelType(): Could not tune to channel %s", currentChannelType.c_str());
    }
}

ivc::api::DeviceInfo ivcGetDeviceByUid(const std::string& uid)
{
    std::shared_ptr<ivc::api::Client> voice = voiceClient();
    return voice ? voice->getDeviceByUid(0, uid) : ivc::api::DeviceInfo{};
}

bool ivcSetDeviceVolume(int kind, uint32_t deviceId, double gain)
{
    std::shared_ptr<ivc::api::Client> voice = voiceClient();
    if (!voice || (kind != 1 && kind != 2))
        return false;
    return voice->setDeviceProperty(deviceId, kind, 0, gain) == ivc::api::API_OK;
}

void ivcLocalTest(bool on)
{
    std::shared_ptr<ivc::api::Client> voice = voiceClient();
    if (!voice)
        return;
    const ivc::api::DeviceInfo input = voice->getDeviceByUid(2, prefText("app.soundVoiceCaptureChoice"));
    // The second option is touched only if the client accepted the first, both when switching on
    // and when switching off.
    if (voice->setAudioOption(input.id, 2, 2, on ? 1 : 0) == ivc::api::API_OK)
        voice->setAudioOption(input.id, 2, 1, on ? 2 : 0);
}

std::string ivcBanUntilText(int64_t ticks)
{
    if (ticks == ivc::api::kNoTime)
        return {};
    // Ticks are 100 ns, so 10000000 make a second and the fraction is dropped: 15000000 becomes 1.
    const std::time_t seconds = std::time_t(ticks / 10000000);
    std::tm tm{};
    // The weekday and month index the name tables below, so both are checked against the table
    // sizes first.
    if (!localtime_r(&seconds, &tm) || tm.tm_wday < 0 || tm.tm_wday > 6 || tm.tm_mon < 0 || tm.tm_mon > 11)
        return {};
    // ctime's own layout and English names, whatever the locale; written here because ctime
    // shares one buffer between threads and answers null for years it can't write.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    // The day is padded to three places, which gives day 5 two spaces before it. A four-digit year
    // comes to exactly 24 characters; the year 10000 makes 25 and is turned into empty text. The
    // year is widened before 1900 is added so the sum can't overflow.
    const int length = snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld", kDays[tm.tm_wday],
                                kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                                static_cast<long long>(tm.tm_year) + 1900);
    // ctime refuses what outgrows its layout (a year of five digits).
    return length > 0 && length <= 24 ? text : std::string();
}

std::string ivcGetBannedStatus(const std::string& key)
{
    std::shared_ptr<ivc::api::Client> voice = voiceClient();
    if (!voice)
        return {};
    const ivc::api::BanStatus ban = voice->getBanStatus();
    if (key == "banned")
        return ban.banned == 1 ? "true" : "";
    // Empty text here doesn't mean there is no ban, since one without an end gives the same;
    // "banned" is the key that tells.
    if (key == "until")
        return ivcBanUntilText(ban.banUntil);
    if (key == "reason")
        return ban.reason;
    return {};
}

namespace {
// Compares the whole name, case included, with the second member of each user.
bool named(const std::vector<ivc::api::User>& users, const std::string& name)
{
    for (const ivc::api::User& user : users)
        if (user.second == name)
            return true;
    return false;
}
} // namespace

bool ivcGetConnStatus(const std::string& userName)
{
    std::shared_ptr<ivc::api::Client> voice = voiceClient();
    return voice && named(voice->getUsers(""), userName);
}

bool ivcGetSpeaking(const std::string& userName, const std::string& channelType)
{
    std::shared_ptr<ivc::api::Client> voice = voiceClient();
    return voice && named(voice->getTalkers(channelType), userName);
}

void IVCSessionStartStandalone()
{
    // Starting again while a client is held would replace it without a shutdown.
    if (g_standaloneVoice)
        return;
    std::shared_ptr<ivc::api::Client> voice = ivc::api::createVoiceClient();
    // No lobby gave a player: the voice name is the offline player's.
    if (zuzodu::api::startStandaloneServer("player_0", ivc::client::ivcSettings().password))
        g_standaloneVoice = std::move(voice);
    else if (voice)
        voice->shutdown();
}

void IVCSessionFrame()
{
    zuzodu::api::Client::pumpEvents();
    hudVoiceUpdate();
}

// Can be called without a standalone client, in which case only the server stop runs. Releasing
// the reference lets a later IVCSessionStartStandalone get past its guard.
void IVCSessionStop()
{
    zuzodu::api::stopStandaloneServer();
    if (g_standaloneVoice) {
        g_standaloneVoice->shutdown();
        g_standaloneVoice.reset();
    }
}
