// The test program's entry: a QCoreApplication for the whole run, and Qt's warnings collected
// for the tests (and still printed, so a failure's log shows them).
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <mutex>

#include <gtest/gtest.h>

#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {
std::mutex g_warningLock;
QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        std::lock_guard<std::mutex> hold(g_warningLock);
        g_warnings.append(text);
    }
    fprintf(stderr, "qt: %s\n", text.toLocal8Bit().constData());
}
} // namespace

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
    QCoreApplication::setOrganizationName(QStringLiteral("VY7"));
    QCoreApplication::setApplicationName(QStringLiteral("zuzodu_tests"));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
