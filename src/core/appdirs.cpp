#include "core/appdirs.h"

#include "core/dbg_setting.h"
#include "nurl/dms.h"
#include "platform/plat_file.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_utf.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string appInstallDir;
std::string appDataDir;
std::string appDocsDir;
std::string appArchiveDir;
std::string appWorkDataDir;
std::string appUserDir;
std::string appScreenshotDir;
std::string appUserWorkDir;
int appCheckProgramFile = 1;

namespace {
const char kClientFolder[] = "MorvZoduve";
const char kBoxCaption[] = "MorvZoduve - File System.";

// `folder`: a folder of the user's that can't be written; the box names it rather than blaming
// the install.
[[noreturn]] void fatalExit(const char* code, const std::string& folder = {})
{
    std::string text = folder.empty() ? std::string("Please check your Client Install.")
                                      : "The folder " + folder + " can't be written.\n\nPlease check that it exists and that you may write to it.";
    text += std::string("\n\nShutting down.\n\n(") + code + ")";
    platMessageBox(kBoxCaption, text.c_str(), PLAT_MB_OK | PLAT_MB_ICONERROR);
    std::exit(0);
}

enum class Made { Ok, Missing, Failed };

// "Already exists" counts as made, as long as it is a folder.
Made makeDir(const std::string& path)
{
    std::error_code ec;
    if (fs::create_directory(path, ec) || (!ec && fs::is_directory(path, ec)))
        return Made::Ok;
    if (ec == std::errc::no_such_file_or_directory)
        return Made::Missing;
    return Made::Failed;
}

// An XDG base folder, created when missing; empty when neither the variable nor HOME is set.
std::string xdgFolder(const char* var, const char* underHome)
{
    std::string dir;
    if (const char* v = getenv(var); v && *v == '/')
        dir = v;
    else if (const char* home = getenv("HOME"); home && *home)
        dir = std::string(home) + "/" + underHome;
    else
        return {};
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}
} // namespace

std::string appGetCacheDir()
{
    std::string base = xdgFolder("XDG_CACHE_HOME", ".cache");
    if (base.empty())
        return {};
    std::string dir = base + "/" + kClientFolder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return fs::is_directory(dir, ec) ? dir : std::string();
}

std::string appGetDocumentsFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }

bool appGetProgramFolder(std::string& out)
{
    std::string exe = platExePath();
    size_t cut = exe.find_last_of("/\\");
    if (exe.empty() || cut == std::string::npos)
        return false;
    out = exe.substr(0, cut);
    if (out.empty())
        out = "/";
    return true;
}

std::string appGetCurrentFolder()
{
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

int appResolveClientDirs()
{
    std::string install;
    if (!appGetProgramFolder(install)) {
        dmsLog("", 0, 1, "&HFFFF - Could not find the install folder based on the exe files actual location.  Aborting.  This should NOT happen.");
        fatalExit("&HFFFF");
    }

    if (appCheckProgramFile == 1) {
        PlatFileStat st;
        if (!platFileStat((install + "/VY7").c_str(), &st) || !st.regular) {
            platMessageBox(kBoxCaption, "Unable to locate VY7.exe. Aborting.", PLAT_MB_OK | PLAT_MB_ICONERROR);
            dmsLog("", 0, 1, "&HFFFE - Unable to locate VY7.exe.  Aborting.");
            fatalExit("&HFFFE");
        }
    }

    std::string docs = appGetDocumentsFolder();
    if (docs.empty()) {
        dmsLog("", 0, 1, "&HFFFC - The system could not provide the location of the current users; My Documrnts folder.  Aborting.  This should NOT Happen.");
        fatalExit("&HFFFC");
    }
    std::string user = docs + "/" + kClientFolder;
    // Preferences and screenshots go here: a folder that exists but refuses writes is as unusable
    // as one that can't be made.
    if (makeDir(user) != Made::Ok || !platDirWritable(user.c_str())) {
        dmsLog("", 0, 1, "&HFFFD - Unable to create the MorvZoduve folder within the Users; My Documents folder.  Aborting.  This should NOT Happen.");
        dmsLog("", 0, 1, "User folder %s can't be written", user.c_str());
        fatalExit("&HFFFD", user);
    }

    std::string userWork = user + "/bin";
    if (makeDir(userWork) != Made::Ok) {
        dmsLog("", 0, 5, "Setting User Working path to User Documents path.");
        userWork = user;
    }

    // Logs must land somewhere writable: a machine folder that exists but refuses writes falls
    // back exactly as a missing one does.
    std::string workData;
    std::string common = xdgFolder("XDG_STATE_HOME", ".local/state");
    if (common.empty()) {
        dmsLog("", 0, 2, "&HFFF9 - Unable to create MorvZoduve directory within the; ProgramData directory.  This is a Protected System directory.");
        dmsLog("", 0, 5, "Fallback-1 - Setting Exe Working path to User Working path.");
        workData = userWork;
    } else {
        workData = common + "/" + kClientFolder;
        if (makeDir(workData) != Made::Ok || !platDirWritable(workData.c_str())) {
            dmsLog("", 0, 5, "Unable to create MorvZoduve directory within the; ProgramData directory.  This is a Protected System directory.");
            dmsLog("", 0, 5, "Fallback-1 - Setting Exe Working path to User Working path.");
            workData = userWork;
        }
    }

    std::string data = install + "/data";
    if (makeDir(data) != Made::Ok) {
        dmsLog("", 0, 5, "&HFFF7 - Unable to locate the \\\\Program * Files -> TVK -> MorvZoduve -> data directory.  Aborting.  This should NOT Happen.");
        fatalExit("&HFFF7");
    }

    std::string docsDir = install + "/docs";
    if (makeDir(docsDir) != Made::Ok) {
        dmsLog("", 0, 5, "Fallback - EXE Documents path set to User Documents path.");
        docsDir = user;
    }

    std::string archives = install + "/quilarc";
    const char* archiveSetting = getenv("VY7_ARCHIVE_DIR");
    if (archiveSetting && *archiveSetting)
        archives = archiveSetting;
    if (makeDir(archives) != Made::Ok) {
        if (archiveSetting && *archiveSetting)
            dbgSettingRefused("VY7_ARCHIVE_DIR", archiveSetting, "a folder of archives");
        dmsLog("", 0, 1, "&HFFF6 - Unable to locate: Program * Files -> TVK -> MorvZoduve -> quilarc directory.  Aborting.  This should NOT Happen.");
        fatalExit("&HFFF6");
    }

    if (makeDir(user + "/cfml") != Made::Ok)
        dmsLog("", 0, 5, "User CFML path setup - Failed.");

    std::string shots = user + "/screenshots";
    if (makeDir(shots) != Made::Ok) {
        dmsLog("", 0, 5, "Fallback - User Screenshot path set to User Documents path.");
        shots = user;
    }

    appInstallDir = install;
    appDataDir = data;
    appDocsDir = docsDir;
    appArchiveDir = archives;
    appWorkDataDir = workData;
    appUserDir = user;
    appScreenshotDir = shots;
    appUserWorkDir = userWork;
    return 1;
}

void appUseUserDataFolder() { appWorkDataDir = appUserWorkDir; }

size_t wstrToMultibyte(const char16_t* text, char* buf, size_t size)
{
    if (!buf || size == 0)
        return 0;
    buf[0] = 0;
    if (!text || !*text)
        return 0;
    std::string utf8;
    if (!platUtf16ToUtf8(text, utf8))
        return 0;
    size_t n = utf8.size();
    if (n > size - 1) {
        n = size - 1;
        while (n > 0 && (uint8_t(utf8[n]) & 0xC0) == 0x80) // don't split a character
            --n;
    }
    memcpy(buf, utf8.data(), n);
    buf[n] = 0;
    return n;
}

size_t wstrCopyOut(const char16_t* text, char16_t* buf, size_t capacity)
{
    if (!buf || capacity == 0)
        return 0;
    size_t n = 0;
    if (text)
        while (text[n] && n < capacity - 1) {
            buf[n] = text[n];
            ++n;
        }
    buf[n] = 0;
    return n;
}

std::string wstrToUtf8(const std::u16string& text)
{
    std::string out;
    platUtf16ToUtf8(text, out);
    return out;
}

size_t strToWstrN(const char* text, std::u16string& out, size_t most)
{
    out.clear();
    if (!text)
        return 0;
    for (size_t i = 0; i < most && text[i]; ++i)
        out.push_back(char16_t(uint8_t(text[i])));
    return out.size();
}

void strToWstr(const char* text, std::u16string& out)
{
    out.clear();
    if (text && !platUtf8ToUtf16(text, out))
        out.clear();
}
