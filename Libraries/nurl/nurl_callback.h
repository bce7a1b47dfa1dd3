#pragma once
// Callback table: one record per pair (x, y) naming a message's send packer and receiver,
// and the ACTION_OBJECT both are called with. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

struct ENDPOINT;
struct NURL_CALLBACK;

// Handed to every send packer and receiver. On receive: buffer is the payload (packet byte 8)
// and size its byte count; on send: buffer is the payload being built and size -1.
struct ACTION_OBJECT {
    int32_t t;               // endpoint index
    NURL_CALLBACK* callback;
    void* userData;
    uint8_t* buffer;
    int32_t bitOffset;       // 0 on entry; the function advances it
    int32_t size;
    uint32_t peerAddress;    // host order; 0 on send
    uint16_t peerPort;
    ENDPOINT* endpoint;
    void* owner;             // the endpoint's owner object on receive, null on send
};

// Returns the bit offset reached (>= 0) or a negative error. Empty means absent.
using NurlCallbackFn = std::function<int(ACTION_OBJECT*)>;

struct NURL_CALLBACK {
    void* userData = nullptr;
    NurlCallbackFn sendPacker;
    NurlCallbackFn receiver;
    uint8_t x = 0;
    uint8_t y = 0;
    std::string xName;
    std::string yName;
};

struct NurlCallbackRequest {
    NurlCallbackFn sendPacker;
    NurlCallbackFn receiver;
    uint8_t x = 0;
    uint8_t y = 0;
    std::string xName;
    std::string yName;
};

// Selects the class x (15..255) for the following nurlMakeCallback calls; returns x.
int nurlSetCallbackClass(int x, const char* xName);
// Registers (x, y) of the selected class with either function (or both); the other half may
// come in a later call. Throws std::runtime_error "Unable to register %u/%u: %s" when the
// registration fails (for example x <= 14: "callback allocation failed"). Registering a half
// that is already there stops the program ("Attempt to re-allocate callback x:%u y:%u").
NURL_CALLBACK* nurlMakeCallback(int x, int y, const char* yName, NurlCallbackFn sendPacker, NurlCallbackFn receiver);
// Application registration: null (socket error 22, level-1 line) for x <= 14.
NURL_CALLBACK* nurlRegisterAppCallback(const NurlCallbackRequest& request);
// Transport registration of its own classes (x <= 14, at least one function); else fatal.
NURL_CALLBACK* nurlRegisterSystemCallback(const NurlCallbackRequest& request);
// The step under both: fills an empty slot or the missing half of an occupied one.
NURL_CALLBACK* nurlRegisterCallback(const NurlCallbackRequest& request);
// The record of (x, y), or null.
NURL_CALLBACK* nurlFindCallback(uint8_t x, uint8_t y);

// Runs the receiver of a received packet (payload and its byte count). An empty receiver is
// logged and gives 0.
int nurlReceiveCallback(NURL_CALLBACK* callback, ENDPOINT* endpoint, uint8_t* payload, int32_t size);
// Builds the receive ACTION_OBJECT and runs the receiver; the payload bounds every unpacker
// called on it. Negative results are logged (except -126 of class 0).
int nurlRunCallback(ENDPOINT* endpoint, NURL_CALLBACK* callback, uint8_t* payload, int32_t size);
// Frees every record (transport shutdown).
void nurlFreeCallbacks();
// Send packer of messages without payload.
int nurlEmptyPacker(ACTION_OBJECT* a);
