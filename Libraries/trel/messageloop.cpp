/*
 * Queues copies of messages and delivers each through the loop's filters, the target's filters and
 * at last its HandleMessage. Loops and handlers refer to each other by raw pointers, so
 * RemoveHandler and the loop's destructor clear the links to whatever is going away. A running
 * delivery is a stack object chained through delivery_, which is how a removal made inside a
 * filter reaches it.
 */
#include "trel/messageloop.h"

#include <algorithm>

namespace Trel {

namespace {

uint32_t g_nextLoopId = 0;

std::vector<MessageLoop*>& registry()
{
    // Built on first use, inside the first loop's constructor, so it is ready for a loop with
    // static storage and outlives it.
    static std::vector<MessageLoop*> loops;
    return loops;
}

template <class T>
int removeFirst(std::vector<ref_ptr<T>>& list, T* item)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const ref_ptr<T>& p) { return p.get() == item; });
    if (it == list.end())
        return -1;
    // Release after erasing, so the filter's destructor sees a consistent list.
    ref_ptr<T> keep = std::move(*it);
    list.erase(it);
    return 0;
}

} // namespace

// --- MessageHandler ---------------------------------------------------------------------

MessageHandler::~MessageHandler()
{
    filters_.reset();
    // RemoveHandler clears the loop's pointers to this handler. A loop's own destructor has
    // already nulled loop_, so its handler part skips this.
    if (loop_ && loop_ != this)
        loop_->RemoveHandler(this);
}

void MessageHandler::HandleMessage(Message* message, void* data)
{
    if (next_)
        next_->HandleMessage(message, data);
}

void MessageHandler::SetName(const char* name)
{
    if (!name_)
        name_ = std::make_unique<std::string>();
    name_->assign(name ? name : "");
}

void MessageHandler::SetNextHandler(MessageHandler* handler)
{
    // Both ends must share a loop because RemoveHandler looks for links to the leaving handler in
    // its own loop alone.
    if (handler && handler->loop_ != loop_)
        return;
    next_ = handler;
}

int MessageHandler::AddFilter(MessageFilter* filter)
{
    if (!filters_)
        filters_ = std::make_unique<std::vector<ref_ptr<MessageFilter>>>();
    filters_->push_back(filter);
    return 0;
}

int MessageHandler::RemoveFilter(MessageFilter* filter)
{
    return filters_ ? removeFirst(*filters_, filter) : -1;
}

MessageFilter* MessageHandler::FilterAt(int index) const
{
    if (!filters_ || index < 0 || size_t(index) >= filters_->size())
        return nullptr;
    return (*filters_)[size_t(index)].get();
}

// --- MessageFilter ----------------------------------------------------------------------

bool MessageFilter::Filter(Message* message, MessageHandler** target, void** data)
{
    return function_ ? function_(message, target, data, this, user_) : false;
}

// --- MessageLoop ------------------------------------------------------------------------

MessageLoop::MessageLoop() : id_(++g_nextLoopId)
{
    static_cast<MessageHandler*>(this)->loop_ = this;
    registry().push_back(this);
}

MessageLoop::~MessageLoop()
{
    // Unregistered first, so IsAlive answers false while the rest is torn down.
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
    for (MessageHandler* h : handlers_) {
        h->loop_ = nullptr;
        if (h->next_ == this)
            h->next_ = nullptr;
    }
    handlers_.clear();
    for (Delivery* d = delivery_; d; d = d->outer)
        d->target = nullptr;
    common_.clear();
    queue_.clear();
    // The handler part must not try to detach from the loop being destroyed.
    static_cast<MessageHandler*>(this)->loop_ = nullptr;
}

bool MessageLoop::listed(const MessageHandler* handler) const
{
    // Compares addresses without following the pointer, so a stale one can be tested.
    return handler == this || std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end();
}

bool MessageLoop::HasHandler(const MessageHandler* handler) const
{
    return handler && listed(handler);
}

bool MessageLoop::AddHandler(MessageHandler* handler)
{
    if (!handler || handler == this || handler->loop_)
        return false;
    handler->loop_ = this;
    handlers_.push_back(handler);
    return true;
}

bool MessageLoop::RemoveHandler(MessageHandler* handler)
{
    if (!handler || handler == this || handler->loop_ != this)
        return false;
    auto it = std::find(handlers_.begin(), handlers_.end(), handler);
    if (it == handlers_.end())
        return false;
    handlers_.erase(it);
    handler->next_ = nullptr;
    handler->loop_ = nullptr;
    if (preferred_ == handler)
        preferred_ = nullptr;
    // Nobody keeps pointing at a handler that may be destroyed next.
    for (MessageHandler* h : handlers_)
        if (h->next_ == handler)
            h->next_ = nullptr;
    if (next_ == handler)
        next_ = nullptr;
    // Marked rather than erased: the address may be reused or the handler attached again before
    // dispatch, and listed() would then accept it. CountQueued still counts a dropped envelope
    // until DispatchMessages passes it.
    for (Envelope& e : queue_)
        if (e.target == handler)
            e.dropped = true;
    // Walks outward through nested dispatches, since an inner one may remove the target of an
    // outer one.
    for (Delivery* d = delivery_; d; d = d->outer)
        if (d->target == handler)
            d->target = nullptr;
    return true;
}

int MessageLoop::PostMessage(const Message& message, MessageHandler* target, void* data)
{
    if (target && !listed(target))
        return -1;
    // The envelope owns the copy of the message, but data is kept as a bare pointer and must stay
    // valid until delivery.
    queue_.push_back(Envelope{std::make_unique<Message>(message), target, data, false});
    return 0;
}

void MessageLoop::SetPreferredHandler(MessageHandler* handler)
{
    if (!handler || handler == this) {
        preferred_ = nullptr;
        return;
    }
    if (handler->loop_ != this)
        return;
    preferred_ = handler;
}

int MessageLoop::AddCommonFilter(MessageFilter* filter)
{
    common_.push_back(filter);
    return 0;
}

int MessageLoop::RemoveCommonFilter(MessageFilter* filter)
{
    return removeFirst(common_, filter);
}

const Message* MessageLoop::CurrentMessage() const
{
    return delivery_ ? delivery_->message : nullptr;
}

bool MessageLoop::IsAlive(const MessageLoop* loop)
{
    auto& r = registry();
    return loop && std::find(r.begin(), r.end(), loop) != r.end();
}

void MessageLoop::DispatchMessages(uint32_t time)
{
    time_ = time;
    while (!queue_.empty()) {
        // Taken off the queue before delivery, so a nested dispatch cannot deliver it twice and
        // posts made meanwhile do not disturb it.
        Envelope envelope = std::move(queue_.front());
        queue_.pop_front();
        if (envelope.dropped || (envelope.target && !listed(envelope.target)))
            continue;
        deliver(envelope);
    }
}

void MessageLoop::deliver(Envelope& envelope)
{
    Message* message = envelope.message.get();
    // A null target is resolved now, so a preferred handler changed after posting still counts.
    Delivery d{envelope.target ? envelope.target : PreferredHandler(), message, delivery_};
    delivery_ = &d;
    void* data = envelope.data;

    // A filter may remove the target, itself or other filters; `d.target` is cleared by
    // RemoveHandler, and each filter is held while it runs.
    auto runFilter = [&](const ref_ptr<MessageFilter>& filter) {
        // Reads the code afresh for each filter, so one that changes message->what affects which
        // later filters run.
        if (!filter->AppliesTo(message->what))
            return false;
        return filter->Filter(message, &d.target, &data);
    };

    bool consumed = false;
    // Indexed and checked against the size each turn, because a filter may add or remove entries,
    // which would invalidate an iterator.
    for (size_t i = 0; !consumed && i < common_.size(); ++i) {
        if (!d.target || !listed(d.target))
            break;
        ref_ptr<MessageFilter> filter = common_[i];
        consumed = runFilter(filter);
    }
    for (size_t i = 0; !consumed; ++i) {
        if (!d.target || !listed(d.target))
            break;
        // The target is read anew each turn, so a retarget by one filter takes effect at the next.
        MessageFilter* raw = d.target->FilterAt(int(i));
        if (!raw)
            break;
        ref_ptr<MessageFilter> filter = raw;
        consumed = runFilter(filter);
    }
    if (!consumed && d.target && listed(d.target))
        d.target->HandleMessage(message, data);

    // Unlinks d before it goes out of scope, so no early return may be added above this line.
    delivery_ = d.outer;
}

} // namespace Trel
