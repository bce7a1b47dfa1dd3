#include "app/app.h"

#include "app/ddp.h"
#include "app/marker.h"
#include "app/pref.h"
#include "app/cmd.h"
#include "app/str.h"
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

int appRunning;
int appLongFrameMs = 500;
float appIdentityMatrix[16];

namespace {
bool g_steamStarted;
}

void appMarkerFileQuit()
{
    if (appMarkerFileRemove(appMarkerPath))
        dmsLog("", 0, 6, "ClientMarkerFile - Quit: Clearing.");
    else
        dmsLog("", 0, 6, "ClientMarkerFile - Quit: Not Found.");
    prefSave();
    platPostMessage(ddpGetWindow(), PLAT_WM_CLOSE, 0, 0);
    exit(0);
}

bool steamInit()
{
    if (g_steamStarted || !cmdSteamLogin)
        return true;
    if (!platSteamInit("SteamUtils010"))
        return false;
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
    return int64_t((c / f) * 1000000ull + (c % f) * 1000000ull / f);
}

PlatThread* thrCreateThread(void (*start)(void*), void* param) { return platThreadCreate(start, param); }
PlatMutex* thrCreateMutex() { return platMutexCreate(); }
void thrCloseHandle(PlatMutex* mutex) { platMutexDestroy(mutex); }
void thrWaitForObject(PlatMutex* mutex) { platMutexLock(mutex); }
void thrReleaseMutex(PlatMutex* mutex) { platMutexUnlock(mutex); }
uint32_t thrProcessId() { return platProcessId(); }

bool regReadValue(PlatRegRoot root, const std::string& subKey, const std::string& name, std::u16string& out)
{
    return platRegReadString(root, subKey, name, out);
}

std::string appMaskCommandLine(const char* commandLine)
{
    // Tokens split at white space, as the switch parser splits them.
    std::string in = commandLine ? commandLine : "";
    std::string out;
    bool maskNext = false;
    size_t i = 0;
    while (i < in.size()) {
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
