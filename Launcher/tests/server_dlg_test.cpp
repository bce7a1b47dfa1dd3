// The server selection dialog: the state table, the rows as drawn, what each selection says and
// allows, and how a new list keeps the selection.
#include "auth_session.h"
#include "game_launch.h"
#include "launcher.h"
#include "launcher_locks.h"
#include "launcher_msg.h"
#include "launcher_test_app.h"
#include "login.h"
#include "region.h"
#include "server_dlg.h"

#include "nurl/nurl.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct Shown {
    std::u16string text;
    LauncherColour colour;
};

QColor qColour(LauncherColour c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

class ServerDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        launcherTestApp();
        nurlUpdateClock64();
        loginHistory = LoginHistory{};
        launcherFlags = patchIdle;
        launcherLocks.Reset();
        authHostForced = false;
        for (ClientVariant& v : clientVariants)
            v = ClientVariant{};
        clientVariants[VariantCampaign].inTree = true;
        clientVariants[VariantCampaign].found = true;
        launcherStatusObserver = [this](const std::u16string& t, LauncherColour c) { seen.push_back({t, c}); };
    }
    void TearDown() override
    {
        launcherStatusObserver = nullptr;
        serverListDue = 0;
    }
    // Runs the dialog, calling `script` once it shows; the script ends it.
    void run(CWendropDlg& d, std::function<void()> script)
    {
        QTimer::singleShot(0, &d, [&] {
            script();
            d.reject();
        });
        d.DoModal();
    }
    // The entries delivered as the network thread delivers them, and waited for.
    void deliver(CWendropDlg& d, std::vector<ServerEntry> entries)
    {
        std::vector<std::string> names;
        for (const ServerEntry& e : entries)
            names.push_back(e.name);
        RefreshServerList(std::move(entries));
        auto arrived = [&] {
            if (d.entries().size() != names.size())
                return false;
            for (size_t i = 0; i < names.size(); ++i)
                if (d.entries()[i].name != names[i])
                    return false;
            return true;
        };
        for (int i = 0; i < 500 && !arrived(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    bool last(int message, LauncherColour colour)
    {
        return !seen.empty() && seen.back().text == GetLocalizedMessage(message) && seen.back().colour == colour;
    }
    std::vector<Shown> seen;
};

const std::vector<ServerEntry> kList = {
    {"Open One", 1, 0, 10}, {"Full One", 1, 0, 100}, {"Maint20", 1, 20, 5}, {"Maint8", 1, 8, 5},
    {"Locked7", 1, -7, 5},  {"NoCap", 1, 1, 5},      {"Beta", 222, 0, 5},   {"Default", 0, 0, 5},
    {"Other", 9, 0, 5},
};

} // namespace

TEST(ServerStates, ClassAndWordOfEachState)
{
    struct Row {
        int state, load, cls;
        const char* word;
    };
    const Row rows[] = {{0, 99, 0, "Open"},       {0, 100, 0, "Full"},         {1, 5, 1, "No Capping"},
                        {3, 100, 5, "No Cap/Spawn"}, {7, 5, 1, "No Cap/Spawn/Kill"}, {8, 5, 3, "Maintenance"},
                        {20, 5, 1, "Maintenance"}, {20, 100, 5, "Maintenance"}, {127, 5, 3, "Maintenance"},
                        {-1, 5, 2, "Syncing"},    {-2, 5, 2, "Starting"},      {-3, 5, 2, "Loading"},
                        {-4, 5, 4, "Offline"},    {-5, 5, 6, "Locked"},        {-128, 5, 6, "Locked"}};
    for (const Row& r : rows) {
        const ServerLook look = ServerStateLook(int8_t(r.state), uint8_t(r.load));
        EXPECT_EQ(look.statusClass, r.cls) << r.state << " " << r.load;
        EXPECT_STREQ(look.word, r.word) << r.state << " " << r.load;
    }
    EXPECT_EQ(serverStatusColours[0], 0x008000u);
    EXPECT_EQ(serverStatusColours[1], 0x209020u);
    EXPECT_EQ(serverStatusColours[6], 0x000000u);
}

// Rows drawn into an image: white with the class colour, or the class colour with white.
TEST_F(ServerDialog, RowsAreDrawnInTheirClassColour)
{
    CWendropDlg d;
    run(d, [&] {
        deliver(d, {{"Full", 1, 0, 100}, {"Maint", 1, 20, 5}, {"Locked", 1, -7, 5}});
        const QRect rect(0, 0, 200, 16);
        for (int row = 0; row < 3; ++row) {
            const ServerLook look = ServerStateLook(d.entries()[size_t(row)].state, d.entries()[size_t(row)].load);
            const QColor colour = qColour(serverStatusColours[look.statusClass]);
            for (bool selected : {false, true}) {
                QImage image(rect.size(), QImage::Format_RGB32);
                image.fill(Qt::gray);
                QPainter p(&image);
                d.OnDrawItem(p, rect, row, selected);
                p.end();
                const QColor fill = selected ? colour : QColor(Qt::white);
                const QColor ink = selected ? QColor(Qt::white) : colour;
                EXPECT_EQ(image.pixelColor(1, 0), fill) << row;
                EXPECT_EQ(image.pixelColor(199, 15), fill) << row;
                int inkLeft = 0, inkRight = 0;
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 200; ++x)
                        if (image.pixelColor(x, y) == ink)
                            ++(x < 100 ? inkLeft : inkRight);
                EXPECT_GT(inkLeft, 5) << row << " the name";
                EXPECT_GT(inkRight, 5) << row << " the word";
            }
        }
        // A row past the list (or an empty list) is white.
        QImage image(QSize(20, 10), QImage::Format_RGB32);
        image.fill(Qt::gray);
        QPainter p(&image);
        d.OnDrawItem(p, QRect(0, 0, 20, 10), 7, true);
        p.end();
        EXPECT_EQ(image.pixelColor(10, 5), QColor(Qt::white));
    });
}

TEST_F(ServerDialog, EachSelectionSaysWhetherItCanBePlayed)
{
    struct Row {
        int row;
        int message;
        LauncherColour colour;
        bool play;
        int32_t chosen;
    };
    const Row rows[] = {
        {0, 61, STATUS_BLUE, true, 1},    {1, 57, STATUS_ORANGE, false, 1}, {2, 58, STATUS_ORANGE, false, 1},
        {4, 56, STATUS_RED, false, 1},    {5, 61, STATUS_BLUE, true, 1},    {6, 86, STATUS_RED, false, 222},
        {7, 61, STATUS_BLUE, true, 1},    {8, 86, STATUS_RED, false, 9},
    };
    loginHistory.lastArenaId = 50; // the first list selects nothing
    CWendropDlg d;
    run(d, [&] {
        deliver(d, kList);
        for (const Row& r : rows) {
            seen.clear();
            d.list()->setCurrentRow(r.row); // as the user's click
            EXPECT_TRUE(last(r.message, r.colour)) << r.row;
            EXPECT_EQ(d.okButton()->isEnabled(), r.play) << r.row;
            EXPECT_EQ(chosenArenaId.load(), r.chosen) << r.row;
            EXPECT_EQ(chosenServerName, kList[size_t(r.row)].name);
        }
        // Restrictions say so first, then whether it is ready.
        seen.clear();
        d.list()->setCurrentRow(5);
        d.list()->setCurrentRow(0);
        d.list()->setCurrentRow(5);
        ASSERT_GE(seen.size(), 2u);
        EXPECT_EQ(seen[seen.size() - 2].text, GetLocalizedMessage(60));
        // Maintenance with access may be played.
        launcherFlags = patchIdle | maintenanceAccess;
        d.list()->setCurrentRow(3);
        EXPECT_TRUE(last(58, STATUS_ORANGE));
        EXPECT_TRUE(d.okButton()->isEnabled());
        // The Public Beta beside the Campaign makes arena 222 ready.
        clientVariants[VariantCampaign].alternateFolder = "/opt/TVK/MorvZoduve PublicBeta";
        d.list()->setCurrentRow(6);
        EXPECT_TRUE(last(61, STATUS_BLUE));
        // A patch being fetched: nothing is selected.
        launcherFlags = 0;
        seen.clear();
        d.list()->setCurrentRow(0);
        EXPECT_TRUE(seen.empty());
        EXPECT_FALSE(d.okButton()->isEnabled());
    });
}

TEST_F(ServerDialog, FirstListSelectsTheRememberedArenaOrNothing)
{
    for (int32_t remembered : {222, 5}) {
        loginHistory.lastArenaId = remembered;
        CWendropDlg d;
        run(d, [&] {
            EXPECT_FALSE(d.list()->isEnabled());
            deliver(d, kList);
            EXPECT_TRUE(d.list()->isEnabled());
            if (remembered == 222) {
                EXPECT_EQ(d.list()->currentRow(), 6);
                EXPECT_TRUE(last(86, STATUS_RED));
            } else {
                EXPECT_EQ(d.list()->selectedItems().size(), 0);
                EXPECT_FALSE(d.okButton()->isEnabled());
            }
        });
    }
}

// The chosen server stays chosen when the next list puts it elsewhere, also beside another
// server of its arena; after Play the rows come back with none selected.
TEST_F(ServerDialog, ANewListKeepsTheChosenServer)
{
    CWendropDlg d;
    run(d, [&] {
        deliver(d, {{"A", 1, 0, 5}, {"B", 1, 0, 5}, {"C", 222, 0, 5}});
        d.list()->setCurrentRow(0);
        EXPECT_EQ(chosenServerName, "A");
        // The next request is due 10 s after the list's arrival, by the clock read then.
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        deliver(d, {{"B", 1, 0, 5}, {"C", 222, 0, 5}, {"A", 1, 0, 5}, {"D", 1, 0, 5}});
        EXPECT_EQ(d.list()->currentRow(), 2);
        EXPECT_EQ(chosenServerName, "A");
        nurlUpdateClock64();
        EXPECT_GE(serverListDue.load(), uint32_t(nurlClockSeconds) + 9);
        // Gone from the list: the last of its arena.
        deliver(d, {{"B", 1, 0, 5}, {"C", 222, 0, 5}, {"D", 1, 0, 5}});
        EXPECT_EQ(chosenServerName, "D");
        // A double click is only a selection.
        emit d.list()->itemDoubleClicked(d.list()->item(0));
        EXPECT_FALSE(launcherLocks.TakePending());
        // Play: requests stop, the choice is frozen, the network thread is asked.
        ASSERT_TRUE(d.okButton()->isEnabled());
        d.okButton()->click();
        EXPECT_EQ(serverListDue.load(), 0u);
        EXPECT_TRUE(playPressed.load());
        EXPECT_FALSE(d.list()->isEnabled());
        EXPECT_FALSE(d.okButton()->isEnabled());
        EXPECT_TRUE(launcherLocks.TakePending());
        EXPECT_EQ(d.result(), 0); // still open
        deliver(d, {{"D", 1, 0, 5}, {"B", 1, 0, 5}});
        EXPECT_EQ(d.list()->count(), 2);
        EXPECT_EQ(d.list()->selectedItems().size(), 0);
        EXPECT_FALSE(d.okButton()->isEnabled());
    });
}

TEST_F(ServerDialog, OpensTheAccountSitesServerPage)
{
    currentWebSuffix = ".quillon.example";
    {
        CWendropDlg d;
        EXPECT_EQ(launcherServerDialog(), &d);
        run(d, [&] { EXPECT_EQ(d.web()->address(), "https://account.quillon.example/wdservers.html"); });
        EXPECT_EQ(d.windowTitle().toStdU16String(), GetLocalizedMessage(82));
        EXPECT_EQ(d.okButton()->text().toStdU16String(), GetLocalizedMessage(83));
    }
    // Gone with the dialog: a list arriving later goes nowhere.
    EXPECT_EQ(launcherServerDialog(), nullptr);
    RefreshServerList({{"Late", 1, 0, 5}});
    QCoreApplication::processEvents();
}
