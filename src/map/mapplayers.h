#pragma once
// The map's live layers: the other players the viewer may see ("players"), the game client's
// waypoints and reports ("waypoints") and an offline scenario's own picture in place of the
// generated ground ("custommap"). Main thread only.
#include "map/mapview.h"

#include "net/chatrec.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class PlayerLayer;
class WaypointLayer;

// A textured square of `side` supercells centred on map (px, py) with the texture cell's
// corners (u0 v0, u1 v0, u1 v1, u0 v1).
void mapDrawCell(SuperCellMapView* view, int texture, float px, float py, float side, const float cell[4][2]);
// The same around view pixel (x, y), `half` pixels each way.
void mapDrawPixelCell(Trel::GraphicsContext* gc, int texture, float x, float y, float half, const float cell[4][2]);
// The quad of cell (u, v) of a 4 x 4 sheet.
void mapSheetCell(float u, float v, float cell[4][2]);
// A preference colour 0xBBGGRR as red, green, blue.
void mapPrefColour(const char* key, int32_t fallback, float rgb[3]);

// Remaining blink seconds of the callsign's entry in the blink table; 0 when none or past.
int32_t mapPlayerHighlightSeconds(uint64_t callsign);

// A player or vehicle on the map: a small icon in the colour of its relation to the viewer.
class VehicleMapObject : public SuperCellMapView::MapObject {
public:
    VehicleMapObject(PlayerLayer* layer, uint64_t key);
    void Draw(SuperCellMapView* view) override;
    bool HitTest(SuperCellMapView* view, float mx, float my) override;
    void Hover(SuperCellMapView* view, int state) override;
    // Kind 4 (a reported event) blinks for 30 s; other kinds do nothing.
    void BlinkForEvent(SuperCellMapView* view, int code);
    // The squad membership of the key, taken from the live game client.
    void CheckSquad();
    // The cell (u, v) of the vehicle sheet for a category and class.
    static void IconCell(int32_t category, int32_t klass, float* u, float* v);
    // The colour the icon takes; false when nothing speaks for the object any more.
    bool Colour(const struct Vehicle* vehicle, float rgb[3]) const;

    uint64_t key;
    int32_t nextSquadCheck = 0;
    int32_t lastUpdate = 0;
    double x = 0, y = 0, z = 0;
    float range = 1000.0f;
    int32_t category = 0;
    int32_t klass = 0;
    std::u16string callsign;
    std::u16string vehicleName;
    bool hovered = false;
    bool seen = false;
    bool inSquad = false;
    bool listed = false;
    PlayerLayer* layer;
};

class PlayerLayer : public SuperCellMapView::Renderer {
public:
    // Callsign or vehicle id, and whether a room or scenario entry reported it.
    using Key = std::pair<uint64_t, bool>;

    PlayerLayer();
    ~PlayerLayer() override;
    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }
    // Takes the object off the map and out of the index.
    void Forget(VehicleMapObject* object);
    VehicleMapObject* Find(uint64_t value, bool listed) const;

    std::map<Key, Trel::ref_ptr<VehicleMapObject>> index;
    int32_t expiry = 10000;
    int vehicleTexture = -1;

private:
    VehicleMapObject* make(SuperCellMapView* view, const Key& key, uint64_t blinkName);
    void fromScenario(SuperCellMapView* view);
    void fromMission(SuperCellMapView* view, const struct Vehicle* own);
    void fromVehicles(SuperCellMapView* view, const struct Vehicle* own);
};

// A waypoint or report of the game client's list: its icon, label and hover text.
class WaypointMapObject : public SuperCellMapView::MapObject {
public:
    WaypointMapObject(WaypointLayer* layer, const Waypoint& record);
    void Draw(SuperCellMapView* view) override;
    void Select(SuperCellMapView*) override {}
    void Deselect(SuperCellMapView*) override {}
    bool HitTest(SuperCellMapView* view, float mx, float my) override;
    void Hover(SuperCellMapView* view, int state) override;
    std::u16string HoverText() const;
    // Seconds since the record's time on the transport clock; a time ahead of it counts as 0.
    uint32_t Age() const;
    // Icon and colour of the record's type: false when it draws none.
    bool Icon(int* texture, float rgba[4], float cell[4][2]) const;
    static bool TypeHasLabel(uint32_t type);

    Waypoint record;
    bool stale = true;
    bool indexed = true; // the layer's index holds it
    WaypointLayer* layer;
    bool hovered = false;
    bool blinkPhase = true;
    int32_t lastToggle = 0;
    std::u16string label;

private:
    void remove();
};

class WaypointLayer : public SuperCellMapView::Renderer {
public:
    WaypointLayer();
    ~WaypointLayer() override;
    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }
    void Forget(WaypointMapObject* object);
    WaypointMapObject* Find(uint64_t handle) const;

    std::map<uint64_t, Trel::ref_ptr<WaypointMapObject>> index;
    int waypointTexture = -1, targetTexture = -1, vehiclesTexture = -1, markerTexture = -1;
    bool firstUse = true;
    // This frame's map-to-view transform of the view drawn: x = penX + px * penK.
    float penX = 0, penY = 0, penK = 1;
    float penSide = 16; // an icon's side in supercells, the same for every object

private:
    WaypointMapObject* findAt(size_t position, uint64_t handle);
    // The objects by their waypoint's place in the client's list last frame: most frames find
    // every object where it was.
    std::vector<Trel::ref_ptr<WaypointMapObject>> byPosition_;
    void clearVehicleMarkers();
    // The strategic object the player's vehicle came from when its markers were last cleared.
    bool markerPlaceKnown_ = false;
    uint64_t markerPlace_[2] = {0, 0};
};

// An offline scenario's "map.bmp": once it loads, the generated ground layers go for good.
class CustomMapLayer : public SuperCellMapView::Renderer {
public:
    CustomMapLayer();
    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCell* CreateSuperCell(int32_t, int32_t) override { return nullptr; }
    // The picture's size in supercells on the view: 855 x 400 pixels up to scale 8.
    static void PictureSize(float viewWidth, float scale, float* width, float* height);

    SuperCellMapView* view = nullptr;
    bool firstDraw = true;
    int picture = -1;
    // The texture table's loader and check (tests give their own).
    int (*loadPicture)(const char* path);
    bool (*pictureValid)(int texture, int level);
};
