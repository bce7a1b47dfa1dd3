#include "server_dlg.h"

// stand-in: the server selection dialog replaces it; this one ends with Cancel
bool CWendropDlg::OnInitDialog()
{
    CBDialog::OnInitDialog();
    StartQuitTimer(0);
    return true;
}
