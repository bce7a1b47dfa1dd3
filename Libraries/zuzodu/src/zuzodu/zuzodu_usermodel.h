#pragma once
// The item model of one server's channel and user tree: one column, no display roles (no view
// is attached here). It creates, moves and removes the model's users and channels for the
// server-message handler and announces every row change. It lives on the model's network
// thread, and every operation runs there; a user's state change on another thread reaches
// userStateChanged queued, carrying a weak reference to the user.
//
// A null user or channel, or one without a node, is refused with a warning.
#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QSet>

#include <cstdint>
#include <memory>

namespace zuzodu {

class Channel;
class PeerUser;
class ServerModel;

struct UserModelNode {
    Channel* channel = nullptr;       // set for a channel node
    std::shared_ptr<PeerUser> user;   // set for a user node
    UserModelNode* parent = nullptr;  // null for the root
    QList<UserModelNode*> children;

    // The row a new child would take: among the same kind by their order, users before
    // sub-channels when usersOnTop, else after them.
    int insertPosition(const Channel* channel, bool usersOnTop) const;
    int insertPosition(const PeerUser* user, bool usersOnTop) const;
    // The row among the parent's children; 0 without parent, -1 when the parent doesn't hold it.
    int rowInParent() const;
};

class UserModel : public QAbstractItemModel {
    Q_OBJECT
public:
    // The root channel (id 0) must be registered in `model`.
    explicit UserModel(ServerModel& model, QObject* owner = nullptr);
    ~UserModel() override;

    // A new user in the root channel, at its place by name. A user already there for the
    // session is removed first.
    PeerUser* addUser(uint32_t session, const QString& name);
    // A new channel under `parent`, or null when the id is taken.
    Channel* addChannel(int32_t id, Channel* parent, const QString& name);
    void moveUser(PeerUser* user, Channel* target);
    void removeUser(PeerUser* user);
    // Depth first; the root channel is emptied, not removed.
    void removeChannel(Channel* channel);
    // Leaves the root node alone.
    void removeAll();

    QModelIndex index(const PeerUser* user) const;
    QModelIndex index(const Channel* channel) const;
    const UserModelNode* rootNode() const { return root_; }
    const QSet<Channel*>& linkedChannels() const { return linkedChannels_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

public slots:
    // The own user's linked channels changed: a data change for each channel entering or
    // leaving the set.
    void recheckLinks();

public:
    // A data change for the user's row; a user freed meanwhile, or without a node, changes
    // nothing.
    void userStateChanged(const std::weak_ptr<PeerUser>& user);

private:
    QModelIndex indexOf(const UserModelNode* node) const;
    void dropUserNode(UserModelNode* node);

    ServerModel& model_;
    bool usersOnTop_ = true;
    UserModelNode* root_ = nullptr;
    QHash<const Channel*, UserModelNode*> channelNodes;
    QHash<const PeerUser*, UserModelNode*> userNodes;
    QSet<Channel*> linkedChannels_;
};

} // namespace zuzodu
