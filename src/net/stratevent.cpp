// Command, unit and ownership events: strategic ownership, unit locations and countries,
// unit officers, command notices and the capture state.
#include "net/chat.h"
#include "net/chat_local.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/dbg.h"
#include "core/pname.h"
#include "net/client.h"
#include "net/netjournal.h"
#include "net/vehrec.h"
#include "map/map.h"
#include "trel/messageloop.h"
#include "ui/chat_session.h"
#include "ui/hcunit.h"
#include "ui/jsclient_refresh.h"
#include "ui/squad.h"
#include "world/trncd.h"

#include <cstdio>

namespace {

constexpr uint32_t kStratEventWhat = 0x43507570; // "CPup"
static_assert(kStratEventWhat == Trel::TypeCode("CPup"));

// Adds one object's five fields. ProcessStratOwnership calls this repeatedly on a single message,
// so all five names are added each time to keep the values of several objects in step. The owner
// follows the same rule as the game reads it: current country online, original country offline.
void addObject(Trel::Message& m, const StratDB::StratObject* o)
{
    m.addLong("sx", o->SupercellX);
    m.addLong("sy", o->SupercellY);
    m.addLong("id", int32_t(o->Id));
    m.addLong("owner", rnmainOnline ? o->Country : o->OriginalCountry);
    m.addLong("flags", int32_t(o->GetStratFlags(false)));
}

int32_t gameClock() { return int32_t(gmlpFrameTime); }

} // namespace

// Posts the message to each listener through the loop that listener is attached to, provided that
// loop is still alive. A listener without a live loop that is itself a message loop gets the
// message in its own queue. Null entries fail both tests and are skipped.
void GameClient::PostStratEvent(const Trel::Message& message)
{
    for (Trel::MessageHandler* h : stratlisteners) {
        Trel::MessageLoop* loop = h ? h->Loop() : nullptr;
        if (loop && Trel::MessageLoop::IsAlive(loop))
            loop->PostMessage(message, h);
        else if (auto* self = dynamic_cast<Trel::MessageLoop*>(h))
            self->PostMessage(message, self);
    }
}

namespace vy7 {

// Replaces the whole record for the unit, creating the entry when the unit is new. The returned
// pointer refers to the stored entry, not to the argument, so it is good only while that entry
// stays in the container.
UnitOfficer* Client::ProcessUnitOfficer(const UnitOfficer& r)
{
    UnitOfficer& entry = _statedata.unitofficers[r.unit];
    entry = r;
    return &entry;
}

void Client::ProcessCommandNotice(const HCCommandNotice& n)
{
    // Uses find rather than indexing, so a notice about a brigade with no officer record does not
    // create an empty one.
    auto it = _statedata.unitofficers.find(n.command.brigade);
    if (it != _statedata.unitofficers.end()) {
        // Notice 5 installs the named officer; notice 8 clears both the officer and the value kept
        // with it.
        if (n.notice == 5) {
            it->second.officer = n.command.officer;
        } else if (n.notice == 8) {
            it->second.officer = 0;
            it->second.value = 0;
        }
    }
    // Notice 0 is not queued, though it has still passed through the officer update above.
    if (n.notice != 0)
        _statedata.brigadenotices.push_back(n);
}

void Client::ProcessCaptureState(const CaptureState& r)
{
    auto& c = _statedata.capturestate;
    c.stage = r.stage;
    c.value = r.value;
    c.rate = r.rate;
    c.flag = r.flag;
    // Set here rather than taken from the record: it marks that a capture state has arrived and
    // the other fields hold real data.
    c.valid = 1;
}

} // namespace vy7

// Applies a batch of ownership entries to the strategic database, pushes the results to the
// terrain and sends listeners one combined message. What an entry's value means depends on the
// class of the object found: a building state, or the status flags of a town or facility.
void GameClient::ProcessStratOwnership(const Strat::EventPacket& packet)
{
    Client::ProcessStratOwnership(packet);
    Trel::Message message(kStratEventWhat);
    const bool mapView = SuperCellMapViewCount() > 0;
    const bool collect = mapView && !stratlisteners.empty();
    // The second bound keeps a count larger than the array from reading past the entries.
    for (uint32_t i = 0; i < packet.count && i < Strat::EventPacket::Capacity; ++i) {
        const Strat::EventPacket::Entry& e = packet.entries[i];
        // Packs the identity in the stratIdToU64 layout with class and type left zero. The 16-bit
        // casts stop a negative cell from sign-extending over the higher fields. Cell 33, 18 with
        // id 5 gives 0x0000000500120021, which is supercell 2, 1.
        const uint64_t key = uint64_t(uint16_t(e.cellX)) | uint64_t(uint16_t(e.cellY)) << 16 | uint64_t(e.id) << 32;
        StratDB::StratObject* o = FindStratObject(key);
        if (!o) {
            dbgMessage(DBG_OLD, 2, "Strat object has no match on client for %d.%d.%u", e.cellX, e.cellY, e.id);
            continue;
        }
        switch (o->StratClass) {
        case CLASS_BUILDING: {
            o->VisLevel = int32_t(e.value);
            StratDB::StratObject* parent = o->ParentStratObject();
            // Class and type come from the stored identity, because the packet entry supplies just
            // the cell and id.
            FULL_OBJ_ID id = o->FullObjID;
            id.cellX = uint16_t(e.cellX);
            id.cellY = uint16_t(e.cellY);
            id.id = e.id;
            // A building shows its parent's country and falls back to its own when it has no
            // parent.
            stratPushTerrainState(id, parent ? parent->Country : o->Country, int(e.value));
            break;
        }
        case CLASS_FACILITY:
        case CLASS_CP: {
            // Country and flags must be stored before addObject runs, since it reads them back
            // from the object.
            o->SetCountry(e.country);
            o->stratFlags = e.value;
            o->updateTime = gameClock();
            if (collect)
                addObject(message, o);
            if (o->StratClass == CLASS_FACILITY) {
                o->PushOwnerToTerrain();
            } else if (o->StratType == CP_BRIDGE) {
                // The entry carries no building state for a bridge, so -1 goes in the state
                // argument and the country is what is passed on.
                trnSetBuildingState(o->SupercellX, o->SupercellY, int(o->Id), e.country, -1);
            } else if (!o->childrenUpdated || !(e.value & 0x20)) {
                // The owner spreads to the children on the town's first update, and later whenever
                // the contention bit 0x20 is clear. With childrenUpdated already set, flags 0x21
                // leave the children as they are, while 0x1 brings them into line with the town.
                o->childrenUpdated = 1;
                std::vector<StratDB::StratObject*> children;
                o->GetChildren(children);
                for (StratDB::StratObject* c : children) {
                    if (c->Country == o->Country)
                        continue;
                    c->SetCountry(o->Country);
                    c->updateTime = gameClock();
                    stratPushTerrainState(c->FullObjID, o->Country, -1);
                    c->PushOwnerToTerrain();
                }
            }
            break;
        }
        default:
            break;
        }
    }
    // Posted once after the whole batch, even if no entry matched an object.
    if (mapView)
        PostStratEvent(message);
}

void GameClient::ProcessHCUnitLocation(const HCUnitLocation& r)
{
    Client::ProcessHCUnitLocation(r);
    HCUnit* unit = HCUnit::Lookup(r.unitId);
    if (!unit)
        return;
    // Copied before setHomeCPID overwrites it, so that the town the unit left can be reported as
    // well as the one it reached.
    const FULL_OBJ_ID old = unit->homeCPID;
    unit->setHomeCPID(r.location);
    Trel::Message before(kStratEventWhat), after(kStratEventWhat);
    if (!stratlisteners.empty()) {
        if (StratDB::StratObject* o = FindStratObject(stratIdToU64(old)))
            addObject(before, o);
        if (StratDB::StratObject* o = FindStratObject(stratIdToU64(r.location)))
            addObject(after, o);
    }
    PostStratEvent(before);
    PostStratEvent(after);
}

void GameClient::ProcessCommandNotice(const HCCommandNotice& n)
{
    Client::ProcessCommandNotice(n);
    const uint64_t handle = _classdata.account.handle;
    if (n.notice == 8 && n.command.officer == handle && !IsHC())
        uiCloseRootChild("hccp");
    HCUnit* unit = HCUnit::Lookup(n.command.brigade);
    // An allied unit (countries 1 to 3) gives 15. Everything else gives 16, including a brigade
    // that the lookup does not find.
    const int side = unit && stratCountrySide(int(unit->country)) == 1 ? 15 : 16;
    uint32_t colour;
    int a = -1, b = side, c = 21;
    switch (n.notice) {
    case 0:
        colour = 0xff007fff;
        b = -1;
        c = 28;
        break;
    case 1:
        colour = 0xffffff00;
        break;
    case 2:
        colour = 0xff007fff;
        c = 28;
        break;
    default:
        colour = 0xffffffff;
        // Actions 8 to 11 give 17 and the rest 18; notices 0 to 2 keep -1.
        a = n.command.action >= 8 && n.command.action <= 11 ? 17 : 18;
        if (n.notice == 3 && n.command.action == 2 && n.command.officer == handle) {
            char script[41];
            snprintf(script, sizeof script, "game.onoicnomination(%u, %u)", unsigned(n.command.brigade),
                     unsigned(n.window));
            uiRunScriptText(script);
        }
        break;
    }
    const BrigadeControlText texts = squadHandleReply(n, this);
    std::vector<std::string> args;
    for (const std::u16string* w : {&texts.locarg1, &texts.locarg2, &texts.locarg3, &texts.locarg4}) {
        // A UTF-16 unit needs at most three UTF-8 bytes, plus one for the terminator: 10 units
        // reserve 31 bytes. The resize below then trims the string to the length actually written.
        std::string narrow(w->size() * 3 + 1, '\0');
        strUtf16ToUtf8Buf(w->c_str(), narrow.data(), narrow.size());
        narrow.resize(strlen(narrow.c_str()));
        args.push_back(narrow);
    }
    const std::string text = locFormatArgs(texts.lockey.c_str(), args);
    if (texts.objective) {
        uiGameEventCall(11, text);
        // Of the objective texts, actions 9 and 11 also play an alert, attack and defend
        // respectively. The chat line below is printed in either case.
        if (n.command.action == 9 || n.command.action == 11) {
            const char* sound = n.command.action == 9 ? "sounds/objective/attack_alert.wav"
                                                    : "sounds/objective/defend_alert.wav";
            netJournal("uiPlaySound %s 1.0", sound);
        }
    }
    chatPrintf(a, b, c, colour, text);
}

void GameClient::ProcessUnitCountryChange(const HCUnitCountryChange& r)
{
    Client::ProcessUnitCountryChange(r);
    HCUnit* unit = HCUnit::Lookup(r.unitId);
    HCUnit* replacement = HCUnit::Lookup(r.replacement);
    if (!unit) {
        clientPrintf("Unit Invalid in country change.");
        return;
    }
    // Other unit types and a zero country leave the unit and the player's selection untouched.
    if (unit->type != 3 || r.country == 0)
        return;
    unit->country = r.country;
    // The player is in the brigade that changed country, so the reservation and the mission tied
    // to it are dropped before the mission data is reset.
    if (_classdata.brigade.detail->unitID == r.unitId) {
        if (_classdata.reservedweapon.id)
            CancelWeaponReservation();
        if (_classdata.selectedmission.summary.brigade == r.unitId)
            ExitMission(false);
        ResetMissionData();
    }
    // Kind 0 updates the unit without moving the player to another persona or brigade.
    if (r.kind == 0)
        return;
    if (const auto* mine = FindPersonaSummary(-1, -1)) {
        if (HCUnit* training = hcunitFindTrainingUnit(mine->country, mine->branch)) {
            SelectBrigadeAndWait(training->unitID, true, true);
            SaveSelection(6);
            SaveSelection(8);
            jsClientUpdatePersonas(this);
        }
    }
    // Without a registered replacement the training unit chosen above stays selected.
    if (replacement) {
        const auto* wanted = FindPersonaSummary(replacement->country, replacement->branch);
        if (wanted) {
            // Copied because selecting a persona and waiting for the reply may change the summary
            // behind the pointer, and the values are compared again afterwards.
            const auto asked = *wanted;
            SelectPersona(asked);
            if (WaitForReply(1, 10) == 0) {
                if (const auto* now = FindPersonaSummary(-1, -1)) {
                    const auto selected = *now;
                    ResetMissionData();
                    // The replacement brigade is selected only if the persona now in force is the
                    // one asked for; otherwise the earlier selection is not saved over.
                    if (selected.country == asked.country && selected.branch == asked.branch) {
                        SaveSelection(6);
                        SaveSelection(8);
                        clientPrintf("Replacement BrigadeID set to: %s (%d)", replacement->name,
                                     int(replacement->unitID));
                        SelectBrigadeAndWait(replacement->unitID, true, true);
                    }
                }
            }
        }
    }
    jsClientUpdatePersonas(this);
    static const char* const kKeys[] = {"persona.serverselected.country", "persona.serverselected.sides",
                                        "persona.serverselected.branch", "persona.serverselected.countrybranch"};
    // Kind is one-based and the table zero-based, so kind 3 picks the branch text. A kind outside
    // 1 to 4 prints nothing.
    if (r.kind >= 1 && r.kind <= 4)
        chatPrintf(-1, -1, 23, 0xff00ffff, locFormatArgs("persona.serverselected", {chatLocString(kKeys[r.kind - 1])}));
}
