// The PulseAudio endpoints against a private sound server that the tests start (their own
// runtime folder; two null sinks with their monitors and a 440 Hz sine source): names and ids,
// opening by id and the fall-back, the default change's reset, another client's stream as a
// session, and streams through the event. A missing pulseaudio program fails them.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "platform/plat_endpoint_pulse.h"
#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_endpoint.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "peer_process.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

using test::pumpUntil;

// Suite setup forks the server once and keeps one backend connected to it in statics, and the
// tests share both, so a change a test makes on the server outlives that test. Before each body
// the backend is installed as the platform's and the singleton watcher is registered again. The
// tests then compare what the endpoint classes report with the server script, or use pactl and
// pacat as outside clients. Streaming tests measure the samples that come back by zero crossings,
// peak or tone power, because timing and exact values vary from run to run.
class PrivatePulse : public ::testing::Test {
protected:
    // Failures here are only left behind as an empty program_ or a null backend_; SetUp turns them
    // into a failed assertion for each test.
    static void SetUpTestSuite()
    {
        program_ = QStandardPaths::findExecutable("pulseaudio");
        if (program_.isEmpty())
            return;
        dir_ = new QTemporaryDir();
        const QString d = dir_->path();
        QFile config(d + "/server.pa");
        config.open(QIODevice::WriteOnly);
        // The sink and source names, their descriptions and the two defaults are what the tests
        // compare against, so a change here has to be matched there.
        config.write(QStringLiteral("load-module module-native-protocol-unix socket=%1/native auth-anonymous=1\n"
                                    "load-module module-null-sink sink_name=voice_sink sink_properties=device.description=Voice_Sink\n"
                                    "load-module module-null-sink sink_name=other_sink sink_properties=device.description=Other_Sink\n"
                                    "load-module module-sine-source source_name=sine_source rate=48000 frequency=440\n"
                                    "set-default-sink voice_sink\n"
                                    "set-default-source sine_source\n")
                         .arg(d)
                         .toUtf8());
        // Closing flushes the script to disk before the fork, so the server can't read a partial
        // one.
        config.close();
        server_ = QStringLiteral("unix:%1/native").arg(d);
        pid_ = fork();
        if (pid_ == 0) {
            // These variables are set in the child alone; the test process keeps its own HOME and
            // runtime folder.
            const QByteArray home = d.toLocal8Bit();
            setenv("HOME", home.constData(), 1);
            setenv("XDG_RUNTIME_DIR", home.constData(), 1);
            setenv("XDG_CONFIG_HOME", home.constData(), 1);
            const QByteArray exe = program_.toLocal8Bit();
            const QByteArray file = (d + "/server.pa").toLocal8Bit();
            // Without daemonizing, the server keeps the forked pid, which the teardown signals and
            // waits for. It also stays up while no client is connected, as happens between tests.
            // The cast makes the terminator a real pointer, which a variadic call needs.
            execl(exe.constData(), exe.constData(), "--daemonize=no", "-n", "-F", file.constData(), "--exit-idle-time=-1",
                  "--disallow-exit", "--use-pid-file=no", "--log-target=stderr", "--log-level=error", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit ends the child without running the exit
            // handlers or flushing the buffers it inherited from the test process.
            _exit(127);
        }
        // A null result means the variable was unset, which differs from set but empty; the
        // teardown uses that to choose between unsetting and restoring.
        previous_ = qgetenv("PULSE_SERVER");
        // Set in this process so that the backend finds the private server, and so that pactl and
        // pacat inherit it when QProcess starts them.
        qputenv("PULSE_SERVER", server_.toUtf8());
        // Ready when a client gets through.
        for (int i = 0; i < 200 && !backend_; i++) {
            // The server needs time to open its socket, so up to 200 attempts are made with 100 ms
            // between them, about 20 seconds plus the attempts themselves. The released pointer is
            // owned by backend_ until the teardown deletes it.
            backend_ = platPulseBackendStart().release();
            if (!backend_)
                usleep(100000);
        }
    }
    static void TearDownTestSuite()
    {
        // The backend goes first, while the server it is connected to still runs.
        delete backend_;
        backend_ = nullptr;
        // pid_ is -1 when no server was started or the fork failed, and kill with -1 would signal
        // every process the user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting reaps the child and makes sure the server has ended before its folder is
            // removed below.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (previous_.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", previous_);
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override
    {
        // scripts/install-deps installs the server: without it these rows would hold nothing.
        ASSERT_FALSE(program_.isEmpty()) << "no pulseaudio program on the PATH";
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use backend_
        // without checking it; TearDown still runs.
        ASSERT_NE(backend_, nullptr) << "the private server did not answer";
        // The backend is installed before the watcher registers again, so that the registration is
        // made with this backend in place.
        platEndpointSetBackend(backend_);
        EndpointWatcher::instance().unregister();
        EndpointWatcher::instance().reregister();
        // Drops what registration and earlier tests logged, since some tests expect an exact
        // number of warnings.
        test::takeWarnings();
    }
    void TearDown() override
    {
        // The reverse order of SetUp: the watcher lets go while the backend is still installed.
        EndpointWatcher::instance().unregister();
        platEndpointSetBackend(nullptr);
    }
    static bool pactl(const QStringList& args)
    {
        // Blocks until pactl ends. A program that can't be started or crashes gives a negative
        // result, so it counts as failure too.
        return QProcess::execute(QStringLiteral("pactl"), args) == 0;
    }
    static std::string idOf(const std::shared_ptr<PlatEndpointDevice>& d)
    {
        std::string id;
        // A null device gives an empty id, so a failed open shows up as a mismatch in the
        // comparison and not as a crash.
        if (d)
            d->id(&id);
        return id;
    }

    static inline QString program_;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString server_;
    static inline QByteArray previous_;
    static inline pid_t pid_ = -1;
    static inline PlatEndpointBackend* backend_ = nullptr;
    // Fixture members are built anew for each test, so changed settings don't carry over the way
    // the server's state does.
    test::TempHome home;
    test::PublishedContext context;
};

TEST_F(PrivatePulse, SinksAndSourcesListWithTheirNamesAndMonitorsStayOut)
{
    QHash<QString, QString> render = WinAudioDevices::enumerateDevices(PLAT_FLOW_RENDER);
    EXPECT_EQ(render.value("voice_sink"), "Voice_Sink");
    EXPECT_EQ(render.value("other_sink"), "Other_Sink");
    EXPECT_EQ(render.value(""), "Default Device");
    // Two sinks and the default entry under the empty id; any further entry, such as a monitor,
    // would break the count.
    EXPECT_EQ(render.size(), 3);
    QHash<QString, QString> capture = WinAudioDevices::enumerateDevices(PLAT_FLOW_CAPTURE);
    EXPECT_TRUE(capture.contains("sine_source"));
    EXPECT_FALSE(capture.contains("voice_sink.monitor")) << "a monitor is a render endpoint's loopback";
    // With other_sink selected, it is expected ahead of the default entry in the list below.
    context->settings.wasapiOutput = QStringLiteral("other_sink");
    WinPlaybackRegistrar output;
    const QList<AudioDeviceEntry> list = output.listDevices();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].id.toString(), "other_sink");
    EXPECT_EQ(list[1].name, "Default Device");
}

TEST_F(PrivatePulse, OpensByIdAndAStaleIdFallsBackToTheDefault)
{
    EXPECT_EQ(idOf(WASAPI::openDevice("other_sink", PLAT_FLOW_RENDER, PLAT_ROLE_COMMUNICATIONS)), "other_sink");
    // Opening a known id logs nothing. Taking the warnings here also means that the single one
    // expected below must come from the stale id.
    EXPECT_TRUE(test::takeWarnings().isEmpty());
    EXPECT_EQ(idOf(WASAPI::openDevice("gone_sink", PLAT_FLOW_RENDER, PLAT_ROLE_COMMUNICATIONS)), "voice_sink");
    const QStringList warnings = test::takeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("WASAPI: Failed to open selected device gone_sink gone_sink (df=0, e=2, hr=0x80070490)"));
    EXPECT_TRUE(warnings[0].endsWith("falling back to default"));
    // The fall-back also records the default as in use, which is what makes a later default change
    // trigger a reset.
    EXPECT_TRUE(EndpointWatcher::instance().usedDefaultDevices().contains("voice_sink"));
    EXPECT_EQ(idOf(WASAPI::openDevice("", PLAT_FLOW_CAPTURE, PLAT_ROLE_CONSOLE)), "sine_source");
}

TEST_F(PrivatePulse, ChangingTheDefaultSinkResetsWhileADefaultIsInUse)
{
    EndpointWatcher watcher(backend_);
    // The lambda is connected without a receiver object, so it runs directly on whichever thread
    // emits the signal; hence the atomic counter.
    std::atomic<int> resets{0};
    QObject::connect(&watcher, &EndpointWatcher::doResetAudio, [&] { resets++; });
    // Marks the current default as in use, the condition for the reset this test expects.
    watcher.addUsedDefaultDevice("voice_sink");
    ASSERT_TRUE(pactl({"set-default-sink", "other_sink"}));
    EXPECT_TRUE(pumpUntil([&] { return resets.load() == 1; }));
    const QStringList warnings = test::takeWarnings();
    EXPECT_TRUE(warnings.contains("EndpointWatcher: Default device changed flow= 0 role= 2 device \"other_sink\""))
        << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.contains("EndpointWatcher: Triggering audio reset"));
    // Puts the shared server's default back for the other tests, and doubles as a second change
    // that must not reset again.
    ASSERT_TRUE(pactl({"set-default-sink", "voice_sink"}));
    // Waiting until the second change is logged gives a wrong second reset the chance to be
    // counted before the check.
    pumpUntil([&] { return test::takeWarnings().join('\n').contains("device \"voice_sink\""); });
    EXPECT_EQ(resets.load(), 1) << "nothing in use after the reset";
}

TEST_F(PrivatePulse, AnotherClientsStreamIsASessionWithItsVolume)
{
    QProcess player;
    // Endless silence keeps the stream open until the player is killed.
    player.setStandardInputFile(QStringLiteral("/dev/zero"));
    player.start(QStringLiteral("pacat"), {"--playback", "--device=voice_sink", "--raw"});
    ASSERT_TRUE(player.waitForStarted(20000));
    std::shared_ptr<PlatEndpointDevice> sink;
    ASSERT_EQ(backend_->device("voice_sink", &sink), PLAT_EP_OK);
    std::vector<PlatAudioSession> sessions;
    // The stream reaches the server some time after the process has started, so the session list
    // is polled.
    ASSERT_TRUE(pumpUntil([&] {
        sink->sessions(&sessions);
        return !sessions.empty();
    }));
    EXPECT_EQ(sessions[0].processId, uint32_t(player.processId()));
    EXPECT_NEAR(sessions[0].volume, 1.0f, 1e-3);
    EXPECT_FALSE(sessions[0].muted);
    ASSERT_EQ(sink->setSessionVolume(sessions[0].key, 0.5f), PLAT_EP_OK);
    float volume = 0;
    ASSERT_EQ(sink->sessionVolume(sessions[0].key, &volume), PLAT_EP_OK);
    EXPECT_NEAR(volume, 0.5f, 0.01f);
    std::shared_ptr<PlatEndpointDevice> other;
    ASSERT_EQ(backend_->device("other_sink", &other), PLAT_EP_OK);
    // The vector still holds voice_sink's session, so this call has to replace the contents, not
    // append to them, for the check to pass.
    other->sessions(&sessions);
    EXPECT_TRUE(sessions.empty()) << "sessions belong to their sink";
    player.kill();
    player.waitForFinished(20000);
}

// Reads packets through the event until `frames` came; the samples as floats.
std::vector<float> capture(PlatAudioClient& client, PlatEndpointEvent& event, uint32_t frames)
{
    std::unique_ptr<PlatCaptureClient> reader;
    // Not an ASSERT, because gtest's fatal assertions can only be used in functions that return
    // void.
    EXPECT_EQ(client.captureClient(&reader), PLAT_EP_OK);
    std::vector<float> out;
    // At most 400 waits of 100 ms, about 40 seconds. The result may be shorter than asked when
    // time runs out, or longer because whole packets are kept.
    for (int waits = 0; out.size() < frames && waits < 400; waits++) {
        event.wait(100);
        uint32_t next = 0;
        // One wake-up may stand for several packets, so everything queued is drained before
        // waiting again.
        while (reader->nextPacketSize(&next) == PLAT_EP_OK && next > 0) {
            const uint8_t* data = nullptr;
            uint32_t n = 0, flags = 0;
            if (reader->getBuffer(&data, &n, &flags) != PLAT_EP_OK)
                break;
            // The samples are copied before the buffer is released. Adding n frames as n floats
            // holds for one channel only, which is what both callers use.
            const float* f = reinterpret_cast<const float*>(data);
            out.insert(out.end(), f, f + n);
            reader->releaseBuffer(n);
        }
    }
    return out;
}

TEST_F(PrivatePulse, TheSineSourceArrivesThroughTheEventAndExclusiveIsRefused)
{
    std::shared_ptr<PlatEndpointDevice> source;
    ASSERT_EQ(backend_->device("sine_source", &source), PLAT_EP_OK);
    std::unique_ptr<PlatAudioClient> client;
    ASSERT_EQ(source->activate(&client), PLAT_EP_OK);
    PlatMixFormat format;
    ASSERT_EQ(client->mixFormat(&format), PLAT_EP_OK);
    EXPECT_EQ(format.tag, PLAT_FORMAT_EXTENSIBLE);
    EXPECT_EQ(format.subFormat, PLAT_SUBFORMAT_IEEE_FLOAT);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.rate, 48000u);
    // The refused attempt must leave the client usable, since the same one is initialized in
    // shared mode next.
    EXPECT_EQ(client->initialize(PLAT_SHARE_EXCLUSIVE, PLAT_STREAM_EVENTCALLBACK, 100000, 100000, format),
              PLAT_EP_E_EXCLUSIVE_MODE_NOT_ALLOWED);
    ASSERT_EQ(client->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, 0, 0, format), PLAT_EP_OK);
    PlatEndpointEvent event;
    client->setEventHandle(&event);
    ASSERT_EQ(client->start(), PLAT_EP_OK);
    const std::vector<float> samples = capture(*client, event, 48000);
    client->stop();
    // Fatal, because the loop below indexes the first 48000 samples.
    ASSERT_GE(samples.size(), 48000u);
    // 440 rising zero crossings a second, give or take the edges.
    int crossings = 0;
    float peak = 0;
    for (size_t i = 1; i < 48000; i++) {
        // Adds one per cycle, where the wave goes from negative to zero or above; one second at
        // 48000 Hz thus gives about 440.
        crossings += samples[i - 1] < 0 && samples[i] >= 0;
        peak = std::max(peak, std::fabs(samples[i]));
    }
    EXPECT_NEAR(crossings, 440, 3);
    EXPECT_GT(peak, 0.05f);
}

TEST_F(PrivatePulse, WhatIsRenderedComesBackThroughTheSinksLoopback)
{
    std::shared_ptr<PlatEndpointDevice> sink;
    ASSERT_EQ(backend_->device("voice_sink", &sink), PLAT_EP_OK);
    std::unique_ptr<PlatAudioClient> loop, play;
    // Two clients on the same sink: one reads its loopback, the other plays into it.
    ASSERT_EQ(sink->activate(&loop), PLAT_EP_OK);
    ASSERT_EQ(sink->activate(&play), PLAT_EP_OK);
    PlatMixFormat format;
    format.tag = PLAT_FORMAT_EXTENSIBLE;
    format.subFormat = PLAT_SUBFORMAT_IEEE_FLOAT;
    format.bits = 32;
    format.channels = 1;
    format.rate = 48000;
    format.channelMask = 4;
    ASSERT_EQ(loop->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK | PLAT_STREAM_LOOPBACK, 0, 0, format), PLAT_EP_OK);
    ASSERT_EQ(play->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, 600000, 0, format), PLAT_EP_OK);
    PlatEndpointEvent loopEvent, playEvent;
    loop->setEventHandle(&loopEvent);
    play->setEventHandle(&playEvent);
    std::unique_ptr<PlatRenderClient> writer;
    ASSERT_EQ(play->renderClient(&writer), PLAT_EP_OK);
    uint32_t bufferFrames = 0;
    ASSERT_EQ(play->bufferSize(&bufferFrames), PLAT_EP_OK);
    ASSERT_GT(bufferFrames, 0u);
    // The loopback runs before playback starts, so it is already listening when the tone begins.
    ASSERT_EQ(loop->start(), PLAT_EP_OK);
    ASSERT_EQ(play->start(), PLAT_EP_OK);
    std::atomic<bool> done{false};
    // Nothing between here and the join may return early, since destroying a joinable std::thread
    // terminates the program; capture uses only EXPECT for that reason to hold.
    std::thread renderer([&] {
        uint64_t t = 0;
        while (!done) {
            // The timeout lets the loop look at done again even when no event comes.
            playEvent.wait(50);
            uint32_t padding = 0;
            if (writer->padding(&padding) != PLAT_EP_OK)
                break;
            // Only the free part may be filled: with a buffer of 2880 frames and 480 still queued,
            // for example, room is 2400.
            const uint32_t room = bufferFrames - padding;
            if (room == 0)
                continue;
            uint8_t* data = nullptr;
            if (writer->getBuffer(room, &data) != PLAT_EP_OK)
                break;
            float* f = reinterpret_cast<float*>(data);
            // t runs on across buffers, so the sine has no phase jump where one buffer meets the
            // next.
            for (uint32_t i = 0; i < room; i++, t++)
                f[i] = 0.5f * float(std::sin(2 * M_PI * 1000 * double(t) / 48000));
            writer->releaseBuffer(room, 0);
        }
    });
    const std::vector<float> back = capture(*loop, loopEvent, 24000);
    done = true;
    renderer.join();
    float peak = 0;
    for (float v : back)
        peak = std::max(peak, std::fabs(v));
    // The tone's amplitude is 0.5. The lower bound rules out silence, the upper one a signal that
    // was doubled, which would peak near 1.0.
    EXPECT_GT(peak, 0.3f) << "the tone came back through the monitor";
    EXPECT_LT(peak, 0.6f);
}

// The capture thread's chunks, kept in place of encoding.
class ChunkTap : public WinCaptureEngine {
public:
    // The thread has to end here, while the override and the vectors still exist; by the time the
    // base destructor runs they are gone.
    ~ChunkTap() override { stopThread(); }
    void encodeAndSend(const ChunkPair& pair) override
    {
        // The capture thread appends while the test thread polls count, so both take the lock. The
        // vectors are read directly only after stopThread.
        std::lock_guard<std::mutex> hold(lock);
        // 480 samples are 10 ms at 48 kHz. They are copied so that they outlast the call.
        mics.emplace_back(pair.mic, pair.mic + 480);
        // Without echo there is no speaker pointer and nothing is added, so equal sizes of the two
        // lists show that each chunk was a pair.
        if (pair.speaker)
            speakers.emplace_back(pair.speaker, pair.speaker + 480);
    }
    size_t count(bool speaker)
    {
        std::lock_guard<std::mutex> hold(lock);
        return speaker ? speakers.size() : mics.size();
    }
    std::mutex lock;
    std::vector<std::vector<int16_t>> mics, speakers;
};

// Goertzel power of one 48 kHz chunk at `freq`.
double powerAt(const std::vector<int16_t>& chunk, double freq)
{
    // The recurrence needs just this one coefficient per frequency, and the return value is the
    // squared magnitude without any complex arithmetic.
    const double k = 2 * std::cos(2 * M_PI * freq / 48000);
    double s1 = 0, s2 = 0;
    for (int16_t v : chunk) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

// Chunks where `freq` stands well above `other`, of those after the first `skip`.
int toneChunks(const std::vector<std::vector<int16_t>>& chunks, double freq, double other, size_t skip)
{
    int n = 0;
    // A sine of amplitude A gives about (A * 240)² over 480 samples, so 1e9 corresponds to an
    // amplitude near 132. This keeps almost silent chunks from counting on their ratio alone.
    for (size_t i = skip; i < chunks.size(); i++)
        n += powerAt(chunks[i], freq) > 20 * powerAt(chunks[i], other) && powerAt(chunks[i], freq) > 1e9;
    return n;
}

TEST_F(PrivatePulse, TheCaptureThreadCutsTheSineSourceAndTheSinksEchoIntoChunks)
{
    // Without echo: the default source's 440 Hz as chunks (it delivers in bursts of seconds).
    {
        auto engine = std::make_unique<ChunkTap>();
        engine->startThread(QThread::HighestPriority);
        EXPECT_TRUE(pumpUntil([&] { return engine->count(false) >= 300; }, 60000)) << engine->count(false);
        engine->stopThread(); // the chunks are read after the join
        EXPECT_TRUE(engine->speakers.empty());
        // The first 10 chunks are skipped as start-up, so 12 leaves room for two bad ones: of 300
        // chunks, 290 are examined and 288 must carry the tone.
        EXPECT_GE(toneChunks(engine->mics, 440, 1000, 10), int(engine->mics.size()) - 12);
        // Taking the warnings also clears them; a "0 channel" line left from this part would fail
        // the last check of the echo part.
        const QStringList w = test::takeWarnings();
        EXPECT_TRUE(w.contains("CaptureEngine: Initialized mixer for 1 channel 48000 hz mic and 0 channel 48000 hz echo"))
            << w.join('\n').toStdString();
    }

    // With echo: a 1 kHz tone played on the sink comes back through its monitor as the speaker
    // chunk paired with each microphone chunk.
    const QString track = dir_->path() + "/tone1k.raw";
    {
        // The inner scope closes the file, so the whole tone is on disk before pacat opens it.
        QFile f(track);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Sixty seconds of mono samples, so that the tone can last through the wait for speaker
        // chunks.
        std::vector<int16_t> tone(48000 * 60);
        for (size_t i = 0; i < tone.size(); i++)
            tone[i] = int16_t(12000 * std::sin(2 * M_PI * 1000 * double(i) / 48000));
        f.write(reinterpret_cast<const char*>(tone.data()), qint64(tone.size() * 2));
    }
    QProcess player;
    // A raw file has no header, so format, rate and channels must match what was written above.
    player.start(QStringLiteral("pacat"), {"--playback", "--device=voice_sink", "--raw", "--format=s16le", "--rate=48000",
                                           "--channels=1", track});
    ASSERT_TRUE(player.waitForStarted(20000));
    context->settings.audioInputSystem = QStringLiteral("WASAPI");
    context->settings.audioOutputSystem = QStringLiteral("WASAPI");
    context->settings.wasapiOutput = QStringLiteral("voice_sink");
    WinCaptureRegistrar echoCapable;
    ASSERT_TRUE(context->settings.echoActive());
    auto engine = std::make_unique<ChunkTap>();
    engine->startThread(QThread::HighestPriority);
    EXPECT_TRUE(pumpUntil([&] { return engine->count(true) >= 30; }, 60000)) << engine->count(true);
    engine->stopThread();
    player.kill();
    player.waitForFinished(20000);
    ASSERT_EQ(engine->mics.size(), engine->speakers.size()) << "with echo every chunk is a pair";
    EXPECT_GE(toneChunks(engine->speakers, 1000, 440, 10), int(engine->speakers.size()) - 12) << "the sink's tone";
    EXPECT_GE(toneChunks(engine->mics, 440, 1000, 10), int(engine->mics.size()) - 12) << "the source's tone";
    const QString joined = test::takeWarnings().join('\n');
    EXPECT_TRUE(joined.contains("CaptureEngine: Initialized mixer for 1 channel 48000 hz mic and ")) << joined.toStdString();
    EXPECT_FALSE(joined.contains("and 0 channel")) << "the sink's monitor is the echo: " << joined.toStdString();
}

TEST_F(PrivatePulse, VoicePlaysOnTheSinkAndTurnsAnotherClientDownMeanwhile)
{
    OpusCodec codec;
    // The context holds a bare pointer to this local, so it is cleared at the end, before codec
    // goes out of scope.
    context->opusCodec = &codec;
    context->settings.attenuateOthers = true;
    context->settings.otherVolume = 0.5f;
    QProcess player;
    player.setStandardInputFile(QStringLiteral("/dev/zero"));
    player.start(QStringLiteral("pacat"), {"--playback", "--device=voice_sink", "--raw"});
    ASSERT_TRUE(player.waitForStarted(20000));
    std::shared_ptr<PlatEndpointDevice> sink;
    ASSERT_EQ(backend_->device("voice_sink", &sink), PLAT_EP_OK);
    std::string key;
    ASSERT_TRUE(pumpUntil([&] {
        std::vector<PlatAudioSession> sessions;
        sink->sessions(&sessions);
        // Matched by process id, so that the volume followed is the player's and no other
        // stream's.
        for (const PlatAudioSession& s : sessions)
            if (s.processId == uint32_t(player.processId()))
                key = s.key;
        return !key.empty();
    }));
    // A start of 0.8 shows that the lowering is relative: 0.8 * 0.5 gives the 0.4 expected below,
    // where an absolute setting would give 0.5.
    ASSERT_EQ(sink->setSessionVolume(key, 0.8f), PLAT_EP_OK);
    auto volume = [&] {
        // If the call leaves v untouched, -1 is far from both expected volumes, so it can't pass
        // for either.
        float v = -1;
        sink->sessionVolume(key, &v);
        return v;
    };

    auto engine = std::make_unique<WinPlaybackEngine>();
    engine->startThread(QThread::HighPriority);
    ASSERT_TRUE(pumpUntil([&] { return engine->isMixerReady(); }));
    auto user = std::make_shared<PeerUser>();
    OpusEncoder* enc = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr);
    int64_t t = 0;
    // Half a second of a tone, delivered as the network would: a packet every 10 ms.
    bool lowered = false;
    for (int i = 0; i < 50; i++) {
        float pcm[480];
        for (float& v : pcm)
            v = float(0.5 * std::sin(2 * M_PI * 600 * double(t++) / 48000));
        unsigned char data[400];
        const int len = opus_encode_float(enc, pcm, 480, data, sizeof data);
        // The frame is a zero byte, a length byte and then the Opus packet.
        QByteArray frame(1, '\0');
        frame.append(char(len));
        frame.append(reinterpret_cast<const char*>(data), len);
        engine->addFrameToBuffer(user, frame, uint32_t(i), 4);
        QThread::msleep(10);
        // Checked after each packet, because the volume may already be back up by the time the
        // loop ends.
        lowered = lowered || std::fabs(volume() - 0.4f) < 0.01f;
    }
    opus_encoder_destroy(enc);
    EXPECT_TRUE(lowered || pumpUntil([&] { return std::fabs(volume() - 0.4f) < 0.01f; }, 5000))
        << "turned down while voice plays: " << volume();
    // No more packets come, and the player must return to its own 0.8 without being told to, not
    // to full volume.
    EXPECT_TRUE(pumpUntil([&] { return std::fabs(volume() - 0.8f) < 0.01f; })) << "back after it: " << volume();
    // The engine is destroyed before the codec pointer is cleared, so it never runs with the codec
    // gone.
    engine.reset();
    context->opusCodec = nullptr;
    player.kill();
    player.waitForFinished(20000);
}

} // namespace
} // namespace zuzodu
