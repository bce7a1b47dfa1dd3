#pragma once
// The voice client's log services. No log window or main window exists here: requests to the
// log wait in a process-wide queue, and message boxes posted to an absent window are dropped.
#include <QEvent>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

namespace zuzodu {

// Message types 0 to 30 of the voice log; only Critical is used here.
enum LogMessageType : int32_t { LogTypeFirst = 0, Critical = 1, LogTypeLast = 30 };

// One queued log request.
struct LogMessage {
    LogMessageType type = Critical;
    QString console;  // rich text for the log view
    QString terse;    // short form for notifications; may be empty
    bool ownMessage = false;
    QString spokenOverride; // text to speak instead of `console`; may be empty
    bool ignoreSpeech = false;
};

class Log {
public:
    virtual ~Log() = default;
    virtual void log(LogMessageType type, const QString& console, const QString& terse, bool ownMessage,
                     const QString& spokenOverride, bool ignoreSpeech) = 0;

    // Hands the request to the context's log when there is one, else queues it. Any thread.
    static void logOrQueue(LogMessageType type, const QString& console, const QString& terse = QString(),
                           bool ownMessage = false, const QString& spokenOverride = QString(),
                           bool ignoreSpeech = false);
    // A copy of the queue, oldest first (what a log made later would show).
    static QVector<LogMessage> queued();
};

// Carries formatted log lines as a signal. Nothing here connects to it or emits it.
class LogRelay : public QObject {
    Q_OBJECT
public:
    explicit LogRelay(QObject* parent = nullptr) : QObject(parent) {}

    // The process-wide message-output emitter: set by the voice process set-up, kept to exit.
    static void setMessageOutput(std::shared_ptr<LogRelay> relay);
    static std::shared_ptr<LogRelay> messageOutput();

signals:
    void newLogEntry(const QString& line);
};

// A message for the user's main window.
class MessageBoxEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1102);
    explicit MessageBoxEvent(const QString& text) : QEvent(kType), text(text) {}
    QString text;
};

// Posts a MessageBoxEvent to `receiver` at normal priority and returns; with no receiver (the
// absent main window) nothing is made or shown. Any thread.
void postMessageBox(QObject* receiver, const QString& text);

} // namespace zuzodu
