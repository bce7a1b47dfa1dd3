#include "app/rnmain_ext.h"

#include <ctime>

#define RNMAIN_WEAK __attribute__((weak))

RNMAIN_WEAK void piSetRenderState(int, uint32_t) {}
RNMAIN_WEAK void piSetAmbient(uint32_t) {}
RNMAIN_WEAK void piSetViewMatrix(const float*) {}

RNMAIN_WEAK int gmlpMainInit() { return 0; }
RNMAIN_WEAK int gmlpMainKill() { return 0; }

RNMAIN_WEAK void prefApplyGameSettings() {}
RNMAIN_WEAK bool prefSetBool(const char*, bool) { return false; }

RNMAIN_WEAK bool appMarkerFileCreate() { return false; }
RNMAIN_WEAK bool appMarkerFileUpdate() { return false; }
RNMAIN_WEAK void appMarkerNoteLogin(uint32_t) {}
RNMAIN_WEAK bool appIncompleteShutdownPrompt(int) { return false; }
RNMAIN_WEAK std::string SQL_DateTimeStamp(int, bool)
{
    char text[64];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    strftime(text, sizeof text, "%F %T", &local);
    return text;
}

namespace {
struct {
    uint32_t loginMode = 0;
    std::string version;
    std::string activity;
} g_marker;
} // namespace

void rnmainMarkerSetLoginMode(uint32_t mode) { g_marker.loginMode = mode; }
uint32_t rnmainMarkerGetLoginMode() { return g_marker.loginMode; }
void rnmainMarkerSetVersion(const char* version) { g_marker.version = version; }
void rnmainMarkerSetActivity(const std::string& activity) { g_marker.activity = activity; }
