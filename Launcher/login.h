#pragma once
// Login: the login dialog and the login history kept between runs.
#include "launcher_dlg.h"

// Reads the login history of the last run (none: nothing is remembered).
void ReadLoginHistory();
// Writes the history when start-up marked it for writing.
void WriteLoginHistory();

// The login dialog; it opens the network thread's start gate when it starts.
class CPlayerLogon : public CBDialog {
public:
    CPlayerLogon() : CBDialog(135) {}
    int TitleText() const override { return 76; }
    int OkText() const override { return 77; }
    bool OnInitDialog() override;
};
