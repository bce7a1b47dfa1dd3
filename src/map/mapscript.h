#pragma once
// The map's script faces: the "mapview" element of a map view, and the small "cpmapobject"
// objects it hands out for strategic map objects, waypoints and vehicles. Main thread only.
#include "map/mapview.h"

#include "net/chatrec.h"
#include "trel/dom.h"

#include <cstdint>
#include <memory>
#include <string>

class StratMapObject;
class WaypointMapObject;
class VehicleMapObject;
class jsStratObject;
class jsPosition;
class jsPositionLink;

class jsCPObject : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsCPObject(StratMapObject* object);
    ~jsCPObject() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext*, int32_t, JS::MutableHandleValue) override { return true; }
    StratMapObject* MapObject() const { return mapObject.get(); }
    static jsCPObject* FromValue(JS::HandleValue v);

private:
    Trel::ref_ptr<StratMapObject> mapObject;
    jsStratObject* stratObject = nullptr;
};

class jsWaypointObject : public Trel::js::Object {
public:
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    explicit jsWaypointObject(WaypointMapObject* object);
    ~jsWaypointObject() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext*, int32_t, JS::MutableHandleValue) override { return true; }
    WaypointMapObject* MapObject() const { return mapObject.get(); }
    static jsWaypointObject* FromValue(JS::HandleValue v);

private:
    Trel::ref_ptr<WaypointMapObject> mapObject;
};

class jsVehicleMapObject : public Trel::js::Object {
public:
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    explicit jsVehicleMapObject(VehicleMapObject* object);
    ~jsVehicleMapObject() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext*, int32_t, JS::MutableHandleValue) override { return true; }
    VehicleMapObject* MapObject() const { return mapObject.get(); }
    static jsVehicleMapObject* FromValue(JS::HandleValue v);

private:
    Trel::ref_ptr<VehicleMapObject> mapObject;
};

class jsMapView : public Trel::DOM::ElementDOM {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kOwnProperties[];
    static const Trel::js::FunctionSpec kOwnFunctions[];
    jsMapView(SuperCellMapView* view, Trel::DOM::ElementDOM* document);
    ~jsMapView() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    void ViewDestroyed(Trel::View* view) override;

    // The view while it lives.
    SuperCellMapView* Map() const;
    // The handle prefix + n with the smallest n from 1 that no waypoint of the client uses.
    static uint64_t NextHandle(char prefix);
    // Parses layer markup from the script (no outside files, no entities) and adds its root.
    static void AddLayerMarkup(SuperCellMapView* view, const char* text, size_t size);
    static jsMapView* FromValue(JS::HandleValue v);

    Trel::js::Array* WaypointArray() const { return waypointArray; }
    Trel::js::Array* ObjectArray() const { return objectArray; }

private:
    void fillWaypoints(Trel::js::Array* array, bool reports);
    bool cachedObject(JSContext* cx, SuperCellMapView::MapObject* object, jsCPObject** cache, JS::MutableHandleValue vp);
    void setCache(jsCPObject** cache, jsCPObject* value);

    SuperCellMapView* mapView;
    std::shared_ptr<jsPositionLink> link_;
    jsPosition* positionObject = nullptr;
    jsCPObject* selectedCache = nullptr;
    jsCPObject* overCache = nullptr;
    Trel::js::Array* waypointArray = nullptr;
    Trel::js::Array* reportArray = nullptr;
    Trel::js::Array* objectArray = nullptr;
};

// The "mapview" script class.
void mapRegisterScriptClass();
// At most 256 characters of notes, cut where a character begins, and the terminator.
void mapCopyWaypointNotes(char notes[257], const char* text);
