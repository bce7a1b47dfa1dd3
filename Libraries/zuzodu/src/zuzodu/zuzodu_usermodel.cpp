/*
 * Keeps a tree of nodes beside the server's channel and user records and presents it to Qt as an
 * item model whose one top-level row is the root channel. A node's address is the internal pointer
 * of its index, and two hashes lead from a record to its node, so an add, move or removal has to
 * keep hash, child list and record in step. Child lists change between Qt's begin and end calls
 * for rows. A user's own signals come back through userStateChanged as data changes, and
 * recheckLinks does the same for channels that enter or leave the own user's linked set.
 */
#include "zuzodu/src/zuzodu/zuzodu_usermodel.h"

#include <mutex>
#include <shared_mutex>
#include <QtGlobal>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

// Counting the siblings that sort before gives the sorted place without sorting, and stays
// within the list even if names and positions disagree about the order.
int UserModelNode::insertPosition(const Channel* c, bool usersOnTop) const
{
    // With two users and the channels A and C as children, B gets row 1 + 2 = 3 when users are on
    // top, else row 1. The channel itself is skipped, so it may already be a child.
    int row = 0;
    int users = 0;
    for (const UserModelNode* child : children) {
        if (child->user)
            ++users;
        else if (child->channel != c && Channel::sortsBefore(child->channel, c))
            ++row;
    }
    return usersOnTop ? row + users : row;
}

int UserModelNode::insertPosition(const PeerUser* u, bool usersOnTop) const
{
    // A user already in this list is not counted, so the result is its row in the list without it.
    // moveUser relies on that when it compares and corrects rows.
    int row = 0;
    int channels = 0;
    const QString name = u->name.get();
    for (const UserModelNode* child : children) {
        if (!child->user)
            ++channels;
        else if (child->user.get() != u && User::sortsBefore(child->user.get(), name))
            ++row;
    }
    return usersOnTop ? row : row + channels;
}

int UserModelNode::rowInParent() const
{
    if (!parent)
        return 0;
    // The cast only lets the list compare pointers; the node isn't changed. indexOf gives -1 when
    // the list lacks the node.
    return int(parent->children.indexOf(const_cast<UserModelNode*>(this)));
}

UserModel::UserModel(ServerModel& model, QObject* owner) : QAbstractItemModel(owner), model_(model)
{
    // The setting is read once, here: a later change doesn't reorder this model. Without a
    // context, users stay on top.
    if (VoiceClientContext* context = VoiceClientContext::get())
        usersOnTop_ = context->settings.usersOnTop;
    root_ = new UserModelNode;
    // Without a root channel the node still exists, so the index functions work, but channelNodes
    // stays empty and both add methods refuse.
    root_->channel = Channel::getById(model_, 0);
    if (root_->channel)
        channelNodes.insert(root_->channel, root_);
    else
        qWarning("UserModel: no root channel; users and channels are refused");
}

UserModel::~UserModel()
{
    // The root node outlives removeAll and is freed separately; its channel is not deleted here.
    removeAll();
    delete root_;
}

QModelIndex UserModel::indexOf(const UserModelNode* node) const
{
    if (!node)
        return QModelIndex();
    // A node that its parent doesn't hold (row -1) gets an invalid index, so callers can test
    // isValid before they announce a change.
    const int row = node->rowInParent();
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, const_cast<UserModelNode*>(node));
}

QModelIndex UserModel::index(const PeerUser* user) const { return indexOf(userNodes.value(user, nullptr)); }

QModelIndex UserModel::index(const Channel* channel) const { return indexOf(channelNodes.value(channel, nullptr)); }

QModelIndex UserModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return QModelIndex();
    // The invisible top level has one row, the root node, in agreement with rowCount.
    if (!parent.isValid())
        return row == 0 ? createIndex(0, 0, root_) : QModelIndex();
    if (parent.column() != 0)
        return QModelIndex();
    const auto* node = static_cast<const UserModelNode*>(parent.internalPointer());
    if (row >= node->children.size())
        return QModelIndex();
    return createIndex(row, 0, node->children.at(row));
}

QModelIndex UserModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    const auto* node = static_cast<const UserModelNode*>(child.internalPointer());
    // For the root node the parent is null, which indexOf turns into the invalid index Qt expects
    // above a top-level item.
    return indexOf(node->parent);
}

int UserModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return 1;
    if (parent.column() != 0)
        return 0;
    return int(static_cast<const UserModelNode*>(parent.internalPointer())->children.size());
}

int UserModel::columnCount(const QModelIndex&) const { return 1; }

QVariant UserModel::data(const QModelIndex&, int) const { return QVariant(); }

PeerUser* UserModel::addUser(uint32_t session, const QString& name)
{
    if (!root_->channel) {
        qWarning("UserModel: addUser refused: the root channel has no node");
        return nullptr;
    }
    // Removing the old user through removeUser announces its row's removal; PeerUser::add alone
    // would leave its node in the tree.
    if (std::shared_ptr<PeerUser> old = PeerUser::getBySession(model_, session)) {
        // The old record's row goes with it; without a node the table drops it below.
        if (userNodes.contains(old.get()))
            removeUser(old.get());
    }
    std::shared_ptr<PeerUser> user = PeerUser::add(model_, session);
    // The name must be set before insertPosition reads it, or the row would be sorted by an empty
    // name.
    user->name = name;

    auto* node = new UserModelNode;
    node->user = user;
    node->parent = root_;
    userNodes.insert(user.get(), node);
    // The slots hold a weak reference, so a connection or a queued call doesn't keep the user
    // alive. With this model as context, a signal from another thread is queued to the model's
    // thread.
    const std::weak_ptr<PeerUser> weak = user;
    auto changed = [this, weak] { userStateChanged(weak); };
    PeerUser* raw = user.get();
    connect(raw, &PeerUser::talkingStateChanged, this, changed);
    connect(raw, &PeerUser::muteDeafStateChanged, this, changed);
    connect(raw, &PeerUser::prioritySpeakerStateChanged, this, changed);
    connect(raw, &PeerUser::recordingStateChanged, this, changed);
    connect(raw, &PeerUser::localVolumeAdjustmentsChanged, this, changed);

    const int row = root_->insertPosition(raw, usersOnTop_);
    beginInsertRows(indexOf(root_), row, row);
    root_->children.insert(row, node);
    root_->channel->addPeerUser(raw);
    endInsertRows();
    return raw;
}

Channel* UserModel::addChannel(int32_t id, Channel* parent, const QString& name)
{
    // A null parent finds no node either, so both cases end in the same refusal before any channel
    // is created.
    UserModelNode* parentNode = channelNodes.value(parent, nullptr);
    if (!parent || !parentNode) {
        qWarning("UserModel: addChannel %d refused: the parent channel is null or has no node", int(id));
        return nullptr;
    }
    Channel* channel = Channel::add(model_, id, name);
    if (!channel)
        return nullptr;
    auto* node = new UserModelNode;
    node->channel = channel;
    node->parent = parentNode;
    channelNodes.insert(channel, node);
    // The row is worked out before beginInsertRows, which has to be told the place while the list
    // is still unchanged.
    const int row = parentNode->insertPosition(channel, usersOnTop_);
    beginInsertRows(indexOf(parentNode), row, row);
    parent->addChild(channel);
    parentNode->children.insert(row, node);
    endInsertRows();
    return channel;
}

void UserModel::moveUser(PeerUser* user, Channel* target)
{
    UserModelNode* node = userNodes.value(user, nullptr);
    UserModelNode* newParent = channelNodes.value(target, nullptr);
    // The old parent is looked up through the user's current channel, so this must come before
    // addPeerUser puts the user into the target. A user in no channel is refused.
    UserModelNode* oldParent = user ? channelNodes.value(user->channel(), nullptr) : nullptr;
    if (!user || !target || !node || !newParent || !oldParent) {
        qWarning("UserModel: moveUser refused: a null user or channel, or one without a node");
        return;
    }
    int oldRow = int(oldParent->children.indexOf(node));
    int newRow = newParent->insertPosition(user, usersOnTop_);
    // Same channel, same place: there is no row to move, so one data change is enough.
    if (oldParent == newParent && newRow == oldRow) {
        const QModelIndex at = indexOf(node);
        emit dataChanged(at, at, {});
    } else {
        // The copy takes the node's place in the map; the old node leaves its row after the
        // copy is in, so persistent indexes can move across.
        auto* copy = new UserModelNode;
        // The copy shares ownership of the record, which therefore survives the deletion of the
        // old node. Until the copy is in a child list, rowInParent gives -1 for it and no data
        // change is sent.
        copy->user = node->user;
        copy->parent = node->parent;
        userNodes.insert(user, copy);
        // For a while both nodes are in one list. In [A, B, C] with B now sorting last, oldRow is
        // 1 and newRow 2: the new row becomes 3, and removing row 1 leaves the copy last. When the
        // copy goes in above, the old node slides down by one instead.
        if (oldParent == newParent) {
            if (oldRow < newRow)
                ++newRow;
            else
                ++oldRow;
        }
        beginInsertRows(indexOf(newParent), newRow, newRow);
        copy->parent = newParent;
        newParent->children.insert(newRow, copy);
        target->addPeerUser(user);
        endInsertRows();

        // The insertion has already shifted persistent indexes, so the corrected oldRow is the row
        // they now carry. This must precede the removal, which would invalidate those still on the
        // old row.
        changePersistentIndex(createIndex(oldRow, 0, node), createIndex(newRow, 0, copy));

        beginRemoveRows(indexOf(oldParent), oldRow, oldRow);
        oldParent->children.removeAt(oldRow);
        endRemoveRows();
        delete node;
    }
    // The own user's channel decides the linked set, so its move can change which channels are
    // linked.
    if (user->session != 0 && user->session == model_.ownSession.load())
        recheckLinks();
}

void UserModel::removeUser(PeerUser* user)
{
    UserModelNode* node = userNodes.value(user, nullptr);
    if (!user || !node) {
        qWarning("UserModel: removeUser refused: a null user or one without a node");
        return;
    }
    uint32_t own = user->session;
    // Clears the own session only if it is this user's; the atomic exchange can't overwrite a
    // different session set in the meantime.
    if (own != 0)
        model_.ownSession.compare_exchange_strong(own, 0);
    UserModelNode* parentNode = node->parent;
    const int row = node->rowInParent();
    // Keeps the record alive past the table's release below.
    std::shared_ptr<PeerUser> keep = node->user;
    if (parentNode && row >= 0) {
        beginRemoveRows(indexOf(parentNode), row, row);
        if (Channel* channel = user->channel())
            channel->removeUser(user);
        parentNode->children.removeAt(row);
        endRemoveRows();
    }
    user->setChannel(nullptr);
    PeerUser::remove(model_, user);
    // A call queued earlier may still arrive; userStateChanged then finds no node for the user and
    // does nothing.
    disconnect(user, nullptr, this, nullptr);
    dropUserNode(node);
}

void UserModel::dropUserNode(UserModelNode* node)
{
    // The hash entry goes only if it leads to this very node, since moveUser can point it at a
    // copy. The key is read from the node, so the look-up comes before the delete.
    auto it = userNodes.find(node->user.get());
    if (it != userNodes.end() && it.value() == node)
        userNodes.erase(it);
    delete node;
}

void UserModel::removeChannel(Channel* channel)
{
    UserModelNode* node = channelNodes.value(channel, nullptr);
    if (!channel || !node) {
        qWarning("UserModel: removeChannel refused: a null channel or one without a node");
        return;
    }
    // Iterates over a copy, because each removal below takes an entry out of node->children.
    const QList<UserModelNode*> children = node->children;
    for (UserModelNode* child : children) {
        if (child->user)
            removeUser(child->user.get());
        else
            removeChannel(child->channel);
    }
    if (node == root_ || !channel->parent)
        return;
    UserModelNode* parentNode = node->parent;
    const int row = node->rowInParent();
    if (parentNode && row >= 0) {
        beginRemoveRows(indexOf(parentNode), row, row);
        channel->parent->removeChild(channel);
        parentNode->children.removeAt(row);
        // The set holds plain pointers, so the channel has to leave it before it is deleted.
        linkedChannels_.remove(channel);
        endRemoveRows();
    } else {
        channel->parent->removeChild(channel);
        linkedChannels_.remove(channel);
    }
    Channel::remove(model_, channel);
    channelNodes.remove(channel);
    delete node;
    // The channel is destroyed under the exclusive table lock, so no thread holding that lock,
    // shared or not, is at work meanwhile. The lock is released on return.
    std::unique_lock hold(model_.channelTableLock);
    delete channel;
}

void UserModel::removeAll()
{
    const QList<UserModelNode*> children = root_->children;
    for (UserModelNode* child : children) {
        if (child->user)
            removeUser(child->user.get());
        else
            removeChannel(child->channel);
    }
    // The root channel is never removed and may still be in the set, so the set is emptied
    // explicitly.
    linkedChannels_.clear();
}

void UserModel::userStateChanged(const std::weak_ptr<PeerUser>& weak)
{
    // The strong reference keeps the user alive until the change is announced. The empty role list
    // tells views that any role may have changed.
    std::shared_ptr<PeerUser> user = weak.lock();
    if (!user)
        return;
    UserModelNode* node = userNodes.value(user.get(), nullptr);
    if (!node)
        return;
    const QModelIndex at = indexOf(node);
    if (at.isValid())
        emit dataChanged(at, at, {});
}

void UserModel::recheckLinks()
{
    const uint32_t own = model_.ownSession.load();
    if (own == 0)
        return;
    std::shared_ptr<PeerUser> user = PeerUser::getBySession(model_, own);
    if (!user)
        return;
    Channel* home = user->channel();
    if (!home)
        return;
    const QSet<Channel*> all = home->linkClosure();
    if (all == linkedChannels_)
        return;
    // Channels in exactly one of the two sets: from {A, B} to {B, C} these are A and C.
    QSet<Channel*> changed = (all - linkedChannels_) | (linkedChannels_ - all);
    // From {H} to {H, K} the difference is K alone; as one set has size 1, the home channel H is
    // announced too.
    if (all.size() == 1 || linkedChannels_.size() == 1)
        changed.insert(home);
    // Stored before the signals, so a slot that reads linkedChannels sees the new set.
    linkedChannels_ = all;
    for (Channel* c : std::as_const(changed)) {
        const QModelIndex at = index(c);
        if (at.isValid())
            emit dataChanged(at, at, {});
    }
}

} // namespace zuzodu
