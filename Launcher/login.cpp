#include "login.h"

#include "launcher_locks.h"

#include "nurl/dms.h"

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
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Login dialog (stand-in): no login yet, cancelling");
    launcherLocks.OpenGate();
    StartQuitTimer(0);
    return true;
}
