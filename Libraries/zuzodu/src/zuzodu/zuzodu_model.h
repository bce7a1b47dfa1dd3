#pragma once
// One voice server's model: its user table, talking list, channel table and channel tree. Each
// server instance owns one (shared: its links and the façade's queries copy it), so equal
// sessions and channel ids on two servers never meet. Only the instance's network thread
// changes the tables and the tree; other threads look up, and set talk states, which keep the
// talking list under its own lock.
//
// Locks: userTableLock before talkingListLock; channelTableLock alone. None is held while the
// playback engine is called or a signal emitted.
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_lock.h"

namespace zuzodu {

class Channel;
class PeerUser;
class UserModel;

class ServerModel : public std::enable_shared_from_this<ServerModel> {
    struct Made {};

public:
    static std::shared_ptr<ServerModel> create();
    explicit ServerModel(Made);
    // Empties the model (clear), on the thread that last changed it.
    ~ServerModel();
    ServerModel(const ServerModel&) = delete;
    ServerModel& operator=(const ServerModel&) = delete;

    // The own session the server gave this instance; 0 before SessionReady and after the own
    // user went.
    std::atomic<uint32_t> ownSession{0};

    // The channel tree: a new one replaces (and first deletes) the previous one. The root
    // channel (id 0) must be registered first.
    UserModel* resetTree();
    UserModel* tree() const { return tree_.get(); }

    // What a connection's end leaves: the tree emptied and deleted, every channel unregistered
    // and deleted, every user unregistered.
    void clear();

    // Other threads: the names from the channel up to the root (the channel's own first), read
    // under the channel table's read lock; empty for an unknown id.
    QStringList channelPath(int32_t id) const;

    int userCount() const;
    int channelCount() const;
    QList<uint32_t> sessions() const;
    QList<int32_t> channelIds() const;

private:
    friend class PeerUser;
    friend class Channel;
    friend class UserModel;

    mutable ReadMostlyLock userTableLock;
    QHash<uint32_t, std::shared_ptr<PeerUser>> userTable;
    mutable std::shared_mutex talkingListLock;
    // A plain vector: copies handed to other threads are made element by element, never
    // shared with the list that setTalking changes in place.
    std::vector<std::shared_ptr<PeerUser>> talkingList;
    mutable std::shared_mutex channelTableLock;
    QHash<int32_t, Channel*> channelTable;
    // Every channel made for this model and not yet deleted (under channelTableLock): the
    // parentless ones (the root, channels the handler unregistered without deleting) are
    // deleted with the model.
    QSet<Channel*> madeChannels;
    std::unique_ptr<UserModel> tree_;
};

} // namespace zuzodu
