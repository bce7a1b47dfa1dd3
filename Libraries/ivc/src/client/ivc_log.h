#pragma once
// The voice client's log categories (log4cxx loggers, one per voice unit) and the appender that
// writes them into the game debug log.
#include <functional>
#include <string>

#include <log4cxx/logger.h>

namespace ivc::client {

// The twelve categories, created once; later calls do nothing. The log level comes from the
// voice settings.
void ivcLogInit();
log4cxx::LoggerPtr ivcLogger(const char* category);

// Where the appender sends a formatted line ("<category> <text>") and its log4cxx level.
using IvcLogSink = std::function<void(int level, const std::string& line)>;
// Adds an appender with its own sink to the voice categories; the returned id removes it.
int ivcLogAddSink(IvcLogSink sink);
void ivcLogRemoveSink(int id);

} // namespace ivc::client

// Trace, debug, info, warning and error lines as streams: IVC_DEBUG(logger, "Have " << n).
#define IVC_TRACE(logger, message) LOG4CXX_TRACE(logger, message)
#define IVC_DEBUG(logger, message) LOG4CXX_DEBUG(logger, message)
#define IVC_INFO(logger, message) LOG4CXX_INFO(logger, message)
#define IVC_WARN(logger, message) LOG4CXX_WARN(logger, message)
#define IVC_ERROR(logger, message) LOG4CXX_ERROR(logger, message)
