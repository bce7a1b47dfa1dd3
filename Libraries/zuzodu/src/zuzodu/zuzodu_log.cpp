/*
 * Routes voice log requests to the context's log when one is set, and otherwise keeps them in a
 * process-wide queue. The queue and the message-output relay are separate function-local statics,
 * each with its own mutex, so neither path waits on the other. Message boxes pass through neither
 * and travel as Qt events.
 */
#include "zuzodu/src/zuzodu/zuzodu_log.h"

#include <QCoreApplication>

#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

namespace {
struct Deferred {
    std::mutex lock;
    QVector<LogMessage> messages;
};
Deferred& deferred()
{
    static Deferred d;
    return d;
}

struct Output {
    std::mutex lock;
    std::shared_ptr<LogRelay> relay;
};
Output& output()
{
    static Output o;
    return o;
}
} // namespace

void Log::logOrQueue(LogMessageType type, const QString& console, const QString& terse, bool ownMessage,
                     const QString& spokenOverride, bool ignoreSpeech)
{
    if (VoiceClientContext* context = VoiceClientContext::get()) {
        // The pointer is loaded once, so the test and the call use the same log. No mutex of the
        // queue is held during the call, so a log may itself come back to logOrQueue.
        if (Log* log = context->log.load()) {
            log->log(type, console, terse, ownMessage, spokenOverride, ignoreSpeech);
            return;
        }
    }
    LogMessage m{type, console, terse, ownMessage, spokenOverride, ignoreSpeech};
    Deferred& d = deferred();
    std::lock_guard<std::mutex> hold(d.lock);
    d.messages.append(std::move(m));
}

QVector<LogMessage> Log::queued()
{
    Deferred& d = deferred();
    // Element by element: the copy shares no storage with the queue that other threads append to.
    QVector<LogMessage> out;
    std::lock_guard<std::mutex> hold(d.lock);
    out.reserve(d.messages.size());
    for (const LogMessage& m : std::as_const(d.messages))
        out.append(m);
    return out;
}

void LogRelay::setMessageOutput(std::shared_ptr<LogRelay> relay)
{
    Output& o = output();
    {
        std::lock_guard<std::mutex> hold(o.lock);
        // The swap leaves the former relay in the parameter, which outlives this block; if that
        // was its last owner, its destructor runs after the mutex is released.
        o.relay.swap(relay);
    }
}

std::shared_ptr<LogRelay> LogRelay::messageOutput()
{
    Output& o = output();
    std::lock_guard<std::mutex> hold(o.lock);
    return o.relay;
}

void postMessageBox(QObject* receiver, const QString& text)
{
    if (!receiver)
        return;
    // postEvent takes ownership and deletes the event after delivery, so it has to come from new.
    QCoreApplication::postEvent(receiver, new MessageBoxEvent(text), Qt::NormalEventPriority);
}

} // namespace zuzodu
