#pragma once
// The strategic map view: the full map, the in-game map and the minimap. It shows the theatre
// from above in supercells (12800 world units), pans and zooms by mouse, keys, scripts and an
// animated flight, draws an ordered list of per-supercell tile renderers and its own map
// objects, and keeps the selected and hovered object.
//
// Drawing happens in view pixels: the view turns map positions into pixels (MapToView) and
// the objects and tiles draw through it. Main thread only, except the tile loader's own thread,
// which only waits on its queue.
#include "trel/referenced.h"
#include "trel/view.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class SuperCellMapView;

// Thread base of the program: a thread that runs Run() once, asked to stop and joined by the
// destructor. Destroyed only from another thread.
class KDThread {
public:
    KDThread() = default;
    KDThread(const KDThread&) = delete;
    KDThread& operator=(const KDThread&) = delete;
    virtual ~KDThread();
    virtual void OnStop() {}
    virtual void Run() = 0;
    // Starts the thread once (not after a stop); returns when it runs.
    void Start();
    // Asks the thread to end (OnStop on the first call) and joins it.
    void StopAndJoin();
    bool Started() const { return started_.load(); }
    bool Joinable() const { return thread_.joinable(); }

protected:
    std::thread thread_;
    std::atomic<uint8_t> started_{0};
    std::atomic<uint8_t> stop_{0};
    std::atomic<bool> running_{false};
};

class SuperCellMapView : public Trel::View {
public:
    class MapObjectList;
    class Renderer;

    // Anything on the map that is a thing rather than ground.
    class MapObject : public Trel::Referenced {
    public:
        MapObject() = default;
        ~MapObject() override;
        virtual void Draw(SuperCellMapView* view);
        virtual void Select(SuperCellMapView* view);
        virtual void Deselect(SuperCellMapView* view);
        // Pointer in supercells.
        virtual bool HitTest(SuperCellMapView* view, float mx, float my);
        // 0 came over, 1 still over, 2 left.
        virtual void Hover(SuperCellMapView* view, int state);
        virtual void Blink(SuperCellMapView* view, float seconds);
        virtual void BlinkTick();

        bool visible = false;
        bool selected = false;
        bool selectable = false;
        int32_t blinkEnd = 0;
        int32_t nextBlinkToggle = 0;
        Trel::ref_ptr<MapObjectList> children;
    };

    class MapObjectList : public Trel::Referenced {
    public:
        void Add(MapObject* object);
        // The first entry holding the object; nothing when absent.
        void Remove(MapObject* object);
        void Draw(SuperCellMapView* view);
        // View pixels.
        bool Click(SuperCellMapView* view, float x, float y, int button);
        bool HoverAt(SuperCellMapView* view, float x, float y, int state);
        // Supercells; appends every hit object.
        void Collect(SuperCellMapView* view, float mx, float my, std::vector<Trel::ref_ptr<MapObject>>& out);
        size_t Count() const { return entries_.size(); }
        const std::vector<Trel::ref_ptr<MapObject>>& Entries() const { return entries_; }

    private:
        bool click(SuperCellMapView* view, float x, float y, float mx, float my, int button);
        MapObject* hoverFind(SuperCellMapView* view, float x, float y, float mx, float my, int state, bool* childTook);
        // Side by side: a frame's walk reads them all, a removal is rare.
        std::vector<Trel::ref_ptr<MapObject>> entries_;
    };

    // A layer of the map, drawn in tiles of one supercell each.
    class Renderer : public Trel::Referenced {
    public:
        class SuperCell : public Trel::Referenced {
        public:
            SuperCell(Renderer* owner, int32_t x, int32_t y);
            ~SuperCell() override = default;
            virtual void Draw(Trel::GraphicsContext* gc) = 0;
            // Returns at once when loaded; otherwise builds the data, sets loaded, clears loading.
            virtual void Load() = 0;

            std::atomic<uint8_t> loading{0};
            std::atomic<uint8_t> loaded{0};
            int32_t sx, sy;
            Renderer* owner;
            Trel::ref_ptr<MapObjectList> objects;

        protected:
            // The end of every Load: loaded, then loading back to 0.
            void finishLoad()
            {
                loaded.exchange(1);
                loading.exchange(0);
            }
        };

        // The process-wide tile loader: kept from the first renderer to program exit. No layer
        // gives it work; it serves its queue first in, first out.
        class LoadThread : public KDThread, public Trel::Referenced {
        public:
            explicit LoadThread(Renderer* owner);
            ~LoadThread() override;
            void Enqueue(SuperCell* tile);
            void RemoveOwner(Renderer* renderer);
            void Run() override;
            size_t QueueLength();
            // Ends the thread and joins it; the queue stays usable (nothing serves it then).
            void Stop();

        private:
            std::mutex mutex_;
            std::condition_variable wake_;
            Renderer* owner_;
            bool stopRequest_ = false;
            std::vector<SuperCell*> queue_;
        };

        Renderer();
        ~Renderer() override;
        virtual void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
        virtual SuperCell* CreateSuperCell(int32_t x, int32_t y) = 0;
        virtual bool HandleClick(SuperCellMapView* view, float mx, float my, int button);
        virtual bool HandleHover(SuperCellMapView* view, float mx, float my, int state);
        // Objects at a map position (supercells): the renderer's own, then the tiles' around it.
        void Collect(SuperCellMapView* view, float px, float py, std::vector<Trel::ref_ptr<MapObject>>& out);
        // The view forgets itself in its renderers when it goes.
        void ViewGone(SuperCellMapView* view);

        std::string name;
        bool enabled = true;
        float minScale = 0.1f;
        float maxScale = 64.0f;
        SuperCellMapView* lastView = nullptr;
        std::map<std::pair<int32_t, int32_t>, Trel::ref_ptr<SuperCell>> tiles;
        Trel::ref_ptr<MapObjectList> objects;

        // The loader, made by the first renderer (null before).
        static LoadThread* Loader();
        // Program exit: the holder lets go of the loader, which stops and joins its thread.
        static void ShutdownLoader();

    private:
        template <class F>
        bool walkVisible(SuperCellMapView* view, F&& ask);
        Trel::ref_ptr<LoadThread> loader_;
    };

    SuperCellMapView();
    ~SuperCellMapView() override;

    void HandleMessage(Trel::Message* message, void* data) override;
    void Draw() override;
    bool KeyDown(int32_t key, int32_t character) override;
    bool KeyUp(int32_t key, int32_t character) override;
    bool MouseDown(float x, float y, int32_t button) override;
    bool MouseMoved(float x, float y, int32_t moveState) override;
    bool MouseDragged(float x, float y, int32_t button, bool dragStart) override;
    bool MouseWheel(float x, float y, int32_t direction) override;
    void GetMinSize(float* width, float* height) override;
    void GetMaxSize(float* width, float* height) override;

    // Setters of scripts and markup: a value that is not finite changes nothing.
    void SetPositionXY(float x, float y, bool retarget);
    void SetPositionLatLon(float lat, float lon);
    void SetPositionSuperCell(float sx, float sy);
    // The page's markup placed the view (sx and sy): opening the in-game map keeps that place.
    bool placedByPage = false;
    void SetScale(float s);
    // Starts the flight to world (x, y) ending at scale s (0 keeps it); the exact distance.
    float SetPanPositionXY(float x, float y, float s);
    void SetAlpha(float a);
    void SetNavScale(float n);
    void SetScaleLimits(float minimum, float maximum);
    void SetPanLimits(float minX, float minY, float maxX, float maxY);
    // The scale-bar unit times the navigation scale; 1 with width or scale 0.
    float MapScale(bool recompute);
    void GetPositionSuperCell(float* sx, float* sy) const;
    void AddRenderer(Renderer* renderer);
    void ScreenToMap(float x, float y, float* mx, float* my) const;
    void ScreenToWorld(float x, float y, float* wx, float* wy) const;
    bool IsIdle() const { return phase_ == 0; }
    // The last press or move on the map (view pixels) and whether an object or layer took the
    // last left press.
    float PointerX() const { return pointerX_; }
    float PointerY() const { return pointerY_; }
    bool PressTaken() const { return pressTaken_; }
    void SelectObject(MapObject* object);
    void FindObjectsAt(float x, float y, std::vector<Trel::ref_ptr<MapObject>>& out);

    // Map position (supercells) to view pixels, and the pixels of one supercell.
    void MapToView(float px, float py, float* x, float* y) const;
    float PixelsPerSuperCell() const;
    // A textured square of `side` supercells centred on map (px, py), turned by `degrees`
    // clockwise about the view axis (texture < 0: untextured).
    void DrawMapSquare(int texture, float px, float py, float side, float degrees);
    // The same rectangle, not turned, from its lower-left corner.
    void DrawMapRect(int texture, float px, float py, float w, float h);
    // Visible supercells (Draw's range; upper ends included).
    void VisibleRange(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const;

    float CentreX() const { return centreX_; }
    float NavScale() const { return navScale_; }
    float CentreY() const { return centreY_; }
    float Scale() const { return scale_; }
    float MinScale() const { return minScale_; }
    float MaxScale() const { return maxScale_; }
    float Alpha() const { return alpha_; }
    int Phase() const { return phase_; }
    float FlightScale() const { return flightScale_; }
    float FlightDistance() const { return flightDistance_; }
    int32_t FlightEnd() const { return flightEnd_; }
    int ZoomDirection() const { return zoomDirection_; }
    // The zoom keys: direction +1 in, -1 out, 0 stop; steps begin at the clock.
    void SetZoomDirection(int direction);
    bool FollowSelection() const { return followSelection_; }
    void SetFollowSelection(bool on) { followSelection_ = on; }
    MapObject* Selected() const { return selected_.get(); }
    MapObject* Hovered() const { return hovered_.get(); }
    void SetHovered(MapObject* object) { hovered_ = object; }
    MapObjectList* Objects() const { return objects_.get(); }
    const std::vector<Trel::ref_ptr<Renderer>>& Renderers() const { return renderers_; }
    // Filters that the view removes from the message loop when it goes.
    void AddLoopFilter(Trel::MessageFilter* filter);
    // Called first when the view goes: its input filter forgets it.
    void SetInputFilterHook(std::function<void()> hook) { filterGone_ = std::move(hook); }
    // A key message of the interface, handled as if sent to the view.
    void KeyForward(Trel::Message* message);

    // The flight's float-bit square-root approximation.
    static float ApproxSqrt(float squared);

private:
    void advanceFlight(int32_t now);
    void restartFlight();
    bool inScale(const Renderer* r) const { return r->enabled && r->minScale <= scale_ && scale_ < r->maxScale; }

    float centreX_ = 0, centreY_ = 0;
    float scale_ = 1.0f;
    float minScale_ = 0.1f, maxScale_ = 64.0f;
    float scaleUnit_ = 0;
    float navScale_ = 1.0f;
    float pointerX_ = 0, pointerY_ = 0;
    float panTargetX_ = 0, panTargetY_ = 0;
    float panDirX_ = 0, panDirY_ = 0;
    float maxPanX_ = 51.0f, maxPanY_ = 283.0f, minPanX_ = -25.0f, minPanY_ = 210.0f;
    float flightScale_ = 0, startScale_ = 0, targetScale_ = 0;
    float flightDistance_ = 0;
    float alpha_ = 1.0f;
    int32_t flightStep_ = 0, flightEnd_ = 0;
    float flightPanMs_ = 1500;
    int zoomDirection_ = 0;
    int32_t nextZoomStep_ = 0;
    int phase_ = 0;
    bool pressTaken_ = false;
    bool followSelection_ = false;
    std::vector<Trel::ref_ptr<Renderer>> renderers_;
    float dragStartX_ = 0, dragStartY_ = 0;
    Trel::ref_ptr<MapObject> selected_;
    Trel::ref_ptr<MapObject> hovered_;
    Trel::ref_ptr<MapObjectList> objects_;
    std::vector<Trel::ref_ptr<Trel::MessageFilter>> loopFilters_;
    std::function<void()> filterGone_;
};

// The own position, heading and the pointer to the active waypoint.
class PlayerMapObject : public SuperCellMapView::MapObject {
public:
    PlayerMapObject();
    void Draw(SuperCellMapView* view) override;
    // The own position in world units: the world origin minus the camera's eye offset.
    static void OwnPosition(float* x, float* y);

    int ringTexture, waypointTexture, arrowTexture;
    float size = 0.25f;
    float arrowScale = 0.025f;
    float arrowRadius = 0.1f;
    bool ringShown = true;
};

// The scale bar, 40 pixels above the bottom edge from the middle of the view.
class ScaleMapObject : public SuperCellMapView::MapObject {
public:
    ScaleMapObject();
    void Draw(SuperCellMapView* view) override;
    // The label and the bar length in supercells for a scale-bar unit.
    static std::string Label(float unit, float* barLength);

    int barTexture;
};

// The game clock of the map (ms).
int32_t mapClock();
