// The item model of a server's channel and user tree.
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <thread>

#include <gtest/gtest.h>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu/src/zuzodu/zuzodu_usermodel.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

// The model's notifications as text: "+Root 0" insertion, "-A 1" removal, "~ann" data change.
class Notifications {
public:
    // All five signals write to one log, so a test can compare the order between them and not just
    // their number. The connections are direct as long as the model changes on this thread, and
    // the entries are there as soon as the call returns.
    explicit Notifications(UserModel* model) : model_(model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, &context_, [this](const QModelIndex& p, int first, int last) {
            // The exclamation mark flags a span of more than one row. The expected logs contain
            // none, so rows have to come and go singly.
            log.push_back("+" + name(p) + " " + std::to_string(first) + (first == last ? "" : "!"));
        });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &context_, [this](const QModelIndex& p, int first, int) {
            log.push_back("+end " + name(p) + " " + std::to_string(first));
        });
        QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &context_, [this](const QModelIndex& p, int first, int last) {
            log.push_back("-" + name(p) + " " + std::to_string(first) + (first == last ? "" : "!"));
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &context_, [this](const QModelIndex& p, int first, int) {
            log.push_back("-end " + name(p) + " " + std::to_string(first));
        });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context_,
                         [this](const QModelIndex& tl, const QModelIndex& br, const QVector<int>& roles) {
                             // Each data change must cover exactly one index; an empty role list
                             // tells Qt views that any role may have changed.
                             EXPECT_EQ(tl, br);
                             EXPECT_TRUE(roles.isEmpty());
                             log.push_back("~" + name(tl));
                         });
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;

private:
    std::string name(const QModelIndex& i) const
    {
        // The root's row has an invalid parent, which is written as "top".
        if (!i.isValid())
            return "top";
        const auto* node = static_cast<const UserModelNode*>(i.internalPointer());
        // Asked before the channel, because a user's row is named after the user.
        if (node->user)
            return node->user->name.get().toStdString();
        return node->channel->name.toStdString();
    }
    UserModel* model_;
    QObject context_; // the connections end with the recorder
};

class VoiceUserModel : public ::testing::Test {
protected:
    test::TempHome home;
    test::PublishedContext context;
    std::shared_ptr<ServerModel> model = ServerModel::create();
    Channel* root = nullptr;
    UserModel* tree = nullptr;
    // The tester and the recorder are declared after the model, so they are destroyed before the
    // tree they watch.
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<Notifications> notes;

    void SetUp() override
    {
        test::takeWarnings();
        // The root has to be in the channel table before the tree is made; without it addUser()
        // refuses, as a later test shows.
        root = Channel::add(*model, 0, "Root");
        tree = model->resetTree();
        // In this mode the tester only logs a warning when a model rule is broken, and TearDown
        // turns that warning into a failure.
        tester = std::make_unique<QAbstractItemModelTester>(tree, QAbstractItemModelTester::FailureReportingMode::Warning);
        notes = std::make_unique<Notifications>(tree);
    }
    void TearDown() override
    {
        // A test that provokes warnings on purpose must take them itself before it ends, or it
        // fails here.
        EXPECT_TRUE(test::takeWarnings().isEmpty()) << "the model tester or the model warned";
        tester.reset();
    }
    // The names under a node, in row order.
    QStringList rows(const Channel* c)
    {
        QStringList out;
        const QModelIndex parent = tree->index(c);
        // Reads through index() and rowCount() as a view would, so a mistake in either shows up in
        // the expected names. Channels carry a "#" to set them apart from users.
        for (int r = 0; r < tree->rowCount(parent); ++r) {
            const auto* node = static_cast<const UserModelNode*>(tree->index(r, 0, parent).internalPointer());
            out << (node->user ? node->user->name.get() : "#" + node->channel->name);
        }
        return out;
    }
    // Tree, tables and channel links agree.
    void expectConsistent()
    {
        int users = 0;
        // A std::function, because the lambda has to call itself for child channels.
        std::function<void(const UserModelNode*)> walk = [&](const UserModelNode* n) {
            for (const UserModelNode* child : n->children) {
                EXPECT_EQ(child->parent, n);
                // User rows are leaves: they are compared with the user's channel, that channel's
                // list and the session table, and are not walked further.
                if (child->user) {
                    ++users;
                    EXPECT_EQ(child->user->channel(), n->channel);
                    EXPECT_TRUE(n->channel->users.contains(child->user.get()));
                    EXPECT_EQ(PeerUser::getBySession(*model, child->user->session), child->user);
                } else {
                    EXPECT_EQ(child->channel->parent, n->channel);
                    EXPECT_EQ(Channel::getById(*model, child->channel->id), child->channel);
                    walk(child);
                }
            }
        };
        walk(tree->rootNode());
        // The walk finds rows without a table entry; this count finds table entries without a row.
        EXPECT_EQ(users, model->userCount());
    }
};

TEST_F(VoiceUserModel, ShapeOneRootRowOneColumnNoDisplayData)
{
    EXPECT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->columnCount(), 1);
    const QModelIndex top = tree->index(0, 0);
    EXPECT_EQ(top, tree->index(root));
    EXPECT_FALSE(tree->parent(top).isValid());
    EXPECT_FALSE(tree->index(1, 0).isValid());
    EXPECT_FALSE(tree->index(0, 1).isValid());
    EXPECT_FALSE(tree->data(top).isValid());
    EXPECT_EQ(tree->rootNode()->rowInParent(), 0);
}

TEST_F(VoiceUserModel, NewUsersGoToTheRootByNameAheadOfChannels)
{
    tree->addChannel(1, root, "Lobby");
    // Discards the entries of the channel's own insertion, so the next log holds the three users
    // alone.
    notes->take();
    tree->addUser(1, "mia");
    tree->addUser(2, "bo");
    tree->addUser(3, "zed");
    // mia goes to row 0 ahead of Lobby, bo sorts before her at 0, and zed follows both at row 2,
    // still ahead of the channel.
    EXPECT_EQ(notes->take(), (std::vector<std::string>{"+Root 0", "+end Root 0", "+Root 0", "+end Root 0", "+Root 2", "+end Root 2"}));
    EXPECT_EQ(rows(root), (QStringList{"bo", "mia", "zed", "#Lobby"}));
    expectConsistent();
}

TEST(VoiceUserModelOrder, WithoutUsersOnTopChannelsComeFirst)
{
    test::TempHome home;
    test::PublishedContext context;
    // Changed before the tree and its rows are made, which is why this test does not use the
    // fixture: its SetUp has already built a tree.
    context->settings.usersOnTop = false;
    auto model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, "Root");
    UserModel* tree = model->resetTree();
    tree->addUser(1, "ann");
    tree->addChannel(2, root, "b");
    tree->addChannel(3, root, "a");
    tree->addUser(4, "al");
    const UserModelNode* r = tree->rootNode();
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(r->children.size(), 4);
    EXPECT_EQ(r->children[0]->channel->name, "a");
    EXPECT_EQ(r->children[1]->channel->name, "b");
    EXPECT_EQ(r->children[2]->user->name.get(), "al");
    EXPECT_EQ(r->children[3]->user->name.get(), "ann");
}

TEST_F(VoiceUserModel, ChannelsAmongEqualPositionsByNameAndATakenIdChangesNothing)
{
    Channel* c = tree->addChannel(1, root, "charlie");
    tree->addChannel(2, root, "alpha");
    tree->addChannel(3, root, "bravo");
    EXPECT_EQ(rows(root), (QStringList{"#alpha", "#bravo", "#charlie"}));
    notes->take();
    // A taken id yields null without any notification, and the channel first registered under it
    // stays the one found.
    EXPECT_EQ(tree->addChannel(1, root, "again"), nullptr);
    EXPECT_TRUE(notes->take().empty());
    EXPECT_EQ(Channel::getById(*model, 1), c);
    EXPECT_EQ(rows(root).size(), 3);
    expectConsistent();
}

TEST_F(VoiceUserModel, MovingWithinTheSameChannelReportsOneDataChange)
{
    Channel* a = tree->addChannel(1, root, "A");
    PeerUser* ann = tree->addUser(1, "ann");
    tree->moveUser(ann, a);
    tree->addUser(2, "bob");
    PeerUser* bob = PeerUser::getBySession(*model, 2).get();
    tree->moveUser(bob, a);
    notes->take();
    // The user is already here and sorts to the same place, so no row is inserted or removed.
    tree->moveUser(ann, a);
    EXPECT_EQ(notes->take(), std::vector<std::string>{"~ann"});
    EXPECT_EQ(rows(a), (QStringList{"ann", "bob"}));
}

TEST_F(VoiceUserModel, MovingAnnouncesTheInsertUnderTheTargetBeforeTheRemoval)
{
    Channel* a = tree->addChannel(1, root, "A");
    Channel* b = tree->addChannel(2, root, "B");
    PeerUser* ann = tree->addUser(1, "ann");
    tree->moveUser(ann, a);
    PeerUser* zoe = tree->addUser(2, "zoe");
    tree->moveUser(zoe, b);
    // Taken before the move, to check that an index a view holds on to still leads to the user
    // afterwards.
    QPersistentModelIndex held(tree->index(ann));
    notes->take();
    tree->moveUser(ann, b);
    // For a moment the user has a row under both channels. This is the reverse of a plain remove
    // and insert, and a listener must cope with it.
    EXPECT_EQ(notes->take(), (std::vector<std::string>{"+B 0", "+end B 0", "-A 0", "-end A 0"}));
    EXPECT_EQ(ann->channel(), b);
    EXPECT_EQ(ann->channelId(), 2);
    EXPECT_TRUE(a->users.isEmpty());
    // The channel's own list keeps the order of arrival, zoe before ann, while the rows are sorted
    // by name.
    EXPECT_EQ(b->users, (QList<User*>{zoe, ann}));
    EXPECT_EQ(rows(b), (QStringList{"ann", "zoe"}));
    EXPECT_EQ(QModelIndex(held), tree->index(ann)) << "the persistent index followed the user";
    expectConsistent();
}

TEST_F(VoiceUserModel, MovingDownAndUpUnderOneParentKeepsRowsRight)
{
    // A rename makes the user sort elsewhere among the same siblings.
    PeerUser* a = tree->addUser(1, "a");
    tree->addUser(2, "b");
    tree->addUser(3, "c");
    notes->take();
    // The test relies on the move that follows, into the same channel, to sort the row again under
    // the new name.
    a->name = "d";
    tree->moveUser(a, root);
    // The new row is placed while the old one is still there: after a, b and c it is row 3.
    // Removing row 0 then brings it to row 2.
    EXPECT_EQ(notes->take(), (std::vector<std::string>{"+Root 3", "+end Root 3", "-Root 0", "-end Root 0"}));
    EXPECT_EQ(rows(root), (QStringList{"b", "c", "d"}));
    a->name = "a";
    tree->moveUser(a, root);
    // Inserting at 0 pushes the old row from 2 to 3, so the removal has to name row 3.
    EXPECT_EQ(notes->take(), (std::vector<std::string>{"+Root 0", "+end Root 0", "-Root 3", "-end Root 3"}));
    EXPECT_EQ(rows(root), (QStringList{"a", "b", "c"}));
    expectConsistent();
}

TEST_F(VoiceUserModel, RemovingAChannelGoesDepthFirstInRowOrder)
{
    Channel* a = tree->addChannel(1, root, "A");
    Channel* sub = tree->addChannel(2, a, "Sub");
    tree->addChannel(3, sub, "Deep");
    PeerUser* u1 = tree->addUser(1, "u1");
    PeerUser* u2 = tree->addUser(2, "u2");
    PeerUser* u3 = tree->addUser(3, "u3");
    tree->moveUser(u1, a);
    tree->moveUser(u2, a);
    tree->moveUser(u3, sub);
    std::weak_ptr<PeerUser> gone = PeerUser::getBySession(*model, 3);
    notes->take();
    tree->removeChannel(a);
    // A holds u1, u2 and Sub. The two users leave at row 0 in turn, then Sub is emptied of u3 and
    // Deep, and only then do Sub and finally A go. Removing at row 0 each time keeps the numbers
    // right while the siblings move up.
    EXPECT_EQ(notes->take(), (std::vector<std::string>{"-A 0", "-end A 0", "-A 0", "-end A 0", "-Sub 0", "-end Sub 0",
                                                       "-Sub 0", "-end Sub 0", "-A 0", "-end A 0", "-Root 0", "-end Root 0"}));
    EXPECT_TRUE(gone.expired()) << "removed users are unregistered and freed";
    EXPECT_EQ(model->userCount(), 0);
    EXPECT_EQ(model->channelIds(), QList<int32_t>{0});
    EXPECT_TRUE(root->children.isEmpty());
    expectConsistent();
}

TEST_F(VoiceUserModel, RemovingTheRootEmptiesItAndKeepsIt)
{
    tree->addChannel(1, root, "A");
    tree->addUser(1, "u");
    tree->removeChannel(root);
    EXPECT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->rowCount(tree->index(root)), 0);
    EXPECT_EQ(Channel::getById(*model, 0), root);
    // The root must still accept users after it was emptied, so its row and its table entry have
    // to be intact.
    tree->addUser(2, "again");
    EXPECT_EQ(rows(root), QStringList{"again"});
}

TEST_F(VoiceUserModel, RemoveAllLeavesTheRootAndTheOwnSessionGoes)
{
    Channel* a = tree->addChannel(1, root, "A");
    PeerUser* own = tree->addUser(7, "me");
    tree->moveUser(own, a);
    tree->addUser(8, "you");
    // The own user sits in a channel that is removed too, so the session must be cleared on that
    // path as well.
    model->ownSession = 7;
    tree->removeAll();
    EXPECT_EQ(model->ownSession.load(), 0u);
    EXPECT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->rowCount(tree->index(root)), 0);
    EXPECT_EQ(model->userCount(), 0);
    EXPECT_EQ(model->channelIds(), QList<int32_t>{0});
}

TEST_F(VoiceUserModel, RemovingTheOwnUserClearsTheOwnSessionOnly)
{
    PeerUser* other = tree->addUser(3, "other");
    PeerUser* own = tree->addUser(4, "own");
    model->ownSession = 4;
    // Removing somebody else must leave the own session as it is; only the user whose session
    // matches resets it to 0.
    tree->removeUser(other);
    EXPECT_EQ(model->ownSession.load(), 4u);
    tree->removeUser(own);
    EXPECT_EQ(model->ownSession.load(), 0u);
}

TEST_F(VoiceUserModel, AddingOverAnExistingSessionReplacesItsRow)
{
    Channel* a = tree->addChannel(1, root, "A");
    PeerUser* first = tree->addUser(5, "first");
    tree->moveUser(first, a);
    std::weak_ptr<PeerUser> old = PeerUser::getBySession(*model, 5);
    notes->take();
    // The earlier record is freed during this call, so first must not be used from here on.
    PeerUser* second = tree->addUser(5, "second");
    // The old row goes before the new one appears, unlike in a move, because two users cannot
    // share one session. The new user starts in the root and not in the channel of the old one.
    EXPECT_EQ(notes->take(), (std::vector<std::string>{"-A 0", "-end A 0", "+Root 0", "+end Root 0"}));
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(PeerUser::getBySession(*model, 5).get(), second);
    EXPECT_TRUE(a->users.isEmpty());
    expectConsistent();
}

TEST_F(VoiceUserModel, OwnUserIntoLinkedChannelsReportsTheChangedSet)
{
    Channel* a = tree->addChannel(1, root, "A");
    Channel* b = tree->addChannel(2, root, "B");
    Channel* c = tree->addChannel(3, root, "C");
    Channel* d = tree->addChannel(4, root, "D");
    // The links form a chain: A reaches C only through B, so the expected set needs more than the
    // direct links.
    a->link(b);
    b->link(c);
    PeerUser* own = tree->addUser(9, "own");
    model->ownSession = 9;
    notes->take();
    // From no set to {A, B, C}: every member, home among them.
    tree->moveUser(own, a);
    std::vector<std::string> changes;
    for (const std::string& n : notes->take()) {
        // Keeps the data changes and skips the row insertions and removals that the move itself
        // causes.
        if (n[0] == '~')
            changes.push_back(n);
    }
    // Sorted because the members come from a set, whose order is not to be relied on.
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (std::vector<std::string>{"~A", "~B", "~C"}));
    EXPECT_EQ(tree->linkedChannels(), (QSet<Channel*>{a, b, c}));

    // Into D alone: the old set leaves and D, a one-member set, reports itself.
    tree->moveUser(own, d);
    changes.clear();
    for (const std::string& n : notes->take()) {
        if (n[0] == '~')
            changes.push_back(n);
    }
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (std::vector<std::string>{"~A", "~B", "~C", "~D"}));

    // Unchanged set: nothing.
    tree->recheckLinks();
    EXPECT_TRUE(notes->take().empty());
    model->ownSession = 0;
    // Without an own session the recheck has to stay silent too.
    tree->recheckLinks();
    EXPECT_TRUE(notes->take().empty());
}

TEST_F(VoiceUserModel, OneMemberSetsReportHome)
{
    Channel* a = tree->addChannel(1, root, "A");
    Channel* b = tree->addChannel(2, root, "B");
    a->link(b);
    PeerUser* own = tree->addUser(9, "own");
    // Set after the user was added, so no linked set has been worked out before the recheck.
    model->ownSession = 9;
    notes->take();
    tree->recheckLinks(); // {Root}
    EXPECT_EQ(notes->take(), std::vector<std::string>{"~Root"});
    tree->moveUser(own, a); // {Root} to {A, B}: Root leaves, A and B enter, and home A
    std::vector<std::string> changes;
    for (const std::string& n : notes->take()) {
        if (n[0] == '~')
            changes.push_back(n);
    }
    std::sort(changes.begin(), changes.end());
    EXPECT_EQ(changes, (std::vector<std::string>{"~A", "~B", "~Root"}));
}

TEST_F(VoiceUserModel, TalkStatesReportTheUsersRowOnlyAndComeQueuedFromOtherThreads)
{
    PeerUser* ann = tree->addUser(1, "ann");
    tree->addUser(2, "bob");
    notes->take();
    // Called on the model's own thread, so the row is reported before the call returns.
    ann->setTalking(Settings::Talking);
    EXPECT_EQ(notes->take(), std::vector<std::string>{"~ann"});
    ann->setLocalMute(true);
    emit ann->recordingStateChanged();
    emit ann->prioritySpeakerStateChanged();
    emit ann->localVolumeAdjustmentsChanged(0.5f, 1.0f);
    // One entry each for the mute, recording, priority and volume changes.
    EXPECT_EQ(notes->take().size(), 4u);

    std::shared_ptr<PeerUser> bob = PeerUser::getBySession(*model, 2);
    // The signal is raised on a thread other than the tree's, so Qt queues the call and nothing
    // shows until events are processed.
    std::thread playback([&] { bob->setTalking(Settings::Shouting); });
    playback.join();
    EXPECT_TRUE(notes->take().empty()) << "queued to the model's thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(notes->take(), std::vector<std::string>{"~bob"});
}

TEST_F(VoiceUserModel, AQueuedChangeOfAUserFreedMeanwhileChangesNothing)
{
    tree->addUser(1, "ann");
    std::shared_ptr<PeerUser> ann = PeerUser::getBySession(*model, 1);
    std::thread playback([&] { ann->setTalking(Settings::Talking); });
    playback.join();
    std::weak_ptr<PeerUser> weak = ann;
    // The talk change from the other thread is still queued when the user leaves the tree.
    tree->removeUser(ann.get());
    // Drops the last reference, so the record is really freed with the change pending; while it
    // was held, the test would prove nothing.
    ann.reset();
    ASSERT_TRUE(weak.expired());
    // Clears the entries of the removal, so that anything logged below comes from the late change.
    notes->take();
    QCoreApplication::processEvents();
    EXPECT_TRUE(notes->take().empty());
}

TEST_F(VoiceUserModel, NullsAndNodelessArgumentsAreRefusedWithAWarning)
{
    // This second model never gets a tree, so its user and its channels are valid objects that
    // have no row.
    auto stray = ServerModel::create();
    Channel::add(*stray, 0, "Root");
    auto outsider = PeerUser::add(*stray, 3);
    Channel* foreign = Channel::add(*stray, 5, "foreign");
    PeerUser* ann = tree->addUser(1, "ann");
    notes->take();

    tree->moveUser(nullptr, root);
    tree->moveUser(ann, nullptr);
    tree->moveUser(outsider.get(), root);
    tree->moveUser(ann, foreign);
    tree->removeUser(nullptr);
    tree->removeUser(outsider.get());
    tree->removeChannel(nullptr);
    tree->removeChannel(foreign);
    EXPECT_EQ(tree->addChannel(9, nullptr, "x"), nullptr);
    EXPECT_EQ(tree->addChannel(9, foreign, "x"), nullptr);
    // One warning for each of the ten calls above. Taking them here also empties the list that
    // TearDown checks.
    EXPECT_EQ(test::takeWarnings().size(), 10);
    EXPECT_TRUE(notes->take().empty());
    EXPECT_EQ(Channel::getById(*model, 9), nullptr);
    EXPECT_EQ(ann->channel(), root);
    expectConsistent();
}

TEST(VoiceUserModelRoot, WithoutARootChannelUsersAreRefused)
{
    test::takeWarnings();
    auto model = ServerModel::create();
    UserModel* tree = model->resetTree();
    EXPECT_EQ(tree->addUser(1, "u"), nullptr);
    EXPECT_EQ(model->userCount(), 0);
    // The two warnings cover resetTree() and addUser() together, as both run without a root.
    EXPECT_EQ(test::takeWarnings().size(), 2);
}

TEST_F(VoiceUserModel, ANewTreeReplacesTheOldWithItsUsersAndChannels)
{
    Channel* a = tree->addChannel(1, root, "A");
    PeerUser* u = tree->addUser(1, "u");
    tree->moveUser(u, a);
    std::weak_ptr<PeerUser> old = PeerUser::getBySession(*model, 1);
    // The tester and the recorder watch the old tree, so they are let go before it is replaced.
    tester.reset();
    notes.reset();
    tree = model->resetTree();
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(model->userCount(), 0);
    // The root channel lives in the model's table and survives the change of tree, so the
    // fixture's root pointer stays valid.
    EXPECT_EQ(model->channelIds(), QList<int32_t>{0});
    EXPECT_EQ(tree->rowCount(tree->index(root)), 0);
    EXPECT_NE(tree->addUser(2, "next"), nullptr);
}

TEST_F(VoiceUserModel, ClearingTheModelEmptiesTablesAndTree)
{
    Channel* a = tree->addChannel(1, root, "A");
    PeerUser* u = tree->addUser(1, "u");
    tree->moveUser(u, a);
    // Holds the record beyond clear(), to show what remains visible to someone still keeping a
    // user.
    std::shared_ptr<PeerUser> held = PeerUser::getBySession(*model, 1);
    tester.reset();
    notes.reset();
    // Goes further than a new tree: the root channel is dropped as well, so root, a and tree must
    // not be used afterwards.
    model->clear();
    EXPECT_EQ(model->tree(), nullptr);
    EXPECT_EQ(model->userCount(), 0);
    EXPECT_EQ(model->channelCount(), 0);
    EXPECT_TRUE(held->isDetached());
    // A user that outlives the model must name no channel, since its former one is gone.
    EXPECT_EQ(held->channel(), nullptr);
}

} // namespace
} // namespace zuzodu
