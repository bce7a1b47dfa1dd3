// The audio back ends: the registries' choice, the endpoint back end's device lists, role,
// device opening and mix-format check, the device listener and the restart it causes, the
// engines' start and stop, and the initialisers with the Opus binding.
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/plat_endpoint_null.h"
#include "zuzodu/src/zuzodu/zuzodu_audio.h"
#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "peer_process.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

using test::pumpUntil;

// Sets only id, name and flow and leaves the other fields at the spec's defaults. It returns by
// value, so a test can set failName, failId or the format on its copy before adding it to a back
// end.
PlatNullEndpointSpec endpoint(const char* id, const char* name, PlatFlow flow)
{
    PlatNullEndpointSpec spec;
    spec.id = id;
    spec.name = name;
    spec.flow = flow;
    return spec;
}

// Matches substrings, so a caller can look for a log message without its "DEBUG " prefix. An empty
// list gives false.
bool anyContains(const QStringList& lines, const QString& part)
{
    for (const QString& l : lines)
        if (l.contains(part))
            return true;
    return false;
}

// A context, Null endpoints installed as the layer's back end, and the process's listener
// moved onto them.
class NullAudio : public ::testing::Test {
protected:
    NullAudio()
    {
        isVistaSp1OrLater = true;
        platEndpointSetBackend(&backend);
        // The watcher is one object for the whole process, so it leaves whatever it was listening
        // to first. It registers again only once `backend` is installed, otherwise it would not
        // hear this fixture's endpoints.
        EndpointWatcher::instance().unregister();
        EndpointWatcher::instance().reregister();
        // Drop what the set-up itself wrote, because the tests compare whole lists of lines.
        test::takeWarnings();
        test::takeLogLines();
    }
    ~NullAudio() override
    {
        // The order matters: engines stop while the back end still exists, then the listener
        // leaves it, and last the layer lets go of the pointer. `backend` is a member and dies
        // right after this body, so nothing may still refer to it.
        Audio::stop();
        EndpointWatcher::instance().unregister();
        platEndpointSetBackend(nullptr);
    }
    // Members are built in this order and destroyed in reverse, so the home directory exists
    // before the context is published and outlasts it.
    test::TempHome home;
    test::PublishedContext context;
    PlatNullBackend backend;
};

// ---- the registries' choice ----

struct Made {
    // Engines can be made and destroyed on different threads, as the two-thread test below does,
    // so `events` is touched only under this lock.
    std::mutex lock;
    std::vector<std::string> events;
    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(e);
    }
    // Swaps the list out under the lock and leaves it empty, so the next call returns only events
    // added since this one.
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
};

// One record for the whole process, built on first use. Events outlive the test that caused them,
// so tests and fixtures empty it with take().
Made& made()
{
    static Made m;
    return m;
}

// g_running counts the FakeCapture threads inside run() now; g_mostRunning is the highest count
// seen since a test last set it to zero. Together they show whether two capture threads ever
// overlapped.
std::atomic<int> g_running{0};
std::atomic<int> g_mostRunning{0};

class FakeCapture : public CaptureEngine {
public:
    // The parameter hides the member and has been moved from by the time the body runs, so the
    // event text must read `this->name`.
    explicit FakeCapture(std::string name) : name(std::move(name)) { made().add("make capture " + this->name); }
    ~FakeCapture() override
    {
        // The thread has to end here, not in a base destructor: run() is overridden in this class,
        // and by then this part of the object would be gone.
        stopThread();
        // The thread that drops the last reference runs this destructor. Recording its id lets the
        // tests tell a destruction by the stopping thread from one by another holder of a copy.
        destroyedOn = std::this_thread::get_id();
        made().add("destroy capture " + name);
        lastDestroyedOn() = destroyedOn;
    }
    // Static, so the id can still be read after the engine is gone. Tests read it once the stop or
    // restart has returned.
    static std::thread::id& lastDestroyedOn()
    {
        static std::thread::id id;
        return id;
    }
    std::string name;
    std::thread::id destroyedOn;

protected:
    // Wraps the base class's loop in the two counter steps, so g_running stays raised for as long
    // as that loop runs.
    void run() override
    {
        const int now = ++g_running;
        int most = g_mostRunning.load();
        // Raises the maximum without a lock. A failed exchange reloads `most`: with now = 2 and
        // most = 1 this stores 2, but if another thread stored 3 first, `most` becomes 3 and the
        // loop ends with the higher value kept.
        while (now > most && !g_mostRunning.compare_exchange_weak(most, now)) {
        }
        AudioEngineThread::run();
        --g_running;
    }
};

// The playback twin of FakeCapture. It records only its making and destruction, and it too ends
// its thread before its own part of the object goes.
class FakePlayback : public PlaybackEngine {
public:
    explicit FakePlayback(std::string name) : name(std::move(name)) { made().add("make playback " + this->name); }
    ~FakePlayback() override
    {
        stopThread();
        made().add("destroy playback " + name);
    }
    std::string name;
};

// Constructing one enters it in the capture registry and destroying it takes it out again, which
// the tests use to control the candidates by scope.
class FakeCaptureRegistrar : public CaptureRegistrar {
public:
    FakeCaptureRegistrar(const char* name, int32_t priority) : CaptureRegistrar(QString::fromLatin1(name), priority) {}
    std::shared_ptr<CaptureEngine> create() override { return std::make_shared<FakeCapture>(name().toStdString()); }
    bool supportsEchoWith(const QString&) const override { return false; }
};

class FakePlaybackRegistrar : public PlaybackRegistrar {
public:
    FakePlaybackRegistrar(const char* name, int32_t priority) : PlaybackRegistrar(QString::fromLatin1(name), priority) {}
    std::shared_ptr<PlaybackEngine> create() override { return std::make_shared<FakePlayback>(name().toStdString()); }
};

// An empty result means either no engine or an engine of another type, since dynamic_cast gives
// null for both.
std::string nameOf(const std::shared_ptr<CaptureEngine>& engine)
{
    auto* fake = dynamic_cast<FakeCapture*>(engine.get());
    return fake ? fake->name : std::string();
}

TEST(VoiceInputBackEnd, CreateChosenTakesTheChoiceThenTheSettingThenTheHighestPriority)
{
    // One case: the name passed in, the stored setting before the call, the engine expected, and
    // the setting expected afterwards.
    struct Row {
        const char* choice;
        const char* setting;
        const char* engine;
        const char* settingAfter;
    };
    const Row rows[] = {
        {"Alsa", "", "Alsa", "Alsa"},        // a named choice is taken and stored
        {"", "Alsa", "Alsa", "Alsa"},        // the stored choice
        {"Jack", "Alsa", "Alsa", "Alsa"},    // an unknown name falls back to the setting
        {"Jack", "", "Null", ""},            // then the highest priority; of equal ones the lowest name
        {"", "Gone", "Null", "Gone"},
    };
    test::TempHome home;
    // Must run before the context below is published; without one there are no settings to consult
    // and the result is null even for a named choice.
    EXPECT_EQ(CaptureRegistrar::createChosen("Alsa"), nullptr) << "no context";
    test::PublishedContext context;
    {
        // Pulse and Null tie at priority 10 and "Null" sorts before "Pulse", so Null wins the
        // fallback although it is registered last. Alsa, with 5, can win only by name.
        FakeCaptureRegistrar alsa("Alsa", 5);
        FakeCaptureRegistrar pulse("Pulse", 10);
        FakeCaptureRegistrar null("Null", 10);
        for (const Row& r : rows) {
            context->settings.audioInputSystem = QString::fromLatin1(r.setting);
            EXPECT_EQ(nameOf(CaptureRegistrar::createChosen(QString::fromLatin1(r.choice))), r.engine) << r.choice << "/" << r.setting;
            // Only a choice that was found is written back. With choice "" and setting "Gone" the
            // Null engine is made, yet the setting still reads "Gone".
            EXPECT_EQ(context->settings.audioInputSystem.get(), QString::fromLatin1(r.settingAfter)) << r.choice << "/" << r.setting;
        }
        EXPECT_FALSE(alsa.supportsExclusive());
    }
    // The block above has ended, so its three registrars have left the registry while the context
    // is still published.
    EXPECT_EQ(CaptureRegistrar::createChosen(""), nullptr) << "an empty registry makes nothing";
    made().take();
}

// ---- device lists, role, opening, mix format ----

std::vector<std::pair<QString, QString>> entries(const QList<AudioDeviceEntry>& list)
{
    // Flattens each entry to its name and its id as text, so whole lists compare with ==. The
    // default entry's id comes out as an empty string.
    std::vector<std::pair<QString, QString>> out;
    for (const AudioDeviceEntry& e : list)
        out.emplace_back(e.name, e.id.toString());
    return out;
}

using Entries = std::vector<std::pair<QString, QString>>;

TEST_F(NullAudio, DeviceListsPutTheChosenPresentDeviceFirstAndTheDefaultBeforeTheRest)
{
    WinCaptureRegistrar input;
    WinPlaybackRegistrar output;
    // The default entry is there even when no device exists, so the list is not empty.
    EXPECT_EQ(entries(input.listDevices()), (Entries{{"Default Device", ""}})) << "no endpoint";

    // mic-b goes in before mic-a, yet the lists below expect mic-a first. Order of adding does not
    // decide, and neither does the name, since "Headset" would sort before "Webcam".
    backend.addEndpoint(endpoint("mic-b", "Headset", PLAT_FLOW_CAPTURE));
    backend.addEndpoint(endpoint("mic-a", "Webcam", PLAT_FLOW_CAPTURE));
    backend.addEndpoint(endpoint("out-a", "Speakers", PLAT_FLOW_RENDER));
    PlatNullEndpointSpec broken = endpoint("mic-c", "Broken", PLAT_FLOW_CAPTURE);
    broken.failName = true;
    backend.addEndpoint(broken);
    PlatNullEndpointSpec nameless = endpoint("mic-d", "Nameless", PLAT_FLOW_CAPTURE);
    nameless.failId = true;
    backend.addEndpoint(nameless);
    // Adding endpoints makes the process's watcher write warnings; drop them so that the next take
    // holds those of the listing.
    test::takeWarnings();

    EXPECT_EQ(entries(input.listDevices()), (Entries{{"Default Device", ""}, {"Webcam", "mic-a"}, {"Headset", "mic-b"}}));
    const QStringList skipped = test::takeWarnings();
    // One line for the endpoint whose name fails and one for the endpoint whose id fails; both
    // cases give the same text. Neither device may appear in the list above.
    EXPECT_EQ(skipped.count(QStringLiteral("WASAPI: Skipping an endpoint whose id or name cannot be read: hr=0x80004005")), 2)
        << skipped.join('\n').toStdString();

    // The choice is stored as the device id. That device then moves ahead of the default entry,
    // and the others keep their order behind it.
    input.chooseDevice(QVariant(QStringLiteral("mic-b")), context->settings);
    EXPECT_EQ(context->settings.wasapiInput.get(), QStringLiteral("mic-b"));
    EXPECT_EQ(entries(input.listDevices()), (Entries{{"Headset", "mic-b"}, {"Default Device", ""}, {"Webcam", "mic-a"}}));

    input.chooseDevice(QVariant(QStringLiteral("gone")), context->settings);
    EXPECT_EQ(entries(input.listDevices()), (Entries{{"Default Device", ""}, {"Webcam", "mic-a"}, {"Headset", "mic-b"}}))
        << "an absent choice lists as the default";

    // Output has its own setting, so the "gone" stored for input has no effect on this list.
    output.chooseDevice(QVariant(QStringLiteral("out-a")), context->settings);
    EXPECT_EQ(context->settings.wasapiOutput.get(), QStringLiteral("out-a"));
    EXPECT_EQ(entries(output.listDevices()), (Entries{{"Speakers", "out-a"}, {"Default Device", ""}}));
    EXPECT_TRUE(output.supportsAttenuation());
    EXPECT_TRUE(output.supportsOutputDelay());
    EXPECT_TRUE(output.supportsExclusive());
    EXPECT_TRUE(input.supportsExclusive());
}

TEST(VoiceDevices, WithoutEndpointLayerNoListAtAll)
{
    // No back end and no system layer, so the enumerator can't be made. This differs from a
    // working layer without endpoints, which still lists the default entry: here the list is
    // empty.
    platEndpointSetBackend(nullptr);
    platEndpointStopSystem();
    test::takeWarnings();
    EXPECT_TRUE(WinAudioDevices::enumerateDevices(PLAT_FLOW_RENDER).isEmpty());
    EXPECT_EQ(test::takeWarnings(), QStringList{"WASAPI: Failed to instantiate enumerator: hr=0x88890010"});
}

TEST_F(NullAudio, OpeningAStaleIdFallsBackToTheDefaultAndRegistersItAsADefault)
{
    backend.addEndpoint(endpoint("mic-a", "Webcam", PLAT_FLOW_CAPTURE));
    backend.addEndpoint(endpoint("mic-b", "Headset", PLAT_FLOW_CAPTURE));
    // The default is the endpoint added second, so getting mic-b back shows that the fallback asks
    // for the default and does not just take the first device.
    backend.setDefault(PLAT_FLOW_CAPTURE, "mic-b");
    test::takeWarnings();

    std::shared_ptr<PlatEndpointDevice> device = WASAPI::openDevice("gone", PLAT_FLOW_CAPTURE, PLAT_ROLE_COMMUNICATIONS);
    ASSERT_NE(device, nullptr);
    std::string id;
    device->id(&id);
    EXPECT_EQ(id, "mic-b");
    // df and e are the requested flow and role as numbers: capture is 1 and communications is 2.
    EXPECT_EQ(test::takeWarnings(), QStringList{"WASAPI: Failed to open selected device gone gone (df=1, e=2, hr=0x80070490), "
                                                "falling back to default"});
    // The caller named a device, but what was opened is the default. It must count as a default in
    // use, or a later change of the default would not restart the engine.
    EXPECT_EQ(EndpointWatcher::instance().usedDefaultDevices(), QStringList{"mic-b"});

    // An id that opens as asked joins only the list of used devices. That list keeps the order of
    // opening and still holds mic-b from the fallback.
    device = WASAPI::openDevice("mic-a", PLAT_FLOW_CAPTURE, PLAT_ROLE_COMMUNICATIONS);
    ASSERT_NE(device, nullptr);
    device->id(&id);
    EXPECT_EQ(id, "mic-a");
    EXPECT_EQ(EndpointWatcher::instance().usedDevices(), (QStringList{"mic-b", "mic-a"}));
    EXPECT_EQ(EndpointWatcher::instance().usedDefaultDevices(), QStringList{"mic-b"});

    // An empty id asks for the default straight away, so only the final failure is logged and not
    // the stale-device message.
    EXPECT_EQ(WASAPI::openDevice("", PLAT_FLOW_RENDER, PLAT_ROLE_CONSOLE), nullptr) << "no render endpoint at all";
    EXPECT_EQ(test::takeWarnings(), QStringList{"WASAPI: Failed to open device: df=0, e=0, hr=0x80070490"});
}

TEST(VoiceDevices, RoleNameReadsTheSettingInAnyCase)
{
    // Surrounding white space and case are ignored, but the whole word must match: "consoles" is
    // not "console" and, like the empty string, gives the communications role.
    const std::pair<const char*, PlatRole> rows[] = {
        {" Console ", PLAT_ROLE_CONSOLE},         {"MULTIMEDIA", PLAT_ROLE_MULTIMEDIA},
        {"\tmultimedia\n", PLAT_ROLE_MULTIMEDIA}, {"", PLAT_ROLE_COMMUNICATIONS},
        {"communications", PLAT_ROLE_COMMUNICATIONS}, {"consoles", PLAT_ROLE_COMMUNICATIONS},
    };
    for (const auto& r : rows)
        EXPECT_EQ(WASAPI::roleName(QString::fromLatin1(r.first)), r.second) << '"' << r.first << '"';
    test::TempHome home;
    test::PublishedContext context;
    // The overload without an argument reads this setting and follows the same rules.
    context->settings.wasapiRole = QStringLiteral(" Console ");
    EXPECT_EQ(WASAPI::roleName(), PLAT_ROLE_CONSOLE);
}

TEST_F(NullAudio, CheckMixFormatAcceptsFloat32AndPcm16Only)
{
    // One mix format and what the check must report. sampleFormat is 1 for float and 0 for PCM;
    // `warning` is null when no line may be written.
    struct Row {
        uint16_t tag;
        PlatSubFormat sub;
        uint16_t bits;
        bool ok;
        int sampleFormat;
        bool extensible;
        const char* warning;
    };
    const Row rows[] = {
        {PLAT_FORMAT_EXTENSIBLE, PLAT_SUBFORMAT_IEEE_FLOAT, 32, true, 1, true, nullptr},
        {PLAT_FORMAT_EXTENSIBLE, PLAT_SUBFORMAT_PCM, 16, true, 0, true, nullptr},
        {PLAT_FORMAT_PCM, PLAT_SUBFORMAT_NONE, 16, true, 0, false, nullptr},
        {PLAT_FORMAT_IEEE_FLOAT, PLAT_SUBFORMAT_NONE, 32, true, 1, false, nullptr},
        {PLAT_FORMAT_PCM, PLAT_SUBFORMAT_NONE, 24, false, 0, false,
         "WinCaptureEngine : Mic unexpected number of bits per sample for PCM: 24"},
        {PLAT_FORMAT_EXTENSIBLE, PLAT_SUBFORMAT_IEEE_FLOAT, 64, false, 1, true,
         "WinCaptureEngine : Mic unexpected number of bits per sample for IEEE Float: 64"},
        {PLAT_FORMAT_EXTENSIBLE, PLAT_SUBFORMAT_OTHER, 16, false, 0, true,
         "WinCaptureEngine : Mic Subformat is not IEEE Float or PCM but: {00000092-0000-0010-8000-00AA00389B71}"},
        {0x0092, PLAT_SUBFORMAT_NONE, 16, false, 0, false, "WinCaptureEngine : Mic format tag is not IEEE Float or PCM but: 146"},
    };
    for (const Row& r : rows) {
        PlatNullEndpointSpec spec = endpoint("mic", "Mic", PLAT_FLOW_CAPTURE);
        spec.format.tag = r.tag;
        spec.format.subFormat = r.sub;
        // Set for each row, but it shows up only in the warning for a subformat that is neither
        // float nor PCM.
        spec.format.subFormatId = "{00000092-0000-0010-8000-00AA00389B71}";
        spec.format.bits = r.bits;
        // Each row adds "mic" again, so the lookup below has to give this row's format and not
        // that of an earlier row.
        backend.addEndpoint(spec);
        std::shared_ptr<PlatEndpointDevice> device;
        ASSERT_EQ(backend.device("mic", &device), PLAT_EP_OK);
        std::unique_ptr<PlatAudioClient> client;
        ASSERT_EQ(device->activate(&client), PLAT_EP_OK);
        test::takeWarnings();
        PlatMixFormat format;
        // Starts as the opposite of the expected value, so the comparison fails if the check
        // leaves it unwritten. The -1 below does the same for sampleFormat.
        bool extensible = !r.extensible;
        int sampleFormat = -1;
        // Refusing a format does not blank the outputs: 64-bit float returns false but still
        // reports extensible and sample format 1.
        EXPECT_EQ(WASAPI::checkMixFormat("WinCaptureEngine", "Mic", client.get(), &format, &extensible, &sampleFormat), r.ok)
            << r.tag << "/" << r.bits;
        EXPECT_EQ(extensible, r.extensible) << r.tag << "/" << r.bits;
        // sampleFormat is compared only where the tag and subformat name a known encoding. Tag
        // 0x0092 is not among them, and its warning prints it in decimal: 9 * 16 + 2 = 146.
        const bool known = r.tag == PLAT_FORMAT_PCM || r.tag == PLAT_FORMAT_IEEE_FLOAT || r.tag == PLAT_FORMAT_EXTENSIBLE;
        if (known && r.sub != PLAT_SUBFORMAT_OTHER) {
            EXPECT_EQ(sampleFormat, r.sampleFormat) << r.tag << "/" << r.bits;
        }
        EXPECT_EQ(test::takeWarnings(), r.warning ? QStringList{r.warning} : QStringList()) << r.tag << "/" << r.bits;
    }
}

// The name must match exactly, including case, unlike the role setting above.
TEST(VoiceDevices, EchoOnlyWithTheEndpointBackEndsOutput)
{
    WinCaptureRegistrar input;
    EXPECT_TRUE(input.supportsEchoWith("WASAPI"));
    EXPECT_FALSE(input.supportsEchoWith("wasapi"));
    EXPECT_FALSE(input.supportsEchoWith("Null"));
    EXPECT_FALSE(input.supportsEchoWith(""));
}

// ---- the device listener ----

class WatcherTest : public ::testing::Test {
protected:
    WatcherTest()
    {
        // Connected without a receiver object, the lambda runs directly inside the emit. `resets`
        // is therefore up to date as soon as the notifying call returns, with no event loop.
        QObject::connect(&watcher, &EndpointWatcher::doResetAudio, [this] { resets++; });
        test::takeWarnings();
    }
    PlatNullBackend backend;
    // A separate watcher on this fixture's own back end, not the process-wide instance. Declared
    // after `backend`, so it is destroyed first, while the back end it listens to still exists.
    EndpointWatcher watcher{&backend};
    int resets = 0;
};

TEST_F(WatcherTest, ADefaultChangeResetsOnlyForCommunicationsWithADefaultInUse)
{
    backend.addEndpoint(endpoint("out-a", "Speakers", PLAT_FLOW_RENDER));
    test::takeWarnings();
    // Goes only on the list of used devices; a default change looks at the list of used defaults,
    // which stays empty here.
    watcher.addUsedDevice("chosen");
    // One change of default arrives as three notifications, one for each role, numbered 0 to 2.
    backend.setDefault(PLAT_FLOW_RENDER, "out-a");
    EXPECT_EQ(resets, 0) << "only chosen devices in use";
    EXPECT_EQ(test::takeWarnings(), (QStringList{
                                        "EndpointWatcher: Default device changed flow= 0 role= 0 device \"out-a\"",
                                        "EndpointWatcher: Default device changed flow= 0 role= 1 device \"out-a\"",
                                        "EndpointWatcher: Default device changed flow= 0 role= 2 device \"out-a\"",
                                    }));

    // From here a default is in use, so what holds back the next two notifications is the role
    // alone.
    watcher.addUsedDefaultDevice("out-a");
    watcher.onDefaultDeviceChanged(PLAT_FLOW_RENDER, PLAT_ROLE_CONSOLE, "out-b");
    watcher.onDefaultDeviceChanged(PLAT_FLOW_RENDER, PLAT_ROLE_MULTIMEDIA, "out-b");
    EXPECT_EQ(resets, 0) << "the console and multimedia roles never reset";
    test::takeWarnings();

    // The default in use is a render device and the change is on the capture side, yet it resets:
    // the flow is not compared. The quotes in the id come out escaped in the log.
    watcher.onDefaultDeviceChanged(PLAT_FLOW_CAPTURE, PLAT_ROLE_COMMUNICATIONS, "mic \"b\"");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(test::takeWarnings(), (QStringList{
                                        "EndpointWatcher: Default device changed flow= 1 role= 2 device \"mic \\\"b\\\"\"",
                                        "EndpointWatcher: Triggering audio reset",
                                    }));
    // A reset empties both lists. That turns a burst of notifications into one reset, and the
    // engines register again when they reopen their devices.
    EXPECT_TRUE(watcher.usedDevices().isEmpty());
    EXPECT_TRUE(watcher.usedDefaultDevices().isEmpty());

    watcher.onDefaultDeviceChanged(PLAT_FLOW_CAPTURE, PLAT_ROLE_COMMUNICATIONS, "mic-c");
    EXPECT_EQ(resets, 1) << "after a reset nothing is in use until a default registers again";
    watcher.addUsedDefaultDevice("mic-c");
    watcher.onDefaultDeviceChanged(PLAT_FLOW_CAPTURE, PLAT_ROLE_COMMUNICATIONS, "mic-d");
    EXPECT_EQ(resets, 2);
}

TEST_F(WatcherTest, FormatChangesResetOnlyForUsedDevices)
{
    backend.addEndpoint(endpoint("out-a", "Speakers", PLAT_FLOW_RENDER));
    backend.addEndpoint(endpoint("out-b", "Phones", PLAT_FLOW_RENDER));
    test::takeWarnings();
    // The back end reports a new format as a property change on that endpoint, so this and the
    // direct call below test the two properties that matter, both on an unused device.
    backend.changeFormat("out-b", PlatMixFormat{});
    watcher.onPropertyValueChanged("out-b", PLAT_PROPERTY_PHYSICAL_SPEAKERS);
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(test::takeWarnings().isEmpty()) << "an unused device's change writes nothing";

    watcher.addUsedDevice("out-a");
    // Now the device is in use but the property is neither the format nor the speaker layout.
    watcher.onPropertyValueChanged("out-a", PLAT_PROPERTY_OTHER);
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(test::takeWarnings().isEmpty()) << "another property is ignored";

    backend.changeFormat("out-a", PlatMixFormat{});
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(test::takeWarnings(), (QStringList{
                                        "EndpointWatcher: Property changed device= \"out-a\" formatChanged= true "
                                        "channelConfigChanged= false",
                                        "EndpointWatcher: Triggering audio reset",
                                    }));
    // The reset just counted emptied the lists, so the device has to be registered again before
    // another change can count.
    watcher.addUsedDevice("out-a");
    watcher.onPropertyValueChanged("out-a", PLAT_PROPERTY_PHYSICAL_SPEAKERS);
    EXPECT_EQ(resets, 2);
    // Only the first line is compared; the reset writes its own line after it.
    EXPECT_EQ(test::takeWarnings().first(),
              "EndpointWatcher: Property changed device= \"out-a\" formatChanged= false channelConfigChanged= true");
}

TEST_F(WatcherTest, RegisteringKeepsOneEntryAndOtherNotificationsOnlyLog)
{
    // "a" is registered four times and is listed once. "b" is registered only as a default and
    // still appears in both lists, because a default counts as a used device too.
    watcher.addUsedDevice("a");
    watcher.addUsedDevice("a");
    watcher.addUsedDefaultDevice("a");
    watcher.addUsedDefaultDevice("a");
    watcher.addUsedDefaultDevice("b");
    EXPECT_EQ(watcher.usedDevices(), (QStringList{"a", "b"}));
    EXPECT_EQ(watcher.usedDefaultDevices(), (QStringList{"a", "b"}));

    // "new" is on neither list, so its arrival, state change and removal each write one line and
    // cause no reset. The state is logged as a number, 8 for unplugged.
    backend.addEndpoint(endpoint("new", "New", PLAT_FLOW_CAPTURE));
    backend.setState("new", PLAT_DEVICE_UNPLUGGED);
    backend.removeEndpoint("new");
    EXPECT_EQ(test::takeWarnings(), (QStringList{
                                        "EndpointWatcher: Device added= \"new\"",
                                        "EndpointWatcher: Device state changed newState= 8 device= \"new\"",
                                        "EndpointWatcher: Device removed= \"new\"",
                                    }));
    EXPECT_EQ(resets, 0);

    watcher.unregister();
    backend.addEndpoint(endpoint("later", "Later", PLAT_FLOW_CAPTURE));
    EXPECT_TRUE(test::takeWarnings().isEmpty()) << "nothing comes after unregistering";
}

TEST(VoiceDeviceWatcher, WithoutEnumeratorTheWarningComesOnceAndNothingElse)
{
    test::takeWarnings();
    // With no enumerator to register with, the constructor warns once and the object stays usable
    // as a plain record of devices.
    EndpointWatcher watcher(nullptr);
    EXPECT_EQ(test::takeWarnings(), QStringList{"EndpointWatcher: Failed to create enumerator, will not receive notifications"});
    watcher.addUsedDefaultDevice("a");
    EXPECT_EQ(watcher.usedDevices(), QStringList{"a"}) << "the lists still fill";
    watcher.unregister();
    EXPECT_TRUE(test::takeWarnings().isEmpty());
}

// ---- engines ----

class FakeEngines : public ::testing::Test {
protected:
    // The event record is shared by the whole process, so anything left by earlier tests is
    // dropped before this one counts.
    FakeEngines() { made().take(); }
    ~FakeEngines() override
    {
        // Runs before the members go, so engines end while the registrars and the context they
        // came from still exist.
        Audio::stop();
        made().take();
    }
    test::TempHome home;
    test::PublishedContext context;
    // The same name can be used twice because capture and playback are looked up through separate
    // registrars.
    FakeCaptureRegistrar input{"Fake", 1};
    FakePlaybackRegistrar output{"Fake", 1};
};

TEST_F(FakeEngines, StartMakesCaptureFirstAndStopReleasesCaptureFirst)
{
    Audio::start();
    ASSERT_NE(context->audioInput.get(), nullptr);
    ASSERT_NE(context->audioOutput.get(), nullptr);
    EXPECT_TRUE(context->audioInput.get()->threadStarted());
    EXPECT_TRUE(context->audioOutput.get()->threadStarted());
    Audio::stop();
    EXPECT_EQ(context->audioInput.get(), nullptr);
    EXPECT_EQ(context->audioOutput.get(), nullptr);
    // Capture comes first both ways: it is made before playback and destroyed before it, so this
    // is not the reverse order one might expect.
    EXPECT_EQ(made().take(), (std::vector<std::string>{"make capture Fake", "make playback Fake", "destroy capture Fake",
                                                       "destroy playback Fake"}));
    Audio::stop(); // both slots empty: returns at once
    Audio::stopInput();
    EXPECT_TRUE(made().take().empty());

    // The aliases of the client's start-up.
    startAudio();
    stopAudio();
    // Two engines made and two destroyed, the same as the calls above.
    EXPECT_EQ(made().take().size(), 4u);
}

TEST_F(FakeEngines, StopInputWaitsForAnotherThreadsCopyAndDestroysOnTheStoppingThread)
{
    Audio::startInput();
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        // A second reference to the running engine, as any other thread may hold. While it lives,
        // dropping the context's own reference would not destroy the engine.
        std::shared_ptr<CaptureEngine> copy = context->audioInput.get();
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Set before the copy is let go, so a stop that waits for the last copy can return only
        // after this is true.
        released = true;
        copy.reset();
    });
    // Stop only once the copy exists; otherwise stopInput could finish before the holder took it
    // and the test would prove nothing.
    while (!holding)
        std::this_thread::yield();
    Audio::stopInput();
    EXPECT_TRUE(released.load()) << "stop returned while another thread held a copy";
    // If the stop merely dropped its reference, the holder's reset would be the last one and the
    // destructor would run on the holder's thread.
    EXPECT_EQ(FakeCapture::lastDestroyedOn(), std::this_thread::get_id());
    holder.join();
    EXPECT_EQ(made().take(), (std::vector<std::string>{"make capture Fake", "destroy capture Fake"}));
}

TEST_F(FakeEngines, StartOverARunningEngineStopsItFirstOnTheCallingThread)
{
    Audio::startInput();
    std::shared_ptr<CaptureEngine> first = context->audioInput.get();
    std::atomic<bool> released{false};
    // The reference is moved into the thread, not copied. One left in `first` on this thread would
    // keep the engine in use while startInput waits for it below. `mutable` lets the lambda reset
    // its copy.
    std::thread holder([&, copy = std::move(first)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
        copy.reset();
    });
    Audio::startInput();
    EXPECT_TRUE(released.load()) << "the old engine was replaced while a copy ran on";
    EXPECT_EQ(FakeCapture::lastDestroyedOn(), std::this_thread::get_id()) << "destroyed on the holder's thread";
    holder.join();
    // The old engine is destroyed before the new one is made, so two capture engines do not exist
    // side by side.
    EXPECT_EQ(made().take(), (std::vector<std::string>{"make capture Fake", "destroy capture Fake", "make capture Fake"}));
}

TEST_F(FakeEngines, StartsAndStopsFromTwoThreadsSerialise)
{
    // The maximum is kept for the whole process, so it is cleared before counting overlaps.
    g_mostRunning = 0;
    auto churn = [] {
        // Each pass makes one engine. Passes 0, 3, 6 up to 39 also stop it, 14 in all; after the
        // others the next start, from either thread, has to replace a running engine.
        for (int i = 0; i < 40; i++) {
            Audio::startInput();
            if (i % 3 == 0)
                Audio::stopInput();
        }
    };
    std::thread a(churn);
    std::thread b(churn);
    a.join();
    b.join();
    // With 40 passes each thread's last one, i = 39, already stops. This call matters if the count
    // changes to one whose last pass leaves an engine running.
    Audio::stopInput();
    EXPECT_LE(g_mostRunning.load(), 1) << "two capture threads ran at once";
    EXPECT_EQ(g_running.load(), 0);
    const std::vector<std::string> events = made().take();
    // Two threads times 40 starts give 80 engines, and each must be destroyed whether a stop or a
    // later start ended it.
    EXPECT_EQ(std::count(events.begin(), events.end(), "make capture Fake"), 80);
    EXPECT_EQ(std::count(events.begin(), events.end(), "destroy capture Fake"), 80);
}

TEST(VoiceAudioEngines, WithoutAContextTheOperationsDoNothing)
{
    // The calls below mean something only if no context is left over from an earlier test.
    ASSERT_EQ(VoiceClientContext::get(), nullptr);
    Audio::start();
    Audio::startInput("Fake");
    Audio::startOutput("Fake");
    Audio::stopInput();
    Audio::stopOutput();
    Audio::stop();
    EXPECT_TRUE(made().take().empty());
}

TEST_F(FakeEngines, StopWaitsForAnotherThreadsCopyOfEitherEngine)
{
    Audio::start();
    std::atomic<bool> holding{false};
    std::atomic<bool> released{false};
    std::thread holder([&] {
        // The copy is of the playback engine this time. Audio::stop releases capture first and
        // then has to wait here, so the order of events below stays the same.
        std::shared_ptr<PlaybackEngine> copy = context->audioOutput.get();
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        copy.reset();
    });
    while (!holding)
        std::this_thread::yield();
    Audio::stop();
    EXPECT_TRUE(released.load()) << "stop returned while another thread held the playback engine";
    holder.join();
    EXPECT_EQ(made().take(), (std::vector<std::string>{"make capture Fake", "make playback Fake", "destroy capture Fake",
                                                       "destroy playback Fake"}));
    // Playback can also be started and stopped alone, without touching the capture slot.
    Audio::startOutput();
    Audio::stopOutput();
    EXPECT_EQ(made().take(), (std::vector<std::string>{"make playback Fake", "destroy playback Fake"}));
}

// ---- initialisers, the endpoint engines and the restart ----

bool bothDefaultsUsed()
{
    // Engines register their devices from their own threads some time after the start, so tests
    // poll this with pumpUntil. It expects mic-a and out-a as defaults, the first endpoint added
    // for each flow.
    const QStringList used = EndpointWatcher::instance().usedDefaultDevices();
    return used.contains("mic-a") && used.contains("out-a");
}

class InitialisedAudio : public NullAudio {
protected:
    // Only adds the endpoints. Each test runs the initialisers itself, so it can replace the codec
    // factory or register devices beforehand.
    InitialisedAudio()
    {
        backend.addEndpoint(endpoint("mic-a", "Webcam", PLAT_FLOW_CAPTURE));
        backend.addEndpoint(endpoint("out-a", "Speakers", PLAT_FLOW_RENDER));
        backend.addEndpoint(endpoint("out-b", "Phones", PLAT_FLOW_RENDER));
        test::takeWarnings();
        test::takeLogLines();
    }
    ~InitialisedAudio() override
    {
        // Engines stop before the destroyers take the registrars and the codec away. The base
        // destructor stops again and finds empty slots, and a test may already have run the
        // destroyers itself.
        Audio::stop();
        StartupHook::runDestroyers();
    }
};

TEST_F(InitialisedAudio, TheEndpointsInitialiseBeforeTheCodecAndTheEnginesOpenTheirDevices)
{
    StartupHook::runInitializers();
    QStringList lines = test::takeLogLines();
    const int registered = lines.indexOf("DEBUG WinAudioInit: Registered the WASAPI capture and playback back ends");
    const int version = lines.indexOf(QStringLiteral("DEBUG Static Version ") + QString::fromLatin1(opus_get_version_string()));
    // indexOf gives -1 for a missing line. Without these two checks a missing registration line
    // would pass as coming before the version line.
    ASSERT_GE(registered, 0) << lines.join('\n').toStdString();
    ASSERT_GE(version, 0) << lines.join('\n').toStdString();
    EXPECT_LT(registered, version);
    ASSERT_NE(context->opusCodec.load(), nullptr);
    EXPECT_TRUE(context->opusCodec.load()->isValid());
    EXPECT_TRUE(QString::fromLatin1(opus_get_version_string()).startsWith("libopus 1.3"));

    Audio::start();
    // The back end was picked by priority, not by name, so the setting stays empty. That is also
    // why echo counts as inactive further down until both names are stored.
    EXPECT_EQ(context->settings.audioInputSystem.get(), QString()) << "the highest priority leaves the setting";
    ASSERT_NE(dynamic_cast<WinCaptureEngine*>(context->audioInput.get().get()), nullptr);
    ASSERT_NE(dynamic_cast<WinPlaybackEngine*>(context->audioOutput.get().get()), nullptr);
    // Let both engine threads open their devices before the stop, so that the stop meets engines
    // at work.
    ASSERT_TRUE(pumpUntil(bothDefaultsUsed));
    Audio::stop();
    lines = test::takeLogLines();
    const int capture = lines.indexOf("DEBUG Audio: capture engine stopped");
    const int playback = lines.indexOf("DEBUG Audio: playback engine stopped");
    ASSERT_GE(capture, 0);
    // A missing playback line gives -1 and fails here as well, since capture is at least 0.
    EXPECT_GT(playback, capture);
    EXPECT_TRUE(context->settings.echoActive() == false) << "no back-end names stored";
    context->settings.audioInputSystem = QStringLiteral("WASAPI");
    context->settings.audioOutputSystem = QStringLiteral("WASAPI");
    EXPECT_TRUE(context->settings.echoActive());

    // Run here by hand to look at the state after the teardown; the context is still published, so
    // the empty results come from the teardown.
    StartupHook::runDestroyers();
    EXPECT_EQ(context->opusCodec.load(), nullptr);
    EXPECT_EQ(CaptureRegistrar::createChosen("WASAPI"), nullptr) << "the registrars left with the teardown";
    backend.setDefault(PLAT_FLOW_RENDER, "out-b");
    EXPECT_TRUE(anyContains(test::takeWarnings(), "Default device changed") == false) << "the listener left before the loop";
}

TEST_F(InitialisedAudio, ADefaultDeviceChangeRestartsBothEngines)
{
    StartupHook::runInitializers();
    Audio::start();
    ASSERT_TRUE(pumpUntil(bothDefaultsUsed));
    // A weak pointer, because the restart waits until other holders let go of the old engine. A
    // shared pointer kept here would hold it up.
    const std::weak_ptr<CaptureEngine> watchInput = context->audioInput.get();
    // Kept only to compare addresses; the engine it points to is gone after the restart.
    const PlaybackEngine* oldOutput = context->audioOutput.get().get();
    test::takeLogLines();

    backend.setDefault(PLAT_FLOW_RENDER, "out-b");
    // Each poll takes the lines away, but it also searches the ones it took, so the message can't
    // slip between two polls.
    ASSERT_TRUE(pumpUntil([&] { return anyContains(test::takeLogLines(), "Audio: restarting the engines after a device change"); }));
    EXPECT_TRUE(watchInput.expired());
    ASSERT_NE(context->audioInput.get(), nullptr);
    ASSERT_NE(context->audioOutput.get(), nullptr);
    EXPECT_NE(context->audioOutput.get().get(), oldOutput);
    ASSERT_TRUE(pumpUntil([] { return EndpointWatcher::instance().usedDefaultDevices().contains("out-b"); }))
        << "the new engines opened the new default";
}

TEST_F(InitialisedAudio, AResetWithoutRunningEnginesStartsNothing)
{
    StartupHook::runInitializers();
    // No engine runs to register a device, so one is registered by hand; without it the change
    // would not cause a reset at all and the test would be empty.
    EndpointWatcher::instance().addUsedDefaultDevice("out-a");
    backend.setDefault(PLAT_FLOW_RENDER, "out-b");
    // The second pass handles what the first may have posted.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(context->audioInput.get(), nullptr);
    EXPECT_EQ(context->audioOutput.get(), nullptr);
}

TEST_F(InitialisedAudio, AnInvalidBindingQueuesTheCriticalEntryAndLeavesTheSlotEmpty)
{
    struct Broken : OpusCodec {
        Broken()
        {
            // The base constructor has run by now. Clearing one entry and computing `valid` again
            // makes the whole binding invalid, as one missing function is enough.
            opus_encode = nullptr;
            valid = allBound();
        }
    };
    // Has to be set before the initialisers run, since they create the codec.
    CodecInit::setFactory([]() -> OpusCodec* { return new Broken(); });
    // Earlier tests may have left entries in the queue, so the check is for one more than before.
    const int before = Log::queued().size();
    StartupHook::runInitializers();
    // Put back before the first assertion, so a failing one can't leave the broken factory to
    // later tests.
    CodecInit::setFactory(nullptr);
    EXPECT_EQ(context->opusCodec.load(), nullptr);
    const QVector<LogMessage> queued = Log::queued();
    // Must stop the test on failure, because last() below needs a list that is not empty.
    ASSERT_EQ(queued.size(), before + 1);
    EXPECT_EQ(queued.last().type, Critical);
    EXPECT_EQ(queued.last().console, "CodecInit: Opus could not be loaded; voice encoding and decoding are unavailable.");
    EXPECT_TRUE(queued.last().terse.isEmpty());
    EXPECT_FALSE(queued.last().ownMessage);
    EXPECT_FALSE(queued.last().ignoreSpeech);
    EXPECT_FALSE(anyContains(test::takeLogLines(), "Static Version"));
}

TEST_F(InitialisedAudio, TheBindingDecodesWhatItEncodesAndCountsThePacketsSamples)
{
    StartupHook::runInitializers();
    OpusCodec* codec = context->opusCodec.load();
    ASSERT_NE(codec, nullptr);
    int error = 0;
    OpusEncoder* encoder = codec->opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
    ASSERT_EQ(error, OPUS_OK);
    OpusDecoder* decoder = codec->opus_decoder_create(48000, 1, &error);
    ASSERT_EQ(error, OPUS_OK);
    // One frame of 20 ms in mono: 960 / 48000 = 0.02 s, a frame length Opus accepts.
    std::vector<opus_int16> pcm(960);
    // A 440 Hz sine, 8.8 periods in the frame. Its peak of 8000 stays well inside the 16-bit
    // range, so the conversion can't overflow.
    for (size_t i = 0; i < pcm.size(); i++)
        pcm[i] = opus_int16(8000 * std::sin(2 * M_PI * 440 * double(i) / 48000));
    unsigned char packet[4000];
    const opus_int32 bytes = codec->opus_encode(encoder, pcm.data(), 960, packet, sizeof packet);
    // A negative result is an Opus error code, and the calls below need a real packet length.
    ASSERT_GT(bytes, 0);
    // The packet holds a single 20 ms frame, so the count from the packet, the count through the
    // decoder and the samples per frame all give 960.
    EXPECT_EQ(codec->opus_packet_get_nb_samples(packet, bytes, 48000), 960);
    EXPECT_EQ(codec->opus_decoder_get_nb_samples(decoder, packet, bytes), 960);
    EXPECT_EQ(codec->opus_packet_get_samples_per_frame(packet, 48000), 960);
    std::vector<float> out(960);
    // The 960 passed in is the room in `out` per channel, and the final 0 asks for normal decoding
    // without error correction. Only the sample count is compared, since Opus is lossy.
    EXPECT_EQ(codec->opus_decode_float(decoder, packet, bytes, out.data(), 960, 0), 960);
    codec->opus_encoder_destroy(encoder);
    codec->opus_decoder_destroy(decoder);
}

} // namespace
} // namespace zuzodu
