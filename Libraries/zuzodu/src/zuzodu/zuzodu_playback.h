#pragma once
// The playback engine as the voice model sees it.
#include <QString>

#include <memory>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_endpoint_engine.h"

namespace zuzodu {

class PeerUser;

// stand-in: the voice playback engine (mixer, speech buffers, output thread) replaces this.
class PlaybackEngine : public AudioEngineThread {
public:
    PlaybackEngine() : AudioEngineThread("PlaybackEngine: Wait expired while shutting down") {}
    ~PlaybackEngine() override { stopThread(); }
    // Drops the speech buffer kept for the user (by identity); none kept changes nothing. The
    // caller holds no lock of the voice model.
    virtual void dropUserBuffer(const PeerUser* user);
    void removeUser(const PeerUser* user) { dropUserBuffer(user); }
    // Drops every speaker's buffers (a connection closed).
    virtual void dropAllBuffers();
    // Plays a sound file through the mix; the player, which the caller need not keep.
    virtual std::shared_ptr<void> playSample(const QString& file, bool loop);

    struct SampleRequest {
        QString file;
        bool loop;
    };
    // The samples asked for since the last take (tests), oldest first.
    static std::vector<SampleRequest> takeSampleRequests();
};

// The playback engine of the "WASAPI" back end.
class WinPlaybackEngine : public PlaybackEngine {
public:
    ~WinPlaybackEngine() override { stopThread(); }

protected:
    // stand-in: the render thread's loop replaces this body, which opens the output device and idles.
    void run() override;
};

} // namespace zuzodu
