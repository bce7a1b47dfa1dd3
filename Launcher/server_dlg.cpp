/*
 * Shows the server list, decides whether the selected server may be played and hands a press of
 * Play to the network side. New lists enter through the free RefreshServerList on any thread and
 * are queued to the dialog's thread, where the member of that name rebuilds the rows and ends in
 * SelectServer, which sets the status text and the Play button. The rows carry no text: a delegate
 * paints them from the dialog's entries. Flags such as playPressed and serverListDue are atomics,
 * and g_dialogLock guards the pointer to the running dialog. The same dialog steps a patch
 * download with its timer.
 */
#include "server_dlg.h"

#include "auth_session.h"
#include "game_launch.h"
#include "launcher.h"
#include "launcher_locks.h"
#include "launcher_msg.h"
#include "login.h"
#include "patch_download.h"
#include "region.h"

#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <mutex>

// Indexed by ServerLook::statusClass. Red is the lowest byte, so 0x0060DC is red 0xDC, green 0x60
// and blue 0, an orange. Classes 1 and 5 share one colour.
const LauncherColour serverStatusColours[7] = {0x008000, 0x209020, 0x0060DC, 0xC000C0, 0x0000C0, 0x209020, 0x000000};
std::atomic<bool> firstServerList{true};
std::atomic<bool> playPressed{false};

namespace {

std::mutex g_dialogLock;
CWendropDlg* g_serverDialog = nullptr; // guarded by g_dialogLock

QColor qColour(LauncherColour c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

uint32_t nowSeconds()
{
    nurlUpdateClock64();
    return uint32_t(nurlClockSeconds);
}

void status(int message, LauncherColour colour) { SetStatusText(GetLocalizedMessage(message), colour); }

// Rows are painted by the dialog, from its own entries.
class ServerRowDelegate : public QStyledItemDelegate {
public:
    explicit ServerRowDelegate(const CWendropDlg* dialog) : QStyledItemDelegate(nullptr), dialog_(dialog) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        dialog_->OnDrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

private:
    const CWendropDlg* dialog_;
};

} // namespace

// States 1 to 7 are read as three bits, 1 for capping, 2 for spawning and 4 for killing: state 5
// is 4 + 1 and takes restrictions[4], "No Cap/Kill". Negative states without a case of their own
// are "Locked". From 8 up the word is "Maintenance", in class 3 when bit 8 is set; state 16 lacks
// that bit and takes class 1, or 5 at a load of 100.
ServerLook ServerStateLook(int8_t state, uint8_t load)
{
    static const char* const restrictions[] = {"No Capping",  "No Spawning",   "No Cap/Spawn",     "No Killing",
                                               "No Cap/Kill", "No Spawn/Kill", "No Cap/Spawn/Kill"};
    const int full = load >= 100 ? 5 : 1;
    switch (state) {
    case 0: return {0, load < 100 ? "Open" : "Full"};
    case -1: return {2, "Syncing"};
    case -2: return {2, "Starting"};
    case -3: return {2, "Loading"};
    case -4: return {4, "Offline"};
    default: break;
    }
    if (state < 0)
        return {6, "Locked"};
    if (state <= 7)
        return {full, restrictions[state - 1]};
    return {(state & 8) ? 3 : full, "Maintenance"};
}

CWendropDlg::CWendropDlg() : CBDialog(136)
{
    SetTemplateSize(452, 276);
    web_ = new CExplorer2(this);
    web_->setGeometry(launcherDialogRect(7, 12, 297, 220));
    auto* frame = new QGroupBox(this);
    frame->setGeometry(launcherDialogRect(308, 8, 136, 110));
    caption_ = new QLabel(this);
    caption_->setGeometry(launcherDialogRect(312, 18, 124, 8));
    caption_->hide();
    list_ = new QListWidget(this);
    list_->setGeometry(launcherDialogRect(313, 30, 124, 83));
    list_->setItemDelegate(new ServerRowDelegate(this));
    // setItemDelegate doesn't take ownership; as a child of the list the delegate is destroyed
    // with it.
    list_->itemDelegate()->setParent(list_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stays disabled until the first list arrives in RefreshServerList.
    list_->setEnabled(false);
    auto* descriptionFrame = new QGroupBox(this);
    descriptionFrame->setGeometry(launcherDialogRect(308, 119, 136, 113));
    description_ = new QLabel(this);
    description_->setGeometry(launcherDialogRect(312, 126, 126, 102));
    description_->setStyleSheet(QStringLiteral("color: white;"));
    description_->hide();
    hint()->setGeometry(launcherDialogRect(7, 233, 437, 21));
    cancelButton()->setGeometry(launcherDialogRect(7, 255, 50, 14));
    progress_ = new QProgressBar(this);
    progress_->setGeometry(launcherDialogRect(80, 255, 290, 14));
    progress_->setTextVisible(false);
    progress_->hide();
    okButton()->setGeometry(launcherDialogRect(395, 255, 50, 14));
    okButton()->setEnabled(false);
    // Play asks the network thread for the launch; the launch, a page or a patch ends the dialog.
    disconnect(okButton(), &QPushButton::clicked, this, &QDialog::accept);
    connect(okButton(), &QPushButton::clicked, this, &CWendropDlg::OnPlay);
    connect(list_, &QListWidget::itemSelectionChanged, this, &CWendropDlg::OnSelectionChange);
    // A double click on the row already selected changes no selection, so it needs its own
    // connection to apply the row again.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OnSelectionChange(); });
    // Single shot, so the next step is timed from the end of the one before and steps never pile
    // up.
    patchTimer_.setSingleShot(true);
    patchTimer_.setObjectName(QStringLiteral("FTP"));
    connect(&patchTimer_, &QTimer::timeout, this, [this] {
        const int next = PumpPatchDownload();
        // The step may itself have closed the download, in which case the timer must not start
        // again.
        if (next > 0 && downloadActive)
            patchTimer_.start(next);
    });
    // Published last, so another thread can't find the dialog before its widgets exist.
    std::lock_guard<std::mutex> lock(g_dialogLock);
    g_serverDialog = this;
}

CWendropDlg::~CWendropDlg()
{
    std::lock_guard<std::mutex> lock(g_dialogLock);
    if (g_serverDialog == this)
        g_serverDialog = nullptr;
}

bool CWendropDlg::OnInitDialog()
{
    CBDialog::OnInitDialog();
    caption_->setText(QString::fromStdU16String(GetLocalizedMessage(85)));
    web_->Navigate("https://account" + currentWebSuffix + "/wdservers.html");
    firstServerList = true;
    playPressed = false;
    // Makes a list due at once. The value must not be 0, which SelectServer takes as a reason to
    // refuse a selection.
    serverListDue = nowSeconds();
    return true;
}

void CWendropDlg::RefreshServerList(std::vector<ServerEntry> entries)
{
    // The selected server stays selected by its arena and name, wherever the new list puts it.
    const int previous = list_->currentRow();
    const bool hadSelection = previous >= 0 && size_t(previous) < entries_.size() && list_->currentItem() &&
                              list_->currentItem()->isSelected();
    // A copy, because entries_ is replaced before the comparison.
    const ServerEntry kept = hadSelection ? entries_[size_t(previous)] : ServerEntry{};
    const int keep = hadSelection ? kept.arenaId : loginHistory.lastArenaId;
    int sel = -1;
    {
        // Without the blocker, clearing and refilling the rows could call OnSelectionChange in the
        // middle of the rebuild.
        const QSignalBlocker block(list_);
        list_->clear();
        entries_ = std::move(entries);
        int byName = -1;
        for (size_t i = 0; i < entries_.size(); ++i) {
            list_->addItem(QString());
            if (entries_[i].arenaId == keep)
                sel = int(i);
            if (hadSelection && entries_[i].arenaId == kept.arenaId && entries_[i].name == kept.name)
                byName = int(i);
        }
        // A match of arena and name beats a match of arena alone. With "A" and "B" both in arena 1
        // and "A" selected, the arena match ends on the later row and this puts the selection back
        // on "A".
        if (byName >= 0)
            sel = byName;
    }
    // Only the first list enables the widget and goes back to the arena of the login history,
    // taking the first row that matches.
    if (firstServerList.exchange(false)) {
        list_->setEnabled(true);
        sel = -1;
        for (size_t i = 0; i < entries_.size() && sel < 0; ++i)
            if (entries_[i].arenaId == loginHistory.lastArenaId)
                sel = int(i);
    }
    SelectServer(sel);
    serverListDue = nowSeconds() + 10;
}

void CWendropDlg::SelectServer(int index)
{
    // Play goes off first, so each early return below leaves it disabled.
    okButton()->setEnabled(false);
    // playPressed is tested besides serverListDue because a list already queued when Play was
    // pressed sets a new due time.
    if (!(launcherFlags.load() & patchIdle) || serverListDue.load() == 0 || playPressed.load() || index < 0 ||
        size_t(index) >= entries_.size())
        return;
    description_->clear();
    const ServerEntry& entry = entries_[size_t(index)];
    loginHistory.lastArenaId = entry.arenaId;
    {
        // Moving the row would otherwise signal a selection change and enter this method again.
        const QSignalBlocker block(list_);
        list_->setCurrentRow(index);
    }
    list_->viewport()->update();
    chosenArenaId = entry.arenaId;
    chosenServerName = entry.name;
    if (entry.state < 0) {
        status(56, STATUS_RED);
        return;
    }
    // Tested before maintenance, so a full server is refused even to a player with maintenance
    // access.
    if (entry.load >= 100) {
        status(57, STATUS_ORANGE);
        return;
    }
    if (entry.state >= 8) {
        status(58, STATUS_ORANGE);
        okButton()->setEnabled(launcherFlags.load() & maintenanceAccess);
        return;
    }
    if (entry.state >= 1)
        status(60, STATUS_ORANGE);
    bool ready = true;
    // Arena 0 takes the installed variant's own arena: 1 for the campaign, 222 for the beta. The
    // campaign runs 1 and 22 directly and 222 only with an alternate folder; the beta runs 222
    // directly and 1 or 22 only with its alternate folder. With neither in the tree, or with a
    // forced host, the arena isn't restricted.
    const int32_t id = chosenArenaId.load();
    const bool campaignId = id == 1 || id == 22;
    const ClientVariant& campaign = clientVariants[VariantCampaign];
    const ClientVariant& beta = clientVariants[VariantPublicBeta];
    if (authHostForced) {
        ready = true;
    } else if (campaign.inTree) {
        if (id == 0)
            chosenArenaId = 1;
        else
            ready = campaignId || (id == 222 && !campaign.alternateFolder.empty());
    } else if (beta.inTree) {
        if (id == 0)
            chosenArenaId = 222;
        else
            ready = id == 222 || (campaignId && !beta.alternateFolder.empty());
    }
    if (ready) {
        status(61, STATUS_BLUE);
        okButton()->setEnabled(true);
    } else {
        status(86, STATUS_RED);
    }
}

void CWendropDlg::OnDrawItem(QPainter& p, const QRect& rect, int row, bool selected) const
{
    if (row < 0 || size_t(row) >= entries_.size()) {
        p.fillRect(rect, Qt::white);
        return;
    }
    const ServerEntry& entry = entries_[size_t(row)];
    const ServerLook look = ServerStateLook(entry.state, entry.load);
    const QColor colour = qColour(serverStatusColours[look.statusClass]);
    p.save();
    p.fillRect(rect, selected ? colour : QColor(Qt::white));
    p.setPen(selected ? QColor(Qt::white) : colour);
    const QString name = QString::fromUtf8(entry.name.data(), int(entry.name.size())).left(255);
    // The name gets the left half and the state word the right. In a row 200 wide starting at 0,
    // the name begins at 2 and the word at 102.
    const int middle = rect.left() + rect.width() / 2;
    p.drawText(QRect(QPoint(rect.left() + 2, rect.top() + 1), QPoint(middle, rect.bottom())),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
    p.drawText(QRect(QPoint(middle + 2, rect.top() + 1), QPoint(rect.right() - 1, rect.bottom())),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromLatin1(look.word));
    p.restore();
}

void CWendropDlg::OnSelectionChange()
{
    // Set before SelectServer, which does nothing while the due time is 0.
    serverListDue = nowSeconds();
    const QListWidgetItem* item = list_->currentItem();
    // In Qt the current item need not be selected, so both are checked; -1 clears the choice and
    // leaves Play disabled.
    SelectServer(item && item->isSelected() ? list_->currentRow() : -1);
}

void CWendropDlg::OnPlay()
{
    if (!okButton()->isEnabled())
        return;
    serverListDue = 0;
    playPressed = true;
    list_->setEnabled(false);
    okButton()->setEnabled(false);
    dmsLog(__FILE__, __LINE__, DMS_INFO, "Play: arena %d \"%s\"", chosenArenaId.load(), chosenServerName.c_str());
    // Comes last, so the request is raised only after playPressed is set and the chosen arena is
    // settled.
    launcherLocks.SetPending();
}

void CWendropDlg::OnSupportPage(const std::string& page)
{
    // Opened first; the dialog then ends (it is modal: rejected, not destroyed).
    OpenInBrowser(page.c_str());
    reject();
}

// Starting a running QTimer restarts it, so at most one step is waiting. Qt requires the call on
// the timer's own thread.
void CWendropDlg::StartPatchTimer(int ms) { patchTimer_.start(ms); }

void CWendropDlg::StopPatchTimer() { patchTimer_.stop(); }

CWendropDlg* launcherServerDialog()
{
    std::lock_guard<std::mutex> lock(g_dialogLock);
    return g_serverDialog;
}

void RefreshServerList(std::vector<ServerEntry> entries)
{
    // Held while the call is queued: the destructor takes the same lock, so the dialog can't go
    // away between the test and invokeMethod. Qt drops calls still queued for an object that has
    // been destroyed.
    std::lock_guard<std::mutex> lock(g_dialogLock);
    if (CWendropDlg* d = g_serverDialog)
        QMetaObject::invokeMethod(
            d, [d, e = std::move(entries)]() mutable { d->RefreshServerList(std::move(e)); }, Qt::QueuedConnection);
}

void PostSupportPage(const std::string& page)
{
    // The page is captured by value because the lambda may run after the caller's string is gone.
    OnCurrentDialog([page](CBDialog& d) {
        if (auto* servers = dynamic_cast<CWendropDlg*>(&d)) {
            servers->OnSupportPage(page);
        } else {
            OpenInBrowser(page.c_str());
            d.reject();
        }
    });
}
