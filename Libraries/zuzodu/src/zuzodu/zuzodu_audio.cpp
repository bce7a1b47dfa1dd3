#include "zuzodu/src/zuzodu/zuzodu_audio.h"

#include <mutex>

namespace zuzodu {

namespace {
std::mutex g_audioCallLock;
QStringList g_calls;
} // namespace

// stand-in: the audio back ends' engine start and stop replace this (calls recorded only).
void Audio::start(const QString&, const QString&)
{
    std::lock_guard<std::mutex> hold(g_audioCallLock);
    g_calls.append(QStringLiteral("start"));
}

void Audio::stop()
{
    std::lock_guard<std::mutex> hold(g_audioCallLock);
    g_calls.append(QStringLiteral("stop"));
}

QStringList Audio::takeCalls()
{
    std::lock_guard<std::mutex> hold(g_audioCallLock);
    QStringList out;
    out.swap(g_calls);
    return out;
}

} // namespace zuzodu
