/*
 * Delays and drops the player's own voice packets and feeds them back as received speech. addFrame
 * stores each packet under a random arrival time, and fetchFrames moves those that are due into
 * the speech buffer. One mutex guards the queue and both clocks; the time since the last fetch
 * tells addFrame whether playback has to be woken.
 */
#include "zuzodu/src/zuzodu/zuzodu_loopback.h"

#include <QtGlobal>

#include "core/rand.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_packet.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_speech.h"

namespace zuzodu {

namespace {
int draw()
{
    int (*r)() = LoopbackUser::random.load();
    return r ? r() : randNext();
}
constexpr uint64_t kWakeAfterUs = 100000;
} // namespace

LoopbackUser::LoopbackUser()
{
    name.set(QStringLiteral("Loopback"));
    userId = 0;
}

const std::shared_ptr<LoopbackUser>& LoopbackUser::get()
{
    // The holder is never deleted, so no destructor runs for it at exit and the returned reference
    // stays valid.
    static const auto* user = new std::shared_ptr<LoopbackUser>(std::make_shared<LoopbackUser>());
    return *user;
}

void LoopbackUser::addFrame(const QByteArray& packet)
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context || packet.isEmpty())
        return;
    const Settings& settings = context->settings;
    const double r = draw() * (1.0 / 32767);
    // With a loss setting of 0.1, draws 0 to 3276 drop the packet; with 0 none does, as r is never
    // below 0.
    if (r < double(settings.loopbackPacketLoss.load())) {
        qWarning("Drop");
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(lock_);
        // More than 100 ms without a fetch counts as a pause; the first packet after it gets no
        // delay and is due at once.
        const bool restart = lastFetch_.elapsed() > kWakeAfterUs;
        const double now = double(ticker_.elapsed()) / 1000.0;
        const double delay = restart ? 0.0 : draw() * double(settings.loopbackMaxPacketDelay.load()) * (1.0 / 32767);
        const float arrival = float(now + delay);
        // Among equal times the later packet comes first.
        queue_.emplace_hint(queue_.lower_bound(arrival), arrival, packet);
        // With nobody fetching, the queue keeps only the last seconds.
        while (!queue_.empty() && double(queue_.begin()->first) < now - kKeepMs)
            queue_.erase(queue_.begin());
        wake = lastFetch_.elapsed() > kWakeAfterUs;
    }
    if (!wake)
        return;
    // Called after the mutex is released, so the engine is never entered with it held. The frame
    // is empty and only names the codec; the voice itself waits in the queue for fetchFrames.
    if (std::shared_ptr<PlaybackEngine> output = context->audioOutput.get())
        output->addFrameToBuffer(get(), QByteArray(), 0, uint8_t(packet[0]) >> packet::kTypeShift);
}

void LoopbackUser::fetchFrames(SpeechPlayer& speech)
{
    std::lock_guard<std::mutex> hold(lock_);
    // An empty queue leaves lastFetch_ running, so a silence ends in a new wake-up even if
    // playback kept asking.
    if (queue_.empty())
        return;
    const double now = double(ticker_.elapsed()) / 1000.0;
    while (!queue_.empty() && double(queue_.begin()->first) <= now) {
        const QByteArray& packet = queue_.begin()->second;
        const auto* bytes = reinterpret_cast<const uint8_t*>(packet.constData());
        const uint8_t first = packet.isEmpty() ? 0 : bytes[0];
        VoicePacketStream in(packet.isEmpty() ? bytes : bytes + 1, uint32_t(packet.isEmpty() ? 0 : packet.size() - 1));
        const uint32_t sequence = uint32_t(in.readVarint());
        if (int(first >> packet::kTypeShift) == speech.codecType()) {
            // The speech buffer gets the target bits, then the payload; the codec bits are masked
            // off and the sequence number is passed separately.
            QByteArray frame(1, char(first & packet::kTargetMask));
            frame.append(reinterpret_cast<const char*>(in.current()), int(in.remaining()));
            speech.addFrameToBuffer(frame, sequence);
        }
        // Erased only now, because packet and the stream point into this entry.
        queue_.erase(queue_.begin());
    }
    lastFetch_.restart();
}

size_t LoopbackUser::queued() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return queue_.size();
}

void LoopbackUser::clear()
{
    std::lock_guard<std::mutex> hold(lock_);
    queue_.clear();
    // Arrival times are measured on ticker_, so it may restart only with the queue emptied.
    ticker_.restart();
    lastFetch_.restart();
}

} // namespace zuzodu
