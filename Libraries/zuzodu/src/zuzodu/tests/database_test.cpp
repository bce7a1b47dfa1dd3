// The per-server store in temporary folders, read back with Python's sqlite3.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zuzodu/src/zuzodu/zuzodu_database.h"
#include "zuzodu_fixture.h"

namespace zuzodu::test {
namespace {

// Runs Python with sqlite3 on the file; its output.
std::string python(const QString& file, const std::string& code)
{
    // Each snippet finds its open connection in db. The closing commit keeps its inserts, which
    // Python's sqlite3 would otherwise roll back when the script ends.
    const std::string script = "import sqlite3,sys\ndb=sqlite3.connect(sys.argv[1])\n" + code + "\ndb.commit()\n";
    // mkstemp fills in the X's in place, so the name has to be a writable array and not a pointer
    // to a literal.
    char path[] = "/tmp/zuzodu_db_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, script.data(), script.size()) != ssize_t(script.size()))
        return "error";
    close(fd);
    std::string out;
    // The single quotes keep a path with spaces one argument of the shell, so the path must hold
    // no single quote itself.
    const std::string command = std::string(VY7_PYTHON) + " " + path + " '" + file.toStdString() + "'";
    // Only standard output is captured. A script that raises prints its traceback elsewhere and
    // shows here as missing output, which the comparisons in the callers then catch.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    unlink(path);
    return out;
}

// Twenty bytes, the first of them zero, so a value cut at a null byte on its way into or out of
// the store would not match.
const QByteArray kDigest = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233");

// False for an empty list, so a negative check also passes when nothing was logged.
bool anyWarning(const QStringList& warnings, const QString& part)
{
    return std::any_of(warnings.begin(), warnings.end(), [&](const QString& w) { return w.contains(part); });
}

TEST(VoiceDatabase, TheLocationRule)
{
    // A trailing '!' in a file name marks a file to be filled with bytes that are no database.
    // Files are made in the order listed, which differs from the order of preference in the row
    // with the hidden name.
    const struct {
        const char* name;
        std::vector<const char*> files; // made before, relative to the temporary folder
        const char* expected;
    } rows[] = {
        {"nothing anywhere: made in the first folder", {}, "a/zuzodu.sqlite"},
        {"the hidden name first", {"a/zuzodu.sqlite", "a/.zuzodu.sqlite"}, "a/.zuzodu.sqlite"},
        {"an existing file later wins over making one", {"b/zuzodu.sqlite"}, "b/zuzodu.sqlite"},
        {"a damaged file is passed over", {"a/zuzodu.sqlite!", "b/zuzodu.sqlite"}, "b/zuzodu.sqlite"},
        {"a damaged file is never made over", {"a/zuzodu.sqlite!"}, "b/zuzodu.sqlite"},
    };
    for (const auto& row : rows) {
        QTemporaryDir dir;
        // Folder b always exists, but a is made only when a row puts a file there. The first row
        // therefore also shows that the store creates a missing folder.
        QDir(dir.path()).mkpath(QStringLiteral("b"));
        // The text lacks SQLite's opening signature, and its 249 bytes are longer than the
        // 100-byte header, so the file is refused for its content and not for being short.
        QByteArray damaged = "not a database, but the user's bytes all the same";
        damaged.append(QByteArray(200, 'x'));
        for (std::string file : row.files) {
            const bool bad = file.back() == '!';
            // The marker has to go before the path is built, or the file would be made under a
            // name the store never looks for.
            if (bad)
                file.pop_back();
            const QString path = dir.filePath(QString::fromStdString(file));
            QDir().mkpath(QFileInfo(path).path());
            if (bad) {
                QFile f(path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(damaged);
            } else {
                // SQLite writes a new file only once something is stored, so a table is needed for
                // a real database and not an empty file. Its name is none of the store's own.
                python(path, "db.execute('CREATE TABLE t (x)')");
            }
        }
        // The result is dropped on purpose: the warnings checked further down should come from the
        // store opened next.
        takeWarnings();
        {
            // The inner block closes the store before the file's mode and the damaged bytes are
            // examined.
            Database db(QStringLiteral("ServerLink"), {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
            EXPECT_FALSE(db.inMemory()) << row.name;
            EXPECT_EQ(db.fileName(), dir.filePath(QString::fromLatin1(row.expected))) << row.name;
            // A digest without a record reads as true, so getting false back proves that the
            // chosen file was really written and read.
            db.setUdpOk(kDigest, false);
            EXPECT_FALSE(db.isUdpOk(kDigest)) << row.name;
        }
        const QString made = dir.filePath(QString::fromLatin1(row.expected));
        // The word struct is required, because the function stat hides the type of the same name.
        struct stat info{};
        ASSERT_EQ(stat(QFile::encodeName(made).constData(), &info), 0) << row.name;
        // 077 covers the bits for group and others: 0600 gives 0, while 0644 gives 044 and fails.
        // Rows whose file Python made are checked too, so the mode must also be right on a file
        // the store merely opened.
        EXPECT_EQ(info.st_mode & 077, 0u) << row.name;
        // Second pass, over the damaged files alone. The warnings are taken inside the loop, which
        // works because a row has at most one damaged file; a second one would find the list
        // already emptied.
        for (std::string file : row.files) {
            if (file.back() != '!')
                continue;
            file.pop_back();
            QFile f(dir.filePath(QString::fromStdString(file)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), damaged) << row.name;
            EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("is damaged or not a voice database"))) << row.name;
        }
    }
}

// SQLite files that open and read their first page, but that the store couldn't work in: each
// is left byte for byte and the store is made in the next folder.
TEST(VoiceDatabase, ASqliteFileTheStoreCantUseIsPassedOver)
{
    // Closing puts the whole database on disk before the script patches the raw file.
    const char* const reopen = "db.commit()\ndb.close()\n";
    const struct {
        const char* name;
        // Python code that builds the unusable file. The last row overwrites the four-byte text
        // encoding at offset 56 of SQLite's header with 0,1,0,0, which is 65536 where the format
        // defines 1 to 3. It then points db at a memory database, so the commit added by python()
        // doesn't touch the patched file.
        std::string make;
    } rows[] = {
        {"a foreign table of the store's name", "db.execute('CREATE TABLE udp (x TEXT)')"},
        {"an index that doesn't match its table",
         "db.execute('CREATE TABLE udp (id INTEGER PRIMARY KEY AUTOINCREMENT, digest BLOB)')\n"
         "db.execute('CREATE UNIQUE INDEX udp_digest ON udp(digest)')\n"
         "db.execute('INSERT INTO udp(digest) VALUES (x\\'0102\\')')\n"
         "db.commit()\ndb.execute('PRAGMA writable_schema=1')\n"
         "db.execute(\"UPDATE sqlite_master SET sql='CREATE UNIQUE INDEX udp_digest ON udp(id)' WHERE name='udp_digest'\")"},
        {"a text encoding SQLite refuses only when writing",
         std::string("db.execute('CREATE TABLE t (x)')\n") + reopen +
             "f=open(sys.argv[1],'r+b')\nf.seek(56)\nf.write(bytes([0,1,0,0]))\nf.close()\n"
             "db=sqlite3.connect(':memory:')"},
    };
    for (const auto& row : rows) {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("a"));
        QDir(dir.path()).mkpath(QStringLiteral("b"));
        const QString bad = dir.filePath(QStringLiteral("a/zuzodu.sqlite"));
        python(bad, row.make);
        QFile before(bad);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly)) << row.name;
        // Read after Python has finished and before the store sees the file, so any later
        // difference is the store's doing.
        const QByteArray bytes = before.readAll();
        // An empty file would mean that the script failed, and comparing nothing with nothing
        // would prove nothing.
        ASSERT_GT(bytes.size(), 0) << row.name;
        takeWarnings();
        {
            // Folder a comes first in the list, so b can be reached only after the file in a was
            // refused.
            Database db(QStringLiteral("ServerLink"), {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b"))});
            EXPECT_EQ(db.fileName(), dir.filePath(QStringLiteral("b/zuzodu.sqlite"))) << row.name;
            db.setUdpOk(kDigest, false);
            EXPECT_FALSE(db.isUdpOk(kDigest)) << row.name;
        }
        QFile after(bad);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << row.name;
        // A whole comparison also catches a change that was made and undone again, since each
        // committed write moves the change counter in SQLite's header.
        EXPECT_EQ(after.readAll(), bytes) << row.name;
        EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("is damaged or not a voice database"))) << row.name;
    }
}

TEST(VoiceDatabase, TheSchemaAndThePruning)
{
    QTemporaryDir dir;
    // This is the plain name the store looks for in its folder, so the file prepared here is the
    // one it opens and upgrades.
    const QString file = dir.filePath(QStringLiteral("zuzodu.sqlite"));
    // An older file: the url column is there already, and rows of every age.
    python(file, "db.execute('CREATE TABLE `servers` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT, "
                 "`hostname` TEXT, `port` INTEGER, `username` TEXT, `password` TEXT, `url` TEXT)')\n"
                 "db.execute('CREATE TABLE `comments` (`who` TEXT, `comment` BLOB, `seen` DATE)')\n"
                 "db.execute('CREATE TABLE `blobs` (`hash` TEXT, `data` BLOB, `seen` DATE)')\n"
                 "db.execute(\"INSERT INTO comments VALUES ('old', x'01', datetime('now', '-13 months'))\")\n"
                 "db.execute(\"INSERT INTO comments VALUES ('new', x'02', datetime('now', '-11 months'))\")\n"
                 "db.execute(\"INSERT INTO blobs VALUES ('old', x'01', datetime('now', '-40 days'))\")\n"
                 "db.execute(\"INSERT INTO blobs VALUES ('new', x'02', datetime('now', '-20 days'))\")");
    takeWarnings();
    { Database db(QStringLiteral("ServerLink"), {dir.path()}); }
    // The store was opened and closed since the last call, so the list covers its whole life,
    // schema work and pruning included.
    const QStringList warnings = takeWarnings();
    // The url column's second addition fails quietly; nothing else fails.
    EXPECT_FALSE(anyWarning(warnings, QStringLiteral("SQL Query failed"))) << warnings.join('\n').toStdString();
    EXPECT_TRUE(anyWarning(warnings, QStringLiteral("Database SQLite: 3.")));
    // Names starting with sqlite_ are left out because AUTOINCREMENT makes SQLite add a
    // sqlite_sequence table of its own. Sorting in Python makes the result independent of the
    // order of creation.
    EXPECT_EQ(python(file, "print(' '.join(sorted(r[0] for r in db.execute(\"SELECT name FROM sqlite_master WHERE "
                           "type='table' AND name NOT LIKE 'sqlite_%'\"))))"),
              "blobs cert channel_listeners comments filtered_channels friends ignored ignored_tts listener_volume "
              "muted pingcache servers shortcut tokens udp volume\n");
    // SQLite keeps the statement's text, so this compares wording and not just effect. The unique
    // index is what lets a repeated digest replace its row.
    EXPECT_EQ(python(file, "print(db.execute('SELECT sql FROM sqlite_master WHERE name=\"udp_digest\"').fetchone()[0])"),
              "CREATE UNIQUE INDEX `udp_digest` ON `udp`(`digest`)\n");
    // The 13-month comment and the 40-day blob are gone, while those of 11 months and 20 days
    // stay. The limits thus lie between these ages, and each table has its own.
    EXPECT_EQ(python(file, "print([r[0] for r in db.execute('SELECT who FROM comments')], "
                           "[r[0] for r in db.execute('SELECT hash FROM blobs')])"),
              "['new'] ['new']\n");
    // Write-ahead logging is the journal mode that stays set in the file, so a fresh connection
    // reporting delete shows that the store didn't leave it on.
    EXPECT_EQ(python(file, "print(db.execute('PRAGMA journal_mode').fetchone()[0])"), "delete\n");
}

TEST(VoiceDatabase, TokensAndTheUdpRecord)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("zuzodu.sqlite"));
    // A second digest that gets no row in either table, to show what the store answers for an
    // unknown server.
    const QByteArray other = QByteArray::fromHex("ffeeddccbbaa99887766554433221100ffeeddcc");
    {
        Database db(QStringLiteral("ServerLink"), {dir.path()});
        // Another process writes while the store is open, which works only if the store holds no
        // lock between its calls. The last row belongs to a different digest and must not turn up
        // below.
        python(file, "d=bytes.fromhex('" + kDigest.toHex().toStdString() +
                         "')\nfor t in ('one', \"it's two\", 'drei'):\n"
                         "    db.execute('INSERT INTO tokens (digest, token) VALUES (?, ?)', (d, t))\n"
                         "db.execute('INSERT INTO tokens (digest, token) VALUES (?, ?)', (bytes(20), 'other'))");
        // The order of insertion is kept, and the apostrophe comes through unchanged.
        EXPECT_EQ(db.getTokens(kDigest), (QStringList{"one", "it's two", "drei"}));
        EXPECT_TRUE(db.getTokens(other).isEmpty());
        // No row means that UDP works: the table lists failures only.
        EXPECT_TRUE(db.isUdpOk(kDigest));
        db.setUdpOk(kDigest, false);
        // Repeated on purpose: the count of one below shows that the second call adds no duplicate
        // row.
        db.setUdpOk(kDigest, false);
        EXPECT_FALSE(db.isUdpOk(kDigest));
        EXPECT_TRUE(db.isUdpOk(other));
        // The type matters because SQLite never treats a text and a blob as equal, so a digest
        // stored as text would not be found by a blob lookup. hex() gives capitals, hence
        // toUpper().
        EXPECT_EQ(python(file, "print(db.execute('SELECT COUNT(*), hex(digest), typeof(digest) FROM udp').fetchone())"),
                  "(1, '" + kDigest.toHex().toUpper().toStdString() + "', 'blob')\n");
        db.setUdpOk(kDigest, true);
        EXPECT_TRUE(db.isUdpOk(kDigest));
        // Success deletes the row instead of marking it, so the table is empty again.
        EXPECT_EQ(python(file, "print(db.execute('SELECT COUNT(*) FROM udp').fetchone()[0])"), "0\n");
    }
}

TEST(VoiceDatabase, TwoLiveStoresKeepWorking)
{
    QTemporaryDir dir;
    // Held by pointer so that it can be closed while the second store lives on. The list type is
    // spelled out because make_unique can't deduce it from braces.
    auto first = std::make_unique<Database>(QStringLiteral("ServerLink"), QStringList{dir.path()});
    Database second(QStringLiteral("ServerLink"), {dir.path()});
    first->setUdpOk(kDigest, false);
    // The second store reads what the first one wrote, although it was opened before that write.
    EXPECT_FALSE(second.isUdpOk(kDigest));
    first.reset();
    // The older one's close leaves the newer one's store open.
    second.setUdpOk(kDigest, true);
    EXPECT_TRUE(second.isUdpOk(kDigest));
    takeWarnings();
    // Reading alone could pass on old data, so the record is changed once more after the close and
    // the warnings are searched for failed queries.
    second.setUdpOk(kDigest, false);
    EXPECT_FALSE(second.isUdpOk(kDigest));
    EXPECT_FALSE(anyWarning(takeWarnings(), QStringLiteral("SQL Query failed")));
}

TEST(VoiceDatabase, NoUsableFolderGivesAStoreInMemory)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    takeWarnings();
    // The parent of the wanted folder is a regular file, so it can't be created even by root, whom
    // permission bits would not stop.
    Database db(QStringLiteral("ServerLink"), {dir.filePath(QStringLiteral("file/sub"))});
    EXPECT_TRUE(db.inMemory());
    EXPECT_TRUE(anyWarning(takeWarnings(), QStringLiteral("No voice database could be opened or created")));
    // The store in memory has to answer like one on disk, so callers need no special case.
    db.setUdpOk(kDigest, false);
    EXPECT_FALSE(db.isUdpOk(kDigest));
}

TEST(VoiceDatabase, TheRecordedLocationServesTheNextStore)
{
    TempHome home;
    PublishedContext context;
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    {
        Database db(QStringLiteral("ServerLink"), {dir.path()});
        // Opening the store records its path in the settings, and the next store reads it from
        // there.
        EXPECT_EQ(context->settings.databaseLocation.get(), dir.filePath(QStringLiteral("zuzodu.sqlite")));
        db.setUdpOk(kDigest, false);
    }
    {
        // The list names a different folder, so getting the first file back shows that the
        // recorded path goes before the folders.
        Database db(QStringLiteral("ServerLink"), {elsewhere.path()});
        EXPECT_EQ(db.fileName(), dir.filePath(QStringLiteral("zuzodu.sqlite")));
        // The row written by the previous store is found, so this is the same data and not just
        // the same name.
        EXPECT_FALSE(db.isUdpOk(kDigest));
    }
    // A recorded file that turned bad is left alone; the rule finds another.
    QFile bad(dir.filePath(QStringLiteral("zuzodu.sqlite")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write(QByteArray(512, 'z'));
    bad.close();
    {
        Database db(QStringLiteral("ServerLink"), {elsewhere.path()});
        EXPECT_EQ(db.fileName(), elsewhere.filePath(QStringLiteral("zuzodu.sqlite")));
        // The fallback also replaces the recorded path, so later stores go straight to the new
        // file.
        EXPECT_EQ(context->settings.databaseLocation.get(), elsewhere.filePath(QStringLiteral("zuzodu.sqlite")));
    }
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), QByteArray(512, 'z'));
}

// The child half of the read-only test: runs as an unprivileged user on the parent's file.
TEST(VoiceDatabase, ReadOnlyChild)
{
    // The variable is set only by the parent test, so an ordinary run of the suite skips this one.
    const QString folder = qEnvironmentVariable("VY7_ZUZODU_READONLY_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ReadOnlyFileReadsOn";
    takeWarnings();
    Database db(QStringLiteral("ServerLink"), {folder});
    // The results go to standard output as tagged lines, which the parent reads through a pipe and
    // searches.
    printf("TOKENS %s\n", qPrintable(db.getTokens(kDigest).join(',')));
    // This write is expected to fail. The record then keeps its default, and the next line prints
    // 1.
    db.setUdpOk(kDigest, false);
    printf("UDPOK %d\n", int(db.isUdpOk(kDigest)));
    for (const QString& w : takeWarnings())
        printf("WARN %s\n", qPrintable(w));
    // Standard output is block-buffered when it is a pipe, so the lines are pushed out here and
    // don't wait for the process to end.
    fflush(stdout);
}

TEST(VoiceDatabase, ReadOnlyFileReadsOn)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to start an unprivileged child";
    QTemporaryDir dir;
    // QTemporaryDir gives its owner alone access. 0755 lets the child enter and read but not
    // create files, so it can't make a new store here either.
    chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString file = dir.filePath(QStringLiteral("zuzodu.sqlite"));
    { Database made(QStringLiteral("ServerLink"), {dir.path()}); }
    python(file, "db.execute('INSERT INTO tokens (digest, token) VALUES (?, ?)', (bytes.fromhex('" +
                     kDigest.toHex().toStdString() + "'), 'kept'))");
    // The store's own files give no rights to others, so the child needs this to read the file;
    // writing stays with the owner.
    chmod(QFile::encodeName(file).constData(), 0644);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Everything the child prints, the test framework's report included, now goes into the
        // pipe.
        dup2(out[1], 1);
        close(out[0]);
        // The group has to go first: once the user id is given up, the process may no longer
        // change its group. The distinct exit codes 3, 4 and 5 tell the parent which step failed,
        // and _exit skips the cleanup that belongs to the parent.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        setenv("VY7_ZUZODU_READONLY_DIR", QFile::encodeName(dir.path()).constData(), 1);
        setenv("HOME", "/tmp", 1);
        char self[4096] = {};
        // readlink adds no terminator, so the buffer starts zeroed and its last byte is held back.
        if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
            _exit(4);
        // Runs this same test program again with just the child's test. execl returns only if it
        // failed, so the next line is reached in that case alone.
        execl(self, self, "--gtest_filter=VoiceDatabase.ReadOnlyChild", static_cast<char*>(nullptr));
        _exit(5);
    }
    // While the parent keeps its own copy of the write end open, read() would never report the end
    // of the child's output.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reading comes before waiting: a child that filled the pipe would block, and waitpid would
    // then never return.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 0) << text;
    EXPECT_NE(text.find("TOKENS kept\n"), std::string::npos) << text;
    // The failed write left no row, so UDP still counts as working.
    EXPECT_NE(text.find("UDPOK 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("WARN Database: Database is read-only"), std::string::npos) << text;
    // The statement is logged with its placeholder and not with the value bound to it.
    EXPECT_NE(text.find("WARN SQL Query failed REPLACE INTO `udp` (`digest`) VALUES (?)"), std::string::npos) << text;
    // The bound value never shows.
    EXPECT_EQ(text.find(kDigest.toHex().toStdString()), std::string::npos) << text;
}

} // namespace
} // namespace zuzodu::test
