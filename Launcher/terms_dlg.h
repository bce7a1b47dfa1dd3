#pragma once
// The terms of service: "license.rtf" of the documents folder in a read-only view, Agree or
// Cancel.
#include "launcher_dlg.h"

#include "launcher_rtf.h"

class QTextEdit;

// Puts the text into the view, each address in it shown as a link that does nothing.
void launcherShowRtf(QTextEdit* view, const RtfText& text);

class CTermsOfServiceDlg : public CBDialog {
public:
    CTermsOfServiceDlg();
    int TitleText() const override { return 71; }
    int OkText() const override { return 72; }
    int HintText() const override { return 73; }
    bool OnInitDialog() override;
    QTextEdit* text() const { return text_; }

private:
    // Streams "<documents folder>/license.rtf" into the view; any error leaves it empty.
    void LoadTerms();

    QTextEdit* text_;
    bool loaded_ = false;
};
