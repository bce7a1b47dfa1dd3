#include "terms_dlg.h"

#include "core/appdirs.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextCursor>
#include <QTextEdit>

#include <fstream>
#include <iterator>

namespace {

// What the rich edit's address detection marks: a scheme or "www." up to white space.
const QRegularExpression& addressPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"((?:https?://|ftp://|mailto:|www\.)[^\s<>"]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

void launcherShowRtf(QTextEdit* view, const RtfText& text)
{
    view->clear();
    QTextCursor cursor(view->document());
    bool first = true;
    for (const RtfParagraph& paragraph : text.paragraphs) {
        if (!first)
            cursor.insertBlock();
        first = false;
        for (const RtfRun& run : paragraph.runs) {
            QTextCharFormat format;
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.italic);
            QString shown = QString::fromUtf16(run.text.data(), int(run.text.size()));
            shown.replace(u'\n', QChar::LineSeparator);
            cursor.insertText(shown, format);
        }
    }
    // Addresses look like links; the view is read-only and follows none of them.
    for (QTextCursor found = view->document()->find(addressPattern()); !found.isNull();
         found = view->document()->find(addressPattern(), found)) {
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(found.selectedText());
        link.setFontUnderline(true);
        link.setForeground(QColor(0x1a, 0x4f, 0xd0));
        found.mergeCharFormat(link);
    }
    view->moveCursor(QTextCursor::Start);
}

CTermsOfServiceDlg::CTermsOfServiceDlg() : CBDialog(133), text_(new QTextEdit(this))
{
    SetTemplateSize(425, 343);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    text_->setGeometry(launcherDialogRect(16, 106, 393, 198));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    okButton()->setGeometry(launcherDialogRect(358, 308, 50, 18));
    cancelButton()->setGeometry(launcherDialogRect(15, 308, 50, 18));
    hint()->setGeometry(launcherDialogRect(70, 308, 283, 18));
    // Cancel is the default: Enter doesn't agree.
    okButton()->setDefault(false);
    okButton()->setAutoDefault(false);
    cancelButton()->setDefault(true);
    setTabOrder(text_, okButton());
    setTabOrder(okButton(), cancelButton());
}

bool CTermsOfServiceDlg::OnInitDialog()
{
    CBDialog::OnInitDialog();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // The view is first in the tab order and has the focus from the start: the terms are read
    // as the dialog opens, once.
    text_->setFocus();
    if (!loaded_) {
        loaded_ = true;
        LoadTerms();
    }
    return true;
}

void CTermsOfServiceDlg::LoadTerms()
{
    text_->clear();
    std::ifstream file(appDocsDir + "/license.rtf", std::ios::binary);
    if (!file)
        return;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return;
    RtfText text;
    if (launcherReadRtf(bytes, text))
        launcherShowRtf(text_, text);
}
