#pragma once
// The client's squad state, the military grade table and the texts of command notices, with
// the least behaviour until the chat and squad code exists. Main thread only.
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

    SquadRecord squad;
    bool changed = true;
    std::map<uint64_t, Chat::Who> members;
};

// The key, up to four argument texts and the objective flag of a command notice.
struct SquadReplyTexts {
    std::string key;
    std::string args[4];
    int count = 0;
    bool objective = false;
};
SquadReplyTexts squadHandleReply(const HCCommandNotice& notice);
