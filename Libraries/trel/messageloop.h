#pragma once
// Message handlers, filters and the message loop of the interface toolkit.
//
// Handlers attach to one MessageLoop. Posting queues a copy of the message for a target
// handler; DispatchMessages (once a frame) delivers the queue in order: the loop's common
// filters, then the target's own filters, then the target's HandleMessage. A filter may
// inspect the message, retarget it (replace target and data) or swallow it (answer true).
// A handler that does not handle a message passes it to its next handler (for views the
// parent), so unhandled input bubbles up.
//
// Lifetime: handlers and the next-handler chain are not owned by the loop. Destroying an
// attached handler detaches it; messages queued for it are dropped, and delivery never
// touches a handler after it left the loop, even when a filter or handler removes it
// mid-delivery. Filters are reference counted: a handler or the loop holds one reference per
// entry, and delivery holds one more while a filter runs.
//
// Main thread only; nothing here is locked.
#include "trel/message.h"
#include "trel/referenced.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Trel {

class MessageLoop;
class MessageFilter;
namespace js {
class Object;
}

// "ANYX": a filter with this what code sees every message.
constexpr uint32_t ANY_WHAT = TypeCode("ANYX");
static_assert(ANY_WHAT == 0x414E5958);

class MessageHandler {
public:
    MessageHandler() = default;
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;
    // Releases the filters and detaches from the loop.
    virtual ~MessageHandler();

    // The base passes the message unchanged to the next handler, if any. `message` is the
    // loop's copy, valid for the call only.
    virtual void HandleMessage(Message* message, void* data);

    MessageLoop* Loop() const { return loop_; }
    // Never null; empty until set.
    const char* Name() const { return name_ ? name_->c_str() : ""; }
    void SetName(const char* name);

    // Accepted when `handler` is null or attached to the same loop as this one (both may be
    // detached); otherwise ignored.
    void SetNextHandler(MessageHandler* handler);
    MessageHandler* NextHandler() const { return next_; }

    // Appends and takes a reference; 0.
    int AddFilter(MessageFilter* filter);
    // Removes the first occurrence and releases it; 0, or -1 when absent.
    int RemoveFilter(MessageFilter* filter);
    // Null past the end.
    MessageFilter* FilterAt(int index) const;
    int CountFilters() const { return filters_ ? int(filters_->size()) : 0; }

private:
    friend class MessageLoop;

    MessageLoop* loop_ = nullptr;
    std::unique_ptr<std::string> name_;
    std::unique_ptr<std::vector<ref_ptr<MessageFilter>>> filters_;
    MessageHandler* next_ = nullptr;
};

class MessageFilter : public virtual Referenced {
public:
    // Answers true when the message is consumed. May replace *target and *data; a target it
    // sets must be alive for the rest of the delivery.
    using Function = bool (*)(Message* message, MessageHandler** target, void** data, MessageFilter* filter,
                              void* user);

    explicit MessageFilter(uint32_t what, Function function = nullptr, void* user = nullptr)
        : what_(what), function_(function), user_(user)
    {
    }

    // The base calls the function (false without one). Subclasses override it.
    virtual bool Filter(Message* message, MessageHandler** target, void** data);

    uint32_t What() const { return what_; }
    bool AppliesTo(uint32_t what) const { return what_ == ANY_WHAT || what_ == what; }

protected:
    ~MessageFilter() override = default;

private:
    uint32_t what_;
    Function function_;
    void* user_;
};

class MessageLoop : public MessageHandler {
public:
    MessageLoop();
    // Leaves the registry; listed handlers lose their loop (and the loop as next handler);
    // undelivered messages are destroyed.
    ~MessageLoop() override;

    // False when the handler is null, the loop itself, or already attached to a loop.
    bool AddHandler(MessageHandler* handler);
    // False when the handler is not attached here. Otherwise clears its next handler and
    // loop, resets a preferred handler equal to it, drops messages queued for it and cuts it
    // out of any delivery in progress.
    bool RemoveHandler(MessageHandler* handler);
    // True for the loop itself and for attached handlers.
    bool HasHandler(const MessageHandler* handler) const;

    // Queues a copy of `message` for `target` (null: the preferred handler at delivery).
    // -1 when the target is neither this loop nor attached to it; 0 when queued.
    int PostMessage(const Message& message, MessageHandler* target = nullptr, void* data = nullptr);

    // Delivers every queued message, including those posted while delivering, oldest first.
    // `time` (milliseconds of the game clock) becomes CurrentTime().
    virtual void DispatchMessages(uint32_t time);

    // Null makes the loop itself preferred; a handler of another loop is ignored.
    void SetPreferredHandler(MessageHandler* handler);
    MessageHandler* PreferredHandler() const { return preferred_ ? preferred_ : const_cast<MessageLoop*>(this); }

    // Run for every message before the target's own filters, in the order added.
    int AddCommonFilter(MessageFilter* filter);
    int RemoveCommonFilter(MessageFilter* filter);

    uint32_t Id() const { return id_; }
    uint32_t CurrentTime() const { return time_; }
    // The message being delivered, or null outside delivery.
    const Message* CurrentMessage() const;
    size_t CountQueued() const { return queue_.size(); }

    // Script side (built with the script bridge): adds a ScriptFilter (periodical.h) as a
    // common filter, and queues a script-run message of `text` in `object`'s scope (null: the
    // global) aimed at the loop. The caller keeps `object` alive until the loop has run it.
    void AddScriptFilter();
    int PostScript(js::Object* object, const char* text);

    // True while `loop` exists (posting from elsewhere checks this first).
    static bool IsAlive(const MessageLoop* loop);

private:
    struct Envelope {
        std::unique_ptr<Message> message;
        MessageHandler* target; // null: preferred handler
        void* data;
        bool dropped;
    };
    // One per delivery in progress (nested dispatches stack); RemoveHandler clears targets
    // here so delivery never reaches a handler that left.
    struct Delivery {
        MessageHandler* target;
        const Message* message;
        Delivery* outer;
    };

    bool listed(const MessageHandler* handler) const;
    void deliver(Envelope& envelope);

    std::vector<MessageHandler*> handlers_;
    std::deque<Envelope> queue_;
    MessageHandler* preferred_ = nullptr;
    std::vector<ref_ptr<MessageFilter>> common_;
    Delivery* delivery_ = nullptr;
    uint32_t id_;
    uint32_t time_ = 0;
};

} // namespace Trel
