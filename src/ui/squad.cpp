/*
 * Turns command notices into a localisation key with arguments, and maintains a squad's member
 * map. squadHandleReply chooses the key by notice kind and then by action, while Builder places
 * the names that Texts looked up once at the start. The member functions file people under the
 * pnameLower form of their name, so each lookup has to fold the name the same way.
 */
#include "ui/squad.h"

#include "core/pname.h"
#include "net/chat.h"
#include "net/strat.h"
#include "net/vy7client.h"
#include "ui/chat_local.h"
#include "ui/hcunit.h"
#include "ui/uiloc.h"

namespace {

// Indexed by code - 2, so code 14 gives "error.isoic.me". The range check in squadHandleReply has
// to change together with this list.
const char* const kErrors[] = {
    "error.badcallsign", "error.badplayer", "error.notmember", "error.notleader", "error.voting",
    "error.notvoting", "error.badveto", "error.hasoic", "error.nothc", "error.notofficer",
    "error.cantnominate", "error.isoic", "error.isoic.me", "error.hasoffer", "error.nooffer",
    "error.noperms", "error.notoic", "error.badtarget", "error.badorigin", "error.hasleader",
    "error.selfveto", "error.wrongbrigade", "error.owntown", "error.alreadyobjective", "error.notobjective",
    "error.cantcancel", "error.notfrontline", "error.notpermitted",
}; // codes 2 to 29

// Packs a into bits 0 to 15, b into 16 to 31 and the tag above them: a 1, b 2, tag 3 gives
// 0x300020001. Cutting a and b to 16 bits first keeps a negative value from spilling into the
// higher fields. Tag 0 means no object.
StratDB::StratObject* stratOf(const NurlTaggedId& id)
{
    if (id.tag == 0)
        return nullptr;
    return FindStratObject(uint64_t(uint16_t(id.a)) | uint64_t(uint16_t(id.b)) << 16 | uint64_t(id.tag) << 32);
}

std::u16string callsignOf(uint64_t handle)
{
    const char16_t* text = pnameTextWide(handle);
    return text ? text : u"";
}

// The texts a notice's patterns draw on.
struct Texts {
    // A reference to the caller's notice, so a Builder must not outlive it.
    const HCCommandNotice& n;
    bool me = false;
    std::u16string O, S, U, C;
    std::u16string T, R;
    // Set only when the object was found; setT and setR then leave their argument untouched
    // instead of writing a name.
    bool hasT = false, hasR = false, bridge = false;

    GameClient* client;

    Texts(const HCCommandNotice& notice, GameClient* owner) : n(notice), client(owner)
    {
        // True when the notice's officer is the player's own account; without a client it stays
        // false.
        me = client && n.command.officer == client->GetAccount().handle;
        O = callsignOf(n.command.officer);
        S = callsignOf(n.command.sponsor);
        U = hcUnitNameText(n.command.brigade);
        C = hcCountryCode(n.command.country);
        if (StratDB::StratObject* t = stratOf(n.command.target)) {
            T = t->GetDisplayName();
            hasT = true;
            bridge = t->StratType == 5;
        }
        if (StratDB::StratObject* r = stratOf(n.command.origin)) {
            R = r->GetDisplayName();
            hasR = true;
        }
    }
};

class Builder {
public:
    Builder(const HCCommandNotice& n, GameClient* client) : t(n, client) {}

    BrigadeControlText invalid()
    {
        BrigadeControlText fresh;
        fresh.lockey = "brigade.control.invalid";
        return fresh;
    }
    // Assigns the key afresh, so it must run before objective(), which appends to it. With withMe
    // and the player as officer, "proposal.move" becomes "brigade.control.proposal.move.me".
    void key(const char* base, bool withMe)
    {
        out.lockey = std::string("brigade.control.") + base;
        if (withMe && t.me)
            out.lockey += ".me";
    }
    void setT(std::u16string& arg) { if (t.hasT) arg = t.T; }
    void setR(std::u16string& arg) { if (t.hasR) arg = t.R; }

    // The player's own text leaves out the officer's name, which moves the unit from the second
    // argument to the first. The key therefore has to be chosen with withMe true, or text and
    // arguments disagree.
    void person() // P1, P3
    {
        if (t.me) {
            out.locarg1 = t.U;
        } else {
            out.locarg1 = t.O;
            out.locarg2 = t.U;
        }
    }
    // As person(), but with the sponsor in front, so the unit is second for the player and third
    // for others.
    void sponsored() // P2
    {
        out.locarg1 = t.S;
        if (t.me) {
            out.locarg2 = t.U;
        } else {
            out.locarg2 = t.O;
            out.locarg3 = t.U;
        }
    }
    // The positions are fixed: an unknown origin leaves the third argument alone and does not pull
    // the target forward.
    void move() // P4
    {
        out.locarg1 = t.S;
        out.locarg2 = t.U;
        setR(out.locarg3);
        setT(out.locarg4);
    }
    void country(bool withSponsor) // P5
    {
        if (withSponsor)
            out.locarg1 = t.S;
        const HCUnit* unit = HCUnit::Lookup(t.n.command.brigade);
        // The unit and its origin swap places for branch 1 with movement type 1. A unit that can't
        // be looked up takes the other order.
        if (unit && unit->branch == 1 && unit->movementType == 1) {
            out.locarg2 = t.U;
            setR(out.locarg3);
        } else {
            out.locarg3 = t.U;
            setR(out.locarg2);
        }
        out.locarg4 = t.C;
    }
    void objective(bool isObjectiveNotice) // P6
    {
        GameClient* client = t.client;
        // Countries 1 to 3 take the allied text; any other, and 0 for no client, takes the axis
        // one.
        const int own = client ? int(client->GetPersona().country) : 0;
        const char16_t* side = uiLocString(own >= 1 && own <= 3 ? "brigade.control.objective.allied"
                                                                : "brigade.control.objective.axis");
        out.locarg1 = side ? side : u"";
        const int action = t.n.command.action;
        // Extends the key already set: notice 11 with action 9 on a target of strat type 5 gives
        // "brigade.control.objective.attack.bridge". An unknown target counts as no bridge and
        // gets ".cp".
        if (action == 9 || action == 11) {
            out.lockey += action == 9 ? ".attack" : ".defend";
            if (t.bridge) {
                out.lockey += ".bridge";
            } else {
                out.lockey += ".cp";
                out.objective = isObjectiveNotice;
            }
        } else if (action == 10) {
            out.lockey += ".clear";
        }
        setT(out.locarg2);
        out.locarg3 = t.U;
        // Without a sponsor the unit's current officer is named instead, if the client knows one.
        if (t.n.command.sponsor != 0) {
            out.locarg4 = t.S;
        } else if (client) {
            const UnitOfficer* officer = client->GetUnitOfficer(int(t.n.command.brigade));
            if (officer && officer->officer != 0)
                out.locarg4 = callsignOf(officer->officer);
        }
    }
    void error() // P7
    {
        const int action = t.n.command.action;
        // Actions 8 to 11 concern places, so the target and origin are named; the others name the
        // officer, or "<null>" when there is none.
        if (action >= 8 && action <= 11) {
            setT(out.locarg1);
            setR(out.locarg3);
        } else {
            out.locarg1 = t.n.command.officer ? t.O : u"<null>";
        }
        out.locarg2 = t.U;
    }

    Texts t;
    BrigadeControlText out;
};

bool isObjectiveAction(int action) { return action >= 9 && action <= 11; }

} // namespace

std::u16string hcUnitNameText(uint32_t unit)
{
    const HCUnit* u = HCUnit::Lookup(unit);
    return u ? chatWide(u->name) : std::u16string();
}

std::u16string hcCountryCode(uint32_t country)
{
    static const char16_t* const codes[] = {u"NO_COUNTRY", u"UK", u"US", u"FR", u"DE", u"IT", u"CN", u"RU"};
    return country < 8 ? codes[country] : u"UNKNOWN";
}

BrigadeControlText squadHandleReply(const HCCommandNotice& n, GameClient* client)
{
    // A null client falls back to the existing one, which may also be null; Builder's methods
    // allow for that.
    Builder b(n, client ? client : GameClient::existing());
    const int action = n.command.action;
    switch (n.notice) {
    case 0:
        if (n.error < 2 || n.error > 29)
            return b.invalid();
        b.key(kErrors[n.error - 2], false);
        b.error();
        break;
    case 1:
        if (action == 2) {
            b.key("proposal.nominate", true);
            b.sponsored();
        } else if (action == 6) {
            b.key("proposal.replace", true);
            b.person();
        } else if (action == 7) {
            b.key("proposal.remove", true);
            b.sponsored();
        } else if (action == 8) {
            b.key("proposal.move", true);
            b.move();
        } else if (isObjectiveAction(action)) {
            b.key("proposal.objective", false);
            b.objective(false);
        } else if (action == 12) {
            b.key("proposal.changecountry", true);
            b.country(true);
        } else {
            return b.invalid();
        }
        break;
    case 2:
        if (action == 2) {
            b.key("vetoed.nominate", true);
            // Here the officer comes before the sponsor when the player isn't the officer, the
            // reverse of sponsored(), so that helper can't be used.
            if (b.t.me) {
                b.out.locarg1 = b.t.S;
                b.out.locarg2 = b.t.U;
            } else {
                b.out.locarg1 = b.t.O;
                b.out.locarg2 = b.t.S;
                b.out.locarg3 = b.t.U;
            }
        } else if (action == 7) {
            b.key("vetoed.remove", true);
            b.sponsored();
        } else if (action == 8) {
            b.key("vetoed.move", true);
            b.move();
        } else if (isObjectiveAction(action)) {
            b.key("vetoed.objective", false);
            b.objective(false);
        } else if (action == 12) {
            b.key("vetoed.changecountry", true);
            b.country(true);
        } else {
            return b.invalid();
        }
        break;
    case 3: b.key("offering", true); b.person(); break;
    case 4:
        // With no sponsor to name, the system wording moves the unit, origin and target forward by
        // one argument.
        if (n.command.sponsor != 0) {
            b.key("unit.moved", false);
            b.move();
        } else {
            b.key("unit.moved.system", false);
            b.out.locarg1 = b.t.U;
            b.setR(b.out.locarg2);
            b.setT(b.out.locarg3);
        }
        break;
    case 5: b.key("appointed", true); b.person(); break;
    case 6: b.key("removal.pending", true); b.person(); break;
    case 7: b.key("appointment.failed", true); b.person(); break;
    case 8: b.key("removed", true); b.person(); break;
    case 9: b.key("replace.pending", true); b.sponsored(); break;
    case 10: b.key("offer.lapsed", true); b.person(); break;
    case 11: b.key("objective", false); b.objective(true); break;
    case 12:
        // Key and argument layout hang on the same test; the system form leaves the first argument
        // unset and does not shift the rest.
        b.key(n.command.sponsor != 0 ? "country.changed" : "country.changed.system", false);
        b.country(n.command.sponsor != 0);
        break;
    default:
        return b.invalid();
    }
    return b.out;
}

void squadSetMember(ClientSquad* squad, const Chat::Who& member)
{
    // Adding a member whose folded name is already present replaces the stored record.
    squad->members[pnameLower(member.name)] = member;
    squad->modified = 1;
}

void squadMergeMembers(ClientSquad* squad, const std::map<uint64_t, Chat::Who>& members)
{
    // The source map's own keys are ignored; if two entries fold to the same name, the later one
    // in map order stays.
    for (const auto& entry : members)
        squadSetMember(squad, entry.second);
}

void squadRemoveMember(ClientSquad* squad, const Chat::Who& member)
{
    squad->members.erase(pnameLower(member.name));
    // Set even when the name wasn't in the map and nothing was erased.
    squad->modified = 1;
}

bool squadHasMember(const ClientSquad* squad, uint64_t name)
{
    return squad->members.count(pnameLower(name)) != 0;
}

bool squadHasMemberWith(const ClientSquad* squad, uint32_t brigade, bool excludeSelf, GameClient* client)
{
    if (!client)
        client = GameClient::existing();
    // Folded because it is compared with the map's keys, not with the names inside the records.
    const uint64_t self = excludeSelf && client ? pnameLower(client->GetAccount().handle) : 0;
    for (const auto& [key, who] : squad->members) {
        if (excludeSelf && key == self)
            continue;
        if (who.unit == brigade)
            return true;
    }
    return false;
}

SquadSummary::SquadSummary(void* summaryOwner, const SquadRecord* record) : owner(summaryOwner)
{
    // A null record sets the owner only and leaves the other fields at their defaults.
    if (!record)
        return;
    shortName = record->shortName;
    name = record->name;
    slogan = record->slogan;
    language = record->language;
}
