#pragma once
// The voice route: which server connection capture sends to. Each server instance publishes the
// link it starts (replacing its own earlier one) and withdraws it when it stops. The newest
// publish is current, unless an instance was chosen (transmit switched on there): its link then
// stays current over other publishes until another choice or its withdrawal. Any thread; the
// lock is held only to copy or change the entries.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zuzodu {

class ServerLink;

class VoiceRoute {
public:
    void publish(int instance, std::shared_ptr<ServerLink> link);
    void withdraw(int instance);
    void choose(int instance);
    // A copy: it keeps the link alive after a withdrawal.
    std::shared_ptr<ServerLink> current() const;
    // The current link's own session; 0 without a link.
    uint32_t currentSession() const;

private:
    struct Entry {
        int instance;
        std::shared_ptr<ServerLink> link;
    };
    mutable std::mutex lock_;
    std::vector<Entry> published_; // oldest first
    int chosen_ = -1;
    bool hasChoice_ = false;
};

} // namespace zuzodu
