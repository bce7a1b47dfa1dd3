// The launcher: one process per user that leads the player from the terms of service to a
// running game client.
#include "auth_session.h"
#include "game_launch.h"
#include "launcher.h"
#include "launcher_dlg.h"
#include "launcher_locks.h"
#include "launcher_msg.h"
#include "login.h"
#include "region.h"
#include "server_dlg.h"
#include "survey.h"
#include "terms_dlg.h"

#include "core/appdirs.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_process.h"

#include <QApplication>

#include <arpa/inet.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether this process holds the single-instance lock, taken before start-up as the
// system's named mutex is made during static initialisation.
bool g_firstInstance = false;

// The message box needs a current dialog, so an error that arrives while none is running is
// dropped without a box.
void OnTransportError(int, const uint8_t*, int, const NURL_CALLBACK*, int code)
{
    ShowLauncherMessage(GetLocalizedMessage(36, {code}));
}

} // namespace

class CWendropApp {
public:
    bool InitInstance(int argc, char** argv);
};

// Runs the whole launcher and returns false on every path that returns, and main ignores the
// result. Arguments are applied first, so a bad one ends even a second process before the lock
// check.
bool CWendropApp::InitInstance(int argc, char** argv)
{
    CommandLineParser parser;
    parser.ParseCommandLine(argc, argv);
    launcherSetLanguage(launcherUserLanguage());
    // Checked only after the language is set, so this box appears in the user's language.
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
    ReadLoginHistory();
    if (nurlInit(1, "Wendrop", OnTransportError, nullptr) == 0) {
        dmsSetLevel(5);
        RegisterAuthMessages();
        if (!RegisterSurveyCallbacks())
            dmsFatal(__FILE__, __LINE__, 0, "", "%s", "network error");
    }
    dmsLog("", 0, 3,
           "Wendrop launching information:\n\nWendrop version %s.\nCommand Line: %s\nExePath: %s\nDataPath: %s\n\n",
           launcherVersionText, platGetCommandLine(), appInstallDir.c_str(), appArchiveDir.c_str());
    // For exits before the network thread exists; once it runs, leaving takes the longer sequence
    // at the end.
    auto stop = [] {
        nurlClose();
        return false;
    };
    launcherState = LAUNCHER_REGIONS;
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Regions");
    if (!ReadRegions())
        return stop();
    dmsLog(__FILE__, __LINE__, DMS_INFO, "TOS");
    {
        CTermsOfServiceDlg terms;
        terms.background = LoadSkinBitmap("bg-tos.bmp");
        terms.backgroundMode = 1;
        if (terms.DoModal() != QDialog::Accepted)
            return stop();
    }
    launcherState = LAUNCHER_REGION_FOLLOW_UP;
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Regions follow-up");
    if (!ChooseRegion())
        return stop();
    LoginHistoryFollowRegion(currentRegionName);
    // Must come before the change to the data folder, because the search for the alternate variant
    // depends on the current directory still being the install folder.
    DetectClientVariants();
    if (chdir(appDataDir.c_str()) != 0) {
        dmsLog(__FILE__, __LINE__, 1, "Unable to access datapath [%s]", appDataDir.c_str());
        platMessageBox(launcherMessageUtf8(52).c_str(), launcherMessageUtf8(54, {appDataDir}).c_str(),
                       PLAT_MB_OK | PLAT_MB_ICONWARNING);
        return stop();
    }
    launcherLocks.Reset();
    launcherState = LAUNCHER_LOGIN;
    // From here to the join there must be no early return: destroying a std::thread that is still
    // joinable terminates the process.
    std::thread network(AuthNetworkThread);
    {
        CPlayerLogon logon;
        if (logon.DoModal() == QDialog::Accepted) {
            loginHistory.writePending = true;
            launcherState = LAUNCHER_LOGGED_IN;
            CWendropDlg servers;
            servers.background = LoadSkinBitmap("bg.bmp");
            servers.backgroundMode = 1;
            if (servers.DoModal() == QDialog::Accepted)
                loginHistory.writePending = true;
        }
    }
    // The network thread may be asleep or waiting: wake it and wait for it before anything it
    // uses goes away.
    launcherState = LAUNCHER_CLOSING;
    // The closing state is stored first, so a thread woken by this already reads 5 rather than
    // LAUNCHER_LOGIN or LAUNCHER_LOGGED_IN.
    launcherLocks.Stop();
    network.join();
    nurlClose();
    CloseAuthEndpoint();
    nurlClose();
    return false;
}

int main(int argc, char** argv)
{
    platSetArgs(argc, argv);
    // Claimed before Qt starts, but a refusal is reported only in InitInstance.
    g_firstInstance = launcherClaimSingleInstance();
    QApplication app(argc, argv);
    CWendropApp theApp;
    theApp.InitInstance(argc, argv);
    // Reached after every return from InitInstance, cancelled dialogs included; the paths that
    // call exit(0) skip it.
    WriteLoginHistory();
    return 0;
}
