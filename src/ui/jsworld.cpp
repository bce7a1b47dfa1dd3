/*
 * Lets script see the game world and give orders in it: map positions and boxes, places of the
 * strat database, vehicle types and key bindings. A place object stores a packed id and looks its
 * database entry up again at each read or order, so it copes with an entry that can no longer be
 * found. Members that stay fixed for the life of a script object are set in its constructor
 * through the jsRecord helpers; GetProperty works out the rest and caches some results at the
 * first read. Order functions check the object and then pass its id to an hcSend call.
 */
#include "ui/jsworld.h"
#include "ui/jsrecords.h"

#include "app/rnmain.h"
#include "core/dbg.h"
#include "net/client.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "trel/message.h"
#include "ui/hccommand.h"
#include "ui/hcunit.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "input/imapname.h"
#include "veh/veh.h"
#include "veh/vehtype.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using Trel::js::PROP_PERMANENT;
using Trel::js::PROP_READONLY;

namespace {

constexpr uint8_t kRead = PROP_PERMANENT | PROP_READONLY;
constexpr uint8_t kWrite = PROP_PERMANENT;

} // namespace

// ---- positions ---------------------------------------------------------------------------------

const JSClass jsPosition::kClass = Trel::js::MakeClass("position");
// All six names are views of the one pair x_ and y_, so writing "lon" also changes "x" and "sx".
const Trel::js::PropertySpec jsPosition::kProperties[] = {
    {"lon", 0, kWrite}, {"lat", 1, kWrite}, {"sx", 2, kWrite}, {"sy", 3, kWrite},
    {"x", 4, kWrite},   {"y", 5, kWrite},   {nullptr, 0, 0},
};

// The link is weak, so a position does not keep alive what it is tied to. With an empty or expired
// link it is a plain pair of numbers.
jsPosition::jsPosition(float x, float y, std::weak_ptr<jsPositionLink> link)
    : Object(&kClass, nullptr, kProperties), x_(x), y_(y), link_(std::move(link))
{
}

void jsPosition::SyncFromLink()
{
    if (auto link = link_.lock())
        link->GetCentre(&x_, &y_);
}

// Sends both coordinates even if only one changed, so the other must be current beforehand.
// SetProperty fetches the pair for that reason; SetX and SetY do not fetch it themselves.
void jsPosition::SyncToLink()
{
    if (auto link = link_.lock())
        link->SetCentre(x_, y_);
}

void jsPosition::SetX(float v)
{
    x_ = v;
    SyncToLink();
}
void jsPosition::SetY(float v)
{
    y_ = v;
    SyncToLink();
}
void jsPosition::SetLon(double v) { SetX(float(v * POS_UNITS_PER_LON)); }
void jsPosition::SetLat(double v) { SetY(float(v * POS_UNITS_PER_LAT)); }
void jsPosition::SetSx(float v) { SetX(v * POS_UNITS_PER_SQUARE); }
void jsPosition::SetSy(float v) { SetY(v * POS_UNITS_PER_SQUARE); }

float jsPosition::GetX()
{
    SyncFromLink();
    return x_;
}
float jsPosition::GetY()
{
    SyncFromLink();
    return y_;
}
// Divided in double and then rounded to float, so the result has the precision of a float,
// although script receives a double.
double jsPosition::GetLon() { return double(float(double(GetX()) / POS_UNITS_PER_LON)); }
double jsPosition::GetLat() { return double(float(double(GetY()) / POS_UNITS_PER_LAT)); }
float jsPosition::GetSx() { return GetX() / POS_UNITS_PER_SQUARE; }
float jsPosition::GetSy() { return GetY() / POS_UNITS_PER_SQUARE; }

bool jsPosition::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    switch (id) {
    case 0: vp.setDouble(GetLon()); break;
    case 1: vp.setDouble(GetLat()); break;
    case 2: vp.setDouble(GetSx()); break;
    case 3: vp.setDouble(GetSy()); break;
    case 4: vp.setDouble(GetX()); break;
    case 5: vp.setDouble(GetY()); break;
    default: break;
    }
    return true;
}

bool jsPosition::SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    double number = 0;
    // A value that cannot be converted is stored as NaN, as is text that is no number; it is not
    // ignored. The comparisons in bbox_contains are then false.
    if (!JS::ToNumber(cx, vp, &number)) {
        JS_ClearPendingException(cx);
        number = std::nan("");
    }
    const float single = float(number);
    // Needed before one coordinate is set: the setter pushes the whole pair, and a stale second
    // value would move a linked centre that has shifted since the last read.
    SyncFromLink();
    switch (id) {
    case 0: SetLon(single); break;
    case 1: SetLat(single); break;
    case 2: SetSx(single); break;
    case 3: SetSy(single); break;
    case 4: SetX(single); break;
    case 5: SetY(single); break;
    default: break;
    }
    return true;
}

jsPosition* jsPosition::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsPosition>(v); }

// ---- bounding boxes ----------------------------------------------------------------------------

namespace {

bool bbox_contains(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsBoundingBox* box = Trel::js::NativeThis<jsBoundingBox>(args);
    if (!box || args.length() < 1)
        return false;
    jsPosition* p = jsPosition::FromValue(args[0]);
    if (!p)
        return false;
    // Used only with exactly two arguments, and 0 if it cannot be converted. For a box from x 100
    // to 200 a margin of 10 accepts 90 to 210, and one of -10 accepts 110 to 190.
    int32_t margin = 0;
    if (args.length() == 2 && !JS::ToInt32(cx, args[1], &margin)) {
        JS_ClearPendingException(cx);
        margin = 0;
    }
    const float x = p->GetX(), y = p->GetY();
    const float left = box->TopLeft()->GetX(), top = box->TopLeft()->GetY();
    const float right = box->BottomRight()->GetX(), bottom = box->BottomRight()->GetY();
    // Top is the larger y, so the test runs from bottom up to top. The edges count as inside.
    args.rval().setBoolean(x >= left - float(margin) && x <= right + float(margin) && y <= top + float(margin) &&
                           y >= bottom - float(margin));
    return true;
}

} // namespace

const Trel::js::FunctionSpec jsBoundingBox::kFunctions[] = {{"contains", bbox_contains, 2, 0, 0}, {nullptr, nullptr, 0, 0, 0}};

jsBoundingBox::jsBoundingBox(const StratDB::StratObject* object) : Object(&jsStratObject::kClass, kFunctions, nullptr)
{
    jsRecord::BuildRoot root(*this);
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (object) {
        // Starting from the object itself gives one without children a box of zero size at its own
        // place; a null object gives a box at 0, 0. An object at (100, 50) with a child at (140,
        // 20) gets the corners (100, 50) and (140, 20).
        minX = maxX = float(object->PosX);
        minY = maxY = float(object->PosY);
        std::vector<StratDB::StratObject*> children;
        object->GetChildren(children);
        for (const StratDB::StratObject* c : children) {
            // Children of type 7 do not widen the box, whatever their class; for a facility that
            // type is "firebase".
            if (!c || c->StratType == 7)
                continue;
            minX = std::min(minX, float(c->PosX));
            maxX = std::max(maxX, float(c->PosX));
            minY = std::min(minY, float(c->PosY));
            maxY = std::max(maxY, float(c->PosY));
        }
    }
    topLeft_ = new jsPosition(minX, maxY);
    bottomRight_ = new jsPosition(maxX, minY);
    // The members keep the corners alive as long as the box.
    jsRecord::FixObject(*this, "topleft", topLeft_);
    jsRecord::FixObject(*this, "bottomright", bottomRight_);
}

// ---- strat objects -----------------------------------------------------------------------------

std::string jsStratAsciiName(const std::string& name)
{
    // Only the small o and u with umlaut are replaced, so "Köln" becomes "Koln". Other letters
    // outside ASCII stay in the result as UTF-8.
    std::string out;
    size_t characters = 0;
    // The limit counts characters and not bytes, so the cut after 127 does not fall inside a valid
    // sequence.
    for (size_t i = 0; i < name.size() && characters < 127; ++characters) {
        const unsigned char c = uint8_t(name[i]);
        if (c == 0xC3 && i + 1 < name.size() && (uint8_t(name[i + 1]) == 0xB6 || uint8_t(name[i + 1]) == 0xBC)) {
            out += uint8_t(name[i + 1]) == 0xB6 ? 'o' : 'u';
            i += 2;
            continue;
        }
        // One whole UTF-8 sequence per character.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut short by the end of the text is taken as far as it goes. A stray byte
        // that starts no sequence counts as one character, so the loop always moves on.
        if (i + length > name.size())
            length = name.size() - i;
        out.append(name, i, length);
        i += length;
    }
    return out;
}

namespace {

// The position of a name is its StratClass number, so the order must not change. Numbers outside
// the table give an empty text.
const char* className(int cls)
{
    static const char* const kNames[] = {"none", "cp", "facility", "building", "link", "waypoint"};
    return cls >= 0 && cls < 6 ? kNames[cls] : "";
}

const char* cpTypeName(int type)
{
    static const char* const kNames[] = {"none", "generic", "small", "medium", "large", "bridge"};
    return type >= 0 && type < 6 ? kNames[type] : "";
}

// Serves class 2, while cpTypeName serves class 1. The same StratType differs between them: 5 is
// "omt" here and "bridge" there.
const char* facilityTypeName(int type)
{
    static const char* const kNames[] = {"none", "city",     "factory", "base",    "depot",    "omt",
                                         "shipyard", "firebase", "airbase", "armybase", "navalbase"};
    return type >= 0 && type < 11 ? kNames[type] : "";
}

// Every side but 2 reads as "allies", 0 included.
const char* sideText(int side) { return side == 2 ? "axis" : "allies"; }

// Without a game client the side is 0, which is neither 1 nor 2; the bridge tests and "canclear"
// are then false.
int personaSide()
{
    GameClient* c = GameClient::existing();
    return c ? stratCountrySide(int(c->GetPersona().country)) : 0;
}

StratDB::StratObject* townOf(StratDB::StratObject* o)
{
    // The object itself counts if it is of class 1. The limit of 64 steps ends the climb even if
    // the parents form a ring.
    for (int depth = 0; o && depth < 64; ++depth, o = o->ParentStratObject())
        if (o->StratClass == 1)
            return o;
    return nullptr;
}

bool sendOrder(JSContext*, unsigned argc, JS::Value* vp, int kind)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setBoolean(false);
    jsStratObject* self = Trel::js::NativeThis<jsStratObject>(args);
    if (!self || !self->Strat())
        return false;
    HCCommand record;
    const FULL_OBJ_ID id = stratIdFromU64(self->Id());
    if (kind == 9)
        hcSendObjectiveAttack(&record, clientCellFlags(), id);
    else if (kind == 10)
        hcSendObjectiveClear(&record, clientCellFlags(), id);
    else
        hcSendObjectiveDefend(&record, clientCellFlags(), id);
    // True says that the order was handed over, not that it was carried out.
    args.rval().setBoolean(true);
    return true;
}

bool strat_attack(JSContext* cx, unsigned argc, JS::Value* vp) { return sendOrder(cx, argc, vp, 9); }
bool strat_defend(JSContext* cx, unsigned argc, JS::Value* vp) { return sendOrder(cx, argc, vp, 11); }
bool strat_clear(JSContext* cx, unsigned argc, JS::Value* vp) { return sendOrder(cx, argc, vp, 10); }

// (country): the garrison of this place changes country; fails without a garrison.
bool strat_changegarrisoncountry(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    jsStratObject* self = Trel::js::NativeThis<jsStratObject>(args);
    if (args.length() < 1 || !self || !self->Strat())
        return false;
    const FULL_OBJ_ID id = stratIdFromU64(self->Id());
    const uint32_t garrison = hcunitFindGarrisonUnit(id);
    if (!garrison)
        return false;
    // A country that cannot be converted is sent as 0. Only the low byte is sent: 258 goes out as
    // 2 and -1 as 255.
    int32_t country = 0;
    if (!JS::ToInt32(cx, args[0], &country))
        JS_ClearPendingException(cx);
    HCCommand record;
    hcSendGarrisonCountry(&record, clientCellFlags(), garrison, country & 0xFF, id);
    return true;
}

// Answers with a code, and the first test that fails decides: 0 for no such place, 2 for one that
// is not a facility, 4 for one of another side than the persona's, 3 for one that is not
// spawnable, 5 if the brigade is not there. A code of 1 means that all tests passed.
bool strat_validmissionorigin(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setInt32(0);
    jsStratObject* self = Trel::js::NativeThis<jsStratObject>(args);
    StratDB::StratObject* o = self ? self->Strat() : nullptr;
    if (!o)
        return true;
    if (o->StratClass != 2) {
        args.rval().setInt32(2);
        return true;
    }
    if (o->GameSide() != personaSide()) {
        args.rval().setInt32(4);
        return true;
    }
    if (!o->IsSpawnable()) {
        args.rval().setInt32(3);
        return true;
    }
    int code = 5;
    // Without a game client the code stays 5. A unit id of 0 counts as no brigade and is not
    // searched for.
    if (GameClient* c = GameClient::existing()) {
        const BrigadeDetail& b = *c->GetBrigade().detail;
        const uint32_t brigade = b.unitID;
        const bool here = brigade && o->IsUnitHere(brigade);
        if (here && (o->StratType != 7 || here))
            code = 1;
    }
    args.rval().setInt32(code);
    return true;
}

} // namespace

const JSClass jsStratObject::kClass = Trel::js::MakeClass("stratobject");
const Trel::js::FunctionSpec jsStratObject::kFunctions[] = {
    {"attack", strat_attack, 0, 0, 0},
    {"defend", strat_defend, 0, 0, 0},
    {"clear", strat_clear, 0, 0, 0},
    {"validmissionorigin", strat_validmissionorigin, 0, 0, 0},
    {"changegarrisoncountry", strat_changegarrisoncountry, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};
const Trel::js::PropertySpec jsStratObject::kProperties[] = {
    {"parent", 12, kRead},   {"children", 6, kRead}, {"name", 11, kRead},      {"ascii", 0, kRead},
    {"details", 9, kRead},   {"country", 8, kRead},  {"position", 13, kRead},  {"bbox", 1, kRead},
    {"brigades", 2, kRead},  {"canattack", 3, kRead}, {"candefend", 5, kRead}, {"canclear", 4, kRead},
    {"contested", 7, kRead}, {"hasao", 10, kRead},   {"namedetails", 15, kRead}, {nullptr, 0, 0},
};

namespace {
// The cached reads' places.
enum { C_ASCII, C_BBOX, C_COUNTRY, C_NAME, C_PARENT, C_POSITION, C_NAMEDETAILS };
} // namespace

jsStratObject::jsStratObject(uint64_t packed) : Object(&kClass, kFunctions, kProperties), id_(packed)
{
    jsRecord::BuildRoot root(*this);
    StratDB::StratObject* o = FindStratObject(packed);
    if (!o) {
        // The low 16 bits and the next 16 are signed numbers and the upper 32 an unsigned one:
        // 0x0000000500020001 prints as 1.2:5.
        dbgPrintf("stratobj = StratDB::FindStratObject(%d.%d:%u) is NULL.", int(int16_t(packed)),
                  int(int16_t(packed >> 16)), unsigned(packed >> 32));
        // The script object still exists, but it has none of the members set below.
        return;
    }
    // The members from here on are a snapshot: "side" and "spawnable" keep their values from
    // construction, whereas "canattack" and "contested" are worked out at each read.
    jsRecord::FixObject(*this, "originalcountry", new jsCountry(o->OriginalCountry));
    jsRecord::FixText8(*this, "originalside", sideText(o->OriginalSide));
    jsRecord::FixText8(*this, "side", sideText(o->GameSide()));
    jsRecord::FixText8(*this, "stratclass", className(o->StratClass));
    if (o->StratClass == 1)
        jsRecord::FixText8(*this, "strattype", cpTypeName(o->StratType));
    else if (o->StratClass == 2)
        jsRecord::FixText8(*this, "strattype", facilityTypeName(o->StratType));
    jsRecord::FixBool(*this, "spawnable", o->IsSpawnable());
    int spawntype = 0;
    // By the names in facilityTypeName, depot, firebase and armybase give 1, airbase gives 2 and
    // navalbase 3. Every other place has 0, even if it is spawnable.
    if (o->StratClass == 2) {
        if (o->StratType == 4 || o->StratType == 7 || o->StratType == 9)
            spawntype = 1;
        else if (o->StratType == 8)
            spawntype = 2;
        else if (o->StratType == 10)
            spawntype = 3;
    }
    jsRecord::FixInt(*this, "spawntype", spawntype);
    jsRecord::FixBool(*this, "deepwaterport", o->IsDeepWaterPort());
}

jsStratObject::~jsStratObject()
{
    jsRecord::DropHeldArray(brigades_);
    jsRecord::DropHeldArray(children_);
    // Once the engine is gone its barriers must not run.
    if (!Trel::js::Context())
        for (auto& v : cache_)
            v.unbarrieredSet(JS::UndefinedValue());
}

void jsStratObject::Trace(JSTracer* trc)
{
    // The collector learns of the cached values only here; an untraced one could be freed or moved
    // while the cache still points to it.
    for (auto& v : cache_)
        JS::TraceEdge(trc, &v, "strat object cache");
}

// Looked up anew at each call and null when the id is not found, so test the result and do not
// keep it beyond the call at hand.
StratDB::StratObject* jsStratObject::Strat() const { return FindStratObject(id_); }

jsStratObject* jsStratObject::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsStratObject>(v); }

bool jsStratObject::GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    StratDB::StratObject* o = Strat();
    if (!o)
        return true;
    // Undefined marks an empty place. A null result is kept too, so an object without a parent
    // does not search for one again. What is cached no longer follows the database: "country"
    // stays as first read.
    auto cached = [&](int slot, auto make) {
        if (cache_[slot].get().isUndefined()) {
            JS::RootedValue made(cx, make());
            cache_[slot] = made;
        }
        vp.set(cache_[slot].get());
    };
    auto objectValue = [](Trel::js::Object* child) {
        return child && child->ScriptObject() ? child->ScriptValue() : JS::NullValue();
    };
    const int side = personaSide();
    const uint32_t flags = o->GetStratFlags(true);
    switch (id) {
    case 0: cached(C_ASCII, [&] { return jsRecord::Text8(jsStratAsciiName(o->Name).c_str()); }); break;
    case 1: cached(C_BBOX, [&] { return objectValue(new jsBoundingBox(o)); }); break;
    case 2:
        if (!brigades_)
            brigades_ = jsRecord::NewHeldArray();
        // Refilled at every read, so units that came or left show up; the children in case 6 are
        // listed once and kept.
        brigades_->clear();
        for (size_t i = 0; i < o->units.size(); ++i)
            brigades_->setAt(*new jsBrigade(o->units[i]), uint32_t(i));
        vp.set(brigades_->ScriptValue());
        break;
    case 3: {
        bool can = false;
        if (o->StratClass == 1) {
            // The bits 0xC0000 go with side 1 and 0x300000 with side 2: flags of 0x40000 let side
            // 2 attack a bridge but not side 1. Any other type needs one of the bits 0x4020, none
            // of either side's bits, and a country of another side.
            if (o->StratType == 5)
                can = side == 1 ? !(flags & 0xC0000u) : side == 2 ? !(flags & 0x300000u) : false;
            else
                can = (flags & 0x4020u) && !(flags & 0x3C0000u) && stratCountrySide(o->GameCountry()) != side;
        }
        vp.setBoolean(can);
        break;
    }
    case 4:
        // Turns the bridge test around and applies it to all types of class 1: flags of 0x40000
        // let side 1 clear, but not side 2.
        vp.setBoolean(o->StratClass == 1 &&
                      (side == 1 ? (flags & 0xC0000u) != 0 : side == 2 ? (flags & 0x300000u) != 0 : false));
        break;
    case 5:
        // For bridges only, and on the same terms as "canattack", so for a bridge the two are true
        // together.
        vp.setBoolean(o->StratClass == 1 && o->StratType == 5 &&
                      (side == 1 ? !(flags & 0xC0000u) : side == 2 ? !(flags & 0x300000u) : false));
        break;
    case 6:
        // The pointer marks the list as built, so an empty one is not searched for again. Each
        // child is a new script object, even if script already holds another for the same place.
        if (!children_) {
            children_ = jsRecord::NewHeldArray();
            std::vector<StratDB::StratObject*> children;
            o->GetChildren(children);
            for (size_t i = 0; i < children.size(); ++i)
                children_->setAt(*new jsStratObject(stratIdToU64(children[i]->FullObjID)), uint32_t(i));
        }
        vp.set(children_->ScriptValue());
        break;
    case 7: {
        // Taken from the nearest class 1 object, starting with this one, so a facility shows the
        // state of its town. Without such an object the answer is false.
        StratDB::StratObject* town = townOf(o);
        vp.setBoolean(town && (town->GetStratFlags(true) & 0x20u));
        break;
    }
    case 8: cached(C_COUNTRY, [&] { return objectValue(new jsCountry(o->GameCountry())); }); break;
    case 9: vp.set(jsRecord::Text8("")); break; // no detail texts in the database yet
    case 10: {
        StratDB::StratObject* town = townOf(o);
        vp.setBoolean(town && (town->GetStratFlags(true) & 0x3C0000u));
        break;
    }
    case 11: cached(C_NAME, [&] { return jsRecord::Text(o->GetDisplayName().c_str()); }); break;
    case 12:
        cached(C_PARENT, [&] {
            StratDB::StratObject* parent = o->ParentStratObject();
            return parent ? objectValue(new jsStratObject(stratIdToU64(parent->FullObjID))) : JS::NullValue();
        });
        break;
    case 13: cached(C_POSITION, [&] { return objectValue(new jsPosition(float(o->PosX), float(o->PosY))); }); break;
    case 14: vp.set(jsRecord::Text8(sideText(o->GameSide()))); break;
    case 15:
        cached(C_NAMEDETAILS, [&] {
            char text[256];
            // A class 2 object named "Ath" with the id parts 1, 2 and 5 reads "Ath [FAC] (1.2:5)".
            // Longer texts are cut at 255 bytes.
            snprintf(text, sizeof text, "%s%s (%d.%d:%u)", o->Name.c_str(),
                     o->StratClass == 1 ? " [CP]" : o->StratClass == 2 ? " [FAC]" : " [UKN]", int(int16_t(id_)),
                     int(int16_t(id_ >> 16)), unsigned(id_ >> 32));
            return jsRecord::Text8(text);
        });
        break;
    default: break;
    }
    return true;
}

// ---- vehicle types -----------------------------------------------------------------------------

const JSClass jsVehtype::kClass = Trel::js::MakeClass("vehtype");
const Trel::js::PropertySpec jsVehtype::kProperties[] = {
    {"vcategory", 0, kWrite}, {"vclass", 1, kWrite}, {"description", 2, kWrite}, {nullptr, 0, 0},
};

jsVehtype::jsVehtype(const VehicleType* type) : Object(&kClass, nullptr, kProperties), type_(type) { defineMembers(); }

jsVehtype::jsVehtype(const VehicleType* type, const ClientWeaponList::Counter& counter)
    : Object(&kClass, nullptr, kProperties), type_(type)
{
    jsRecord::BuildRoot root(*this);
    defineMembers();
    jsRecord::FixObject(*this, "counter", new jsWeaponCounter(counter, -1, 0));
}

void jsVehtype::defineMembers()
{
    // A null type makes an object without these members, and GetProperty then returns without
    // setting a value.
    if (!type_)
        return;
    jsRecord::BuildRoot root(*this);
    static const char* const kKinds[] = {"none", "floater", "person", "air", "ground", "sea"};
    const WEAPON_SPEC s = type_->WeaponSpec;
    jsRecord::FixObject(*this, "country", new jsCountry(s.wCountry));
    jsRecord::FixText8(*this, "type", type_->Type >= 0 && type_->Type < 6 ? kKinds[type_->Type] : "");
    JS::RootedValue v(Context(), Trel::js::ToJSStringA(type_->infoText.c_str()));
    jsRecord::Fix(*this, "infotext", v);
    v.set(Trel::js::ToJSStringA(type_->Id));
    jsRecord::Fix(*this, "id", v);
    jsRecord::FixInt(*this, "index", type_->VehicleTypeNum);
    // Given as the number 1 or 0, while "ismulticrew" below is a boolean.
    jsRecord::FixInt(*this, "onlineonly", type_->ZoduveOnly ? 1 : 0);
    jsRecord::FixBool(*this, "ismulticrew", type_->VehicleIsMultiCrew != 0);
    jsRecord::FixInt(*this, "vcategoryid", s.wCategory);
    jsRecord::FixInt(*this, "vclassid", s.wClass);
    char key[16];
    snprintf(key, sizeof key, "%u", weapSpecValue(s));
    jsRecord::FixText8(*this, "weapkey", key);
}

bool jsVehtype::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    if (!type_)
        return true;
    const WEAPON_SPEC s = type_->WeaponSpec;
    char key[64];
    switch (id) {
    case 0:
        // Category 2 looks up "common.vehicles.categories.2". The text is fetched at each read and
        // not fixed like the members set in defineMembers.
        snprintf(key, sizeof key, "common.vehicles.categories.%d", s.wCategory);
        vp.set(jsRecord::Text(uiLocString(key)));
        break;
    case 1:
        snprintf(key, sizeof key, "common.vehicles.classes.%d", s.wClass);
        vp.set(jsRecord::Text(uiLocString(key)));
        break;
    case 2: vp.set(jsRecord::Text(vehGetLocalizedNameKey(3, type_))); break;
    default: break;
    }
    return true;
}

jsVehtype* jsVehtype::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsVehtype>(v); }

// ---- key maps ----------------------------------------------------------------------------------

const JSClass jsKeymap::kClass = Trel::js::MakeClass("keymap");

// The axis flag is worked out from function_. Members are initialised in the order in which the
// class declares them, so function_ must stay declared before axis_.
jsKeymap::jsKeymap(int group, int vehicle, int entry, int keyIndex)
    : Object(&kClass, nullptr, nullptr), group_(group), vehicle_(vehicle), entry_(entry),
      function_(imapListKeymaps(group, vehicle, entry)),
      axis_(imapFunctionValueKind(function_) == IMAP_VALUE_AXIS), keyIndex_(keyIndex)
{
    // This object has no property table: everything is fixed here, so a later change of the key
    // map does not show in it.
    jsRecord::BuildRoot root(*this);
    jsRecord::FixInt(*this, "headerid", imapFunctionHeaderId(function_));
    JS::RootedValue v(Context(), jsRecord::Text8(imapFunctionHeaderText(function_)));
    jsRecord::Fix(*this, "header", v);
    jsRecord::FixInt(*this, "isaxis", axis_ ? 1 : 0);
    jsRecord::FixInt(*this, "keyidx", keyIndex_);
    // The function table carries no simplified-control levels: every function is level 0.
    jsRecord::FixInt(*this, "ezlevel", 0);
    // A negative id means that the function has no text, and its name is then empty; 0 is looked
    // up like any other id.
    const int32_t text = imapFunctionTextId(function_);
    v.set(text >= 0 ? jsRecord::Text(uiLocStringById(2, uint32_t(text))) : jsRecord::Text8(""));
    jsRecord::Fix(*this, "functionname", v);
}

jsKeymap* jsKeymap::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsKeymap>(v); }
