#pragma once
// Records and helpers shared inside the transport only.
#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <cstdint>
#include <deque>
#include <vector>

#define NURL_LOG(level, ...) dmsLog(__FILE__, __LINE__, (level), __VA_ARGS__)
#define NURL_FATAL(condition, ...) dmsFatal(__FILE__, __LINE__, -1, (condition), __VA_ARGS__)

// One received packet: a head and the packet bytes right after it.
struct DATA_GRAM {
    NurlSockAddr source;
    uint8_t* contents;
    uint32_t length;    // packet bytes
    uint32_t capacity;  // bytes of the whole record, head included
};

struct ENDPOINTImpl {
    uint64_t localKey = 0;   // send-direction scrambler state
    uint64_t peerKey = 0;    // receive-direction scrambler state
    std::deque<DATA_GRAM*> receiveQueue;
    std::deque<Nurl::Packet*> sendQueue;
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

// Scrambler (nurl_scramble.cpp): bytes from packet byte 3 on, n = packet length - 3.
void nurlScramble(uint64_t* state, uint8_t* bytes, uint32_t n);
void nurlDescramble(uint64_t* state, uint8_t* bytes, uint32_t n);

// Handshake (nurl_handshake.cpp): sends SYN on a new connection.
int nurlSendSyn(ENDPOINT* endpoint);
int nurlSendKeepAlive(ENDPOINT* endpoint);
