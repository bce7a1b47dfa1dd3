// Readers and talk-state writers on other threads while the model's thread adds, moves and
// removes users: run under the sanitizers, a freed record or torn list shows as an error.
#include <QCoreApplication>

#include <atomic>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu/src/zuzodu/zuzodu_usermodel.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

// Only this thread changes the tree; four workers look users up by random session, set talk states
// and walk lists and channel paths until it has finished. The shared pointer from a lookup keeps a
// record usable after its removal. Talk changes made by the workers reach the tree through this
// thread's event loop, which is why it is pumped along the way and once more after the joins,
// before the final counts.
TEST(VoiceModelStress, FourThreadsReadAndTalkWhileTenThousandUsersAndChannelsComeAndGo)
{
    constexpr uint32_t kUsers = 10000;
    constexpr uint32_t kLive = 200;
    test::TempHome home;
    test::PublishedContext context;
    auto model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, "Root");
    UserModel* tree = model->resetTree();
    // The root and channels 1 to 4 stay for the whole run, so these raw pointers remain valid;
    // only channels from 100 upwards are deleted.
    std::vector<Channel*> channels{root};
    for (int i = 1; i <= 4; ++i)
        channels.push_back(tree->addChannel(i, root, QStringLiteral("c%1").arg(i)));

    std::atomic<bool> done{false};
    std::atomic<uint64_t> found{0};
    auto worker = [&](unsigned seed) {
        std::mt19937 rng(seed);
        const Settings::TalkState states[] = {Settings::NotTalking, Settings::Talking, Settings::Whispering,
                                              Settings::Shouting, Settings::MutedTalking};
        for (uint64_t k = 0; !done.load(std::memory_order_relaxed); ++k) {
            if (std::shared_ptr<PeerUser> user = PeerUser::getBySession(*model, rng() % kUsers + 1)) {
                found.fetch_add(1, std::memory_order_relaxed);
                user->setTalking(states[rng() % 5]);
                (void)user->channelId();
                (void)user->isActive();
                (void)user->name.get();
            }
            if (k % 16 == 0) {
                for (const auto& u : PeerUser::getTalkingUsers(*model))
                    (void)u->talkState.load();
                (void)PeerUser::getAll(*model).size();
                (void)model->channelPath(int32_t(rng() % 5));
                // Channels made and deleted meanwhile: their parents are walked under the
                // table's read lock.
                (void)model->channelPath(int32_t(100 + rng() % 10));
            }
            if (k % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t)
        threads.emplace_back(worker, t + 1);

    for (uint32_t session = 1; session <= kUsers; ++session) {
        // Just 97 different names serve all the users, so many rows sort among equals.
        PeerUser* user = tree->addUser(session, QStringLiteral("user%1").arg(session % 97));
        tree->moveUser(user, channels[session % channels.size()]);
        // Keeps a sliding window: adding session 201 removes session 1, and at the end sessions
        // 9801 to 10000 remain.
        if (session > kLive) {
            if (std::shared_ptr<PeerUser> old = PeerUser::getBySession(*model, session - kLive))
                tree->removeUser(old.get());
        }
        if (session % 10 == 0) {
            // Runs through the ids 100 to 109: session 250 gives 25, then 5, so id 105.
            const int32_t id = int32_t(100 + session / 10 % 10);
            // The old channel goes first, together with its child at id + 1000, so that both ids
            // are free again.
            if (Channel* old = Channel::getById(*model, id))
                tree->removeChannel(old);
            Channel* sub = tree->addChannel(id, channels[session % channels.size()], QStringLiteral("sub"));
            tree->addChannel(id + 1000, sub, QStringLiteral("deeper"));
        }
        if (session % 50 == 0)
            QCoreApplication::processEvents();
    }
    // Has to come before the joins, as the workers loop until they see it.
    done = true;
    for (std::thread& t : threads)
        t.join();
    QCoreApplication::processEvents();

    EXPECT_GT(found.load(), 0u);
    EXPECT_EQ(model->userCount(), int(kLive));
    for (const auto& u : PeerUser::getTalkingUsers(*model)) {
        EXPECT_FALSE(u->isDetached());
        EXPECT_NE(u->talkState.load(), Settings::NotTalking);
        EXPECT_EQ(PeerUser::getBySession(*model, u->session), u);
    }
    int inChannels = 0;
    // Users are placed only in the five lasting channels, so these must account for all 200.
    for (Channel* c : channels)
        inChannels += int(c->users.size());
    EXPECT_EQ(inChannels, int(kLive));
}

} // namespace
} // namespace zuzodu
