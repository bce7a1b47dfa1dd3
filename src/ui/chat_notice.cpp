// Received notices, capture reports and player lines, printed into the chat.
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/chat_session.h"

#include "core/pname.h"
#include "core/pref.h"
#include "net/chatrec.h"
#include "net/lobbyrec.h"
#include "net/netjournal.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "sound/snds.h"
#include "ui/ui.h"

#include <cstring>
#include <ctime>
#include <set>

namespace {

// Turns received messages, capture notices and player chat into coloured chat lines with icons,
// clickable when they carry the join link. chatFormatCapture decodes a raw record, raises an
// interface event if the place belongs to the current mission, then leaves the wording and
// printing to chatFormatMessage. That method and chatFormatPlayerLine print through printLinked,
// except for player lines without a sender. Kept between calls are the second from which the alert
// may sound again, the last private partner and the recorded object ids.
int64_t g_alertSecond = 0;
std::u16string g_partner;

constexpr char16_t kJoinLink[] = u"[Click To Join Mission]";

// The look of one message kind: three icon slots (-1 leaves one empty), the text colour, and
// whether the kind's localised name goes in front of the text.
struct KindStyle {
    ChatIconSet icons;
    uint32_t colour;
    bool prefix;
};

KindStyle styleOf(int kind)
{
    switch (kind) {
    case 0: return {{{17, -1, -1}}, CHAT_CYAN, false};
    case 1: return {{{-1, -1, 23}}, CHAT_GREEN, false};
    case 2:
    case 242: return {{{-1, -1, 23}}, CHAT_YELLOW, true};
    case 3:
    case 40: return {{{-1, -1, -1}}, CHAT_RED, true};
    case 46: return {{{-1, 16, 21}}, CHAT_CYAN, false};
    case 47: return {{{-1, 15, 21}}, CHAT_CYAN, false};
    case 49: return {{{-1, -1, 23}}, CHAT_GREEN, true};
    case 169:
    case 623:
    case 647: return {{{-1, -1, 28}}, CHAT_ORANGE, false};
    case 197: return {{{17, 15, 21}}, CHAT_WHITE, true};
    case 198: return {{{17, 16, 21}}, CHAT_WHITE, true};
    case 280: return {{{-1, -1, 12}}, CHAT_BLUE, false};
    case 298: return {{{-1, -1, 11}}, CHAT_LIGHTGREEN, false};
    case -1: return {{{-1, -1, -1}}, CHAT_GREEN, false};
    // Unlisted kinds still print, in green with their name in front; only -1 gets green without a
    // name.
    default: return {{{-1, -1, -1}}, CHAT_GREEN, true};
    }
}

// Links a notice's type to the message number for its text, and to the code and leading value of
// the interface event. A null event leaves the object's name as the only value.
struct CaptureKind {
    int type, number;
    const char16_t* event;
    int code;
};
// Types must stay unique, since the lookup runs to the end and a later duplicate would win. Types
// outside the table, such as 14, take the unknown branch of chatFormatCapture.
constexpr CaptureKind kCaptures[] = {
    {1, 125, u"captured", 19},  {2, 126, u"acquired", 19}, {3, 127, u"liberated", 19}, {4, 128, u"deliberated", 19},
    {5, 129, u"captured", 18},  {6, 130, u"acquired", 18}, {7, 131, u"liberated", 18}, {8, 132, u"deliberated", 18},
    {9, 245, nullptr, 23},      {10, 246, u"ground", 24},  {11, 247, u"armor", 24},    {12, 248, u"air", 24},
    {13, 249, u"sea", 24},      {16, 519, u"withdrawn", 21},
};

// Built byte by byte, so p needs no alignment and the result doesn't depend on the machine's byte
// order.
uint32_t readLe32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads 8 bytes: three little-endian 16-bit fields, then class and type. That is why
// chatFormatCapture finds the two objects at offsets 4 and 12 and the name at 20.
FULL_OBJ_ID readObj(const uint8_t* p)
{
    FULL_OBJ_ID id{};
    id.cellX = uint16_t(p[0] | p[1] << 8);
    id.cellY = uint16_t(p[2] | p[3] << 8);
    id.id = uint16_t(p[4] | p[5] << 8);
    id.objClass = p[6];
    id.objType = p[7];
    return id;
}

// The action ".j " + text, at most 254 units.
std::u16string joinAction(const std::u16string& text)
{
    // The prefix takes 3 units, which leaves 251 for the text.
    std::u16string action = u".j " + text;
    chatCut(action, 254);
    return action;
}

// Prints "<head><text>" (never as a format), clickable when the link is in the text.
void printLinked(const std::u16string& head, const std::u16string& text, const std::u16string& joinWith,
                 const ChatIconSet* icons, uint32_t colour, bool allowLink)
{
    std::u16string linked;
    if (allowLink && chatReplaceJoinLink(&linked, 1023, text, kJoinLink)) {
        const std::u16string action = joinAction(joinWith);
        chatPrintClickable(action.c_str(), icons, colour, "%s%s", chatNarrow(head).c_str(), chatNarrow(linked).c_str());
    } else {
        chatPrintf(icons, colour, "%s%s", chatNarrow(head).c_str(), chatNarrow(text).c_str());
    }
}

// True when the sender posted the current mission or is the officer of the selected brigade's
// unit. Sender 0 is refused first, so it can't equal an unset poster or officer.
bool senderLeads(uint64_t sender)
{
    GameClient* client = GameClient::existing();
    if (!client || sender == 0)
        return false;
    const MissionSummary& m = client->GetCurrentMission().summary;
    if (m.missionId != 0 && m.poster == sender)
        return true;
    const BrigadeSelection& brigade = client->GetBrigade();
    if (!brigade.detail)
        return false;
    const UnitOfficer* officer = client->GetUnitOfficer(int(brigade.detail->unitID));
    return officer && officer->officer == sender;
}

} // namespace

// Swaps the first join link in the text for its localised wording plus a space. On false, `out` is
// left untouched, so the caller must print the original text.
bool chatReplaceJoinLink(std::u16string* out, size_t capacity, const std::u16string& text, const char16_t* pattern)
{
    if (!out || !pattern || std::u16string(pattern) != kJoinLink)
        return false;
    const size_t at = text.find(kJoinLink);
    if (at == std::u16string::npos)
        return false;
    *out = text.substr(0, at) + chatLocText("loc.ui.click.join") + u" " +
           text.substr(at + std::char_traits<char16_t>::length(kJoinLink));
    // The capacity counts a terminator as a C buffer would: 1023 allows 1022 units.
    if (capacity > 0)
        chatCut(*out, capacity - 1);
    return true;
}

void chatFormatMessage(int domain, int kind, int number, const char16_t* const texts[6])
{
    const KindStyle style = styleOf(kind);
    if (kind == 3) {
        const int64_t second = chatClockNow() / 1000;
        // The alert sounds at most once in 6 seconds: played at second 10, it is silent through 15
        // and may sound again at 16. This comes before the text is built, so it also sounds for a
        // message that yields no text.
        if (second >= g_alertSecond) {
            uiPlaySound("sounds/Drum1.wav", 1, 0.48, nullptr);
            netJournal("uiPlaySound sounds/Drum1.wav");
            g_alertSecond = second + 6;
        }
    }
    const char16_t* built = chatBuildMessageText(domain, number, texts);
    if (!built)
        return;
    const std::u16string text = built;
    // The orders are stored before the prefix is added and the link replaced, so they hold the
    // bare message text.
    if (kind == 253 && number != 20)
        if (GameClient* client = GameClient::existing())
            client->SetCurrentOrders(chatNarrow(text));
    std::u16string prefix;
    if (style.prefix) {
        prefix = chatLocTextById(3, kind) + u": ";
        // The limit includes the ": ", so a name of 29 units loses the space and a longer one the
        // colon too.
        chatCut(prefix, 30);
    }
    const std::u16string first = texts && texts[0] ? texts[0] : u"";
    // The first text doubles as the join target, so with fewer than 3 units the line stays plain
    // even if it holds the link.
    printLinked(prefix, text, first, &style.icons, style.colour, first.size() > 2);
}

// The notice must have CHAT_CAPTURE_BYTES readable bytes. With `quiet` set, just the interface
// event can result: nothing is printed, not even for an unknown type.
void chatFormatCapture(const uint8_t* notice, bool quiet)
{
    if (!notice)
        return;
    const int type = int(readLe32(notice));
    const CaptureKind* kind = nullptr;
    for (const CaptureKind& k : kCaptures)
        if (k.type == type)
            kind = &k;
    if (!kind) {
        if (!quiet)
            chatPrintLocKey(0, 0);
        return;
    }
    const FULL_OBJ_ID object = readObj(notice + 4);
    const FULL_OBJ_ID second = readObj(notice + 12);
    // The place name ends at its NUL or at the record's end.
    const char* place = reinterpret_cast<const char*>(notice + 20);
    const std::string name(place, strnlen(place, CHAT_CAPTURE_BYTES - 20));

    GameClient* client = GameClient::existing();
    if (client && client->GetCurrentMission().summary.missionId != 0) {
        const MissionSummary& m = client->GetCurrentMission().summary;
        // Packs a, b and tag into bits 0, 16 and 32 up: a=2, b=1, tag=3 gives 0x300010002. The
        // uint16_t casts keep a negative a or b from filling the higher fields with ones.
        const uint64_t origin = uint64_t(uint16_t(m.origin.a)) | uint64_t(uint16_t(m.origin.b)) << 16 |
                                uint64_t(m.origin.tag) << 32;
        const uint64_t target = uint64_t(uint16_t(m.target.a)) | uint64_t(uint16_t(m.target.b)) << 16 |
                                uint64_t(m.target.tag) << 32;
        StratDB::StratObject* about = FindStratObject(stratIdToU64(object) & 0xFFFFFFFFFFFFull);
        if (about && (about->IsSameTown(origin) || about->IsSameTown(target))) {
            // Types 1 to 4 name the second object in the event, the others the first, though the
            // town test above uses the first in either case.
            const FULL_OBJ_ID& named = type >= 1 && type <= 4 ? second : object;
            if (StratDB::StratObject* o = FindStratObject(stratIdToU64(named) & 0xFFFFFFFFFFFFull)) {
                std::vector<std::u16string> values;
                if (kind->event)
                    values.push_back(kind->event);
                values.push_back(o->GetDisplayName());
                uiGameEventValues(kind->code, values);
            }
        }
    }
    // A type 9 notice with a real second object also raises the event of type 1. Cells up to 15
    // with id 0 count as no object. The copy carries type 1, so the call can't recurse again, and
    // being quiet it adds no second chat line.
    if (type == 9 && (second.id != 0 || (second.cellX & ~0xF) != 0 || (second.cellY & ~0xF) != 0)) {
        uint8_t copy[CHAT_CAPTURE_BYTES];
        memcpy(copy, notice, sizeof copy);
        copy[0] = 1, copy[1] = copy[2] = copy[3] = 0;
        chatFormatCapture(copy, true);
    }
    if (quiet)
        return;
    const std::u16string wideName = chatWide(name.c_str());
    // The pointer in the first slot refers to wideName, which must outlive the call below.
    const char16_t* texts[6] = {wideName.c_str(), nullptr, u"", u"", u"", u""};
    chatFormatMessage(0, 0, kind->number, texts);
}

void chatFormatPlayerLine(const ChatLine& line)
{
    ChatIconSet icons;
    int placed = 0;
    // Codes are stored one above the icon index, with 0 for none: code 16 shows icon 15. The first
    // two non-zero codes fill slots 0 and 1, and further ones are dropped.
    for (uint8_t code : line.radio)
        if (code != 0 && placed < 2)
            icons.icon[placed++] = int32_t(code) - 1;
    icons.icon[2] = int32_t(line.kind) - 1;
    // Only the message body is filtered, and before the link is looked for; the sender's name is
    // added unfiltered.
    const std::u16string text = chatFilterText(chatWide(line.text ? line.text : ""));
    if (line.sender == 0) {
        chatPrintf(&icons, CHAT_WHITE, "%s", chatNarrow(text).c_str());
        return;
    }
    const std::u16string name = pnameTextWide(line.sender);
    uint32_t colour = CHAT_WHITE;
    // The preference supplies the low 24 bits and the top byte is forced to FF, so the default
    // becomes 0xFFFFFFFF.
    if (senderLeads(line.sender))
        colour = uint32_t(prefGetInt("app.missionleadercolor", 0xFFFFFF)) | 0xFF000000u;
    printLinked(name + u": ", text, name, &icons, colour, true);
    GameClient* client = GameClient::existing();
    const uint64_t self = client ? client->GetAccount().handle : 0;
    // Kind 15 from someone else makes the sender the partner that chatLastPartner returns. Without
    // a client, self is 0, which no sender equals here because 0 returned earlier.
    if (line.kind == 15 && !name.empty() && line.sender != self) {
        g_partner = name;
        // The name goes to the script as a value, never spliced into script text.
        const std::string seconds = std::to_string(uint64_t(time(nullptr)));
        uiCallScriptText("onprivatemessage", nullptr, 2, chatNarrow(name).c_str(), seconds.c_str());
    }
}

const std::u16string& chatLastPartner() { return g_partner; }
void chatSetLastPartner(const std::u16string& name) { g_partner = name; }

namespace {
// Ids stay until chatForgetRecordedObjects; recording one twice changes nothing.
std::set<uint32_t> g_recordedObjects;
}
void chatRecordObjectId(uint32_t id) { g_recordedObjects.insert(id); }
bool chatHasRecordedObjectId(uint32_t id) { return g_recordedObjects.count(id) != 0; }
void chatForgetRecordedObjects() { g_recordedObjects.clear(); }
// Zero lets the next message of kind 3 sound at once, whatever the clock reads.
void chatResetAlert() { g_alertSecond = 0; }
