#include "login.h"

#include "launcher_locks.h"

// stand-in: the login (history file, account and password, login request and reply) replaces it; no history
void ReadLoginHistory() {}

// stand-in: the login replaces it; there is no history to write
void WriteLoginHistory() {}

// stand-in: the login dialog replaces it; this one opens the start gate and ends with Cancel
bool CPlayerLogon::OnInitDialog()
{
    CBDialog::OnInitDialog();
    launcherLocks.OpenGate();
    StartQuitTimer(0);
    return true;
}
