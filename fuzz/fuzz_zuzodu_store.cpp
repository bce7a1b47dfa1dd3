// The voice client's per-server store opened from any file found where the store is looked for:
// a file that doesn't read as a store is left byte for byte as it was and the store is made in
// the next folder; one that opens answers what it was told (a server marked as reaching UDP is
// found so, and no longer once unmarked), whatever tables and rows the file held before.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Sql
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QStringList>
#include <QtGlobal>

#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_database.h"

using namespace zuzodu;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_zuzodu_store";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    if (size > (1u << 20))
        return 0;
    static const std::string root = fuzzTempPath("fuzz_zuzodu_store");
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    const std::string found = root + "/found", next = root + "/next";
    std::filesystem::create_directories(found, ec);
    std::filesystem::create_directories(next, ec);
    const QString file = QString::fromStdString(found + "/zuzodu.sqlite");
    if (!fuzzWriteFile(file.toStdString(), data, size))
        return 0;
    const QByteArray before = readAll(file);
    const QByteArray digest(20, '\x5a');
    QString opened;
    {
        Database store(QStringLiteral("fuzz"), {QString::fromStdString(found), QString::fromStdString(next)});
        opened = store.fileName();
        fuzzCheck(!store.inMemory());
        store.setUdpOk(digest, true);
        fuzzCheck(store.isUdpOk(digest));
        store.setUdpOk(digest, false);
        fuzzCheck(!store.isUdpOk(digest));
        (void)store.getTokens(digest);
    }
    if (opened != file)
        fuzzCheck(readAll(file) == before && opened == QString::fromStdString(next + "/zuzodu.sqlite"));
    for (const QString& c : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(c);
    return 0;
}
