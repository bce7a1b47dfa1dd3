#pragma once
// Login: the login dialog and the login history kept between runs.
#include "launcher_dlg.h"

#include <QTimer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The login history of the last run: the byte image of "lg.dat" (little-endian, 600 bytes).
struct LoginHistory {
    uint8_t header[4] = {0x00, 0xFF, 0x01, 0x00}; // written back unchanged
    char16_t accountName[20] = {};                // NUL-terminated within the field
    uint8_t reserved2C[4] = {0xC3, 0xA8, 0xAC, 0xF1};
    int32_t passwordLength = -1; // characters of the saved password; -1 none
    uint32_t reserved34 = 0;
    uint64_t digestHigh = 0; // the digest text's first 16 hex digits as one number
    uint64_t digestLow = 0;  // and its last 16
    int32_t lastArenaId = 1; // the server last chosen; 0 after a region change
    uint8_t reserved4C[4] = {0xAB, 0x49, 0xC3, 0xA1};
    char16_t region[128] = {}; // the region last used, at most 127 characters
    uint8_t persistent = 0;    // "Save Login" was ticked
    uint8_t writePending = 1;  // in memory only: written at exit; the file always holds 0
    uint8_t unused[262] = {};
};
static_assert(sizeof(LoginHistory) == 600, "lg.dat is 600 bytes");
static_assert(offsetof(LoginHistory, accountName) == 0x04);
static_assert(offsetof(LoginHistory, reserved2C) == 0x2C);
static_assert(offsetof(LoginHistory, passwordLength) == 0x30);
static_assert(offsetof(LoginHistory, digestHigh) == 0x38);
static_assert(offsetof(LoginHistory, digestLow) == 0x40);
static_assert(offsetof(LoginHistory, lastArenaId) == 0x48);
static_assert(offsetof(LoginHistory, reserved4C) == 0x4C);
static_assert(offsetof(LoginHistory, region) == 0x50);
static_assert(offsetof(LoginHistory, persistent) == 0x150);
static_assert(offsetof(LoginHistory, writePending) == 0x151);
extern LoginHistory loginHistory;

// The fields' texts, each ending at its terminator or at the field's end.
std::u16string LoginHistoryAccount(const LoginHistory& h = loginHistory);
std::u16string LoginHistoryRegion(const LoginHistory& h = loginHistory);
void LoginHistorySetAccount(const std::u16string& account, LoginHistory& h = loginHistory); // at most 11
void LoginHistorySetRegion(const std::u16string& region, LoginHistory& h = loginHistory);   // at most 127

// Where a persistent login's digest text lives: the desktop's protected credential store.
// Each call returns false when no store can be reached.
struct CredentialStore {
    std::function<bool(const std::string& account, const std::string& digestText)> save;
    std::function<bool(const std::string& account, std::string* digestText)> load;
    std::function<bool(const std::string& account)> forget;
};
// The store in use: the Secret Service when built with it, else none; tests install their own.
CredentialStore& loginCredentialStore();

// "<user working folder>/lg.dat" unless set (tests point it elsewhere).
void LoginHistorySetPath(const std::string& path);
const std::string& LoginHistoryPath();

// Reads the history of the last run over the defaults: true when more than 7 bytes were read.
// A saved password length outside 1..31 means no saved password.
bool ReadLoginHistory();
// Writes the history when it is marked for writing: a temporary file renamed over "lg.dat",
// owner-only, so a failure keeps the old file. A persistent login's digest goes to the
// credential store; the file's digest fields are zero. True when written (or nothing to do).
bool WriteLoginHistory();
// After the region choice: a region other than the remembered one becomes the remembered one,
// forgets the last server and marks the history for writing.
void LoginHistoryFollowRegion(const std::u16string& region);

// MD5 (RFC 1321).
std::array<uint8_t, 16> PasswordDigest(const void* data, size_t length);
// The digest text of a password: MD5 of its UTF-8 form cut to 128 bytes, 32 lowercase hex digits.
std::string PasswordDigestText(const std::string& passwordUtf8);
// The digest text of the history's two halves, and back; false for a text that isn't 32 hex digits.
std::string DigestTextFromHalves(uint64_t high, uint64_t low);
bool DigestTextToHalves(const std::string& text, uint64_t* high, uint64_t* low);
// A letter, then 1 to 9 letters or digits (lower case).
bool ValidateAccountName(const std::string& nameUtf8);

class QCheckBox;
class QLineEdit;

constexpr uint32_t TimerKOA = 0x414F4B;    // "KOA": the login went through, end with IDOK
constexpr uint32_t TimerAERR = 0x41455252; // "AERR": give the fields back after a refusal
constexpr uint32_t TimerFpwd = 0x46707764; // "Fpwd": focus the password
constexpr uint32_t TimerFusr = 0x46757372; // "Fusr": focus the account

// The login dialog: opens disabled, the network thread enables it once connected; OK raises
// the pending request. It opens the network thread's start gate when it starts.
class CPlayerLogon : public CBDialog {
public:
    CPlayerLogon();
    int TitleText() const override { return 76; }
    int OkText() const override { return 77; }
    bool OnInitDialog() override;
    static std::string AccountPage();

    // Dialog thread only (the network thread queues them, LoginDialogQueue).
    void DisableFields();
    // The three fields back, OK by the length rule, and the focus timer.
    void EnableFields();
    void StartTimer(uint32_t id); // KOA or AERR
    void OnOK();

    QLineEdit* account() const { return account_; }
    QLineEdit* password() const { return password_; }
    QCheckBox* persistentBox() const { return persistent_; }
    CExplorer2* web() const { return web_; }
    QTimer& timer(uint32_t id) { return id == TimerKOA ? koa_ : id == TimerAERR ? aerr_ : id == TimerFpwd ? fpwd_ : fusr_; }

private:
    void UpdateOk();

    QLineEdit* account_;
    QLineEdit* password_;
    QCheckBox* persistent_;
    CExplorer2* web_;
    CLabel* accountLabel_;
    CLabel* passwordLabel_;
    QTimer koa_, aerr_, fpwd_, fusr_;
    std::string savedDigest_;        // from the history
    bool passwordUnchanged_ = false; // the field still holds the history's '*'s
};

// Runs `work` on the login dialog's thread when it is the current dialog. Any thread.
void LoginDialogQueue(std::function<void(CPlayerLogon&)> work);

struct ACTION_OBJECT;
// On the network thread in state 3: checks the account and sends the login request.
void SendLoginRequest();
// The receiver of the login reply (250, 221).
int OnLoginReply(ACTION_OBJECT* a);
// The status message of a refusal code.
int LoginReplyMessage(const std::string& code);
