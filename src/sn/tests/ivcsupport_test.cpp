// The game's voice support against a recording voice client and test preferences.
#include "sn/ivcSupport.h"

#include "core/appdirs.h"
#include "core/pref.h"
#include "net/vy7client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using ivc::api::API_FAILED;
using ivc::api::API_OK;
using ivc::api::ApiReturnCode;
using ivc::api::DeviceInfo;
using ivc::api::User;

namespace {
using Calls = std::vector<std::string>;

// Records every call as a line and answers from its tables.
class RecordingVoice : public ivc::api::Client {
public:
    // Shared log of the recorded calls in the order they came; tests compare it whole, so an extra
    // or reordered call fails them too.
    Calls calls;
    std::vector<DeviceInfo> devices;
    std::map<std::string, uint32_t> channels; // type -> channel id on the first server
    // Tests set this to API_FAILED to have a channel refused; the call is recorded either way.
    ApiReturnCode transmitAnswer = API_OK;
    ApiReturnCode optionAnswer = API_OK;
    ivc::api::BanStatus ban;
    std::vector<User> users, talkers;

    void shutdown() override {}
    ApiReturnCode registerPlayer(uint32_t, std::string, std::string, std::vector<std::string>, CallbackInterface*,
                                 bool) override
    {
        return API_OK;
    }
    ivc::api::BanStatus getBanStatus() override { return ban; }
    std::u16string reservedOperation4() override { return {}; }
    std::vector<DeviceInfo> getDevices(int32_t) override { return devices; }
    uint32_t getDeviceIdByName(int32_t, std::string) override { return 0; }
    std::string getDeviceUidByName(int32_t, std::string) override { return {}; }
    DeviceInfo getDeviceById(int32_t, uint32_t) override { return {}; }
    // The lookup is logged before the search, so a uid that isn't found still shows up in the
    // calls. Kind 0 accepts a device of either kind; no match gives a default DeviceInfo, whose id
    // the tests expect to be 0.
    DeviceInfo getDeviceByUid(int32_t kind, std::string uid) override
    {
        calls.push_back("getDeviceByUid " + std::to_string(kind) + " " + uid);
        for (const DeviceInfo& d : devices)
            if (d.uid == uid && (kind == 0 || d.kind == kind))
                return d;
        return {};
    }
    ApiReturnCode setOutputDevice(uint32_t id) override { return note("setOutputDevice " + std::to_string(id)); }
    // Refuses each device after recording the call, so the input selection gives the tests an
    // ERROR line while the output selection gives a SUCCESSFUL one.
    ApiReturnCode setInputDevice(uint32_t id) override
    {
        note("setInputDevice " + std::to_string(id));
        return API_FAILED;
    }
    ApiReturnCode setAudioOption(uint32_t id, int32_t kind, int32_t option, int32_t value) override
    {
        note("setAudioOption " + std::to_string(id) + " " + std::to_string(kind) + " " + std::to_string(option) + " " +
             std::to_string(value));
        return optionAnswer;
    }
    ApiReturnCode setDeviceProperty(uint32_t id, int32_t kind, int32_t property, double value) override
    {
        char text[96];
        // %g keeps the recorded value short: 0.75 is written as "0.75", where std::to_string would
        // give "0.750000".
        snprintf(text, sizeof text, "setDeviceProperty %u %d %d %g", id, kind, property, value);
        note(text);
        // Id 0 is what a failed device lookup leaves behind, so setting a property on it is
        // refused.
        return id == 0 ? API_FAILED : API_OK;
    }
    ApiReturnCode reservedOperation14() override { return API_OK; }
    ApiReturnCode reservedOperation15() override { return API_OK; }
    ApiReturnCode reservedOperation16() override { return API_OK; }
    ApiReturnCode reservedOperation17(User) override { return API_OK; }
    ApiReturnCode reservedOperation18(std::string) override { return API_OK; }
    ApiReturnCode silenceChannelByType(std::string type, bool silence) override
    {
        return note("silenceChannelByType " + type + " " + std::to_string(int(silence)));
    }
    ApiReturnCode setSelfDeaf(bool) override { return API_OK; }
    ApiReturnCode setUserLocalMute(uint32_t, std::string, bool) override { return API_OK; }
    ApiReturnCode setUsersLocalMute(std::set<User>, bool) override { return API_OK; }
    ApiReturnCode setLocalMutedUsers(std::set<User>) override { return API_OK; }
    ApiReturnCode setSelfMute(bool) override { return API_OK; }
    ApiReturnCode setTransmitChannel(std::string type, bool exclusive) override
    {
        note("setTransmitChannel " + type + " " + std::to_string(int(exclusive)));
        return transmitAnswer;
    }
    ApiReturnCode enableTransmit(bool, std::string) override { return API_OK; }
    // Answers only for the first server, which is asked for with an empty name; 0 means the type
    // has no channel there.
    uint32_t getChannelIdFromType(std::string type, std::string server) override
    {
        if (!server.empty())
            return 0;
        auto it = channels.find(type);
        return it == channels.end() ? 0 : it->second;
    }
    uint32_t getChannelIdByFriendlyName(std::string, std::string) override { return 0; }
    uint32_t getChannelIdByChannelName(std::string, std::string) override { return 0; }
    // Gives the same users whatever the type; the type shows only in the recorded line.
    std::vector<User> getUsers(std::string type) override
    {
        calls.push_back("getUsers " + type);
        return users;
    }
    std::vector<User> getTalkers(std::string type) override
    {
        calls.push_back("getTalkers " + type);
        return talkers;
    }
    bool isVoiceReady() override { return true; }

    // Returns API_OK so that an override can record and answer in one return statement; overrides
    // with another answer ignore the result.
    ApiReturnCode note(const std::string& call)
    {
        calls.push_back(call);
        return API_OK;
    }
    // Hands over the calls made since the last take and leaves the log empty, so each expectation
    // covers just the steps between two takes.
    Calls take()
    {
        Calls out;
        out.swap(calls);
        return out;
    }
};

// Puts a fresh recording voice client into the game singleton for each test and clears the
// module's globals, since both outlive a single test.
class VoiceSupport : public ::testing::Test {
protected:
    std::shared_ptr<RecordingVoice> voice = std::make_shared<RecordingVoice>();
    // Borrowed from GameClient::instance(); the fixture doesn't own it.
    GameClient* game = nullptr;
    std::string dir;

    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir = ::testing::TempDir() + "ivcsupport_test_" + std::to_string(::getpid());
        appUserDir = dir;
        prefResetForTest();
        prefLoad();
        game = GameClient::instance();
        game->_classdata.voiceclient = voice;
        // Registration order of the channel types, which decides the transmit type when several
        // have a channel. It differs from the cycle order on purpose: squad is tenth here but
        // third in kAllCycle.
        game->voicechanneltypes = {"target", "mission", "crew", "3dchan", "tvk", "gm",
                                   "hc",     "side",    "lobby", "squad", "ch"};
        // These three are globals, so a choice made in one test would otherwise carry over into
        // the next.
        currentChannelType.clear();
        channelTypeChosen = false;
        transmitCycleTypes.clear();
    }
    void TearDown() override
    {
        // The singleton lives on after the test, so its reference to the recording client is
        // dropped here.
        game->_classdata.voiceclient.reset();
        prefResetForTest();
        // The quotes keep a temporary path with spaces in it as one argument.
        const std::string rm = "rm -rf '" + dir + "'";
        (void)system(rm.c_str());
    }
    // The lines AudioSetIVCDevices and the module write to the debug log.
    static std::vector<std::string> supportLines(const std::string& log)
    {
        // Keeps only the lines holding one of the marks, cut so that they begin at the mark;
        // whatever the log puts in front of it doesn't matter to the comparison.
        std::vector<std::string> out;
        size_t at = 0;
        while (at < log.size()) {
            // A last line without a newline ends at the end of the text; the position then moves
            // past the size and ends the loop.
            size_t end = log.find('\n', at);
            if (end == std::string::npos)
                end = log.size();
            const std::string line = log.substr(at, end - at);
            // The marks don't overlap: "ivcSupport." needs the dot, so it doesn't match
            // "[src/sn/ivcSupport::". The break keeps a line from being added twice.
            for (const char* mark : {"[src/sn/ivcSupport::", "ivcSupport.", "pershud."}) {
                const size_t m = line.find(mark);
                if (m != std::string::npos) {
                    out.push_back(line.substr(m));
                    break;
                }
            }
            at = end + 1;
        }
        return out;
    }
    // Runs AudioSetIVCDevices with stderr captured and returns its filtered lines, which relies on
    // the debug log going to stderr. The voice calls stay in the recording client until take().
    std::vector<std::string> apply()
    {
        testing::internal::CaptureStderr();
        AudioSetIVCDevices();
        return supportLines(testing::internal::GetCapturedStderr());
    }
    // The same capture around UpdateCurrentChannelType; an empty result means that the type was
    // left alone without a message.
    std::vector<std::string> update()
    {
        testing::internal::CaptureStderr();
        UpdateCurrentChannelType();
        return supportLines(testing::internal::GetCapturedStderr());
    }
    // rfind with position 0 looks only at the start of the string, so this is a prefix test.
    static Calls silences(const Calls& calls)
    {
        Calls out;
        for (const std::string& c : calls)
            if (c.rfind("silenceChannelByType", 0) == 0)
                out.push_back(c);
        return out;
    }
};

// The cycle list expected with all voice keys true, in cycle order. It has ten of the eleven
// registered types: 3dchan is silenced by its own key but isn't a type to cycle to.
const std::vector<std::string> kAllCycle = {"mission", "target", "squad", "crew", "tvk",
                                            "gm",      "hc",     "ch",    "side", "lobby"};
} // namespace

// Relies on the voice keys being true after a reset and load. The trailing 0 in each call means
// that the channel is not silenced.
TEST_F(VoiceSupport, AllKeysTrueSilenceNothing)
{
    apply();
    EXPECT_EQ(silences(voice->take()),
              (Calls{"silenceChannelByType 3dchan 0", "silenceChannelByType mission 0", "silenceChannelByType target 0",
                     "silenceChannelByType squad 0", "silenceChannelByType side 0", "silenceChannelByType lobby 0"}));
    EXPECT_EQ(transmitCycleTypes, kAllCycle);
}

TEST_F(VoiceSupport, KeysSilenceTheirTypesAndLeaveTheCycle)
{
    struct Row {
        const char* key;
        const char* type;
        bool inCycle; // the type stays in the cycle list with the key false
    } rows[] = {
        {"app.voice_target", "target", false}, {"app.voice_local", "3dchan", false},
        {"app.voice_squad", "squad", false},   {"app.voice_side", "side", false},
        {"app.voice_lobby", "lobby", false},   {"app.voice_mission", "mission", false},
    };
    for (const Row& row : rows) {
        // Resetting for each row leaves exactly one key false; without it the keys of earlier rows
        // would stay false and silence their types as well.
        prefResetForTest();
        prefLoad();
        prefSetBool(row.key, false);
        apply();
        const Calls s = silences(voice->take());
        for (const std::string& c : s) {
            // The silence flag is the last character of the recorded line.
            const bool silenced = c.back() == '1';
            // Checks both directions: the row's type must end in 1, and the other types must not.
            // For app.voice_squad, "squad 1" passes, while "side 1" or "squad 0" would fail.
            EXPECT_EQ(silenced, c == std::string("silenceChannelByType ") + row.type + " 1") << row.key << ": " << c;
        }
        std::vector<std::string> expected;
        // For app.voice_local nothing is left out, because 3dchan isn't in kAllCycle; the whole
        // list is expected.
        for (const std::string& t : kAllCycle)
            if (t != row.type)
                expected.push_back(t);
        EXPECT_EQ(transmitCycleTypes, expected) << row.key;
    }
}

TEST_F(VoiceSupport, TheLinesExactAndInOrder)
{
    // The fields are id, kind, name and uid; kind 1 is an output device and kind 2 an input
    // device.
    voice->devices = {{3, 1, "Speakers", "out-1"}, {4, 2, "Mic", "in-1"}};
    prefSetString("app.soundVoiceChoice", "out-1");
    prefSetString("app.soundVoiceCaptureChoice", "in-1");
    // The log rounds to one decimal, so 0.75 appears there as 0.8 while the voice client gets
    // 0.75. The capture volume isn't set and shows the default of 0.5.
    prefSetFloat("app.soundVoiceVolume", 0.75f);
    prefSetBool("app.voice_side", false);
    // Only mission has a channel, so the update at the end of the run has one type to tune to.
    voice->channels = {{"mission", 11}};
    const auto lines = apply();
    // The channel lines show the preference, which is the opposite of the silence flag: side reads
    // 0 here and is recorded below as "side 1". The refused input device is reported as an ERROR,
    // yet its volume is still set.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[src/sn/ivcSupport::AudioSetIVCDevices::76] Start",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::94] setOutputDevice SUCCESSFUL...IVC Device Id: 3 \"Speakers\"",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::108] setInputDevice ERROR...IVC Device Id: 4 \"Mic\"",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::117] setDeviceProperty SUCCESSFUL...IVC Device Volume: 0.8",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::124] setDeviceProperty SUCCESSFUL...IVC Device Capture Volume: 0.5",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::129] silenceChannelByType SUCCESSFUL...IVC local channel: 1",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::133] silenceChannelByType SUCCESSFUL...IVC mission channel: 1",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::137] silenceChannelByType SUCCESSFUL...IVC target channel: 1",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::142] silenceChannelByType SUCCESSFUL...IVC squad channel: 1",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::167] silenceChannelByType SUCCESSFUL...IVC side channel: 0",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::171] silenceChannelByType SUCCESSFUL...IVC lobby channel: 1",
                         "pershud.cpp.channelChanged(): Cycled to channel type mission",
                         "ivcSupport.UpdateCurrentChannelType(): Changed to channel type mission",
                         "[src/sn/ivcSupport::AudioSetIVCDevices::182] end",
                     }));
    // Each device is looked up and selected before its volume is set, because the volume call
    // needs the id found. The transmit channel comes last, after the silencing has been done.
    EXPECT_EQ(voice->take(), (Calls{"getDeviceByUid 1 out-1", "setOutputDevice 3", "getDeviceByUid 2 in-1", "setInputDevice 4",
                                    "setDeviceProperty 3 1 0 0.75", "setDeviceProperty 4 2 0 0.5",
                                    "silenceChannelByType 3dchan 0", "silenceChannelByType mission 0",
                                    "silenceChannelByType target 0", "silenceChannelByType squad 0",
                                    "silenceChannelByType side 1", "silenceChannelByType lobby 0",
                                    "setTransmitChannel mission 1"}));
}

// A uid that isn't found gives id 0. No device is then selected, but the volume call is still made
// with that id and its refusal is logged.
TEST_F(VoiceSupport, AnUnknownUidSkipsTheSelectionButNotTheVolume)
{
    voice->devices = {{3, 1, "Speakers", "out-1"}};
    prefSetString("app.soundVoiceChoice", "gone");
    const auto lines = apply();
    // A fatal check, so that the index below stays within the list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "[src/sn/ivcSupport::AudioSetIVCDevices::117] setDeviceProperty ERROR...IVC Device Volume: 0.5");
    const Calls calls = voice->take();
    // Only the first four calls matter here; the silencing calls follow them. With no capture
    // device chosen, the lookup is made with an empty uid, hence the trailing space.
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 4),
              (Calls{"getDeviceByUid 1 gone", "getDeviceByUid 2 ", "setDeviceProperty 0 1 0 0.5",
                     "setDeviceProperty 0 2 0 0.5"}));
}

TEST_F(VoiceSupport, WithoutAVoiceClientOnlyTheTwoLines)
{
    // Only the game's reference goes; the fixture keeps its own, so the end of the test can still
    // check that nothing reached the client.
    game->_classdata.voiceclient.reset();
    // A marker value: were the cycle list rebuilt without a client, it would be gone.
    transmitCycleTypes = {"kept"};
    EXPECT_EQ(apply(), (std::vector<std::string>{"[src/sn/ivcSupport::AudioSetIVCDevices::76] Start",
                                                 "[src/sn/ivcSupport::AudioSetIVCDevices::182] end"}));
    EXPECT_EQ(transmitCycleTypes, std::vector<std::string>{"kept"});
    EXPECT_EQ(update(), std::vector<std::string>{});
    EXPECT_EQ(ivcGetBannedStatus("banned"), "");
    EXPECT_FALSE(ivcGetConnStatus("Smith"));
    EXPECT_FALSE(ivcGetSpeaking("Smith", ""));
    EXPECT_EQ(ivcGetDeviceByUid("x").id, 0u);
    // Kind and id would both be acceptable here, so the refusal comes from the absent client.
    EXPECT_FALSE(ivcSetDeviceVolume(1, 3, 0.5));
    ivcLocalTest(true);
    EXPECT_TRUE(voice->take().empty());
}

// Steps through one history of the current type, each step starting from the state the last one
// left. A wrong result early on therefore upsets the later checks as well.
TEST_F(VoiceSupport, TheTransmitTypeFollowsTheRegisteredOrder)
{
    transmitCycleTypes = kAllCycle;
    // squad is first in the cycle list, but late in the registration order.
    transmitCycleTypes = {"squad", "mission", "crew"};
    // Both types have a channel. Mission wins because it is registered second and squad tenth,
    // although squad leads the cycle list.
    voice->channels = {{"mission", 11}, {"squad", 12}};
    EXPECT_EQ(update(), (std::vector<std::string>{"pershud.cpp.channelChanged(): Cycled to channel type mission",
                                                  "ivcSupport.UpdateCurrentChannelType(): Changed to channel type mission"}));
    EXPECT_EQ(currentChannelType, "mission");
    EXPECT_EQ(voice->take(), Calls{"setTransmitChannel mission 1"});
    // Unchanged: no call.
    EXPECT_EQ(update(), std::vector<std::string>{});
    EXPECT_TRUE(voice->take().empty());
    // The player's choice stays while it has a channel...
    currentChannelType = "squad";
    // Stands for a choice made by the player; without a choice the update would be free to go back
    // to mission.
    channelTypeChosen = true;
    update();
    EXPECT_EQ(currentChannelType, "squad");
    EXPECT_TRUE(channelTypeChosen);
    EXPECT_TRUE(voice->take().empty());
    // ...and falls back to the first available when its channel goes, the choice cleared.
    voice->channels.erase("squad");
    update();
    EXPECT_EQ(currentChannelType, "mission");
    EXPECT_FALSE(channelTypeChosen);
    EXPECT_EQ(voice->take(), Calls{"setTransmitChannel mission 1"});
    // A type outside the cycle list is not available however many channels it has.
    voice->channels = {{"target", 5}, {"mission", 11}};
    // Target is registered before mission and has channel 5, but it is missing from this list, so
    // mission has to stay.
    transmitCycleTypes = {"mission"};
    update();
    EXPECT_EQ(currentChannelType, "mission");
    // None available: the empty type.
    voice->channels.clear();
    update();
    EXPECT_EQ(currentChannelType, "");
    // The two spaces surround the empty type name. This being the only call also proves that the
    // step before, where mission stayed, made none.
    EXPECT_EQ(voice->take(), Calls{"setTransmitChannel  1"});
}

// The type becomes current even when the voice client refuses it, so the next update sees no
// change and doesn't ask again on each run.
TEST_F(VoiceSupport, ARefusedTypeStaysCurrentAndIsNotTriedAgain)
{
    transmitCycleTypes = kAllCycle;
    voice->channels = {{"side", 7}};
    voice->transmitAnswer = API_FAILED;
    EXPECT_EQ(update(), std::vector<std::string>{"ivcSupport.UpdateCurrentChannelType(): Could not tune to channel side"});
    EXPECT_EQ(currentChannelType, "side");
    update();
    // One call for two updates: the second made none.
    EXPECT_EQ(voice->take(), Calls{"setTransmitChannel side 1"});
}

TEST_F(VoiceSupport, BanTexts)
{
    // ctime_r gives local time, so the zone is fixed to make the written dates hold on any
    // machine. The setting stays for the rest of the process.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(ivcGetBannedStatus("banned"), "") << "no text for the unbanned state";
    voice->ban.banned = 1;
    voice->ban.reason = "abuse";
    // Ban times count units of 100 ns, 10000000 to the second. The added 9999999 is one unit short
    // of the next second, so the text must still read 00:09:08.
    voice->ban.banUntil = int64_t(741398948) * 10000000 + 9999999; // rounded down to the second
    EXPECT_EQ(ivcGetBannedStatus("banned"), "true");
    EXPECT_EQ(ivcGetBannedStatus("until"), "Wed Jun 30 00:09:08 1993");
    EXPECT_EQ(ivcGetBannedStatus("reason"), "abuse");
    // The keys are case-sensitive, and an unknown key gives an empty text.
    EXPECT_EQ(ivcGetBannedStatus("Banned"), "");
    // As ctime writes them (without its newline): the day space-padded, times before 1970, years
    // of five digits either way; what ctime can't write is empty.
    const int64_t samples[] = {0, 86400 * 3 + 5, -1, 4102444800, 253402300799, 253402300800, -46000000000,
                               -62167219200, -62167219201, std::numeric_limits<int64_t>::max() / 10000000,
                               std::numeric_limits<int64_t>::min() / 10000000};
    // The expected text comes from the platform's own ctime_r. The two limits are divided by
    // 10000000 beforehand, so multiplying back below can't overflow.
    for (int64_t s : samples) {
        const std::time_t t = std::time_t(s);
        char text[64];
        // A null result means that ctime_r couldn't write the date, for which the function under
        // test must return an empty text.
        std::string expected = ctime_r(&t, text) ? text : "";
        if (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        EXPECT_EQ(ivcBanUntilText(s * 10000000), expected) << s;
    }
    // Truncation toward zero: just before 1970 reads as 1970.
    EXPECT_EQ(ivcBanUntilText(-5), "Thu Jan  1 00:00:00 1970");
    // No end, and ends no calendar holds.
    voice->ban.banUntil = ivc::api::kNoTime;
    // The ban itself is still on here; only its end has no text.
    EXPECT_EQ(ivcGetBannedStatus("until"), "");
}

TEST_F(VoiceSupport, ConnectionAndSpeakingCompareWholeNames)
{
    // Jo has id 0 and must still count as connected: the name decides, not the id.
    voice->users = {{12, "Smith"}, {0, "Jo"}};
    voice->talkers = {{12, "Smith"}};
    EXPECT_TRUE(ivcGetConnStatus("Smith"));
    EXPECT_TRUE(ivcGetConnStatus("Jo"));
    EXPECT_FALSE(ivcGetConnStatus("smith"));
    EXPECT_TRUE(ivcGetSpeaking("Smith", "squad"));
    EXPECT_FALSE(ivcGetSpeaking("Jo", "squad"));
    // A name holding "_" comes back cut at it: it never matches.
    voice->talkers = {{5, "Mac"}};
    // The whole name asked for is compared with "Mac", so a shared beginning isn't enough.
    EXPECT_FALSE(ivcGetSpeaking("Mac_Doe", ""));
    // The connection check asks for the users of the empty type, while the speaking check passes
    // its type on. There is one query for each question, with no answer reused.
    EXPECT_EQ(voice->take(), (Calls{"getUsers ", "getUsers ", "getUsers ", "getTalkers squad", "getTalkers squad",
                                    "getTalkers "}));
}

TEST_F(VoiceSupport, DevicesVolumesAndTheMicrophoneTest)
{
    voice->devices = {{3, 1, "Speakers", "out-1"}, {4, 2, "Mic", "in-1"}};
    // This lookup passes kind 0, so one call finds input and output devices alike.
    EXPECT_EQ(ivcGetDeviceByUid("in-1").id, 4u);
    EXPECT_EQ(ivcGetDeviceByUid("out-1").kind, 1);
    EXPECT_EQ(voice->take(), (Calls{"getDeviceByUid 0 in-1", "getDeviceByUid 0 out-1"}));
    // The arguments are kind, id and volume, while the recorded line has the id before the kind.
    EXPECT_TRUE(ivcSetDeviceVolume(2, 4, 0.25));
    EXPECT_FALSE(ivcSetDeviceVolume(3, 4, 0.25));
    EXPECT_FALSE(ivcSetDeviceVolume(0, 4, 0.25));
    EXPECT_FALSE(ivcSetDeviceVolume(1, 0, 0.25)) << "refused by the voice client";
    // Two calls for four attempts: kinds 3 and 0 are turned down before the voice client is asked,
    // while id 0 is passed on and refused there.
    EXPECT_EQ(voice->take(), (Calls{"setDeviceProperty 4 2 0 0.25", "setDeviceProperty 0 1 0 0.25"}));
    prefSetString("app.soundVoiceCaptureChoice", "in-1");
    ivcLocalTest(true);
    // Option 2 is the loopback and option 1 the transmit mode. Switching on sets the loopback to 1
    // and then the mode to 2; switching off sets both to 0 in the same order.
    EXPECT_EQ(voice->take(), (Calls{"getDeviceByUid 2 in-1", "setAudioOption 4 2 2 1", "setAudioOption 4 2 1 2"}));
    ivcLocalTest(false);
    EXPECT_EQ(voice->take(), (Calls{"getDeviceByUid 2 in-1", "setAudioOption 4 2 2 0", "setAudioOption 4 2 1 0"}));
    // The transmit mode only after the loopback was taken.
    voice->optionAnswer = ivc::api::API_SERVICES_UNAVAILABLE;
    ivcLocalTest(true);
    // The loopback was refused, so the second call is missing.
    EXPECT_EQ(voice->take(), (Calls{"getDeviceByUid 2 in-1", "setAudioOption 4 2 2 1"}));
}

// A delivered channel list only marks the types for an update; the update itself runs in the next
// IVCSessionFrame.
TEST_F(VoiceSupport, EachChannelListIsTakenUpOnTheNextFrame)
{
    transmitCycleTypes = kAllCycle;
    voice->channels = {{"mission", 11}};
    IVCSessionFrame();
    EXPECT_TRUE(voice->take().empty()) << "no list yet";
    // The list can stay empty, because the available channels are asked from the voice client's
    // own table.
    std::vector<ivc::api::ChannelInfo> list;
    game->OnChannelList(list);
    IVCSessionFrame();
    EXPECT_EQ(voice->take(), Calls{"setTransmitChannel mission 1"});
    // Changing the table alone isn't noticed: the current type stays until a new list arrives.
    voice->channels = {{"squad", 12}};
    IVCSessionFrame();
    EXPECT_TRUE(voice->take().empty()) << "the same list again";
    // Two lists before one frame lead to a single update.
    game->OnChannelList(list);
    game->OnChannelList(list);
    IVCSessionFrame();
    EXPECT_EQ(voice->take(), Calls{"setTransmitChannel squad 1"});
    EXPECT_EQ(currentChannelType, "squad");
}
