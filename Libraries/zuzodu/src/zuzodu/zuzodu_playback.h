#pragma once
// The playback engine as the voice model sees it.
#include <memory>

namespace zuzodu {

class PeerUser;

// stand-in: the voice playback engine (mixer, speech buffers, output thread) replaces this.
class PlaybackEngine {
public:
    virtual ~PlaybackEngine() = default;
    // Drops the speech buffer kept for the user (by identity); none kept changes nothing. The
    // caller holds no lock of the voice model.
    virtual void dropUserBuffer(const PeerUser* user);
    void removeUser(const PeerUser* user) { dropUserBuffer(user); }
    // Drops every speaker's buffers (a connection closed).
    virtual void dropAllBuffers();
};

} // namespace zuzodu
