#pragma once
// The mission status record (a delta of six variable groups) and the instance records of the
// map host. serialize(mode, a): mode 1 packs, 0 unpacks at a->bitOffset, advancing it and
// returning it (negative once a field fails). Main thread only.
#include "nurl/nurl.h"
#include "nurl/nurl_record.h"

#include <cstdint>
#include <vector>

namespace MORV {

// One variable of a group: its value in the form of its kind and when it last changed.
struct Var {
    enum Kind : uint8_t { U16, U32, I32, U64, Bool, Time, Location, Position };
    Kind kind;
    uint64_t u = 0;          // u16, u32, u64, bool, time (nurlClock64 milliseconds)
    int32_t i = 0;           // i32
    uint16_t loc[4] = {};    // location: x, y, id, 0
    double pos[3] = {};      // position
    uint64_t modified;
    explicit Var(Kind k) : kind(k), modified(nurlClock64) {}
    void touch() { modified = nurlClock64; }
};

// A group of 2..5 variables sent as a change mask and the changed values. Its read side is
// the transport's optional sub-record: byte-aligned mask, 0 meaning nothing.
class VarGroup : public NurlSubRecord {
public:
    explicit VarGroup(std::initializer_list<Var::Kind> kinds);
    // Writes the variables changed at or after since; false (nothing written) when none.
    bool write(ACTION_OBJECT* a, uint64_t since);
    bool read(ACTION_OBJECT* a);
    // Marks variable i changed now (and the group).
    void touch(size_t i);

    int presenceBits() const override { return int(vars.size()); }
    void readBody(ACTION_OBJECT* a, int mode, uint32_t mask) override;

    uint64_t lastModified = 0;
    std::vector<Var> vars;

private:
    void writeChanged(ACTION_OBJECT* a, uint64_t since, uint32_t* mask);
};

// A value of a variable kind on the wire.
int32_t varPack(int mode, ACTION_OBJECT* a, Var& v);

} // namespace MORV

namespace Chat {

struct MissionStatus {
    MORV::VarGroup header{MORV::Var::U32, MORV::Var::U16, MORV::Var::U64, MORV::Var::Time};
    MORV::VarGroup status{MORV::Var::Bool, MORV::Var::Bool, MORV::Var::Bool, MORV::Var::Bool};
    MORV::VarGroup origin{MORV::Var::Location, MORV::Var::Location, MORV::Var::Bool};
    MORV::VarGroup target{MORV::Var::Location, MORV::Var::Location, MORV::Var::Bool};
    MORV::VarGroup lead{MORV::Var::U64, MORV::Var::U64};
    MORV::VarGroup fru{MORV::Var::I32, MORV::Var::Bool, MORV::Var::Time, MORV::Var::Position, MORV::Var::U64};

    MORV::VarGroup* groups[6] = {&header, &status, &origin, &target, &lead, &fru};
    // The groups changed at or after since, behind a flags byte; false when none changed.
    bool write(ACTION_OBJECT* a, uint64_t since);
    // Applies one delta: only the values sent change. False for an empty delta or a failure.
    bool read(ACTION_OBJECT* a);
};

} // namespace Chat

namespace Instance {

// category 12 | [type 12 | owner 64 | id 48] when category > 1
struct Key {
    uint64_t id = 0;
    uint64_t owner = 0;
    uint16_t category = 0;
    uint16_t type = 0;
    int32_t serialize(int mode, ACTION_OBJECT* a);
    bool operator==(const Key&) const = default;
};
extern const Key keyCategory0;
extern const Key keyCategory1;

// key | four 12-bit values | first and second time (24-bit clock times) | 11 bits | 13 bits
class BasicStatus {
public:
    BasicStatus();
    virtual ~BasicStatus() = default;
    virtual int32_t serialize(int mode, ACTION_OBJECT* a);
    Key key;
    uint32_t firstTime;
    uint16_t value11 = 0, value13 = 0;
    uint16_t values12[4] = {};
    uint32_t secondTime = 0;
};

// BasicStatus | value 16
class ClientStatus : public BasicStatus {
public:
    int32_t serialize(int mode, ACTION_OBJECT* a) override;
    uint16_t value = 0;
};

// The number of the last listing request sent; 0 before the first.
extern uint32_t listRequestCounter;

// status 6 bytes (LE32 status, 2 spare) | requestID 32 | [count 10 | statuses] when status is 1
class Listing {
public:
    virtual ~Listing() = default;
    // True when the listing answers an older request than the last one sent, and also for a
    // request id past the counter: no request of ours can have produced it.
    virtual bool isStale() const;
    std::vector<ClientStatus> statuses;
    uint32_t requestID = 0;
    uint32_t status = 0;
    int32_t serializeBody(int mode, ACTION_OBJECT* a);
};

// A listing that is never stale while in scope.
class ClientListing : public Listing {
public:
    bool isStale() const override;
};

// value 32 | key
struct KeyedRequest {
    uint32_t value = 0;
    Key key;
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

// result 8 | key
struct KeyedReply {
    uint32_t result = 0;
    Key key = keyCategory0;
    KeyedReply() = default;
    explicit KeyedReply(ACTION_OBJECT* a) { serialize(0, a); }
    int32_t serialize(int mode, ACTION_OBJECT* a);
};

} // namespace Instance
