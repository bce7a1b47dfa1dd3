/*
 * Turns typed squad and officer lines into server requests, preference changes or interface
 * scripts. squadRegisterCommands binds the handlers to their names; a handler splits its line,
 * turns callsigns into handles and stops when a part is missing. Squad requests meet in sendSquad,
 * which starts a ten-second wait kept in g_throttle; the handlers that lead there check the wait
 * first, and chatClearSquadThrottle ends it early. Officer commands, except oicreplace, read their
 * words through Officer::read and don't look at the wait.
 */
#include "ui/squad_command.h"

#include "core/pname.h"
#include "core/pref.h"
#include "net/chat.h"
#include "net/netjournal.h"
#include "net/vy7client.h"
#include "nurl/nurl.h"
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/chat_session.h"
#include "ui/hccommand.h"
#include "ui/hcunit.h"
#include "ui/ui.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace {

// In milliseconds of nurlClock64. Armed at 50000 it becomes 60000: a command at 59999 is dropped
// without a message, one at 60000 passes.
uint64_t g_throttle;
constexpr uint64_t kThrottleMs = 10000;
constexpr size_t kCallsignMax = 10;

bool throttled() { return nurlClock64 < g_throttle; }
void arm() { g_throttle = nurlClock64 + kThrottleMs; }

int connection() { return clientChatConnection(GameClient::existing()); }

// Prints one notice with the text as its first argument. The wide copy must stay a named local,
// because the array holds a pointer into it until chatFormatMessage returns.
void message(int kind, int number, const std::string& text)
{
    const std::u16string w = chatWide(text.c_str());
    const char16_t* texts[6] = {w.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr};
    chatFormatMessage(3, kind, number, texts);
}
void usage(const char* text) { message(52, 20, text); }
void badCallsign(const std::string& callsign) { message(169, 295, callsign); }
// Officer usage takes two notices, of kinds 52 and 53; their texts have no arguments, so the whole
// array is null.
void officerUsage(int first, int second)
{
    const char16_t* none[6] = {};
    chatFormatMessage(3, 52, first, none);
    chatFormatMessage(3, 53, second, none);
}

// The count leaves out the command itself: "remove Fox" gives count 1 with words[0] "remove" and
// words[1] "Fox". Check the count before reading words[1] or words[2].
ChatArgs split(const char* text, int max)
{
    ChatArgs a;
    chatSplitArgs(&a, text, max, false);
    return a;
}

// Arms the wait after sending, so whoever calls this has to test throttled() beforehand. Handle 0
// goes with the requests that name nobody.
void sendSquad(uint32_t code, uint64_t handle, const char* text = "")
{
    SquadRequest record;
    squadSendRequest(&record, connection(), code, handle, text);
    arm();
}

// A squad request about a player: usage, callsign check, confirmation, then the request.
int32_t aboutPlayer(const char* text, uint32_t code, const char* usageText, bool confirm)
{
    if (throttled())
        return 0;
    const ChatArgs a = split(text, 2);
    if (a.count < 1) {
        usage(usageText);
        return 0;
    }
    // Checked before the confirmation, so a mistyped callsign gets its message at once and the
    // player isn't asked to confirm it.
    const uint64_t handle = pnameFromTextChecked(a.words[1].c_str());
    if (!handle) {
        badCallsign(a.words[1]);
        return 0;
    }
    if (confirm && !chatConfirmCommand(text))
        return 0;
    sendSquad(code, handle);
    return 0;
}

// The wait is tested first: while it runs, the interface isn't asked to confirm a request that
// would be dropped anyway.
int32_t confirmed(const char* text, uint32_t code)
{
    if (throttled() || !chatConfirmCommand(text))
        return 0;
    sendSquad(code, 0);
    return 0;
}

// Join goes out through chatSendJoin, so it neither looks at the squad wait nor starts it. The
// word is checked before the in-game refusal: a bare /join shows the usage even in game.
int32_t cmdJoin(const char* text)
{
    if (!chatOnline())
        return 0;
    const ChatArgs a = split(text, 1);
    if (a.count < 1) {
        usage("/join <callsign>");
        return 0;
    }
    if (uiInGame()) {
        usage("Cannot /join while in game");
        return 0;
    }
    const uint64_t handle = pnameFromTextChecked(a.words[1].c_str());
    if (!handle) {
        badCallsign(a.words[1]);
        return 0;
    }
    chatSendJoin(handle, connection());
    return 0;
}

int32_t cmdRecruit(const char* text)
{
    return chatOnline() ? aboutPlayer(text, 3, "/recruit <callsign>", false) : 0;
}

// The client's stored invitation is cleared after the answer is sent. An answer dropped by the
// wait returns earlier and leaves the invitation in place, so the player can answer again.
int32_t invitation(uint32_t code)
{
    if (throttled())
        return 0;
    sendSquad(code, 0);
    if (GameClient* client = GameClient::existing())
        client->ClearSquadInvite();
    return 0;
}
int32_t cmdAccept(const char*) { return invitation(4); }
int32_t cmdDecline(const char*) { return invitation(5); }
// Also runs for "leaveconfirm": that line is longer than 7 characters and ends in "confirm", so
// the request goes out without asking.
int32_t cmdLeave(const char* text) { return confirmed(text, 7); }
int32_t cmdDisband(const char* text) { return confirmed(text, 2); }

// The squad name is one word of the split, so a name with spaces has to be quoted; it travels as
// the request's text beside the handle.
int32_t cmdCreate(const char* text)
{
    if (throttled())
        return 0;
    const ChatArgs a = split(text, 2);
    if (a.count < 2) {
        usage("/create <squad callsign> <squad name>");
        return 0;
    }
    const uint64_t handle = pnameFromTextChecked(a.words[1].c_str());
    if (!handle) {
        badCallsign(a.words[1]);
        return 0;
    }
    sendSquad(1, handle, a.words[2].c_str());
    return 0;
}

int32_t cmdRemove(const char* text) { return aboutPlayer(text, 6, "/remove <callsign>", true); }
int32_t cmdPromote(const char* text) { return aboutPlayer(text, 8, "/promote <callsign>", false); }
int32_t cmdDemote(const char* text) { return aboutPlayer(text, 9, "/demote <callsign>", false); }
int32_t cmdResign(const char* text) { return aboutPlayer(text, 11, "/resign <replacement co callsign>", true); }

// One optional word of at most 8 characters: on exactly for "on" in any case.
int32_t preference(const char* text, int row, const char* script, const char* label)
{
    const ChatArgs a = split(text, 1);
    // A missing word counts as "not on": the bare command switches the preference off.
    std::string word = a.count >= 1 ? a.words[1].substr(0, 8) : std::string();
    const uint8_t on = strcasecmp(word.c_str(), "on") == 0;
    // Stored before the script runs, so the script's handler finds the new value. The value is
    // then read back, and the printed line shows what the table holds afterwards.
    prefSetByIndex(row, &on, true);
    if (script)
        uiRunScriptText(script);
    uint8_t now = 0;
    prefGetByIndex(row, &now, true);
    uiChatPrintLine(label, now ? "on" : "off");
    return 0;
}
int32_t cmdAutoleader(const char* text) { return preference(text, 1, nullptr, "Auto Leader: %s"); }
int32_t cmdRecruiting(const char* text)
{
    // Shares the wait with the squad requests: changing this preference also holds back a /leave
    // typed within the next ten seconds.
    if (throttled())
        return 0;
    arm();
    return preference(text, 33, "game.onchangerecruiting()", "Recruiting: %s");
}
int32_t cmdInvites(const char* text) { return preference(text, 82, "game.onchangeinvites()", "Squad Invites: %s"); }

// Officer commands: online only; the unit, then a callsign when the command takes one.
struct Officer {
    Officer(const char* line, int usage1, int usage2, bool callsign)
        : text(line), first(usage1), second(usage2), needsCallsign(callsign)
    {
    }
    // Borrowed, not copied: the line must outlive the object. The handlers keep both within one
    // call.
    const char* text;
    int first, second;
    bool needsCallsign;
    HCUnit* unit = nullptr;
    uint64_t handle = 0;
    HCCommand record;

    // On true, unit is set, and handle is non-zero if a callsign was asked for. On false the
    // handler must send nothing; offline that happens without a message, otherwise the reason has
    // been printed.
    bool read()
    {
        if (!chatOnline())
            return false;
        const ChatArgs a = split(text, needsCallsign ? 2 : 1);
        if (a.count < (needsCallsign ? 2 : 1)) {
            officerUsage(first, second);
            return false;
        }
        unit = chatLookupUnit(a.words[1].c_str());
        if (!unit)
            return false;
        if (needsCallsign) {
            const std::u16string wide = chatWide(a.words[2].c_str());
            // The callsign has to pass both the wide and the narrow check; failing either gives 0
            // and so the bad-callsign message.
            handle = pnameFromWideChecked(wide.c_str()) ? pnameFromTextChecked(a.words[2].c_str()) : 0;
            if (!handle) {
                badCallsign(a.words[2]);
                return false;
            }
        }
        return true;
    }
};

int32_t cmdOicVolunteer(const char* text)
{
    Officer o(text, 631, 632, false);
    if (o.read())
        hcSendVolunteer(&o.record, connection(), o.unit->unitID);
    return 0;
}
int32_t cmdOicNominate(const char* text)
{
    Officer o(text, 629, 630, true);
    if (o.read())
        hcSendNominate(&o.record, connection(), o.unit->unitID, o.handle);
    return 0;
}
int32_t cmdOicVeto(const char* text)
{
    Officer o(text, 633, 634, true);
    if (o.read())
        hcSendVeto(&o.record, connection(), o.unit->unitID, o.handle);
    return 0;
}
int32_t cmdOicResign(const char* text)
{
    Officer o(text, 635, 636, false);
    if (o.read())
        hcSendResign(&o.record, connection(), o.unit->unitID);
    return 0;
}
int32_t cmdOicRemove(const char* text)
{
    Officer o(text, 637, 638, true);
    if (!o.read())
        return 0;
    GameClient* client = GameClient::existing();
    const uint64_t own = client ? client->GetAccount().handle : 0;
    // Removing oneself is sent as a resignation. Both names are folded to lower case, so typing
    // one's own callsign in another case still counts as oneself.
    if (pnameLower(o.handle) == pnameLower(own))
        hcSendResign(&o.record, connection(), o.unit->unitID);
    else
        hcSendRemove(&o.record, connection(), o.unit->unitID, o.handle);
    return 0;
}
// Unlike the other officer commands this one prints nothing when a word is missing or unknown. It
// asks HCUnit::Lookup directly, since chatLookupUnit would print the not-found message.
int32_t cmdOicReplace(const char* text)
{
    if (!chatOnline())
        return 0;
    const ChatArgs a = split(text, 2);
    if (a.count < 2)
        return 0;
    // Callsigns are up to ten characters: both words are read that long.
    const std::string unitWord = a.words[1].substr(0, kCallsignMax), callsign = a.words[2].substr(0, kCallsignMax);
    HCUnit* unit = HCUnit::Lookup(pnameFromTextChecked(unitWord.c_str()));
    const uint64_t handle = pnameFromTextChecked(callsign.c_str());
    if (unit && handle) {
        HCCommand record;
        hcSendReplace(&record, connection(), unit->unitID, handle);
    }
    return 0;
}
int32_t cmdHccp(const char*)
{
    // An existing "hccp" view ends the command here, so the panel isn't loaded a second time.
    if (!chatOnline() || chatViewExists("hccp"))
        return 0;
    GameClient* client = GameClient::existing();
    // The high-command flag, or a unit the player commands.
    if (client && (client->IsHC() || client->IsOIC()))
        uiRunScriptText("load(\"hccp\");");
    return 0;
}

} // namespace

// "disband confirm" passes; "confirm" alone has exactly 7 characters and doesn't, nor does
// "CONFIRM", as the comparison minds case. After false the caller must send nothing: the request
// needs a new, confirmed line.
bool chatConfirmCommand(const char* text)
{
    const size_t n = text ? strlen(text) : 0;
    if (n > 7 && std::strcmp(text + n - 7, "confirm") == 0)
        return true;
    uiCallScriptFunction("confirmdotcommand", {text ? text : ""});
    return false;
}

HCUnit* chatLookupUnit(const char* text)
{
    HCUnit* unit = HCUnit::Lookup(pnameFromTextChecked(text ? text : ""));
    if (!unit)
        message(169, 584, text ? text : "");
    return unit;
}

void chatClearSquadThrottle()
{
    netJournal("chatClearSquadThrottle");
    g_throttle = 0;
}

uint64_t chatSquadThrottle() { return g_throttle; }

void squadRegisterCommands()
{
    struct Entry {
        const char16_t* name;
        ChatCommandNarrow handler;
    } const entries[] = {
        {u"join", cmdJoin}, {u"j", cmdJoin}, {u"recruit", cmdRecruit}, {u"accept", cmdAccept},
        {u"decline", cmdDecline}, {u"leave", cmdLeave}, {u"disband", cmdDisband},
        {u"create", cmdCreate}, {u"remove", cmdRemove}, {u"promote", cmdPromote},
        {u"demote", cmdDemote}, {u"resign", cmdResign}, {u"autoleader", cmdAutoleader},
        {u"recruiting", cmdRecruiting}, {u"invites", cmdInvites}, {u"oicvolunteer", cmdOicVolunteer},
        {u"oicnominate", cmdOicNominate}, {u"oicveto", cmdOicVeto}, {u"oicresign", cmdOicResign},
        {u"oicremove", cmdOicRemove}, {u"oicreplace", cmdOicReplace}, {u"hccp", cmdHccp},
    };
    for (const Entry& e : entries)
        chatRegisterCommand(e.name, e.handler);
    // Registered apart from the table, so these forms run when typed but don't show up in the help
    // line or in Tab completion.
    chatRegisterConfirmedForm(u"leaveconfirm", cmdLeave);
    chatRegisterConfirmedForm(u"disbandconfirm", cmdDisband);
}
