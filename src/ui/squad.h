#pragma once
// The client's squad state and the texts of brigade command notices. Main thread only.
#include "net/chatrec.h"

#include <cstdint>
#include <map>
#include <string>

// The player's squad: the record as the server sends it, the state byte ("modified": 1 after
// creation and after every change of the member table) and the members keyed by their packed
// call sign folded to lower case, so "Abc" and "abc" are one member.
class ClientSquad {
public:
    ClientSquad() = default;
    explicit ClientSquad(const SquadRecord& record) : squad(record) {}

    uint32_t SquadId() const { return squad.id; }
    // The members; with clear set the state byte is cleared first.
    std::map<uint64_t, Chat::Who>& memberMap(bool clear)
    {
        if (clear)
            modified = 0;
        return members;
    }

    SquadRecord squad;
    uint8_t modified = 1;
    std::map<uint64_t, Chat::Who> members;
};

// Inserts or replaces the member under its lower-cased packed name; the squad is modified.
void squadSetMember(ClientSquad* squad, const Chat::Who& member);
// squadSetMember for every member of the table (what the squad had under the same names is
// replaced).
void squadMergeMembers(ClientSquad* squad, const std::map<uint64_t, Chat::Who>& members);
// Removes the member's entry; the squad is modified even when it had none.
void squadRemoveMember(ClientSquad* squad, const Chat::Who& member);
bool squadHasMember(const ClientSquad* squad, uint64_t name);
// Whether a member's brigade is the given one; with excludeSelf the player's own entry (his
// account's handle, from client, null: the game's client) doesn't count.
class GameClient;
bool squadHasMemberWith(const ClientSquad* squad, uint32_t brigade, bool excludeSelf, GameClient* client = nullptr);

// What a squad list shows of a squad: made from its record (none: empty).
struct SquadSummary {
    SquadSummary(void* owner, const SquadRecord* record);
    void* owner;
    uint64_t shortName = 0;
    std::string name;
    std::string slogan;
    uint8_t language = 0;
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
