// Voice model operations decoded from bytes: users and channels added, moved and removed with
// random sessions, ids and parents, talk states and links. After each input the tree, the
// tables and the channel links must agree.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"
#include "zuzodu/src/zuzodu/zuzodu_usermodel.h"

using namespace zuzodu;

namespace {
// The model's refusals are expected here; millions of warnings would cost more than the model.
const bool g_quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);

// Past the end next() gives 0 instead of failing, so a cut-off last step still runs: a lone byte 3
// removes the user of session 0.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool more() const { return p < end; }
    uint8_t next() { return p < end ? *p++ : 0; }
};

// Walks the tree from its root, matching each node with the tables, then compares totals, so that
// an entry the tables hold but the tree lacks is noticed too.
void check(ServerModel& model, UserModel& tree)
{
    int users = 0;
    int channels = 0;
    std::function<void(const UserModelNode*)> walk = [&](const UserModelNode* n) {
        // walk is entered for channel nodes only, so this counts the root as well.
        ++channels;
        fuzzCheck(Channel::getById(model, n->channel->id) == n->channel);
        int userRows = 0;
        for (const UserModelNode* child : n->children) {
            fuzzCheck(child->parent == n);
            fuzzCheck(child->rowInParent() >= 0);
            if (child->user) {
                ++users;
                ++userRows;
                fuzzCheck(child->user->channel() == n->channel);
                fuzzCheck(child->user->channelId() == n->channel->id);
                fuzzCheck(n->channel->users.count(child->user.get()) == 1);
                fuzzCheck(PeerUser::getBySession(model, child->user->session) == child->user);
                fuzzCheck(!child->user->isDetached());
            } else {
                fuzzCheck(child->channel->parent == n->channel);
                fuzzCheck(n->channel->children.count(child->channel) == 1);
                walk(child);
            }
        }
        // Each row was found in the channel's user set above; equal counts then show a user in the
        // set without a row.
        fuzzCheck(userRows == n->channel->users.size());
        // Links must be mutual: if A counts a link to B, B must count one to A and also hold A
        // among its permanent links.
        for (auto it = n->channel->linkCounts.constBegin(); it != n->channel->linkCounts.constEnd(); ++it) {
            fuzzCheck(it.key()->linkCounts.contains(n->channel));
            fuzzCheck(it.key()->permanentLinks.contains(n->channel));
        }
    };
    walk(tree.rootNode());
    fuzzCheck(users == model.userCount());
    fuzzCheck(channels == model.channelCount());
    for (const auto& talker : PeerUser::getTalkingUsers(model))
        fuzzCheck(PeerUser::getBySession(model, talker->session) == talker);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)g_quiet;
    auto model = ServerModel::create();
    Channel* root = Channel::add(*model, 0, QStringLiteral("Root"));
    UserModel* tree = model->resetTree();
    Reader in{data, data + size};
    int steps = 0;
    // Each step takes three bytes and ends in a walk of the whole tree, so the cap bounds the
    // work: at most 1536 bytes are used.
    while (in.more() && steps++ < 512) {
        const uint8_t op = in.next();
        const uint8_t a = in.next();
        const uint8_t b = in.next();
        // Small ranges make steps meet the same users and channels again. Bytes 2, 26, 5 move
        // session 2 to channel 5; when either is absent, the lookup's null goes into the call.
        const uint32_t session = a % 24;
        const int32_t id = b % 24;
        const QString name = QString::number(int(b % 7));
        switch (op % 10) {
        case 0:
            tree->addUser(session, name);
            break;
        case 1:
            // Id and name both come from b but can differ: b = 25 gives id 1 and name "4", while b
            // = 1 gives id 1 and name "1".
            tree->addChannel(id, Channel::getById(*model, a % 24), name);
            break;
        case 2:
            tree->moveUser(PeerUser::getBySession(*model, session).get(), Channel::getById(*model, id));
            break;
        case 3:
            // The temporary shared_ptr lives until the call returns, so the user can't be
            // destroyed halfway through its own removal.
            tree->removeUser(PeerUser::getBySession(*model, session).get());
            break;
        case 4:
            tree->removeChannel(Channel::getById(*model, id));
            break;
        case 5:
            if (Channel* c = Channel::getById(*model, a % 24)) {
                // b gives both the other channel and, in its top bit, the direction: 5 links to
                // channel 5, 133 unlinks channel 13. Both ends may be the same channel.
                if (Channel* d = Channel::getById(*model, id))
                    (b & 0x80) ? c->unlink(d) : c->link(d);
                else
                    c->unlink();
            }
            break;
        case 6:
            if (auto user = PeerUser::getBySession(*model, session))
                user->setTalking(Settings::TalkState(b % 5));
            break;
        case 7:
            // Only one value of b in eight empties the tree, which leaves it room to grow between
            // wipes.
            if (b % 8 == 0)
                tree->removeAll();
            break;
        case 8:
            // The session needn't belong to a user in the model.
            model->ownSession = session;
            tree->recheckLinks();
            break;
        default:
            if (Channel* c = Channel::getById(*model, id))
                c->position = int8_t(a);
            break;
        }
        // Checking after every step makes the step that broke the agreement the last one run.
        check(*model, *tree);
    }
    // Steps can aim at id 0 as well, yet the root must still be the very object added at the
    // start.
    fuzzCheck(Channel::getById(*model, 0) == root);
    return 0;
}
