#pragma once
// Starting and stopping the capture and playback engines. One audio mutex serialises the six
// operations (and is held across their joins; no engine thread takes it). A start over a
// running engine stops it first; a stop empties the slot, waits in short sleeps until its copy
// is the last, and destroys the engine on the stopping thread. Never called on an engine's
// thread.
#include <QObject>
#include <QString>

namespace zuzodu {

namespace Audio {
void startInput(const QString& input = QString());
void stopInput();
void startOutput(const QString& output = QString());
void stopOutput();
// Capture first, then playback.
void start(const QString& input = QString(), const QString& output = QString());
// Both slots emptied (playback first), then the capture engine destroyed before the playback one.
void stop();
} // namespace Audio

inline void startAudio(const QString& input = QString(), const QString& output = QString()) { Audio::start(input, output); }
inline void stopAudio() { Audio::stop(); }

// Restarts the running engines with the stored choices when the device listener asks for a
// reset; lives on the thread that made it (the voice client's).
class AudioResetReceiver : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void onResetAudio();
};

} // namespace zuzodu
