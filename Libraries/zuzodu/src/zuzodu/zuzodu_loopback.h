#pragma once
// The loopback test user: in local loop mode the player's own packets come back through it, as
// if a server had returned them, with simulated loss and delay. One process object ("Loopback",
// session 0), kept to exit.
//
// Threads: addFrame on the capture thread; fetchFrames on the playback thread inside the mix,
// which hands the due packets straight to the speech buffer that asks and never calls the
// engine. The queue's lock is a leaf but for that buffer's jitter lock.
#include <QByteArray>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_timer.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

class SpeechPlayer;

class LoopbackUser : public PeerUser {
    Q_OBJECT
public:
    LoopbackUser();
    static const std::shared_ptr<LoopbackUser>& get();

    // Queues one voice packet as the capture side built it (header, sequence, payload), unless
    // the loss setting drops it; the first after a pause asks the playback engine for a buffer.
    virtual void addFrame(const QByteArray& packet);
    // Hands every packet that is due to `speech` (packets of another codec are dropped).
    void fetchFrames(SpeechPlayer& speech);

    // Packets waiting (tests), and the queue emptied with both clocks restarted (a test's clock).
    size_t queued() const;
    void clear();

    // The generator of the loss and the delay: uniform 0 to 32767 (tests swap it).
    static inline std::atomic<int (*)()> random{nullptr};
    // Packets this overdue are dropped: the queue holds no more than 2 s of voice.
    static constexpr double kKeepMs = 2000;

private:
    mutable std::mutex lock_;
    VoiceTimer ticker_{true};
    VoiceTimer lastFetch_{true};
    std::multimap<float, QByteArray> queue_; // arrival (ms on the ticker) to packet
};

} // namespace zuzodu
