// Settings, log services, timer and voice route.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSet>

#include <thread>

#include <gtest/gtest.h>

#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu/src/zuzodu/zuzodu_route.h"
#include "zuzodu/src/zuzodu/zuzodu_settings.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

// Checks small services that most of these tests build as locals, so each starts from fresh state.
// The log queue, the message output slot and the back end registry are reached without an object
// and outlive a test: the log tests therefore compare against the queue length found at the start,
// and the relay test empties the slot it filled. Time comes from a clock stepped by hand except in
// one test. The route tests run publish, withdraw and choose in a fixed order, because the link
// that is current depends on the whole history.
TEST(VoiceSettings, DefaultsThenCreationValues)
{
    Settings s;
    EXPECT_EQ(s.transmitMode.load(), TransmitMode::VoiceActivity);
    EXPECT_FLOAT_EQ(s.maxDistance, 15.0f);
    EXPECT_EQ(s.minLoudness.load(), 1000);
    EXPECT_EQ(s.noiseCancelMode.load(), 2);
    EXPECT_FALSE(s.transmitPosition);
    EXPECT_FALSE(s.positionalHeadphone);
    EXPECT_FLOAT_EQ(s.maxDistanceVolume, 0.8f);
    EXPECT_EQ(s.inputChannelMask.load(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(s.sslCiphers.get(), QStringLiteral("ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM"));
    EXPECT_EQ(s.pushClickOnSound.get(), QStringLiteral(":/cue_on.ogg"));
    EXPECT_EQ(s.userActiveSeconds.load(), 5);
    EXPECT_TRUE(s.usersOnTop);
    EXPECT_TRUE(s.clientCertificate.get().chain.isEmpty());
    EXPECT_TRUE(s.clientCertificate.get().key.isNull());

    // The same object is reused, so a field the call skipped would still show its default:
    // maxDistance must go from 15 to 100 and minLoudness from 1000 to 10000.
    s.applyCreationValues();
    EXPECT_EQ(s.transmitMode.load(), TransmitMode::PushToTalk);
    EXPECT_FLOAT_EQ(s.maxDistance, 100.0f);
    EXPECT_EQ(s.minLoudness.load(), 10000);
    EXPECT_EQ(s.noiseCancelMode.load(), 1);
    EXPECT_TRUE(s.transmitPosition);
    EXPECT_TRUE(s.positionalHeadphone);
    // positionalAudio, minDistance, bloom, loopMode, mute and deaf are read only after the call,
    // so these rows fix their final value and not that it changed.
    EXPECT_TRUE(s.positionalAudio);
    EXPECT_FLOAT_EQ(s.maxDistanceVolume, 0.0f);
    EXPECT_FLOAT_EQ(s.minDistance, 1.0f);
    EXPECT_FLOAT_EQ(s.bloom, 0.5f);
    EXPECT_EQ(s.loopMode.load(), LoopbackMode::None);
    EXPECT_FALSE(s.mute);
    EXPECT_FALSE(s.deaf);
}

// A back end in name only: create() yields no engine, because the echo question needs just the
// name and supportsEchoWith(). Constructing it registers it and its destruction takes it off
// again, which the next two tests rely on.
class EchoCapture : public CaptureRegistrar {
public:
    EchoCapture() : CaptureRegistrar(QStringLiteral("Pulse"), 10) {}
    std::shared_ptr<CaptureEngine> create() override { return nullptr; }
    // Accepts only an output named like this input: "Pulse" with "Pulse" passes, any other pair
    // does not.
    bool supportsEchoWith(const QString& output) const override { return output == name(); }
};

// The missing conditions are filled in one at a time and the answer turns true only with the last;
// then the echo switch alone turns it back.
TEST(VoiceSettings, EchoNeedsTheNamedInputBackEndAndItsAnswer)
{
    Settings s;
    EXPECT_TRUE(s.echo);
    EXPECT_FALSE(s.isEchoCancellationActive()) << "no input back end registered";
    EchoCapture capture;
    EXPECT_FALSE(s.isEchoCancellationActive()) << "audioInputSystem names none";
    s.audioInputSystem = QStringLiteral("Pulse");
    EXPECT_FALSE(s.echoActive()) << "the back end cannot cancel an unnamed output";
    s.audioOutputSystem = QStringLiteral("Pulse");
    EXPECT_TRUE(s.isEchoCancellationActive());
    s.echo = false;
    EXPECT_FALSE(s.isEchoCancellationActive());
}

TEST(VoiceSettings, EchoAfterTheBackEndLeft)
{
    Settings s;
    s.audioInputSystem = QStringLiteral("Pulse");
    s.audioOutputSystem = QStringLiteral("Pulse");
    {
        // The inner block ends the registrar's life while both names stay set, so the second
        // answer has to come from a new lookup and not from a kept result.
        EchoCapture capture;
        EXPECT_TRUE(s.echoActive());
    }
    EXPECT_FALSE(s.echoActive());
}

TEST(VoiceLog, TwoThreadsQueueEveryEntry)
{
    // Earlier tests may have left entries in the shared queue, so the counting starts from its
    // present length.
    const int before = Log::queued().size();
    auto queue = [](int thread) {
        // Every text is distinct, from "t1 #0" to "t2 #999", which lets the set below tell a lost
        // entry from a repeated one.
        for (int i = 0; i < 1000; ++i)
            Log::logOrQueue(Critical, QStringLiteral("t%1 #%2").arg(thread).arg(i));
    };
    std::thread a(queue, 1);
    std::thread b(queue, 2);
    a.join();
    b.join();
    const QVector<LogMessage> all = Log::queued();
    ASSERT_EQ(all.size(), before + 2000);
    QSet<QString> texts;
    // New entries are expected behind the old ones, so the scan starts at the former length.
    for (int i = before; i < all.size(); ++i) {
        texts.insert(all[i].console);
        EXPECT_EQ(all[i].type, Critical);
        EXPECT_TRUE(all[i].terse.isEmpty());
        EXPECT_FALSE(all[i].ownMessage);
        EXPECT_FALSE(all[i].ignoreSpeech);
    }
    // The size alone would miss an entry stored twice in place of another; 2000 different texts
    // rule that out.
    EXPECT_EQ(texts.size(), 2000);
}

class RecordingLog : public Log {
public:
    QStringList lines;
    void log(LogMessageType, const QString& console, const QString&, bool, const QString&, bool) override
    {
        lines << console;
    }
};

TEST(VoiceLog, AContextLogTakesTheRequestInsteadOfTheQueue)
{
    test::PublishedContext context;
    RecordingLog log;
    context->log = &log;
    const int before = Log::queued().size();
    Log::logOrQueue(Critical, QStringLiteral("CodecInit: Opus could not be loaded; voice encoding and decoding are unavailable."));
    // Reset before the end of the test: log is declared after context and so is destroyed first,
    // which would leave the context pointing at a dead object.
    context->log = nullptr;
    // Together with the next check this shows that the entry went to the context's log and was not
    // queued as well.
    EXPECT_EQ(Log::queued().size(), before);
    EXPECT_EQ(log.lines, QStringList{"CodecInit: Opus could not be loaded; voice encoding and decoding are unavailable."});
}

class BoxReceiver : public QObject {
public:
    QStringList texts;
    bool event(QEvent* e) override
    {
        // The cast below is valid only because the type was tested first. Returning true marks the
        // event as handled; other types go on to QObject.
        if (e->type() == MessageBoxEvent::kType) {
            texts << static_cast<MessageBoxEvent*>(e)->text;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(VoiceLog, MessageBoxesReachAReceiverAndVanishWithoutOne)
{
    test::takeWarnings();
    // No receiver: nothing made (the leak check at exit would see an event left over).
    postMessageBox(nullptr, QStringLiteral("Voice datagrams work again; voice goes back to datagrams."));
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::takeWarnings().isEmpty());

    BoxReceiver receiver;
    std::thread other([&] { postMessageBox(&receiver, QStringLiteral("from the network thread")); });
    // The receiver belongs to this thread, so the posted event waits in its queue until
    // processEvents() runs, even though the posting thread has ended.
    other.join();
    EXPECT_TRUE(receiver.texts.isEmpty()) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.texts, QStringList{"from the network thread"});
}

TEST(VoiceLog, TheMessageOutputEmitterOutlivesTheContextsReference)
{
    auto relay = std::make_shared<LogRelay>();
    std::weak_ptr<LogRelay> weak = relay;
    LogRelay::setMessageOutput(relay);
    // Gives up the test's own reference. If the slot held no share of its own, the weak pointer
    // would expire here.
    relay.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(LogRelay::messageOutput().get(), weak.lock().get());
    // Clearing the slot must drop the last reference, so a hidden second owner would show in the
    // next check.
    LogRelay::setMessageOutput(nullptr);
    EXPECT_TRUE(weak.expired());
}

TEST(VoiceTimerClock, ElapsedRestartAndStepping)
{
    // Time moves only when clock.now is changed, so the values below can be compared exactly.
    test::FakeClock clock;
    VoiceTimer stopped;
    EXPECT_FALSE(stopped.isStarted());
    VoiceTimer t(true);
    EXPECT_TRUE(t.isStarted());
    EXPECT_EQ(t.elapsed(), 0u);
    clock.now += 1500;
    EXPECT_EQ(t.elapsed(), 1500u);
    EXPECT_EQ(t.restart(), 1500u);
    EXPECT_EQ(t.elapsed(), 0u);

    // At 1000 the interval is reached but not passed. At 1250 it is passed, and the stamp moves on
    // by 1000, which leaves 250 counting towards the next interval. The second question then sees
    // only 250, answers false and leaves the stamp alone.
    clock.now += 1000;
    EXPECT_FALSE(t.isElapsed(1000)) << "exactly the interval is not past it";
    clock.now += 250;
    EXPECT_TRUE(t.isElapsed(1000));
    EXPECT_EQ(t.elapsed(), 250u) << "the stamp moves by exactly the interval";
    EXPECT_FALSE(t.isElapsed(1000));
    EXPECT_EQ(t.elapsed(), 250u);

    VoiceTimer copy = t;
    EXPECT_EQ(copy.elapsed(), 250u);
}

TEST(VoiceTimerClock, TheRealClockIsMonotonicMicroseconds)
{
    VoiceTimer t(true);
    const uint64_t a = VoiceTimer::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t b = VoiceTimer::now();
    // The lower bound allows one millisecond less than the 20 ms sleep; a clock counting
    // milliseconds would give about 20 and fail. The upper bound is a full minute, so a busy
    // machine still passes.
    EXPECT_GE(b - a, 19000u);
    EXPECT_LT(b - a, 60000000u);
    EXPECT_GE(t.elapsed(), 19000u);
}

// Route rows: each step, then the link (by number, 0 for none) that is current after it.
struct RouteStep {
    const char* op; // "publish", "withdraw", "choose"
    int instance;
    int link;     // for publish: the link's number
    int current;  // expected current link, 0 = none
};

TEST(VoiceRouteChoice, NewestPublishUntilAChoiceThenTheChoice)
{
    // The rows are one running history and not separate cases. Each expects the state left by
    // those above it, so a row cannot be moved or dropped alone.
    const RouteStep steps[] = {
        {"publish", 1, 11, 11},
        {"publish", 2, 21, 21},  // the newest start is current
        {"choose", 1, 0, 11},    // transmit switched on at instance 1
        {"publish", 2, 22, 11},  // others' publishes don't take the route
        {"publish", 1, 12, 12},  // its own reconnection stays current
        {"publish", 3, 31, 12},
        {"withdraw", 1, 0, 31},  // withdrawn: the newest
        {"publish", 1, 13, 13},  // the choice went with the withdrawal
        {"withdraw", 1, 0, 31},
        {"withdraw", 3, 0, 22},
        {"withdraw", 2, 0, 0},
        {"choose", 4, 0, 0},     // chosen before it publishes
        {"publish", 5, 51, 51},
        {"publish", 4, 41, 41},
        {"publish", 5, 52, 41},
    };
    VoiceRoute route;
    std::map<int, std::shared_ptr<ServerLink>> links;
    for (const RouteStep& s : steps) {
        // Wrapped in std::string because comparing two char pointers would compare addresses and
        // not text.
        if (std::string(s.op) == "publish") {
            auto link = std::make_shared<ServerLink>();
            // Link 11 gets session 111, so no link's session can be mistaken for the 0 that means
            // no link.
            link->setSession(uint32_t(s.link) + 100);
            // The map keeps every link alive after the route drops it, so a later link cannot
            // reuse its address and pass for it.
            links[s.link] = link;
            route.publish(s.instance, link);
        } else if (std::string(s.op) == "withdraw") {
            route.withdraw(s.instance);
        } else {
            route.choose(s.instance);
        }
        const std::shared_ptr<ServerLink> now = route.current();
        if (s.current == 0) {
            EXPECT_EQ(now, nullptr) << s.op << " " << s.instance;
            EXPECT_EQ(route.currentSession(), 0u);
        } else {
            EXPECT_EQ(now, links[s.current]) << s.op << " " << s.instance << " expected link " << s.current;
            EXPECT_EQ(route.currentSession(), uint32_t(s.current) + 100);
        }
    }
}

TEST(VoiceRouteChoice, ACopyOutlivesWithdrawalAndTheRouteHoldsNoOldLink)
{
    VoiceRoute route;
    auto link = std::make_shared<ServerLink>();
    std::weak_ptr<ServerLink> weak = link;
    route.publish(1, link);
    link.reset();
    std::shared_ptr<ServerLink> copy = route.current();
    route.withdraw(1);
    EXPECT_FALSE(weak.expired());
    EXPECT_EQ(copy, weak.lock());
    // With the last copy gone the link must be freed, which proves that withdraw() left no
    // reference in the route.
    copy.reset();
    EXPECT_TRUE(weak.expired());

    auto first = std::make_shared<ServerLink>();
    std::weak_ptr<ServerLink> firstWeak = first;
    // Moved in, so the route holds the only reference and the republish below must free it.
    route.publish(2, std::move(first));
    route.publish(2, std::make_shared<ServerLink>());
    EXPECT_TRUE(firstWeak.expired()) << "a republish replaces the instance's earlier link";
}

TEST(VoiceContextFields, SessionIdIsTheRoutesAndScalarsStartAsDocumented)
{
    test::TempHome home;
    VoiceClientContext context;
    EXPECT_EQ(context.sessionId(), 0u);
    auto link = std::make_shared<ServerLink>();
    link->setSession(42);
    // Instance 0 is a real instance here; only a link number or session of 0 means none.
    context.route.publish(0, link);
    EXPECT_EQ(context.sessionId(), 42u);
    EXPECT_EQ(context.currentLink(), link);
    EXPECT_EQ(context.maxBandwidth.load(), -1);
    EXPECT_EQ(context.audioBandwidth.load(), -1);
    EXPECT_EQ(context.doublePushInterval.load(), 1000000u);
    EXPECT_TRUE(context.doublePushTimer.isStarted());
    EXPECT_TRUE(context.useOpus);
    EXPECT_EQ(context.mainWindow, nullptr);
    EXPECT_EQ(context.audioOutput.get(), nullptr);
    EXPECT_TRUE(context.codecs.get().isEmpty());
}

} // namespace
} // namespace zuzodu
