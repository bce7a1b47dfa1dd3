#pragma once
// Login: the login dialog and the login history kept between runs.
#include "launcher_dlg.h"

#include <cstdint>
#include <string>

// What start-up and the region choice use of the history of the last run.
// stand-in: the login's 600-byte history record ("lg.dat") replaces it, keeping these fields
struct LoginHistory {
    int32_t lastArenaId = 1;  // the server last chosen; 0 after a region change
    std::u16string region;    // the region last used, at most 127 characters
    bool writePending = true; // written at exit
};
extern LoginHistory loginHistory;

// Reads the login history of the last run (none: nothing is remembered).
void ReadLoginHistory();
// Writes the history when start-up marked it for writing.
void WriteLoginHistory();
// After the region choice: a region other than the remembered one becomes the remembered one,
// forgets the last server and marks the history for writing.
void LoginHistoryFollowRegion(const std::u16string& region);

// The login dialog; it opens the network thread's start gate when it starts.
class CPlayerLogon : public CBDialog {
public:
    CPlayerLogon() : CBDialog(135) {}
    int TitleText() const override { return 76; }
    int OkText() const override { return 77; }
    bool OnInitDialog() override;
};
