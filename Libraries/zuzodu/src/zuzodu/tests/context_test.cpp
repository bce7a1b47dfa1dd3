// The process context: data folder and INI search, process set-up, deferred initialisers,
// output back-end choice and the server-certificate check.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"
#include "zuzodu/src/zuzodu/zuzodu_registrar.h"
#include "zuzodu_fixture.h"

namespace zuzodu {
namespace {

// Checks how a VoiceClientContext picks its data folder and INI file, what initVoiceProcess sets
// up, in which order start-up hooks run, how an output back end is chosen and what the system
// certificate check returns. Much of this is process-wide state: environment variables, the
// current directory, the published context and the lists of hooks and registrars. Scoped objects
// therefore carry the changes, and their order of construction and destruction matters. The
// read-only INI case needs an unprivileged process, so one test starts this program again with a
// filter and judges its output.
constexpr QFile::Permissions kUserOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                         QFile::WriteUser | QFile::ExeUser;

// Compares for equality, so a bit for group or others fails just as a missing owner bit does. Qt
// reports the owner's bits and the current user's bits separately, so mode 0700 on a folder the
// test user owns sets both groups.
void expectPrivateFolder(const QString& path)
{
    QFileInfo info(path);
    EXPECT_TRUE(info.isDir()) << path.toStdString();
    EXPECT_EQ(info.permissions(), kUserOnly) << path.toStdString();
}

TEST(VoiceContextFolders, WithoutAnIniTheDataFolderIsTheRoamingFolderPlusZuzodu)
{
    test::TempHome home;
    const QString roaming = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Stops the test if the temporary home did not take effect, before any folder is created in a
    // real one.
    ASSERT_TRUE(roaming.startsWith(home.path())) << roaming.toStdString();

    QString fallback;
    const QStringList candidates = VoiceClientContext::iniCandidates(&fallback);
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0], QCoreApplication::applicationDirPath());
    EXPECT_EQ(candidates[1], QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    // On Linux the local and roaming locations are the same path, so the "/Zuzodu" suffix is what
    // tells the last two candidates apart.
    EXPECT_EQ(candidates[2], roaming + "/Zuzodu");
    EXPECT_EQ(fallback, roaming + "/Zuzodu");

    test::PublishedContext context;
    EXPECT_EQ(context->basePath().absolutePath(), roaming + "/Zuzodu");
    initVoiceProcess();
    // The empty entry checks the data folder itself along with its four subfolders.
    for (const char* folder : {"", "/Plugins", "/Overlay", "/Themes", "/Snapshots"})
        expectPrivateFolder(roaming + "/Zuzodu" + folder);
    // The default settings object, not a file in the data folder.
    EXPECT_FALSE(context->iniSettings->fileName().startsWith(roaming + "/Zuzodu"));
}

TEST(VoiceContextFolders, WithoutARoamingFolderTheCurrentDirectory)
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    {
        test::ScopedEnv home("HOME", nullptr);
        test::ScopedEnv data("XDG_DATA_HOME", nullptr);
        // Starts non-empty so that the check below proves the call cleared it and did not merely
        // leave it alone.
        QString fallback = "x";
        const QStringList candidates = VoiceClientContext::iniCandidates(&fallback);
        EXPECT_EQ(candidates.size(), 2);
        EXPECT_TRUE(fallback.isEmpty());
        test::PublishedContext context;
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link, which the current directory would show resolved.
        EXPECT_EQ(context->basePath().canonicalPath(), QDir(work.path()).canonicalPath());
        initVoiceProcess();
    }
    // Leaves the folder before work is destroyed and deletes it. By now the inner block has torn
    // down the context and restored the environment.
    QDir::setCurrent(previous);
    for (const char* folder : {"Plugins", "Overlay", "Themes", "Snapshots"})
        expectPrivateFolder(work.path() + "/" + folder);
}

TEST(VoiceContextFolders, AGivenConfigPathIsTheIniAndTheDataFolderStaysCurrent)
{
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    {
        test::TempHome home;
        VoiceClientContext context(work.path() + "/given.ini");
        EXPECT_EQ(context.iniSettings->fileName(), work.path() + "/given.ini");
        // A config path moves the INI file but not the data folder, which remains the current
        // directory even though a home is available.
        EXPECT_EQ(context.basePath().canonicalPath(), QDir(work.path()).canonicalPath());
    }
    QDir::setCurrent(previous);
}

TEST(VoiceContextFolders, MissingParentsAreMadeUserOnly)
{
    QTemporaryDir work;
    ASSERT_TRUE(VoiceClientContext::makePrivatePath(work.path() + "/a/b/c"));
    // The first missing parent is checked as well as the leaf: a plain recursive mkdir would give
    // the parents the umask's mode.
    expectPrivateFolder(work.path() + "/a");
    expectPrivateFolder(work.path() + "/a/b/c");
    QFile blocker(work.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A path component that is a regular file can't be descended into, so creation must report
    // failure.
    EXPECT_FALSE(VoiceClientContext::makePrivatePath(work.path() + "/file/sub"));
}

// Runs in a child made unprivileged (modes don't stop root): a read-only INI in the local data
// folder loses to a writable one in the roaming folder's "Zuzodu".
TEST(VoiceContextChild, ReadOnlyIniLosesToTheNextWritableOne)
{
    // In an ordinary run the variable is absent and this test skips; the parent test below sets it
    // for the child process.
    if (!qEnvironmentVariableIsSet("ZUZODU_CHILD_HOME"))
        GTEST_SKIP() << "runs in the child of ReadOnlyIniInAChild";
    // The test program sets its own folders before main: the child's home is set again here.
    const QByteArray childHome = qgetenv("ZUZODU_CHILD_HOME");
    test::ScopedEnv home("HOME", childHome.constData());
    test::ScopedEnv data("XDG_DATA_HOME", (childHome + "/.local/share").constData());
    test::ScopedEnv config("XDG_CONFIG_HOME", (childHome + "/.config").constData());
    const QString local = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString roaming = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Zuzodu";
    ASSERT_TRUE(QDir().mkpath(local));
    ASSERT_TRUE(QDir().mkpath(roaming));
    QFile readOnly(local + "/zuzodu.ini");
    ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
    readOnly.write("[a]\nb=1\n");
    readOnly.close();
    ASSERT_TRUE(readOnly.setPermissions(QFile::ReadOwner | QFile::ReadUser));
    // A precondition, not a result: with root's rights the file would count as writable and the
    // rest would test nothing.
    ASSERT_FALSE(QFileInfo(local + "/zuzodu.ini").isWritable()) << "the child must not be privileged";
    QFile writable(roaming + "/zuzodu.ini");
    ASSERT_TRUE(writable.open(QIODevice::WriteOnly));
    writable.close();

    // The local folder comes first in the list and does hold an INI, so choosing the roaming one
    // shows that existence alone is not enough.
    EXPECT_EQ(VoiceClientContext::findIniFolder({local, roaming}), roaming);
    VoiceClientContext context;
    EXPECT_EQ(context.basePath().absolutePath(), roaming);
    EXPECT_EQ(context.iniSettings->fileName(), roaming + "/zuzodu.ini");
    EXPECT_EQ(context.iniSettings->format(), QSettings::IniFormat);

    ASSERT_TRUE(writable.remove());
    // With the writable file gone, only the read-only INI remains. The search returns an empty
    // path and does not settle for it.
    EXPECT_TRUE(VoiceClientContext::findIniFolder({local, roaming}).isEmpty());
}

TEST(VoiceContextFolders, ReadOnlyIniInAChild)
{
    QTemporaryDir dir;
    const QString home = dir.path();
    QStringList command;
    if (geteuid() == 0) {
        // The temporary folder is private to its owner, so it is given to the child's user id;
        // otherwise the child could neither enter it nor write there.
        ASSERT_EQ(chown(home.toLocal8Bit().constData(), 65534, 65534), 0);
        // The closing "--" ends setpriv's own options, so the gtest filter added next reaches the
        // test program.
        command << "setpriv" << "--reuid=65534" << "--regid=65534" << "--clear-groups" << "--";
    }
    command << QCoreApplication::applicationFilePath() << "--gtest_filter=VoiceContextChild.ReadOnlyIniLosesToTheNextWritableOne";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZUZODU_CHILD_HOME", home);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(home);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // takeFirst() removes the program name from the list. start() takes the list by reference, so
    // it sees the shortened list whichever argument is evaluated first.
    child.start(command.takeFirst(), command);
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough, since gtest also returns it when the test was skipped or
    // the filter matched nothing. Neither case prints one passed test.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

TEST(VoiceProcessSetUp, FlagsFlushToZeroAndTheMessageOutputEmitter)
{
    test::TempHome home;
    test::PublishedContext context;
    auto relay = std::make_shared<LogRelay>();
    context->logEmitter = relay;
    // The control register belongs to this thread and outlasts the test, so it is saved here and
    // put back below.
    const unsigned before = _mm_getcsr();
    initVoiceProcess();
    // 0x8000 flushes denormal results to zero and 0x0040 treats denormal inputs as zero; both bits
    // must be set.
    EXPECT_EQ(_mm_getcsr() & 0x8040u, 0x8040u);
    EXPECT_TRUE(isWindows7OrLater);
    EXPECT_TRUE(windows7OrLater);
    EXPECT_TRUE(isVistaSp1OrLater);
    EXPECT_EQ(LogRelay::messageOutput(), relay);
    // A denormal product is flushed.
    volatile float tiny = 1e-30f;
    volatile float product = tiny * 1e-10f;
    EXPECT_EQ(product, 0.0f);
    _mm_setcsr(before);
    context->logEmitter = nullptr;
    EXPECT_EQ(LogRelay::messageOutput(), relay) << "the process-wide reference stays";
    // The reference is held for the whole process, so it is cleared by hand to keep this relay
    // from receiving later tests' messages.
    LogRelay::setMessageOutput(nullptr);
}

// Its base registers it on construction and takes it out on destruction, so a hook takes part in
// the walks while it is in scope. It writes to a borrowed log, which must outlive it; the tests
// declare the log first.
struct Hook : StartupHook {
    Hook(int32_t priority, const char* name, std::vector<std::string>* log) : StartupHook(priority), name(name), log(log) {}
    void initialize() override { log->push_back(std::string("init ") + name); }
    void destroy() override { log->push_back(std::string("destroy ") + name); }
    std::string name;
    std::vector<std::string>* log;
};

TEST(VoiceStartupHooks, PriorityThenNewestFirstAndTheRegistryOutlivesDestroyers)
{
    std::vector<std::string> log;
    Hook a(0, "A", &log);
    Hook b(0, "B", &log);
    Hook late(5, "late", &log);
    Hook c(0, "C", &log);
    Hook early(-1, "early", &log);
    StartupHook::runInitializers();
    // Lower priorities run first: -1, then the three at 0 from newest to oldest (C, B, A), then 5.
    EXPECT_EQ(log, (std::vector<std::string>{"init early", "init C", "init B", "init A", "init late"}));
    log.clear();
    StartupHook::runDestroyers();
    // Destroyers follow the same order as the initialisers, not the reverse.
    EXPECT_EQ(log, (std::vector<std::string>{"destroy early", "destroy C", "destroy B", "destroy A", "destroy late"}));
    log.clear();
    // A voice client made again initialises again.
    StartupHook::runInitializers();
    // All five hooks answer again, so running the destroyers did not unregister them.
    EXPECT_EQ(log.size(), 5u);
    EXPECT_EQ(log.front(), "init early");
}

// Adds to the registry while it is being walked. The made check limits this to one new hook, so
// later walks see a stable set.
struct RegisteringHook : StartupHook {
    RegisteringHook(std::vector<std::string>* log) : StartupHook(0), log(log) {}
    void initialize() override
    {
        log->push_back("init registering");
        if (!made)
            made = std::make_unique<Hook>(-5, "made during the walk", log);
    }
    std::vector<std::string>* log;
    std::unique_ptr<Hook> made;
};

TEST(VoiceStartupHooks, AHookRegisteredDuringTheWalkWaitsForTheNext)
{
    std::vector<std::string> log;
    RegisteringHook hook(&log);
    StartupHook::runInitializers();
    // The new hook's priority of -5 would put it ahead of this one, yet it must not run until the
    // next walk, where it comes first.
    EXPECT_EQ(log, std::vector<std::string>{"init registering"});
    log.clear();
    StartupHook::runInitializers();
    EXPECT_EQ(log, (std::vector<std::string>{"init made during the walk", "init registering"}));
    log.clear();
    { Hook gone(0, "gone", &log); }
    StartupHook::runInitializers();
    EXPECT_EQ(log.size(), 2u) << "a destroyed hook left the registry";
}

// Carries the name of the registrar that made it, which lets a test tell which back end was
// picked. The downcast to it is valid because the engines come from a TestRegistrar.
class NamedEngine : public PlaybackEngine {
public:
    explicit NamedEngine(QString name) : name(std::move(name)) {}
    QString name;
};

class TestRegistrar : public PlaybackRegistrar {
public:
    TestRegistrar(const char* name, int32_t priority) : PlaybackRegistrar(QString::fromLatin1(name), priority) {}
    std::shared_ptr<PlaybackEngine> create() override { return std::make_shared<NamedEngine>(name()); }
};

TEST(VoiceOutputBackEnd, CreateBackendFallsBackAndWritesOnlyARegisteredChoice)
{
    struct Row {
        const char* choice;
        const char* setting;
        const char* engine;       // "" for none
        const char* settingAfter;
    };
    // The choice is tried first, then the stored setting, then the highest priority. For "Jack"
    // with no setting, Null and Pulse tie at 10 and beat Alsa at 5, and Null sorts before Pulse.
    // Only a registered choice is written back, so the unknown setting "Gone" survives although
    // Null is used.
    const Row rows[] = {
        {"Pulse", "", "Pulse", "Pulse"},   // a registered choice is taken and stored
        {"Pulse", "Alsa", "Pulse", "Pulse"},
        {"Jack", "Alsa", "Alsa", "Alsa"},  // an unregistered one falls back to the setting
        {"Jack", "", "Null", ""},          // then the highest priority, equal ones by name
        {"", "", "Null", ""},
        {"", "Gone", "Null", "Gone"},
        {"", "Alsa", "Alsa", "Alsa"},
    };
    test::TempHome home;
    // Asked before a context is published, and so before there is a setting to consult.
    EXPECT_EQ(PlaybackRegistrar::createBackend("Pulse"), nullptr) << "no context";
    test::PublishedContext context;
    TestRegistrar alsa("Alsa", 5);
    TestRegistrar pulse("Pulse", 10);
    TestRegistrar null("Null", 10);
    for (const Row& r : rows) {
        // Set afresh for each row, so a choice stored by one row does not leak into the next.
        context->settings.audioOutputSystem = QString::fromLatin1(r.setting);
        std::shared_ptr<PlaybackEngine> engine = PlaybackRegistrar::createBackend(QString::fromLatin1(r.choice));
        ASSERT_NE(engine, nullptr) << r.choice;
        EXPECT_EQ(static_cast<NamedEngine*>(engine.get())->name, QString::fromLatin1(r.engine)) << r.choice << "/" << r.setting;
        // Names the back end actually in use, which can differ from the stored setting, as in the
        // "Gone" row.
        EXPECT_EQ(PlaybackRegistrar::current(), QString::fromLatin1(r.engine));
        EXPECT_EQ(context->settings.audioOutputSystem.get(), QString::fromLatin1(r.settingAfter)) << r.choice << "/" << r.setting;
    }
    EXPECT_TRUE(alsa.supportsOutputDelay());
    EXPECT_FALSE(alsa.supportsAttenuation());
    EXPECT_FALSE(alsa.supportsExclusive());
}

TEST(VoiceOutputBackEnd, AReplacedRegistrarLeavingKeepsItsSuccessor)
{
    test::TempHome home;
    test::PublishedContext context;
    auto old = std::make_unique<TestRegistrar>("Same", 1);
    TestRegistrar successor("Same", 2);
    // The older registrar goes after the newer one took over its name. It may remove only its own
    // entry; removal by name alone would take the successor along and leave no engine.
    old.reset();
    std::shared_ptr<PlaybackEngine> engine = PlaybackRegistrar::createBackend("Same");
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(context->settings.audioOutputSystem.get(), QStringLiteral("Same"));
}

TEST(VoiceOutputBackEnd, NoRegistrarNoEngine)
{
    test::TempHome home;
    test::PublishedContext context;
    {
        TestRegistrar only("Only", 1);
        // An empty choice with no setting still finds the single registrar; once the block ends it
        // has unregistered, and both calls below return null.
        EXPECT_NE(PlaybackRegistrar::createBackend(""), nullptr);
    }
    EXPECT_EQ(PlaybackRegistrar::createBackend(""), nullptr);
    EXPECT_EQ(PlaybackRegistrar::createBackend("Only"), nullptr);
}

// Certificates made by the openssl command line in a temporary folder.
class ServerCertificates : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Runs in the temporary folder, so the arguments can be bare file names. A failed ASSERT
    // returns from this helper alone, and the calling test goes on.
    void openssl(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("openssl", args);
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << QString::fromLocal8Bit(p.readAll()).toStdString();
    }
    void write(const QString& name, const QByteArray& text)
    {
        // The file is closed when f goes out of scope, so the text is on disk before the next
        // openssl command reads it.
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read(const QString& name)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // A certificate signed by the test CA, as DER, with the given extended key usage.
    QByteArray issue(const QString& name, const char* usage)
    {
        // Three steps: create a key and signing request, write the extensions to a file, then sign
        // with the test CA. The extensions are given at signing because that step takes them from
        // -extfile.
        const QStringList key{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        openssl(QStringList{"req"} + key + QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name});
        write(name + ".ext", QByteArray("basicConstraints=CA:FALSE\nextendedKeyUsage=") + usage + "\nsubjectAltName=DNS:" +
                                 name.toLatin1() + "\n");
        openssl({"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
                 "-extfile", name + ".ext", "-outform", "DER", "-out", name + ".der"});
        return read(name + ".der");
    }
    void SetUp() override
    {
        // Runs before each test, so every one has its own CA. The certificate is marked as a CA
        // with the right to sign, without which a chain through it would be refused.
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
                 "-out", "ca.pem", "-days", "2", "-subj", "/CN=Voice Test CA", "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
        // An empty folder to point SSL_CERT_DIR at, so certificates installed on the machine can't
        // affect the result.
        QDir(dir.path()).mkdir("nocerts");
    }
};

TEST_F(ServerCertificates, JunkIsNotACertificate)
{
    const QByteArray server = issue("voice.test", "serverAuth");
    EXPECT_EQ(verifyServerCertificateWithSystem(QByteArray()), 0xFFFFFFFFu);
    EXPECT_EQ(verifyServerCertificateWithSystem("not a certificate"), 0xFFFFFFFFu);
    // Half a certificate and one with an extra byte both fail, so the input must be exactly one
    // complete DER structure. 0xFFFFFFFF marks input that could not be read as one.
    EXPECT_EQ(verifyServerCertificateWithSystem(server.left(server.size() / 2)), 0xFFFFFFFFu);
    EXPECT_EQ(verifyServerCertificateWithSystem(server + QByteArray(1, '\0')), 0xFFFFFFFFu) << "trailing bytes";
    EXPECT_EQ(verifyServerCertificateWithSystem(read("ca.pem")), 0xFFFFFFFFu) << "PEM is not DER";
}

TEST_F(ServerCertificates, TrustedOnlyWithTheCaInTheStoreAndForServers)
{
    const QByteArray server = issue("voice.test", "serverAuth");
    const QByteArray client = issue("player.test", "clientAuth");
    {
        // none.pem is never created and the folder is empty, so the store holds no root and the CA
        // is unknown.
        test::ScopedEnv file("SSL_CERT_FILE", dir.filePath("none.pem").toLocal8Bit().constData());
        test::ScopedEnv certs("SSL_CERT_DIR", dir.filePath("nocerts").toLocal8Bit().constData());
        const uint32_t untrusted = verifyServerCertificateWithSystem(server);
        EXPECT_NE(untrusted, 0u);
        EXPECT_NE(untrusted, 0xFFFFFFFFu) << "a chain was built, just not to a trusted root";
    }
    {
        test::ScopedEnv file("SSL_CERT_FILE", dir.filePath("ca.pem").toLocal8Bit().constData());
        test::ScopedEnv certs("SSL_CERT_DIR", dir.filePath("nocerts").toLocal8Bit().constData());
        // The same certificate as above now gives 0, with the CA file as the sole difference, so
        // the check has to pick up the environment at each call.
        EXPECT_EQ(verifyServerCertificateWithSystem(server), 0u);
        const uint32_t clientOnly = verifyServerCertificateWithSystem(client);
        // This one is signed by the same CA, so its chain is fine; it is turned down for allowing
        // client authentication only. The code differs from the one for unreadable input.
        EXPECT_NE(clientOnly, 0u);
        EXPECT_NE(clientOnly, 0xFFFFFFFFu);
    }
}

} // namespace
} // namespace zuzodu

TEST(VoiceContext, AContextTornDownWithItsCodecFreesIt)
{
    // The leak checker at exit shows a codec the context dropped.
    auto context = std::make_unique<zuzodu::VoiceClientContext>();
    // The context takes over this raw pointer and frees it when it is destroyed, so deleting it
    // here as well would free it twice.
    context->opusCodec = new zuzodu::OpusCodec();
    context.reset();
}
