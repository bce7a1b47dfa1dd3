/*
 * Works out the client's folders from the executable's place and the XDG base directories, then
 * creates the writable ones. appResolveClientDirs must run before other code reads these strings,
 * which are empty until then.
 */
#include "app/appdirs.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

std::string appInstallDir;
std::string appDataDir;
std::string appDocumentsDir;
std::string appArchiveDir;
std::string appWorkDataDir;
std::string appUserDir;
std::string appScreenshotDir;
std::string appUserWorkDir;

namespace {
std::string xdg(const char* var, const char* fallback)
{
    // A variable that is set but empty counts as unset. With HOME=/home/u the data folder becomes
    // /home/u/.local/share/MorvZoduve.
    if (const char* v = getenv(var); v && *v)
        return v;
    const char* home = getenv("HOME");
    return std::string(home && *home ? home : ".") + "/" + fallback;
}

std::string exeDir()
{
    std::error_code ec;
    // The link names the running binary, so the result doesn't depend on the current directory
    // unless reading it fails.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : p.parent_path().string();
}
} // namespace

void appResolveClientDirs()
{
    appInstallDir = exeDir();
    appDataDir = appInstallDir + "/data";
    appArchiveDir = appInstallDir;
    appUserDir = xdg("XDG_DATA_HOME", ".local/share") + "/MorvZoduve";
    appDocumentsDir = appUserDir;
    appWorkDataDir = xdg("XDG_STATE_HOME", ".local/state") + "/MorvZoduve";
    appScreenshotDir = appUserDir + "/screenshots";
    appUserWorkDir = appWorkDataDir;
    std::error_code ec;
    // Missing parent folders are made too. Errors are dropped, so a folder may still be absent
    // afterwards.
    for (const std::string* d : {&appUserDir, &appWorkDataDir, &appScreenshotDir})
        fs::create_directories(*d, ec);
}

void appUseUserDataFolder() {}
