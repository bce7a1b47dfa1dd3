// Client operations of the chat host: chat lines, channels, events, who and ignore lists,
// squads, invitations and the connection events.
#include "net/chat.h"
#include "net/chat_local.h"

#include "app/rnmain.h"
#include "core/pname.h"
#include "core/pref.h"
#include "net/client.h"
#include "net/hoststate.h"
#include "net/netjournal.h"
#include "nurl/dms.h"
#include "script/scenario.h"
#include "ui/jsclient_refresh.h"
#include "ui/chat_session.h"
#include "ui/hcunit.h"
#include "ui/rank.h"
#include "ui/squad.h"
#include "ui/squad_command.h"
#include "veh/veh.h"
#include "veh/vehspot.h"
#include "hud/hudmgr.h"
#include "world/ppo.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The 42 results of SquadReply; "ranktolow" is the key's own spelling.
const char* const kSquadResults[] = {
    "invalid", "done", "created", "alreadyinsquad", "notinsquad", "squadexists", "invalidshortname",
    "invalidsquadfull", "nosuchplayer", "playernotonline", "playernotinsquad", "playerinothersquad", "playerinsquad",
    "ranktolow", "demotelimit", "promotelimit", "positiontaken", "playerdeclined", "playerconsidering",
    "playerconsideringother", "noinvite", "texttoolong", "texttooshort", "textinvalid", "notimplemented",
    "cantdotoself", "playeroutranks", "squadunavailable", "mustresign", "operationfailed", "positionoccupied",
    "createmembererror", "createexpired", "createinprogress", "createtoofewmembers", "createwaitingothers",
    "accepted", "declined", "havekicked", "left", "kicked", "recruitergone"};
// The bound in squadResultKey is the literal 42, so a key added to the table must change that
// number as well as this check. Position is meaning here: the index is the result code, so entries
// cannot be reordered.
static_assert(sizeof kSquadResults / sizeof kSquadResults[0] == 42);

// For example result 36 gives "squad.control.accepted", while 42 and above give
// "squad.control.invalid".
std::string squadResultKey(uint32_t result)
{
    // Results past the table are shown as invalid, never read past it.
    return std::string("squad.control.") + (result < 42 ? kSquadResults[result] : kSquadResults[0]);
}

// A null text counts as empty, so the result can be used without a check.
std::string utf8Cut(const char* text, size_t chars) { return chatCutChars(text ? text : "", chars); }

} // namespace

// Works through the text one code point at a time: surrogate pairs are joined first, then the
// value is written as one to four bytes according to its size.
std::string chatUtf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // The length test comes before the read of the next unit, so a high surrogate at the very
        // end falls through to the replacement branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above 0x10000. D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is already used; without this step it would be read again as an
            // unpaired surrogate.
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            // The shift binds tighter than the OR, so the top bits join the lead byte and the low
            // six follow in a continuation byte: U+00E9 becomes C3 A9.
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

size_t chatCharCount(const std::string& text)
{
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are not counted, so C3 A9 counts as one
    // character.
    for (char c : text)
        n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

std::string chatCutChars(const std::string& text, size_t n)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((uint8_t(text[i]) & 0xC0) != 0x80) {
            // The cut is made only where the next character starts, so a multi-byte character is
            // never split. For "aéb" with n = 2 the loop stops at "b", byte offset 3, and returns
            // the three bytes of "aé". With n = 0 the result is empty.
            if (chars == n)
                return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

std::string chatDisplayName(const StratDB::StratObject* object)
{
    // A null object gives an empty name.
    return object ? chatUtf8(object->GetDisplayName()) : std::string();
}

namespace vy7 {

void Client::ProcessMotd(const Motd& r)
{
    _statedata.replystatus[5] = 0;
    _statedata.motd = r;
}

// Keeps the squad roster up to date from who records. Any key can add or update a member, but only
// key 0 can remove one, so a record from a requested list never shrinks the roster. Without a
// squad nothing happens.
void Client::ProcessChatWho(uint32_t key, const Chat::Who& r)
{
    ClientSquad& squad = _statedata.squad;
    if (squad.SquadId() == 0)
        return;
    if (r.flagB && r.v != 0)
        squadSetMember(&squad, r);
    else if (key == 0)
        squadRemoveMember(&squad, r);
}

void Client::ProcessChatIgnores(const IgnoreSet& set)
{
    int answer = -1;
    // The voice client is optional. The answer starts at -1, and anything but 0 from the voice
    // client is logged.
    if (_classdata.voiceclient) {
        netJournal("setLocalMutedUsers %zu", set.entries.size());
        answer = _classdata.voiceclient->setLocalMutedUsers(set.entries);
    }
    if (!_classdata.voiceclient || answer != 0)
        dmsLog(__FILE__, __LINE__, 6, "Unprepared to process chat ignores");
    // The list is kept even when the voice client is absent or did not accept it.
    _statedata.ignores = set;
}

// Kinds 3 and 4 replace the squad and kind 0 empties it; other kinds leave it as it is.
void Client::ProcessSquad(const SquadMsg& r)
{
    if (r.kind == 3 || r.kind == 4) {
        // The copy must be taken before the assignment below, which overwrites the member list
        // that is merged back afterwards.
        ClientSquad kept = _statedata.squad;
        _statedata.squad = ClientSquad(r.squad);
        if (kept.SquadId() != 0 && !kept.members.empty())
            squadMergeMembers(&_statedata.squad, kept.members);
    } else if (r.kind == 0) {
        _statedata.squad = ClientSquad();
    }
}

void Client::ClearRecruiters(uint32_t flag)
{
    // Only the low byte counts: a flag of 0x100 does nothing.
    if (!(flag & 0xFF))
        return;
    _statedata.recruitersupdated = 1;
    _statedata.recruiters.clear();
    _statedata.replystatus[13] = 0;
}

// A list arrives one record at a time. The first record empties the old list and later ones are
// appended in order of arrival.
void Client::ProcessRecruiter(const Recruiter& r, bool first)
{
    if (first) {
        _statedata.recruitersupdated = 1;
        _statedata.recruiters.clear();
    }
    _statedata.recruiters.push_back(r);
    _statedata.replystatus[13] = 0;
}

// One invitation is held at a time; a newer one overwrites it, with the time of its arrival in
// seconds.
void Client::ProcessSquadInvite(const SquadMsg& r)
{
    auto& invite = _statedata.squadinvite;
    invite.time = uint32_t(nurlClockSeconds);
    invite.squad = r.squad;
    invite.kind = r.kind;
    invite.inviter = r.inviter;
    invite.rank = r.rank;
}

} // namespace vy7

// --- GameClient ----------------------------------------------------------------------------

void GameClient::OnReconnected() { chatFormatMessage(3, 2, 255); }

// The base class handles the record before the interface does. The overrides below keep this
// order, except ProcessSquadInvite, which calls the base last.
void GameClient::ProcessChatLine(const ChatLine& r)
{
    Client::ProcessChatLine(r);
    chatFormatPrivate(r);
}

void GameClient::ProcessChannelTuned(const ChannelTune& r)
{
    Client::ProcessChannelTuned(r);
    chatApplyChannelTune(r);
}

void GameClient::ProcessChannelCleared(const ChannelClear& r)
{
    Client::ProcessChannelCleared(r);
    chatClearRadioSlot(r.slot);
}

void GameClient::ProcessCaptureNotice(const CaptureNotice& r)
{
    Client::ProcessCaptureNotice(r);
    chatFormatCapture(r.bytes, 0);
}

void GameClient::ProcessChatWhoEmpty(uint32_t key)
{
    Client::ProcessChatWhoEmpty(key);
    // Key 0 is silent here, as it is in ProcessChatWho; an empty answer to key 2 has its own
    // message and other keys share one.
    if (key == 0)
        return;
    if (key == 2)
        chatFormatMessage(3, 169, 256);
    else
        chatFormatMessage(3, -1, 45);
}

void GameClient::ProcessChatWho(uint32_t key, const Chat::Who& r)
{
    Client::ProcessChatWho(key, r);
    // Key 0 records have already updated the roster in the base class and print no line. A record
    // without a name prints nothing either.
    if (key == 0 || r.name == 0)
        return;
    const std::string name = pnameText(r.name);
    const RankEntry* grades = r.flagA && r.rankKey2 ? rankGetEntry(r.rankKey2) : nullptr;
    // Without complete rank data the line shows just the name. Returning here also guarantees that
    // grades is not null below.
    if (!(r.flagA && r.rankLevel && r.rankKey2 && grades)) {
        chatFormatMessage(0, -1, 534, {name});
        return;
    }
    std::string head = name;
    // At most one tag is shown: away wins over mission leader, which wins over high command.
    if (r.away)
        head += "(" + chatLocString("chat.afk") + ")";
    else if (r.missionLeader)
        head += "(" + chatLocString("chat.ml") + ")";
    else if (r.highCommand)
        head += "(" + chatLocString("chat.hc") + ")";
    // The record's rank level is the country and its first key the branch.
    char title[256] = "";
    strUtf16ToUtf8Buf(rankGetName(grades, r.rankLevel, r.rankKey1).c_str(), title, sizeof title);
    // Both names are found by offset from a base text id: country 1 gives 535 and branch 2 gives
    // 545. The country is never 0 here, because such a record returned above.
    std::string body = title + std::string(" (") + chatLocStringById(0, 534 + r.rankLevel) +
                       " " + chatLocStringById(0, 543 + r.rankKey1) + ")";
    if (HCUnit* unit = HCUnit::Lookup(r.unit)) {
        body += std::string(" ") + unit->name;
        if (r.inGame && r.hasPlace) {
            // Packs the place as a strat id: a in bits 0-15, b in bits 16-31, tag from bit 32. The
            // 16-bit casts keep a negative a or b from spreading into the higher fields, and the
            // tag is widened before its shift. a = 1, b = 2, tag = 3 gives 0x300020001.
            const uint64_t place = uint64_t(uint16_t(r.place.a)) | uint64_t(uint16_t(r.place.b)) << 16 |
                                   uint64_t(r.place.tag) << 32;
            if (StratDB::StratObject* o = FindStratObject(place))
                body += " " + chatLocString("chat.near") + " " + chatDisplayName(o);
            else
                body += " (" + chatLocString("chat.ingame") + ")";
        }
    } else {
        body += " " + chatLocString("chat.brigade.select");
    }
    chatPrintWhoLine(head, body);
}

void GameClient::ProcessSquadControl(const SquadReply& r)
{
    Client::ProcessSquadControl(r);
    const std::string key = squadResultKey(r.result);
    const std::string text = chatLocString(key.c_str());
    const std::string name = pnameText(r.name);
    // An accepted reply with second 1 has its own wording. Other texts go through the formatter
    // only when they contain a percent sign; plain ones are printed unchanged.
    if (r.second == 1 && r.result == 36)
        chatPrintText(chatFormatChecked(chatLocString("squad.control.newaccept"), {name}));
    else if (text.find('%') != std::string::npos)
        chatPrintText(chatFormatChecked(text, {name}, 400));
    else
        chatPrintText(text);
    // For second 1 the script hears of acceptance (36) or refusal (37) with the player's name.
    // Result 1 calls no script, and every other result hands the displayed text to onsquadcreate.
    if (r.second == 1) {
        if (r.result == 36)
            uiCallScriptFunction("onsquadaccept", {name, "true"});
        else if (r.result == 37)
            uiCallScriptFunction("onsquadaccept", {name, "false"});
        else if (r.result != 1)
            uiCallScriptFunction("onsquadcreate", {text});
    }
    if (r.second == 13) {
        _statedata.replystatus[15] = 0;
        if (r.result == 36)
            uiCallScriptFunction("onrecruited", {name});
    }
    chatClearSquadThrottle();
}

void GameClient::ProcessSquadInvite(const SquadMsg& r)
{
    // With invitations switched off the answer is a type 5 request on the chat connection, and the
    // player sees nothing.
    if (!prefAppSquadinvites) {
        SquadRequest decline;
        squadSendRequest(&decline, clientChatConnection(this), 5, 0, "");
        return;
    }
    const std::string inviter = pnameText(r.inviter);
    const std::string callsign = pnameText(r.squad.shortName);
    // A squad id of 0 with an inviter means the squad is still to be created, which takes two
    // lines: the invitation and the offered rank. Anything else is an invitation to join.
    if (r.inviter && r.squad.id == 0) {
        chatPrintText(chatFormatChecked(chatLocString("squad.control.createinvite1"),
                                        {inviter, callsign, r.squad.name, "5"}));
        chatPrintText(chatFormatChecked(chatLocString("squad.control.createinvite2"),
                                        {chatLocString(r.rank == 4 ? "common.squads.ranks.rank4"
                                                                 : "common.squads.ranks.rank2")}));
    } else {
        chatPrintText(chatFormatChecked(chatLocString("squad.control.joininvite"), {inviter, callsign, r.squad.name}));
    }
    // Storing comes last, so an invitation declined above never replaces the one already held.
    Client::ProcessSquadInvite(r);
}

void GameClient::ProcessChatEvent(const ChatEvent& r)
{
    Client::ProcessChatEvent(r);
    // Only kinds 23 and 29 change the voice block; other events leave it as it was.
    if (r.kind == 23)
        voiceblocked = 1;
    else if (r.kind == 29)
        voiceblocked = 0;
    // Null texts become empty strings, so the indexes still match those of the record. The cut
    // counts characters, so one text can be longer than 600 bytes.
    std::vector<std::string> texts;
    for (const char* t : r.texts)
        texts.push_back(utf8Cut(t, 600));
    if (r.codeA == 253) {
        switch (r.codeB) {
        case 20:
            SetCurrentOrders(texts[0]);
            break;
        case 316: {
            auto& mission = _classdata.selectedmission.summary;
            // The poster still names the old leader here. Its marks must go before the new leader
            // is marked; if both are the same vehicle, the marks are simply set again.
            if (Vehicle* old = vehFindByKey(mission.poster))
                old->markFlags &= ~(8u | 16u);
            const uint64_t leader = pnameEncode(texts[0].c_str());
            if (Vehicle* v = vehFindByKey(leader)) {
                // Bit 4 is read from the vehicle's earlier state: only a vehicle that already had
                // it also gets bit 16 and, if the preference allows, the leader waypoint on the
                // HUD.
                const bool wasMarked = v->markFlags & 4u;
                v->markFlags |= 8u;
                if (wasMarked) {
                    v->markFlags |= 16u;
                    if (prefAppMissionwaypoints)
                        PersHUDManager::Instance()->AddObject(std::make_unique<HUDLeaderWaypoint>(v));
                }
            }
            mission.poster = leader;
            // Cancels only when the new leader is someone other than this account's player.
            if (leader != _classdata.account.handle) {
                netJournal("ppoCancel 1");
                ppoCancel(true);
            }
            jsClientUpdateMissionLeader(this, texts[0]);
            break;
        }
        case 602:
            SetCurrentOrders(chatFormatChecked(chatLocString("mission.orders.objectdestroyed"), {texts[0]}, 255));
            break;
        case 622:
            SetCurrentOrders(chatFormatChecked(chatLocString("mission.orders.basecaptured"), {texts[0]}, 255));
            jsClientRun("onbasecaptured()");
            break;
        default:
            break;
        }
    }
    if (ScenarioManager::GetInstance()->IsActive() && r.codeA == 2 && r.codeB == 20 && chatViewExists("hud"))
        RunKillLine(texts[0]);
    // Code 715 opens a message box with codeB as its id instead of writing a chat line.
    if (r.codeA == 715)
        uiShowMessageBox(r.codeB);
    else
        chatFormatMessage(3, r.codeA, r.codeB, texts);
    // Runs after the switch, so the orders are already stored when the script is told. Every 253
    // event triggers the call, including those the switch ignores; only the 1/254 pair passes
    // false.
    if (chatViewExists("hud")) {
        if (r.codeA == 1 && r.codeB == 254) {
            SetCurrentOrders(texts[0]);
            chatRunViewScript("hud", "game.onorders(false)");
        } else if (r.codeA == 253) {
            chatRunViewScript("hud", "game.onorders()");
        }
    }
}

void GameClient::SetCurrentOrders(const std::string& orders)
{
    currentorders = orders;
    netJournal("SetCurrentOrders %s", orders.c_str());
}

// Drops the first word, then takes the last word before a parenthesis as the victim. "12:01 Bob
// destroyed Tom. (rifle)" becomes "Bob destroyed Tom. (rifle)" and the victim is "Tom".
void GameClient::RunKillLine(const std::string& line)
{
    const size_t space = line.find(' ');
    const std::string kill = space == std::string::npos ? line : line.substr(space + 1);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < kill.size()) {
        size_t end = kill.find(' ', at);
        if (end == std::string::npos)
            end = kill.size();
        // Repeated spaces give empty words, which are skipped.
        if (end > at) {
            std::string word = kill.substr(at, end - at);
            if (word[0] == '(')
                break;
            words.push_back(word);
        }
        at = end + 1;
    }
    int value = 0;
    if (!words.empty()) {
        std::string victim = words.back();
        if (!victim.empty() && victim.back() == '.')
            victim.pop_back();
        Vehicle* v = victim.empty() || victim[0] == '>' ? nullptr : vehFindByKey(pnameEncode(victim.c_str()));
        Vehicle* own = vehSpotOwnVehicle();
        // Sides are compared, not countries, so a victim from another country on the player's side
        // still counts as friendly: 1 for the same side, -1 for another. The value stays 0 when
        // either vehicle is not found.
        if (v && own)
            value = stratCountrySide(int(vehSpotKey(v) >> 24)) == stratCountrySide(int(vehSpotKey(own) >> 24)) ? 1 : -1;
    }
    // The kill text comes from the host: it enters the script only as a quoted literal.
    // Cut the text, never its escapes, so the whole call fits 255 characters.
    std::string text = kill, script;
    // Drops one character per pass and quotes again, because escapes can make the quoted text
    // longer than the original. The call itself takes 13 or 14 characters, leaving about 241 for
    // the text. The empty test ends the loop before the count could wrap below zero.
    for (;;) {
        script = "OnKill(\"" + chatScriptQuote(text) + "\", " + std::to_string(value) + ")";
        if (script.size() <= 255 || text.empty())
            break;
        text = chatCutChars(text, chatCharCount(text) - 1);
    }
    chatRunViewScript("hud", script.c_str());
}

namespace {

// The interface's "neterror" with the host's names: keys and numbers only, quoted as literals.
void runNetErrorScript(vy7::HostState* hs, bool actNow)
{
    const std::string nameKey = hs->ConnectKey();
    const std::string errorKey = hs->ErrorKey(hs->error);
    const std::string script = "game.neterror(\"" + chatScriptQuote(nameKey) + "\", \"" + chatScriptQuote(errorKey) +
                               "\", " + std::to_string(hs->error) + ", \"" +
                               chatScriptQuote(actNow ? hs->ExitAction() : "") + "\")";
    // A script that is too long is dropped whole, since cutting it could break a quoted literal.
    if (script.size() <= 255)
        uiRunScriptText(script.c_str());
}

} // namespace

void GameClient::OnConnectionError(vy7::HostState* hs, uint32_t flags)
{
    // Nothing is reported offline, without a host, or for a host that is already quitting.
    if (!rnmainOnline || !hs || hs->quitting)
        return;
    const std::string errorKey = hs->ErrorKey(hs->error);
    const std::string name = hs->ConnectText();
    const std::string error = chatLocString(errorKey.c_str());
    // The flags combine: 1 prints to the console, 2 writes the coloured chat line, and 4 or
    // HOST_ACT_NOW ends the session. A value of 3 reports twice but leaves voice and host running.
    if (flags & 0x1)
        clientPrintf("%s connection error (#%d): %d - %s", name.c_str(), hs->index, hs->error, error.c_str());
    if (flags & 0x2)
        chatWPrintfColored(0xff00ffff, name + " (" + std::to_string(hs->error) + "): " + error);
    if (flags & (0x4 | vy7::HOST_ACT_NOW)) {
        if (auto voice = GetData()) {
            netJournal("ivc shutdown");
            voice->shutdown();
        }
        // The exit action is passed only with HOST_ACT_NOW; with flag 4 alone the script gets an
        // empty string for it.
        runNetErrorScript(hs, (flags & vy7::HOST_ACT_NOW) != 0);
        hs->SetQuitting();
    }
}

// Unlike OnConnectionError this takes no flags and does not look at the online or quitting state:
// any host given is reported on the console, in chat and to the script. Voice is not shut down
// here.
void GameClient::ReportConnectionLost(vy7::HostState* hs, bool actNow)
{
    if (!hs)
        return;
    const std::string name = hs->ConnectText();
    const std::string error = chatLocString(hs->ErrorKey(hs->error).c_str());
    clientPrintf("%s connection lost (#%d): %d - %s", name.c_str(), hs->index, hs->error, error.c_str());
    chatWPrintfColored(0xff00ffff, name + " (" + std::to_string(hs->error) + "): " + error);
    runNetErrorScript(hs, actNow);
}

