/*
 * Keeps the published links oldest first and finds the current one by the chosen instance, or else
 * at the back. A choice is only a number: it may come before its publish and counts only while an
 * entry matches.
 */
#include "zuzodu/src/zuzodu/zuzodu_route.h"

#include <algorithm>

#include "zuzodu/src/zuzodu/zuzodu_link.h"

namespace zuzodu {

void VoiceRoute::publish(int instance, std::shared_ptr<ServerLink> link)
{
    // Declared before the guard, so it is destroyed after the unlock: if this was the last
    // reference, the link's destructor runs outside lock_.
    std::shared_ptr<ServerLink> old;
    std::lock_guard<std::mutex> hold(lock_);
    auto it = std::find_if(published_.begin(), published_.end(), [&](const Entry& e) { return e.instance == instance; });
    if (it != published_.end()) {
        old = std::move(it->link);
        published_.erase(it);
    }
    // Publishing again moves an instance to the back: 1, 2 becomes 2, 1.
    published_.push_back({instance, std::move(link)});
}

void VoiceRoute::withdraw(int instance)
{
    std::shared_ptr<ServerLink> old;
    std::lock_guard<std::mutex> hold(lock_);
    auto it = std::find_if(published_.begin(), published_.end(), [&](const Entry& e) { return e.instance == instance; });
    if (it != published_.end()) {
        old = std::move(it->link);
        published_.erase(it);
    }
    if (hasChoice_ && chosen_ == instance)
        hasChoice_ = false;
}

void VoiceRoute::choose(int instance)
{
    std::lock_guard<std::mutex> hold(lock_);
    chosen_ = instance;
    hasChoice_ = true;
}

std::shared_ptr<ServerLink> VoiceRoute::current() const
{
    std::lock_guard<std::mutex> hold(lock_);
    if (hasChoice_) {
        for (const Entry& e : published_) {
            if (e.instance == chosen_)
                return e.link;
        }
    }
    return published_.empty() ? nullptr : published_.back().link;
}

uint32_t VoiceRoute::currentSession() const
{
    std::shared_ptr<ServerLink> link = current();
    return link ? link->session() : 0;
}

} // namespace zuzodu
