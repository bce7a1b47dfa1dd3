#pragma once
// Records and helpers shared inside the transport only.
#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// Lines nobody would see cost no call (levels are constants here).
#define NURL_LOG(level, ...)                                                                                 \
    do {                                                                                                     \
        if (dmsLogWanted(level))                                                                             \
            dmsLog(__FILE__, __LINE__, (level), __VA_ARGS__);                                                \
    } while (0)
#define NURL_FATAL(condition, ...) dmsFatal(__FILE__, __LINE__, -1, (condition), __VA_ARGS__)

// One received packet: a head and the packet bytes right after it.
struct DATA_GRAM {
    NurlSockAddr source;
    uint8_t* contents;
    uint32_t length;    // packet bytes
    uint32_t capacity;  // bytes of the whole record, head included
};

// Most stream packets one endpoint delivers in one poll pass, so that one busy peer can
// neither stall a frame nor starve the other endpoints; the rest follow in the next passes.
constexpr int NurlStreamPacketsPerPass = 128;

// Stream bytes read from the socket but not yet taken as packets: [start, end) of bytes.
// A packet larger than the buffer is assembled in ENDPOINTImpl::current instead.
struct NurlStreamBuffer {
    static constexpr uint32_t Capacity = 32768;
    std::unique_ptr<uint8_t[]> bytes; // made on the first read; kept while the entry is reused
    uint32_t start = 0;
    uint32_t end = 0;
    bool more = false; // whole packets may wait here: deliver them without a readable event
    void clear()
    {
        start = end = 0;
        more = false;
    }
};

// One queued send: the unwritten rest of a packet, copied once into one of the queue's blocks
// and written from there (never copied again).
struct NurlQueuedSend {
    uint8_t* bytes;
    uint32_t size;
    uint32_t sent;
    uint32_t address; // datagram destination of the packet, as Nurl::Packet::m_address
    uint16_t port;
};

// The send queue (nurl_send.cpp). Packets sit side by side in blocks it owns, so that a burst
// queued under a full socket costs no allocation per packet and leaves in one gathered write;
// clear() frees the blocks.
class NurlSendQueue {
public:
    static constexpr uint32_t BlockBytes = 16384; // larger packets get a block of their own
    NurlSendQueue() = default;
    NurlSendQueue(const NurlSendQueue&) = delete;
    NurlSendQueue& operator=(const NurlSendQueue&) = delete;
    ~NurlSendQueue() { clear(); }
    bool empty() const { return m_items.empty(); }
    size_t size() const { return m_items.size(); }
    NurlQueuedSend& operator[](size_t i) { return m_items[i]; }
    // Copies count bytes; throws std::bad_alloc when the heap refuses (nothing queued then).
    void push(const uint8_t* bytes, uint32_t count, uint32_t address, uint16_t port);
    void popFront();
    void clear();
    // The socket refused bytes: nothing more is tried before it reports itself writable.
    bool blocked = false;

private:
    struct Block {
        uint8_t* bytes;
        uint32_t capacity;
        uint32_t used;
        uint32_t packets; // queued packets still in the block
    };
    void release(Block b);
    std::deque<NurlQueuedSend> m_items;
    std::deque<Block> m_blocks; // in queue order; the last takes new packets
    Block m_spare{};            // a drained standard block, kept for the next burst
};

struct ENDPOINTImpl {
    uint64_t localKey = 0;   // send-direction scrambler state
    uint64_t peerKey = 0;    // receive-direction scrambler state
    std::deque<DATA_GRAM*> receiveQueue;
    NurlSendQueue sendQueue;
    NurlStreamBuffer stream;
    DATA_GRAM* current = nullptr;
    uint8_t rxSequence = 0;
    uint8_t txSequence = 0;
    uint16_t offeredVersion = 0;
    uint16_t activeVersion = 0;
    uint32_t pollSlot = 0xFFFFFFFFu;
    int64_t keepAliveIntervalMs = 0;
};

// Module state of nurl.cpp.
struct NurlModule {
    bool initialized = false;
    bool closing = false;
    NurlErrorHandler defaultErrorHandler;
};
NurlModule& nurlModule();

// Endpoint table (nurl_endpoint.cpp).
ENDPOINT* nurlTableEntry(int t);
// Closes every active endpoint (teardown).
void nurlCloseActiveEndpoints();
std::deque<ENDPOINT*>& nurlActiveList();
void nurlBuildEndpointTable(NurlErrorHandler defaultHandler);
ENDPOINT* nurlAllocEndpoint(int mode, int timeoutMs, uint8_t protocol);
void nurlRecycleEndpoint(ENDPOINT* endpoint);
void nurlCloseSocket(ENDPOINT* endpoint);
void nurlSetSocketOptions(ENDPOINT* endpoint);
uint64_t nurlRandomKey();
uint32_t nurlRandom32();

// Poll set and datagram pool (nurl_poll.cpp).
void nurlPollInit();
void nurlPollAdd(ENDPOINT* endpoint);
void nurlPollAddLogged(ENDPOINT* endpoint);
void nurlPollRemove(ENDPOINT* endpoint);
void nurlPollRebuild();
DATA_GRAM* nurlAllocDatagram(uint32_t length);
void nurlFreeDatagram(DATA_GRAM* datagram);
void nurlFreeDatagramPool();
void nurlReceive(ENDPOINT* endpoint, DATA_GRAM* datagram);
// The next whole packet of a stream endpoint's buffered bytes, in a pooled record: 0 and the
// packet, -11 when it is not complete yet, -22 for a wrong token or size.
int nurlTakeStreamPacket(ENDPOINT* endpoint, DATA_GRAM** out);
// Checks one datagram of n bytes (whole: its size on the wire) read from address:port and
// queues it for delivery: 1 queued, 0 dropped, below 0 an error that closes a one-peer
// endpoint. The record is queued or freed.
int nurlAdmitDatagram(ENDPOINT* endpoint, DATA_GRAM* datagram, int64_t n, uint32_t address, uint16_t port,
                      size_t whole);

// Scrambler (nurl_scramble.cpp): bytes from packet byte 3 on, n = packet length - 3.
void nurlScramble(uint64_t* state, uint8_t* bytes, uint32_t n);
void nurlDescramble(uint64_t* state, uint8_t* bytes, uint32_t n);

// Handshake (nurl_handshake.cpp): sends SYN on a new connection.
int nurlSendSyn(ENDPOINT* endpoint);
int nurlSendKeepAlive(ENDPOINT* endpoint);
