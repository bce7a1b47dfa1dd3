#include "input/imap.h"

#include "app/look.h"

float imapAimScalar = 1.5f;

namespace {
float g_mouseSensitivity = 1.5f;
float g_aimSensitivity = 1.5f;
} // namespace

void imapEnableInput(int) {}
void imapEnableInputGroup2(int) {}
float imapGetMouseSensitivity() { return g_mouseSensitivity; }
void imapSetMouseSensitivity(float scale) { g_mouseSensitivity = scale; }
void imapSetAimSensitivity(float scale) { g_aimSensitivity = scale; }
// The key-map handler setup; for now it registers only the look views' handlers.
void imapInitHandlers() { lookInstallHandlers(); }
void imapKillKeymaps() {}
void imapLoadKeymaps(int) {}
void imapProcessIAC(const IACEvent*, int) {}
void imapSetFunctionHandler(int, ImapHandler) {}
int imapSetTimeOfDay() { return 0; }
