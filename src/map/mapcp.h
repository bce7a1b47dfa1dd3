#pragma once
// The control-point layer ("strat"): one map object per town and bridge of the strategic
// database, their facilities and fire bases, an index by strategic key that the game client's
// ownership updates ('CPup') reach, and the display filters and icons the objects draw with.
// Main thread only.
//
// Lifetime: the layer leaves the game client's listeners and its message loop when it goes, and
// clears the layer pointer of every object it made; an object without a layer draws nothing,
// is never hit and answers nothing (scripts may hold objects past their view's life).
#include "map/mapview.h"
#include "net/strat.h"
#include "trel/messageloop.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class GameClient;
class CPRenderer;
class CPMapObject;

// An icon image of a texture atlas: texture-table index (-1 none) and the texture coordinates
// of its four corners (u0 v0, u1 v0, u1 v1, u0 v1).
struct MapIconImage {
    int32_t texture = -1;
    float corners[4][2] = {};
    // From a 9-value record of mapAtlasIcon.
    static MapIconImage FromRecord(const float record[9]);
};

// A control point's key: supercell-cell x and y (supercell * 16) and id.
struct CPKey {
    int16_t x = 0, y = 0;
    uint16_t id = 0;
    bool operator<(const CPKey& o) const
    {
        if (x != o.x)
            return x < o.x;
        if (y != o.y)
            return y < o.y;
        return id < o.id;
    }
    bool operator==(const CPKey& o) const { return x == o.x && y == o.y && id == o.id; }
    static CPKey Of(const StratDB::StratObject& o)
    {
        return CPKey{int16_t(o.SupercellX * 16), int16_t(o.SupercellY * 16), uint16_t(o.Id)};
    }
};

struct CPKeyHash {
    size_t operator()(const CPKey& k) const
    {
        return std::hash<uint64_t>()(uint64_t(uint16_t(k.x)) << 32 | uint64_t(uint16_t(k.y)) << 16 | k.id);
    }
};

// Side of a country as the map objects read it: 0 none, 1 allied (1-3), 2 axis (4-5), else 3.
int mapCountrySide(int country);

// The map object of one strategic object: its own copy of the data, seen from the local
// player's country.
class StratMapObject : public SuperCellMapView::MapObject {
public:
    // `seed`: the game clock for control points, 0 for facilities.
    StratMapObject(CPRenderer* layer, const StratDB::StratObject& object, int32_t seed);
    ~StratMapObject() override;

    void Select(SuperCellMapView* view) override;
    void Deselect(SuperCellMapView* view) override;
    void Hover(SuperCellMapView* view, int state) override;

    // Takes a fresh copy of the strategic object and works out what the map shows of it.
    virtual void Update(const StratDB::StratObject& object);
    // The status flags as the local player may see them.
    uint32_t Flags() const { return strat.GetStratFlags(true); }
    CPKey Key() const { return CPKey::Of(strat); }

    // Drawing scale (pixels per map unit of the icons) and hit-test scale.
    static float DrawScale(SuperCellMapView* view);
    static float HitScale(SuperCellMapView* view);
    // The square rule of facilities, fire bases and bridges.
    bool SquareHit(SuperCellMapView* view, float mx, float my) const;

    CPRenderer* layer;
    bool hovered = false;
    bool myDivisionHere = false;
    int32_t animFrame;
    int32_t animPeriod = 75;
    int32_t nextAnimTime;
    int32_t pulseTime;
    float pulseAlpha = 0;
    bool pulseRising = true;
    StratDB::StratObject strat;
    uint8_t playerCountry = 0;
    uint8_t playerSide = 0;
    uint8_t ownerSide = 0;
    uint8_t objective = 0;
    MapIconImage icon;
    int32_t brigadeTexture = -1;
    int32_t secondTexture = 0;
    int32_t unitCount = 0;
    uint32_t bestUnit = 0;
    bool contested = false;
    const float* textColour = nullptr;
    float minScale = 0;
    std::vector<MapIconImage> statusIcons;
    int32_t labelFont = -1, labelWidth = -1;

    // Draws the display name with its baseline at view pixel (x, y).
    void drawName(SuperCellMapView* view, float x, float y, const float* rgb, float alpha);

protected:
    void refreshPlayer();
    int ownerCountry() const;
};

// A facility of a control point (not a fire base), shown near zoom and with "showclutter".
class FacilityMapObject : public StratMapObject {
public:
    FacilityMapObject(CPRenderer* layer, const StratDB::StratObject& object, CPMapObject* parent);
    void Draw(SuperCellMapView* view) override;
    void Deselect(SuperCellMapView* view) override;
    bool HitTest(SuperCellMapView* view, float mx, float my) override;
    bool Shown(SuperCellMapView* view) const;

    CPMapObject* parentCP; // not counted: the control point holds this object
};

// A fire base: bright while open, dim and never hit while closed.
class FireBaseMapObject : public StratMapObject {
public:
    FireBaseMapObject(CPRenderer* layer, const StratDB::StratObject& object);
    void Draw(SuperCellMapView* view) override;
    bool HitTest(SuperCellMapView* view, float mx, float my) override;
};

// A town or other control point: a small flag, or a full label when filters or the mouse ask.
class CPMapObject : public StratMapObject {
public:
    CPMapObject(CPRenderer* layer, const StratDB::StratObject& object, int32_t seed);
    ~CPMapObject() override;
    void Draw(SuperCellMapView* view) override;
    void Select(SuperCellMapView* view) override;
    void Deselect(SuperCellMapView* view) override;
    bool HitTest(SuperCellMapView* view, float mx, float my) override;
    void Hover(SuperCellMapView* view, int state) override;
    virtual void DrawLabel(SuperCellMapView* view);
    virtual void DrawFlag(SuperCellMapView* view);

    bool IsLabelShown() const;
    // Facilities of types `only` (-1 any) except `except` (-1 none); nothing when already there.
    void AddFacilities(int only, int except);
    void RemoveFacilities();
    // The tooltip text as Hover sets it.
    std::u16string TooltipText() const;
    // The texture corners of frame f of a 4 x 4 emblem sheet.
    static void FrameCorners(int f, float uv[4][2]);

    Trel::ref_ptr<SuperCellMapView::MapObjectList> remoteFacilities;
};

// A bridge: an icon, its name while hovered or selected, the objective frame.
class CPMapBridgeObject : public StratMapObject {
public:
    CPMapBridgeObject(CPRenderer* layer, const StratDB::StratObject& object, int32_t seed);
    void Draw(SuperCellMapView* view) override;
    bool HitTest(SuperCellMapView* view, float mx, float my) override;
    bool Shown() const;
};

class CPRenderer : public SuperCellMapView::Renderer, public Trel::MessageHandler {
public:
    enum Filter {
        CP_UPDATE_ON_CLICK,
        SHOW_CPS,
        SHOW_CIVILIAN,
        SHOW_ARMY,
        SHOW_AIRFORCE,
        SHOW_NAVY,
        SHOW_DEPOTS,
        SHOW_BRIDGES,
        SHOW_CP_NAMES,
        SHOW_FAC_NAMES,
        SHOW_CLUTTER,
        SHOW_ICONS,
        SHOW_FLAGS,
        SHOW_SMALL_CPS,
        SHOW_LARGE_CPS,
        SHOW_EWS,
        SHOW_RESERVE,
        SHOW_REAR,
        SHOW_AIRFIELDS,
        SHOW_PORTS,
        SHOW_OBJECTIVES,
        SHOW_BRIGADES,
        SHOW_DEPLOYMENTS,
        SHOW_ORDERS,
        SHOW_MY_DIVISION,
        SHOW_NAMES, // the second name flag
        FILTER_COUNT
    };
    static_assert(FILTER_COUNT == 26);

    // The state icons, by entry.
    enum StateIcon {
        ICON_GROUND_ON2 = 0,
        ICON_AIR_ON2,
        ICON_INF_ON2,
        ICON_SEA_ON2,
        ICON_GROUND_OFF2,
        ICON_AIR_OFF2,
        ICON_INF_OFF2,
        ICON_SEA_OFF2,
        ICON_NAVY_BASE = 16,
        ICON_AIR_BASE,
        ICON_PARA,
        ICON_PORT_BASE = 20,
        ICON_BOMBER_BASE,
        ICON_BRIDGE,
        ICON_HOLD_ALL,
        ICON_FALLBACK,
        ICON_CAMPED,
        ICON_CONTENTION,
        STATE_ICON_COUNT
    };
    static_assert(STATE_ICON_COUNT == 27);
    static const char* const kStateIconNames[STATE_ICON_COUNT];
    static const char* const kBrigadeTextureNames[5];

    class SuperCell : public SuperCellMapView::Renderer::SuperCell {
    public:
        SuperCell(CPRenderer* layer, int32_t x, int32_t y);
        void Draw(Trel::GraphicsContext* gc) override;
        void Load() override;
        CPRenderer* layer;
    };

    CPRenderer();
    // Leaves the game client and the message loop, clears the index and the objects' layer.
    ~CPRenderer() override;

    void Render(SuperCellMapView* view, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    SuperCellMapView::Renderer::SuperCell* CreateSuperCell(int32_t x, int32_t y) override;
    void HandleMessage(Trel::Message* message, void* data) override;
    // 'CPup': refreshes the named objects; every message then goes to the next handler.
    void MessageReceived(Trel::Message* message, void* data);

    // The layer's set-up of the markup: icons, textures, the game client, the online flag.
    void SetUp(GameClient* client);
    // Registers with the client's strategic listeners (and leaves an earlier one).
    void SetGameClient(GameClient* client);
    GameClient* Client() const { return client_; }
    // A name outside the table changes nothing; values are markup booleans.
    void SetFilter(const char* name, const char* value);
    bool FilterOn(Filter f) const { return filters[f] != 0; }

    void RegisterObject(StratMapObject* object);
    void UnregisterObject(StratMapObject* object);
    StratMapObject* FindObject(const CPKey& key) const;
    size_t IndexSize() const { return index_.size(); }

    // Objects report their birth and death, so the layer can let go of them when it goes.
    void ObjectMade(StratMapObject* object) { live_.insert(object); }
    void ObjectGone(StratMapObject* object) { live_.erase(object); }

    const MapIconImage& StateIcon(int entry) const { return stateIcons[entry]; }
    // The country flag table entry, or an empty image outside the table.
    MapIconImage CountryIcon(int entry) const;
    int32_t SurrenderTexture() const { return brigadeTextures[0]; }

    void (*iconFunction)(const StratDB::StratObject* object, float record[9]) = nullptr;
    const char16_t* (*textFunction)(const char* key) = nullptr;
    uint8_t filters[FILTER_COUNT];
    float clutterCutoff = 0;
    MapIconImage stateIcons[STATE_ICON_COUNT];
    int32_t brigadeTextures[5] = {-1, -1, -1, -1, -1};
    MapIconImage countryIcons[16];
    float iconSize = 32;
    float white[3] = {1, 1, 1};
    float selectionColour[3] = {0, 1, 0};
    float alliedColour[3] = {0.5f, 0.8f, 1.0f};
    float otherColour[3] = {1.0f, 0.7f, 0.4f};
    bool attachPending = true;
    float pulseStep = 0.2f;
    int32_t pulseInterval = 50;

private:
    GameClient* client_ = nullptr;
    // Hashed: every 'CPup' entry is one look-up, and nothing walks the index in order.
    std::unordered_map<CPKey, Trel::ref_ptr<StratMapObject>, CPKeyHash> index_;
    std::vector<int32_t> updateIds_, updateXs_, updateYs_; // a 'CPup''s fields
    std::set<StratMapObject*> live_;
};

// The high-command links on the "hclinks" layer: a division's brigades joined to its home.
class HCLinksMapObject : public SuperCellMapView::MapObject {
public:
    explicit HCLinksMapObject(class StrategicLayer* owner);
    void Draw(SuperCellMapView* view) override;
    bool HitTest(SuperCellMapView*, float, float) override { return false; }
    void Hover(SuperCellMapView*, int) override {}
    // Recomputes the brigades to link from the origin's units.
    void Rebuild();

    // Ids, looked up at each use: the unit registry replaces its units when a list comes again.
    uint32_t division = 0;        // 0: a strategic object was chosen
    uint64_t origin = 0;          // strategic full id of the origin
    bool hasOrigin = false;       // false: nothing shown
    class StrategicLayer* owner;  // not owned: the layer holds this object
    std::map<uint32_t, uint32_t> links; // brigade id -> brigade id
};

// The layer's links object, made when missing; null without a layer.
HCLinksMapObject* GetLinksObject(class StrategicLayer* layer);
// Links of a brigade's division or a division itself (others clear them).
void SetLinksUnit(class StrategicLayer* layer, uint32_t unitId);
// Links of every division with a unit at the object (null clears them).
void SetLinksStratObject(class StrategicLayer* layer, const StratDB::StratObject* object);
