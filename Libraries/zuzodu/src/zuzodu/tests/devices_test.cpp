// The façade's device list over the endpoint back end on Null endpoints: numbering, volumes,
// selection restarting only its own direction, and a device gone since the list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/plat_endpoint_null.h"
#include "zuzodu/src/zuzodu/zuzodu_api.h"
#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {

struct Endpoint {
    const char* id;
    const char* name;
    PlatFlow flow;
};

// A façade whose runtime finds exactly these Null endpoints (the endpoint back end lists the
// default device of each direction first).
class FacadeOnNullEndpoints {
public:
    // The order of the steps matters: creating the client already starts capture, so the back end
    // has to be filled and installed before the client is made. A back end installed later would
    // not be the one the first engines opened.
    explicit FacadeOnNullEndpoints(const std::vector<Endpoint>& endpoints)
    {
        for (const Endpoint& e : endpoints) {
            PlatNullEndpointSpec spec;
            spec.id = e.id;
            spec.name = e.name;
            spec.flow = e.flow;
            backend.addEndpoint(spec);
        }
        platEndpointSetBackend(&backend);
        facade = std::make_unique<api::Client>();
    }
    // The client is torn down while the back end is still installed, because its engines run on
    // those endpoints. The installed pointer is cleared last, before the back end member itself
    // goes.
    ~FacadeOnNullEndpoints()
    {
        facade->destroy();
        facade.reset();
        platEndpointSetBackend(nullptr);
    }
    // Valid only while the client lives: the context is gone after destroy, and this dereferences
    // it without a check.
    VoiceClientContext& context() { return *VoiceClientContext::get(); }
    // Returns a counted copy. A test must not hold on to it across a selection, since stopping an
    // engine waits until the other copies are released; hence the weak and raw pointers below.
    std::shared_ptr<CaptureEngine> capture() { return context().audioInput.get(); }
    std::shared_ptr<PlaybackEngine> playback() { return context().audioOutput.get(); }

    TempHome home;
    PlatNullBackend backend;
    std::unique_ptr<api::Client> facade;
};

// Both microphones share one name on purpose, so that choosing by name can be told from choosing
// by id. With the default device first in each direction the full list is: 1 default capture, 2
// mic-a, 3 mic-b, 4 default playback, 5 out-a.
const std::vector<Endpoint> kTwoHeadsetsAndSpeakers = {
    {"mic-a", "Headset", PLAT_FLOW_CAPTURE},
    {"mic-b", "Headset", PLAT_FLOW_CAPTURE},
    {"out-a", "Speakers", PLAT_FLOW_RENDER},
};

// Flattens each entry to "id kind name [uid]", such as "2 1 Headset [mic-a]", so one comparison
// covers order, numbering and content, and a failure prints readably.
std::vector<std::string> describe(const std::vector<api::DeviceEntry>& entries)
{
    std::vector<std::string> out;
    for (const api::DeviceEntry& e : entries)
        out.push_back(std::to_string(e.id) + " " + std::to_string(e.kind) + " " + e.name + " [" + e.uid + "]");
    return out;
}

TEST(VoiceFacadeDevices, CaptureDevicesComeFirstAndTheKindFilters)
{
    FacadeOnNullEndpoints rig(kTwoHeadsetsAndSpeakers);
    ASSERT_NE(rig.capture(), nullptr) << "the façade's create started capture";
    EXPECT_EQ(describe(rig.facade->getDevices(0)), (std::vector<std::string>{
                                                        "1 1 Default Device []",
                                                        "2 1 Headset [mic-a]",
                                                        "3 1 Headset [mic-b]",
                                                        "4 2 Default Device []",
                                                        "5 2 Speakers [out-a]",
                                                    }));
    // Filtering by kind keeps the numbers of the full list: playback still starts at 4, not 1, so
    // an id means the same device whichever kind was asked for.
    EXPECT_EQ(describe(rig.facade->getDevices(2)),
        (std::vector<std::string>{"4 2 Default Device []", "5 2 Speakers [out-a]"}));
    EXPECT_EQ(describe(rig.facade->getDevices(1)).size(), 3u);
    EXPECT_TRUE(rig.facade->getDevices(3).empty());
}

TEST(VoiceFacadeDevices, VolumesSetTheAmplificationOrThePlaybackVolume)
{
    FacadeOnNullEndpoints rig(kTwoHeadsetsAndSpeakers);
    Settings& settings = rig.context().settings;
    const int32_t before = settings.minLoudness;
    // Unlike a selection, setting a volume does not build the list by itself, so even a number
    // that would be valid later is refused here.
    EXPECT_FALSE(rig.facade->setDeviceVolume(2, 0.5f)) << "no list built yet";
    EXPECT_EQ(settings.minLoudness.load(), before);

    rig.facade->getDevices(0);
    // A louder microphone means a lower minLoudness. The distance below 20000 grows about 2.37
    // times per quarter step: 569, 1349, 3200, 7590, 17999. Above 1.0 the volume is capped, so 5.0
    // gives the same 2001, but below 0.0 the curve goes on: -1.0 gives 19983, not 19431.
    const struct {
        float volume;
        int32_t minLoudness;
    } cases[] = {{0.0f, 19431}, {0.25f, 18651}, {0.5f, 16800}, {0.75f, 12410}, {1.0f, 2001}, {5.0f, 2001},
        {-1.0f, 19983}};
    for (const auto& c : cases) {
        EXPECT_TRUE(rig.facade->setDeviceVolume(2, c.volume));
        EXPECT_EQ(settings.minLoudness.load(), c.minLoudness) << c.volume;
    }
    // Read before the change, so that the last check of this group can show that 0.3 was not
    // already the starting value.
    const float volume = settings.volume;
    EXPECT_TRUE(rig.facade->setDeviceVolume(5, 0.3f));
    EXPECT_EQ(settings.volume.load(), 0.3f);
    EXPECT_EQ(settings.minLoudness.load(), 19983) << "a playback volume leaves the microphone";
    // Id 1 is the default microphone, yet it writes the same minLoudness that id 2 did: the
    // setting belongs to the direction, not to one device.
    EXPECT_TRUE(rig.facade->setDeviceVolume(1, 1.0f));
    EXPECT_EQ(settings.volume.load(), 0.3f) << "a capture volume leaves the playback";
    EXPECT_NE(volume, 0.3f);

    // Ids not in the list and volumes that are not numbers change nothing.
    for (int id : {0, 6, -1})
        EXPECT_FALSE(rig.facade->setDeviceVolume(id, 0.0f)) << id;
    // Infinity is refused rather than capped like 5.0. The values still standing afterwards are
    // those of the last accepted calls: 2001 from id 1 at 1.0, and 0.3 from id 5.
    EXPECT_FALSE(rig.facade->setDeviceVolume(2, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(rig.facade->setDeviceVolume(5, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(settings.minLoudness.load(), 2001);
    EXPECT_EQ(settings.volume.load(), 0.3f);
}

TEST(VoiceFacadeDevices, TransmitAndLoopModesTakeOnlyTheirThreeValues)
{
    FacadeOnNullEndpoints rig(kTwoHeadsetsAndSpeakers);
    Settings& settings = rig.context().settings;
    rig.facade->setTransmitMode(2);
    rig.facade->setLoopMode(1);
    // Values just outside 0 to 2 are dropped, not clamped: the 2 and the 1 set before must
    // survive. Using different values for the two modes also shows that neither setter writes the
    // other's setting.
    rig.facade->setTransmitMode(3);
    rig.facade->setLoopMode(-1);
    EXPECT_EQ(int(settings.transmitMode.load()), 2);
    EXPECT_EQ(int(settings.loopMode.load()), 1);
    rig.facade->setTransmitMode(0);
    rig.facade->setLoopMode(2);
    EXPECT_EQ(int(settings.transmitMode.load()), 0);
    EXPECT_EQ(int(settings.loopMode.load()), 2);
}

TEST(VoiceFacadeDevices, SelectingOneDirectionRestartsOnlyThatOne)
{
    FacadeOnNullEndpoints rig(kTwoHeadsetsAndSpeakers);
    Settings& settings = rig.context().settings;
    // Built by the selection itself when no list exists.
    std::weak_ptr<CaptureEngine> capture = rig.capture();
    // Weak pointers watch the engines without keeping them alive. After a restart the old one has
    // expired, and lock() gives null, which cannot equal the new running engine.
    std::weak_ptr<PlaybackEngine> playback = rig.playback();
    ASSERT_FALSE(capture.expired());
    ASSERT_FALSE(playback.expired());
    EXPECT_TRUE(rig.facade->selectDevice(5));
    EXPECT_EQ(settings.wasapiOutput.get(), QStringLiteral("out-a"));
    EXPECT_EQ(rig.capture(), capture.lock()) << "capture kept running";
    EXPECT_TRUE(playback.expired()) << "playback restarted";
    ASSERT_NE(rig.playback(), nullptr);

    // Watch the new playback engine from here on; the old pointer has expired and could not show
    // whether the next selection leaves playback alone.
    playback = rig.playback();
    // Two devices of one name: the first offered is the one chosen.
    EXPECT_TRUE(rig.facade->selectDevice(3));
    EXPECT_EQ(settings.wasapiInput.get(), QStringLiteral("mic-a"));
    EXPECT_EQ(settings.audioInputSystem.get(), QStringLiteral("WASAPI"));
    EXPECT_EQ(rig.playback(), playback.lock()) << "playback kept running";
    EXPECT_TRUE(capture.expired()) << "capture restarted";
    ASSERT_NE(rig.capture(), nullptr);

    // The default device is chosen by its empty id.
    EXPECT_TRUE(rig.facade->selectDevice(1));
    EXPECT_EQ(settings.wasapiInput.get(), QString());
    // One past the five entries. The id is looked up before either direction is stopped, so both
    // engines survive, unlike the case of a listed device that has gone.
    EXPECT_FALSE(rig.facade->selectDevice(6));
    EXPECT_NE(rig.capture(), nullptr) << "an unknown id stops nothing";
    EXPECT_NE(rig.playback(), nullptr);
}

TEST(VoiceFacadeDevices, ADeviceGoneSinceTheListLeavesItsDirectionStoppedUntilAGoodSelection)
{
    FacadeOnNullEndpoints rig({{"mic-a", "Headset", PLAT_FLOW_CAPTURE}, {"mic-c", "Webcam", PLAT_FLOW_CAPTURE},
        {"out-a", "Speakers", PLAT_FLOW_RENDER}, {"out-b", "Phones", PLAT_FLOW_RENDER}});
    Settings& settings = rig.context().settings;
    EXPECT_EQ(describe(rig.facade->getDevices(0)).size(), 6u);
    // Removed after the list was built, so ids 3 and 6 still resolve to mic-c and out-b, and the
    // failure comes only when the device is to be started.
    rig.backend.removeEndpoint("mic-c");
    rig.backend.removeEndpoint("out-b");
    // No copy is kept: a stop waits for every copy to go.
    const PlaybackEngine* playback = rig.playback().get();

    EXPECT_FALSE(rig.facade->selectDevice(3));
    EXPECT_EQ(rig.capture(), nullptr) << "capture stays stopped";
    // The address is only compared, never followed: the same engine is still there, so the failed
    // capture selection did not restart playback.
    EXPECT_EQ(rig.playback().get(), playback);
    EXPECT_EQ(settings.wasapiInput.get(), QString()) << "no choice recorded";
    EXPECT_TRUE(rig.facade->selectDevice(2));
    EXPECT_NE(rig.capture(), nullptr) << "the next good selection starts it again";
    EXPECT_EQ(settings.wasapiInput.get(), QStringLiteral("mic-a"));

    // The selection still uses the old list. A list rebuilt now would have only four entries, with
    // out-a as 4; then 6 would be unknown and stop nothing, and 5 would fail below.
    EXPECT_FALSE(rig.facade->selectDevice(6));
    EXPECT_EQ(rig.playback(), nullptr);
    EXPECT_NE(rig.capture(), nullptr) << "a playback failure leaves capture";
    EXPECT_TRUE(rig.facade->selectDevice(5));
    EXPECT_NE(rig.playback(), nullptr);
}

// A back end above the endpoint one: both back ends' devices are listed in the registry's order,
// and a selection starts the back end that offered the device.
class ListedCapture : public CaptureRegistrar {
public:
    // Constructing the object is enough to register it. Priority 0 is below the endpoint back
    // end's, so it is listed but not started by default.
    ListedCapture() : CaptureRegistrar(QStringLiteral("Listed"), 0) {}
    std::shared_ptr<CaptureEngine> create() override
    {
        ++made;
        return std::make_shared<CaptureEngine>();
    }
    QList<AudioDeviceEntry> listDevices() override { return {{QStringLiteral("Line In"), QVariant(7)}}; }
    // Keeps the choice instead of writing it to the settings, so the test can see that the listed
    // value 7 comes back to the registrar that offered it.
    void chooseDevice(const QVariant& choice, Settings&) override { chosen = choice; }
    bool supportsEchoWith(const QString&) const override { return false; }
    QVariant chosen;
    int made = 0;
};

TEST(VoiceFacadeDevices, EveryBackEndIsListedAndTheOfferingOneStarts)
{
    // Made before the client so that it is registered when the client starts audio, and destroyed
    // after it, so the client never outlives a registrar it may have started.
    ListedCapture listed;
    FacadeOnNullEndpoints rig({{"mic-a", "Headset", PLAT_FLOW_CAPTURE}});
    EXPECT_EQ(describe(rig.facade->getDevices(1)), (std::vector<std::string>{
                                                        "1 1 Line In [7]",
                                                        "2 1 Default Device []",
                                                        "3 1 Headset [mic-a]",
                                                    }));
    EXPECT_EQ(listed.made, 0) << "the endpoint back end has the higher priority";
    EXPECT_TRUE(rig.facade->selectDevice(1));
    EXPECT_EQ(listed.chosen, QVariant(7));
    EXPECT_EQ(listed.made, 1);
    EXPECT_EQ(rig.context().settings.audioInputSystem.get(), QStringLiteral("Listed"));
    EXPECT_TRUE(rig.facade->selectDevice(3));
    EXPECT_EQ(rig.context().settings.audioInputSystem.get(), QStringLiteral("WASAPI"));
    // Still one: going back to a headset asks the endpoint back end for an engine and does not
    // create another one here.
    EXPECT_EQ(listed.made, 1);
}

TEST(VoiceStandalone, TheNullDevicesAloneMakeTheVoiceClientWithoutAServer)
{
    TempHome home;
    PlatNullBackend backend;
    PlatNullEndpointSpec mic;
    mic.id = "mic-a";
    mic.name = "Headset";
    backend.addEndpoint(mic);
    platEndpointSetBackend(&backend);
    // With no server named, only the null audio variable can let the start succeed. The inner
    // block tries it without a usable value; its guards end with the block, before the real value
    // is set.
    ScopedEnv server("VY7_VOICE_SERVER", nullptr);
    {
        ScopedEnv none("VY7_VOICE_NULL_AUDIO", nullptr);
        EXPECT_FALSE(api::startStandaloneServer("amy_1", "pw"));
        EXPECT_EQ(VoiceClientContext::get(), nullptr);
        ScopedEnv empty("VY7_VOICE_NULL_AUDIO", "");
        EXPECT_FALSE(api::startStandaloneServer("amy_1", "pw"));
        EXPECT_EQ(VoiceClientContext::get(), nullptr);
    }
    ScopedEnv nullAudio("VY7_VOICE_NULL_AUDIO", "in.wav,out.wav");
    ASSERT_TRUE(api::startStandaloneServer("amy_1", "pw"));
    ASSERT_NE(VoiceClientContext::get(), nullptr);
    EXPECT_NE(VoiceClientContext::get()->audioInput.get(), nullptr) << "capture runs on the null device";
    EXPECT_TRUE(api::startStandaloneServer("amy_1", "pw")) << "a second start keeps the one made";
    // One stop is enough after two successful starts: starts are not counted. It has to come
    // before the back end is uninstalled, as capture is running on it.
    api::stopStandaloneServer();
    EXPECT_EQ(VoiceClientContext::get(), nullptr);
    platEndpointSetBackend(nullptr);
}

} // namespace
} // namespace zuzodu::test
