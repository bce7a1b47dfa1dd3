// The test program's entry: a QCoreApplication for the whole run, and Qt's warnings collected
// for the tests (and still printed, so a failure's log shows them).
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <mutex>

#include <gtest/gtest.h>
#include <log4cxx/appenderskeleton.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {
std::mutex g_warningLock;
QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        // A deep copy: Qt releases `text` inside its own library, where the thread checker can't
        // see the release that makes a later free on another thread safe.
        QString copy(text.constData(), text.size());
        std::lock_guard<std::mutex> hold(g_warningLock);
        g_warnings.append(copy);
    }
    fprintf(stderr, "qt: %s\n", text.toLocal8Bit().constData());
}
std::mutex g_logLock;
QStringList g_logLines;
} // namespace

// The voice loggers' lines, as "LEVEL text", collected and printed like Qt's.
class CollectingAppender : public log4cxx::AppenderSkeleton {
public:
    void close() override {}
    bool requiresLayout() const override { return false; }

protected:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
    {
        const QString line = QString::fromStdString(event->getLevel()->toString() + " " + event->getRenderedMessage());
        fprintf(stderr, "log: %s\n", line.toLocal8Bit().constData());
        std::lock_guard<std::mutex> hold(g_logLock);
        g_logLines.append(line);
    }
};

QStringList takeLogLines()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    QStringList out;
    out.swap(g_logLines);
    return out;
}

QStringList takeWarnings()
{
    std::lock_guard<std::mutex> hold(g_warningLock);
    QStringList out;
    out.swap(g_warnings);
    return out;
}
} // namespace zuzodu::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qInstallMessageHandler(zuzodu::test::collect);
    log4cxx::Logger::getRootLogger()->addAppender(std::make_shared<zuzodu::test::CollectingAppender>());
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getDebug());
    QCoreApplication::setOrganizationName(QStringLiteral("VY7"));
    QCoreApplication::setApplicationName(QStringLiteral("zuzodu_tests"));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
