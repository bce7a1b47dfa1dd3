/*
 * Builds the shared client context and hands it out through one atomic pointer. The constructor
 * settles on a settings store and a data folder: a given path wins, then the first writable INI
 * among the candidates, then Qt's default store with a fallback folder. It then adds the
 * subfolders, whichever way was taken.
 */
#include "zuzodu/src/zuzodu/zuzodu_context.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <filesystem>

#include "zuzodu/src/zuzodu/zuzodu_capture.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_log.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_playback.h"

namespace zuzodu {

namespace {
std::atomic<VoiceClientContext*> g_context{nullptr};

// The roaming data folder lives in the user's data home: none when neither an absolute
// XDG_DATA_HOME nor an absolute HOME says where that is.
QString roamingFolder()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    const QString home = qEnvironmentVariable("HOME");
    if (!QDir::isAbsolutePath(dataHome) && !QDir::isAbsolutePath(home))
        return QString();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}
} // namespace

// The acquire load pairs with the release store in publish, so a thread that sees the pointer also
// sees the context as built before it was published.
VoiceClientContext* VoiceClientContext::get() { return g_context.load(std::memory_order_acquire); }

void VoiceClientContext::publish(VoiceClientContext* context) { g_context.store(context, std::memory_order_release); }

QStringList VoiceClientContext::iniCandidates(QString* fallback)
{
    QStringList candidates;
    candidates << QCoreApplication::applicationDirPath();
    candidates << QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QString roaming = roamingFolder();
    QString zuzodu;
    if (!roaming.isEmpty()) {
        zuzodu = QDir::fromNativeSeparators(roaming) + QStringLiteral("/Zuzodu");
        candidates << zuzodu;
    }
    // Written even without a roaming folder, in which case the caller gets an empty string.
    if (fallback)
        *fallback = zuzodu;
    return candidates;
}

QString VoiceClientContext::findIniFolder(const QStringList& candidates)
{
    for (const QString& folder : candidates) {
        if (folder.isEmpty())
            continue;
        const QFileInfo ini(QStringLiteral("%1/zuzodu.ini").arg(folder));
        // A read-only INI is passed over, so a writable one in a later folder wins over it.
        if (ini.exists() && ini.isFile() && ini.isWritable())
            return folder;
    }
    return QString();
}

bool VoiceClientContext::makePrivatePath(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path target = fs::absolute(fs::path(path.toStdString()), error);
    if (error)
        return false;
    // Grows the path one part at a time: for /a/b/c with /a present, it creates /a/b and then
    // /a/b/c. Folders that already exist keep their permissions.
    fs::path walked;
    for (const fs::path& part : target) {
        walked /= part;
        if (fs::exists(walked, error))
            continue;
        // create_directory also returns false when something else made the folder since the check
        // above, so only a path that still isn't a directory counts as failure.
        if (!fs::create_directory(walked, error) && !fs::is_directory(walked))
            return false;
        fs::permissions(walked, fs::perms::owner_all, fs::perm_options::replace, error);
    }
    return fs::is_directory(target, error);
}

// With configPath given, no search runs and the data folder stays the current directory.
VoiceClientContext::VoiceClientContext(const QString& configPath) : basePath_(QDir::currentPath())
{
    QString fallback;
    if (!configPath.isEmpty()) {
        iniSettings = std::make_unique<QSettings>(configPath, QSettings::IniFormat);
    } else if (QCoreApplication::instance()) {
        const QString folder = findIniFolder(iniCandidates(&fallback));
        if (!folder.isEmpty()) {
            basePath_ = QDir(folder);
            iniSettings = std::make_unique<QSettings>(QStringLiteral("%1/zuzodu.ini").arg(folder), QSettings::IniFormat);
        }
    }
    // Reached when no INI was found or no application object exists. The search alone fills
    // fallback, so without it the current directory stays; the home directory is the last resort
    // if the folder can't be made.
    if (!iniSettings) {
        iniSettings = std::make_unique<QSettings>();
        if (!fallback.isEmpty())
            basePath_ = QDir(fallback);
        if (!basePath_.exists())
            makePrivatePath(basePath_.absolutePath());
        if (!basePath_.exists())
            basePath_ = QDir::home();
    }
    for (const char* folder : {"Plugins", "Overlay", "Themes"}) {
        const QString path = basePath_.absoluteFilePath(QString::fromLatin1(folder));
        if (!QFileInfo::exists(path))
            makePrivatePath(path);
    }
    // Set before any value is read or written here, since the codec decides how non-ASCII text in
    // the INI is decoded.
    iniSettings->setIniCodec("UTF-8");
}

// The runtime's teardown takes the codec first; a context that outlives it (torn down at exit
// with the runtime still held) must not drop it.
VoiceClientContext::~VoiceClientContext() { delete opusCodec.exchange(nullptr); }

} // namespace zuzodu
