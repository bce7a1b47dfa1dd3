#pragma once
// The server selection dialog, shown once the player is logged in: the game servers with their
// state and load, Play, and the progress of a patch download.
#include "launcher_dlg.h"

#include <QTimer>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QProgressBar;
class QLabel;
class QPainter;

// One game server of the last arena list, in the order received.
struct ServerEntry {
    std::string name; // UTF-8, at most 128 bytes
    uint8_t arenaId = 0;
    int8_t state = 0;
    uint8_t load = 0;
};

// The colour (0x00BBGGRR) of each status class.
extern const LauncherColour serverStatusColours[7];
// A server's status class and the word the list shows for it.
struct ServerLook {
    int statusClass;
    const char* word;
};
ServerLook ServerStateLook(int8_t state, uint8_t load);

// The next list to arrive is the dialog's first; Play has been pressed.
extern std::atomic<bool> firstServerList;
extern std::atomic<bool> playPressed;

constexpr int SupportPageCommand = 9271;
constexpr uint32_t PatchTimer = 0x465450; // "FTP"

class CWendropDlg : public CBDialog {
public:
    CWendropDlg();
    ~CWendropDlg() override;
    int TitleText() const override { return 82; }
    int OkText() const override { return 83; }
    int HintText() const override { return 84; }
    bool OnInitDialog() override;

    // Dialog thread: the new entries replace the old; the rows are rebuilt.
    void RefreshServerList(std::vector<ServerEntry> entries);
    // Applies the selection of row `index` (-1 none) and enables Play only where it may.
    void SelectServer(int index);
    // Draws row `row` (-1: an empty list) into `rect`.
    void OnDrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const;
    // The list's selection change and double click (the same).
    void OnSelectionChange();
    void OnPlay();
    // Opens the page in the browser, then ends the dialog.
    void OnSupportPage(const std::string& page);
    // Runs one download step and starts itself again when the step asks to (patch timer).
    void StartPatchTimer(int ms);
    void StopPatchTimer();

    const std::vector<ServerEntry>& entries() const { return entries_; }
    QListWidget* list() const { return list_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* description() const { return description_; }
    CExplorer2* web() const { return web_; }
    QTimer& patchTimer() { return patchTimer_; }

private:
    std::vector<ServerEntry> entries_;
    QListWidget* list_;
    QProgressBar* progress_;
    QLabel* caption_;
    QLabel* description_;
    CExplorer2* web_;
    QTimer patchTimer_;
    bool selecting_ = false; // the dialog itself moves the list's selection
};

// The server dialog while it runs (null when none). Dialog thread.
CWendropDlg* launcherServerDialog();
// Hands a new arena list to the server dialog's thread; kept for nothing when there is none. Any thread.
void RefreshServerList(std::vector<ServerEntry> entries);
// Posts the page to the current dialog, which opens it and closes (SupportPageCommand). Any thread.
void PostSupportPage(const std::string& page);
