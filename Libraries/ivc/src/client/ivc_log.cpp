/*
 * Routes a fixed set of log4cxx loggers into the game debug log and into sinks added at run time.
 * One appender class wraps a callback. Fetching a logger or adding a sink first runs a one-time
 * setup that configures the loggers and attaches the debug-log appender. An added sink gets its
 * own appender on the same loggers, and a mutex-guarded table from id to appender lets removal
 * find it again.
 */
#include "ivc/src/client/ivc_log.h"

#include "core/dbg.h"
#include "ivc/src/client/ivc_settings.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/level.h>
#include <log4cxx/spi/loggingevent.h>

#include <map>
#include <mutex>

// The appender's class registration must stand at global scope.
namespace {
using ivc::client::IvcLogSink;
using namespace log4cxx;
class IvcAppender : public log4cxx::AppenderSkeleton {
public:
    DECLARE_LOG4CXX_OBJECT(IvcAppender)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(IvcAppender)
    LOG4CXX_CAST_ENTRY_CHAIN(AppenderSkeleton)
    END_LOG4CXX_CAST_MAP()

    IvcAppender() = default;
    explicit IvcAppender(IvcLogSink sink) : sink_(std::move(sink)) {}
    void close() override {}
    bool requiresLayout() const override { return false; }

protected:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
    {
        // The default constructor, which log4cxx's class registration uses, leaves the sink empty,
        // and calling an empty std::function would throw.
        if (sink_)
            sink_(event->getLevel()->toInt(), event->getLoggerName() + " " + event->getRenderedMessage());
    }

private:
    IvcLogSink sink_;
};
} // namespace

IMPLEMENT_LOG4CXX_OBJECT(IvcAppender)

namespace ivc::client {

namespace {
const char* const kCategories[] = {
    "ivc.Client",           "ivc.SlaveInfo",         "zuzodu.api.Client",   "zuzodu.api.ServerInstance",
    "zuzodu.ServerLink",    "zuzodu.PlaybackEngine", "zuzodu.SpeechPlayer", "zuzodu.WinAudioInit",
    "zuzodu.WinCaptureEngine", "zuzodu.WinPlaybackEngine", "zuzodu.WinAudioDevices", "zuzodu.OpusCodec",
    "zuzodu.Audio",         "globalLog",
};


// Into the game debug log as network lines: the voice log level has already chosen what to
// write, and the game's own switches ("-log", "-logcomm") show them; errors stand out a level.
void toDebugLog(int level, const std::string& line)
{
    // log4cxx levels rise with severity: error (40000) and fatal (50000) go out at 1, a warning
    // (30000) at 2.
    dbgMessage(DBG_COMM, level >= log4cxx::Level::ERROR_INT ? 1 : 2, "ivc %s", line.c_str());
}

std::mutex g_sinksLock;
std::map<int, log4cxx::AppenderPtr> g_sinks;
int g_nextSink = 1;

void addAppender(const log4cxx::AppenderPtr& appender)
{
    for (const char* category : kCategories)
        log4cxx::Logger::getLogger(category)->addAppender(appender);
}
} // namespace

void ivcLogInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // A level log4cxx doesn't recognise falls back to trace, so it logs more rather than
        // nothing.
        log4cxx::LevelPtr level = log4cxx::Level::toLevel(ivcSettings().logLevel, log4cxx::Level::getTrace());
        for (const char* category : kCategories) {
            log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger(category);
            // Otherwise events would also climb to the appenders of parent loggers.
            logger->setAdditivity(false);
            logger->setLevel(level);
        }
        // Setup must not go through ivcLogger: that would re-enter call_once on the same flag and
        // deadlock.
        addAppender(std::make_shared<IvcAppender>(toDebugLog));
    });
}

log4cxx::LoggerPtr ivcLogger(const char* category)
{
    ivcLogInit();
    return log4cxx::Logger::getLogger(category);
}

int ivcLogAddSink(IvcLogSink sink)
{
    ivcLogInit();
    auto appender = std::make_shared<IvcAppender>(std::move(sink));
    // From here the sink can be called by other threads, even before its id is returned.
    addAppender(appender);
    std::lock_guard<std::mutex> hold(g_sinksLock);
    g_sinks[g_nextSink] = appender;
    return g_nextSink++;
}

void ivcLogRemoveSink(int id)
{
    log4cxx::AppenderPtr appender;
    {
        std::lock_guard<std::mutex> hold(g_sinksLock);
        auto it = g_sinks.find(id);
        if (it == g_sinks.end())
            return;
        // This copy keeps the appender alive past the erase, so the lock can be dropped before
        // calling into log4cxx.
        appender = it->second;
        g_sinks.erase(it);
    }
    for (const char* category : kCategories)
        log4cxx::Logger::getLogger(category)->removeAppender(appender);
}

} // namespace ivc::client
