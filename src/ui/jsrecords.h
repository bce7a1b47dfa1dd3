#pragma once
// The record objects the script object "client" hands to the interface scripts: small script
// objects made from a copy of one game-server client record (missions, personas, brigades,
// ranks, results ...), or reading the live record by id. Each belongs to the script engine
// from the start (reference count 0); fixed members are defined by the constructor, table
// members are computed on each read. Main thread only.
#include "net/lobbyrec.h"
#include "net/missionrec.h"
#include "net/chatrec.h"
#include "net/lobbynotice.h"
#include "net/mstatus.h"
#include "trel/js.h"

#include <cstdint>
#include <optional>

struct VehicleType;

// Texts and fixed members shared by the record objects.
namespace jsRecord {
// "none", "army", "airforce", "navy"; null above 3.
const char* BranchWord(uint32_t branch);
// 0 "available", 1 "onleave", 2 "banned", 3 "delayed", 4 "noswap", 5 "arenalock", 7 "inactive",
// 8 "full", above 8 "inactive" (6 has no word: "inactive" too).
const char* AvailabilityWord(uint32_t code);
JS::Value Text(const char16_t* text);
JS::Value Text8(const char* utf8);
// The decoded text of a packed callsign.
JS::Value Callsign(uint64_t name);
// A packed callsign as a signed 31-bit script integer (bits 0 to 30, bit 30 the sign).
int32_t HandleInteger(uint64_t name);
// Read-only permanent members; a null object defines nothing.
void Fix(Trel::js::Object& o, const char* name, JS::HandleValue v);
void FixInt(Trel::js::Object& o, const char* name, int32_t v);
void FixBool(Trel::js::Object& o, const char* name, bool v);
void FixText8(Trel::js::Object& o, const char* name, const char* utf8);
void FixObject(Trel::js::Object& o, const char* name, Trel::js::Object* child);
// A new strat object (null without one) or vehicle type object (null without a type).
Trel::js::Object* NewStrat(const NurlTaggedId& id);
Trel::js::Object* NewStrat(uint64_t packed);
Trel::js::Object* NewVehtype(const VehicleTypeBytes& spec);
uint64_t StratKey(const NurlTaggedId& id);
// An array a native keeps for its life (a reference and a root), and its release.
Trel::js::Array* NewHeldArray();
void DropHeldArray(Trel::js::Array*& array);
// Keeps an object's script object alive while its constructor makes members (a stack root:
// constructors nest, last in first out).
struct BuildRoot {
    explicit BuildRoot(Trel::js::Object& o)
    {
        if (JSContext* cx = Trel::js::Context())
            root.emplace(cx, o.ScriptObject());
    }
    BuildRoot(const BuildRoot&) = delete;
    BuildRoot& operator=(const BuildRoot&) = delete;
    std::optional<JS::Rooted<JSObject*>> root;
};
} // namespace jsRecord

class jsCountry : public Trel::js::Object {
public:
    static const JSClass kClass;
    explicit jsCountry(int index);
};

class jsRank : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsRank(int country, int branch, int level);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    int RealLevel() const { return level_; }

private:
    int country_, branch_, level_;
};

class jsHCUnit : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsHCUnit(uint32_t unitId);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;

private:
    uint32_t unit_;
};

class jsBrigade : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    explicit jsBrigade(const BrigadeSummary& summary);
    explicit jsBrigade(const BrigadeDetail& detail);
    explicit jsBrigade(uint32_t unitId);
    ~jsBrigade() override;
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    // Takes a copy of the detail and refills the officer arrays.
    void SetDetail(const BrigadeDetail& detail);
    // The officer arrays from the copy: at most 12 names and ranks.
    void FillOfficers();
    const BrigadeDetail& Record() const { return detail_; }
    static jsBrigade* FromValue(JS::HandleValue v);

private:
    void defineFixed();
    BrigadeDetail detail_;
    Trel::js::Array* names_ = nullptr;
    Trel::js::Array* ranks_ = nullptr;
};

class jsMission : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsMission(const MissionDetail& detail);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    MissionDetail& Record() { return detail_; }
    // The state and game-clock time of the last status update it followed.
    uint32_t updateState = 0, updateTime = 0;
    // Every read of the client's mission list makes one per mission and a collection frees the
    // last read's: their blocks are kept for the next read.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

private:
    MissionDetail detail_;
};

class jsPersonaSummary : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsPersonaSummary(const PersonaSummary& summary);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    const PersonaSummary& Record() const { return summary_; }
    static jsPersonaSummary* FromValue(JS::HandleValue v);

private:
    PersonaSummary summary_;
    uint32_t copiedAt_; // game clock, milliseconds
};

class jsChatChannel : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsChatChannel(int slot);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    int Slot() const { return slot_; }
    // The slot's transmit flag, as the chat line's channel mask reads it.
    static bool Transmits(int slot);

private:
    int slot_;
};

class jsWeaponCounter : public Trel::js::Object {
public:
    static const JSClass kClass;
    jsWeaponCounter(const ClientWeaponList::Counter& counter, int index, int minimumRank);
    jsWeaponCounter(int capacity, int current, int index, int minimumRank, int status);
};

class jsMissionRoomEntry : public Trel::js::Object {
public:
    static const JSClass kClass;
    jsMissionRoomEntry(const MissionRoomList::Entry& entry, int country, int branch);
    const MissionRoomList::Entry& Record() const { return entry_; }
    static jsMissionRoomEntry* FromValue(JS::HandleValue v);

private:
    MissionRoomList::Entry entry_;
};

class jsMissionMember : public Trel::js::Object {
public:
    static const JSClass kClass;
    jsMissionMember(const MissionMember& member, int country, int branch);
};

struct ScenarioPlayer;
class jsScenarioPlayer : public Trel::js::Object {
public:
    static const JSClass kClass;
    // team: the local player's team, for "friendly".
    jsScenarioPlayer(const ScenarioPlayer& player, int team);
};

class jsWeaponSerial : public Trel::js::Object {
public:
    static const JSClass kClass;
    explicit jsWeaponSerial(const NurlObjectId& record);
    const NurlObjectId& Record() const { return record_; }

private:
    NurlObjectId record_;
};

class jsMissionResults : public Trel::js::Object {
public:
    static const JSClass kClass;
    // country, branch: the selected persona's, for the next rank.
    jsMissionResults(const MissionResults& results, int country, int branch, bool killedByAI);
    ~jsMissionResults() override;

private:
    // typehit, numhit, numkilled, enemyunits, enemycallsigns: kept as long as the object.
    Trel::js::Array* arrays_[5] = {};
};

class jsMotd : public Trel::js::Object {
public:
    static const JSClass kClass;
    explicit jsMotd(const Motd& motd);
};

class jsActiveMission : public Trel::js::Object {
public:
    static const JSClass kClass;
    explicit jsActiveMission(const ActiveMission& mission);
};

class jsSquadInvite : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsSquadInvite(uint32_t time, const std::string& squadName, uint64_t inviter);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    uint32_t Time() const { return time_; }

private:
    uint32_t time_;
};

class jsPoll : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    explicit jsPoll(const OpinionPoll& poll);
    ~jsPoll() override;
    bool HasContent() const { return !poll_.question.empty() && poll_.answerCount != 0; }
    bool Open() const { return open_; }
    const OpinionPoll& Record() const { return poll_; }

private:
    OpinionPoll poll_;
    bool open_ = true;
    Trel::js::Array* options_ = nullptr;
};

class jsBrigadeControlNotice : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    static const Trel::js::FunctionSpec kFunctions[];
    jsBrigadeControlNotice(const HCCommandNotice& notice, int index);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    // By the veto mode and the player's command posts.
    bool Vetoable() const;
    // Seconds left of the window (negative once it passed).
    int64_t Expires() const;
    const HCCommandNotice& Record() const { return notice_; }

private:
    HCCommandNotice notice_;
};

class jsMissionInvite : public Trel::js::Object {
public:
    static const JSClass kClass;
    explicit jsMissionInvite(const MissionInvite& invite);
};

class jsRecruiter : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    explicit jsRecruiter(const Recruiter& recruiter);
    const Recruiter& Record() const { return record_; }

private:
    Recruiter record_;
};

// Refers to an instance key (the client's own, or one listing part); holds the result of the
// last instance request.
class jsInstance : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsInstance(const Instance::Key& key, uint32_t result, uint64_t player);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    void SetKey(const Instance::Key& key) { key_ = key; }
    void SetResult(uint32_t result) { result_ = result; }
    uint32_t Result() const { return result_; }

private:
    Instance::Key key_;
    uint32_t result_;
    uint64_t player_;
};

// A copy of one instance status: the list it came from is replaced when the next arrives.
class jsInstanceState : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsInstanceState(const Instance::ClientStatus& status, uint64_t player);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;

private:
    Instance::ClientStatus status_;
    uint64_t player_;
};

namespace vy7 {
class Client;
}

class jsClientState : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    explicit jsClientState(vy7::Client* client);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    vy7::Client* client;
};

class jsCaptureState : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    explicit jsCaptureState(vy7::Client* client);
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    vy7::Client* client;
};

// A native of class T behind a script value, or null.
template <class T>
T* jsRecordObjectCast(JS::HandleValue v)
{
    if (!v.isObject())
        return nullptr;
    return dynamic_cast<T*>(Trel::js::Object::FromScriptObject(&v.toObject()));
}
