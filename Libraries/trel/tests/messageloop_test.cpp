/*
 * Checks how a message loop delivers: which handler gets a message, which filters see it first,
 * and what happens when targets or filters go away midway. Most cases are rows of a table, each
 * with a script that runs on a fresh World and the log it must produce. Recorder and LoggingFilter
 * write to that one shared log, so the order of its entries is the order of delivery. PostMessage
 * only queues; nothing is logged until DispatchMessages runs. The tests at the end cover filter
 * lifetime, attachment, loop ids and the current message.
 */
#include "trel/messageloop.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

using namespace Trel;

namespace {

constexpr uint32_t KEYD = TypeCode("KEYD");
constexpr uint32_t MSDN = TypeCode("MSDN");
constexpr uint32_t PING = TypeCode("PING");

// Turns a code back into its four letters, highest byte first, so that PING has 'P' in the top
// eight bits and the log stays readable.
std::string whatText(uint32_t w)
{
    return {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
}

// Declared ahead because Recorder and LoggingFilter hold a reference to it; their bodies that use
// its members come after its definition.
struct World;

// Logs "name:WHAT[:data]" and optionally runs a reaction.
class Recorder : public MessageHandler {
public:
    Recorder(World& w, const char* name) : world(w) { SetName(name); }
    void HandleMessage(Message* m, void* data) override;
    World& world;
    // Runs after the message was logged, so anything it adds to the log follows the handler's own
    // entry.
    std::function<void(Recorder&, Message*)> onMessage;
    // When set, the message also goes to the base class, which hands it to the next handler.
    // Otherwise it ends here.
    bool passOn = false;
};

// Logs each message it is shown, may run an action that changes the target or data, and answers
// whether the message is consumed. The code given to the base class decides which messages reach
// it.
class LoggingFilter : public MessageFilter {
public:
    LoggingFilter(World& w, std::string n, uint32_t what, bool consume) : MessageFilter(what), world(w), name(std::move(n)), consume(consume) {}
    ~LoggingFilter() override;
    bool Filter(Message* m, MessageHandler** target, void** data) override;
    World& world;
    std::string name;
    bool consume;
    std::function<void(MessageHandler** target, void** data)> action;
};

// One loop with three attached handlers and one that belongs to no loop. The loop is declared
// before the handlers, so on destruction they go first and can still detach from it.
struct World {
    MessageLoop loop;
    // Held by pointer so that a script can destroy a handler with reset() in the middle of a
    // delivery.
    std::unique_ptr<Recorder> a, b, c, detached;
    std::vector<std::string> log;
    int filtersDestroyed = 0;

    World()
    {
        a = std::make_unique<Recorder>(*this, "a");
        b = std::make_unique<Recorder>(*this, "b");
        c = std::make_unique<Recorder>(*this, "c");
        detached = std::make_unique<Recorder>(*this, "detached");
        loop.AddHandler(a.get());
        loop.AddHandler(b.get());
        loop.AddHandler(c.get());
        loop.SetName("loop");
    }
    // Returns a new filter that nobody holds yet; the caller must pass it to a handler, the loop
    // or a ref_ptr, which then keeps it alive.
    LoggingFilter* filter(const char* name, uint32_t what = ANY_WHAT, bool consume = false)
    {
        return new LoggingFilter(*this, name, what, consume);
    }
};

void Recorder::HandleMessage(Message* m, void* data)
{
    std::string entry = std::string(Name()) + ":" + whatText(m->what);
    // The data pointer is read as text, so whatever a script passes here has to be a
    // zero-terminated string.
    if (data)
        entry += ":" + std::string(static_cast<const char*>(data));
    world.log.push_back(entry);
    if (onMessage)
        onMessage(*this, m);
    if (passOn)
        MessageHandler::HandleMessage(m, data);
}

LoggingFilter::~LoggingFilter()
{
    // Lets a test see exactly when the last reference to a filter was dropped.
    world.filtersDestroyed++;
}

bool LoggingFilter::Filter(Message* m, MessageHandler** target, void** data)
{
    world.log.push_back("filter " + name + ":" + whatText(m->what));
    if (action)
        action(target, data);
    // True ends the delivery: later filters and the handler don't see the message.
    return consume;
}

struct Row {
    const char* name;
    std::function<void(World&)> run;
    std::vector<std::string> expected;
};

// Found by the test framework through its name, so a failing row prints its name and not its raw
// bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    *os << row.name;
}

// Not const, because a filter hands data on through a plain void pointer.
char kOther[] = "other";

const Row kRows[] = {
    {"UntargetedWithoutPreferredVanishesAtTheLoop",
     [](World& w) {
         // Without a target or preferred handler the message goes to the loop itself, and with no
         // next handler set there it ends without a log entry.
         w.loop.PostMessage(Message(PING));
         w.loop.DispatchMessages(1);
     },
     {}},
    {"UntargetedBubblesFromTheLoopToItsNextHandler",
     [](World& w) {
         w.loop.SetNextHandler(w.b.get());
         w.loop.PostMessage(Message(PING));
         w.loop.DispatchMessages(1);
     },
     {"b:PING"}},
    {"UntargetedGoesToThePreferredHandler",
     [](World& w) {
         w.loop.SetPreferredHandler(w.c.get());
         w.loop.PostMessage(Message(PING));
         w.loop.DispatchMessages(1);
     },
     {"c:PING"}},
    {"RemovingThePreferredHandlerFallsBackToTheLoop",
     [](World& w) {
         w.loop.SetNextHandler(w.a.get());
         w.loop.SetPreferredHandler(w.c.get());
         // Removal also clears the preferred handler, so the message goes to the loop again and
         // from there to its next handler "a".
         w.loop.RemoveHandler(w.c.get());
         w.loop.PostMessage(Message(PING));
         w.loop.DispatchMessages(1);
     },
     {"a:PING"}},
    {"UnhandledBubblesAlongNextHandlers",
     [](World& w) {
         w.a->passOn = true;
         w.a->SetNextHandler(w.b.get());
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.DispatchMessages(1);
     },
     {"a:PING", "b:PING"}},
    {"SelfPostArrivesInTheSameDispatchAfterQueuedOnes",
     [](World& w) {
         w.a->onMessage = [](Recorder& r, Message* m) {
             // Only PING causes a post. If the reaction to MSDN posted another one, the same
             // dispatch would never run out of messages.
             if (m->what == PING)
                 r.Loop()->PostMessage(Message(MSDN), &r);
         };
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.PostMessage(Message(KEYD), w.b.get());
         w.loop.DispatchMessages(1);
         // The message posted during the dispatch was already delivered, after KEYD, which was
         // waiting before it.
         EXPECT_EQ(w.loop.CountQueued(), 0u);
     },
     {"a:PING", "b:KEYD", "a:MSDN"}},
    {"RemovedAfterPostingDropsTheMessage",
     [](World& w) {
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.PostMessage(Message(KEYD), w.b.get());
         // The message was accepted while "a" was attached. The target is checked again at
         // delivery, so PING is dropped and "b" still gets its own message.
         w.loop.RemoveHandler(w.a.get());
         w.loop.DispatchMessages(1);
     },
     {"b:KEYD"}},
    {"DestroyedAfterPostingDropsTheMessage",
     [](World& w) {
         w.loop.PostMessage(Message(PING), w.a.get());
         w.a.reset();
         w.loop.DispatchMessages(1);
     },
     {}},
    {"FilterForKeydSkipsMsdnAnyxSeesAll",
     [](World& w) {
         // "keyd" was added first but is silent for MSDN, so only "any" logs it. For KEYD both
         // run, in the order they were added.
         w.a->AddFilter(w.filter("keyd", KEYD));
         w.a->AddFilter(w.filter("any"));
         w.loop.PostMessage(Message(MSDN), w.a.get());
         w.loop.PostMessage(Message(KEYD), w.a.get());
         w.loop.DispatchMessages(1);
     },
     {"filter any:MSDN", "a:MSDN", "filter keyd:KEYD", "filter any:KEYD", "a:KEYD"}},
    {"ConsumingFilterStopsLaterFiltersAndTheHandler",
     [](World& w) {
         // Common filters run before those of the target, for every target. "eat" belongs to "a",
         // so it ends only the first message, and the second one reaches "b".
         w.loop.AddCommonFilter(w.filter("common"));
         w.a->AddFilter(w.filter("eat", ANY_WHAT, true));
         w.a->AddFilter(w.filter("late"));
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.PostMessage(Message(PING), w.b.get());
         w.loop.DispatchMessages(1);
     },
     {"filter common:PING", "filter eat:PING", "filter common:PING", "b:PING"}},
    {"ConsumingCommonFilterStopsTargetFilters",
     [](World& w) {
         w.loop.AddCommonFilter(w.filter("c1", ANY_WHAT, true));
         w.loop.AddCommonFilter(w.filter("c2"));
         w.a->AddFilter(w.filter("own"));
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.DispatchMessages(1);
     },
     {"filter c1:PING"}},
    {"RetargetToAttachedHandlerRunsItsFiltersFromTheNextIndex",
     [](World& w) {
         LoggingFilter* f = w.filter("retarget");
         // The filter at index 0 of "a" switches to "b", and the filter loop goes on counting:
         // index 1 of "b" is next, so "b0" is skipped and "b1" runs. The handler then receives the
         // new data as well, hence "b:PING:other".
         f->action = [&w](MessageHandler** t, void** d) {
             *t = w.b.get();
             *d = kOther;
         };
         w.a->AddFilter(f);
         w.b->AddFilter(w.filter("b0")); // index 0: already passed
         w.b->AddFilter(w.filter("b1"));
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.DispatchMessages(1);
     },
     {"filter retarget:PING", "filter b1:PING", "b:PING:other"}},
    {"RetargetToDetachedHandlerDeliversNothing",
     [](World& w) {
         LoggingFilter* f = w.filter("retarget");
         // The new target belongs to no loop, so delivery stops at once; not even the second
         // common filter runs.
         f->action = [&w](MessageHandler** t, void**) { *t = w.detached.get(); };
         w.loop.AddCommonFilter(f);
         w.loop.AddCommonFilter(w.filter("after"));
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.DispatchMessages(1);
     },
     {"filter retarget:PING"}},
    {"FilterThatDestroysTheTargetEndsDelivery",
     [](World& w) {
         LoggingFilter* f = w.filter("close");
         // Destroying the target also drops its hold on this running filter. The delivery must end
         // without touching the handler again, and the filter must be released once, which the
         // count of 1 checks.
         f->action = [&w](MessageHandler**, void**) { w.a.reset(); };
         w.a->AddFilter(f);
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.PostMessage(Message(KEYD), w.b.get());
         w.loop.DispatchMessages(1);
         EXPECT_EQ(w.filtersDestroyed, 1);
     },
     {"filter close:PING", "b:KEYD"}},
    {"CommonFilterThatDestroysTheTargetSkipsItsFilters",
     [](World& w) {
         LoggingFilter* f = w.filter("close");
         // The same destruction from a common filter: neither the remaining common filter nor the
         // target's own may run afterwards.
         f->action = [&w](MessageHandler**, void**) { w.a.reset(); };
         w.loop.AddCommonFilter(f);
         w.loop.AddCommonFilter(w.filter("second"));
         w.a->AddFilter(w.filter("own"));
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.DispatchMessages(1);
     },
     {"filter close:PING"}},
    {"FilterRemovingItselfStaysAliveWhileRunning",
     [](World& w) {
         LoggingFilter* f = w.filter("once");
         f->action = [&w, f](MessageHandler**, void**) {
             // This drops the handler's reference while the filter is still running. The next line
             // reads its name, so the loop has to hold a reference of its own until Filter
             // returns.
             w.a->RemoveFilter(f);
             w.log.push_back(f->name + " still here");
         };
         w.a->AddFilter(f);
         w.loop.PostMessage(Message(PING), w.a.get());
         w.loop.PostMessage(Message(KEYD), w.a.get());
         w.loop.DispatchMessages(1);
         // The filter is gone once the dispatch is over, and KEYD reached "a" without it.
         EXPECT_EQ(w.filtersDestroyed, 1);
     },
     {"filter once:PING", "once still here", "a:PING", "a:KEYD"}},
    {"PostingToDetachedOrForeignHandlerFails",
     [](World& w) {
         // Declared before "foreign", so the handler is destroyed first and leaves a loop that
         // still exists.
         MessageLoop other;
         Recorder foreign(w, "foreign");
         other.AddHandler(&foreign);
         EXPECT_EQ(w.loop.PostMessage(Message(PING), w.detached.get()), -1);
         EXPECT_EQ(w.loop.PostMessage(Message(PING), &foreign), -1);
         EXPECT_EQ(w.loop.PostMessage(Message(PING), &other), -1);
         // A loop counts as one of its own handlers and is a valid target, but the other loop is
         // not. Of the four posts only this one is queued.
         EXPECT_EQ(w.loop.PostMessage(Message(PING), &w.loop), 0);
         EXPECT_EQ(w.loop.CountQueued(), 1u);
         w.loop.DispatchMessages(1);
     },
     {}},
    {"PostedMessageIsACopy",
     [](World& w) {
         Message m(PING);
         m.addLong("n", 1);
         w.a->onMessage = [&w](Recorder&, Message* got) {
             int32_t n = 0;
             got->FindLong("n", &n);
             w.log.push_back("n=" + std::to_string(n));
         };
         w.loop.PostMessage(m, w.a.get());
         // Changing the message after posting must not show in delivery: the queue holds its own
         // copy, so the handler still reads 1.
         m.ReplaceLong("n", 2);
         w.loop.DispatchMessages(1);
     },
     {"a:PING", "n=1"}},
};

class MessageLoopEdges : public ::testing::TestWithParam<Row> {};

TEST_P(MessageLoopEdges, Delivers)
{
    // A new World for each row keeps queues, filters and log entries from leaking into the next
    // one.
    World w;
    GetParam().run(w);
    EXPECT_EQ(w.log, GetParam().expected);
}

// Names each test after its row, so those names have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MessageLoopEdges, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(MessageLoop, FilterSurvivesTheCreatorsRelease)
{
    World w;
    ref_ptr<MessageFilter> mine = w.filter("kept");
    w.a->AddFilter(mine.get());
    // The handler now holds the only reference, so the filter must survive this and go when it is
    // removed below.
    mine.reset();
    EXPECT_EQ(w.filtersDestroyed, 0);
    w.loop.PostMessage(Message(PING), w.a.get());
    w.loop.DispatchMessages(1);
    EXPECT_EQ(w.log, (std::vector<std::string>{"filter kept:PING", "a:PING"}));
    EXPECT_EQ(w.a->RemoveFilter(w.a->FilterAt(0)), 0);
    EXPECT_EQ(w.filtersDestroyed, 1);
    // Removing a filter that isn't there, here a null pointer, answers -1 and not 0.
    EXPECT_EQ(w.a->RemoveFilter(nullptr), -1);
}

TEST(MessageLoop, HandlerAttachmentAndNextHandlerRules)
{
    World w;
    EXPECT_FALSE(w.loop.AddHandler(w.a.get())); // already attached
    EXPECT_TRUE(w.loop.HasHandler(&w.loop));
    EXPECT_FALSE(w.loop.HasHandler(w.detached.get()));
    // A next handler must belong to the same loop, otherwise the call changes nothing. The link is
    // still null below.
    w.a->SetNextHandler(w.detached.get()); // other loop (none): ignored
    EXPECT_EQ(w.a->NextHandler(), nullptr);
    w.a->SetNextHandler(w.b.get());
    EXPECT_EQ(w.a->NextHandler(), w.b.get());
    // Removing b leaves nobody pointing at it.
    EXPECT_TRUE(w.loop.RemoveHandler(w.b.get()));
    // Removing a handler also clears links that lead to it, so a later message can't bubble to a
    // handler outside the loop.
    EXPECT_EQ(w.a->NextHandler(), nullptr);
    EXPECT_FALSE(w.loop.RemoveHandler(w.b.get()));
    EXPECT_EQ(w.b->Loop(), nullptr);
    EXPECT_STREQ(w.detached->Name(), "detached");
    MessageHandler unnamed;
    EXPECT_STREQ(unnamed.Name(), "");
}

TEST(MessageLoop, TimeIdsAndRegistry)
{
    // Created on the heap so that it can be destroyed while the handler attached to it still
    // exists. Ids go up by one per loop, so the second has the next number.
    auto* first = new MessageLoop;
    MessageLoop second;
    EXPECT_EQ(second.Id(), first->Id() + 1);
    EXPECT_TRUE(MessageLoop::IsAlive(first));
    MessageHandler h;
    first->AddHandler(&h);
    h.SetNextHandler(first);
    // The loop detaches its handlers when destroyed: "h" must end with no loop and no next
    // handler, although its next handler was the loop itself.
    delete first;
    EXPECT_FALSE(MessageLoop::IsAlive(first));
    EXPECT_EQ(h.Loop(), nullptr);
    EXPECT_EQ(h.NextHandler(), nullptr);
    // The argument becomes the loop's current time, even when the queue is empty.
    second.DispatchMessages(1234);
    EXPECT_EQ(second.CurrentTime(), 1234u);
    EXPECT_EQ(second.CurrentMessage(), nullptr);
}

TEST(MessageLoop, CurrentMessageDuringDelivery)
{
    World w;
    const Message* seen = nullptr;
    w.a->onMessage = [&](Recorder& r, Message* m) {
        seen = r.Loop()->CurrentMessage();
        // The very same object is handed to the handler and answered as the current message, so
        // the pointers are compared and not the contents. Outside a delivery the answer is null
        // again.
        EXPECT_EQ(seen, m);
    };
    w.loop.PostMessage(Message(PING), w.a.get());
    w.loop.DispatchMessages(5);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(w.loop.CurrentMessage(), nullptr);
}

} // namespace
