/*
 * Gives the rest of the client its small process services: quitting through the marker file, the
 * Steam session's start and stop, the machine identifier, the cursor position, a clock and thin
 * forwards to the platform layer. The quit path works by posting a close message, which the window
 * procedure in ddp.cpp turns into the end of the main loop. Steam's state is a single flag that
 * start, stop and query share. The start-up prompt deals with marker files of earlier runs: it
 * gathers them, may report the newest, then clears them away.
 */
#include "app/app.h"

#include "app/ddp.h"
#include "core/marker.h"
#include "core/pref.h"
#include "core/cmd.h"
#include "core/str.h"
#include "core/appdirs.h"
#include "net/netprefs.h"
#include "platform/plat_msgbox.h"
#include "nurl/dms.h"
#include "platform/plat_process.h"
#include "platform/plat_thread.h"
#include "platform/plat_time.h"
#include "platform/plat_utf.h"
#include "platform/plat_window.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <algorithm>
#include <filesystem>
#include <system_error>

int appRunning;
int appStartExitCode;
int appLongFrameMs = 500;
float appIdentityMatrix[16];

namespace {
// True between a successful platSteamInit and the matching platSteamShutdown, so the shutdown
// can't run for a session that never started.
bool g_steamStarted;
}

void appMarkerFileRequestQuit()
{
    if (appMarkerFileRemove(appMarkerPath))
        dmsLog("", 0, 6, "ClientMarkerFile - Quit: Clearing.");
    else
        dmsLog("", 0, 6, "ClientMarkerFile - Quit: Not Found.");
    prefSave();
    // The message is posted, so this returns with the window still open; onClose does the rest
    // when the queue is next drained.
    platPostMessage(ddpGetWindow(), PLAT_WM_CLOSE, 0, 0);
}

void appMarkerFileQuit()
{
    appMarkerFileRequestQuit();
    // The process ends without waiting for the posted close message, so the save inside the
    // request is the one that keeps the preferences. exit still runs the atexit handlers,
    // steamShutdown among them if Steam was started.
    exit(0);
}

bool steamInit()
{
    // True also comes back when "steamlogin" is off, so a caller that needs a live session must
    // ask steamIsAvailable. A repeated call stops here and doesn't start Steam twice.
    if (g_steamStarted || !cmdSteamLogin)
        return true;
    if (!platSteamInit("SteamUtils010"))
        return false;
    // Registered after the start succeeded. An explicit steamShutdown before exit is fine: the
    // flag it clears turns the later handler call into nothing.
    atexit(steamShutdown);
    g_steamStarted = true;
    return true;
}

void steamShutdown()
{
    if (g_steamStarted) {
        platSteamShutdown();
        g_steamStarted = false;
    }
}

bool steamIsAvailable() { return g_steamStarted; }

std::string appMachineId()
{
    std::u16string value;
    if (!platRegReadString(PlatRegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Cryptography", "MachineGuid", value))
        return {};
    std::string text;
    // Text that doesn't convert, or has 300 bytes or more, is reported like a missing value: as an
    // empty identifier.
    if (!platUtf16ToUtf8(value, text) || text.size() >= 300)
        return {};
    std::string id;
    for (char c : text)
        if (c != '-')
            id += c;
    return id;
}

void appGetCursorClientPos(int* x, int* y)
{
    // Read into locals, so a caller may pass null for a coordinate it doesn't need.
    int cx = 0, cy = 0;
    platCursorGetClientPos(ddpGetWindow(), &cx, &cy);
    if (x)
        *x = cx;
    if (y)
        *y = cy;
}

void appSetCursorClientPos(int x, int y) { platCursorSetClientPos(ddpGetWindow(), x, y); }

int64_t appMicroseconds()
{
    uint64_t c = platPerfCounter();
    uint64_t f = platPerfFrequency();
    // Whole seconds and the remainder are scaled apart, because c * 1000000 would overflow 64 bits
    // once the counter is large. With f = 10000000 and c = 25000003 this gives 2 * 1000000 +
    // 5000003 * 1000000 / 10000000 = 2500000.
    return int64_t((c / f) * 1000000ull + (c % f) * 1000000ull / f);
}

PlatThread* thrCreateThread(void (*start)(void*), void* param) { return platThreadCreate(start, param); }
PlatMutex* thrCreateMutex() { return platMutexCreate(); }
void thrCloseHandle(PlatMutex* mutex) { platMutexDestroy(mutex); }
void thrCloseHandle(PlatThread* thread) { platThreadDetach(thread); }
void thrWaitForObject(PlatMutex* mutex) { platMutexLock(mutex); }
void thrWaitForObject(PlatThread* thread) { platThreadWait(thread); }
void thrReleaseMutex(PlatMutex* mutex) { platMutexUnlock(mutex); }
uint32_t thrProcessId() { return platProcessId(); }

bool regReadValue(PlatRegRoot root, const std::string& subKey, const std::string& name, std::u16string& out)
{
    return platRegReadString(root, subKey, name, out);
}

// Copies white space as it stands and replaces the token after "-serverotp", in either case, by
// eight asterisks. The mask's length is fixed, so the log doesn't tell the value's length:
// "-serverOtp 1234 -log" becomes "-serverOtp ******** -log". A null command line gives an empty
// string.
std::string appMaskCommandLine(const char* commandLine)
{
    // Tokens split at white space, as the switch parser splits them.
    std::string in = commandLine ? commandLine : "";
    std::string out;
    bool maskNext = false;
    size_t i = 0;
    while (i < in.size()) {
        // The cast matters where char is signed: isspace is undefined for the negative values that
        // bytes above 0x7F would give.
        if (isspace(uint8_t(in[i]))) {
            out += in[i++];
            continue;
        }
        size_t end = i;
        while (end < in.size() && !isspace(uint8_t(in[end])))
            ++end;
        std::string token = in.substr(i, end - i);
        if (maskNext) {
            out += "********";
            maskNext = false;
        } else {
            out += token;
            maskNext = strToLower(token) == "-serverotp";
        }
        i = end;
    }
    return out;
}

bool appIncompleteShutdownPrompt(int endpoint)
{
    std::vector<std::string> kept;
    std::error_code ec;
    // Both the opening and each step report through ec and don't throw, so a missing or unreadable
    // folder just ends the loop and counts as having no marker files.
    for (std::filesystem::directory_iterator it(appUserWorkDir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->is_regular_file(sec) && appMarkerIsMarkerName(it->path().filename().string()))
            kept.push_back(it->path().string());
    }
    if (kept.empty())
        return false;
    // The newest file is the last one by path, not by file time, so marker names must sort in the
    // order of the runs that made them.
    std::sort(kept.begin(), kept.end());
    const std::string newest = kept.back();

    bool send = false;
    switch (prefAppCrashreportingoption) {
    case 0: {
        const std::string& maker = appMarkerMakerName;
        std::string text = std::string("The Morv Zireza Client doesn't appear to have been shutdown correctly the last "
                                       "time it was run . . .\n\n") +
                           "Select:\n" + " Yes:\n" + " - Send details to " + maker +
                           ", to assist in tracing what happened.\n" + " No:\n" + " - DO NOT send any details to " +
                           maker + ".\n\n" + "Then continue on to Play Morv Zireza.\n\n" +
                           "Do you wish to send the details to " + maker + "?";
        if (platMessageBox("Morv Zireza - Incomplete shutdown detected.", text.c_str(),
                           PLAT_MB_YESNO | PLAT_MB_ICONQUESTION) == PLAT_IDYES) {
            dmsLog("", 0, DMS_DEBUG, "%s", "Client Marker File - Send File: Yes.");
            send = true;
        } else {
            dmsLog("", 0, DMS_DEBUG, "%s", "Client Marker File - Send File: No.");
        }
        break;
    }
    case 1: send = true; break;
    default: break;
    }

    // Stays true when the player declines and whatever clientSendMarkerReport returns, which is
    // just logged; true doesn't mean that a report arrived.
    bool result = true;
    if (send) {
        dmsLog("", 0, DMS_DEBUG, "%s", "Client Marker File - Sending File.");
        ClientMarkerRecord record;
        appMarkerRecordReset(record);
        std::string line;
        if (appMarkerFileRead(record, line, newest)) {
            int sent = clientSendMarkerReport(endpoint, record, line);
            dmsLog("", 0, DMS_DEBUG, "Client Marker File - Send File Result: %d", sent);
        } else {
            dmsLog("", 0, DMS_DEBUG, "%s", "Client Marker File - Unable to Read the file Contents");
            // Set aside, so it neither blocks the clean-up nor asks again at every start.
            std::filesystem::rename(newest, newest + ".unreadable", ec);
            // After the sort the last entry is the newest file, so this takes the renamed file's
            // old path out of the removal below.
            kept.pop_back();
            result = false;
        }
    }
    // Older files go unreported, and a declined report is removed too, so the next start doesn't
    // ask about them again.
    for (const std::string& path : kept)
        appMarkerFileRemove(path);
    return result;
}
