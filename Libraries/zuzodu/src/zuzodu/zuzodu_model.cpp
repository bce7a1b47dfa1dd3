/*
 * Empties and queries one server's tables, and builds and drops its channel tree. The count, id
 * and path queries hold a shared lock just long enough to copy plain values out. Teardown runs
 * from the tree to the users to the channels, and destruction takes the same path through clear.
 */
#include "zuzodu/src/zuzodu/zuzodu_model.h"

#include <mutex>
#include <shared_mutex>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu/src/zuzodu/zuzodu_usermodel.h"

namespace zuzodu {

std::shared_ptr<ServerModel> ServerModel::create() { return std::make_shared<ServerModel>(Made{}); }

ServerModel::ServerModel(Made) {}

ServerModel::~ServerModel() { clear(); }

UserModel* ServerModel::resetTree()
{
    // The old tree is destroyed before the new one is constructed, so two trees never work on the
    // same tables at once.
    tree_.reset();
    tree_ = std::make_unique<UserModel>(*this);
    return tree_.get();
}

void ServerModel::clear()
{
    if (tree_) {
        tree_->removeAll();
        tree_.reset();
    }
    // Users the tree did not hold.
    for (uint32_t session : sessions())
        PeerUser::removeBySession(*this, session);
    std::unique_lock hold(channelTableLock);
    channelTable.clear();
    const QList<Channel*> made = madeChannels.values();
    for (Channel* channel : made) {
        // A parent deletes its subtree; only the tops are deleted here.
        if (madeChannels.contains(channel) && !channel->parent)
            delete channel;
    }
}

QStringList ServerModel::channelPath(int32_t id) const
{
    QStringList path;
    std::shared_lock hold(channelTableLock);
    for (const Channel* c = channelTable.value(id, nullptr); c; c = c->parent)
        path.append(c->name);
    return path;
}

int ServerModel::userCount() const
{
    std::shared_lock hold(userTableLock);
    return int(userTable.size());
}

int ServerModel::channelCount() const
{
    std::shared_lock hold(channelTableLock);
    return int(channelTable.size());
}

QList<uint32_t> ServerModel::sessions() const
{
    std::shared_lock hold(userTableLock);
    return userTable.keys();
}

QList<int32_t> ServerModel::channelIds() const
{
    std::shared_lock hold(channelTableLock);
    return channelTable.keys();
}

} // namespace zuzodu
