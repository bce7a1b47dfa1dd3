#pragma once
// The voice client's per-server store: one SQLite file shared by every server link of the
// process, keyed by the 20-byte server digest. A link opens its own connection to it on its
// network thread and closes it there (Qt allows a connection on one thread only).
//
// Nothing here ends the process: a missing, damaged or unwritable store is a warning, and a
// store that opens nowhere becomes one in memory for that link. A damaged file is never
// touched: the rule moves on to the next folder. Values are always bound, never spliced into a
// statement, and the "SQL Query failed" lines show the statement's placeholders only.
#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QSqlQuery;

namespace zuzodu {

class Database : public QObject {
    Q_OBJECT
public:
    // Opens the file the settings record names, else the first the location rule finds or
    // makes in `candidates` (the standard folders when none are given).
    explicit Database(const QString& connectionName, const QStringList& candidates = QStringList());
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QStringList getTokens(const QByteArray& digest);
    bool isUdpOk(const QByteArray& digest);
    void setUdpOk(const QByteArray& digest, bool ok);

    // The folders the location rule walks, in order, without empties and duplicates.
    static QStringList candidateFolders();
    // The location rule: true with `db` open on the file it found or created.
    static bool findDatabaseFile(QSqlDatabase& db, const QStringList& folders);

    bool inMemory() const { return inMemory_; }
    QString fileName() const { return db.databaseName(); }

private:
    bool execQuery(QSqlQuery& query, const QString& statement = QString());
    void runSchema();

    QSqlDatabase db;
    QString registration_;
    bool inMemory_ = false;
};

} // namespace zuzodu
