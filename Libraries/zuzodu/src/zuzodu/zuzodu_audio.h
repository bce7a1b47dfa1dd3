#pragma once
// Starting and stopping the voice audio engines (capture before playback, capture released first).
// Game thread only.
#include <QString>
#include <QStringList>

namespace zuzodu {

// stand-in: the audio back ends' engine start and stop replace this (calls recorded only).
class Audio {
public:
    static void start(const QString& input = QString(), const QString& output = QString());
    static void stop();
    // The calls so far ("start", "stop"), emptied.
    static QStringList takeCalls();
};

} // namespace zuzodu
