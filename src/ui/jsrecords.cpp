/*
 * Turns game records into objects for the UI's scripts: ranks, units, brigades, missions,
 * personas, polls, notices, instances and the like. What is settled when an object is made becomes
 * a fixed read-only property through the Fix helpers, while a BuildRoot is in scope. What can
 * change later is worked out at the read, in a GetProperty that switches on the number from the
 * class's property table and draws on the copied record, the live client or the unit and strat
 * lookups. Script functions such as those of brigades and notices take the record of their "this"
 * object and send a request for it. Arrays kept in members come from NewHeldArray and go back
 * through DropHeldArray in the destructor.
 */
#include "ui/jsrecords.h"
#include "ui/jsworld.h"
#include "ui/jsclient_squad.h"

#include "core/hostinfo.h"
#include "core/pname.h"
#include "net/chat.h"
#include "net/client.h"
#include "net/missionrec.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "platform/plat_time.h"
#include "trel/message.h"
#include "ui/chat.h"
#include "ui/hccommand.h"
#include "ui/hcunit.h"
#include "ui/rank.h"
#include "ui/ui.h"
#include "ui/uiloc.h"
#include "script/scenario.h"
#include "veh/vehtype.h"

#include <cstdio>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
// Without the address checker both macros only evaluate their arguments, so the block reuse in
// jsMission builds the same way and its parameters still count as used.
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

using Trel::js::PROP_PERMANENT;
using Trel::js::PROP_READONLY;

namespace {

// A script can neither delete nor assign such a property. Everything set through Fix has these
// flags.
constexpr uint8_t kRead = PROP_PERMANENT | PROP_READONLY;
// Permanent but open to assignment. The chat channel table needs this for an assigned value to
// reach jsChatChannel::SetProperty.
constexpr uint8_t kWrite = PROP_PERMANENT;
// The account permission that lifts the spawn delay (and the overdog spawn limit).
constexpr uint64_t kPermissionBypassSpawnDelay = 0x200000;

// Null while no client exists, so callers test the result or pass it on to a function that takes
// the pointer.
GameClient* client() { return GameClient::existing(); }
// The clock cut to 32 bits, the width of the record times it is compared with. Widen to 64 bits
// before adding or subtracting where the result may pass either end.
uint32_t serverSeconds() { return uint32_t(nurlClockSeconds); }

// One row per country. The row's position in kCountries is the country id, and side is 0 for none,
// 1 for the allies and 2 for the axis.
struct CountryRow {
    const char* name;
    const char* adjective;
    const char* code;
    int side;
};
// Keep the order: jsCountry indexes this table with the id from the records. Rows 4 and 5 are the
// two of side 2, the same pair that jsPersonaSummary calls "axis", so a change here has to be
// matched there.
constexpr CountryRow kCountries[] = {
    {"None", "None", "NONE", 0},        {"Britain", "British", "UK", 1}, {"USA", "American", "US", 1},
    {"France", "French", "FR", 1},      {"Germany", "German", "DE", 2},  {"Italy", "Italian", "IT", 2},
    {"China", "Chinese", "CN", 1},      {"Russia", "Russian", "RU", 1},
};

// The highest rank level open to the player in a branch, which jsRank uses to limit the level it
// shows.
int maxRank(int branch)
{
    if (GameClient* c = client())
        return c->GetRankCap(branch);
    // With no client there is no account to ask: branches 1 to 3 are then capped at 0, and any
    // other branch gets the full length of the rank table.
    return branch >= 1 && branch <= 3 ? 0 : rankGetCount();
}

// Script sees null both when there is no object and when the object has no script side, so callers
// can pass the result of NewStrat or a plain new without testing it.
void setObjectOrNull(JS::MutableHandleValue vp, Trel::js::Object* o)
{
    if (o && o->ScriptObject())
        vp.set(o->ScriptValue());
    else
        vp.setNull();
}

} // namespace

// ---- helpers -----------------------------------------------------------------------------------

namespace jsRecord {

// Null for 4 and above. Callers must test for it, and then give null, leave the property out or
// leave the value as it was.
const char* BranchWord(uint32_t branch)
{
    static const char* const kWords[] = {"none", "army", "airforce", "navy"};
    return branch < 4 ? kWords[branch] : nullptr;
}

// Never null, so the result can go straight to InternString. Codes without a case, such as 6 and
// 7, read "inactive".
const char* AvailabilityWord(uint32_t code)
{
    switch (code) {
    case 0: return "available";
    case 1: return "onleave";
    case 2: return "banned";
    case 3: return "delayed";
    case 4: return "noswap";
    case 5: return "arenalock";
    case 8: return "full";
    default: return "inactive";
    }
}

// A null pointer becomes the empty string, so script gets a string in either case.
JS::Value Text(const char16_t* text) { return Trel::js::ToJSString(text ? text : u""); }
// The same rule as Text, for UTF-8 input, which is widened first.
JS::Value Text8(const char* utf8) { return Trel::js::ToJSString(Trel::ToWide(utf8 ? utf8 : "")); }
// Names travel as packed 64-bit values; this unpacks one into text for display.
JS::Value Callsign(uint64_t name) { return Trel::js::ToJSString(pnameTextWide(name)); }

// Reduces a packed name to a signed 31-bit integer: bit 31 and everything above are dropped, then
// bit 30 is copied into bit 31 as the sign. So 0x3FFFFFFF stays 1073741823, while 0x40000000
// becomes 0xC0000000, which is -1073741824. Names that differ only in the dropped bits give the
// same integer, so it does not replace the full name.
int32_t HandleInteger(uint64_t name)
{
    uint32_t low = uint32_t(name) & 0x7FFFFFFFu;
    if (low & 0x40000000u)
        low |= 0x80000000u;
    return int32_t(low);
}

// The one place where the read-only flags are applied; the typed variants below wrap their value
// and end here, apart from FixObject.
void Fix(Trel::js::Object& o, const char* name, JS::HandleValue v) { o.DefineProperty(name, v, kRead); }

void FixInt(Trel::js::Object& o, const char* name, int32_t v)
{
    JS::RootedValue value(o.Context(), JS::Int32Value(v));
    Fix(o, name, value);
}

void FixBool(Trel::js::Object& o, const char* name, bool v)
{
    JS::RootedValue value(o.Context(), JS::BooleanValue(v));
    Fix(o, name, value);
}

void FixText8(Trel::js::Object& o, const char* name, const char* utf8)
{
    // The string must be rooted, as defining the property can allocate and so start a collection
    // while nothing else refers to the string.
    JS::RootedValue value(o.Context(), Text8(utf8));
    Fix(o, name, value);
}

// Attaches a child object. With a null child the property is not defined at all, so script reads
// undefined rather than null; pass a null value to Fix where script must see null, as
// jsMissionResults does for nextrank.
void FixObject(Trel::js::Object& o, const char* name, Trel::js::Object* child)
{
    if (!child)
        return;
    // A child without a script side cannot be attached. Taking and dropping one reference frees it
    // if nobody else holds it, while an array from NewHeldArray keeps its own reference and
    // survives.
    if (!child->ScriptObject()) {
        child->ref();
        child->unref();
        return;
    }
    o.DefineProperty(name, *child, kRead);
}

// Packs the three parts into the 64-bit key that the strat lookup takes: a in bits 0 to 15, b in
// 16 to 31, the tag from 32 up. For a = 1, b = 2, tag = 3 the key is 0x300020001. The 16-bit casts
// keep a negative part from setting the bits of its neighbours.
uint64_t StratKey(const NurlTaggedId& id)
{
    return uint64_t(uint16_t(id.a)) | uint64_t(uint16_t(id.b)) << 16 | uint64_t(id.tag) << 32;
}

// Looks the object up before wrapping it, so an id that is not known gives null instead of a
// script object that stands for nothing.
Trel::js::Object* NewStrat(uint64_t packed)
{
    if (!FindStratObject(packed))
        return nullptr;
    return new jsStratObject(packed);
}

// A tag of 0 means that the record names no object, and no lookup is made.
Trel::js::Object* NewStrat(const NurlTaggedId& id) { return id.tag ? NewStrat(StratKey(id)) : nullptr; }

// Finds the vehicle type for the four bytes of a record. The bytes are copied as they lie in
// memory, so the first one is the lowest byte of the number on a little-endian machine. Null when
// no type matches.
Trel::js::Object* NewVehtype(const VehicleTypeBytes& spec)
{
    uint32_t value = 0;
    std::memcpy(&value, &spec, sizeof value);
    const VehicleType* type = vehTypeGetBySpec(value);
    return type ? new jsVehtype(type) : nullptr;
}

// An array that a C++ member can keep: the reference keeps the wrapper alive and the root keeps
// the engine from collecting its script object. Each call must be paired with one DropHeldArray.
Trel::js::Array* NewHeldArray()
{
    auto* a = new Trel::js::Array();
    a->ref();
    a->AddRoot();
    return a;
}

// Undoes NewHeldArray and sets the caller's pointer to null, so a second call, or a call for an
// array that was never made, does nothing.
void DropHeldArray(Trel::js::Array*& a)
{
    if (!a)
        return;
    // Without a context the engine is gone and must not be touched.
    if (Trel::js::Context())
        a->RemoveRoot();
    // The C++ reference is dropped with or without an engine, otherwise the wrapper would outlive
    // its owner at shutdown.
    a->unref();
    a = nullptr;
}

} // namespace jsRecord

using namespace jsRecord;

// ---- country and rank --------------------------------------------------------------------------

const JSClass jsCountry::kClass = Trel::js::MakeClass("country");

// An index outside 0 to 7 gives a country object without properties, not a null, so script reads
// undefined for its name and side.
jsCountry::jsCountry(int index) : Object(&kClass, nullptr, nullptr)
{
    if (index < 0 || index > 7)
        return;
    // Held until the constructor ends: no script value refers to the new object yet, and every
    // property defined below may allocate and start a collection. The other constructors that
    // define properties open with the same line.
    jsRecord::BuildRoot root(*this);
    const CountryRow& row = kCountries[index];
    FixText8(*this, "name", row.name);
    FixText8(*this, "adjective", row.adjective);
    FixInt(*this, "id", index);
    FixText8(*this, "code", row.code);
    FixInt(*this, "side", row.side);
}

const JSClass jsRank::kClass = Trel::js::MakeClass("rank");
const Trel::js::PropertySpec jsRank::kProperties[] = {
    {"name", 0, kWrite}, {"level", 1, kWrite},  {"reallevel", 2, kWrite},
    {"maxlevel", 3, kWrite}, {"locked", 4, kWrite}, {"type", 5, kWrite},
    {nullptr, 0, 0},
};

// Stores a level that the rank table knows. An unknown level falls back to that of entry 1, and
// without an entry 1 it stays 0.
jsRank::jsRank(int country, int branch, int level)
    : Object(&kClass, nullptr, kProperties), country_(country), branch_(branch), level_(0)
{
    if (const RankEntry* e = rankGetEntry(level))
        level_ = e->level;
    else if (const RankEntry* first = rankGetEntry(1))
        level_ = first->level;
}

// The level shown is the smaller of the stored level and the account's cap, so with level 5 and
// cap 3 script reads level 3, reallevel 5, maxlevel 3 and locked true. Name and type follow the
// shown level, not the real one.
bool jsRank::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // Asked for at each read, so rank objects that script already holds follow a change in the
    // account.
    const int cap = maxRank(branch_);
    const int shown = level_ < cap ? level_ : cap;
    const RankEntry* entry = rankGetEntry(shown);
    switch (id) {
    case 0:
        if (entry)
            vp.set(Text(rankGetName(entry, country_, branch_).c_str()));
        else
            vp.setUndefined();
        break;
    case 1: vp.setInt32(shown); break;
    case 2: vp.setInt32(level_); break;
    case 3: vp.setInt32(cap); break;
    // Reaching the cap already counts as locked, not just passing it.
    case 4: vp.setBoolean(level_ >= cap); break;
    case 5:
        if (entry)
            vp.setInt32(entry->type);
        else
            vp.setUndefined();
        break;
    default: break;
    }
    return true;
}

// ---- units and brigades ------------------------------------------------------------------------

const JSClass jsHCUnit::kClass = Trel::js::MakeClass("hcunit");
// The numbers are the case labels in GetProperty and need not be consecutive; 5 is not used. The
// country is missing here because the constructor defines it as a fixed property.
const Trel::js::PropertySpec jsHCUnit::kProperties[] = {
    {"name", 0, kRead},  {"id", 1, kRead},        {"parent", 2, kRead}, {"branch", 3, kRead},
    {"type", 4, kRead},  {"owner", 6, kRead},     {"ownerrank", 7, kRead}, {"home", 8, kRead},
    {"callsign", 9, kRead}, {nullptr, 0, 0},
};

// Keeps the unit's id, not a pointer to it, since the unit can disappear while script still holds
// this object. The country is fixed here, and is left undefined when the unit is not known.
jsHCUnit::jsHCUnit(uint32_t unitId) : Object(&kClass, nullptr, kProperties), unit_(unitId)
{
    jsRecord::BuildRoot root(*this);
    if (HCUnit* u = HCUnit::Lookup(unitId))
        FixObject(*this, "country", new jsCountry(int(u->country)));
}

// Looks the unit up afresh at each read, so values follow the registry. Once the unit is gone even
// a read of "id" fails.
bool jsHCUnit::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    HCUnit* u = HCUnit::Lookup(unit_);
    if (!u)
        return false; // the unit is gone: the script stops
    switch (id) {
    case 0: vp.set(Text8(u->name)); break;
    case 1: vp.setInt32(int32_t(u->unitID)); break;
    // Builds a new object at each read, so script should compare units by id: two reads of parent
    // are never the same object.
    case 2: setObjectOrNull(vp, u->parent ? new jsHCUnit(u->parent->unitID) : nullptr); break;
    case 3:
        if (const char* w = BranchWord(u->branch))
            vp.set(Trel::js::InternString(w));
        else
            vp.setNull();
        break;
    case 4: vp.setInt32(int32_t(u->type)); break;
    case 6: vp.set(Callsign(u->owner)); break;
    case 7: setObjectOrNull(vp, new jsRank(int(u->country), int(u->branch), u->ownerRank)); break;
    case 8: setObjectOrNull(vp, NewStrat(stratIdToU64(u->homeCPID))); break;
    case 9: vp.set(Text8(u->callsign)); break;
    default: break;
    }
    return true;
}

// A brigade built from a summary, from a full detail record or from a bare unit id. All three end
// up in detail_, so GetProperty needs no case for where the data came from.
const JSClass jsBrigade::kClass = Trel::js::MakeClass("brigade");
const Trel::js::PropertySpec jsBrigade::kProperties[] = {
    {"motd", 0, kRead},          {"name", 1, kRead},           {"id", 2, kRead},
    {"division", 3, kRead},      {"divisionid", 4, kRead},     {"missions", 5, kRead},
    {"populationrank", 6, kRead}, {"parent", 7, kRead},        {"motto", 8, kRead},
    {"nick", 9, kRead},          {"officers", 10, kRead},      {"home", 11, kRead},
    {"owner", 12, kRead},        {"ownerrank", 13, kRead},     {"objective", 14, kRead},
    {"mobilespawns", 15, kRead}, {"isbrigade", 16, kRead},     {"isgarrison", 17, kRead},
    {"isfrontlinelinked", 18, kRead}, {"isenemylinked", 19, kRead}, {"isfrontline", 20, kRead},
    {"hasnavy", 21, kRead},      {"hasaf", 22, kRead},         {"issquadbrigade", 23, kRead},
    {"callsign", 24, kRead},     {"oic", 25, kRead},           {"oicrank", 26, kRead},
    {"canvote", 27, kRead},      {"cantakecharge", 28, kRead}, {"activeoic", 29, kRead},
    {"commander", 30, kRead},    {"commanderrank", 31, kRead}, {"movementtype", 32, kRead},
    {nullptr, 0, 0},
};

namespace {

// The officer record of a unit, or null without a client or without a record. A record may still
// have officer 0, meaning that the post is vacant, so callers test both.
const UnitOfficer* officerOf(uint32_t unit)
{
    GameClient* c = client();
    return c ? c->GetUnitOfficer(int(unit)) : nullptr;
}

// 0 without a client.
uint64_t playerHandle()
{
    GameClient* c = client();
    return c ? c->GetAccount().handle : 0;
}

bool inHighCommand()
{
    GameClient* c = client();
    return c && c->IsHC();
}

// The brigade command functions: the checked brigade, or null (the caller fails).
jsBrigade* brigadeThis(const JS::CallArgs& args)
{
    // Sets the answer to false up front. A command that then returns true tells the script that
    // the request was refused, whereas returning false fails the call itself. The commands below
    // use the first for a state that does not allow the request and the second for a wrong object
    // or missing arguments.
    args.rval().setBoolean(false);
    return Trel::js::NativeThis<jsBrigade>(args);
}

FULL_OBJ_ID fullId(uint64_t packed) { return stratIdFromU64(packed); }

// Proposes a named player for the brigade. Only high command may call it; for others, and for an
// empty name, the call fails rather than answering false.
bool brigade_nominate(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsBrigade* b = brigadeThis(args);
    if (!b || !inHighCommand() || args.length() < 1)
        return false;
    const std::string name = Trel::ToUtf8(Trel::js::ToWideString(args[0]));
    if (name.empty())
        return false;
    HCCommand record;
    hcSendNominate(&record, clientCellFlags(), b->Record().unitID, pnameEncode(name.c_str()));
    args.rval().setBoolean(true);
    return true;
}

// Asks for the brigade's command for the player. A vacant post gets a volunteer request, while a
// post with an officer gets a replace request, sent only for a player in high command. The answer
// is true in each of these cases, so it does not tell the script whether something was sent.
bool brigade_volunteer(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsBrigade* b = brigadeThis(args);
    if (!b)
        return false;
    HCCommand record;
    const UnitOfficer* oic = officerOf(b->Record().unitID);
    if (oic && oic->officer) {
        if (inHighCommand())
            hcSendReplace(&record, clientCellFlags(), b->Record().unitID, oic->officer);
    } else {
        hcSendVolunteer(&record, clientCellFlags(), b->Record().unitID);
    }
    args.rval().setBoolean(true);
    return true;
}

bool brigade_replace(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsBrigade* b = brigadeThis(args);
    if (!b || !inHighCommand())
        return false;
    const UnitOfficer* oic = officerOf(b->Record().unitID);
    // Nothing to replace: there is no officer record, or the player already holds the post. The
    // script gets the false set by brigadeThis.
    if (!oic || oic->officer == playerHandle())
        return true;
    HCCommand record;
    hcSendReplace(&record, clientCellFlags(), b->Record().unitID, oic->officer);
    args.rval().setBoolean(true);
    return true;
}

// Takes the officer out of a brigade. For the player's own post this has to be a resignation, so
// the request is chosen by comparing the officer with the player's handle.
bool brigade_remove(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsBrigade* b = brigadeThis(args);
    if (!b || !inHighCommand())
        return false;
    const UnitOfficer* oic = officerOf(b->Record().unitID);
    if (!oic || !oic->officer)
        return true;
    HCCommand record;
    if (oic->officer == playerHandle())
        hcSendResign(&record, clientCellFlags(), b->Record().unitID);
    else
        hcSendRemove(&record, clientCellFlags(), b->Record().unitID, oic->officer);
    args.rval().setBoolean(true);
    return true;
}

bool brigade_resign(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsBrigade* b = brigadeThis(args);
    if (!b)
        return false;
    GameClient* c = client();
    // A player can resign only from the brigade he commands. The test for 0 is needed because
    // GetOICUnit gives 0 for no command, which would match a brigade object whose unit id is 0.
    if (!c || uint32_t(c->GetOICUnit()) != b->Record().unitID || b->Record().unitID == 0)
        return true;
    HCCommand record;
    hcSendResign(&record, clientCellFlags(), b->Record().unitID);
    args.rval().setBoolean(true);
    return true;
}

// Open to high command and to a player who is officer in charge of some unit. Arguments that are
// not strat objects give the answer false; fewer than two arguments fail the call.
bool brigade_move(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsBrigade* b = brigadeThis(args);
    if (!b || args.length() < 2)
        return false;
    GameClient* c = client();
    if (!c || (!c->IsHC() && c->GetOICUnit() == 0))
        return true;
    jsStratObject* origin = jsStratObject::FromValue(args[0]);
    jsStratObject* target = jsStratObject::FromValue(args[1]);
    if (!origin || !target)
        return true;
    HCCommand record;
    // Mind the order: script passes origin, then target, while the send function takes the target
    // first.
    hcSendMove(&record, clientCellFlags(), b->Record().unitID, fullId(target->Id()), fullId(origin->Id()));
    args.rval().setBoolean(true);
    return true;
}

} // namespace

// The number after each function is the count of arguments it declares to script; the functions
// still check args.length() themselves, as script may pass fewer.
const Trel::js::FunctionSpec jsBrigade::kFunctions[] = {
    {"nominate", brigade_nominate, 1, 0, 0}, {"volunteer", brigade_volunteer, 0, 0, 0},
    {"replace", brigade_replace, 0, 0, 0},   {"remove", brigade_remove, 0, 0, 0},
    {"resign", brigade_resign, 0, 0, 0},     {"move", brigade_move, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

// A summary fills just the base part of detail_. What only the detail record has, such as the
// officer list, waits for SetDetail.
jsBrigade::jsBrigade(const BrigadeSummary& summary) : Object(&kClass, kFunctions, kProperties)
{
    static_cast<BrigadeSummary&>(detail_) = summary;
    defineFixed();
}

// The full record is there from the start, so defineFixed can fill the officer arrays at once.
jsBrigade::jsBrigade(const BrigadeDetail& detail) : Object(&kClass, kFunctions, kProperties)
{
    detail_ = detail;
    defineFixed();
}

// Copies the registered unit into the unit part of detail_. For an unknown id the object is still
// made, with detail_ as it was initialised.
jsBrigade::jsBrigade(uint32_t unitId) : Object(&kClass, kFunctions, kProperties)
{
    if (HCUnit* u = HCUnit::Lookup(unitId))
        static_cast<HCUnit&>(detail_) = *u;
    defineFixed();
}

jsBrigade::~jsBrigade()
{
    jsRecord::DropHeldArray(ranks_);
    jsRecord::DropHeldArray(names_);
}

// Must run after detail_ is filled, since country and branch are read here once and stay fixed.
// The two arrays have to exist before FillOfficers, which returns without doing anything if either
// is missing.
void jsBrigade::defineFixed()
{
    jsRecord::BuildRoot root(*this);
    names_ = jsRecord::NewHeldArray();
    ranks_ = jsRecord::NewHeldArray();
    FixObject(*this, "officernames", names_);
    FixObject(*this, "officerranks", ranks_);
    FixObject(*this, "country", new jsCountry(int(detail_.country)));
    // For a branch of 4 or more, neither the word nor the number is defined.
    if (const char* w = BranchWord(detail_.branch)) {
        FixText8(*this, "branch", w);
        FixInt(*this, "branchid", int32_t(detail_.branch));
    }
    FillOfficers();
}

// Replaces the record under an existing object. The officer arrays are refilled in place, so a
// script that already holds one sees the new names; country and branch keep the values set at
// construction.
void jsBrigade::SetDetail(const BrigadeDetail& detail)
{
    detail_ = detail;
    FillOfficers();
}

// Rebuilds the two parallel arrays: index i is the same officer in both. They are cleared first,
// so a shorter list leaves no old names at the end.
void jsBrigade::FillOfficers()
{
    JSContext* cx = Context();
    if (!cx || !names_ || !ranks_)
        return;
    names_->clear();
    ranks_->clear();
    // The count comes with the record, so it is limited to the size of the arrays it indexes.
    const int count = detail_.officers < BrigadeDetail::Officers ? detail_.officers : BrigadeDetail::Officers;
    JS::RootedValue name(cx);
    for (int i = 0; i < count; ++i) {
        name.set(Callsign(detail_.officerNames[i]));
        names_->setElement(name, uint32_t(i));
        auto* rank = new jsRank(int(detail_.country), int(detail_.branch), detail_.officerRanks[i]);
        ranks_->setAt(*rank, uint32_t(i));
    }
}

jsBrigade* jsBrigade::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsBrigade>(v); }

// Mixes three sources: the copied record, the registered unit for parent and home, and the
// client's officer record for the command. Each may be missing by itself, so every use has a
// fallback.
bool jsBrigade::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    BrigadeDetail& d = detail_;
    HCUnit* registered = HCUnit::Lookup(d.unitID);
    const int side = stratCountrySide(int(d.country));
    StratDB::StratObject* home = FindStratObject(stratIdToU64(d.homeCPID));
    // 0 when the home is not known, which makes all the properties taken from these flags read
    // false.
    const uint32_t homeFlags = home ? home->GetStratFlags(true) : 0;
    const UnitOfficer* oic = officerOf(d.unitID);
    // True only when there is a record and it names somebody. The cases below rely on this to use
    // oic without testing it again.
    const bool named = oic && oic->officer;
    (void)side;
    switch (id) {
    case 0: vp.set(Text8(d.motd)); break;
    case 1: vp.set(Text8(d.name)); break;
    case 2: vp.setInt32(int32_t(d.unitID)); break;
    case 3: vp.set(Text8(registered && registered->parent ? registered->parent->name : "")); break;
    case 4: vp.setInt32(int32_t(d.parentID)); break;
    case 5: vp.setInt32(d.missions); break;
    case 6: vp.setInt32(d.populationRank); break;
    case 7: setObjectOrNull(vp, registered && registered->parent ? new jsHCUnit(registered->parent->unitID) : nullptr); break;
    case 8: vp.set(Text8(d.motto)); break;
    case 9: vp.set(Text8(d.shortName)); break;
    case 10: vp.setInt32(d.officers); break;
    case 11:
        // Takes over the unit's present home if it is registered. The copy is changed too, so
        // later reads of the flag properties and of the objective use the new home. Without a
        // registered unit the home from the record stands.
        if (registered)
            d.homeCPID = registered->homeCPID;
        setObjectOrNull(vp, NewStrat(stratIdToU64(d.homeCPID)));
        break;
    case 12: vp.set(Callsign(d.owner)); break;
    case 13: setObjectOrNull(vp, new jsRank(int(d.country), int(d.branch), d.ownerRank)); break;
    case 14: {
        // The objective in the record comes first. Without one, the brigade's home stands in if
        // its flags mark it for the brigade's own side: bit 0x80000 counts for countries 1 to 3,
        // bit 0x200000 for 4 and 5. Otherwise the result is null.
        Trel::js::Object* objective = NewStrat(d.objective);
        if (!objective && home &&
            (((homeFlags & 0x80000u) && d.country >= 1 && d.country <= 3) ||
             ((homeFlags & 0x200000u) && (d.country == 4 || d.country == 5))))
            objective = NewStrat(stratIdToU64(d.homeCPID));
        setObjectOrNull(vp, objective);
        break;
    }
    case 15: vp.setInt32(d.mobileSpawns); break;
    case 16: vp.setBoolean(d.type == 1); break;
    case 17: vp.setBoolean(d.type == 3); break;
    case 18: vp.setBoolean((homeFlags & 0x8000000u) != 0); break;
    case 19: vp.setBoolean((homeFlags & 0x4000u) != 0); break;
    case 20: vp.setBoolean((homeFlags & 0x10000000u) != 0); break;
    case 21: vp.setBoolean((homeFlags & 0x4u) != 0); break;
    case 22: vp.setBoolean((homeFlags & 0x10u) != 0); break;
    case 23: vp.setBoolean(false); break; // no squad-brigade table yet
    case 24: vp.set(Text8(d.callsign)); break;
    case 25: vp.set(named ? Callsign(oic->officer) : Text8("")); break;
    // The low byte of value is the officer's rank, and the bits above it decide cantakecharge. A
    // value of 0x0105 therefore means rank 5 and cantakecharge true.
    case 26: setObjectOrNull(vp, new jsRank(int(d.country), int(d.branch), named ? (oic->value & 0xFF) : 0)); break;
    case 27: vp.setBoolean(oic && oic->last != 0); break;
    case 28: vp.setBoolean(oic && (oic->value >> 8) != 0); break;
    case 29: vp.setBoolean(named); break;
    // The commander is the officer in charge if there is one, else the owner; commanderrank makes
    // the same choice, so name and rank belong to the same person.
    case 30: vp.set(Callsign(named ? oic->officer : d.owner)); break;
    case 31: setObjectOrNull(vp, new jsRank(int(d.country), int(d.branch), named ? (oic->value & 0xFF) : d.ownerRank)); break;
    case 32: vp.setInt32(int32_t(d.movementType)); break;
    default: break;
    }
    return true;
}

// ---- missions ----------------------------------------------------------------------------------

const JSClass jsMission::kClass = Trel::js::MakeClass("missionsummary");
// The numbers 2 and 4 are not used. Origin, target, type and description are fixed by the
// constructor; what is listed here is answered by GetProperty.
const Trel::js::PropertySpec jsMission::kProperties[] = {
    {"mobilespawn", 0, kRead},  {"amleader", 1, kRead},        {"timelaunch", 3, kRead},
    {"poster", 5, kRead},       {"spawndelay", 6, kRead},      {"issquadmission", 7, kRead},
    {"missionsquadid", 8, kRead}, {"population", 9, kRead},    {"canmobilespawn", 10, kRead},
    {"open", 11, kRead},        {nullptr, 0, 0},
};

namespace {
// Blocks of freed mission objects; main thread only, as the objects are. Never destroyed: the
// engine's teardown at exit finalises objects after static destructors have run.
std::vector<void*>& missionBlocks()
{
    static auto* blocks = new std::vector<void*>();
    return *blocks;
}
// A few reads between collections; past that, blocks go back to the heap.
constexpr size_t kKeptMissionBlocks = 1024;
} // namespace

// Takes a block that a deleted mission left behind, before asking the heap. Lists of missions are
// read again and again, and each read makes new objects.
void* jsMission::operator new(size_t size)
{
    std::vector<void*>& blocks = missionBlocks();
    // Kept blocks have exactly the size of a jsMission, so a larger derived class must go to the
    // heap.
    if (size != sizeof(jsMission) || blocks.empty())
        return ::operator new(size);
    void* block = blocks.back();
    blocks.pop_back();
    // Has to come before the block is returned, since the constructor writes to it next.
    ASAN_UNPOISON_MEMORY_REGION(block, size);
    return block;
}

// The size parameter tells a jsMission from a derived class, whose block must not join the kept
// ones.
void jsMission::operator delete(void* block, size_t size)
{
    std::vector<void*>& blocks = missionBlocks();
    if (!block)
        return;
    // Kept blocks came from the global operator new as well, so the two ways of release can be
    // mixed freely.
    if (size != sizeof(jsMission) || blocks.size() >= kKeptMissionBlocks) {
        ::operator delete(block);
        return;
    }
    // A kept block is still off limits to the address checker until it is handed out again.
    ASAN_POISON_MEMORY_REGION(block, size);
    blocks.push_back(block);
}

// Keeps its own copy of the record, which GetProperty reads later, so the object does not depend
// on the list it was made from.
jsMission::jsMission(const MissionDetail& detail) : Object(&kClass, nullptr, kProperties), detail_(detail)
{
    jsRecord::BuildRoot root(*this);
    static const char* const kTypes[] = {"Point Attack", "Point Defense", "Area Attack", "Area Defense", "Recon", "Resupply"};
    const MissionSummary& s = detail_.summary;
    FixObject(*this, "origin", NewStrat(s.origin));
    FixObject(*this, "target", NewStrat(s.target));
    FixInt(*this, "id", int32_t(s.missionId));
    FixInt(*this, "typeid", int32_t(s.type));
    // A type of 6 or more has no word: "type" stays undefined, while "typeid" still holds the
    // number.
    if (s.type < 6) {
        JS::RootedValue type(Context(), Trel::js::InternString(kTypes[s.type]));
        Fix(*this, "type", type);
    }
    FixInt(*this, "subtype", s.subtype);
    FixBool(*this, "current", s.current != 0);
    // The description is narrow text, each byte one character.
    JS::RootedValue description(Context(), Trel::js::ToJSStringA(detail_.description));
    Fix(*this, "description", description);
}

// Reads from the copy, except where the answer depends on the player: leadership and spawn delay
// are taken from the client at each read.
bool jsMission::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    const MissionSummary& s = detail_.summary;
    GameClient* c = client();
    switch (id) {
    case 0: vp.setBoolean(s.mobileSpawn != 0); break;
    // True only if the player leads a mission and that mission is this one; the ids are compared
    // because the client knows just about its current mission.
    case 1: vp.setBoolean(c && c->GetCurrentMission().summary.missionId == s.missionId && c->IsMissionLeader()); break;
    case 3: vp.setInt32(int32_t(detail_.launchTime)); break;
    case 5: vp.set(Callsign(s.poster)); break;
    case 6: {
        // With this permission script sees a delay of 0; otherwise the seconds left are worked out
        // from the detail record at each read.
        const bool bypass = c && c->HasPermission(kPermissionBypassSpawnDelay);
        vp.setInt32(bypass ? 0 : int32_t(missionSecondsToLaunch(detail_)));
        break;
    }
    case 7: vp.setBoolean(s.squadId != 0); break;
    case 8: vp.setInt32(int32_t(s.squadId)); break;
    case 9: vp.setInt32(s.population); break;
    case 10: vp.setBoolean(s.canMobileSpawn != 0); break;
    case 11: vp.setBoolean(s.open != 0); break;
    default: break;
    }
    return true;
}

// ---- personas ----------------------------------------------------------------------------------

const JSClass jsPersonaSummary::kClass = Trel::js::MakeClass("personasummary");
const Trel::js::PropertySpec jsPersonaSummary::kProperties[] = {
    {"branch", 0, kRead},       {"rankpercent", 1, kRead},  {"lockedthru", 2, kRead},
    {"lastused", 3, kRead},     {"branchid", 4, kRead},     {"availability", 5, kRead},
    {"victorypoints", 6, kRead}, {nullptr, 0, 0},
};

// Notes the clock at the moment of copying, because the record's times are seconds counted from
// then.
jsPersonaSummary::jsPersonaSummary(const PersonaSummary& summary)
    : Object(&kClass, nullptr, kProperties), summary_(summary), copiedAt_(platTimeMs())
{
    jsRecord::BuildRoot root(*this);
    FixObject(*this, "brigade", new jsBrigade(summary_.brigade));
    FixObject(*this, "country", new jsCountry(int(summary_.country)));
    FixText8(*this, "side", summary_.country == 4 || summary_.country == 5 ? "axis" : "allies");
    FixObject(*this, "rank", new jsRank(int(summary_.country), int(summary_.branch), summary_.rank));
}

jsPersonaSummary* jsPersonaSummary::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsPersonaSummary>(v); }

bool jsPersonaSummary::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // The difference is cut to a signed 32-bit number, so it stays right when the millisecond
    // clock wraps: from 0xFFFFFF00 to 0x00000100 it is 0x200, or 512 ms. This holds for spans
    // below 2^31 ms, about 24 days.
    const int64_t elapsed = int64_t(int32_t(platTimeMs() - copiedAt_));
    switch (id) {
    case 0:
        if (const char* w = BranchWord(summary_.branch))
            vp.set(Trel::js::InternString(w));
        break;
    case 1: vp.setInt32(summary_.rankPercent); break;
    case 2: {
        // Counts down from the value copied, and stops at 0. With 90 seconds copied and 30500 ms
        // gone it is -30 + 90 = 60.
        const int64_t left = -elapsed / 1000 + int64_t(summary_.lockedThrough);
        vp.setInt32(left < 0 ? 0 : int32_t(left));
        break;
    }
    // Counts up instead: 90 seconds copied and 30500 ms gone give 120.
    case 3: vp.setInt32(int32_t(elapsed / 1000 + int64_t(summary_.lastUsed))); break;
    case 4:
        if (summary_.branch < 4)
            vp.setInt32(int32_t(summary_.branch));
        break;
    case 5: vp.set(Trel::js::InternString(AvailabilityWord(summary_.availability))); break;
    case 6: vp.setInt32(int32_t(summary_.victoryPoints)); break;
    default: break;
    }
    return true;
}

// ---- chat channels -----------------------------------------------------------------------------

const JSClass jsChatChannel::kClass = Trel::js::MakeClass("chatchannel");
// Assignable, unlike the record classes: writing a property here changes the tuning of the live
// slot.
const Trel::js::PropertySpec jsChatChannel::kProperties[] = {
    {"name", 0, kWrite}, {"recv", 1, kWrite}, {"xmit", 2, kWrite}, {nullptr, 0, 0},
};

// A slot outside 0 to 5 is turned into slot 0, so the index used by the other methods is always in
// that range.
jsChatChannel::jsChatChannel(int slot) : Object(&kClass, nullptr, kProperties), slot_(slot >= 0 && slot <= 5 ? slot : 0) {}

bool jsChatChannel::Transmits(int slot) { return slot >= 0 && slot < CHAT_SLOTS && chatSlots()[slot].transmit; }

// Reads the slot itself, with no copy, so a channel object always shows the present tuning.
bool jsChatChannel::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    const ChatChannelSlot& s = chatSlots()[slot_];
    switch (id) {
    case 0: vp.set(Text(s.name.c_str())); break;
    case 1: vp.setBoolean(s.receive); break;
    case 2: vp.setBoolean(s.transmit); break;
    default: break;
    }
    return true;
}

// Assigning "name" tunes the slot. The text may be empty, one of the channel words or a player's
// name, tried in that order, so a player whose name equals one of the words cannot be reached this
// way.
bool jsChatChannel::SetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    switch (id) {
    case 0: {
        // Channel words and the codes that chatTuneChannel takes. The codes have gaps, so a row's
        // position cannot replace its code.
        static const struct {
            const char* word;
            int code;
        } kCodes[] = {{"brigade", 1}, {"mission", 2}, {"squad", 3}, {"gci", 4},  {"cp", 5},   {"admin", 8},
                      {"origin", 9},  {"objective", 10}, {"side", 11}, {"help", 12}, {"ops", 13}};
        const std::string text = Trel::ToUtf8(Trel::js::ToWideString(vp));
        // Empty text tunes the slot to code 0 and must be handled first, or it would be encoded as
        // a player's name.
        if (text.empty()) {
            chatTuneChannel(clientCellFlags(), slot_, 0);
            break;
        }
        for (const auto& row : kCodes) {
            // Upper and lower case do not matter here, so "Squad" and "squad" both give code 3.
            if (strcasecmp(text.c_str(), row.word) == 0) {
                chatTuneChannel(clientCellFlags(), slot_, row.code);
                return true;
            }
        }
        // Text that matches no word is taken as a name, and the slot becomes a private channel to
        // it.
        chatTunePrivate(clientCellFlags(), slot_, pnameEncode(text.c_str()));
        break;
    }
    case 1: chatSetChannelReceive(clientCellFlags(), slot_, JS::ToBoolean(vp)); break;
    case 2: chatSetTransmit(slot_, JS::ToBoolean(vp)); break;
    default: break;
    }
    return true;
}

// ---- weapon counters, room entries, members ----------------------------------------------------

namespace {
// Any status outside 0 to 3 reads "invalid", so the property always holds a word.
const char* spawnableWord(int status)
{
    switch (status) {
    case 0: return "spawnable";
    case 1: return "notdeployed";
    case 2: return "notpresent";
    case 3: return "notpermitted";
    default: return "invalid";
    }
}
} // namespace

const JSClass jsWeaponCounter::kClass = Trel::js::MakeClass("weaponcounter");

// Built from the client's own counter, which also knows the victory cost and the side lock; the
// second constructor takes plain numbers and defines no "victory_cost".
jsWeaponCounter::jsWeaponCounter(const ClientWeaponList::Counter& counter, int index, int minimumRank)
    : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    FixInt(*this, "capacity", counter.capacity);
    FixInt(*this, "current", counter.current);
    // Cut to a signed byte, so a minimum rank that arrives as 255 reads -1.
    FixInt(*this, "minimumrank", int8_t(minimumRank));
    FixInt(*this, "index", index);
    FixInt(*this, "victory_cost", int32_t(counter.victoryCost));
    // A side lock goes before the spawn state: script reads "slocked" even if the state says
    // spawnable.
    FixText8(*this, "spawnable", counter.sideLocked ? "slocked" : spawnableWord(counter.spawnState));
}

jsWeaponCounter::jsWeaponCounter(int capacity, int current, int index, int minimumRank, int status)
    : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    FixInt(*this, "capacity", capacity);
    FixInt(*this, "current", current);
    FixInt(*this, "minimumrank", int8_t(minimumRank));
    FixInt(*this, "index", index);
    FixText8(*this, "spawnable", spawnableWord(status));
}

const JSClass jsMissionRoomEntry::kClass = Trel::js::MakeClass("missionroomentry");

// Country and branch are passed in because the entry holds just the rank level, and a rank's name
// depends on all three.
jsMissionRoomEntry::jsMissionRoomEntry(const MissionRoomList::Entry& entry, int country, int branch)
    : Object(&kClass, nullptr, nullptr), entry_(entry)
{
    jsRecord::BuildRoot root(*this);
    FixObject(*this, "rank", new jsRank(country, branch, entry.rank));
    FixObject(*this, "weapon", NewVehtype(entry.weapon));
    JS::RootedValue callsign(Context(), Callsign(entry.callsign));
    Fix(*this, "callsign", callsign);
    // These five are the masked bits themselves, not 0 or 1: a set "spawned" reads 16, "iscrew" 8
    // and "wantscrew" 4. Script must test them for nonzero, not for 1.
    FixInt(*this, "missionleader", entry.flags & 0x1);
    FixInt(*this, "spawned", entry.flags & 0x10);
    FixInt(*this, "commander", entry.flags & 0x2);
    FixInt(*this, "wantscrew", entry.flags & 0x4);
    FixInt(*this, "iscrew", entry.flags & 0x8);
    FixInt(*this, "serial", int32_t(entry.serial));
}

jsMissionRoomEntry* jsMissionRoomEntry::FromValue(JS::HandleValue v) { return jsRecordObjectCast<jsMissionRoomEntry>(v); }

const JSClass jsMissionMember::kClass = Trel::js::MakeClass("missionmember");

jsMissionMember::jsMissionMember(const MissionMember& member, int country, int branch) : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    // The rank level is taken from the field called active.
    FixObject(*this, "rank", new jsRank(country, branch, member.active));
    FixObject(*this, "position", new jsPosition(float(member.x), float(member.y)));
    JS::RootedValue callsign(Context(), Callsign(member.name));
    Fix(*this, "callsign", callsign);
    // Spawned takes both a weapon, seen by a nonzero first byte, and a known position; an x of
    // None marks a member without one.
    FixBool(*this, "spawned", member.bytes[0] != 0 && member.x != MissionMember::None);
    const VehicleTypeBytes spec{member.bytes[0], member.bytes[1], member.bytes[2], member.bytes[3]};
    FixObject(*this, "weapon", NewVehtype(spec));
}

const JSClass jsScenarioPlayer::kClass = Trel::js::MakeClass("scenarioplayer");

// Everything is fixed at construction, so the object is a snapshot and must be made anew to follow
// the player.
jsScenarioPlayer::jsScenarioPlayer(const ScenarioPlayer& p, int team) : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    // Country and branch are 0, so the rank's cap is the one for branch 0.
    FixObject(*this, "rank", new jsRank(0, 0, p.GetGrade()));
    if (const VehicleType* type = vehTypeGetBySpec(uint32_t(p.GetWeapon())))
        FixObject(*this, "weapon", new jsVehtype(type));
    JS::RootedValue v(Context(), Callsign(p.id));
    Fix(*this, "callsign", v);
    FixInt(*this, "lastupdate", p.updatedAt);
    FixInt(*this, "team", p.GetTeam());
    FixInt(*this, "kills", p.GetKills());
    FixInt(*this, "deaths", p.GetDeaths());
    FixInt(*this, "score", p.GetScore());
    FixBool(*this, "ready", p.IsReady());
    FixBool(*this, "spawned", p.IsSpawned());
    // Relative to the team passed in by the caller, not to a team looked up here.
    FixBool(*this, "friendly", p.GetTeam() == team);
    FixBool(*this, "me", p.IsLocal());
}

// ---- weapon serial and sortie results ----------------------------------------------------------

const JSClass jsWeaponSerial::kClass = Trel::js::MakeClass("weaponserial");

jsWeaponSerial::jsWeaponSerial(const NurlObjectId& record) : Object(&kClass, nullptr, nullptr), record_(record)
{
    jsRecord::BuildRoot root(*this);
    const uint32_t word = record.second;
    // Splits the word with its lowest byte first, so 0x04030201 becomes the bytes 1, 2, 3, 4, and
    // NewVehtype puts them together into the same number on a little-endian machine.
    const VehicleTypeBytes spec{uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
    FixObject(*this, "type", NewVehtype(spec));
    FixObject(*this, "location", NewStrat(record.tagged));
    FixInt(*this, "serial", int32_t(record.id));
}

const JSClass jsMissionResults::kClass = Trel::js::MakeClass("missionresults");

// Lays out a finished sortie. Hits and kills become groups of parallel arrays, in which one index
// means the same row in each array of the group.
jsMissionResults::jsMissionResults(const MissionResults& r, int country, int branch, bool killedByAI)
    : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    JSContext* cx = Context();
    if (!cx)
        return;
    // The arrays stay in arrays_ for the life of the object, and the destructor releases them.
    // They must be made before the names below are bound, since those are copies of the pointers.
    for (Trel::js::Array*& a : arrays_)
        a = jsRecord::NewHeldArray();
    Trel::js::Array* typehit = arrays_[0];
    Trel::js::Array* numhit = arrays_[1];
    Trel::js::Array* numkilled = arrays_[2];
    Trel::js::Array* enemyunits = arrays_[3];
    Trel::js::Array* enemycallsigns = arrays_[4];
    FixObject(*this, "typehit", typehit);
    FixObject(*this, "numhit", numhit);
    FixObject(*this, "numkilled", numkilled);
    FixObject(*this, "enemyunits", enemyunits);
    FixObject(*this, "enemycallsigns", enemycallsigns);
    JS::RootedValue v(cx);
    // Limited to the capacity, as the count in the record is used as an index.
    const int hits = r.numhits < MissionResults::Capacity ? r.numhits : MissionResults::Capacity;
    for (int i = 0; i < hits; ++i) {
        const MissionResults::Hit& h = r.hits[i];
        Trel::js::Object* type = NewVehtype(h.type);
        // A row with an unknown vehicle type is skipped, but the others keep their index. If row 1
        // of 3 is unknown, entries 0 and 2 are set and 1 stays a hole, in all three arrays alike.
        if (!type)
            continue;
        typehit->setAt(*type, uint32_t(i));
        // A kill implies a hit: 2 killed with 0 hits counted shows as 1 hit.
        v.setInt32(h.numkilled != 0 && h.numhit == 0 ? 1 : h.numhit);
        numhit->setElement(v, uint32_t(i));
        v.setInt32(h.numkilled);
        numkilled->setElement(v, uint32_t(i));
    }
    const int kills = r.numkills < MissionResults::Capacity ? r.numkills : MissionResults::Capacity;
    for (int i = 0; i < kills; ++i) {
        Trel::js::Object* type = NewVehtype(r.kills[i].type);
        if (!type)
            continue;
        enemyunits->setAt(*type, uint32_t(i));
        v.set(Callsign(r.kills[i].callsign));
        enemycallsigns->setElement(v, uint32_t(i));
    }
    FixObject(*this, "rtbfac", NewStrat(r.rtbfac));
    if (r.reservedweapon.id != 0)
        FixObject(*this, "reservedweapon", new jsWeaponSerial(r.reservedweapon));
    FixInt(*this, "elapsedtime", int32_t(r.elapsedtime));
    FixInt(*this, "rtbcode", int32_t(r.rtbcode));
    FixInt(*this, "missionid", int32_t(r.missionid));
    FixInt(*this, "missionsuccess", int32_t(r.missionsuccess));
    // The count as recorded, which can be larger than the number of entries in the arrays, because
    // of the limit and the skipped rows.
    FixInt(*this, "numkills", r.numkills);
    FixInt(*this, "rank", r.rank);
    v.set(Callsign(r.handle));
    Fix(*this, "handle", v);
    // Counters that need no conversion beyond the cast to a script integer; a new one of this kind
    // needs just a row here.
    const struct {
        const char* name;
        uint32_t value;
    } ints[] = {
        {"numcapevents", r.numcapevents},   {"numcapassists", r.numcapassists}, {"mobilespawnees", r.mobilespawnees},
        {"aishit", r.aishit},               {"bridgeshit", r.bridgeshit},       {"bridgesrepaired", r.bridgesrepaired},
        {"airepairs", r.airepairs},         {"ppokills", r.ppokills},           {"factorieshit", r.factorieshit},
        {"firebaseshit", r.firebaseshit},   {"pointsscored", r.pointsscored},   {"pointsaccumulated", r.pointsaccumulated},
        {"pointsnextrank", r.pointsnextrank}, {"resupplies", r.resupplies},     {"scoredresupplies", r.scoredresupplies},
        {"guardingkills", r.guardingkills}, {"capperkills", r.capperkills},     {"guardingpoints", r.guardingpoints},
        {"victorypoints", r.victorypoints}, {"destroyedFMS", r.destroyedFMS},
    };
    for (const auto& row : ints)
        FixInt(*this, row.name, int32_t(row.value));
    FixBool(*this, "promoted", r.promoted != 0);
    FixBool(*this, "missioninvalid", r.missioninvalid != 0);
    // "nextrank" is always defined, and null when the record has none. This case cannot be left to
    // jsRank, as its constructor may turn a level it does not know into that of the first rank.
    if (r.nextrank != 0)
        FixObject(*this, "nextrank", new jsRank(country, branch, r.nextrank));
    else {
        v.setNull();
        Fix(*this, "nextrank", v);
    }
    // In order of preference: the killer's name, the localised text for the AI, and "-" when
    // neither applies.
    if (r.killedby)
        v.set(Callsign(r.killedby));
    else if (killedByAI)
        v.set(Text(uiLocString("mission.aartab.aars.aar.ai")));
    else
        v.set(Text8("-"));
    Fix(*this, "killedby", v);
}

jsMissionResults::~jsMissionResults()
{
    for (Trel::js::Array*& a : arrays_)
        jsRecord::DropHeldArray(a);
}

// ---- message of the day, active mission, invitations -------------------------------------------

const JSClass jsMotd::kClass = Trel::js::MakeClass("motd");

jsMotd::jsMotd(const Motd& motd) : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    FixInt(*this, "type", int32_t(motd.a));
    FixInt(*this, "added", int32_t(motd.b));
    JS::RootedValue v(Context(), Callsign(motd.c));
    Fix(*this, "poster", v);
    v.set(Text(uiToWide(motd.text.c_str())));
    Fix(*this, "message", v);
}

const JSClass jsActiveMission::kClass = Trel::js::MakeClass("activemission");

jsActiveMission::jsActiveMission(const ActiveMission& m) : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    FixInt(*this, "country", int32_t(m.country));
    FixInt(*this, "branch", int32_t(m.branch));
    FixInt(*this, "brigade", int32_t(m.brigade));
    FixInt(*this, "mission", int32_t(m.missionId));
}

const JSClass jsSquadInvite::kClass = Trel::js::MakeClass("squadinvite");
const Trel::js::PropertySpec jsSquadInvite::kProperties[] = {{"invited", 0, kRead}, {nullptr, 0, 0}};

jsSquadInvite::jsSquadInvite(uint32_t time, const std::string& squadName, uint64_t inviter)
    : Object(&kClass, nullptr, kProperties), time_(time)
{
    jsRecord::BuildRoot root(*this);
    // Decided once, at construction: an invitation holds for 120 seconds. One from second 1000 is
    // valid up to 1119 and no longer at 1120. The 64-bit sum keeps a time near the top of 32 bits
    // from wrapping.
    FixBool(*this, "valid", int64_t(serverSeconds()) < int64_t(time) + 120);
    JS::RootedValue v(Context(), Callsign(inviter));
    Fix(*this, "inviter", v);
    FixText8(*this, "squadname", squadName.c_str());
}

bool jsSquadInvite::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // The age in seconds at the moment of the read. It is signed, so a time slightly ahead of the
    // clock gives a small negative number and not a huge one.
    if (id == 0)
        vp.setInt32(int32_t(int64_t(serverSeconds()) - int64_t(time_)));
    return true;
}

const JSClass jsMissionInvite::kClass = Trel::js::MakeClass("missioninvite");

jsMissionInvite::jsMissionInvite(const MissionInvite& m) : Object(&kClass, nullptr, nullptr)
{
    jsRecord::BuildRoot root(*this);
    FixBool(*this, "force", m.flag != 0);
    // The same sender in two forms: an integer for script to pass around, and the text in
    // "callsign" for display.
    FixInt(*this, "handle", HandleInteger(m.c));
    JS::RootedValue v(Context(), Callsign(m.c));
    Fix(*this, "callsign", v);
    v.set(Callsign(m.d));
    Fix(*this, "squad", v);
    FixInt(*this, "country", m.a);
    FixInt(*this, "branch", m.b);
    FixInt(*this, "brigade", m.unit);
    FixInt(*this, "mission", int32_t(m.value));
}

const JSClass jsRecruiter::kClass = Trel::js::MakeClass("recruiter");

namespace {
// Leaves the current squad, asks to join the recruiter's, and waits up to 100 s for the answer.
bool recruiter_join(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsRecruiter* self = Trel::js::NativeThis<jsRecruiter>(args);
    if (!self || args.length() < 1)
        return false;
    args.rval().setBoolean(false);
    GameClient* c = client();
    if (!c)
        return true;
    // Keeps what the exchange below needs, as the target is still compared after the wait.
    const Recruiter target = self->Record();
    SquadRequest request;
    // The request to leave is sent only if the player is in a squad, and before the request to
    // join.
    if (c->GetSquad().SquadId() != 0)
        jsClientSendSquad(&request, clientCellFlags(), 7, 0, "");
    jsClientSendSquad(&request, clientCellFlags(), 13, target.id, "");
    // Marked as pending before the wait, which is for the same reply number.
    c->SetReplyPending(15);
    c->SetRecruiter(target);
    const bool answered = c->WaitForReply(15, 100) == 0;
    // An answer alone does not mean success, as it may be a refusal. The player has joined if his
    // squad's short name is now the one the recruiter gave.
    args.rval().setBoolean(answered && c->GetSquad().squad.shortName == target.value);
    return true;
}
} // namespace

const Trel::js::FunctionSpec jsRecruiter::kFunctions[] = {{"join", recruiter_join, 1, 0, 0}, {nullptr, nullptr, 0, 0, 0}};

jsRecruiter::jsRecruiter(const Recruiter& r) : Object(&kClass, kFunctions, nullptr), record_(r)
{
    jsRecord::BuildRoot root(*this);
    FixBool(*this, "valid", r.id != 0);
    FixInt(*this, "handle", HandleInteger(r.id));
    JS::RootedValue v(Context(), Callsign(r.id));
    Fix(*this, "callsign", v);
    FixInt(*this, "squadhandle", HandleInteger(r.value));
    v.set(Callsign(r.value));
    Fix(*this, "squadshort", v);
    FixText8(*this, "squadname", r.name.c_str());
    FixText8(*this, "slogan", r.text.c_str());
    FixObject(*this, "country", new jsCountry(r.bytes[0]));
    FixInt(*this, "branchid", r.bytes[1]);
    FixInt(*this, "language", r.bytes[2]);
    FixInt(*this, "mission", r.bytes[3]);
    FixInt(*this, "activity", r.bytes[4]);
    FixObject(*this, "origin", NewStrat(r.place));
    // Defined last and only for a known branch; "branchid" above is there in any case.
    if (const char* w = BranchWord(r.bytes[1]))
        FixText8(*this, "branch", w);
}

// ---- polls and notices -------------------------------------------------------------------------

namespace {
bool poll_vote(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsPoll* poll = Trel::js::NativeThis<jsPoll>(args);
    if (!poll || args.length() < 1)
        return false;
    int32_t option = 0;
    // A value that cannot be converted counts as option 0. The exception left by the conversion
    // has to be cleared, because the function goes on and reports success.
    if (!JS::ToInt32(cx, args[0], &option)) {
        JS_ClearPendingException(cx);
        option = 0;
    }
    const OpinionPoll& p = poll->Record();
    // Tested against the poll's own answer count, and for a negative value before the cast to
    // unsigned. The script is told true even if no vote goes out.
    if (poll->HasContent() && option >= 0 && uint32_t(option) < p.answerCount)
        lobbySendPollVote(clientChatConnection(client()), p.pollId, uint32_t(option));
    args.rval().setBoolean(true);
    return true;
}
} // namespace

const JSClass jsPoll::kClass = Trel::js::MakeClass("poll");
const Trel::js::FunctionSpec jsPoll::kFunctions[] = {{"vote", poll_vote, 1, 0, 0}, {nullptr, nullptr, 0, 0, 0}};

// A poll without content still gets all its properties: an empty title, "empty" true and an
// options array of length 0, so script can loop over it without a test.
jsPoll::jsPoll(const OpinionPoll& poll) : Object(&kClass, kFunctions, nullptr), poll_(poll)
{
    jsRecord::BuildRoot root(*this);
    const bool content = HasContent();
    FixText8(*this, "title", content ? poll_.question.c_str() : "");
    FixBool(*this, "empty", !content);
    options_ = jsRecord::NewHeldArray();
    if (content) {
        JS::RootedValue v(Context());
        const uint32_t n = poll_.answerCount < uint32_t(OpinionPoll::Answers) ? poll_.answerCount : OpinionPoll::Answers;
        for (uint32_t i = 0; i < n; ++i) {
            // An answer may fill its field completely and then has no terminator; the additional
            // zero byte ends the string in that case.
            char option[OpinionPoll::AnswerBytes + 1] = {};
            std::memcpy(option, poll_.answers[i], OpinionPoll::AnswerBytes);
            v.set(Text8(option));
            options_->setElement(v, i);
        }
    }
    FixObject(*this, "options", options_);
}

jsPoll::~jsPoll() { jsRecord::DropHeldArray(options_); }

const JSClass jsBrigadeControlNotice::kClass = Trel::js::MakeClass("brigadenotice");
const Trel::js::PropertySpec jsBrigadeControlNotice::kProperties[] = {
    {"isvetoable", 0, kRead}, {"expires", 1, kRead}, {"expired", 2, kRead}, {nullptr, 0, 0},
};

// Copies the notice and resolves its text now, so the wording does not change later. What depends
// on the clock or on the player's position is left to GetProperty.
jsBrigadeControlNotice::jsBrigadeControlNotice(const HCCommandNotice& notice, int index)
    : Object(&kClass, kFunctions, kProperties), notice_(notice)
{
    jsRecord::BuildRoot root(*this);
    const HCCommand& c = notice_.command;
    FixInt(*this, "index", index);
    FixInt(*this, "notice", int32_t(notice_.notice));
    FixInt(*this, "error", int32_t(notice_.error));
    FixInt(*this, "action", c.action);
    JS::RootedValue v(Context(), Callsign(c.sponsor));
    Fix(*this, "sponsor", v);
    v.set(Callsign(c.officer));
    Fix(*this, "officer", v);
    FixObject(*this, "brigade", new jsBrigade(c.brigade));
    FixObject(*this, "country", new jsCountry(c.country));
    FixInt(*this, "branch", c.branch);
    // True for actions 8 to 11, the same ones for which notice_veto sends a target.
    FixBool(*this, "istargetted", c.action >= 8 && c.action <= 11);
    FixInt(*this, "window", int32_t(notice_.window));
    const BrigadeControlText text = squadHandleReply(notice_, client());
    FixText8(*this, "lockey", text.lockey.c_str());
    // Held by pointer to avoid copying the four strings; text outlives the loop that reads them.
    const std::u16string* args[] = {&text.locarg1, &text.locarg2, &text.locarg3, &text.locarg4};
    static const char* const kNames[] = {"locarg1", "locarg2", "locarg3", "locarg4"};
    for (int i = 0; i < 4; ++i) {
        const char* name = kNames[i];
        v.set(Text(args[i]->c_str()));
        Fix(*this, name, v);
    }
    FixObject(*this, "origin", NewStrat(c.origin));
    FixObject(*this, "target", NewStrat(c.target));
}

namespace {
// Whole seconds of a millisecond clock value, rounded down also below 0.
int64_t floorSeconds(int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }
} // namespace

// Who may veto, by the notice's rule: 1 is everyone, 2 high command or an officer in charge of
// some unit, 3 high command alone, 4 the officer in charge of this very brigade. Under any other
// rule nobody may, and rules 2 to 4 need a client.
bool jsBrigadeControlNotice::Vetoable() const
{
    GameClient* c = client();
    switch (notice_.vetoRule) {
    case 1: return true;
    case 2: return c && (c->IsHC() || c->GetOICUnit() != 0);
    case 3: return c && c->IsHC();
    case 4: return c && uint32_t(c->GetOICUnit()) == notice_.command.brigade;
    default: return false;
    }
}

int64_t jsBrigadeControlNotice::Expires() const
{
    // The issue time is the game clock at reception; the window counts in seconds from it.
    const int64_t ends = floorSeconds(notice_.received) + int64_t(notice_.window);
    // Seconds left, negative once the window has passed. A notice received at 5500 ms with a
    // window of 60 ends at second 65: at 65999 ms this gives 0, at 66000 ms it gives -1. Both
    // times are rounded down in the same way, also when the signed clock is below 0.
    return ends - floorSeconds(int32_t(platTimeMs()));
}

bool jsBrigadeControlNotice::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    switch (id) {
    case 0: vp.setBoolean(Vetoable()); break;
    case 1: vp.setInt32(int32_t(Expires())); break;
    // The last second, in which Expires gives 0, still counts as open; notice_veto uses the same
    // limit.
    case 2: vp.setBoolean(Expires() < 0); break;
    default: break;
    }
    return true;
}

namespace {
bool notice_veto(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsBrigadeControlNotice* n = Trel::js::NativeThis<jsBrigadeControlNotice>(args);
    if (!n || args.length() < 1)
        return false;
    const HCCommandNotice& r = n->Record();
    // Only a proposal (notice 1) still inside its window.
    const bool open = n->Vetoable() && r.notice == 1 && n->Expires() >= 0;
    // The answer says whether the notice was open to a veto by this player, and is set before a
    // request is chosen.
    args.rval().setBoolean(open);
    if (!open)
        return true;
    const HCCommand& c = r.command;
    const FULL_OBJ_ID target = fullId(StratKey(c.target)), origin = fullId(StratKey(c.origin));
    HCCommand record;
    const int t = clientCellFlags();
    // The action decides which request fits: 2 and 7 are about an officer, 8 about a move, 9 to 11
    // about an objective and 12 about a country. For other actions nothing is sent.
    switch (c.action) {
    case 2:
    case 7: hcSendVeto(&record, t, c.brigade, c.officer); break;
    case 8: hcSendVetoMove(&record, t, c.brigade, target, origin); break;
    case 9:
    case 10:
    case 11: hcSendVetoObjective(&record, t, c.brigade, target); break;
    case 12: hcSendVetoCountry(&record, t, c.brigade, c.country, origin); break;
    default: break;
    }
    return true;
}
} // namespace

const Trel::js::FunctionSpec jsBrigadeControlNotice::kFunctions[] = {{"veto", notice_veto, 1, 0, 0},
                                                                     {nullptr, nullptr, 0, 0, 0}};

// ---- instances, client and capture state -------------------------------------------------------

const JSClass jsInstance::kClass = Trel::js::MakeClass("instance");
const Trel::js::PropertySpec jsInstance::kProperties[] = {
    {"category", 0, kRead}, {"type", 1, kRead}, {"handle", 2, kRead}, {"owner", 3, kRead},
    {"id", 4, kRead},       {"result", 5, kRead}, {"mine", 6, kRead}, {nullptr, 0, 0},
};

// The player's handle is kept as a fallback for "mine", for use when there is no client to ask.
jsInstance::jsInstance(const Instance::Key& key, uint32_t result, uint64_t player)
    : Object(&kClass, nullptr, kProperties), key_(key), result_(result), player_(player)
{
}

bool jsInstance::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    switch (id) {
    case 0: vp.setInt32(key_.category); break;
    case 1: vp.setInt32(key_.type); break;
    case 2: vp.setInt32(HandleInteger(key_.owner)); break;
    case 3: vp.set(Callsign(key_.owner)); break;
    case 4: {
        char text[24];
        // Given as decimal text because a script number is exact only up to 2^53, while the id has
        // 64 bits. The longest value has 20 digits, so 24 bytes are enough.
        snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(key_.id));
        vp.set(Text8(text));
        break;
    }
    case 5: vp.setInt32(int32_t(result_)); break;
    case 6: {
        GameClient* c = client();
        // The handle of the account in use goes first, and the one from the constructor stands in
        // without a client.
        vp.setBoolean(key_.owner == (c ? c->GetAccount().handle : player_));
        break;
    }
    default: break;
    }
    return true;
}

const JSClass jsInstanceState::kClass = Trel::js::MakeClass("instancestate");
const Trel::js::PropertySpec jsInstanceState::kProperties[] = {
    {"description", 0, kRead}, {"age", 1, kRead}, {"runningfor", 2, kRead},
    {"team1", 3, kRead},       {"team2", 4, kRead}, {nullptr, 0, 0},
};

// Counts and times are fixed from the status, so the object is a snapshot; only the ages move on
// with the clock.
jsInstanceState::jsInstanceState(const Instance::ClientStatus& status, uint64_t player)
    : Object(&kClass, nullptr, kProperties), status_(status), player_(player)
{
    jsRecord::BuildRoot root(*this);
    // values12: capacity, neutral, allied, axis; value11 banned, value13 game time, value squad mates.
    const uint16_t capacity = status_.values12[0], neutral = status_.values12[1];
    const uint16_t allies = status_.values12[2], axis = status_.values12[3];
    FixInt(*this, "allies", allies);
    FixInt(*this, "axis", axis);
    FixInt(*this, "neutral", neutral);
    FixInt(*this, "banned", status_.value11);
    FixInt(*this, "capacity", capacity);
    FixInt(*this, "created", int32_t(status_.firstTime));
    FixInt(*this, "started", int32_t(status_.secondTime));
    FixInt(*this, "gametime", status_.value13);
    FixInt(*this, "squadmates", status_.value);
    // Neutral players are not counted against the capacity: with a capacity of 64, 40 allies and
    // 24 axis fill the instance. The sum is made in int, so two 16-bit counts cannot wrap.
    FixBool(*this, "full", allies + axis >= capacity);
    // Stricter than a test of the two sides: neutral players and banned entries also make an
    // instance not empty.
    FixBool(*this, "empty", allies + axis + neutral + status_.value11 == 0);
    FixBool(*this, "running", status_.secondTime != 0);
}

bool jsInstanceState::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    const uint32_t now = serverSeconds();
    switch (id) {
    // The key alone is enough for the description; the result is given as 1.
    case 0: setObjectOrNull(vp, new jsInstance(status_.key, 1, player_)); break;
    // A creation time at or after the present reads 0, since the unsigned difference would
    // otherwise wrap to a huge number.
    case 1: vp.setInt32(status_.firstTime < now ? int32_t(now - status_.firstTime) : 0); break;
    case 2: vp.setInt32(status_.secondTime < now ? int32_t(now - status_.secondTime) : 0); break;
    case 3:
    case 4: vp.setInt32(0); break; // no scenario teams online yet
    default: break;
    }
    return true;
}

namespace {
// Tells whether the player may use a persona: its branch must have a rank cap other than 0. An
// argument that is not a persona summary fails the call, while a missing argument or client
// answers false.
bool clientstate_paccess(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsClientState* state = Trel::js::NativeThis<jsClientState>(args);
    args.rval().setBoolean(false);
    if (!state)
        return false;
    if (args.length() < 1)
        return true;
    jsPersonaSummary* persona = jsPersonaSummary::FromValue(args[0]);
    if (!persona)
        return false;
    args.rval().setBoolean(state->client && state->client->GetRankCap(int(persona->Record().branch)) != 0);
    return true;
}
} // namespace

const JSClass jsClientState::kClass = Trel::js::MakeClass("clientstate");
const Trel::js::FunctionSpec jsClientState::kFunctions[] = {{"paccess", clientstate_paccess, 1, 0, 0}, {nullptr, nullptr, 0, 0, 0}};
const Trel::js::PropertySpec jsClientState::kProperties[] = {
    {"cancapture", 1, kRead}, {"cantrain", 2, kRead}, {"maxsquadrank", 3, kRead}, {"cancapturecheck", 6, kRead},
    {nullptr, 0, 0},
};

// Keeps the pointer it is given, which may be null; the reads below then answer false or 0.
jsClientState::jsClientState(vy7::Client* c) : Object(&kClass, kFunctions, kProperties), client(c) {}

bool jsClientState::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    switch (id) {
    case 1: vp.setBoolean(client && client->HasPermission(0x200)); break;
    case 2: vp.setBoolean(client && client->HasPermission(0x4000000000ull)); break;
    case 3: vp.setInt32(client ? client->GetSquadRankCap() : 0); break;
    case 6: {
        const char* text = hostInfoFind("can_capture_check");
        // The host setting times 1000, so the default of 120 reads 120000. The default applies
        // only when the setting is absent: text that is not a number gives 0.
        vp.setInt32((text ? atoi(text) : 120) * 1000);
        break;
    }
    default: break;
    }
    return true;
}

const JSClass jsCaptureState::kClass = Trel::js::MakeClass("capturestate");
const Trel::js::PropertySpec jsCaptureState::kProperties[] = {
    {"valid", 0, kRead},   {"stage", 1, kRead},    {"capturable", 2, kRead}, {"pending", 3, kRead},
    {"pendingseconds", 4, kRead}, {"progress", 5, kRead}, {"rate", 6, kRead}, {nullptr, 0, 0},
};

jsCaptureState::jsCaptureState(vy7::Client* c) : Object(&kClass, nullptr, kProperties), client(c) {}

bool jsCaptureState::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    // Without a client the value is left as it was passed in, and the read still succeeds.
    if (!client)
        return true;
    const auto& s = client->GetCaptureState();
    switch (id) {
    case 0: vp.setBoolean(s.valid != 0); break;
    case 1: vp.setInt32(int32_t(s.stage)); break;
    case 2: vp.setBoolean(s.stage == 2); break;
    case 3: vp.setBoolean(s.stage == 1); break;
    // One field serves two stages: in stage 1 it is the seconds pending, in stage 2 the progress.
    // A value of 30 in stage 1 therefore reads pendingseconds 30 and progress 0, and in stage 2
    // the other way round.
    case 4: vp.setInt32(s.stage == 1 ? int32_t(s.value) : 0); break;
    case 5: vp.setInt32(s.stage == 2 ? int32_t(s.value) : 0); break;
    case 6: vp.setInt32(s.stage == 2 ? s.rate : 0); break;
    default: break;
    }
    return true;
}
