#pragma once
// The voice-server connection as the voice model and route see it.
#include <atomic>
#include <cstdint>

namespace zuzodu {

// stand-in: the voice server connection (its thread, sockets and messages) replaces this.
class ServerLink {
public:
    virtual ~ServerLink() = default;
    // The own session the server gave this connection; 0 before SessionReady.
    uint32_t session() const { return session_.load(std::memory_order_acquire); }
    void setSession(uint32_t session) { session_.store(session, std::memory_order_release); }

private:
    std::atomic<uint32_t> session_{0};
};

} // namespace zuzodu
