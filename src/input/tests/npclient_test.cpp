// Head tracker through a fake library: what gets loaded, the start sequence, and the rotations
// each new camera frame queues.
#include "input_fixture.h"

#include "platform/plat_registry.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char* kLocationKey = "Software\\NaturalPoint\\NATURALPOINT\\NPClient Location";

// Stands in for the tracker library. Its entry points are lambdas without captures, as function
// pointers require, so all state is static and must be reset before each test.
struct FakeTracker {
    static inline std::vector<std::string> loads;
    static inline std::vector<std::string> calls;
    static inline NpTrackData data{};
    static inline int getDataResult = NP_OK;
    static inline bool genuine = true;
    static inline int startResult = NP_OK;

    static void reset()
    {
        loads.clear();
        calls.clear();
        data = {};
        getDataResult = NP_OK;
        genuine = true;
        startResult = NP_OK;
    }
    // Notes every path asked for, then returns one shared table. The entries read the static
    // fields when called, so a test can change a result after loading. Null slots stand for
    // functions the library does not offer.
    static const NpClientEntryPoints* load(const std::string& path)
    {
        loads.push_back(path);
        static const NpClientEntryPoints entry = {
            [](NpSignature* s) -> int {
                // The library signature is what tells a real library from a foreign one, so a
                // single flag switches between the two cases.
                snprintf(s->library, sizeof s->library, "%s", genuine ? npclientLibrarySignature : "other library");
                snprintf(s->application, sizeof s->application, "%s", npclientApplicationSignature);
                return NP_OK;
            },
            [](PlatWindow*) -> int {
                calls.push_back("RegisterWindowHandle");
                return NP_OK;
            },
            nullptr,
            [](uint16_t profile) -> int {
                calls.push_back("RegisterProgramProfileID " + std::to_string(profile));
                return NP_OK;
            },
            nullptr,
            [](uint16_t fields) -> int {
                calls.push_back("RequestData " + std::to_string(fields));
                // A nonzero answer here must not stop the start sequence; the calls checked in
                // RotationsOfEachNewFrame go on to StartDataTransmission.
                return 7; // not examined
            },
            [](NpTrackData* d) -> int {
                *d = data;
                // The data is copied out even when the result reports an error, so the caller has
                // to look at the result and not at the numbers.
                return getDataResult;
            },
            nullptr,
            nullptr,
            []() -> int {
                calls.push_back("StartDataTransmission");
                return startResult;
            },
            nullptr,
        };
        return &entry;
    }
};

// Adds a private registry folder and the fake loader to the input fixture, so the tests neither
// read the user's settings nor open a real library.
class HeadTracker : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        FakeTracker::reset();
        dir = std::filesystem::temp_directory_path() / ("npclient_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const char* old = getenv("VY7_REGISTRY_DIR");
        // Copied into a string, because the pointer from getenv may become invalid once setenv
        // changes the variable.
        saved = old ? old : "";
        setenv("VY7_REGISTRY_DIR", dir.c_str(), 1);
        npclientSetLoader(FakeTracker::load);
    }
    void TearDown() override
    {
        InputFixture::TearDown();
        setenv("VY7_REGISTRY_DIR", saved.c_str(), 1);
        std::filesystem::remove_all(dir);
    }
    void registerFolder(const std::u16string& folder)
    {
        ASSERT_TRUE(platRegWriteString(PlatRegRoot::CurrentUser, kLocationKey, "Path", folder));
    }
    // Puts one camera frame into the fake and polls once. Status and result code keep whatever the
    // test set before.
    Events frame(uint16_t signature, float roll, float pitch, float yaw)
    {
        FakeTracker::data.frameSignature = signature;
        FakeTracker::data.roll = roll;
        FakeTracker::data.pitch = pitch;
        FakeTracker::data.yaw = yaw;
        return poll();
    }

    std::filesystem::path dir;
    std::string saved;
};

TEST_F(HeadTracker, OnlyAnAbsoluteRegisteredFolderIsHandedToTheLoader)
{
    const struct {
        // An empty string differs from null: the value is then registered but holds nothing.
        const char16_t* folder; // null: nothing registered
        // Paths the loader must receive, in order. A trailing slash on the folder must not be
        // doubled in the result.
        std::vector<std::string> loads;
    } rows[] = {
        {nullptr, {}},
        {u"", {}},
        {u"Error", {}},
        {u"NaturalPoint\\TrackIR", {}},
        {u"/opt/tracker", {"/opt/tracker/NPClient64.dll"}},
        {u"/opt/tracker/", {"/opt/tracker/NPClient64.dll"}},
    };
    for (const auto& r : rows) {
        FakeTracker::reset();
        if (r.folder)
            registerFolder(r.folder);
        else
            std::filesystem::remove_all(dir / "registry.txt");
        // An expected list without paths doubles as the expectation that no library is found.
        EXPECT_EQ(npclientLoad(), r.loads.empty() ? NP_ERR_DLL_NOT_FOUND : NP_OK);
        EXPECT_EQ(FakeTracker::loads, r.loads) << (r.folder ? "registered" : "missing");
    }
    std::filesystem::remove_all(dir / "registry.txt");
    // "Error" is the answer when nothing is registered, so a folder registered under that very
    // name must not be loaded either.
    EXPECT_EQ(npclientGetLocation(), u"Error");
}

TEST_F(HeadTracker, RotationsOfEachNewFrame)
{
    registerFolder(u"/opt/tracker");
    auto lines = start();
    EXPECT_TRUE(npclientIsActive());
    // The order is part of the check: profile and window are registered before data is requested,
    // and transmission starts last.
    EXPECT_THAT(FakeTracker::calls, ElementsAre("RegisterProgramProfileID 3301", "RegisterWindowHandle",
                                                "RequestData 6", "StartDataTransmission"));
    const uint32_t X = IAC_JOYSTICK_TRACK_IR_X, Y = IAC_JOYSTICK_TRACK_IR_Y, Z = IAC_JOYSTICK_TRACK_IR_Z;
    // X carries yaw, Y pitch and Z roll, each with its sign turned. Pitch has uneven ranges: 7500
    // upwards and 8191 downwards both reach a full 1000.
    EXPECT_THAT(frame(1, 0, 7500, 0), ElementsAre(IACEvent{X, 0, 0}, IACEvent{Y, -1000, 0}, IACEvent{Z, 0, 0}));
    EXPECT_THAT(frame(2, 0, -8191, 0), ElementsAre(IACEvent{X, 0, 0}, IACEvent{Y, 1000, 0}, IACEvent{Z, 0, 0}));
    // Roll and yaw use 12287 as the full range: 6143.5 is half of it and gives -500, while -12287
    // gives 1000.
    EXPECT_THAT(frame(3, 6143.5f, 0, -12287),
                ElementsAre(IACEvent{X, 1000, 0}, IACEvent{Y, 0, 0}, IACEvent{Z, -500, 0}));
    // Not clamped: twice the range gives twice the value.
    EXPECT_THAT(frame(4, 0, 15000, 24574), ElementsAre(IACEvent{X, -2000, 0}, IACEvent{Y, -2000, 0}, IACEvent{Z, 0, 0}));
    EXPECT_THAT(frame(4, 1, 1, 1), IsEmpty()); // the same camera frame
    // The signature 5 is new, so only the nonzero status can be what holds the events back.
    FakeTracker::data.status = 1;
    EXPECT_THAT(frame(5, 1, 1, 1), IsEmpty());
    FakeTracker::data.status = 0;
    // Again a new signature with a clean status, leaving the result code as the only reason for
    // silence.
    FakeTracker::getDataResult = 3;
    EXPECT_THAT(frame(6, 1, 1, 1), IsEmpty());
    FakeTracker::getDataResult = NP_OK;
    // Whatever the library hands over stays a defined number.
    Events odd = frame(7, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f);
    // Roll is not a number and becomes 0; infinite pitch and a huge negative yaw stop at the
    // integer limits after the sign turn. Converting such floats directly to an integer is
    // undefined in C++.
    EXPECT_THAT(odd, ElementsAre(IACEvent{X, INT32_MAX, 0}, IACEvent{Y, INT32_MIN, 0}, IACEvent{Z, 0, 0}));
}

TEST_F(HeadTracker, NoTrackerNoEventsNoLines)
{
    std::filesystem::remove_all(dir / "registry.txt");
    auto lines = start();
    EXPECT_FALSE(npclientIsActive());
    EXPECT_TRUE(FakeTracker::loads.empty());
    std::vector<std::string> pollLines;
    EXPECT_THAT(frame(1, 0, 7500, 0), IsEmpty());
    // Polling without a tracker must not write a log line either, since it would be repeated at
    // every poll.
    EXPECT_THAT(pollLogged(&pollLines), IsEmpty());
    EXPECT_THAT(pollLines, IsEmpty());
}

TEST_F(HeadTracker, ForeignLibraryOrFailedStartStaysInactive)
{
    registerFolder(u"/opt/tracker");
    FakeTracker::genuine = false;
    dimainStartHeadTracker();
    EXPECT_FALSE(npclientIsActive());
    // The signature is checked right after loading, so a foreign library receives none of the
    // calls that the fake records.
    EXPECT_THAT(FakeTracker::calls, IsEmpty());
    // The fake itself would answer NP_OK, so this shows that a rejected library's functions are no
    // longer reachable.
    EXPECT_EQ(NP_GetData(&FakeTracker::data), NP_ERR_DLL_NOT_FOUND);

    // The same process tries again: the earlier refusal does not matter, and now the failing last
    // step alone keeps the tracker inactive.
    FakeTracker::genuine = true;
    FakeTracker::startResult = 1;
    dimainStartHeadTracker();
    EXPECT_FALSE(npclientIsActive());
    // Unbound entry points answer "not found".
    EXPECT_EQ(NP_StopCursor(), NP_ERR_DLL_NOT_FOUND);
    // The fake offers neither this function nor the cursor one, so the wrapper has to answer by
    // itself instead of calling through null.
    uint16_t version = 0;
    EXPECT_EQ(NP_QueryVersion(&version), NP_ERR_DLL_NOT_FOUND);
}

} // namespace
