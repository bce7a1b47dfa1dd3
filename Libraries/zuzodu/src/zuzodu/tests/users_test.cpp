// Users, channels and channel listeners of one server's model.
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

// Playback engine that keeps the pointers in call order, so a test can check which users were
// dropped, in what sequence, and that none was dropped twice.
class RecordingPlayback : public PlaybackEngine {
public:
    std::vector<const PeerUser*> dropped;
    void dropUserBuffer(const PeerUser* user) override { dropped.push_back(user); }
};

// GoogleTest builds a new fixture for each test, so every test starts with its own model and a
// root channel under id 0. The member order matters: root's initializer uses *model, so model has
// to be declared before it.
class VoiceUsers : public ::testing::Test {
protected:
    test::TempHome home;
    test::PublishedContext context;
    std::shared_ptr<ServerModel> model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, "Root");

    // Registers the record under its session first, then places it in root. The returned shared
    // pointer keeps the record readable after the model has removed it, which the removal tests
    // rely on.
    std::shared_ptr<PeerUser> addInRoot(uint32_t session, const char* name)
    {
        auto user = PeerUser::add(*model, session);
        user->name = QString::fromLatin1(name);
        root->addPeerUser(user.get());
        return user;
    }
    // Matches by record address, not by session, so an old record and a newer one with the same
    // session are told apart.
    bool talking(const PeerUser* user)
    {
        for (const auto& u : PeerUser::getTalkingUsers(*model)) {
            if (u.get() == user)
                return true;
        }
        return false;
    }
};

TEST_F(VoiceUsers, TalkStateChangesAndTheTalkingList)
{
    test::FakeClock clock;
    auto user = addInRoot(1, "ann");
    QSignalSpy changed(user.get(), &PeerUser::talkingStateChanged);

    // A new record already holds NotTalking, so this call is no change.
    user->setTalking(Settings::NotTalking);
    EXPECT_EQ(changed.count(), 0) << "the current state emits nothing";
    EXPECT_FALSE(user->lastTalkStateChange.isStarted()) << "and restarts no timer";

    user->setTalking(Settings::Talking);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(talking(user.get()));
    // Moves the fake time on, so that the elapsed value of 0 below can only come from a restart;
    // without this step an old timer would read 0 as well.
    clock.advanceSeconds(1);
    user->setTalking(Settings::Shouting);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(user->lastTalkStateChange.elapsed(), 0u) << "restarted";
    EXPECT_EQ(PeerUser::getTalkingUsers(*model).size(), 1) << "talking to shouting leaves the list alone";

    user->setTalking(Settings::NotTalking);
    EXPECT_FALSE(talking(user.get()));
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(VoiceUsers, AUserWithoutAChannelStaysOffTheTalkingList)
{
    auto user = PeerUser::add(*model, 7);
    // The user has no channel: the new state is stored on the record, yet the list of talking
    // users does not take it.
    user->setTalking(Settings::Talking);
    EXPECT_TRUE(PeerUser::getTalkingUsers(*model).isEmpty());
    EXPECT_EQ(user->talkState.load(), Settings::Talking);
}

TEST_F(VoiceUsers, RemovedUsersLeaveTheTalkingListAndTheirPlayback)
{
    auto playback = std::make_shared<RecordingPlayback>();
    context->audioOutput = playback;
    auto talker = addInRoot(1, "ann");
    auto stopped = addInRoot(2, "bob");
    talker->setTalking(Settings::Talking);
    stopped->setTalking(Settings::Whispering);
    // Bob has already left the talking list when he is removed, so his entry in dropped shows that
    // the playback step does not depend on being listed.
    stopped->setTalking(Settings::NotTalking);

    // Removes one user by plain session and the other through removeBySession. The local shared
    // pointers still own both records, so the checks on them below read live objects.
    PeerUser::remove(*model, 1);
    PeerUser::removeBySession(*model, stopped.get()->session);
    EXPECT_TRUE(PeerUser::getTalkingUsers(*model).isEmpty());
    EXPECT_EQ(PeerUser::getBySession(*model, 1), nullptr);
    EXPECT_TRUE(talker->isDetached());
    EXPECT_TRUE(root->users.isEmpty());
    // Vector equality also compares the order: talker was removed first, so it comes first.
    EXPECT_EQ(playback->dropped, (std::vector<const PeerUser*>{talker.get(), stopped.get()}));

    // A detached record talking again (a late packet) joins no list.
    talker->setTalking(Settings::Talking);
    EXPECT_TRUE(PeerUser::getTalkingUsers(*model).isEmpty());

    PeerUser::remove(*model, 99);
    EXPECT_EQ(playback->dropped.size(), 2u) << "an unknown session calls no playback";
    context->audioOutput = nullptr;
    auto third = addInRoot(3, "cy");
    PeerUser::remove(*model, 3);
    EXPECT_EQ(PeerUser::getBySession(*model, 3), nullptr) << "no playback engine: the audio step is skipped";
}

TEST_F(VoiceUsers, LocalMuteEmitsOnChangeOnly)
{
    auto user = addInRoot(1, "ann");
    QSignalSpy muted(user.get(), &PeerUser::muteDeafStateChanged);
    user->setLocalMute(true);
    // Repeating the current value emits nothing: true, true, false gives two signals, not three.
    user->setLocalMute(true);
    EXPECT_EQ(muted.count(), 1);
    user->setLocalMute(false);
    EXPECT_EQ(muted.count(), 2);
    // Muting leaves the volume factor at 1.0, so the mute is a state of its own and not a volume
    // of zero.
    EXPECT_FLOAT_EQ(user->localVolumeAdjustment(), 1.0f);
}

// A user counts as active while talking, or for less than 5 seconds after the last change: 4 s
// passes, exactly 5 s does not. A user who never talked is inactive although no time has passed.
TEST_F(VoiceUsers, ActiveUsersByTheLastTalkStateChange)
{
    test::FakeClock clock;
    struct Row {
        const char* name;
        bool talked;
        // For the row that is still talking this is the time since the talk began; 60 s shows that
        // the current state wins over the age of the change.
        double silentFor; // seconds since the talk stopped
        bool talkingNow;
        bool active;
    };
    const Row rows[] = {
        {"stopped 4 s ago", true, 4.0, false, true},
        {"stopped 6 s ago", true, 6.0, false, false},
        {"stopped exactly 5 s ago", true, 5.0, false, false},
        {"never talked", false, 0.0, false, false},
        {"talking now", true, 60.0, true, true},
    };
    uint32_t session = 1;
    for (const Row& r : rows) {
        auto user = addInRoot(session++, r.name);
        if (r.talked) {
            user->setTalking(Settings::Talking);
            if (!r.talkingNow)
                user->setTalking(Settings::NotTalking);
        }
        // The clock is not reset between rows. That does no harm, since each row's timer starts at
        // its own talk change.
        clock.advanceSeconds(r.silentFor);
        EXPECT_EQ(user->isActive(), r.active) << r.name;
        bool listed = false;
        // getAll is expected to leave out inactive users, so a record can be registered and still
        // be missing here.
        for (const auto& u : PeerUser::getAll(*model))
            listed |= u == user;
        EXPECT_EQ(listed, r.active) << r.name;
        PeerUser::remove(*model, user.get());
    }
}

TEST_F(VoiceUsers, AddOverAnExistingSessionRemovesTheOldRecordFirst)
{
    auto playback = std::make_shared<RecordingPlayback>();
    context->audioOutput = playback;
    auto old = addInRoot(5, "old");
    old->setTalking(Settings::Talking);
    // A taken session replaces the old record, whereas Channel::add refuses a taken id and returns
    // null.
    auto fresh = PeerUser::add(*model, 5);
    EXPECT_EQ(PeerUser::getBySession(*model, 5), fresh);
    EXPECT_TRUE(old->isDetached());
    EXPECT_FALSE(root->users.contains(old.get())) << "the old record left its channel";
    EXPECT_TRUE(PeerUser::getTalkingUsers(*model).isEmpty()) << "and the talking list";
    EXPECT_EQ(playback->dropped, std::vector<const PeerUser*>{old.get()});
    // Removing the old record by identity leaves the new one.
    PeerUser::remove(*model, old.get());
    EXPECT_EQ(PeerUser::getBySession(*model, 5), fresh);
    context->audioOutput = nullptr;
}

TEST_F(VoiceUsers, ARecordOutlivesItsRemovalWhileACallerHoldsIt)
{
    // Observes the record without owning it, so it expires as soon as the last owner lets go.
    std::weak_ptr<PeerUser> weak;
    {
        auto held = addInRoot(9, "held");
        weak = held;
        PeerUser::remove(*model, 9);
        EXPECT_FALSE(weak.expired());
        EXPECT_EQ(held->name.get(), QStringLiteral("held"));
    }
    // held was the last owner. Had the model kept a reference after the removal, the record would
    // still be alive here.
    EXPECT_TRUE(weak.expired());
}

TEST_F(VoiceUsers, TwoModelsWithEqualSessionsAndIdsStayApart)
{
    auto other = ServerModel::create();
    Channel* otherRoot = Channel::add(*other, 0, "Root");
    ASSERT_NE(otherRoot, nullptr) << "id 0 is free in the other model";
    Channel* mine = Channel::add(*model, 7, "mine");
    Channel* theirs = Channel::add(*other, 7, "theirs");
    root->addChild(mine);
    otherRoot->addChild(theirs);
    auto a = addInRoot(5, "a");
    auto b = PeerUser::add(*other, 5);
    otherRoot->addPeerUser(b.get());
    // Only the user of the first model talks; session 5 in the other model must not show up as
    // talking.
    a->setTalking(Settings::Talking);

    EXPECT_EQ(PeerUser::getBySession(*model, 5), a);
    EXPECT_EQ(PeerUser::getBySession(*other, 5), b);
    EXPECT_EQ(Channel::getById(*model, 7)->name, QStringLiteral("mine"));
    EXPECT_EQ(Channel::getById(*other, 7)->name, QStringLiteral("theirs"));
    EXPECT_EQ(PeerUser::getTalkingUsers(*model).size(), 1);
    EXPECT_TRUE(PeerUser::getTalkingUsers(*other).isEmpty());

    PeerUser::remove(*other, 5);
    EXPECT_EQ(PeerUser::getBySession(*model, 5), a) << "one server's delete leaves the other's user";
    EXPECT_FALSE(a->isDetached());
}

TEST_F(VoiceUsers, SortsByNameLocaleAware)
{
    auto a = addInRoot(1, "alice");
    auto b = addInRoot(2, "bob");
    EXPECT_TRUE(User::sortsBefore(a.get(), b.get()));
    EXPECT_FALSE(User::sortsBefore(b.get(), a.get()));
    // A sort comparator has to be strict: an element never comes before itself, or std::sort has
    // undefined behaviour.
    EXPECT_FALSE(User::sortsBefore(a.get(), a.get()));
}

// Deaf implies mute, for the server flags and the self flags alike. Setting deaf therefore sets
// mute, and clearing mute has to clear deaf as well.
TEST_F(VoiceUsers, DeafeningMutesAndUnmutingUndeafens)
{
    auto u = addInRoot(1, "u");
    u->setServerDeaf(true);
    EXPECT_TRUE(u->serverMute);
    u->setServerMute(false);
    EXPECT_FALSE(u->serverDeaf);
    u->setSelfDeaf(true);
    EXPECT_TRUE(u->selfMute);
    u->setSelfMute(false);
    EXPECT_FALSE(u->selfDeaf);
    // Nothing above assigns a user id, so the field still reads -1.
    EXPECT_EQ(u->userId.load(), -1);
}

// Needs no playback or published context, only a model with its root channel.
class VoiceChannels : public ::testing::Test {
protected:
    std::shared_ptr<ServerModel> model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, "Root");
};

TEST_F(VoiceChannels, AddRefusesATakenIdAndRemoveOnlyUnregisters)
{
    Channel* a = Channel::add(*model, 1, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Channel::add(*model, 1, "again"), nullptr);
    EXPECT_EQ(Channel::getById(*model, 1), a);
    EXPECT_EQ(Channel::getById(*model, 2), nullptr);
    Channel::remove(*model, a);
    EXPECT_EQ(Channel::getById(*model, 1), nullptr);
    // The pointer is still valid here, because remove takes the channel out of the registry
    // without freeing it.
    Channel::remove(*model, a); // again: nothing
    Channel* b = Channel::add(*model, 1, "b");
    Channel::remove(*model, a);
    EXPECT_EQ(Channel::getById(*model, 1), b) << "an old channel's removal leaves a newer one of its id";
    // `a` is unregistered but not deleted: the model deletes it when it goes.
}

TEST_F(VoiceChannels, LinksAreSymmetricAndCountedOnce)
{
    Channel* a = Channel::add(*model, 1, "a");
    Channel* b = Channel::add(*model, 2, "b");
    Channel* c = Channel::add(*model, 3, "c");
    // Linking writes both ends. Doing it twice, or again from the other side, keeps each count at
    // 1, so a single unlink is enough to part the two.
    a->link(b);
    a->link(b);
    EXPECT_EQ(a->linkCounts.value(b), 1);
    EXPECT_EQ(b->linkCounts.value(a), 1);
    b->link(a);
    EXPECT_EQ(a->linkCounts.value(b), 1) << "a is already in b's links";
    b->link(c);
    // The closure follows links transitively and includes its start: a reaches c only through b,
    // and a channel without links yields just itself.
    EXPECT_EQ(a->linkClosure(), (QSet<Channel*>{a, b, c}));
    EXPECT_EQ(c->linkClosure(), (QSet<Channel*>{a, b, c}));
    EXPECT_EQ(root->linkClosure(), QSet<Channel*>{root});
    a->unlink(b);
    EXPECT_FALSE(a->permanentLinks.contains(b));
    EXPECT_FALSE(b->linkCounts.contains(a));
    EXPECT_EQ(a->linkClosure(), QSet<Channel*>{a});
    a->link(b);
    a->link(c);
    // Without an argument, unlink drops each link of a at both ends; the link between b and c does
    // not involve a and stays.
    a->unlink();
    EXPECT_TRUE(a->linkCounts.isEmpty());
    EXPECT_FALSE(c->linkCounts.contains(a));
    EXPECT_TRUE(b->linkCounts.contains(c)) << "others' links stay";
}

// Position decides only between siblings. In the last row a has position 2 and b position 1, but
// their parents differ, so the names decide and a comes first.
TEST_F(VoiceChannels, SiblingOrderByPositionUnderOneParentElseByName)
{
    struct Row {
        int posA;
        int posB;
        bool sameParent;
        bool aFirst;
    };
    const Row rows[] = {
        {2, 1, true, false}, // "a" at 2 and "b" at 1: b first
        {1, 2, true, true},
        {1, 1, true, true},  // equal positions: by name
        {2, 1, false, true}, // different parents: by name
    };
    Channel* other = Channel::add(*model, 9, "other");
    // Ids 10 to 17 are used up by the four rows, clear of root at 0 and other at 9.
    int id = 10;
    for (const Row& r : rows) {
        Channel* a = Channel::add(*model, id++, "a");
        Channel* b = Channel::add(*model, id++, "b");
        a->position = r.posA;
        b->position = r.posB;
        root->addChild(a);
        (r.sameParent ? root : other)->addChild(b);
        EXPECT_EQ(Channel::sortsBefore(a, b), r.aFirst) << r.posA << " " << r.posB << " " << r.sameParent;
    }
}

TEST_F(VoiceChannels, UsersMoveBetweenChannelsAndDeletionTakesTheSubtree)
{
    Channel* a = Channel::add(*model, 1, "a");
    Channel* b = Channel::add(*model, 2, "b");
    Channel* sub = Channel::add(*model, 3, "sub");
    root->addChild(a);
    root->addChild(b);
    a->addChild(sub);
    auto user = PeerUser::add(*model, 1);
    a->addUser(user.get());
    b->addUser(user.get());
    EXPECT_FALSE(a->users.contains(user.get())) << "the old channel's list lost it";
    EXPECT_EQ(b->users, QList<User*>{user.get()});
    EXPECT_EQ(user->channel(), b);
    EXPECT_EQ(user->channelId(), 2);
    b->removeUser(user.get());
    EXPECT_EQ(user->channel(), b) << "removeUser keeps the user's link";
    // Puts the user back in the list, so that b is deleted below while it still holds a user.
    b->addUser(user.get());

    // The path runs from the channel up to the root.
    EXPECT_EQ(model->channelPath(3), (QStringList{"sub", "a", "Root"}));
    // QPointer turns null when its object is destroyed, so the check below never touches freed
    // memory.
    QPointer<Channel> subAlive(sub);
    // Both channels are unregistered while their pointers are valid; deleting a then destroys sub
    // as its child.
    Channel::remove(*model, sub);
    Channel::remove(*model, a);
    delete a;
    EXPECT_TRUE(subAlive.isNull()) << "the subtree went with its channel";
    EXPECT_EQ(root->children, QList<Channel*>{b});

    // The channel goes while a user still names it: the user loses the link, not its memory.
    Channel::remove(*model, b);
    delete b;
    EXPECT_EQ(user->channel(), nullptr);
    EXPECT_EQ(user->channelId(), std::nullopt);
    PeerUser::remove(*model, 1);
}

TEST_F(VoiceChannels, RemoveChildClearsTheParentEvenWhenNotAChild)
{
    Channel* a = Channel::add(*model, 1, "a");
    Channel* b = Channel::add(*model, 2, "b");
    a->addChild(b);
    // b is a child of a, not of root, yet its parent is cleared all the same. a's list keeps the
    // entry until a->removeChild(b) below.
    root->removeChild(b);
    EXPECT_EQ(b->parent, nullptr);
    // Qualified because Channel's own parent member hides the QObject function; both links must be
    // cleared.
    EXPECT_EQ(b->QObject::parent(), nullptr);
    EXPECT_TRUE(a->children.contains(b)) << "only the given parent's list changes";
    a->removeChild(b);
    EXPECT_TRUE(a->children.isEmpty());
}

TEST(VoiceChannelListener, EmptyAnswersAndAnEntryWithoutTheSession)
{
    Channel c(4, "c");
    // The listener calls take no model, so these checks for the empty state have to run before
    // addListener.
    EXPECT_FALSE(ChannelListener::isListening(1, 4));
    EXPECT_FALSE(ChannelListener::isListening(0, 0));
    EXPECT_FLOAT_EQ(ChannelListener::listenerVolumeAdjustment(&c), 1.0f);
    EXPECT_FLOAT_EQ(ChannelListener::listenerVolume(nullptr), 1.0f);
    ChannelListener::addListener(2, 4);
    // Channel 4 now has an entry, but for session 2, so session 1 must still get false.
    EXPECT_FALSE(ChannelListener::isListening(1, 4));
    EXPECT_TRUE(ChannelListener::isListening(2, 4));
    // The volume is set by channel id and read through a channel: c has id 4, so it sees 0.25.
    ChannelListener::setListenerVolumeAdjustment(4, 0.25f);
    EXPECT_FLOAT_EQ(ChannelListener::listenerVolumeAdjustment(&c), 0.25f);
}

} // namespace
} // namespace zuzodu
