/*
 * Draws a map that can be panned and zoomed over a grid of square cells, and answers its mouse and
 * keys. Each frame Draw steps a held zoom key and the running flight, finds the visible cells,
 * then draws the renderers in their order and the view's own objects on top. Clicks and hovers go
 * through those layers the other way round, so what was drawn last answers first. Renderers make
 * and load tiles as cells come into sight and share one loader thread. Object lists are walked
 * through copies holding references, because callbacks may change them.
 */
#include "map/mapview.h"

#include "app/cam.h"
#include "app/gmlp.h"
#include "core/pref.h"
#include "core/world.h"
#include "map/map.h"
#include "map/mapcp.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/ui.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

// World units along one cell side. The view keeps its centre in world units, but scale, pan limits
// and drawing positions in cells: a centre of 25600 is cell 2.
constexpr float kSuperCell = 12800.0f;
constexpr uint32_t kKeyDown = Trel::TypeCode("KEYD"), kKeyUp = Trel::TypeCode("KEYU");
// KeyDown tests the arrows as the range kUp to kLeft, so these four codes have to stay next to
// each other.
enum : int32_t { kSpace = 32, kPadMinus = 269, kPadPlus = 270, kUp = 273, kDown = 274, kRight = 275, kLeft = 276 };

int g_liveViews;

bool tutorialRunning()
{
    TutorialManager* t = TutorialManager::GetInstance();
    return t && t->IsRunning();
}

void tutorialPost(uint32_t kind, int32_t value)
{
    if (TutorialManager* t = TutorialManager::GetInstance())
        t->PostEvent(kind, {value});
}

bool scenarioActive()
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    return m && m->IsActive();
}

} // namespace

// Milliseconds. Blinks, flights and the held zoom are timed by differences of this clock.
int32_t mapClock() { return int32_t(gmlpFrameTime); }

// A terrain name of "na" counts as no terrain. The answer sets the size of a wheel step and the
// colour of the player's arrow.
bool mapScenarioTerrainLoaded()
{
    ScenarioManager* m = ScenarioManager::GetInstance();
    return m && m->IsActive() && m->GetTerrainName() != "na";
}

int SuperCellMapViewCount() { return g_liveViews; }
void SuperCellMapViewSetCount(int count) { g_liveViews = count; }

// ---- thread base ------------------------------------------------------------------------------

KDThread::~KDThread() { StopAndJoin(); }

void KDThread::Start()
{
    // A thread object runs once: a second Start does nothing, and neither does a Start after
    // StopAndJoin.
    if (stop_.load() || started_.exchange(1))
        return;
    // Set before the thread exists, so that a very short Run can't clear the flag first and have
    // it set again afterwards.
    running_ = true;
    thread_ = std::thread([this] {
        Run();
        running_ = false;
    });
}

void KDThread::StopAndJoin()
{
    // The exchange lets OnStop run once, however often this is called; LoadThread::Stop and the
    // destructors both come through here.
    if (!stop_.exchange(1))
        OnStop();
    // A thread can't join itself, so a call from inside Run only sets the stop flag. After the
    // first join joinable() is false and later calls pass by.
    if (started_.load() && thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// ---- map objects ------------------------------------------------------------------------------

using MapObject = SuperCellMapView::MapObject;
using MapObjectList = SuperCellMapView::MapObjectList;
using Renderer = SuperCellMapView::Renderer;

MapObject::~MapObject() = default;

void MapObject::Draw(SuperCellMapView* view)
{
    if (children)
        children->Draw(view);
}
void MapObject::Select(SuperCellMapView*) { selected = true; }
void MapObject::Deselect(SuperCellMapView*) { selected = false; }
bool MapObject::HitTest(SuperCellMapView*, float, float) { return false; }
void MapObject::Hover(SuperCellMapView*, int) {}

void MapObject::Blink(SuperCellMapView*, float seconds)
{
    if (!visible || !std::isfinite(seconds))
        return;
    // Up to a day: a longer blink is still one, and the clock's sum stays in range.
    blinkEnd = mapClock() + int32_t(std::clamp(seconds, 0.0f, 86400.0f) * 1000);
    // A toggle time of 0 has already passed, so the next BlinkTick switches the object at once.
    nextBlinkToggle = 0;
}

// Switches visible every 500 ms at the earliest, as frames come. A blink of 2 seconds begun at
// 10000 hides at 10000, shows at 10500 and so on; the first tick after 12000 ends it with the
// object shown, whichever half it was in.
void MapObject::BlinkTick()
{
    const int32_t now = mapClock();
    if (blinkEnd < now) {
        visible = true;
        blinkEnd = nextBlinkToggle = 0;
    } else if (now >= nextBlinkToggle) {
        visible = !visible;
        nextBlinkToggle = now + 500;
    }
}

// Null is ignored. Duplicates are kept and drawn twice, and Remove takes out the first one it
// finds.
void MapObjectList::Add(MapObject* object)
{
    if (object)
        entries_.emplace_back(object);
}

void MapObjectList::Remove(MapObject* object)
{
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.get() == object; });
    if (it == entries_.end())
        return;
    // The last reference may go with the entry: it drops once the list is whole again.
    const Trel::ref_ptr<MapObject> gone = std::move(*it);
    entries_.erase(it);
}

void MapObjectList::Draw(SuperCellMapView* view)
{
    // Copy: an object's drawing may change the list, or drop the list itself. The copies keep
    // their room from frame to frame, one for each depth of lists drawn inside an object's draw
    // (a deque: a deeper one added never moves those in use).
    thread_local std::deque<std::vector<Trel::ref_ptr<MapObject>>> copies;
    thread_local size_t depth = 0;
    if (copies.size() <= depth)
        copies.emplace_back();
    std::vector<Trel::ref_ptr<MapObject>>& copy = copies[depth];
    copy.assign(entries_.begin(), entries_.end());
    // Raised before the objects draw, so that a list drawn from inside one of them takes the next
    // copy and leaves this one alone.
    ++depth;
    for (const auto& o : copy) {
        // A blinking object keeps blinking while hidden; an invisible one never starts.
        if (o->blinkEnd != 0)
            o->BlinkTick();
        if (o->visible)
            o->Draw(view);
    }
    // Drops the references but keeps the room. An object removed while drawing may die here, so
    // depth still counts this copy until the clearing is done.
    copy.clear();
    --depth;
}

bool MapObjectList::Click(SuperCellMapView* view, float x, float y, int button)
{
    float mx, my;
    view->ScreenToMap(x, y, &mx, &my);
    return click(view, x, y, mx, my, button);
}

bool MapObjectList::click(SuperCellMapView* view, float x, float y, float mx, float my, int button)
{
    const std::vector<Trel::ref_ptr<MapObject>> copy(entries_.begin(), entries_.end());
    // Last to first, the reverse of drawing. Children are asked before their parent, and a hidden
    // parent hides its children from the click too.
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        MapObject* o = it->get();
        if (!o->visible)
            continue;
        if (o->children && o->children->click(view, x, y, mx, my, button))
            return true;
        // An object that is hit but not selectable doesn't stop the search; the click falls
        // through to what lies beneath it.
        if (o->selectable && o->HitTest(view, mx, my)) {
            view->SelectObject(o);
            return true;
        }
    }
    return false;
}

MapObject* MapObjectList::hoverFind(SuperCellMapView* view, float x, float y, float mx, float my, int state,
                                    bool* childTook)
{
    const std::vector<Trel::ref_ptr<MapObject>> copy(entries_.begin(), entries_.end());
    for (auto it = copy.rbegin(); it != copy.rend(); ++it) {
        MapObject* o = it->get();
        if (!o->visible)
            continue;
        // The nested HoverAt has already set the hovered object and sent the messages. childTook
        // tells the caller that the hover is settled although no object comes back.
        if (o->children && o->children->HoverAt(view, x, y, state)) {
            *childTook = true;
            return nullptr;
        }
        if (o->HitTest(view, mx, my))
            return o;
    }
    return nullptr;
}

bool MapObjectList::HoverAt(SuperCellMapView* view, float x, float y, int state)
{
    float mx, my;
    view->ScreenToMap(x, y, &mx, &my);
    bool childTook = false;
    Trel::ref_ptr<MapObject> found = hoverFind(view, x, y, mx, my, state, &childTook);
    if (childTook)
        return true;
    if (!found)
        return false;
    // The reference keeps the old object alive through SetHovered. Hover gets 2 when the pointer
    // leaves, 0 when it enters and 1 while it stays, and the old object hears of leaving before
    // the new one of entering.
    Trel::ref_ptr<MapObject> old = view->Hovered();
    if (old && old != found.get())
        old->Hover(view, 2);
    view->SetHovered(found.get());
    found->Hover(view, old == found.get() ? 1 : 0);
    return true;
}

// Gathers every visible object under the point, selectable or not, in list order with children
// ahead of their parent.
void MapObjectList::Collect(SuperCellMapView* view, float mx, float my, std::vector<Trel::ref_ptr<MapObject>>& out)
{
    const std::vector<Trel::ref_ptr<MapObject>> copy(entries_.begin(), entries_.end());
    for (const auto& o : copy) {
        if (!o->visible)
            continue;
        if (o->children)
            o->children->Collect(view, mx, my, out);
        if (o->HitTest(view, mx, my))
            out.push_back(o);
    }
}

// ---- renderers and tiles -----------------------------------------------------------------------

namespace {
// The process-wide holder of the loader; its destructor is the last resort at exit.
struct LoaderHolder {
    Trel::ref_ptr<Renderer::LoadThread> loader;
    ~LoaderHolder() { loader.reset(); }
};
LoaderHolder& holder()
{
    static LoaderHolder h;
    return h;
}
} // namespace

Renderer::SuperCell::SuperCell(Renderer* o, int32_t x, int32_t y) : sx(x), sy(y), owner(o), objects(new MapObjectList) {}

Renderer::LoadThread::LoadThread(Renderer* owner) : owner_(owner) { queue_.reserve(64); }

Renderer::LoadThread::~LoadThread() { Stop(); }

void Renderer::LoadThread::Stop()
{
    {
        // Under the lock, so that a waiter checking the flag can't miss the wake-up.
        std::lock_guard<std::mutex> lock(mutex_);
        stopRequest_ = true;
    }
    wake_.notify_all();
    // Called after the lock is released: the thread needs the mutex to wake and see the flag, so
    // joining while holding it would hang.
    StopAndJoin();
}

void Renderer::LoadThread::Enqueue(SuperCell* tile)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Render passes over a tile whose loading flag is set, so marking it here keeps the drawing
    // thread from loading a queued tile as well.
    tile->loading.exchange(1);
    queue_.push_back(tile);
    wake_.notify_one();
}

// The queue holds bare pointers, so a renderer has to take its tiles out before it lets them go.
void Renderer::LoadThread::RemoveOwner(Renderer* renderer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](SuperCell* t) { return t->owner == renderer; }),
                 queue_.end());
}

size_t Renderer::LoadThread::QueueLength()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

void Renderer::LoadThread::Run()
{
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopRequest_ || !queue_.empty(); });
        // Stop is looked at before the queue, so tiles still waiting at shutdown are left
        // unloaded.
        if (stopRequest_)
            return;
        SuperCell* tile = queue_.front();
        queue_.erase(queue_.begin());
        // Load runs without the lock, so Enqueue and RemoveOwner needn't wait for it to end.
        lock.unlock();
        if (tile->loading.load() == 1)
            tile->Load();
    }
}

// Null before the first renderer is made and again after ShutdownLoader.
Renderer::LoadThread* Renderer::Loader() { return holder().loader.get(); }

void Renderer::ShutdownLoader()
{
    // Renderers of views still alive keep the object; the thread ends here all the same.
    if (holder().loader)
        holder().loader->Stop();
    // With the holder empty, the next Renderer to be made starts a fresh loader.
    holder().loader.reset();
}

Renderer::Renderer() : objects(new MapObjectList)
{
    if (!holder().loader) {
        holder().loader = new LoadThread(this);
        holder().loader->Start();
    }
    // The renderer's own reference keeps the object valid for RemoveOwner even after the holder
    // has let go of it.
    loader_ = holder().loader;
}

Renderer::~Renderer()
{
    // Has to come before tiles.clear(), while the queue's pointers to this renderer's tiles still
    // point at something.
    if (loader_)
        loader_->RemoveOwner(this);
    loader_.reset();
    objects.reset();
    tiles.clear();
}

void Renderer::Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Set before any tile draws, since a tile's Draw gets only the graphics context and finds its
    // view through here.
    lastView = view;
    Trel::GraphicsContext* gc = view ? view->GetGraphicsContext() : nullptr;
    // Both upper bounds are included here, while walkVisible stops short of them.
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            auto it = tiles.find({x, y});
            // Tiles stay in the map once made. A null from CreateSuperCell is stored too, so that
            // cell is skipped without asking again.
            if (it == tiles.end())
                it = tiles.emplace(std::make_pair(x, y), Trel::ref_ptr<SuperCell>(CreateSuperCell(x, y))).first;
            SuperCell* tile = it->second.get();
            if (!tile)
                continue;
            // Loads on the drawing thread, within the frame, so a tile that finishes loading is
            // drawn in the same pass. One waiting in the loader's queue has its loading flag set
            // and is left to it.
            if (!tile->loaded.load() && !tile->loading.load()) {
                tile->loading.exchange(1);
                tile->Load();
            }
            if (tile->loaded.load()) {
                if (gc)
                    tile->Draw(gc);
                if (view)
                    tile->objects->Draw(view);
            }
        }
    }
    if (view)
        objects->Draw(view);
}

// Asks the object list of each existing tile in view, row by row, and stops at the first that says
// yes. It makes no tiles.
template <class F>
bool Renderer::walkVisible(SuperCellMapView* view, F&& ask)
{
    int32_t c0, r0, c1, r1;
    view->VisibleRange(&c0, &r0, &c1, &r1);
    for (int32_t y = r0; y < r1; ++y)
        for (int32_t x = c0; x < c1; ++x) {
            auto it = tiles.find({x, y});
            if (it != tiles.end() && it->second && ask(it->second->objects.get()))
                return true;
        }
    return false;
}

// mx and my are still view coordinates here: MouseDown passes its own x and y, and each list
// converts them in Click.
bool Renderer::HandleClick(SuperCellMapView* view, float mx, float my, int button)
{
    if (objects->Click(view, mx, my, button))
        return true;
    return walkVisible(view, [&](MapObjectList* list) { return list->Click(view, mx, my, button); });
}

bool Renderer::HandleHover(SuperCellMapView* view, float mx, float my, int state)
{
    if (objects->HoverAt(view, mx, my, state))
        return true;
    return walkVisible(view, [&](MapObjectList* list) { return list->HoverAt(view, mx, my, state); });
}

void Renderer::Collect(SuperCellMapView* view, float px, float py, std::vector<Trel::ref_ptr<MapObject>>& out)
{
    objects->Collect(view, px, py, out);
    // A point past any world (a page's or a press's) has no tile under it.
    if (!(std::fabs(px) < float(1 << 30) && std::fabs(py) < float(1 << 30)))
        return;
    // The cast drops the fraction towards zero, so -0.5 becomes 0 although it lies in cell -1.
    // Looking at X - 1 and Y - 1 as well covers negative positions. The test above also turns away
    // NaN, which can't be cast.
    const int32_t X = int32_t(px), Y = int32_t(py);
    for (int32_t x = X - 1; x <= X; ++x)
        for (int32_t y = Y - 1; y <= Y; ++y) {
            auto it = tiles.find({x, y});
            if (it != tiles.end() && it->second)
                it->second->objects->Collect(view, px, py, out);
        }
}

// lastView is a bare pointer. A renderer kept alive by another reference would otherwise go on
// pointing at a destroyed view.
void Renderer::ViewGone(SuperCellMapView* view)
{
    if (lastView == view)
        lastView = nullptr;
}

// ---- the view ---------------------------------------------------------------------------------

SuperCellMapView::SuperCellMapView() : objects_(new MapObjectList)
{
    ++g_liveViews;
    SetBackgroundColor(1, 1, 1, 1);
}

SuperCellMapView::~SuperCellMapView()
{
    if (filterGone_)
        filterGone_();
    // Done while the renderers are still held, because the next step may destroy them.
    for (auto& r : renderers_)
        r->ViewGone(this);
    renderers_.clear();
    // The loop is given bare pointers, so the filters are taken off it before the view's
    // references are dropped.
    if (Trel::MessageLoop* loop = uiGetMessageLoop())
        for (auto& f : loopFilters_)
            loop->RemoveCommonFilter(f.get());
    loopFilters_.clear();
    --g_liveViews;
    objects_.reset();
    hovered_.reset();
    selected_.reset();
}

// With no message loop the filter is neither installed nor kept.
void SuperCellMapView::AddLoopFilter(Trel::MessageFilter* filter)
{
    if (Trel::MessageLoop* loop = uiGetMessageLoop()) {
        loop->AddCommonFilter(filter);
        loopFilters_.emplace_back(filter);
    }
}

void SuperCellMapView::GetMinSize(float* width, float* height)
{
    *width = 300;
    *height = 300;
}

void SuperCellMapView::GetMaxSize(float* width, float* height)
{
    *width = 300;
    *height = 300;
}

// Halves the exponent by shifting the float's bits. 4.0 is 0x40800000; less 0x3F800000, halved and
// added back it is 0x40000000, exactly 2.0. Between even powers of two the result is a little
// high, 1.5 for 2.0, and 0 gives a tiny positive number.
float SuperCellMapView::ApproxSqrt(float squared)
{
    int32_t bits;
    std::memcpy(&bits, &squared, 4);
    bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
    float out;
    std::memcpy(&out, &bits, 4);
    return out;
}

// Scale is the number of cells across the width, so 800 pixels at scale 4 give 200 pixels a cell.
// The 1 for an unsized view keeps ScreenToMap from dividing by zero.
float SuperCellMapView::PixelsPerSuperCell() const
{
    return width_ != 0 && scale_ != 0 ? width_ / scale_ : 1.0f;
}

void SuperCellMapView::MapToView(float px, float py, float* x, float* y) const
{
    // Scale counts cells across, and height over width turns that into cells upwards. In an 800 by
    // 600 view at scale 4, the centre's own cell position comes out at (2 * 200, 1.5 * 200) =
    // (400, 300).
    const float k = PixelsPerSuperCell();
    const float a = width_ != 0 && height_ != 0 ? height_ / width_ : 1.0f;
    *x = (px - centreX_ / kSuperCell + scale_ / 2) * k;
    *y = (py - centreY_ / kSuperCell + a * scale_ / 2) * k;
}

void SuperCellMapView::ScreenToMap(float x, float y, float* mx, float* my) const
{
    // The inverse of MapToView: in the same view with its centre at cell 10, x = 400 gives 400 /
    // 200 - (2 - 10) = 10.
    const float k = PixelsPerSuperCell();
    const float a = width_ != 0 && height_ != 0 ? height_ / width_ : 1.0f;
    *mx = x / k - (scale_ / 2 - centreX_ / kSuperCell);
    *my = y / k - (scale_ / 2 * a - centreY_ / kSuperCell);
}

void SuperCellMapView::ScreenToWorld(float x, float y, float* wx, float* wy) const
{
    ScreenToMap(x, y, wx, wy);
    *wx *= kSuperCell;
    *wy *= kSuperCell;
}

void SuperCellMapView::GetPositionSuperCell(float* sx, float* sy) const
{
    *sx = centreX_ / kSuperCell;
    *sy = centreY_ / kSuperCell;
}

void SuperCellMapView::VisibleRange(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const
{
    // Centre 10.5 at scale 4 spans 8.5 to 12.5, so the columns run from 8 to 13: floor and ceil
    // take in cells that are partly in sight.
    const float cx = centreX_ / kSuperCell, cy = centreY_ / kSuperCell;
    const float a = width_ != 0 && height_ != 0 ? height_ / width_ : 1.0f;
    // A page can give any centre, scale and size: the range keeps to cell numbers far past any world
    // and to a bounded count of cells about the centre, each of which a renderer visits a frame.
    const auto span = [](double lo, double hi, double centre, int32_t* first, int32_t* last) {
        // A non-finite end gives the range 0 to 0. A range wider than 256 is cut evenly about the
        // centre: scale 1000 at centre 0 would be -500 to 500 and becomes -128 to 128.
        constexpr double kLimit = double(1 << 30), kMostAcross = 256;
        if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(centre))
            lo = hi = centre = 0;
        if (hi - lo > kMostAcross) {
            lo = std::floor(centre - kMostAcross / 2);
            hi = lo + kMostAcross;
        }
        *first = int32_t(std::clamp(lo, -kLimit, kLimit));
        *last = int32_t(std::clamp(hi, -kLimit, kLimit));
    };
    span(std::floor(double(cx) - scale_ / 2), std::ceil(double(cx) + scale_ / 2), cx, x0, x1);
    span(std::floor(double(cy) - a * scale_ / 2), std::ceil(double(cy) + a * scale_ / 2), cy, y0, y1);
}

void SuperCellMapView::DrawMapSquare(int texture, float px, float py, float side, float degrees)
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    float x, y;
    MapToView(px, py, &x, &y);
    const float h = side * PixelsPerSuperCell() / 2;
    // Turning by minus the heading about the view axis: clockwise on a y-up screen.
    const float r = -degrees * 3.14159265f / 180.0f, c = std::cos(r), s = std::sin(r);
    // The position is the middle of the square, and h is half its side in pixels. At 90 degrees c
    // is 0 and s is -1, so the middle of the top edge, (0, h), turns to (h, 0) and points right.
    const float corners[4][2] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
    Trel::Point quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = {x + corners[i][0] * c - corners[i][1] * s, y + corners[i][0] * s + corners[i][1] * c};
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A negative texture index means a plain quad in the colour set last.
    if (texture >= 0) {
        gc->EnableTexturing();
        gc->BindTexture(texture);
        gc->DrawQuad(quad, uv);
    } else {
        gc->DisableTexturing();
        gc->DrawQuad(quad, nullptr);
    }
}

void SuperCellMapView::DrawMapRect(int texture, float px, float py, float w, float h)
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    float x, y;
    MapToView(px, py, &x, &y);
    const float k = PixelsPerSuperCell();
    // Here the position is the lower left corner, not the middle as in DrawMapSquare; the
    // rectangle grows right and up.
    const Trel::Point quad[4] = {{x, y}, {x + w * k, y}, {x + w * k, y + h * k}, {x, y + h * k}};
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (texture >= 0) {
        gc->EnableTexturing();
        gc->BindTexture(texture);
        gc->DrawQuad(quad, uv);
    } else {
        gc->DisableTexturing();
        gc->DrawQuad(quad, nullptr);
    }
}

void SuperCellMapView::restartFlight()
{
    // A target of 0, 0 stands for no flight. MouseDown and MouseWheel cancel by zeroing it, and a
    // moved centre then starts nothing.
    if (panTargetX_ != 0 || panTargetY_ != 0)
        SetPanPositionXY(panTargetX_, panTargetY_, targetScale_);
}

void SuperCellMapView::SetPositionXY(float x, float y, bool retarget)
{
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    centreX_ = x;
    centreY_ = y;
    // The flight's direction and distance were worked out from the old centre, so they are worked
    // out again from the new one.
    if (retarget)
        restartFlight();
}

void SuperCellMapView::SetPositionLatLon(float lat, float lon)
{
    if (!std::isfinite(lat) || !std::isfinite(lon))
        return;
    // Degrees become world units in proportion, each axis with its own factor: longitude 90 gives
    // 4320000, which is cell 337.5.
    centreX_ = lon * 8640000.0f / 180.0f;
    centreY_ = lat * 4211200.0f / 70.1875f;
    restartFlight();
}

void SuperCellMapView::SetPositionSuperCell(float sx, float sy)
{
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return;
    centreX_ = sx * kSuperCell;
    centreY_ = sy * kSuperCell;
    restartFlight();
}

// The two limits are checked apart, and a bad value leaves the old one in place. The current scale
// isn't clamped until the next SetScale or flight.
void SuperCellMapView::SetScaleLimits(float minimum, float maximum)
{
    if (std::isfinite(minimum) && minimum > 0)
        minScale_ = minimum;
    if (std::isfinite(maximum) && maximum > 0)
        maxScale_ = maximum;
}

// In cells, not world units: MouseDragged clamps the centre to them before multiplying by the cell
// size.
void SuperCellMapView::SetPanLimits(float minX, float minY, float maxX, float maxY)
{
    if (std::isfinite(minX))
        minPanX_ = minX;
    if (std::isfinite(minY))
        minPanY_ = minY;
    if (std::isfinite(maxX))
        maxPanX_ = maxX;
    if (std::isfinite(maxY))
        maxPanY_ = maxY;
}

void SuperCellMapView::SetScale(float s)
{
    if (!std::isfinite(s))
        return;
    if (followSelection_ && selected_) {
        // Cleared first, so that the centre jumps to the selection on the first zoom after
        // selecting and later zooms leave it where the user moves it.
        followSelection_ = false;
        if (auto* so = dynamic_cast<StratMapObject*>(selected_.get())) {
            int32_t x = so->strat.PosX, y = so->strat.PosY;
            // A town is seen from the middle of its parts.
            if (so->strat.StratClass == CLASS_CP)
                so->strat.GetTownCentre(&x, &y);
            centreX_ = float(x);
            centreY_ = float(y);
            restartFlight();
        }
    }
    // The maximum is applied last, so it wins if the two limits cross.
    float n = std::max(s, minScale_);
    n = std::min(n, maxScale_);
    // A smaller scale shows fewer cells, which is zooming in. A request that the limits turn into
    // the current scale posts no event.
    if (n != scale_)
        tutorialPost(TUT_EVENT_MAP, scale_ > n ? TUT_MAP_ZOOMIN : TUT_MAP_ZOOMOUT);
    scale_ = n;
    // The width cancels out, leaving the power of ten above 0.1736 / scale. Scale 4 gives 0.043
    // and so a unit of 0.1, which ScaleMapObject labels 10 km.
    if (width_ != 0 && scale_ != 0)
        scaleUnit_ = std::pow(10.0f, std::floor(std::log10(width_ / scale_ * 0.078125f / (width_ * 0.9f * 0.5f))) + 1);
}

float SuperCellMapView::MapScale(bool recompute)
{
    if (width_ == 0 || scale_ == 0)
        return 1.0f;
    // A unit of 0 means none has been worked out yet, so it is computed even without recompute.
    if (scaleUnit_ == 0 || recompute)
        scaleUnit_ = std::pow(10.0f, std::floor(std::log10(width_ / scale_ * 0.078125f / (width_ * 0.9f * 0.5f))) + 1);
    return scaleUnit_ * navScale_;
}

void SuperCellMapView::SetAlpha(float a)
{
    if (std::isfinite(a))
        alpha_ = a;
}

void SuperCellMapView::SetNavScale(float n)
{
    if (std::isfinite(n))
        navScale_ = n;
}

// Sets up a flight of three phases that advanceFlight carries out: zoom out, pan, zoom in. A scale
// of 0 means keep the present one. Returns the distance in world units, or 0 when an argument
// isn't finite.
float SuperCellMapView::SetPanPositionXY(float x, float y, float s)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(s))
        return 0;
    const int32_t now = mapClock();
    panTargetX_ = x;
    panTargetY_ = y;
    phase_ = 1;
    flightStep_ = now;
    const float dx = x - centreX_, dy = y - centreY_;
    flightDistance_ = ApproxSqrt(dx * dx + dy * dy);
    // The farther the target, the wider the view during the pan: 200000 world units ask for scale
    // 5, 400000 for scale 10.
    const float g = flightDistance_ / 200000.0f * 5.0f;
    if (s == 0)
        s = scale_;
    followSelection_ = false;
    startScale_ = scale_;
    targetScale_ = s < minScale_ ? minScale_ : std::min(s, maxScale_);
    // The widest of the three wins, so the first phase never has to zoom in. From scale 2 to a
    // target scale of 1 over 400000 units the pan runs at 10, if the limits allow it.
    float f = std::max({g, scale_, targetScale_});
    f = minScale_ > f ? minScale_ : std::min(f, maxScale_);
    flightScale_ = f;
    // The pan's speed follows the flight scale; a pan that starts at once ends by the target
    // scale, so a close target seen from far out is reached with a jump at the end.
    flightPanMs_ = flightScale_ < 0.5f ? 800.0f : 1500.0f;
    if (scale_ == flightScale_) {
        phase_ = 2;
        flightEnd_ = now + (targetScale_ < 0.5f ? 800 : 1500);
    } else {
        flightEnd_ = now + 750;
    }
    // The approximate root is enough for speed and scale, but the direction needs the exact length
    // to come out as a unit vector.
    const float length = std::sqrt(dx * dx + dy * dy);
    panDirX_ = dx;
    panDirY_ = dy;
    // A target equal to the centre has no direction; dividing would give NaN and spoil the centre.
    if (length != 0) {
        panDirX_ /= length;
        panDirY_ /= length;
    }
    return length;
}

// Moves the flight on by the time since the last call. Phase 1 widens the scale, 2 moves the
// centre, 3 narrows the scale and 0 is rest. Setting flightStep_ to flightEnd_ marks a phase as
// finished.
void SuperCellMapView::advanceFlight(int32_t now)
{
    if (phase_ == 1) {
        // The body runs once: it either takes a step and breaks, or marks the end, which fails the
        // condition. From scale 2 to 10 a frame of 75 ms adds 8 * 75 / 750 = 0.8.
        while (scale_ < flightScale_ && flightStep_ < flightEnd_) {
            const float step = std::fabs(flightScale_ - startScale_) * float(now - flightStep_) / 750.0f;
            if (flightScale_ - scale_ > step) {
                scale_ += step;
                flightStep_ = now;
                break;
            }
            flightStep_ = flightEnd_;
        }
        if (scale_ >= flightScale_ || flightStep_ >= flightEnd_) {
            scale_ = flightScale_;
            phase_ = 2;
            flightStep_ = now;
            flightPanMs_ = flightScale_ < 0.5f ? 800.0f : 1500.0f;
            flightEnd_ = now + int32_t(flightPanMs_);
        }
    } else if (phase_ == 2) {
        // The centre is put exactly on the target before zooming in, so rounding in the steps
        // leaves no offset.
        if (flightStep_ >= flightEnd_) {
            centreX_ = panTargetX_;
            centreY_ = panTargetY_;
            phase_ = 3;
            flightStep_ = now;
            flightEnd_ = now + 750;
        } else {
            const float d = float(now - flightStep_) / flightPanMs_ * flightDistance_;
            // Ends the pan once a step would cover what is left on both axes, which keeps it from
            // overshooting. Over 400000 units in 1500 ms, a frame of 75 ms moves about 20000.
            if (d >= std::fabs(centreX_ - panTargetX_) && d >= std::fabs(centreY_ - panTargetY_)) {
                centreX_ = panTargetX_;
                centreY_ = panTargetY_;
                flightStep_ = flightEnd_;
            } else {
                centreX_ += d * panDirX_;
                centreY_ += d * panDirY_;
                flightStep_ = now;
            }
        }
    } else if (phase_ == 3) {
        // The first phase in reverse, shrinking the scale to the target over 750 ms.
        while (scale_ > targetScale_ && flightStep_ < flightEnd_) {
            const float step = float(now - flightStep_) / 750.0f * std::fabs(flightScale_ - targetScale_);
            if (scale_ - targetScale_ > step) {
                scale_ -= step;
                flightStep_ = now;
                break;
            }
            flightStep_ = flightEnd_;
        }
        if (scale_ <= targetScale_ || flightStep_ >= flightEnd_) {
            scale_ = targetScale_;
            flightStep_ = flightEnd_ = now;
            phase_ = 0;
            // With the target back at 0, 0, later moves of the centre don't start the finished
            // flight again.
            panTargetX_ = panTargetY_ = 0;
            flightScale_ = targetScale_;
        }
    }
}

// 1 zooms in, -1 out and 0 stops. The time is set to now so that the first step comes with the
// next Draw; the rest follow at least 50 ms apart.
void SuperCellMapView::SetZoomDirection(int direction)
{
    zoomDirection_ = direction;
    nextZoomStep_ = mapClock();
}

void SuperCellMapView::Draw()
{
    const int32_t now = mapClock();
    if (zoomDirection_ != 0 && now >= nextZoomStep_) {
        // Goes through MouseWheel, so a held key obeys the same step size and also cancels a
        // flight.
        MouseWheel(0, 0, zoomDirection_);
        nextZoomStep_ = now + 50;
    }
    // Before VisibleRange, so that the cells asked for match the centre and scale they are drawn
    // with.
    advanceFlight(now);
    Trel::View::Draw();
    Trel::GraphicsContext* gc = GetGraphicsContext();
    int32_t x0, y0, x1, y1;
    VisibleRange(&x0, &y0, &x1, &y1);
    if (gc)
        gc->SetColor(1, 1, 1, alpha_);
    const std::vector<Trel::ref_ptr<Renderer>> copy = renderers_;
    for (const auto& r : copy)
        if (inScale(r.get()))
            r->Render(this, x0, y0, x1, y1);
    objects_->Draw(this);
    if (gc)
        gc->SetColor(1, 1, 1, alpha_);
}

void SuperCellMapView::AddRenderer(Renderer* renderer)
{
    if (renderer)
        renderers_.emplace_back(renderer);
}

// Null clears the selection, and an object that isn't selectable leaves it as it was.
void SuperCellMapView::SelectObject(MapObject* object)
{
    if (object && !object->selectable)
        return;
    if (object != selected_.get()) {
        Trel::ref_ptr<MapObject> old = selected_;
        // Changed before the callbacks, so that Deselect and Select already see the new selection
        // in the view.
        selected_ = object;
        if (old)
            old->Deselect(this);
        if (object)
            object->Select(this);
    }
    // Set even when the same object is picked again, so the next zoom centres on it once more.
    followSelection_ = true;
}

// Collects from the view's own objects, then the renderers from the top down. Unlike clicks and
// hovers, it doesn't ask whether a renderer is in scale.
void SuperCellMapView::FindObjectsAt(float x, float y, std::vector<Trel::ref_ptr<MapObject>>& out)
{
    float mx, my;
    ScreenToMap(x, y, &mx, &my);
    objects_->Collect(this, mx, my, out);
    const std::vector<Trel::ref_ptr<Renderer>> copy = renderers_;
    for (auto it = copy.rbegin(); it != copy.rend(); ++it)
        (*it)->Collect(this, mx, my, out);
}

void SuperCellMapView::HandleMessage(Trel::Message* message, void* data)
{
    if (message && (message->what == kKeyDown || message->what == kKeyUp)) {
        int32_t key = 0, ch = 0;
        message->FindLong("ui/keycode", &key);
        message->FindLong("ui/unicode", &ch);
        // The key is handled once here; what is not taken goes on as the toolkit passes it.
        const bool taken = message->what == kKeyDown ? KeyDown(key, ch) : KeyUp(key, ch);
        if (!taken)
            Trel::MessageHandler::HandleMessage(message, data);
        return;
    }
    Trel::View::HandleMessage(message, data);
}

bool SuperCellMapView::KeyDown(int32_t key, int32_t)
{
    if (key == kSpace && tutorialRunning()) {
        TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(518), int32_t(1)});
    } else if ((key == kPadMinus || key == kPadPlus) && !uiInGame()) {
        SetZoomDirection(key == kPadPlus ? 1 : -1);
    } else if (key >= kUp && key <= kLeft && !scenarioActive()) {
        // A twentieth of the width shown, whatever the zoom: at scale 4 that is 0.2 cells, or 2560
        // world units.
        const float step = scale_ * 0.05f * kSuperCell;
        if (key == kUp)
            centreY_ += step;
        else if (key == kDown)
            centreY_ -= step;
        else if (key == kRight)
            centreX_ += step;
        else
            centreX_ -= step;
    }
    restartFlight();
    // False even for a key acted on, so HandleMessage still passes it on.
    return false;
}

bool SuperCellMapView::KeyUp(int32_t key, int32_t)
{
    if (key == kSpace && tutorialRunning())
        TutorialManager::GetInstance()->PostEvent(TUT_EVENT_INPUT, {uint32_t(518), int32_t(0)});
    else if ((key == kPadMinus || key == kPadPlus) && !uiInGame())
        SetZoomDirection(0);
    return false;
}

bool SuperCellMapView::MouseDown(float x, float y, int32_t button)
{
    if (!acceptsMouseClicks_)
        return true;
    // Comes before the button test, so a press of any button stops a flight.
    panTargetX_ = panTargetY_ = 0;
    phase_ = 0;
    if (button != 0)
        return true;
    pointerX_ = x;
    pointerY_ = y;
    pressTaken_ = false;
    // Cleared before the click is passed on, because SelectObject sets it again when the press
    // lands on something.
    followSelection_ = false;
    bool taken = objects_->Click(this, x, y, 0);
    const std::vector<Trel::ref_ptr<Renderer>> copy = renderers_;
    for (auto it = copy.rbegin(); !taken && it != copy.rend(); ++it)
        if (inScale(it->get()))
            taken = (*it)->HandleClick(this, x, y, 0);
    pressTaken_ = taken;
    return true;
}

bool SuperCellMapView::MouseMoved(float x, float y, int32_t state)
{
    if (!acceptsMouseClicks_)
        return true;
    pointerX_ = x;
    pointerY_ = y;
    bool over = objects_->HoverAt(this, x, y, state);
    const std::vector<Trel::ref_ptr<Renderer>> copy = renderers_;
    for (auto it = copy.rbegin(); !over && it != copy.rend(); ++it)
        if (inScale(it->get()))
            over = (*it)->HandleHover(this, x, y, state);
    // Nothing is under the pointer any more. The hovered object is cleared first and held by old,
    // so its Hover call finds the view with none.
    if (!over && hovered_) {
        Trel::ref_ptr<MapObject> old = hovered_;
        hovered_.reset();
        old->Hover(this, 2);
    }
    return Trel::View::MouseMoved(pointerX_, pointerY_, state);
}

bool SuperCellMapView::MouseDragged(float x, float y, int32_t, bool dragStart)
{
    if (!acceptsMouseClicks_)
        return true;
    if (dragStart) {
        pointerX_ = x;
        pointerY_ = y;
        // The centre at the start of the drag. Later moves are measured from it and from the press
        // point, not from the last move, so rounding doesn't add up.
        GetPositionSuperCell(&dragStartX_, &dragStartY_);
    }
    const float w = width_ != 0 ? width_ : 1, h = height_ != 0 ? height_ : 1;
    // Dragging 200 pixels right in an 800 wide view at scale 4 moves the centre one cell left, so
    // the map follows the pointer. The inner max is there because std::clamp needs an upper bound
    // no lower than the lower one.
    centreX_ = std::clamp(dragStartX_ - (x - pointerX_) / w * scale_, minPanX_, std::max(minPanX_, maxPanX_)) * kSuperCell;
    centreY_ = std::clamp(dragStartY_ - (y - pointerY_) / h * scale_, minPanY_, std::max(minPanY_, maxPanY_)) * kSuperCell;
    restartFlight();
    tutorialPost(TUT_EVENT_MAP, TUT_MAP_DRAG);
    return true;
}

bool SuperCellMapView::MouseWheel(float, float, int32_t direction)
{
    if (!acceptsMouseClicks_)
        return true;
    // Steps are a share of the scale, so zooming feels even: one step in from scale 5 gives 4, or
    // 4.75 with scenario terrain.
    const float step = mapScenarioTerrainLoaded() ? scale_ / 20 : scale_ / 5;
    SetScale(scale_ - float(direction) * step);
    // After SetScale, which may restart the flight when it centres on the selection; cancelling
    // earlier would let that flight run.
    panTargetX_ = panTargetY_ = 0;
    phase_ = 0;
    return true;
}

// ---- the view's own objects -------------------------------------------------------------------

PlayerMapObject::PlayerMapObject()
    : ringTexture(uiTextureIndexByName("ui/textures/navring")), waypointTexture(uiTextureIndexByName("ui/textures/navhome")),
      arrowTexture(uiTextureIndexByName("ui/textures/navarrow"))
{
    visible = true;
}

// The subtraction is done in double and narrowed last, so a large origin doesn't lose the small
// eye offset before it is applied.
void PlayerMapObject::OwnPosition(float* x, float* y)
{
    Vec3d origin{};
    worldGetOrigin(&origin);
    const Vec3f& eye = camGetViewPoint().eyeOffset;
    *x = float(origin.x - double(eye.x));
    *y = float(origin.y - double(eye.y));
}

void PlayerMapObject::Draw(SuperCellMapView* view)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc)
        return;
    float wx, wy;
    OwnPosition(&wx, &wy);
    const Vec3f dir = camViewAxis();
    // With x first, atan2 gives a heading clockwise from the y axis: a direction of (1, 0) is 90
    // degrees.
    const float heading = float(std::atan2(dir.x, dir.y) * 180.0 / 3.1415926535);
    const float px = wx / kSuperCell, py = wy / kSuperCell;
    if (ringShown) {
        const float u = view->MapScale(false);
        // This is the ring's full side, twice the bar length of ScaleMapObject::Label, so the
        // ring's radius matches the scale bar: at unit 0.1 the side is 1.5625 cells and the bar
        // 0.78125. The quarter below 0.01 follows Label too and has to change with it.
        float r = 0.15625f / u;
        if (u < 0.01f)
            r /= 4;
        gc->SetColor(1, 1, 1, 1);
        view->DrawMapSquare(ringTexture, px, py, r, heading);
    }
    const float a = size * view->Scale();
    if (mapScenarioTerrainLoaded()) {
        const int32_t c = prefGetInt("app.friendlycolor", 0xFFFFFF);
        // Red is in the low byte: 0x0000FF gives pure red.
        gc->SetColor(float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255, 1);
    } else {
        gc->SetColor(1, 1, 1, 1);
    }
    view->DrawMapSquare(arrowTexture, px, py, a, heading);

    GameClient* client = GameClient::existing();
    if (!client)
        return;
    const uint64_t active = client->GetSelectedWaypointId();
    if (!active)
        return;
    for (const Waypoint& w : client->GetWaypoints()) {
        if (w.id != active)
            continue;
        float cx, cy;
        view->GetPositionSuperCell(&cx, &cy);
        // Measured in cells from the middle of the view, not from the player, since the pointer
        // shows which way to pan.
        const float dx = float(w.x) / kSuperCell - cx, dy = float(w.y) / kSuperCell - cy;
        const float radius = view->Scale() * arrowRadius;
        // Within the circle no pointer is drawn. The radius grows with the scale, so the circle
        // keeps its size on screen.
        if (radius < SuperCellMapView::ApproxSqrt(dx * dx + dy * dy)) {
            const float turn = float(std::atan2(float(w.x) - kSuperCell * cx, float(w.y) - kSuperCell * cy) * 180.0 / 3.1415926535);
            const float side = arrowScale * view->Scale();
            // The pointer sits on the circle of that radius around the centre, towards the waypoint.
            const float t = -turn * 3.14159265f / 180.0f;
            // A waypoint due east has turn 90, so t is minus a quarter turn, ox is the radius and
            // oy is 0: the pointer sits on the right.
            const float ox = -std::sin(t) * radius, oy = std::cos(t) * radius;
            gc->SetColor(0, 1, 0, 1);
            view->DrawMapSquare(waypointTexture, cx + ox, cy + oy, side, turn);
            gc->SetColor(1, 1, 1, 1);
        }
        return;
    }
}

ScaleMapObject::ScaleMapObject() : barTexture(uiTextureIndexByName("ui/textures/map-scale")) { visible = true; }

// The bar length is in cells and goes with the text. A unit of 0.1 gives 0.78125 cells and "10
// km", and 10 gives 0.0078125 and "100 m". Below 0.01 both are quartered to keep the bar short:
// 0.001 gives "250 km". The unit must not be 0.
std::string ScaleMapObject::Label(float u, float* barLength)
{
    char text[32];
    float l = 0.078125f / u;
    if (u < 0.01f) {
        l /= 4;
        snprintf(text, sizeof text, "%.0f km", 0.25 / u);
    } else if (u <= 1) {
        snprintf(text, sizeof text, "%.0f km", 1 / u);
    } else {
        snprintf(text, sizeof text, "%.0f m", 1000 / u);
    }
    if (barLength)
        *barLength = l;
    return text;
}

void ScaleMapObject::Draw(SuperCellMapView* view)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    if (!gc)
        return;
    const float k = view->PixelsPerSuperCell();
    const float u = view->MapScale(false);
    float length = 0;
    const std::string label = Label(u, &length);
    float cx, cy;
    view->GetPositionSuperCell(&cx, &cy);
    // 40 pixels above the bottom edge: the view's y runs up from its bottom.
    const float a = view->Width() != 0 && view->Height() != 0 ? view->Height() / view->Width() : 1.0f;
    // The lower edge of the view in cells. Pixel sizes are divided by k from here on because
    // DrawMapRect takes cells.
    const float bottom = cy - a * view->Scale() / 2;
    const float by = bottom + 40 / k;
    gc->SetColor(1, 1, 1, 1);
    view->DrawMapRect(barTexture, cx, by, length, 16 / k);
    float x, y;
    view->MapToView(cx, by, &x, &y);
    // Ends the text 2 pixels left of the bar, whatever its width.
    const float textX = x - (gc->TextWidthA(view->GetFont(), label.c_str()) + 2);
    gc->DisableTexturing();
    gc->Translate(textX, y);
    gc->DrawTextA(view->GetFont(), label.c_str());
    // Undoes the shift above by hand; otherwise what is drawn next would be moved by it.
    gc->Translate(-textX, -y);
}
