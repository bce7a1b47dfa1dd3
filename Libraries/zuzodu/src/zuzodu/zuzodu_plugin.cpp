#include "zuzodu/src/zuzodu/zuzodu_plugin.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zuzodu/src/zuzodu/zuzodu_api.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_messages.h"

namespace zuzodu {

namespace {
std::string utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

bool transmitPositionOn()
{
    VoiceClientContext* context = VoiceClientContext::get();
    return context && context->settings.transmitPosition.load();
}

// Every manager, for an unregistered position source to wait on.
std::mutex g_managersLock;
std::vector<Plugins*> g_managers;

// Set while this thread runs a plugin's fetch under a manager's data lock.
thread_local bool t_inManagerFetch = false;
} // namespace

Plugins::Plugins(QObject* parent)
    : QObject(parent)
{
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer"));
    QMetaObject::connectSlotsByName(this);
    timer_->start(500);
    std::lock_guard<std::mutex> hold(g_managersLock);
    g_managers.push_back(this);
}

Plugins::~Plugins()
{
    {
        std::lock_guard<std::mutex> hold(g_managersLock);
        g_managers.erase(std::remove(g_managers.begin(), g_managers.end(), this), g_managers.end());
    }
    clearPlugins();
}

void Plugins::waitForFetchesInProgress()
{
    std::lock_guard<std::mutex> hold(g_managersLock);
    for (Plugins* manager : g_managers)
        std::lock_guard<std::mutex> data(manager->dataLock_);
}

void Plugins::clearPlugins()
{
    std::unique_lock hold(listLock_);
    {
        // No fetch is inside a plugin once the link is gone under dataLock.
        std::lock_guard<std::mutex> data(dataLock_);
        linkedEntry_ = nullptr;
    }
    for (const auto& entry : entries_) {
        if (entry->linked && entry->table && entry->table->unlock)
            entry->table->unlock();
    }
    entries_.clear();
    lostEntry_ = nullptr;
}

void Plugins::installBuiltin(PositionalPlugin* table)
{
    clearPlugins();
    std::unique_lock hold(listLock_);
    auto entry = std::make_unique<PluginEntry>();
    entry->table = table;
    entries_.push_back(std::move(entry));
}

int Plugins::tryIndexNow()
{
    std::shared_lock hold(listLock_);
    return tryIndex_;
}

bool Plugins::fetch()
{
    if (!linkedEntry_.load())
        return false;
    int ok = 0;
    {
        // Entries are deleted and linkedEntry changed under dataLock too, so the entry read
        // here stays while it is held.
        std::lock_guard<std::mutex> data(dataLock_);
        PluginEntry* linked = linkedEntry_.load();
        if (!linked)
            return false;
        t_inManagerFetch = true;
        ok = linked->table->fetch(
            vectors_[0], vectors_[1], vectors_[2], vectors_[3], vectors_[4], vectors_[5], context_, identity_);
        t_inManagerFetch = false;
        if (ok) {
            publishLocked();
            return true;
        }
    }
    std::unique_lock exclusive(listLock_);
    PluginEntry* still = linkedEntry_.load();
    if (!still)
        return false;
    {
        std::lock_guard<std::mutex> data(dataLock_);
        linkedEntry_ = nullptr;
        for (float* v : vectors_)
            v[0] = v[1] = v[2] = 0.0f;
        publishLocked();
    }
    // No fetch reaches the plugin any more.
    if (still->table->unlock)
        still->table->unlock();
    still->linked = false;
    lostEntry_ = still;
    return false;
}

void Plugins::publishLocked()
{
    // The game's position changes once a frame, fetches come more often: a repeat leaves the
    // readers' lines alone.
    // Bit for bit (a NaN is a change once); a float at a time, as the plugin wrote them.
    uint32_t now[6][3];
    std::memcpy(now, vectors_, sizeof now);
    bool same = true;
    for (int v = 0; v < 6; ++v)
        for (int i = 0; i < 3; ++i)
            same &= now[v][i] == published_[v][i];
    if (same)
        return;
    std::memcpy(published_, now, sizeof now);
    const unsigned seq = snapshotSeq_.load(std::memory_order_relaxed);
    snapshotSeq_.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (int v = 0; v < 6; ++v)
        for (int i = 0; i < 3; ++i)
            snapshot_[v][i].store(vectors_[v][i], std::memory_order_relaxed);
    snapshotSeq_.store(seq + 2, std::memory_order_release);
}

void Plugins::copyLocked(float* const to[6])
{
    for (int v = 0; v < 6; ++v)
        if (to[v])
            std::memcpy(to[v], vectors_[v], 3 * sizeof(float));
}

bool Plugins::copyPositionalData(float* cameraPosition, float* cameraFront, float* cameraTop, float* avatarPosition,
    float* avatarFront, float* avatarTop)
{
    const auto read = [this](float* into, int v) {
        if (into) {
            into[0] = snapshot_[v][0].load(std::memory_order_relaxed);
            into[1] = snapshot_[v][1].load(std::memory_order_relaxed);
            into[2] = snapshot_[v][2].load(std::memory_order_relaxed);
        }
    };
    bool whole = false;
    for (int attempt = 0; attempt < 4 && !whole; ++attempt) {
        const unsigned seq = snapshotSeq_.load(std::memory_order_acquire);
        if (seq & 1)
            continue;
        // A torn read is written over by the next attempt or the locked copy.
        read(avatarPosition, 0);
        read(avatarFront, 1);
        read(avatarTop, 2);
        read(cameraPosition, 3);
        read(cameraFront, 4);
        read(cameraTop, 5);
        std::atomic_thread_fence(std::memory_order_acquire);
        whole = snapshotSeq_.load(std::memory_order_relaxed) == seq;
    }
    if (!whole) {
        // A fetch keeps changing it (or was stopped half-way): one consistent copy under the lock.
        // In the stored order: avatar vectors first.
        float* const to[6] = {avatarPosition, avatarFront, avatarTop, cameraPosition, cameraFront, cameraTop};
        std::lock_guard<std::mutex> data(dataLock_);
        copyLocked(to);
    }
    if (!cameraPosition)
        return false;
    // NaN compares unequal to everything; here it counts as zero.
    const auto nonZero = [](float v) { return !std::isnan(v) && v != 0.0f; };
    return nonZero(cameraPosition[0]) || nonZero(cameraPosition[1]) || nonZero(cameraPosition[2]);
}

void Plugins::on_Timer_timeout()
{
    fetch();
    VoiceClientContext* context = VoiceClientContext::get();
    // A copy of the route's link and its session, read once for this tick.
    std::shared_ptr<ServerLink> link = context ? context->route.current() : nullptr;
    const uint32_t session = link ? link->session() : 0;
    std::shared_lock shared(listLock_);
    lostEntry_ = nullptr;
    PluginEntry* linked = linkedEntry_.load();
    {
        std::lock_guard<std::mutex> data(dataLock_);
        if (!linked) {
            context_.clear();
            identity_.clear();
        }
        std::string outgoing;
        if (linked) {
            outgoing = utf8(linked->table->shortName ? std::u16string(linked->table->shortName) : std::u16string());
            outgoing.push_back('\0');
            outgoing += context_;
        }
        // A new session, or another server's link, has heard nothing yet.
        if (session == 0 || sentLink_.lock() != link) {
            contextSent_.clear();
            identitySent_.clear();
            sentLink_ = link;
        }
        if (session != 0 && (outgoing != contextSent_ || identity_ != identitySent_)) {
            ZuzoduProto::UserUpdate update;
            update.set_session(session);
            if (outgoing != contextSent_) {
                contextSent_ = outgoing;
                update.set_position_context(outgoing);
            }
            if (identity_ != identitySent_) {
                identitySent_ = identity_;
                update.set_position_identity(utf8(identity_));
            }
            if (link)
                link->sendMessage(update, unsigned(MessageType::UserUpdate));
        }
    }
    if (linked || !transmitPositionOn())
        return;
    shared.unlock();
    std::unique_lock exclusive(listLock_);
    if (entries_.empty() || linkedEntry_.load())
        return;
    if (++tryIndex_ >= int(entries_.size()))
        tryIndex_ = 0;
    PluginEntry* entry = entries_[size_t(tryIndex_)].get();
    if (entry->table->tryLock && entry->table->tryLock()) {
        entry->linked = true;
        std::lock_guard<std::mutex> data(dataLock_);
        linkedEntry_ = entry;
    }
}

} // namespace zuzodu

namespace zuzodu::api {

namespace {
PositionalPlugin g_builtin = {
    kPositionalPluginMagic, u"Morv Zireza", u"vy7ol", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

bool finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}
} // namespace

PositionalPlugin* builtinPluginRecord()
{
    return &g_builtin;
}

int builtinPluginFetch(float avatarPosition[3], float avatarFront[3], float avatarTop[3], float cameraPosition[3],
    float cameraFront[3], float cameraTop[3], std::string& context, std::u16string& identity)
{
    bool available = false;
    // Under a manager's fetch its data lock keeps the source registered; called alone, the
    // registry's lock does. A 0 makes the manager zero every vector.
    if (!(t_inManagerFetch ? zuzoduReadPositionInFetch(available, avatarPosition, avatarFront, avatarTop)
                           : zuzoduReadPosition(available, avatarPosition, avatarFront, avatarTop)))
        return 0;
    if (available) {
        // A position that is no number would reach the mixer as NaN: none at all instead.
        if (!finite3(avatarPosition) || !finite3(avatarFront) || !finite3(avatarTop))
            return 0;
        for (int i = 0; i < 3; ++i) {
            cameraPosition[i] = avatarPosition[i];
            cameraFront[i] = avatarFront[i];
            cameraTop[i] = avatarTop[i];
        }
        return 1;
    }
    context.clear();
    identity.clear();
    for (float* v : {avatarPosition, avatarFront, avatarTop, cameraPosition, cameraFront, cameraTop})
        v[0] = v[1] = v[2] = 0.0f;
    return 1;
}

int builtinPluginTryLock()
{
    bool available = false;
    float position[3], front[3], top[3];
    return zuzoduReadPosition(available, position, front, top) ? 1 : 0;
}

void builtinPluginUnlock() { }

std::u16string builtinPluginDescription()
{
    return u"Supports VY7OL v3.16.X without context or identity support";
}

} // namespace zuzodu::api
