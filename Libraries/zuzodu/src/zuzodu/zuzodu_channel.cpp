/*
 * Keeps the channel tree, the users listed in each channel, the links between channels and the
 * process-wide table of listeners. Channel::add registers a channel in its model's table, and
 * addChild then hangs it into the tree. Tree changes take the table's write lock through
 * StructureLock, while user lists and links are changed without it. Deletion works the other way
 * round: the caller holds the lock, and the destructor uses only the variants that do not lock.
 */
#include "zuzodu/src/zuzodu/zuzodu_channel.h"

#include <mutex>
#include <shared_mutex>

#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

Channel::Channel(int32_t id, const QString& name) : id(id), name(name) {}

// Sub-channels must go here rather than in QObject's destructor, because each one still edits its
// parent's children list, which would be destroyed by then.
Channel::~Channel()
{
    if (parent)
        parent->removeChildLocked(this);
    // Iterates over a copy, as each deleted child removes itself from children.
    const QList<Channel*> subChannels = children;
    for (Channel* child : subChannels)
        delete child;
    unlink();
    // Users are not owned: whoever still lists this channel as theirs loses it.
    for (User* user : std::as_const(users)) {
        // A user who has already moved to another channel keeps that one.
        if (user->channel() == this)
            user->setChannel(nullptr);
    }
    if (model_)
        model_->madeChannels.remove(this);
}

Channel* Channel::getById(const ServerModel& model, int32_t id)
{
    std::shared_lock hold(model.channelTableLock);
    return model.channelTable.value(id, nullptr);
}

// The new channel has no parent yet. It is also entered in madeChannels, where it stays until it
// is deleted, even after remove() has taken it out of the table.
Channel* Channel::add(ServerModel& model, int32_t id, const QString& name)
{
    std::unique_lock hold(model.channelTableLock);
    if (model.channelTable.contains(id))
        return nullptr;
    auto* channel = new Channel(id, name);
    channel->model_ = &model;
    model.channelTable.insert(id, channel);
    model.madeChannels.insert(channel);
    return channel;
}

void Channel::remove(ServerModel& model, Channel* channel)
{
    if (!channel)
        return;
    std::unique_lock hold(model.channelTableLock);
    auto it = model.channelTable.find(channel->id);
    // Only this channel: another registered under the same id stays.
    if (it != model.channelTable.end() && it.value() == channel)
        model.channelTable.erase(it);
}

namespace {
// The table's write lock for a channel of a model; channels made alone have none.
class StructureLock {
public:
    explicit StructureLock(std::shared_mutex* lock) : lock_(lock)
    {
        if (lock_)
            lock_->lock();
    }
    ~StructureLock()
    {
        if (lock_)
            lock_->unlock();
    }
    // A copy would unlock the same mutex a second time.
    StructureLock(const StructureLock&) = delete;
    StructureLock& operator=(const StructureLock&) = delete;

private:
    std::shared_mutex* lock_;
};
} // namespace

void Channel::setName(const QString& newName)
{
    StructureLock hold(model_ ? &model_->channelTableLock : nullptr);
    name = newName;
}

void Channel::addChild(Channel* child)
{
    if (!child || child == this)
        return;
    StructureLock hold(model_ ? &model_->channelTableLock : nullptr);
    // The Locked variant is needed because std::shared_mutex is not recursive. The one lock held
    // covers the old parent too, so both parents must belong to the same model.
    if (child->parent)
        child->parent->removeChildLocked(child);
    child->parent = this;
    // The QObject parent follows the tree parent, and removeChildLocked clears both together.
    child->setParent(this);
    children.append(child);
}

void Channel::removeChild(Channel* child)
{
    if (!child)
        return;
    StructureLock hold(model_ ? &model_->channelTableLock : nullptr);
    removeChildLocked(child);
}

// The caller holds the write lock where there is a model, and child is not null.
void Channel::removeChildLocked(Channel* child)
{
    child->parent = nullptr;
    child->setParent(nullptr);
    children.removeAll(child);
}

// A user already here is taken out and appended again, so the list holds one entry and the user
// moves to its end.
void Channel::addUser(User* user)
{
    if (!user)
        return;
    if (Channel* old = user->channel())
        old->users.removeAll(user);
    user->setChannel(this);
    users.append(user);
}

void Channel::removeUser(User* user) { users.removeAll(user); }

void Channel::addPeerUser(PeerUser* user) { addUser(user); }

// Links are symmetric: both sides record each other, and unlink() must undo both. The
// permanentLinks check keeps a repeated call from raising the counts.
void Channel::link(Channel* other)
{
    if (!other || other == this || permanentLinks.contains(other))
        return;
    permanentLinks.insert(other);
    linkCounts[other] += 1;
    other->permanentLinks.insert(this);
    other->linkCounts[this] += 1;
}

void Channel::unlink(Channel* other)
{
    if (other) {
        permanentLinks.remove(other);
        // Drops the whole entry whatever its count, rather than counting down.
        linkCounts.remove(other);
        other->permanentLinks.remove(this);
        other->linkCounts.remove(this);
        return;
    }
    // The keys are copied first because each unlink(c) removes from linkCounts.
    const QList<Channel*> linked = linkCounts.keys();
    for (Channel* c : linked)
        unlink(c);
}

// A depth-first walk in which result also marks visited channels, so circular links end. If A
// links to B and B to C, the closure of A is A, B and C.
QSet<Channel*> Channel::linkClosure() const
{
    QSet<Channel*> result{const_cast<Channel*>(this)};
    if (linkCounts.isEmpty())
        return result;
    std::vector<const Channel*> stack{this};
    while (!stack.empty()) {
        const Channel* c = stack.back();
        stack.pop_back();
        for (auto it = c->linkCounts.constBegin(); it != c->linkCounts.constEnd(); ++it) {
            if (!result.contains(it.key())) {
                result.insert(it.key());
                stack.push_back(it.key());
            }
        }
    }
    return result;
}

// Positions 2 and 5 under one parent sort by position; equal positions, or different parents, fall
// back to the locale's name order.
bool Channel::sortsBefore(const Channel* a, const Channel* b)
{
    if (a->position != b->position && a->parent == b->parent)
        return a->position < b->position;
    return QString::localeAwareCompare(a->name, b->name) < 0;
}

ChannelListener& ChannelListener::instance()
{
    static ChannelListener listener;
    return listener;
}

bool ChannelListener::isListening(uint32_t session, int32_t channelId)
{
    ChannelListener& l = instance();
    std::shared_lock hold(l.listenerLock);
    // constFind keeps a query from adding an empty entry, which would be a write under a shared
    // lock.
    auto it = l.listenersByChannel.constFind(channelId);
    return it != l.listenersByChannel.constEnd() && it->contains(session);
}

float ChannelListener::listenerVolumeAdjustment(const Channel* channel)
{
    return channel ? listenerVolume(channel->id) : 1.0f;
}

float ChannelListener::listenerVolume(int32_t channelId)
{
    ChannelListener& l = instance();
    std::shared_lock hold(l.volumeLock);
    // A channel without a stored factor plays at 1.0, that is, unchanged.
    return l.volumeAdjustments.value(channelId, 1.0f);
}

void ChannelListener::addListener(uint32_t session, int32_t channelId)
{
    ChannelListener& l = instance();
    std::unique_lock hold(l.listenerLock);
    l.listenersByChannel[channelId].insert(session);
}

void ChannelListener::setListenerVolumeAdjustment(int32_t channelId, float factor)
{
    ChannelListener& l = instance();
    std::unique_lock hold(l.volumeLock);
    l.volumeAdjustments.insert(channelId, factor);
}

} // namespace zuzodu
