#pragma once
// Shared by the voice model's tests: Qt's warnings as the tests see them, a settable clock for
// every VoiceTimer, a context published for one test, and temporary homes.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_timer.h"

namespace zuzodu::test {

// Every qWarning since the last take, in order.
QStringList takeWarnings();
// Every line of the voice loggers ("WARN Server connection closed") since the last take.
QStringList takeLogLines();

// A clock the test moves by hand (microseconds); starts well above 0, which means "not started".
struct FakeClock {
    static inline std::atomic<uint64_t> now{1000000000};
    static uint64_t read() { return now.load(); }
    FakeClock() { VoiceTimer::setClock(&FakeClock::read); }
    ~FakeClock() { VoiceTimer::setClock(nullptr); }
    void advanceSeconds(double s) { now.fetch_add(uint64_t(s * 1e6)); }
};

// A context built and published for the test, withdrawn and destroyed after it.
struct PublishedContext {
    std::unique_ptr<VoiceClientContext> context;
    explicit PublishedContext(const QString& configPath = QString())
        : context(std::make_unique<VoiceClientContext>(configPath))
    {
        VoiceClientContext::publish(context.get());
    }
    ~PublishedContext() { VoiceClientContext::publish(nullptr); }
    VoiceClientContext* operator->() { return context.get(); }
};

// Sets an environment variable (or unsets it for a null value) for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

// A temporary home: HOME and the XDG data and config folders point into it for the scope.
class TempHome {
public:
    TempHome()
        : home_("HOME", dir_.path().toUtf8().constData()),
          data_("XDG_DATA_HOME", (dir_.path() + "/.local/share").toUtf8().constData()),
          config_("XDG_CONFIG_HOME", (dir_.path() + "/.config").toUtf8().constData())
    {
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    ScopedEnv home_;
    ScopedEnv data_;
    ScopedEnv config_;
};

} // namespace zuzodu::test
