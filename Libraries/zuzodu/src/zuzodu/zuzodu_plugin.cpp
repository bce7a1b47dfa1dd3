#include "zuzodu/src/zuzodu/zuzodu_plugin.h"

#include <QTimer>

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
} // namespace

Plugins::Plugins(QObject* parent)
    : QObject(parent)
{
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer"));
    QMetaObject::connectSlotsByName(this);
    timer_->start(500);
}

Plugins::~Plugins()
{
    clearPlugins();
}

void Plugins::clearPlugins()
{
    std::unique_lock hold(listLock_);
    for (const auto& entry : entries_) {
        if (entry->linked && entry->table && entry->table->unlock)
            entry->table->unlock();
    }
    entries_.clear();
    linkedEntry_ = nullptr;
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
    std::shared_lock shared(listLock_);
    PluginEntry* linked = linkedEntry_.load();
    if (!linked)
        return false;
    int ok = 0;
    {
        std::lock_guard<std::mutex> data(dataLock_);
        ok = linked->table->fetch(
            avatarPosition_, avatarFront_, avatarTop_, cameraPosition_, cameraFront_, cameraTop_, context_, identity_);
    }
    if (ok)
        return true;
    shared.unlock();
    std::unique_lock exclusive(listLock_);
    if (PluginEntry* still = linkedEntry_.load()) {
        if (still->table->unlock)
            still->table->unlock();
        still->linked = false;
        lostEntry_ = still;
        linkedEntry_ = nullptr;
        std::lock_guard<std::mutex> data(dataLock_);
        for (float* v : {avatarPosition_, avatarFront_, avatarTop_, cameraPosition_, cameraFront_, cameraTop_})
            v[0] = v[1] = v[2] = 0.0f;
    }
    return false;
}

bool Plugins::copyPositionalData(float* cameraPosition, float* cameraFront, float* cameraTop, float* avatarPosition,
    float* avatarFront, float* avatarTop)
{
    std::lock_guard<std::mutex> data(dataLock_);
    const auto copy = [](float* to, const float* from) {
        if (to)
            std::memcpy(to, from, 3 * sizeof(float));
    };
    copy(cameraPosition, cameraPosition_);
    copy(cameraFront, cameraFront_);
    copy(cameraTop, cameraTop_);
    copy(avatarPosition, avatarPosition_);
    copy(avatarFront, avatarFront_);
    copy(avatarTop, avatarTop_);
    if (!cameraPosition)
        return false;
    // NaN compares unequal to everything; here it counts as zero.
    const auto nonZero = [](float v) { return !std::isnan(v) && v != 0.0f; };
    return nonZero(cameraPosition_[0]) || nonZero(cameraPosition_[1]) || nonZero(cameraPosition_[2]);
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
    float position[3] = {}, front[3] = {}, top[3] = {};
    if (!zuzoduReadPosition(available, position, front, top))
        return 0;
    if (available) {
        // A position that is no number would reach the mixer as NaN: none at all instead.
        if (!finite3(position) || !finite3(front) || !finite3(top))
            return 0;
        for (int i = 0; i < 3; ++i) {
            avatarPosition[i] = cameraPosition[i] = position[i];
            avatarFront[i] = cameraFront[i] = front[i];
            avatarTop[i] = cameraTop[i] = top[i];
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
