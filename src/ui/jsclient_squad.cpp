/*
 * Gives scripts a live view of the squad and a snapshot of each roster entry, and carries squad,
 * instance and message requests to the server. A squad read goes to the ClientSquad behind the
 * object each time, while a roster entry copies its values when built and fetches only its mission
 * later. Script writes become a SquadRequest and leave through jsClientSendSquad. The senders
 * share one hook: when it is set, they pack the record and hand it over in place of the network
 * send.
 */
#include "ui/jsclient_squad.h"
#include "ui/jsrecords.h"

#include "core/pname.h"
#include "net/chat.h"
#include "net/client.h"
#include "net/envelope.h"
#include "net/mission.h"
#include "net/vy7client.h"
#include "nurl/nurl_pack.h"
#include "trel/message.h"
#include "ui/squad.h"
#include "ui/ui.h"
#include "ui/uiloc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

using Trel::js::PROP_PERMANENT;
using Trel::js::PROP_READONLY;

namespace {

constexpr uint8_t kRead = PROP_PERMANENT | PROP_READONLY;
// The properties declared with this are voting, recruiting and language, the same three that
// jsSquad::SetProperty handles; a new writable property needs an entry in both places.
constexpr uint8_t kWrite = PROP_PERMANENT;
constexpr int kSlotMissionDetail = 0;
constexpr uint32_t kCommandSetting = 14;
constexpr uint32_t kCommandField = 10;
// The squad rank of a commanding officer.
constexpr uint8_t kRankCommander = 5;

// Null means real sending. Each sender below tests it first and goes to the network function when
// it is null.
jsClientSendHook g_hook = nullptr;

GameClient* client() { return GameClient::existing(); }
uint32_t serverSeconds() { return uint32_t(nurlClockSeconds); }

// Packs a record into a zeroed 4096-byte buffer and gives the hook the bytes with the bit count.
// The size is rounded up to whole bytes, so 13 bits become 2 bytes. A zero or negative count gives
// an empty buffer, but the hook still receives the count itself and can tell the difference. The
// hook's return value becomes the sender's result.
template <class Pack>
int capture(int t, uint8_t cls, uint8_t method, Pack pack)
{
    std::vector<uint8_t> buffer(4096, 0);
    NurlBitRegion bound(buffer.data(), int64_t(buffer.size()) * 8);
    ACTION_OBJECT a{};
    a.buffer = buffer.data();
    a.size = -1;
    const int32_t bits = pack(&a);
    buffer.resize(bits > 0 ? size_t((bits + 7) / 8) : 0);
    return g_hook(t, cls, method, buffer, bits);
}

// Both handles pass through pnameLower, so spellings that differ only in what it folds still
// match. A zero name or a missing client is never the own entry.
bool isOwn(const Chat::Who& who)
{
    GameClient* c = client();
    return c && who.name && pnameLower(who.name) == pnameLower(c->GetAccount().handle);
}

// The 0 returned without a client is never applied as a cap, because isOwn is false in that case
// too.
uint8_t rankCap()
{
    GameClient* c = client();
    return c ? c->GetSquadRankCap() : 0;
}

} // namespace

// ---- senders -----------------------------------------------------------------------------------

void jsClientSetSendHook(jsClientSendHook hook) { g_hook = hook; }

// Fills in only type, value and text. The fields a and b keep what the caller put in them, so they
// must be set before this call.
int jsClientSendSquad(SquadRequest* request, int t, uint32_t type, uint64_t value, const char* text)
{
    if (!g_hook)
        return squadSendRequest(request, t, type, value, text);
    if (t < 0 || !request)
        return -NURL_EINVAL;
    request->type = type;
    request->value = value;
    // A null text travels as an empty string.
    request->text = text ? text : "";
    return capture(t, 205, 228, [&](ACTION_OBJECT* a) { return request->serialize(1, a); });
}

bool jsClientSendInstance(uint16_t category, uint16_t type, uint64_t owner, uint64_t id, int t)
{
    if (!g_hook)
        return instanceSendSelect(category, type, owner, id, t);
    if (t < 0)
        return false;
    Instance::Key key;
    key.id = id;
    key.owner = owner;
    key.category = category;
    key.type = type;
    // The hook's integer result is turned into this function's yes or no: 0 and above count as
    // sent, negative values as failure.
    return capture(t, 209, 2, [&](ACTION_OBJECT* a) { return key.serialize(1, a); }) >= 0;
}

// Objects travel in their envelope: type 8 (1), then the record.
template <class Record>
int sendObject(int t, uint8_t method, const Record& record, int (*send)(int, const Record&))
{
    // Without a hook the bare record goes to the given send function. The envelope is built here
    // only for the hook, which has to see the record wrapped.
    if (!g_hook)
        return send(t, record);
    if (t < 0)
        return -NURL_EINVAL;
    nurl_network_object<Record> o;
    o.type = 1;
    o.body = record;
    return capture(t, 205, method, [&](ACTION_OBJECT* a) { return o.pack(1, a); });
}

int jsClientSendEditString(int t, const EditString& record) { return sendObject(t, 229, record, chatSendEditString); }
int jsClientSendSquadMessage(int t, const SquadMsg& message) { return sendObject(t, 227, message, chatSendSquadMessage); }

int squadSendSetting(SquadRequest* request, int t, uint32_t setting, uint32_t value)
{
    // Checked here as well because a and b are written before jsClientSendSquad gets to test the
    // pointer.
    if (!request)
        return -NURL_EINVAL;
    request->a = setting;
    request->b = value;
    return jsClientSendSquad(request, t, kCommandSetting, 0, "");
}

// ---- member order and join age -----------------------------------------------------------------

bool squadMemberOrder(const Chat::Who& a, const Chat::Who& b)
{
    // An entry with flagA set goes first whatever its rank: online with v 1 comes before offline
    // with v 5. Equal entries compare false both ways, as sorting requires, and the stable sort
    // then leaves them in map order.
    if ((a.flagA != 0) != (b.flagA != 0))
        return a.flagA != 0;
    return a.v > b.v;
}

// Gives the age as a number and its unit in joinedtf: 1 for today, 2 for days, 3 for months of 30
// days. A join time of 0 returns the defaults of WhoJoinAge. The comparison with now also keeps
// the unsigned subtraction from wrapping to a huge age.
WhoJoinAge whoJoinAge(uint32_t joinTime, uint32_t now)
{
    WhoJoinAge age;
    if (joinTime == 0)
        return age;
    // A join time ahead of the clock reads as today.
    const uint32_t seconds = now > joinTime ? now - joinTime : 0;
    const uint32_t days = seconds / 86400;
    if (days == 0) {
        age.joinedtf = 1;
    } else if (days < 90) {
        age.joinedtf = 2;
        age.joined = int32_t(days);
    } else {
        // 89 days still reads as 89 days; 90 days is 7776000 seconds, which gives 3 months. Part
        // months are dropped, so 119 days is also 3.
        age.joinedtf = 3;
        age.joined = int32_t(seconds / 2592000);
    }
    return age;
}

// ---- chat who ----------------------------------------------------------------------------------
// The entry's fields: flag A online, flag B in the squad, v the squad rank, the last-seen time
// the squad join time; the rank level field the country, the first key the branch and the
// second the rank level; values[0] the mission.

const JSClass jsChatWho::kClass = Trel::js::MakeClass("chatwho");
const Trel::js::PropertySpec jsChatWho::kProperties[] = {{"mission", 0, kRead}, {nullptr, 0, 0}};

jsChatWho::jsChatWho(const Chat::Who& w) : Object(&kClass, nullptr, kProperties), missionId_(w.values[0])
{
    using namespace jsRecord;
    // Adding properties allocates in the script engine and can start a garbage collection, so the
    // new object has to be rooted before the first one.
    BuildRoot root(*this);
    JS::RootedValue v(Context(), Callsign(w.name));
    Fix(*this, "handle", v);
    const bool online = w.flagA != 0, inSquad = w.flagB != 0;
    FixBool(*this, "insquad", inSquad);
    FixBool(*this, "zoduve", online);
    const bool own = isOwn(w);
    const uint8_t cap = rankCap();
    // Only the own entry is held to the cap: with a cap of 3, an own v of 5 shows rank 3 and
    // squadlocked true, while another member's 5 stays 5. Reaching the cap exactly also locks.
    FixInt(*this, "squadrank", own ? std::min(w.v, cap) : w.v);
    FixBool(*this, "squadlocked", own && w.v >= cap);
    const int country = w.rankLevel, branch = w.rankKey1;
    // Properties are added only when they apply, so a script finds the others undefined rather
    // than false or 0. An offline entry has no country, rank or brigade, and an online one needs
    // both a country and a branch for them.
    if (online) {
        FixBool(*this, "extended", w.inGame != 0);
        FixBool(*this, "hc", w.highCommand != 0);
        FixBool(*this, "afk", w.away != 0);
        if (country && branch) {
            if (const char* word = BranchWord(uint32_t(branch)))
                FixText8(*this, "branch", word);
            FixObject(*this, "country", new jsCountry(country));
            FixObject(*this, "rank", new jsRank(country, branch, w.rankKey2));
            if (w.unit) {
                FixObject(*this, "brigade", new jsBrigade(uint32_t(w.unit)));
                if (inSquad) {
                    FixBool(*this, "spawned", w.inGame != 0);
                    FixBool(*this, "leader", w.missionLeader != 0);
                    FixInt(*this, "missionid", int32_t(w.values[0]));
                    if (w.hasPlace)
                        FixObject(*this, "nearestcp", NewStrat(w.place));
                }
            }
        }
    }
    if (inSquad) {
        FixBool(*this, "recruiting", w.extra != 0);
        // The age is worked out once, at construction, so an entry that a script keeps does not
        // grow older.
        const WhoJoinAge age = whoJoinAge(w.lastSeen, serverSeconds());
        FixInt(*this, "joinedtf", age.joinedtf);
        FixInt(*this, "joined", age.joined);
    }
}

bool jsChatWho::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    if (id != 0)
        return true;
    GameClient* c = client();
    // The mission is looked up on the first read and kept for later ones. If the reply fails or
    // does not come, nothing is kept: this read gives null and the next one asks again, with
    // another wait.
    if (!mission_.Get() && c) {
        // The wait pumps the transport: reply handlers run inside this read.
        c->LookupMissionDetail(missionId_);
        if (c->WaitForReply(kSlotMissionDetail, 5) == 0)
            mission_.Set(new jsMission(c->GetLookupMission()));
    }
    vp.set(mission_.Value());
    return true;
}

// ---- squad -------------------------------------------------------------------------------------

namespace {

// These ids tie the kProperties table to the switches in GetProperty and SetProperty. The number
// 16 is not used.
enum : int8_t {
    S_ID = 0, S_NAME = 1, S_SHORT = 2, S_CO = 3, S_VOTING = 4, S_RECRUITING = 5, S_CREATED = 6, S_DESCRIPTION = 7,
    S_MOTD = 8, S_HOMEPAGE = 9, S_MEMBERS = 10, S_ROOKIEDAYS = 11, S_MODIFIED = 12, S_ONLINE = 13, S_TOTAL = 14,
    S_ONLINECOUNT = 15, S_HOUR = 17, S_TIMEZONE = 18, S_NIGHT = 19, S_LANGUAGE = 20, S_SLOGAN = 21, S_MINMISSIONS = 22,
};

// The field words of "updatefield" (exact case); 0 for any other.
uint32_t fieldCode(const std::string& word)
{
    // No listed code is 0, which leaves 0 free to mean an unknown word.
    static const struct {
        const char* word;
        uint32_t code;
    } kFields[] = {{"name", 1}, {"description", 2}, {"homepage", 3}, {"motd", 4}, {"night", 6}, {"slogan", 7}};
    for (const auto& f : kFields)
        if (word == f.word)
            return f.code;
    return 0;
}

bool squad_updatefield(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    jsSquad* squad = Trel::js::NativeThis<jsSquad>(args);
    if (!squad || args.length() < 2)
        return false;
    const std::u16string field = Trel::js::ToWideString(args[0]);
    if (field.empty())
        return false;
    const std::string value = uiToNarrow(Trel::js::ToWideString(args[1]));
    const uint32_t code = fieldCode(Trel::ToUtf8(field.c_str()));
    // An unknown field word or an empty value sends nothing, and the script gets the same false as
    // after a send. An empty field name is different: it fails the call above.
    if (code && !value.empty()) {
        SquadRequest request;
        // The field code travels in a, which jsClientSendSquad leaves untouched.
        request.a = code;
        jsClientSendSquad(&request, clientCellFlags(), kCommandField, 0, value.c_str());
    }
    args.rval().setBoolean(false);
    return true;
}

bool squad_requestmembers(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    if (!Trel::js::NativeThis<jsSquad>(args))
        return false;
    SquadMsg message; // request kind 0, an empty squad record
    // The request is sent without waiting for a reply, so a script that reads members straight
    // afterwards may still see the old roster.
    jsClientSendSquadMessage(clientCellFlags(), message);
    args.rval().setNull();
    return true;
}

JS::Value text8(const std::string& s) { return jsRecord::Text8(s.c_str()); }

} // namespace

const JSClass jsSquad::kClass = Trel::js::MakeClass("squad");
const Trel::js::FunctionSpec jsSquad::kFunctions[] = {
    {"updatefield", squad_updatefield, 2, 0, 0},
    {"requestmembers", squad_requestmembers, 0, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};
const Trel::js::PropertySpec jsSquad::kProperties[] = {
    {"id", S_ID, kRead},
    {"name", S_NAME, kRead},
    {"shortname", S_SHORT, kRead},
    {"co", S_CO, kRead},
    {"voting", S_VOTING, kWrite},
    {"recruiting", S_RECRUITING, kWrite},
    {"created", S_CREATED, kRead},
    {"description", S_DESCRIPTION, kRead},
    {"motd", S_MOTD, kRead},
    {"homepage", S_HOMEPAGE, kRead},
    {"members", S_MEMBERS, kRead},
    {"rookiedays", S_ROOKIEDAYS, kRead},
    {"modified", S_MODIFIED, kRead},
    {"onlinemembers", S_ONLINE, kRead},
    {"totalcount", S_TOTAL, kRead},
    {"onlinecount", S_ONLINECOUNT, kRead},
    {"hour", S_HOUR, kRead},
    {"timezone", S_TIMEZONE, kRead},
    {"night", S_NIGHT, kRead},
    {"language", S_LANGUAGE, kWrite},
    {"slogan", S_SLOGAN, kRead},
    {"minreqmission", S_MINMISSIONS, kRead},
    {nullptr, 0, 0},
};

// The squad pointer is borrowed: the destructor releases only the array, and each property read
// goes through the pointer, so the ClientSquad must stay alive as long as scripts can read this
// object. Null is accepted, and reads then leave the value as it was passed in.
jsSquad::jsSquad(ClientSquad* squad) : Object(&kClass, kFunctions, kProperties), squad_(squad)
{
    jsRecord::BuildRoot root(*this);
    members_ = jsRecord::NewHeldArray();
}

jsSquad::~jsSquad() { jsRecord::DropHeldArray(members_); }

bool jsSquad::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    if (!squad_)
        return true;
    const SquadRecord& r = squad_->squad;
    switch (id) {
    case S_ID: vp.setInt32(int32_t(r.id)); break;
    case S_NAME: vp.set(text8(r.name)); break;
    case S_SHORT: vp.set(jsRecord::Callsign(r.shortName)); break;
    case S_CO: {
        uint64_t co = r.commandingOfficer;
        // When the record names no commanding officer, the first member in map order with rank 5
        // stands in. If there is none either, Callsign is given 0.
        if (!co) {
            for (const auto& [key, who] : squad_->members) {
                if (who.v == kRankCommander) {
                    co = who.name;
                    break;
                }
            }
        }
        vp.set(jsRecord::Callsign(co));
        break;
    }
    case S_VOTING: vp.setBoolean(r.voting); break;
    case S_RECRUITING: vp.setBoolean(r.recruiting); break;
    case S_CREATED: {
        // The empty start value is what the script gets if the time cannot be converted. The text
        // is in the machine's local time zone.
        char text[30] = "";
        const time_t when = time_t(r.created);
        struct tm local {};
        if (localtime_r(&when, &local))
            strftime(text, sizeof text, "%a %b %d %X %Y", &local);
        vp.set(jsRecord::Text8(text));
        break;
    }
    case S_DESCRIPTION: vp.set(text8(r.description)); break;
    case S_MOTD: vp.set(text8(r.motd)); break;
    case S_HOMEPAGE: vp.set(text8(r.homePage)); break;
    case S_MEMBERS:
    case S_ONLINE: {
        // Both properties refill the one held array, so a script that keeps the result of
        // "members" sees its contents change after reading "onlinemembers".
        members_->clear();
        std::vector<const Chat::Who*> list;
        // The list holds pointers to the map's own entries, so the roster must not change until
        // the loop below has copied them into script objects.
        for (const auto& [key, who] : squad_->memberMap(true))
            if (id == S_MEMBERS || who.flagA)
                list.push_back(&who);
        std::stable_sort(list.begin(), list.end(),
                         [](const Chat::Who* a, const Chat::Who* b) { return squadMemberOrder(*a, *b); });
        // Each read makes new entry objects, so a mission that an earlier entry had already
        // fetched is asked for again.
        for (size_t i = 0; i < list.size(); ++i)
            members_->setAt(*new jsChatWho(*list[i]), uint32_t(i));
        vp.set(members_->ScriptValue());
        break;
    }
    case S_ROOKIEDAYS: vp.setInt32(int32_t(r.rookieDays)); break;
    case S_MODIFIED: vp.setBoolean(squad_->modified != 0); break;
    case S_TOTAL: vp.setInt32(int32_t(squad_->members.size())); break;
    case S_ONLINECOUNT: {
        int32_t n = 0;
        for (const auto& [key, who] : squad_->members)
            n += who.flagA != 0;
        vp.setInt32(n);
        break;
    }
    case S_HOUR: vp.setInt32(r.nightHour); break;
    case S_TIMEZONE: vp.setInt32(r.timezone); break;
    case S_NIGHT: {
        char key[64];
        snprintf(key, sizeof key, "common.squads.details.night.dow%d", int(r.nightDay));
        char tail[32];
        // Both numbers are padded to two digits and the offset carries its sign: hour 9 with
        // timezone -5 gives " 09:00 -05:00 UTC". It follows the localized day text, whose key ends
        // in the day number, such as dow3.
        snprintf(tail, sizeof tail, " %.2u:00 %+.2d:00 UTC", unsigned(r.nightHour), int(r.timezone));
        std::u16string text = uiLocString(key);
        text += Trel::ToWide(tail);
        vp.set(jsRecord::Text(text.c_str()));
        break;
    }
    case S_LANGUAGE: vp.setInt32(r.language); break;
    case S_SLOGAN: vp.set(text8(r.slogan)); break;
    case S_MINMISSIONS: vp.setInt32(int32_t(r.minimumMissions)); break;
    default: break;
    }
    return true;
}

bool jsSquad::SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    // The record changes only when the server's reply updates it.
    SquadRequest request;
    // Send results are dropped, so the assignment succeeds for the script even if nothing went
    // out.
    switch (id) {
    case S_VOTING: squadSendSetting(&request, clientCellFlags(), 3, JS::ToBoolean(vp) ? 1 : 0); break;
    case S_RECRUITING: squadSendSetting(&request, clientCellFlags(), 2, JS::ToBoolean(vp) ? 1 : 0); break;
    case S_LANGUAGE: {
        // Only a value that reads as a number is a language.
        double number = 0;
        if (!JS::ToNumber(cx, vp, &number)) {
            JS_ClearPendingException(cx);
            break;
        }
        int32_t language = 0;
        // The NaN test is needed because ToInt32 alone would turn "abc" or undefined into 0 and
        // send that as a language. A fraction is cut, so 2.7 sends 2, and null reads as 0 and is
        // sent.
        if (!std::isnan(number) && JS::ToInt32(cx, vp, &language))
            squadSendSetting(&request, clientCellFlags(), 1, uint32_t(language));
        break;
    }
    default: break;
    }
    return true;
}
