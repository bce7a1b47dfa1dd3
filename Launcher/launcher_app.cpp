// The launcher: one process per user that leads the player from the terms of service to a
// running game client.
#include "launcher.h"
#include "launcher_msg.h"

#include "core/appdirs.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_process.h"

#include <QApplication>

#include <arpa/inet.h>
#include <unistd.h>

namespace {

// Whether this process holds the single-instance lock, taken before start-up as the
// system's named mutex is made during static initialisation.
bool g_firstInstance = false;

void OnTransportError(int, const uint8_t*, int, const NURL_CALLBACK*, int code)
{
    dmsLog(__FILE__, __LINE__, DMS_WARNING, "%s", launcherMessageUtf8(36, {code}).c_str());
}

} // namespace

class CWendropApp {
public:
    bool InitInstance(int argc, char** argv);
};

bool CWendropApp::InitInstance(int argc, char** argv)
{
    CommandLineParser parser;
    parser.ParseCommandLine(argc, argv);
    launcherSetLanguage(launcherUserLanguage());
    if (!g_firstInstance) {
        platMessageBox(launcherMessageUtf8(0).c_str(), launcherMessageUtf8(49).c_str(), PLAT_MB_OK | PLAT_MB_ICONWARNING);
        return false;
    }
    in_addr version{};
    inet_pton(AF_INET, launcherVersionText, &version);
    launchOptions.launcherVersion = ntohl(version.s_addr);
    appResolveClientDirs();
    if (chdir(appInstallDir.c_str()) != 0) {
        platMessageBox(launcherMessageUtf8(52).c_str(), launcherMessageUtf8(53, {appInstallDir}).c_str(),
                       PLAT_MB_OK | PLAT_MB_ICONWARNING);
        exit(0);
    }
    if (nurlInit(1, "Wendrop", OnTransportError, nullptr) == 0)
        dmsSetLevel(5);
    dmsLog("", 0, 3,
           "Wendrop launching information:\n\nWendrop version %s.\nCommand Line: %s\nExePath: %s\nDataPath: %s\n\n",
           launcherVersionText, platGetCommandLine(), appInstallDir.c_str(), appArchiveDir.c_str());
    launcherState = LAUNCHER_CLOSING;
    nurlClose();
    return false;
}

int main(int argc, char** argv)
{
    platSetArgs(argc, argv);
    g_firstInstance = launcherClaimSingleInstance();
    QApplication app(argc, argv);
    CWendropApp theApp;
    theApp.InitInstance(argc, argv);
    return 0;
}
