/*
 * Starts the client, runs its message and frame loop, and shuts it down. Startup is a fixed
 * sequence: folders and switches first, then preferences, logging, input and display settings, and
 * last the window. The steps talk through globals such as the cmd, ddp and app variables, so a
 * step has to come after those that fill what it reads. The display layer gets the device start,
 * frame and kill functions as callbacks before the window is created. From then on each pass of
 * the loop empties the message queue and runs one frame, until appRunning is cleared.
 */
#include "app/app.h"
#include "app/appcheck.h"
#include "core/appdirs.h"
#include "core/cmd.h"
#include "core/dbg.h"
#include "core/dbg_setting.h"
#include "app/ddp.h"
#include "core/fs.h"
#include "app/gmlp.h"
#include "app/migrate.h"
#include "app/pi.h"
#include "core/pref.h"
#include "ui/uiprefs.h"
#include "app/rnmain.h"
#include "app/serveraddr.h"
#include "input/dimain.h"
#include "nurl/dms.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_process.h"
#include "platform/plat_window.h"
#include "render/ogl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/utsname.h>
#include <system_error>

namespace {

// Bare names, resolved against the working directory, so they may only be removed after
// appSetWorkingDirectory has run.
const char* const kRunFiles[] = {"vy7errinfo.log", "vy7abort.log", "vy7error.log", "vy7exit.log", "vy7stat.log"};

// With the error code overload a missing or locked file doesn't throw; the result is ignored and
// startup goes on.
void removeFile(const std::string& path)
{
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// Fills only what is still empty, so a server or port that is already set is kept. It runs after
// each of the two preference loads in WinMain.
void fillAuthDefaults()
{
    if (!cmdAuthServer[0])
        snprintf(cmdAuthServer, sizeof cmdAuthServer, "%s", "auth.vy7.invalid");
    if (!cmdAuthServerPort[0])
        snprintf(cmdAuthServerPort, sizeof cmdAuthServerPort, "%hu", (unsigned short)27015);
}

void logOsVersion()
{
    utsname u;
    if (uname(&u) != 0)
        return;
    dbgPrintf("%s version %s %s", u.sysname, u.release, u.version);
}

// The three narrow switches override the general one: if any of them is set, all categories go off
// and only the chosen ones come back. With cmdLog and cmdLogFps both set, only DBG_FPS stays on.
// Each category is enabled before its own message is sent.
void setLogCategories()
{
    dbgSetCategories(DBG_ALL, cmdLog != 0);
    if (cmdLogComm || cmdLogFps || cmdLogWeap) {
        dbgSetCategories(DBG_ALL, false);
        if (cmdLogComm) {
            dbgSetCategories(DBG_COMM, true);
            dbgMessage(DBG_COMM, 2, "COMM logging enabled");
        }
        if (cmdLogFps) {
            dbgSetCategories(DBG_FPS, true);
            dbgMessage(DBG_FPS, 2, "FPS logging enabled");
        }
        if (cmdLogWeap) {
            dbgSetCategories(DBG_WEAP, true);
            dbgMessage(DBG_WEAP, 2, "WEAP logging enabled");
        }
    }
}

void showMigrationFailure()
{
    std::string text = std::string("An Error occurred Copying the Old Setup files,\n") +
                       "so it did not copy successfully.\n\n" + "For additional information please review the:\n\n" +
                       " -  installfaq.rtf\n\n" + "document within the folder:\n" +
                       " -  Program Files(x86) -> TVK -> MorvZoduve -> docs\n\n" +
                       "If the problem persists, please contact player support\n" +
                       "through the support pages of the game's web site.\n";
    platMessageBox("MorvZoduve - File System.", text.c_str(), PLAT_MB_OK | PLAT_MB_ICONINFORMATION);
}

// The kill callback: the session goes down while the device still exists, then the device; the
// display layer's own later rnmainKill call finds nothing left to do.
int killSessionThenDevice()
{
    rnmainKill();
    return piKill();
}

} // namespace

void appSetWorkingDirectory()
{
    appResolveClientDirs();
    std::error_code ec;
    // The error code keeps a failed change from throwing; the process then stays in the folder it
    // was started in.
    std::filesystem::current_path(appUserDir, ec);
}

void appResetLogFile() { removeFile(appWorkDataDir + "/VY7_Log.txt"); }

int WinMain(void* instance, void*, const char* commandLine, int)
{
    appSetWorkingDirectory();
    // A 0 from this or a later startup step ends the program with status 0; only a failed window
    // creation returns appStartExitCode.
    if (cmdParseCommandLine() == 0)
        return 0;
    platSetDpiAware();
    if (!steamInit())
        return 0;
    // VY7_DEBUG_MESSAGES=1 writes the debug message system's lines to standard error, the
    // client's log; the client otherwise opens it without a file and its lines go nowhere.
    if (const char* v = std::getenv("VY7_DEBUG_MESSAGES"); v && std::strcmp(v, "1") == 0)
        dmsOpen(1, nullptr);
    else if (v && *v && std::strcmp(v, "0") != 0)
        dbgSettingRefused("VY7_DEBUG_MESSAGES", v, "1 or 0");
    dmsSetLevel(0);
    // The indexes divisible by 5 are 0, 5, 10 and 15, the diagonal of a 4 x 4 matrix.
    for (int i = 0; i < 16; ++i)
        appIdentityMatrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    appResetLogFile();
    for (const char* f : kRunFiles)
        removeFile(f);
    // A failure here is only logged; startup continues.
    if (long hr = platComInitialize(); hr != 0)
        dbgPrintf("CoInitializeEx FAILED with error: %lx", hr);
    prefAppLanguage = 0;
    prefSetInterfaceHooks(uiSetDefaultSettings, uiApplyPrefChange);
    // Only -1 counts as a failed migration. The user is told, and startup carries on with the
    // preference load.
    if (appMigrateSettingsFlag == 1 && appMigrateOldSettings() == -1)
        showMigrationFailure();
    if (!prefLoad())
        return 0;
    // Second pass over the switches, now that preferences are loaded.
    if (cmdParseCommandLine() == 0)
        return 0;
    fillAuthDefaults();
    // The folder switch comes before the second prefLoad, so that load runs with the user data
    // folder already chosen.
    if (cmdSteamLogin)
        appUseUserDataFolder();
    fsSetMode(1);
    appArchiveCheck();
    if (!prefLoad())
        return 0;
    prefUpdateDefaults();
    fillAuthDefaults();
    ddpSetInstance(instance);
    // Everything is opened for the next few lines, so the command line and system version are
    // logged whatever the switches say. setLogCategories narrows it again afterwards.
    dbgSetCategories(DBG_ALL, true);
    dbgPrintf("Command line:\n%s\n", appMaskCommandLine(commandLine).c_str());
    logOsVersion();
    if (appVersionReport() == 0)
        return 0;
    setLogCategories();
    if (!dimainPreWindow(instance))
        return 0;
    // The display the window opens on: the "screen" switch, else the preference "app.video".
    snprintf(ddpRequestedDisplay, sizeof ddpRequestedDisplay, "%s", cmdScreen[0] ? cmdScreen : prefAppVideo);
    ddpColourDepth = cmdBpp;
    ddpAlphaDepth = cmdAlpha;
    // The size and window switches stand where "app.resolution" would: given, they win over it.
    if (cmdWidth != 0 || cmdHeight != 0) {
        ddpWidth = cmdWidth;
        ddpHeight = cmdHeight;
    }
    ddpWindowed = cmdWindow != 0;
    cmdStencil = 0;
    appRunning = 1;
    cmdResolveServerAddress();
    cmdHdw = 0;
    // The GL path is fixed for the run before the device starts: VY7_GL_PATH=core selects the
    // core path, anything else the legacy one.
    if (const char* path = getenv("VY7_GL_PATH"); path && strcmp(path, "core") == 0)
        oglSetLegacyProfile(false);
    else if (path && *path && strcmp(path, "legacy") != 0)
        dbgSettingRefused("VY7_GL_PATH", path, "\"core\" or \"legacy\"; the legacy path is used");
    if (ddpInit() == 0)
        return 0;
    ddpSetRunInBackground(true);
    ddpSetBlockScreenSaver(true);
    ddpSetDisplayInitCallback(nullptr);
    ddpSetPreFrameCallback(nullptr);
    ddpSetPostKillCallback(nullptr);
    // The callbacks must be in place before ddpCreateWindow, because the display layer reaches the
    // device, the frame code and the session's shutdown through them.
    ddpSetInitCallback(piStartDevice);
    ddpSetFrameCallback(gmlpMain);
    ddpSetKillCallback(killSessionThenDevice);
    // A session that stopped for want of data says so in the exit status; the reason is in the
    // log.
    if (!ddpCreateWindow()) {
        ddpKill();
        return appStartExitCode;
    }

    int exitCode = 0;
    PlatMsg msg{};
    while (appRunning) {
        if (platPeekMessage(nullptr, false)) {
            // The whole queue is drained before a frame runs. A quit message doesn't break out:
            // messages queued behind it are still dispatched, and a second quit would replace the
            // exit code.
            while (platPeekMessage(nullptr, false)) {
                platGetMessage(&msg);
                if (msg.message == PLAT_WM_QUIT) {
                    appRunning = 0;
                    exitCode = int(msg.wParam);
                } else {
                    platDispatchMessage(msg);
                }
            }
        }
        // Without this test one more frame would run after the quit message.
        if (!appRunning)
            break;
        ddpRunFrame();
        gmlpCheckLongFrame(appLongFrameMs);
    }

    // The log is closed after the archive and display shutdown, so what those two write to it
    // still comes before the close.
    fsArchiveShutdown();
    ddpKill();
    dbgClose();
    platComUninitialize();
    return exitCode;
}
