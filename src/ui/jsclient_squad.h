#pragma once
// The player's squad as the interface scripts see it ("squad", its members as "chatwho"
// entries), the squad setting sender behind its writable members, and the seam through which
// the client object's squad, instance, message-of-the-day and nomination messages go out.
// Main thread only.
#include "net/chatrec.h"
#include "trel/js.h"
#include "ui/jsclient.h"

#include <cstdint>
#include <vector>

class ClientSquad;

// Join age of a squad member: joinedtf 0 unknown (no join time), 1 under a day, 2 days (joined
// 1 to 89), 3 months of 30 days (joined) from 90 days on.
struct WhoJoinAge {
    int32_t joinedtf = 0;
    int32_t joined = 0;
};
WhoJoinAge whoJoinAge(uint32_t joinTime, uint32_t now);

// Member order of the squad pages: online before offline, then the higher squad rank first.
bool squadMemberOrder(const Chat::Who& a, const Chat::Who& b);

// Command 14 with the setting number and its value, leader 0 and no squad name, on connection
// t: the send's result (negative for a refused one).
int squadSendSetting(SquadRequest* request, int t, uint32_t setting, uint32_t value);

// The messages go to the hook while one is set (tests): connection, class, method and the
// record's packed bits; its answer stands for the transport's.
using jsClientSendHook = int (*)(int t, uint8_t cls, uint8_t method, const std::vector<uint8_t>& bytes, int32_t bits);
void jsClientSetSendHook(jsClientSendHook hook);
// The senders the client object's natives use (results as the transport's senders give them).
int jsClientSendSquad(SquadRequest* request, int t, uint32_t type, uint64_t value, const char* text);
bool jsClientSendInstance(uint16_t category, uint16_t type, uint64_t owner, uint64_t id, int t);
int jsClientSendEditString(int t, const EditString& record);
int jsClientSendSquadMessage(int t, const SquadMsg& message);

// One member of the squad: fixed members by what the entry carries; "mission" is fetched on
// its first read (a mission detail lookup and a wait of up to 5 s) and kept.
class jsChatWho : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsChatWho(const Chat::Who& who);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;

private:
    uint32_t missionId_ = 0;
    jsHeld mission_;
};

// Reads the live squad record of the game-server client; the member array is one held array
// that both member properties refill.
class jsSquad : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    explicit jsSquad(ClientSquad* squad);
    ~jsSquad() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    ClientSquad* Record() const { return squad_; }

private:
    ClientSquad* squad_;
    Trel::js::Array* members_ = nullptr;
};
