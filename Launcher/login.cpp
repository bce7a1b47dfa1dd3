#include "login.h"

#include "launcher_locks.h"

LoginHistory loginHistory;

// stand-in: the login (history file, account and password, login request and reply) replaces it; no history
void ReadLoginHistory() {}

// stand-in: the login replaces it; there is no history to write
void WriteLoginHistory() {}

void LoginHistoryFollowRegion(const std::u16string& region)
{
    if (region == loginHistory.region)
        return;
    loginHistory.lastArenaId = 0;
    loginHistory.region = region.substr(0, 127);
    loginHistory.writePending = true;
}

// stand-in: the login dialog replaces it; this one opens the start gate and ends with Cancel
bool CPlayerLogon::OnInitDialog()
{
    CBDialog::OnInitDialog();
    launcherLocks.OpenGate();
    StartQuitTimer(0);
    return true;
}
