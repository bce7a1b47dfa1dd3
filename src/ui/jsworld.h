#pragma once
// The world's script objects that the client's records hand out: positions (a point in four
// unit systems, optionally following the map view's centre), bounding boxes, strat objects and
// vehicle types. Main thread only.
#include "net/missionrec.h"
#include "trel/js.h"

#include <cstdint>
#include <memory>

struct VehicleType;
namespace StratDB {
class StratObject;
}

// What a linked position follows: the map view's centre. The view's script face owns the one
// shared link and drops it with the view; positions keep only a weak handle, so a position a
// script keeps beyond the view's life stops following it.
class jsPositionLink {
public:
    virtual ~jsPositionLink() = default;
    virtual void GetCentre(float* x, float* y) = 0;
    virtual void SetCentre(float x, float y) = 0;
};

class jsPosition : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsPosition(float x, float y, std::weak_ptr<jsPositionLink> link = {});
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;

    void SetX(float v);
    void SetY(float v);
    void SetLon(double v);
    void SetLat(double v);
    void SetSx(float v);
    void SetSy(float v);
    float GetX();
    float GetY();
    double GetLon();
    double GetLat();
    float GetSx();
    float GetSy();
    // Copy the link's centre into x and y / move the link to (x, y); nothing when unlinked or
    // the link is gone.
    void SyncFromLink();
    void SyncToLink();
    static jsPosition* FromValue(JS::HandleValue v);

private:
    float x_, y_;
    std::weak_ptr<jsPositionLink> link_;
};

// World units per degree and per map square.
constexpr double POS_UNITS_PER_LON = 8640000.0 / 180.0;
constexpr double POS_UNITS_PER_LAT = 4211200.0 / 70.1875;
constexpr float POS_UNITS_PER_SQUARE = 12800.0f;

class jsBoundingBox : public Trel::js::Object {
public:
    static const Trel::js::FunctionSpec kFunctions[];
    // The strat object and its children (strat type 7 excluded); null: both corners (0, 0).
    explicit jsBoundingBox(const StratDB::StratObject* object);
    jsPosition* TopLeft() const { return topLeft_; }
    jsPosition* BottomRight() const { return bottomRight_; }

private:
    jsPosition* topLeft_ = nullptr;
    jsPosition* bottomRight_ = nullptr;
};

class jsStratObject : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    // The packed id: x 16 bits, y 16 bits, object number 32 bits.
    explicit jsStratObject(uint64_t packed);
    ~jsStratObject() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    void Trace(JSTracer* trc) override;
    uint64_t Id() const { return id_; }
    // The strat object now in the database (null when it is gone).
    StratDB::StratObject* Strat() const;
    static jsStratObject* FromValue(JS::HandleValue v);

private:
    // Made on first use and kept.
    JS::Heap<JS::Value> cache_[8];
    Trel::js::Array* brigades_ = nullptr;
    Trel::js::Array* children_ = nullptr;
    uint64_t id_;
};

class jsVehtype : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsVehtype(const VehicleType* type);
    // The counter form: also "counter", a weapon counter of index -1 and minimum rank 0.
    jsVehtype(const VehicleType* type, const ClientWeaponList::Counter& counter);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    const VehicleType* Type() const { return type_; }
    static jsVehtype* FromValue(JS::HandleValue v);

private:
    void defineMembers();
    const VehicleType* type_;
};

// "ascii" of a strat name: at most 127 characters, ö and ü (as UTF-8) folded to o and u.
std::string jsStratAsciiName(const std::string& name);

// One function of a key map: the group, vehicle and entry that name it, with its function code.
class jsKeymap : public Trel::js::Object {
public:
    static const JSClass kClass;
    // keyIndex: 0 the whole binding, 1 and 2 an axis's halves, -1 none chosen.
    jsKeymap(int group, int vehicle, int entry, int keyIndex);
    int Group() const { return group_; }
    int Vehicle() const { return vehicle_; }
    int Entry() const { return entry_; }
    int32_t Function() const { return function_; }
    bool IsAxis() const { return axis_; }
    int KeyIndex() const { return keyIndex_; }
    static jsKeymap* FromValue(JS::HandleValue v);

private:
    int group_, vehicle_, entry_;
    int32_t function_;
    bool axis_;
    int keyIndex_;
};
