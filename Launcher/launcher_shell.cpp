#include "launcher.h"

#include "nurl/dms.h"
#include "platform/plat_shell.h"

#include <QLocale>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

const char launcherVersionText[] = WENDROP_VERSION;

// The program's version note, read back by the file-version reader: owner "VY7", type 1,
// language 0x0409, code page 0x04B0, the FileVersion text.
#define WENDROP_NOTE_TEXT(x) #x
#define WENDROP_NOTE_STRING(x) WENDROP_NOTE_TEXT(x)
asm(".pushsection .note.vy7.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 4\n"
    ".long 2f - 1f\n"
    ".long 1\n"
    ".asciz \"VY7\"\n"
    "1: .short 0x0409\n"
    ".short 0x04B0\n"
    ".asciz " WENDROP_NOTE_STRING(WENDROP_VERSION) "\n"
    "2: .balign 4\n"
    ".popsection\n");
const char launcherMakerDomain[] = ".quillon.example";
std::string currentWebSuffix = launcherMakerDomain;
std::atomic<int> launcherState{0};
std::atomic<uint8_t> launcherFlags{patchIdle};

int launcherLanguageFromName(std::string_view englishName)
{
    static const char* const kNames[] = {"Italian", "French", "German", "Spanish", "Chinese", "Russian"};
    for (int i = 0; i < 6; ++i)
        if (englishName == kNames[i])
            return i + 1;
    return 0;
}

int launcherUserLanguage()
{
    const QString name = QLocale::languageToString(QLocale().language()).left(85);
    return launcherLanguageFromName(name.toStdString());
}

bool launcherClaimSingleInstance()
{
    namespace fs = std::filesystem;
    std::string folder;
    if (const char* run = getenv("XDG_RUNTIME_DIR"); run && *run) {
        folder = run;
    } else if (const char* state = getenv("XDG_STATE_HOME"); state && *state) {
        folder = state;
    } else if (const char* home = getenv("HOME"); home && *home) {
        folder = std::string(home) + "/.local/state";
    } else {
        return true; // nowhere to keep the lock: don't stop the user
    }
    std::error_code ec;
    if (fs::create_directories(folder, ec)) // a folder of the user's own, as the runtime folder is
        fs::permissions(folder, fs::perms::owner_all, ec);
    const std::string path = folder + "/wendrop-single-instance";
    // Kept open for the life of the process; the lock goes with it. A forked child shares the
    // parent's open file, not its claim.
    static int fd = -1;
    static pid_t owner = 0;
    if (fd >= 0 && owner == getpid())
        return true;
    int f = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (f < 0)
        return true;
    if (flock(f, LOCK_EX | LOCK_NB) != 0) {
        close(f);
        return false;
    }
    fd = f;
    owner = getpid();
    return true;
}

std::string launcherWebBase() { return "https://www" + currentWebSuffix; }

bool OpenInBrowser(const char* target)
{
    std::string_view t(target ? target : "");
    std::string address;
    if (!t.empty() && t[0] == '@') {
        address = launcherWebBase() + "/" + std::string(t.substr(1));
    } else {
        // Servers name these pages: only web addresses, never files, programs or other schemes.
        const bool web = strncasecmp(target ? target : "", "https://", 8) == 0 ||
                         strncasecmp(target ? target : "", "http://", 7) == 0;
        if (!web) {
            dmsLog(__FILE__, __LINE__, DMS_WARNING, "Refused to open '%.*s': not a web address", int(t.size()), t.data());
            return false;
        }
        address = std::string(t);
    }
    for (unsigned char c : address)
        if (c < 0x20 || c == 0x7F || c == ' ') {
            dmsLog(__FILE__, __LINE__, DMS_WARNING, "Refused to open '%s': not a web address", address.c_str());
            return false;
        }
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Opening %s", address.c_str());
    return platShellOpen(address);
}
