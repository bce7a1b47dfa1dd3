/*
 * Maintains a server's user records: the table by session, the list of those talking, and each
 * user's mute, channel and talk state. Adding and removing go through detachLocked, which takes
 * the talking list's lock while the table's lock is held; code needing both must keep that order.
 * Playback buffers are dropped after the table's lock is released. setTalking may race with a
 * removal, and the detached flag settles which one wins.
 */
#include "zuzodu/src/zuzodu/zuzodu_user.h"

#include <mutex>
#include <shared_mutex>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"

namespace zuzodu {

// Deaf implies muted: unmuting also undeafens, and setServerDeaf(true) also mutes. Muting leaves
// deafness alone, and undeafening leaves the user muted.
void User::setServerMute(bool on)
{
    serverMute = on;
    if (!on)
        serverDeaf = false;
}

void User::setServerDeaf(bool on)
{
    serverDeaf = on;
    if (on)
        serverMute = true;
}

// The same rule as for the server's pair, kept separately for the user's own choice.
void User::setSelfMute(bool on)
{
    selfMute = on;
    if (!on)
        selfDeaf = false;
}

void User::setSelfDeaf(bool on)
{
    selfDeaf = on;
    if (on)
        selfMute = true;
}

// Reads the id that setChannel stored, without following the channel pointer.
std::optional<int32_t> User::channelId() const
{
    const int64_t id = channelId_.load(std::memory_order_acquire);
    if (id == kNoChannel)
        return std::nullopt;
    return int32_t(id);
}

void User::setChannel(Channel* channel)
{
    channelId_.store(channel ? int64_t(channel->id) : kNoChannel, std::memory_order_release);
    channel_.store(channel, std::memory_order_release);
}

bool User::sortsBefore(const User* a, const User* b) { return sortsBefore(a, b->name.get()); }

// Equal names give false both ways, as a strict ordering needs.
bool User::sortsBefore(const User* a, const QString& bName)
{
    return QString::localeAwareCompare(a->name.get(), bName) < 0;
}

// The caller holds userTableLock exclusively and its own shared pointer to the user, since erasing
// the list's entry may drop another reference.
void PeerUser::detachLocked(ServerModel& model, PeerUser* user)
{
    if (Channel* channel = user->channel())
        channel->removeUser(user);
    // Detached under the talking list's lock: a talk state set meanwhile on another thread
    // sees it there and leaves the list alone.
    std::unique_lock hold(model.talkingListLock);
    user->detached_.store(true, std::memory_order_release);
    model.talkingList.erase(std::remove_if(model.talkingList.begin(), model.talkingList.end(),
                                           [user](const std::shared_ptr<PeerUser>& p) { return p.get() == user; }),
                           model.talkingList.end());
}

namespace {
void dropPlayback(const PeerUser* user)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    if (std::shared_ptr<PlaybackEngine> output = context->audioOutput.get())
        output->dropUserBuffer(user);
}
} // namespace

std::shared_ptr<PeerUser> PeerUser::add(ServerModel& model, uint32_t session)
{
    auto user = std::make_shared<PeerUser>();
    user->session = session;
    user->model_ = model.weak_from_this();
    // Declared outside the lock's scope, so the replaced record outlives the lock and can still be
    // passed to dropPlayback.
    std::shared_ptr<PeerUser> old;
    {
        std::unique_lock hold(model.userTableLock);
        // The old record leaves and the new one enters under one lock, so a reader never finds the
        // session missing in between.
        old = model.userTable.take(session);
        if (old)
            detachLocked(model, old.get());
        model.userTable.insert(session, user);
    }
    if (old)
        dropPlayback(old.get());
    return user;
}

std::shared_ptr<PeerUser> PeerUser::getBySession(const ServerModel& model, uint32_t session)
{
    std::shared_lock hold(model.userTableLock);
    // An unknown session gives a null pointer; otherwise the copy keeps the record alive even if
    // it is removed meanwhile.
    return model.userTable.value(session);
}

void PeerUser::remove(ServerModel& model, uint32_t session)
{
    std::shared_ptr<PeerUser> user;
    {
        std::unique_lock hold(model.userTableLock);
        user = model.userTable.take(session);
        if (user)
            detachLocked(model, user.get());
    }
    if (user)
        dropPlayback(user.get());
}

void PeerUser::remove(ServerModel& model, const PeerUser* user)
{
    if (!user)
        return;
    std::shared_ptr<PeerUser> found;
    {
        std::unique_lock hold(model.userTableLock);
        auto it = model.userTable.find(user->session);
        // Only this record: a newer one of the same session stays.
        if (it == model.userTable.end() || it->get() != user)
            return;
        // Moved out before the erase, which would otherwise destroy the table's reference while
        // the record is still needed.
        found = std::move(it.value());
        model.userTable.erase(it);
        detachLocked(model, found.get());
    }
    dropPlayback(found.get());
}

QList<std::shared_ptr<PeerUser>> PeerUser::getTalkingUsers(const ServerModel& model)
{
    QList<std::shared_ptr<PeerUser>> out;
    std::shared_lock hold(model.talkingListLock);
    out.reserve(int(model.talkingList.size()));
    for (const std::shared_ptr<PeerUser>& user : model.talkingList)
        out.append(user);
    return out;
}

QList<std::shared_ptr<PeerUser>> PeerUser::getAll(const ServerModel& model)
{
    QList<std::shared_ptr<PeerUser>> out;
    std::shared_lock hold(model.userTableLock);
    for (const std::shared_ptr<PeerUser>& user : model.userTable) {
        // Users who are neither talking nor recently were are left out.
        if (user->isActive())
            out.append(user);
    }
    return out;
}

bool PeerUser::isActive() const
{
    if (talkState.load(std::memory_order_acquire) != Settings::NotTalking)
        return true;
    // A stamp of 0 means the talk state has never changed, so there is no recent speech to count.
    if (!lastTalkStateChange.isStarted())
        return false;
    int64_t seconds = 5;
    if (VoiceClientContext* context = VoiceClientContext::get())
        seconds = context->settings.userActiveSeconds;
    // With 5 seconds, a user silent for 4,999,999 microseconds is still active and at 5,000,000 no
    // longer is.
    return int64_t(lastTalkStateChange.elapsed()) < seconds * 1000000;
}

void PeerUser::setTalking(Settings::TalkState state)
{
    // The exchange lets just one of two threads setting the same state go on to signal it.
    const Settings::TalkState old = talkState.exchange(state, std::memory_order_acq_rel);
    if (old == state)
        return;
    // A change between two talking states leaves list membership as it is.
    const bool crossing = state == Settings::NotTalking || old == Settings::NotTalking;
    lastTalkStateChange.restart();
    // Emitted with no lock held here, so a directly connected slot may call getTalkingUsers(),
    // though the list may not reflect the new state yet.
    emit talkingStateChanged();
    if (!crossing || !channel())
        return;
    std::shared_ptr<ServerModel> model = model_.lock();
    if (!model)
        return;
    // Null when no shared pointer owns the record any more; it is then only erased, never
    // appended.
    std::shared_ptr<PeerUser> self = weak_from_this().lock();
    std::unique_lock hold(model->talkingListLock);
    if (isDetached())
        return;
    // The list follows the state as it is now: two threads crossing at once leave it matching
    // the later change.
    auto& list = model->talkingList;
    // Erasing first keeps the user from being listed twice.
    list.erase(std::remove_if(list.begin(), list.end(), [this](const std::shared_ptr<PeerUser>& p) { return p.get() == this; }),
               list.end());
    if (talkState.load(std::memory_order_acquire) != Settings::NotTalking && self)
        list.push_back(std::move(self));
}

void PeerUser::setLocalMute(bool mute)
{
    // Signals real changes only: muting a muted user emits nothing.
    if (localMute.exchange(mute, std::memory_order_acq_rel) != mute)
        emit muteDeafStateChanged();
}

} // namespace zuzodu
