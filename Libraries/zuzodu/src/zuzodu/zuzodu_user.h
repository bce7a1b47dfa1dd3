#pragma once
// Users of a voice server. A PeerUser is shared: its model's user table holds it, and so does
// every caller of a look-up for the length of one operation. Removal marks it detached; the
// record then dies with its last reference, on whatever thread drops it.
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "zuzodu/src/zuzodu/zuzodu_guarded.h"
#include "zuzodu/src/zuzodu/zuzodu_settings.h"
#include "zuzodu/src/zuzodu/zuzodu_timer.h"

namespace zuzodu {

class Channel;
class ServerModel;

class User {
public:
    User() = default;
    virtual ~User() = default;
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    uint32_t session = 0; // set before the record is registered, then fixed
    std::atomic<int32_t> userId{-1}; // -1: not registered on the server
    Guarded<QString> name;
    std::atomic<bool> serverMute{false};
    std::atomic<bool> serverDeaf{false};
    std::atomic<bool> suppressed{false};
    std::atomic<bool> selfMute{false};
    std::atomic<bool> selfDeaf{false};
    std::atomic<bool> prioritySpeaker{false};
    std::atomic<bool> recording{false};

    // Deafening mutes too; unmuting undeafens.
    void setServerMute(bool on);
    void setServerDeaf(bool on);
    void setSelfMute(bool on);
    void setSelfDeaf(bool on);

    // The channel the user is in. Only the model's thread follows it (channels are deleted on
    // that thread); other threads read channelId.
    Channel* channel() const { return channel_.load(std::memory_order_acquire); }
    std::optional<int32_t> channelId() const;
    void setChannel(Channel* channel);

    // Locale-aware order of names.
    static bool sortsBefore(const User* a, const User* b);
    // The same against a name already read (a walk over siblings reads it once).
    static bool sortsBefore(const User* a, const QString& bName);

private:
    static constexpr int64_t kNoChannel = INT64_MIN;
    std::atomic<Channel*> channel_{nullptr};
    std::atomic<int64_t> channelId_{kNoChannel};
};

class PeerUser : public QObject, public User, public std::enable_shared_from_this<PeerUser> {
    Q_OBJECT
public:
    PeerUser() = default;
    ~PeerUser() override = default;

    std::atomic<float> localVolume{1.0f};
    std::atomic<Settings::TalkState> talkState{Settings::NotTalking};
    VoiceTimer lastTalkStateChange{false};
    std::atomic<bool> localMute{false};
    // Playback statistics: the playback of this user's speech alone keeps them.
    float powerMin = 0.0f;
    float powerMax = 0.0f;
    float averageAvailable = 0.0f;
    Guarded<QString> friendName; // empty: not a friend

    // A new record for `session` in the model's table. A record already there for the session
    // is removed first, as remove does.
    static std::shared_ptr<PeerUser> add(ServerModel& model, uint32_t session);
    static std::shared_ptr<PeerUser> getBySession(const ServerModel& model, uint32_t session);
    // Takes the user out of the table, its channel's list and the talking list, marks it
    // detached and drops its playback buffer. Unknown sessions change nothing.
    static void remove(ServerModel& model, uint32_t session);
    static void remove(ServerModel& model, const PeerUser* user);
    static void removeBySession(ServerModel& model, uint32_t session) { remove(model, session); }
    // A copy of the talking list, in order.
    static QList<std::shared_ptr<PeerUser>> getTalkingUsers(const ServerModel& model);
    // The active users (isActive), in no particular order.
    static QList<std::shared_ptr<PeerUser>> getAll(const ServerModel& model);

    // Talking now, or the last talk-state change less than `userActiveSeconds` ago.
    bool isActive() const;
    float localVolumeAdjustment() const { return localVolume.load(std::memory_order_relaxed); }
    // Out of its model's table: no list takes it any more.
    bool isDetached() const { return detached_.load(std::memory_order_acquire); }

public slots:
    // Any thread. A change restarts the timer and emits talkingStateChanged; a change to or
    // from NotTalking of a user in a channel also updates the talking list.
    void setTalking(zuzodu::Settings::TalkState state);
    void setLocalMute(bool mute);

signals:
    void talkingStateChanged();
    void muteDeafStateChanged();
    void prioritySpeakerStateChanged();
    void recordingStateChanged();
    void localVolumeAdjustmentsChanged(float newAdjustment, float oldAdjustment);

private:
    // Unregisters `user` (already taken out of the table); the caller holds userTableLock for
    // writing.
    static void detachLocked(ServerModel& model, PeerUser* user);

    std::weak_ptr<ServerModel> model_;
    std::atomic<bool> detached_{false};
};

} // namespace zuzodu
