// The built-in positional plugin and the plugin manager: linking, vectors, the context the voice
// server hears, and the position source's registration.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

#include "scripted_link.h"
#include "zuzodu/src/zuzodu/zuzodu_plugin.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {

// A position source the test steers.
struct Source : api::Client::PositionalInterface {
    std::atomic<bool> answer{true};
    std::atomic<bool> available{true};
    float position[3] = {1, 2, 3}, front[3] = {0, 0, 1}, top[3] = {0, 1, 0};
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    std::atomic<int> slowMs{0};
    bool getPositionalData(bool& avail, float p[3], float f[3], float t[3]) override
    {
        ++inside;
        ++calls;
        if (slowMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(slowMs.load()));
        avail = available;
        for (int i = 0; i < 3; ++i) {
            p[i] = position[i];
            f[i] = front[i];
            t[i] = top[i];
        }
        --inside;
        return answer;
    }
};

struct Registered {
    Source& source;
    explicit Registered(Source& s)
        : source(s)
    {
        api::zuzoduSetPositionSource(&s);
    }
    ~Registered() { api::zuzoduClearPositionSource(&source); }
};

struct Vectors {
    float v[6][3];
    Vectors()
    {
        for (auto& row : v)
            row[0] = row[1] = row[2] = 7.0f;
    }
    int fetch(std::string& context, std::u16string& identity)
    {
        return api::builtinPluginFetch(v[0], v[1], v[2], v[3], v[4], v[5], context, identity);
    }
};

TEST(BuiltinPlugin, FetchAndTryLockFollowThePositionSource)
{
    std::string context = "ctx";
    std::u16string identity = u"id";
    {
        // No source: 0, outputs untouched.
        Vectors out;
        EXPECT_EQ(out.fetch(context, identity), 0);
        EXPECT_EQ(api::builtinPluginTryLock(), 0);
        EXPECT_EQ(out.v[3][1], 7.0f);
        EXPECT_EQ(context, "ctx");
    }
    Source source;
    Registered registered(source);
    {
        // Linked without a position: six zero vectors, context and identity emptied.
        source.available = false;
        Vectors out;
        EXPECT_EQ(out.fetch(context, identity), 1);
        for (auto& row : out.v)
            EXPECT_EQ(row[0] + row[1] + row[2], 0.0f);
        EXPECT_TRUE(context.empty());
        EXPECT_TRUE(identity.empty());
    }
    {
        // A position: the camera is where the avatar is.
        source.available = true;
        context = "kept";
        Vectors out;
        EXPECT_EQ(out.fetch(context, identity), 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out.v[0][i], source.position[i]);
            EXPECT_EQ(out.v[3][i], out.v[0][i]);
            EXPECT_EQ(out.v[4][i], out.v[1][i]);
            EXPECT_EQ(out.v[5][i], out.v[2][i]);
        }
        EXPECT_EQ(context, "kept");
        EXPECT_EQ(api::builtinPluginTryLock(), 1);
    }
    {
        // A position that is no number gives none.
        source.position[1] = std::nanf("");
        Vectors out;
        EXPECT_EQ(out.fetch(context, identity), 0);
        source.position[1] = INFINITY;
        EXPECT_EQ(out.fetch(context, identity), 0);
        source.position[1] = 2;
        source.front[0] = std::nanf("");
        EXPECT_EQ(out.fetch(context, identity), 0);
        source.front[0] = 0;
    }
    source.answer = false;
    Vectors out;
    EXPECT_EQ(out.fetch(context, identity), 0);
    EXPECT_EQ(api::builtinPluginTryLock(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(api::builtinPluginDescription(), u"Supports VY7OL v3.16.X without context or identity support");
}

// A scripted plugin table: counts its calls, answers as told.
struct Fake {
    static inline std::atomic<int> tryLocks{0}, unlocks{0}, fetches{0};
    static inline std::atomic<int> lockAnswer{1}, fetchAnswer{1};
    static inline float camera[3] = {1, 0, 0};
    static int tryLock()
    {
        ++tryLocks;
        return lockAnswer;
    }
    static void unlock() { ++unlocks; }
    static int fetch(
        float ap[3], float af[3], float at[3], float cp[3], float cf[3], float ct[3], std::string&, std::u16string&)
    {
        ++fetches;
        for (int i = 0; i < 3; ++i) {
            ap[i] = cp[i] = camera[i];
            af[i] = at[i] = cf[i] = ct[i] = 0;
        }
        return fetchAnswer;
    }
    static void reset()
    {
        tryLocks = unlocks = fetches = 0;
        lockAnswer = fetchAnswer = 1;
        camera[0] = 1;
        camera[1] = camera[2] = 0;
    }
    static PositionalPlugin table(const char16_t* shortName = u"fake")
    {
        return {kPositionalPluginMagic, u"Fake", shortName, nullptr, nullptr, &tryLock, &unlock, nullptr, &fetch};
    }
};

struct ManagerRig {
    TempHome home;
    PublishedContext context;
    std::shared_ptr<ScriptedLink> link = std::make_shared<ScriptedLink>();
    ManagerRig()
    {
        Fake::reset();
        context.context->settings.transmitPosition = true;
        context.context->route.publish(1, link);
        link->setSession(5);
    }
    ~ManagerRig() { context.context->route.withdraw(1); }
    // The position contexts sent so far.
    std::vector<std::string> contexts()
    {
        std::vector<std::string> out;
        for (const auto& u : link->sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate))
            out.push_back(u.has_position_context() ? u.position_context() : "<none>");
        return out;
    }
};

TEST(PluginManager, AttemptsWalkTheEntriesInTurn)
{
    ManagerRig rig;
    PositionalPlugin table = Fake::table();
    Fake::lockAnswer = 0;
    Plugins plugins;
    plugins.installBuiltin(&table);
    std::vector<int> tried;
    for (int i = 0; i < 3; ++i) {
        plugins.on_Timer_timeout();
        tried.push_back(plugins.tryIndexNow());
    }
    EXPECT_EQ(tried, (std::vector<int>{0, 0, 0})); // one entry: 0 -> 1 wraps to 0 each time
    EXPECT_EQ(Fake::tryLocks.load(), 3);
    // transmitPosition off and nothing linked: no attempt, fetch false.
    rig.context.context->settings.transmitPosition = false;
    plugins.on_Timer_timeout();
    EXPECT_EQ(Fake::tryLocks.load(), 3);
    EXPECT_FALSE(plugins.fetch());
}

TEST(PluginManager, TheBuiltinContextFollowsLinkSessionAndRoute)
{
    ManagerRig rig;
    Source source;
    Registered registered(source);
    PositionalPlugin* builtin = api::builtinPluginRecord();
    builtin->tryLock = api::builtinPluginTryLock;
    builtin->unlock = api::builtinPluginUnlock;
    builtin->longDescription = api::builtinPluginDescription;
    builtin->fetch = api::builtinPluginFetch;
    Plugins plugins;
    plugins.installBuiltin(builtin);
    plugins.on_Timer_timeout(); // links
    ASSERT_TRUE(plugins.isLinked());
    plugins.on_Timer_timeout(); // sends
    plugins.on_Timer_timeout(); // nothing new
    const std::string vy7ol("vy7ol\0", 6);
    EXPECT_EQ(rig.contexts(), std::vector<std::string>{vy7ol});
    EXPECT_EQ(rig.link->sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate)[0].session(), 5u);

    // Session 0, then a new one: sent again.
    rig.link->setSession(0);
    plugins.on_Timer_timeout();
    rig.link->setSession(6);
    plugins.on_Timer_timeout();
    EXPECT_EQ(rig.contexts(), (std::vector<std::string>{vy7ol, vy7ol}));
    // The route moves to another server's link: that one hears it too.
    auto other = std::make_shared<ScriptedLink>();
    other->setSession(8);
    rig.context.context->route.publish(2, other);
    plugins.on_Timer_timeout();
    ASSERT_EQ(other->sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate).size(), 1u);
    EXPECT_EQ(other->sentOf<ZuzoduProto::UserUpdate>(MessageType::UserUpdate)[0].position_context(), vy7ol);
    rig.context.context->route.withdraw(2);
    plugins.on_Timer_timeout(); // back on the first link: it is told again

    // Unlinked (the source stops answering): an empty context follows, then a new attempt.
    source.answer = false;
    rig.link->clearSent();
    EXPECT_FALSE(plugins.fetch());
    plugins.on_Timer_timeout();
    EXPECT_EQ(rig.contexts(), std::vector<std::string>{""});
    EXPECT_FALSE(plugins.isLinked());
}

TEST(PluginManager, CopyPositionalDataAndFailuresOnTheAudioThread)
{
    ManagerRig rig;
    PositionalPlugin table = Fake::table();
    auto plugins = std::make_unique<Plugins>();
    plugins->installBuiltin(&table);
    plugins->on_Timer_timeout();
    ASSERT_TRUE(plugins->isLinked());
    plugins->on_Timer_timeout(); // the short name's context goes out
    EXPECT_EQ(rig.contexts(), std::vector<std::string>{std::string("fake\0", 5)});
    ASSERT_TRUE(plugins->fetch());
    float camera[3] = {}, avatar[3] = {};
    EXPECT_FALSE(plugins->copyPositionalData(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(plugins->copyPositionalData(camera, nullptr, nullptr, avatar, nullptr, nullptr));
    EXPECT_EQ(avatar[0], 1.0f);
    Fake::camera[0] = 0;
    ASSERT_TRUE(plugins->fetch());
    EXPECT_FALSE(plugins->copyPositionalData(camera, nullptr, nullptr, nullptr, nullptr, nullptr));
    Fake::camera[0] = std::nanf("");
    ASSERT_TRUE(plugins->fetch());
    EXPECT_FALSE(plugins->copyPositionalData(camera, nullptr, nullptr, nullptr, nullptr, nullptr));

    // A failure seen first by another thread: unlocked once; the tick sends the empty context and
    // tries again at once.
    Fake::fetchAnswer = 0;
    std::thread capture([&] { EXPECT_FALSE(plugins->fetch()); });
    capture.join();
    EXPECT_EQ(Fake::unlocks.load(), 1);
    const int attempts = Fake::tryLocks.load();
    rig.link->clearSent();
    plugins->on_Timer_timeout();
    EXPECT_EQ(rig.contexts(), std::vector<std::string>{""});
    EXPECT_EQ(Fake::tryLocks.load(), attempts + 1);
    // Destruction while linked unlocks once.
    Fake::fetchAnswer = 1;
    ASSERT_TRUE(plugins->isLinked());
    plugins.reset();
    EXPECT_EQ(Fake::unlocks.load(), 2);
}

TEST(PluginManager, UnregisteringTheSourceWaitsForAFetchInProgress)
{
    // The plugin called alone, and through a manager linked to it (its fetch reads the source
    // without the registry's lock).
    for (const bool throughManager : {false, true}) {
        SCOPED_TRACE(throughManager ? "through a manager" : "alone");
        ManagerRig rig;
        PositionalPlugin table = {kPositionalPluginMagic, u"Morv Zireza", u"vy7ol", nullptr, nullptr,
            &api::builtinPluginTryLock, &api::builtinPluginUnlock, nullptr, &api::builtinPluginFetch};
        Plugins plugins;
        plugins.installBuiltin(&table);
        Source source;
        api::zuzoduSetPositionSource(&source);
        if (throughManager) {
            plugins.on_Timer_timeout();
            ASSERT_TRUE(plugins.isLinked());
        }
        source.slowMs = 50;
        const int before = source.calls.load();
        std::atomic<bool> done{false};
        std::thread capture([&] {
            while (!done) {
                if (throughManager) {
                    plugins.fetch();
                    std::this_thread::yield();
                    continue;
                }
                std::string c;
                std::u16string id;
                Vectors out;
                api::builtinPluginFetch(out.v[0], out.v[1], out.v[2], out.v[3], out.v[4], out.v[5], c, id);
            }
        });
        while (source.calls.load() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        api::zuzoduClearPositionSource(&source);
        // No call is inside the source once the unregistration returned, and none comes later.
        EXPECT_EQ(source.inside.load(), 0);
        const int calls = source.calls.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(source.calls.load(), calls);
        done = true;
        capture.join();
        // The manager's fetch found no source: unlinked, zero vectors.
        if (throughManager) {
            EXPECT_FALSE(plugins.isLinked());
            float avatar[3] = {7, 7, 7};
            plugins.copyPositionalData(nullptr, nullptr, nullptr, avatar, nullptr, nullptr);
            EXPECT_EQ(avatar[0], 0.0f);
        }
    }
}

// Writes every component of all six vectors as the number of its call.
struct Counting {
    static inline std::atomic<int> calls{0};
    static int fetch(
        float ap[3], float af[3], float at[3], float cp[3], float cf[3], float ct[3], std::string&, std::u16string&)
    {
        const float n = float(++calls);
        for (float* v : {ap, af, at, cp, cf, ct})
            v[0] = v[1] = v[2] = n;
        return 1;
    }
    static int tryLock() { return 1; }
};

TEST(PluginManager, ACopyTakesItsVectorsFromOneFetch)
{
    ManagerRig rig;
    Counting::calls = 0;
    PositionalPlugin table = {
        kPositionalPluginMagic, u"Count", u"count", nullptr, nullptr, &Counting::tryLock, nullptr, nullptr, &Counting::fetch};
    Plugins plugins;
    plugins.installBuiltin(&table);
    plugins.on_Timer_timeout();
    ASSERT_TRUE(plugins.isLinked());
    constexpr int kFetches = 20000;
    // Two fetching threads, as capture and playback: the copies must never mix two fetches, and
    // never go back to an older one.
    std::thread capture([&] {
        for (int i = 0; i < kFetches; ++i)
            plugins.fetch();
    });
    std::thread playback([&] {
        for (int i = 0; i < kFetches; ++i)
            plugins.fetch();
    });
    int mixed = 0, backwards = 0;
    float last = 0;
    for (int i = 0; i < 4 * kFetches; ++i) {
        float v[6][3];
        const bool camera = plugins.copyPositionalData(v[3], v[4], v[5], v[0], v[1], v[2]);
        for (auto& row : v)
            for (float c : row)
                mixed += c != v[0][0];
        backwards += v[0][0] < last;
        last = v[0][0];
        if (v[0][0] != 0)
            EXPECT_TRUE(camera);
    }
    capture.join();
    playback.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(backwards, 0);
    // The last fetch is what a copy sees afterwards; a plugin that wants only some vectors gets those.
    float avatar[3] = {}, front[3] = {};
    EXPECT_FALSE(plugins.copyPositionalData(nullptr, front, nullptr, avatar, nullptr, nullptr));
    EXPECT_EQ(avatar[0], float(Counting::calls.load()));
    EXPECT_EQ(front[2], float(Counting::calls.load()));
}

// Writes every vector as (value, value, value); held in the middle when told, after writing.
struct Held {
    static inline std::atomic<float> value{1};
    static inline std::atomic<bool> hold{false}, inside{false}, release{false};
    static int fetch(
        float ap[3], float af[3], float at[3], float cp[3], float cf[3], float ct[3], std::string&, std::u16string&)
    {
        for (float* v : {ap, af, at, cp, cf, ct})
            v[0] = v[1] = v[2] = value.load();
        if (hold) {
            inside = true;
            // A generous deadline instead of a hang when the copy waits for this fetch.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!release && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 1;
    }
    static int tryLock() { return 1; }
};

TEST(PluginManager, ACopyDuringAFetchGivesTheLastFinishedOneAtOnce)
{
    ManagerRig rig;
    PositionalPlugin table = {
        kPositionalPluginMagic, u"Held", u"held", nullptr, nullptr, &Held::tryLock, nullptr, nullptr, &Held::fetch};
    Plugins plugins;
    plugins.installBuiltin(&table);
    plugins.on_Timer_timeout();
    ASSERT_TRUE(plugins.isLinked());
    ASSERT_TRUE(plugins.fetch());
    // The next fetch has written its vectors and stays inside the plugin.
    Held::value = 2;
    Held::hold = true;
    std::thread capture([&] { EXPECT_TRUE(plugins.fetch()); });
    while (!Held::inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    float camera[3] = {}, avatar[3] = {};
    EXPECT_TRUE(plugins.copyPositionalData(camera, nullptr, nullptr, avatar, nullptr, nullptr));
    // Read before the fetch was let go: the previous fetch's vectors, not half of this one.
    const bool fetchStillInside = !Held::release;
    Held::release = true;
    capture.join();
    EXPECT_TRUE(fetchStillInside);
    EXPECT_EQ(camera[0], 1.0f);
    EXPECT_EQ(avatar[2], 1.0f);
    EXPECT_TRUE(plugins.copyPositionalData(camera, nullptr, nullptr, avatar, nullptr, nullptr));
    EXPECT_EQ(camera[0], 2.0f);
    EXPECT_EQ(avatar[2], 2.0f);
}

TEST(PluginManager, AnUnregistrationDoesNotWaitOnADestroyedManager)
{
    Source source;
    api::zuzoduSetPositionSource(&source);
    alignas(Plugins) unsigned char storage[sizeof(Plugins)];
    auto* gone = new (storage) Plugins;
    gone->~Plugins();
    // Its lock's bytes now mean nothing: waiting on it would hang or fail.
    std::memset(storage, 0xff, sizeof storage);
    api::zuzoduClearPositionSource(&source);
    bool available = false;
    float p[3], f[3], t[3];
    EXPECT_FALSE(api::zuzoduReadPosition(available, p, f, t));
}

TEST(PluginManager, TheFacadeInstallsTheBuiltinPlugin)
{
    TempHome home;
    api::Client facade;
    VoiceClientContext* context = VoiceClientContext::get();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->plugins.load());
    Source source;
    Registered registered(source);
    context->plugins.load()->on_Timer_timeout();
    EXPECT_TRUE(context->plugins.load()->isLinked());
    facade.destroy();
}

} // namespace
} // namespace zuzodu::test
