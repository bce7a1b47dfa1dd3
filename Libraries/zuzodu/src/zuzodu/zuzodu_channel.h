#pragma once
// Channels of a voice server: a tree under the root (id 0) in its model's channel table. Only
// the model's thread changes the tree and follows channels; parents, names and deletion change
// under the table's write lock, so another thread may walk a channel's parents under its read
// lock (ServerModel::channelPath). Users are listed, not owned.
#include <QHash>
#include <QList>
#include <QObject>
#include <shared_mutex>
#include <QSet>
#include <QString>

#include <cstdint>

namespace zuzodu {

class PeerUser;
class ServerModel;
class User;

class Channel : public QObject {
    Q_OBJECT
public:
    Channel(int32_t id, const QString& name);
    // Leaves its parent, deletes its sub-channels (depth first) and drops its links. The caller
    // unregisters it first and, for a channel of a model, holds the table's write lock.
    ~Channel() override;

    const int32_t id;
    int32_t position = 0;
    bool temporary = false;
    Channel* parent = nullptr;
    QString name;
    QList<Channel*> children;
    QList<User*> users;
    QSet<Channel*> permanentLinks;
    QHash<Channel*, int32_t> linkCounts;

    static Channel* getById(const ServerModel& model, int32_t id);
    // A new channel registered under `id`, or none when the id is taken.
    static Channel* add(ServerModel& model, int32_t id, const QString& name);
    // Takes the channel's id out of the table; does not delete it.
    static void remove(ServerModel& model, Channel* channel);

    void setName(const QString& name);
    void addChild(Channel* child);
    void removeChild(Channel* child);
    // Moves the user here from its channel's list.
    void addUser(User* user);
    // Every occurrence of the user leaves the list; the user's channel stays.
    void removeUser(User* user);
    void addPeerUser(PeerUser* user);
    void link(Channel* other);
    // `other` null: every link.
    void unlink(Channel* other = nullptr);
    // This channel and every channel reachable through links.
    QSet<Channel*> linkClosure() const;
    // Siblings: the lower position first when positions differ under one parent, else by name.
    static bool sortsBefore(const Channel* a, const Channel* b);

private:
    friend class ServerModel;
    void removeChildLocked(Channel* child);
    ServerModel* model_ = nullptr; // the model that made it; outlives it
};

// Which users listen to which channels and the volume of listened audio; process-wide. Nothing
// fills it here, so it answers as empty: not listening, factor 1.0.
class ChannelListener : public QObject {
    Q_OBJECT
public:
    static bool isListening(uint32_t session, int32_t channelId);
    static float listenerVolumeAdjustment(const Channel* channel);
    static float listenerVolume(const Channel* channel) { return listenerVolumeAdjustment(channel); }
    // The same by channel id (the playback thread knows users' channels by id only).
    static float listenerVolume(int32_t channelId);

    static void addListener(uint32_t session, int32_t channelId);
    static void setListenerVolumeAdjustment(int32_t channelId, float factor);

private:
    ChannelListener() = default;
    static ChannelListener& instance();

    QHash<int32_t, QSet<uint32_t>> listenersByChannel;
    std::shared_mutex listenerLock;
    QHash<int32_t, float> volumeAdjustments;
    std::shared_mutex volumeLock;
};

} // namespace zuzodu
