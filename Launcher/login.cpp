#include "login.h"

#include "launcher_locks.h"

#include "nurl/dms.h"

// stand-in: the login dialog replaces it; this one opens the start gate and ends with Cancel
bool CPlayerLogon::OnInitDialog()
{
    CBDialog::OnInitDialog();
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Login dialog (stand-in): no login yet, cancelling");
    launcherLocks.OpenGate();
    StartQuitTimer(0);
    return true;
}
