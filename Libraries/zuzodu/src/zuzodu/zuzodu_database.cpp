#include "zuzodu/src/zuzodu/zuzodu_database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

namespace {
// Opening reads and writes the recorded location: one opening at a time.
std::mutex g_openingLock;
std::atomic<int> g_registrations{0};

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS `servers` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT, `hostname` TEXT, "
    "`port` INTEGER, `username` TEXT, `password` TEXT)",
    "ALTER TABLE `servers` ADD COLUMN `url` TEXT",
    "CREATE TABLE IF NOT EXISTS `comments` (`who` TEXT, `comment` BLOB, `seen` DATE)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `comments_comment` ON `comments`(`who`, `comment`)",
    "CREATE INDEX IF NOT EXISTS `comments_seen` ON `comments`(`seen`)",
    "CREATE TABLE IF NOT EXISTS `blobs` (`hash` TEXT, `data` BLOB, `seen` DATE)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `blobs_hash` ON `blobs`(`hash`)",
    "CREATE INDEX IF NOT EXISTS `blobs_seen` ON `blobs`(`seen`)",
    "CREATE TABLE IF NOT EXISTS `tokens` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `digest` BLOB, `token` TEXT)",
    "CREATE INDEX IF NOT EXISTS `tokens_digest` ON `tokens`(`digest`)",
    "CREATE TABLE IF NOT EXISTS `shortcut` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `digest` BLOB, `shortcut` BLOB, "
    "`target` BLOB, `suppress` INTEGER)",
    "CREATE INDEX IF NOT EXISTS `shortcut_digest` ON `shortcut`(`digest`)",
    "CREATE TABLE IF NOT EXISTS `udp` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `digest` BLOB)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `udp_digest` ON `udp`(`digest`)",
    "CREATE TABLE IF NOT EXISTS `cert` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `hostname` TEXT, `port` INTEGER, "
    "`digest` TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `cert_endpoint` ON `cert`(`hostname`,`port`)",
    "CREATE TABLE IF NOT EXISTS `friends` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT, `hash` TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `friends_name` ON `friends`(`name`)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `friends_hash` ON `friends`(`hash`)",
    "CREATE TABLE IF NOT EXISTS `ignored` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `hash` TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `ignored_hash` ON `ignored`(`hash`)",
    "CREATE TABLE IF NOT EXISTS `ignored_tts` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `hash` TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `ignored_tts_hash` ON `ignored_tts`(`hash`)",
    "CREATE TABLE IF NOT EXISTS `muted` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `hash` TEXT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `muted_hash` ON `muted`(`hash`)",
    "CREATE TABLE IF NOT EXISTS `volume` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `hash` TEXT, `volume` FLOAT)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `volume_hash` ON `volume`(`hash`)",
    "CREATE TABLE IF NOT EXISTS `filtered_channels` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `server_cert_digest` "
    "TEXT NOT NULL, `channel_id` INTEGER NOT NULL)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `filtered_channels_entry` ON `filtered_channels`(`server_cert_digest`, "
    "`channel_id`)",
    "CREATE TABLE IF NOT EXISTS `pingcache` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `hostname` TEXT, `port` "
    "INTEGER, `ping` INTEGER)",
    "CREATE UNIQUE INDEX IF NOT EXISTS `pingcache_endpoint` ON `pingcache`(`hostname`,`port`)",
    "CREATE TABLE IF NOT EXISTS `listener_volume` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `digest` BLOB, "
    "`channel_id` INTEGER, `volume` FLOAT)",
    "CREATE TABLE IF NOT EXISTS `channel_listeners` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `digest` BLOB, "
    "`channel_id` INTEGER)",
    "DELETE FROM `comments` WHERE `seen` < datetime('now', '-1 years')",
    "DELETE FROM `blobs` WHERE `seen` < datetime('now', '-1 months')",
    "VACUUM",
    "PRAGMA synchronous = NORMAL",
    "PRAGMA journal_mode = DELETE",
};
constexpr int kAddUrlColumn = 1;
constexpr int kVacuum = 35;
// SQLite's SQLITE_READONLY, as Qt gives it.
const QString kReadOnly = QStringLiteral("8");

// VACUUM rewrites the whole file (and syncs it twice): only when pages are free to reclaim,
// so that each link's opening and closing does not cost a rewrite of an already compact file.
bool worthVacuum(QSqlQuery& query)
{
    return !query.exec(QStringLiteral("PRAGMA freelist_count")) || !query.next() || query.value(0).toInt() > 0;
}

// Opens `path` when it is a readable SQLite file, or makes it (for the user alone) when
// `create` is set and nothing is there. A file that exists but does not read as a database is
// left exactly as it is.
bool openFile(QSqlDatabase& db, const QString& path, bool create)
{
    const QByteArray native = QFile::encodeName(path);
    if (create && !QFileInfo::exists(path)) {
        // Created here rather than by SQLite, so that it (and its journal, which takes the
        // file's mode) is the user's alone from the start.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
    } else if (!QFileInfo(path).isFile()) {
        return false;
    }
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery probe(db);
    QString why;
    if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
        why = probe.lastError().text();
    // The header alone reads on a file whose later pages are damaged: every page is checked,
    // and the schema must apply (tried and rolled back: a foreign store's tables, or a header
    // field SQLite only refuses on a write, would fail every later statement).
    else if (!probe.exec(QStringLiteral("PRAGMA integrity_check(1)")) || !probe.next() ||
             probe.value(0).toString() != QLatin1String("ok"))
        why = QStringLiteral("its pages don't check");
    else if (!db.transaction())
        why = db.lastError().text();
    else {
        // The tables and indexes only; a read-only store refuses them as read-only, and reads on.
        for (int i = 0; i < kVacuum && why.isEmpty(); ++i)
            if (i != kAddUrlColumn && QLatin1String(kSchema[i]).startsWith(QLatin1String("CREATE")) &&
                !probe.exec(QString::fromLatin1(kSchema[i])) && probe.lastError().nativeErrorCode() != kReadOnly)
                why = probe.lastError().text();
        probe.finish();
        db.rollback();
        // Some refusals only come once the rolled-back schema is read again.
        if (why.isEmpty() && !probe.exec(QString::fromLatin1(kSchema[0])) && probe.lastError().nativeErrorCode() != kReadOnly)
            why = probe.lastError().text();
    }
    if (!why.isEmpty()) {
        qWarning("Database: '%s' is damaged or not a voice database (%s); it is left as it is", qPrintable(path),
                 qPrintable(why));
        probe = QSqlQuery();
        db.close();
        return false;
    }
    return true;
}
} // namespace

QStringList Database::candidateFolders()
{
    QStringList folders;
    if (VoiceClientContext* context = VoiceClientContext::get())
        folders << context->basePath().absolutePath();
    folders << QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    folders << QDir::homePath();
    folders << QDir::currentPath();
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders << QSettings().value(QStringLiteral("InstallFolder")).toString();
    folders.removeAll(QString());
    folders.removeDuplicates();
    return folders;
}

bool Database::findDatabaseFile(QSqlDatabase& db, const QStringList& folders)
{
    for (const QString& folder : folders) {
        for (const char* name : {"/.zuzodu.sqlite", "/zuzodu.sqlite"})
            if (QFileInfo::exists(folder + QLatin1String(name)) && openFile(db, folder + QLatin1String(name), false))
                return true;
    }
    for (const QString& folder : folders) {
        VoiceClientContext::makePrivatePath(folder);
        if (openFile(db, folder + QStringLiteral("/zuzodu.sqlite"), true))
            return true;
    }
    return false;
}

Database::Database(const QString& connectionName, const QStringList& candidates)
    : registration_(QStringLiteral("%1-%2").arg(connectionName).arg(g_registrations.fetch_add(1)))
{
    // Each link its own registration: one name shared by live links would let the newer one
    // close the older one's store.
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), registration_);
    VoiceClientContext* context = VoiceClientContext::get();
    {
        std::lock_guard<std::mutex> hold(g_openingLock);
        const QString location = context ? context->settings.databaseLocation.get() : QString();
        if (!location.isEmpty()) {
            if (!QFileInfo::exists(location))
                qWarning("%s", qPrintable(tr("The configured voice database '%1' does not exist. Create a new one "
                                              "there?")
                                               .arg(location)));
            openFile(db, location, true);
        }
        if (!db.isOpen()) {
            if (findDatabaseFile(db, candidates.isEmpty() ? candidateFolders() : candidates)) {
                if (context)
                    context->settings.databaseLocation.set(db.databaseName());
            } else {
                qWarning("%s", qPrintable(tr("No voice database could be opened or created in any candidate folder.")));
                qWarning("Database: Failed initialization; this connection keeps its data in memory");
                inMemory_ = true;
                db.setDatabaseName(QStringLiteral(":memory:"));
                db.open();
            }
        }
    }
    if (!inMemory_) {
        const QString path = db.databaseName();
        if (!QFileInfo(path).isWritable() || access(QFile::encodeName(path).constData(), W_OK) != 0) {
            qWarning("%s", qPrintable(tr("The voice database '%1' is read-only; per-server data cannot be stored "
                                          "until this is fixed.")
                                           .arg(path.toHtmlEscaped())));
            qWarning("Database: Database is read-only");
        }
        QFile::setPermissions(path, QFile::permissions(path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                                QFileDevice::WriteUser | QFileDevice::ExeUser));
    }
    runSchema();
}

void Database::runSchema()
{
    QSqlQuery query(db);
    // One transaction for the schema and the pruning: one sync instead of one per statement.
    const bool batched = db.transaction();
    for (int i = 0; i < int(std::size(kSchema)); ++i) {
        if (i == kVacuum && batched)
            db.commit();
        if (i == kAddUrlColumn)
            query.exec(QString::fromLatin1(kSchema[i])); // fails once the column exists: expected
        else if (i != kVacuum || worthVacuum(query))
            execQuery(query, QString::fromLatin1(kSchema[i]));
    }
    if (execQuery(query, QStringLiteral("SELECT sqlite_version()")))
        while (query.next())
            qWarning("Database SQLite: %s", qPrintable(query.value(0).toString()));
}

Database::~Database()
{
    {
        QSqlQuery query(db);
        execQuery(query, QStringLiteral("PRAGMA journal_mode = DELETE"));
        if (worthVacuum(query))
            execQuery(query, QStringLiteral("VACUUM"));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(registration_);
}

bool Database::execQuery(QSqlQuery& query, const QString& statement)
{
    const bool ok = statement.isEmpty() ? query.exec() : query.exec(statement);
    if (!ok) {
        // The statement as prepared: its placeholders, never the bound values.
        qWarning("SQL Query failed %s", qPrintable(query.lastQuery()));
        qWarning("%s", qPrintable(query.lastError().text()));
    }
    return ok;
}

QStringList Database::getTokens(const QByteArray& digest)
{
    QStringList tokens;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT `token` FROM `tokens` WHERE `digest` = ?"));
    query.addBindValue(digest);
    execQuery(query);
    while (query.next())
        tokens << query.value(0).toString();
    return tokens;
}

bool Database::isUdpOk(const QByteArray& digest)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM `udp` WHERE `digest` = ? "));
    query.addBindValue(digest);
    execQuery(query);
    if (query.next())
        return query.value(0).toInt() == 0;
    return true;
}

void Database::setUdpOk(const QByteArray& digest, bool ok)
{
    QSqlQuery query(db);
    query.prepare(ok ? QStringLiteral("DELETE FROM `udp` WHERE `digest` = ?")
                     : QStringLiteral("REPLACE INTO `udp` (`digest`) VALUES (?)"));
    query.addBindValue(digest);
    execQuery(query);
}

} // namespace zuzodu
