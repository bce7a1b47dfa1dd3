// The login dialog, the login request and the server's reply.
#include "login.h"

#include "auth_session.h"
#include "launcher.h"
#include "launcher_locks.h"
#include "launcher_msg.h"

#include "nurl/auth_local.h"
#include "nurl/dms.h"
#include "platform/plat_msgbox.h"
#include "platform/plat_utf.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cctype>

namespace {

QString qText(const std::u16string& s) { return QString::fromUtf16(s.data(), int(s.size())); }
std::u16string u16(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }

void status(int message, LauncherColour colour) { SetStatusText(GetLocalizedMessage(message), colour); }

} // namespace

// The work is skipped when the dialog handed over is not the login dialog, so a reply that arrives
// late does no harm to another one.
void LoginDialogQueue(std::function<void(CPlayerLogon&)> work)
{
    OnCurrentDialog([work](CBDialog& d) {
        if (auto* logon = dynamic_cast<CPlayerLogon*>(&d))
            work(*logon);
    });
}

// Builds the widgets and wires them up; the texts and the remembered account are filled in by
// OnInitDialog(). The length limits of 11 and 31 are the ones OnOK() cuts to.
CPlayerLogon::CPlayerLogon()
    : CBDialog(135), account_(new QLineEdit(this)), password_(new QLineEdit(this)), persistent_(new QCheckBox(this)),
      web_(new CExplorer2(this)), accountLabel_(new CLabel(this, LABEL_CENTER)),
      passwordLabel_(new CLabel(this, LABEL_CENTER))
{
    background = LoadSkinBitmap("bg.bmp");
    account_->setObjectName("account");
    password_->setObjectName("password");
    persistent_->setObjectName("persistent");
    account_->setAlignment(Qt::AlignCenter);
    account_->setMaxLength(11);
    password_->setAlignment(Qt::AlignCenter);
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(31);
    accountLabel_->SetTextColor(0xFFFFFF);
    passwordLabel_->SetTextColor(0xFFFFFF);
    accountLabel_->setGeometry(140, 60, 200, 18);
    account_->setGeometry(140, 80, 200, 24);
    passwordLabel_->setGeometry(140, 112, 200, 18);
    password_->setGeometry(140, 132, 200, 24);
    persistent_->setGeometry(140, 164, 200, 22);
    web_->setGeometry(8, 8, 464, 44);
    struct Named {
        QTimer* timer;
        const char* name;
        uint32_t id;
    };
    for (Named n : {Named{&koa_, "KOA", TimerKOA}, Named{&aerr_, "AERR", TimerAERR}, Named{&fpwd_, "Fpwd", TimerFpwd},
                    Named{&fusr_, "Fusr", TimerFusr}}) {
        n.timer->setObjectName(n.name);
        n.timer->setProperty("timerId", uint(n.id));
        n.timer->setSingleShot(true); // killed when it fires
    }
    // After a successful login koa_ closes the dialog; after a refused one aerr_ gives the fields
    // back. The other two move the focus.
    connect(&koa_, &QTimer::timeout, this, &QDialog::accept);
    connect(&aerr_, &QTimer::timeout, this, [this] { EnableFields(); });
    connect(&fpwd_, &QTimer::timeout, this, [this] { password_->setFocus(); });
    connect(&fusr_, &QTimer::timeout, this, [this] { account_->setFocus(); });
    // The click must not accept the dialog by itself: it stays open while the server is asked, and
    // koa_ accepts it later.
    disconnect(okButton(), &QPushButton::clicked, this, &QDialog::accept);
    connect(okButton(), &QPushButton::clicked, this, [this] { OnOK(); });
    auto edited = [this] {
        UpdateOk();
        account_->setEnabled(true);
        password_->setEnabled(true);
        persistent_->setEnabled(true);
    };
    connect(account_, &QLineEdit::textEdited, this, edited);
    // textEdited fires for the user's edits but not for setText(), so filling in the placeholder
    // in OnInitDialog() leaves passwordUnchanged_ alone, while the first keystroke clears it.
    connect(password_, &QLineEdit::textEdited, this, [this, edited] {
        passwordUnchanged_ = false;
        edited();
    });
    connect(persistent_, &QCheckBox::clicked, this, [](bool on) { loginHistory.persistent = on ? 1 : 0; });
}

std::string CPlayerLogon::AccountPage() { return "https://account" + currentWebSuffix + "/wdlogin.html"; }

bool CPlayerLogon::OnInitDialog()
{
    CBDialog::OnInitDialog();
    accountLabel_->setText(qText(GetLocalizedMessage(79)));
    passwordLabel_->setText(qText(GetLocalizedMessage(80)));
    persistent_->setText(qText(GetLocalizedMessage(87)));
    const std::u16string account = LoginHistoryAccount();
    passwordUnchanged_ = false;
    if (!account.empty()) {
        account_->setText(qText(account));
        persistent_->setChecked(loginHistory.persistent == 1);
        // The reader keeps only lengths the field can hold.
        if (loginHistory.persistent == 1 && loginHistory.passwordLength > 0 && loginHistory.passwordLength <= 31) {
            savedDigest_ = DigestTextFromHalves(loginHistory.digestHigh, loginHistory.digestLow);
            // The field shows as many asterisks as the saved password had characters. They are a
            // placeholder: while passwordUnchanged_ holds, OnOK() uses savedDigest_ instead of the
            // field's text.
            password_->setText(QString(loginHistory.passwordLength, '*'));
            passwordUnchanged_ = true;
        }
    }
    DisableFields();
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Login dialog");
    web_->Navigate(AccountPage());
    // Opened last, so a thread released from WaitGate() finds the fields filled in and disabled.
    launcherLocks.OpenGate();
    return true;
}

void CPlayerLogon::UpdateOk()
{
    // Stricter than OnOK(), which refuses only empty fields: the button needs 2 characters of
    // account and 4 of password.
    okButton()->setEnabled(account_->text().size() >= 2 && password_->text().size() >= 4);
}

void CPlayerLogon::DisableFields()
{
    account_->setEnabled(false);
    password_->setEnabled(false);
    persistent_->setEnabled(false);
    okButton()->setEnabled(false);
}

// Undoes DisableFields(), but leaves the OK button to the length rule. The focus goes to the
// account when it has at most 2 characters, else to the password, through a 10 ms timer.
void CPlayerLogon::EnableFields()
{
    account_->setEnabled(true);
    password_->setEnabled(true);
    persistent_->setEnabled(true);
    UpdateOk();
    (account_->text().size() <= 2 ? fusr_ : fpwd_).start(10);
}

// Takes the two ids that follow a server reply or a refused name and ignores others. The delays
// leave the status text readable: 1.5 seconds before closing, 1 second before the fields return.
void CPlayerLogon::StartTimer(uint32_t id)
{
    if (id == TimerKOA)
        koa_.start(1500);
    else if (id == TimerAERR)
        aerr_.start(1000);
}

void CPlayerLogon::OnOK()
{
    // Cleared in full first, so a shorter name leaves nothing of a longer earlier one behind it.
    std::memset(loginHistory.accountName, 0, sizeof loginHistory.accountName);
    const QString account = account_->text().left(11);
    const QString password = password_->text().left(31);
    LoginHistorySetAccount(u16(account));
    if (account.isEmpty() || password.isEmpty()) {
        platMessageBox(launcherMessageUtf8(38).c_str(), launcherMessageUtf8(31).c_str(), PLAT_MB_OK | PLAT_MB_ICONWARNING);
        (account.isEmpty() ? account_ : password_)->setFocus();
        return;
    }
    // The saved digest only when the field still holds what the history filled in: a typed
    // password of asterisks is a password like any other.
    const std::string digest = passwordUnchanged_ && !savedDigest_.empty() ? savedDigest_
                                                                            : PasswordDigestText(password.toStdString());
    // Saved for the next start's placeholder. With an unchanged field this counts the asterisks,
    // which gives the same length again.
    loginHistory.passwordLength = int32_t(password.size());
    loginHistory.persistent = persistent_->isChecked() ? 1 : 0;
    DigestTextToHalves(digest, &loginHistory.digestHigh, &loginHistory.digestLow);
    DisableFields();
    // Comes last: the request is built from loginHistory, so the digest and account must be stored
    // before the flag is raised. The mutex inside also makes those writes visible to the thread
    // that takes the flag.
    launcherLocks.SetPending();
}

// Works from loginHistory and not from the dialog's fields, and reaches the dialog through
// LoginDialogQueue(), so it doesn't depend on the dialog still being there.
void SendLoginRequest()
{
    std::string name;
    platUtf16ToUtf8(LoginHistoryAccount(), name);
    // An account from the dialog has at most 11 UTF-16 units, so at most 33 bytes of UTF-8, and
    // passes this cut whole.
    name = name.substr(0, 40);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Login request \"%s\"", name.c_str());
    if (!ValidateAccountName(name)) {
        dmsLog(__FILE__, __LINE__, DMS_INFO, "Username error: \"%s\"", name.c_str());
        status(43, STATUS_RED);
        // Nothing was sent, so no reply will bring the fields back; the timer does it instead.
        LoginDialogQueue([](CPlayerLogon& d) { d.StartTimer(TimerAERR); });
        return;
    }
    status(32, STATUS_BLACK);
    AuthLoginRequest request{name, DigestTextFromHalves(loginHistory.digestHigh, loginHistory.digestLow)};
    if (!AuthSend(Auth::LoginRequest, &request))
        dmsLog(__FILE__, __LINE__, DMS_WARNING, "Login request not sent");
}

// Codes are compared exactly, case included. Several share message 40, and a code not in the table
// gives the general message 46.
int LoginReplyMessage(const std::string& code)
{
    struct Row {
        const char* code;
        int message;
    };
    static const Row rows[] = {{"full", 34},   {"login", 40},  {"internal", 40}, {"unknown", 40}, {"game", 41},
                               {"install", 42}, {"locked", 59}, {"invuser", 43},  {"invpass", 44}};
    for (const Row& r : rows)
        if (code == r.code)
            return r.message;
    return 46;
}

// Returns the offset the reader reports; a negative one is passed on before any state or dialog is
// touched.
int OnLoginReply(ACTION_OBJECT* a)
{
    AuthLoginReply reply;
    int32_t o = authReadLoginReply(a, &reply);
    if (o < 0) {
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "invalid toatalbits = %d or bitOffset = %d", a->size * 8, o);
        return o;
    }
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Login reply %s[%c]", reply.code.c_str(), reply.success ? 'y' : 'n');
    // An empty code is what means logged in. The success flag doesn't decide that: here it sets or
    // clears the maintenanceAccess bit and leaves the other flags as they are.
    if (reply.code.empty()) {
        launcherState = LAUNCHER_LOGGED_IN;
        status(33, STATUS_BLUE);
        if (reply.success)
            launcherFlags |= maintenanceAccess;
        else
            launcherFlags &= uint8_t(~maintenanceAccess);
        LoginDialogQueue([](CPlayerLogon& d) { d.StartTimer(TimerKOA); });
        return o;
    }
    // The leading '@' makes OpenInBrowser() put the launcher's own web base in front, so this page
    // follows currentWebSuffix.
    if (reply.code == "install")
        OpenInBrowser("@support?error=reinstall");
    // beep() needs a running application object, so a reply handled without one stays silent.
    if (QApplication::instance())
        QApplication::beep();
    status(LoginReplyMessage(reply.code), STATUS_RED);
    LoginDialogQueue([](CPlayerLogon& d) { d.StartTimer(TimerAERR); });
    return o;
}
