#pragma once
// The server selection dialog, shown once the player is logged in.
#include "launcher_dlg.h"

class CWendropDlg : public CBDialog {
public:
    CWendropDlg() : CBDialog(136) {}
    int TitleText() const override { return 82; }
    int OkText() const override { return 83; }
    int HintText() const override { return 84; }
    bool OnInitDialog() override;
};
