#pragma once
// The loopback test user: in local loop mode the player's own packets come back through it, as
// if a server had returned them. One process object ("Loopback", session 0), kept to exit.
#include <memory>

#include "zuzodu/src/zuzodu/zuzodu_user.h"

namespace zuzodu {

class SpeechPlayer;

class LoopbackUser : public PeerUser {
public:
    static const std::shared_ptr<LoopbackUser>& get();

    // Playback thread, inside the mix: hands the packets that are due straight to `speech`,
    // without the engine.
    void fetchFrames(SpeechPlayer& speech);
};

} // namespace zuzodu
