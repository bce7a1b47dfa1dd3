// The voice bandwidth fit, and the loopback user: loss, delay and order, its queue's bound, and
// its frames reaching its speech buffer inside a mix while a writer waits for the table.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <opus/opus.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_loopback.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_speech.h"
#include "peer_process.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

using test::pumpUntil;

// The user's message boxes.
class Window : public QObject {
public:
    QStringList texts;
    bool event(QEvent* e) override
    {
        // The type is checked before the cast, since a QObject gets other events here too.
        if (e->type() == MessageBoxEvent::kType) {
            texts.append(static_cast<MessageBoxEvent*>(e)->text);
            return true;
        }
        return QObject::event(e);
    }
};

class Bandwidth : public ::testing::Test {
protected:
    Bandwidth()
    {
        context->mainWindow = &window;
        context->settings.quality = 40000;
        context->settings.framesPerPacket = 2;
        context->settings.transmitPosition = true;
    }
    // The window is destroyed before the context, so the pointer is cleared while both still
    // exist.
    ~Bandwidth() override { context->mainWindow = nullptr; }
    QStringList messages()
    {
        // The message boxes arrive as posted events, so they have to be delivered before the texts
        // are read. Taking the texts empties the list, and each call gives only what is new since
        // the last.
        QCoreApplication::sendPostedEvents(&window);
        QStringList out = window.texts;
        window.texts.clear();
        return out;
    }
    test::TempHome home;
    test::PublishedContext context;
    Window window;
};

TEST_F(Bandwidth, TheEstimateCountsHeadersPositionAndTunnel)
{
    // Two frames of 10 ms make 50 packets a second. The position and the tunnel each add 12 bytes
    // to a packet, 12 * 8 * 50 = 4800 bit/s: 54800 with neither, 59600 with one, 64400 with both.
    const struct {
        bool position, tcp;
        int32_t estimate;
    } rows[] = {{true, false, 59600}, {false, true, 59600}, {false, false, 54800}, {true, true, 64400}};
    for (const auto& r : rows) {
        context->settings.transmitPosition = r.position;
        context->settings.tcpOnly = r.tcp;
        EXPECT_EQ(CaptureEngine::estimateBandwidth(40000, 2), r.estimate) << r.position << r.tcp;
    }
}

TEST_F(Bandwidth, ALimitLowersTheRateAndLengthensThePackets)
{
    // With two frames the overhead is 59600 - 40000 = 19600, and the rate goes down in steps of
    // 1000: a limit of 50000 leaves 30400, so 30000. A limit of 40000 would leave only 20000 that
    // way; four frames need fewer headers and leave 29000. The rate stops at 8000, even when the
    // limit of 16000 is then still exceeded. -1 means no limit.
    const struct {
        int32_t limit, quality, frames;
    } rows[] = {{59600, 40000, 2}, {59599, 39000, 2}, {50000, 30000, 2}, {40000, 29000, 4},
                {32000, 21000, 4}, {16000, 8000, 4}, {-1, 40000, 2}};
    for (const auto& r : rows) {
        const CaptureEngine::Bandwidth b = CaptureEngine::fitToBandwidth(r.limit);
        EXPECT_EQ(b.quality, r.quality) << r.limit;
        EXPECT_EQ(b.framesPerPacket, r.frames) << r.limit;
    }
    context->settings.framesPerPacket = 1;
    EXPECT_EQ(CaptureEngine::fitToBandwidth(50000).framesPerPacket, 2) << "one frame moves to two first";
}

TEST_F(Bandwidth, FramesPerPacketAreKeptToWhatOpusPacks)
{
    // Opus has packets of 10, 20, 40 and 60 ms, so 3 goes up to 4 and 5 to 6, while anything below
    // 1 or above 6 is brought to the nearest end.
    const std::pair<int32_t, int32_t> rows[] = {{0, 1}, {-3, 1}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 6}, {6, 6}, {9, 6}};
    for (const auto& [setting, frames] : rows) {
        context->settings.framesPerPacket = setting;
        // No limit is given, so a changed frame count comes from the rounding alone and not from
        // the bandwidth fit.
        EXPECT_EQ(CaptureEngine::fitToBandwidth(-1).framesPerPacket, frames) << setting;
        EXPECT_GT(CaptureEngine::estimateBandwidth(40000, setting), 40000) << "no division by " << setting;
    }
}

TEST_F(Bandwidth, TheServersLimitTellsTheUserOnceAndOnlyStoresWithoutAnEngine)
{
    CaptureEngine::adjustBandwidth(59600);
    EXPECT_TRUE(messages().isEmpty()) << "it fits";
    CaptureEngine::adjustBandwidth(40000);
    EXPECT_EQ(messages(),
              QStringList{"The voice server allows at most 40 kbit/s; voice quality lowered to 29 kbit/s (40 ms)"});
    // The limit is kept in the context even though there is no engine to apply it to.
    EXPECT_EQ(context->maxBandwidth.load(), 40000);
    EXPECT_FALSE(context->audioInput.get()) << "no engine was started from the network thread";
    CaptureEngine::adjustBandwidth(40000);
    EXPECT_TRUE(messages().isEmpty()) << "the same limit again changes nothing";
    auto engine = std::make_shared<CaptureEngine>();
    context->audioInput = engine;
    CaptureEngine::adjustBandwidth(32000);
    EXPECT_EQ(engine->quality.load(), 21000);
    EXPECT_EQ(engine->framesPerPacket.load(), 4);
    // The fit starts from the user's settings and not from the engine's current values, so lifting
    // the limit brings back 40000 rather than staying at 21000.
    CaptureEngine::adjustBandwidth(-1);
    EXPECT_EQ(engine->quality.load(), 40000);
    EXPECT_TRUE(messages().size() == 1) << "only the lowering told";
    // Without a limit nothing is told, even when the rate's floor changes the setting.
    context->settings.quality = 5000;
    CaptureEngine::adjustBandwidth(16000);
    // Throws away whatever the call before told, so that the last check sees only the call without
    // a limit.
    messages();
    CaptureEngine::adjustBandwidth(-1);
    EXPECT_EQ(engine->quality.load(), 8000);
    EXPECT_TRUE(messages().isEmpty());
    context->audioInput = nullptr;
}

// ---- the loopback user ----

// Opus packets as the capture side builds them: header 0x80 | target, sequence, size word, data.
class Packets {
public:
    Packets() { enc_ = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, nullptr); }
    ~Packets() { opus_encoder_destroy(enc_); }
    // Makes one 10 ms packet (480 samples at 48 kHz). t_ runs on from packet to packet, so the
    // tone has no jump between them. The terminator is bit 0x2000 of the size word, above any
    // length the 400 byte buffer allows.
    QByteArray next(uint32_t sequence, uint8_t target = 0, bool terminator = false)
    {
        float pcm[480];
        for (float& v : pcm)
            v = float(0.5 * std::sin(2 * M_PI * 600 * double(t_++) / 48000));
        unsigned char data[400];
        const int len = opus_encode_float(enc_, pcm, 480, data, sizeof data);
        QByteArray p(1, char(0x80 | target));
        // One byte below 0x80, otherwise two with the top bit set in the first: 500 (0x1F4)
        // becomes 81 F4. Two bytes carry 14 bits, so a value has to stay below 0x4000; the size
        // word with its terminator bit does.
        auto varint = [&](uint32_t v) {
            if (v < 0x80) {
                p.append(char(v));
            } else {
                p.append(char(0x80 | (v >> 8)));
                p.append(char(v & 0xFF));
            }
        };
        varint(sequence);
        varint(uint32_t(len) | (terminator ? 0x2000u : 0u));
        p.append(reinterpret_cast<const char*>(data), len);
        return p;
    }

private:
    OpusEncoder* enc_;
    int64_t t_ = 0;
};

class Engine : public PlaybackEngine {
public:
    using PlaybackEngine::insertBuffer;
    // Sets the format by hand, so that mix() can be called straight from a test without an audio
    // device.
    void layout()
    {
        sampleFormat = 1;
        mixerFrequency = 48000;
        channelCount = 2;
        const uint32_t masks[] = {0x1, 0x2};
        initializeMixer(masks, false);
    }
};

// The generator's next values, then its top.
struct Scripted {
    // Static because LoopbackUser::random is a plain function pointer and can carry no state. Only
    // one Scripted may therefore be in use at a time.
    static inline std::vector<int> values;
    static inline size_t at = 0;
    // Past the script's end each draw is 32767, which no loss setting up to 1.0 drops but which
    // gives the longest delay.
    static int next() { return at < values.size() ? values[at++] : 32767; }
    explicit Scripted(std::vector<int> v)
    {
        values = std::move(v);
        at = 0;
        LoopbackUser::random = &Scripted::next;
    }
    ~Scripted() { LoopbackUser::random = nullptr; }
};

class Loopback : public ::testing::Test {
protected:
    Loopback()
    {
        context->opusCodec = &codec;
        engine = std::make_shared<Engine>();
        engine->layout();
        context->audioOutput = engine;
        // The loopback user is shared by the whole process, so its queue is emptied before and
        // after each test. The warnings are taken for the same reason: a test that counts them
        // must not see older ones.
        loop->clear();
        test::takeWarnings();
    }
    ~Loopback() override
    {
        // Both references to the engine go first, so that its buffers are destroyed while the
        // codec and the context still exist.
        context->audioOutput = nullptr;
        engine.reset();
        loop->clear();
        context->opusCodec = nullptr;
    }
    // Plays one period; the speech buffer of the loopback user, if any.
    SpeechPlayer* period()
    {
        // 480 frames of two channels. The returned pointer belongs to the engine and is good only
        // until that buffer is dropped.
        std::vector<float> out(960);
        engine->mix(out.data(), 480);
        return engine->speechBufferOf(loop.get());
    }
    test::TempHome home;
    test::PublishedContext context;
    test::FakeClock clock;
    OpusCodec codec;
    std::shared_ptr<Engine> engine;
    const std::shared_ptr<LoopbackUser>& loop = LoopbackUser::get();
    Packets packets;
};

TEST_F(Loopback, TheUserIsLoopbackSessionZero)
{
    EXPECT_EQ(loop->name.get(), "Loopback");
    EXPECT_EQ(loop->session, 0u);
    EXPECT_EQ(loop->userId.load(), 0);
}

TEST_F(Loopback, WithoutLossOrDelayAPacketPlaysAtTheNextFrame)
{
    clock.advanceSeconds(1); // more than 100 ms since anything was fetched
    loop->addFrame(packets.next(0));
    ASSERT_TRUE(engine->speechBufferOf(loop.get())) << "the first packet after a pause makes the buffer";
    EXPECT_EQ(loop->queued(), 1u);
    SpeechPlayer* speech = period();
    ASSERT_TRUE(speech);
    EXPECT_EQ(loop->queued(), 0u);
    EXPECT_EQ(speech->ticks(), 1u) << "decoded at once";
    EXPECT_EQ(loop->talkState.load(), Settings::Talking) << "target 0: the flags byte holds the target alone";
    loop->addFrame(packets.next(1, 2));
    period();
    EXPECT_EQ(loop->talkState.load(), Settings::Whispering);
}

TEST_F(Loopback, OnlyMoreThan100MillisecondsAfterAFetchAPacketGoesWithoutDelay)
{
    context->settings.loopbackMaxPacketDelay = 200.0f;
    // Packet 0 draws 0 (loss); packet 1 draws 0 (loss) and 32767 (the full 200 ms); packet 2 draws
    // 0 (loss). The last 32767 should stay unused: were packet 2 to draw a delay, it would wait
    // 200 ms and the final count would be 2.
    Scripted random({0, 0, 32767, 0, 32767});
    clock.advanceSeconds(1);
    loop->addFrame(packets.next(0)); // loss draw only: no delay after a pause
    SpeechPlayer* speech = period();
    ASSERT_TRUE(speech);
    clock.advanceSeconds(0.1); // exactly 100 ms since the fetch: still within the transmission
    loop->addFrame(packets.next(1)); // loss, then a delay of 200 ms
    loop->fetchFrames(*speech);
    EXPECT_EQ(loop->queued(), 1u) << "it waits its delay";
    // The clock counts microseconds. It now stands 100.001 ms after packet 1 was added, so that
    // packet's 200 ms are not over yet.
    clock.now.fetch_add(100001); // just over 100 ms since that fetch
    loop->addFrame(packets.next(2)); // loss draw only
    loop->fetchFrames(*speech);
    EXPECT_EQ(loop->queued(), 1u) << "the new one went at once, the delayed one still waits";
}

TEST_F(Loopback, FullLossDropsUnlessTheGeneratorGivesItsTop)
{
    context->settings.loopbackPacketLoss = 1.0f;
    // A draw is divided by 32767 and the packet is lost if the result is below the loss setting: 0
    // and 32766 / 32767 are below 1.0, 32767 / 32767 is not.
    Scripted random({0, 32766, 32767});
    clock.advanceSeconds(1);
    loop->addFrame(packets.next(0));
    loop->addFrame(packets.next(1));
    EXPECT_EQ(loop->queued(), 0u);
    EXPECT_EQ(test::takeWarnings().count("Drop"), 2);
    loop->addFrame(packets.next(2));
    EXPECT_EQ(loop->queued(), 1u) << "r = 1.0 is not below 1.0";
}

TEST_F(Loopback, DelaysReorderAndTheJitterBufferRestoresTheOrder)
{
    context->settings.loopbackMaxPacketDelay = 200.0f;
    // Loss draws, then delay draws: the second packet waits longer than the third.
    Scripted random({0, 0, 32767, 0, 0});
    clock.advanceSeconds(1);
    loop->addFrame(packets.next(0)); // wakes: no delay
    // This fetch starts the transmission; without it the next packets would still count as coming
    // after a pause and draw no delay.
    SpeechPlayer* speech = period();
    ASSERT_TRUE(speech);
    loop->addFrame(packets.next(1)); // 200 ms
    loop->addFrame(packets.next(2)); // 0 ms
    clock.advanceSeconds(0.1);
    loop->fetchFrames(*speech);
    EXPECT_EQ(loop->queued(), 1u) << "the later packet overtook the earlier";
    // Now 250 ms after it was added, the packet with the 200 ms delay is due as well.
    clock.advanceSeconds(0.15);
    loop->fetchFrames(*speech);
    EXPECT_EQ(loop->queued(), 0u);
    // The next period plays the earlier one, put back in its place by its sequence.
    EXPECT_TRUE(period());
    // No misses: the earlier packet came out of the queue last but still in time for its place.
    EXPECT_EQ(speech->missCount(), 0);
}

TEST_F(Loopback, PacketsOfAnotherCodecAreDropped)
{
    clock.advanceSeconds(1);
    loop->addFrame(packets.next(0));
    period();
    SpeechPlayer* speech = engine->speechBufferOf(loop.get());
    ASSERT_TRUE(speech);
    // A Speex packet at the same time as an Opus one: the Opus buffer takes only its own.
    QByteArray speex = QByteArray::fromHex("4002") + QByteArray::fromHex("05") + QByteArray(5, 'x') + QByteArray(1, 0);
    loop->addFrame(packets.next(1));
    loop->addFrame(speex);
    // Both are queued: the codec is not looked at when a packet is added, only when the packets
    // are fetched.
    EXPECT_EQ(loop->queued(), 2u);
    period();
    EXPECT_EQ(loop->queued(), 0u);
    EXPECT_EQ(engine->speechBufferOf(loop.get()), speech) << "the buffer stays the Opus one";
}

TEST_F(Loopback, WithoutPlaybackTheQueueKeepsTwoSeconds)
{
    context->audioOutput = nullptr;
    // Nothing fetches, so only the queue's own bound removes packets. 500 packets 10 ms apart span
    // 5 seconds, of which the last 2 seconds, about 200 packets, may stay. The checks allow one
    // either way for the packet right at the edge.
    for (int i = 0; i < 500; i++) {
        loop->addFrame(packets.next(uint32_t(i)));
        clock.advanceSeconds(0.01);
    }
    EXPECT_LE(loop->queued(), 201u);
    EXPECT_GE(loop->queued(), 199u);
}

// Waits inside the mix until a writer is blocked on the table, then lets the period go on.
// The writer's thread and flags belong to the test: the writer deletes the holder.
struct Writer {
    std::thread thread;
    std::atomic<bool> waiting{false}, done{false};
};

class Holder : public PlaybackBuffer {
public:
    Holder(Engine& e, Writer& w) : PlaybackBuffer("holder"), engine(e), writer(w) { growBuffer(960); }
    bool prepareSampleBuffer(uint32_t) override
    {
        Writer& w = writer;
        Engine& en = engine;
        // Captures the writer and the engine by local references and not this: dropAllBuffers()
        // deletes this holder, and the thread still sets done afterwards.
        w.thread = std::thread([&w, &en] {
            w.waiting = true;
            en.dropAllBuffers(); // takes the write lock: waits for the period
            w.done = true;
        });
        while (!w.waiting.load())
            std::this_thread::yield();
        // The flag is set just before the call that takes the lock, so this pause gives the thread
        // time to be really blocked there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }
    Engine& engine;
    Writer& writer;
};

TEST_F(Loopback, ItsFramesReachItsBufferInsideAMixWhileAWriterWaits)
{
    clock.advanceSeconds(1);
    loop->addFrame(packets.next(0));
    SpeechPlayer* speech = engine->speechBufferOf(loop.get());
    ASSERT_TRUE(speech);
    // From here speech points to a deleted buffer. It is dropped so that the table can be filled
    // anew, with the holder put in before the next packet makes a speech buffer again.
    engine->dropBuffer(speech);
    Writer writer;
    engine->insertBuffer(nullptr, std::make_unique<Holder>(*engine, writer));
    loop->addFrame(packets.next(1));
    ASSERT_TRUE(engine->speechBufferOf(loop.get()));
    std::vector<float> out(960);
    std::atomic<bool> mixed{false};
    // The mix runs on its own thread so that a period which never ends shows as a failed wait.
    // That could happen if handing over the frames took the table's lock again: it might wait
    // behind the writer, which itself waits for the period.
    std::thread mixer([&] {
        engine->mix(out.data(), 480);
        mixed = true;
    });
    EXPECT_TRUE(pumpUntil([&] { return mixed.load(); }, 20000)) << "the period ends with a writer waiting";
    mixer.join();
    // Joined after the mixer, because the writer's thread is only started inside the mix.
    writer.thread.join();
    EXPECT_TRUE(writer.done.load());
    EXPECT_EQ(loop->queued(), 0u) << "the packet went straight to the speech buffer";
    EXPECT_EQ(engine->bufferCount(), 0u) << "then the writer ran";
}

} // namespace
} // namespace zuzodu
