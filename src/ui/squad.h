#pragma once
// The client's squad state and the texts of brigade command notices. Main thread only.
#include "net/chatrec.h"

#include <cstdint>
#include <map>
#include <string>

// Squad record, changed flag, and the presence of members keyed by their packed name.
class ClientSquad {
public:
    ClientSquad() = default;
    explicit ClientSquad(const SquadRecord& record) : squad(record) {}

    void SetMemberStatus(const Chat::Who& who) { members[who.name] = who; }
    void RemoveMember(uint64_t name) { members.erase(name); }
    // Entries of other that this list lacks are added; its own stay.
    void MergeMembers(const std::map<uint64_t, Chat::Who>& other) { members.insert(other.begin(), other.end()); }
    uint32_t SquadId() const { return squad.squadId; }
    // The members; with clear set the members-changed flag is cleared first.
    std::map<uint64_t, Chat::Who>& memberMap(bool clear)
    {
        if (clear)
            changed = false;
        return members;
    }

    SquadRecord squad;
    bool changed = true;
    std::map<uint64_t, Chat::Who> members;
};

// What a command notice says: the localisation key, four argument texts for its markers
// {1} to {4}, and whether it is an objective order.
struct BrigadeControlText {
    std::string lockey;
    std::u16string locarg1 = u"<undef1>";
    std::u16string locarg2 = u"<undef2>";
    std::u16string locarg3 = u"<undef3>";
    std::u16string locarg4 = u"<undef4>";
    bool objective = false;
};
class GameClient;
// The client gives the local player's handle and country and the brigades' officers (null:
// the game's client).
BrigadeControlText squadHandleReply(const HCCommandNotice& notice, GameClient* client = nullptr);
// The registered unit's name, the empty text for an id nobody registered.
std::u16string hcUnitNameText(uint32_t unit);
// 0 "NO_COUNTRY", 1 "UK", 2 "US", 3 "FR", 4 "DE", 5 "IT", 6 "CN", 7 "RU", else "UNKNOWN".
std::u16string hcCountryCode(uint32_t country);
