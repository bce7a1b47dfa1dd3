/*
 * Builds and draws the information panel from two pieces of file-level state: a history of update
 * intervals and a ping value. Intervals are pushed from outside as steps of the game clock, and
 * the drawing turns them into a strip of dots while online. The ping is fetched by the drawing
 * itself, from a settable source or else from the chat. Label texts are kept in the panel and
 * fetched again when the label generation changes.
 */
#include "hud/gameinfo.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "hud/pers.h"
#include "net/chat.h"
#include "render/wm.h"
#include "veh/veh.h"
#include "world/tod.h"

#include "trel/builder.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

constexpr int kIntervalCount = 75;
int32_t g_intervals[kIntervalCount];
int g_intervalsHeld = 0;
uint32_t g_lastPush = 0;

uint32_t g_shownPing = 0, g_pingTime = 0;
int32_t (*g_pingSource)() = nullptr;

int32_t gameInfoMeasuredPing() { return g_pingSource ? g_pingSource() : chatGetPing(); }

const char* const kGameInfoKeys[] = {"hud.gameinfo.fps",    "hud.gameinfo.time",   "hud.gameinfo.fov",
                                     "hud.gameinfo.icon",   "hud.gameinfo.icon.0", "hud.gameinfo.icon.1",
                                     "hud.gameinfo.icon.2"};

} // namespace

void persHUDPushUpdateInterval()
{
    const uint32_t now = gmlpFrameTime;
    if (now == g_lastPush)
        return;
    // The unsigned difference read as signed survives a wrap of the clock: from 0xfffffff6 to 10
    // the step is 20. A step of 200 or more either way is not stored, but the clock reading is
    // still kept below, so the next step is measured from this update.
    const int32_t step = int32_t(now - g_lastPush);
    if (step > -200 && step < 200) {
        std::memmove(g_intervals + 1, g_intervals, sizeof(int32_t) * (kIntervalCount - 1));
        g_intervals[0] = step;
        if (g_intervalsHeld < kIntervalCount)
            ++g_intervalsHeld;
    }
    g_lastPush = now;
}

const int32_t* persHUDUpdateIntervals(int* count)
{
    *count = g_intervalsHeld;
    // The caller gets the live array, not a copy: the next push shifts its contents.
    return g_intervals;
}

void persHUDResetUpdateIntervals()
{
    g_intervalsHeld = 0;
    g_lastPush = 0;
    std::memset(g_intervals, 0, sizeof g_intervals);
}

void gameInfoSetPingSource(int32_t (*source)()) { g_pingSource = source; }
void gameInfoResetPing() { g_shownPing = g_pingTime = 0; }

GameInfoView::GameInfoView()
{
    for (const char* key : kGameInfoKeys)
        Label(key);
}

GameInfoView::~GameInfoView() = default;

const wchar_t* GameInfoView::known(int key)
{
    static_assert(std::size(kGameInfoKeys) == std::size(decltype(known_){}));
    // The generation starts at ~0u, so the texts are normally fetched on the first call. The key
    // is an index into kGameInfoKeys and is not checked here.
    if (knownGeneration_ != LabelGeneration()) {
        for (size_t i = 0; i < std::size(kGameInfoKeys); ++i)
            known_[i] = Label(kGameInfoKeys[i]);
        knownGeneration_ = LabelGeneration();
    }
    return known_[key];
}

void GameInfoView::Draw()
{
    persHUDTextView::Draw();
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    BeginText();
    gc->SetColor(0.85f, 0.77f, 0, 1);
    uint32_t seconds = 0;
    todGetTime(&seconds);
    Print(L"%ls: %.0f ", known(0), double(gmlpFrameRate));
    Print(L"%ls: %02d:%02d\n", known(1), int(seconds / 3600), int(seconds % 3600 / 60));
    if (persIsVehicleCategory(VEH_TYPE_FLOATER))
        Print(L"%ls: %d\n", known(2), int(persGetFieldOfView()));
    // The three modes' keys are literals; only an unknown mode has its key made.
    const int mode = wmGetIconMode();
    char made[24];
    const wchar_t* shown;
    if (mode >= 0 && mode <= 2) {
        shown = known(4 + mode);
    } else {
        std::snprintf(made, sizeof made, "hud.gameinfo.icon.%d", mode);
        shown = Label(made);
    }
    Print(L"%ls: %ls\n", known(3), shown);

    const uint32_t now = gmlpFrameTime;
    const auto measured = [] {
        const int32_t p = gameInfoMeasuredPing();
        return p > 0 ? uint32_t(p) * 2 : 0u;
    };
    if (g_pingTime == 0)
        g_pingTime = now;
    // A shown value of 0 means no ping yet, so the source is asked again on each frame. Once a
    // value is held, it stays until more than 1000 ms have passed.
    if (g_shownPing < 1)
        g_shownPing = measured();
    if (now - g_pingTime > 1000) {
        g_shownPing = measured();
        g_pingTime = now;
    }
    Print(L"Ping: ");
    if (g_shownPing == 0 || g_shownPing > 350) {
        gc->SetColor(0.85f, 0.77f, 0, 1);
        Print(L"N/A\n");
    } else {
        if (g_shownPing > 250)
            gc->SetColor(1, 0, 0, 1);
        else if (g_shownPing > 150)
            gc->SetColor(1, 0.65f, 0, 1);
        else
            gc->SetColor(0, 1, 0, 1);
        Print(L"%ums\n", g_shownPing);
    }

    if (rnmainIsOnline()) {
        gc->DisableTexturing();
        gc->SetColor(1, 1, 1, 1);
        const float span = width_ - (borderRight() + borderLeft());
        int64_t sum = 0;
        for (int i = 0; i < g_intervalsHeld && sum < 15001; ++i) {
            // Each dot sits at the summed age of its update, newest at the left, with 15000 ms
            // filling the span. With a span of 300, steps of 100 ms put the dots 2 pixels apart.
            sum += g_intervals[i];
            // One pixel per update.
            const float x = span * float(sum) / 15000.0f;
            const Trel::Point dot[4] = {{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}};
            gc->DrawQuad(dot, nullptr);
        }
        LowerPen(5);
    }
    FitToText(0);
}

Trel::View* hudMakeGameInfo(_xmlNode* element, Trel::View* parent)
{
    // A failed allocation gives a null view, which is returned without touching the element.
    auto* view = new (std::nothrow) GameInfoView();
    if (view)
        Trel::ApplyElementAttributes(view, element, parent);
    return view;
}
