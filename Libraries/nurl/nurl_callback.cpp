/*
 * Keeps the table of message callbacks, indexed directly by the pair (x, y), and runs a record's
 * receiver over a received payload. Application and transport registrations pass different class
 * checks, then share one step that creates a record or fills in its missing half. The class is
 * selected first and its name remembered in g_request, from which the registrations that follow
 * pick it up. A received packet gets an ACTION_OBJECT built from its endpoint and record, and the
 * receiver's result goes back to the caller. Records live until nurlFreeCallbacks, so no pointer
 * to one may be used after it.
 */
#include "nurl/nurl_callback.h"

#include "nurl/nurl_local.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

NURL_CALLBACK* g_table[256 * 256];
NurlCallbackRequest g_request;

// The object a receiver sees as user data when nothing was ever given.
struct DefaultUserData {
    int unused = 0;
} g_defaultUserData;

} // namespace

int nurlEmptyPacker(ACTION_OBJECT* a) { return a->bitOffset; }

NURL_CALLBACK* nurlFindCallback(uint8_t x, uint8_t y) { return g_table[x * 256 + y]; }

NURL_CALLBACK* nurlRegisterCallback(const NurlCallbackRequest& r)
{
    // Both parts are bytes, so the index stays within 0..65535: x 15 with y 2 gives slot 3842.
    NURL_CALLBACK*& slot = g_table[r.x * 256 + r.y];
    if (!slot) {
        slot = new NURL_CALLBACK();
        slot->sendPacker = r.sendPacker;
        slot->receiver = r.receiver;
        slot->x = r.x;
        slot->y = r.y;
        slot->xName = r.xName;
        slot->yName = r.yName;
        return slot;
    }
    // Only a half that is present on both sides is a conflict, so one module may register the
    // packer and another the receiver. The names of the first registration stay; later ones are
    // dropped.
    if ((r.receiver && slot->receiver) || (r.sendPacker && slot->sendPacker)) {
        nurlSetLastError(NURL_EINVAL);
        dmsFatal(__FILE__, __LINE__, -1, "callback in use", "Attempt to re-allocate callback x:%u y:%u", unsigned(r.x),
                 unsigned(r.y));
    }
    if (r.sendPacker)
        slot->sendPacker = r.sendPacker;
    if (r.receiver)
        slot->receiver = r.receiver;
    return slot;
}

NURL_CALLBACK* nurlRegisterAppCallback(const NurlCallbackRequest& r)
{
    if (r.x <= Nurl::LastSystemClass) {
        nurlSetLastError(NURL_EINVAL);
        NURL_LOG(DMS_ASSERT, "Invalid Parameter for callback x:%u y:%u", unsigned(r.x), unsigned(r.y));
        return nullptr;
    }
    return nurlRegisterCallback(r);
}

NURL_CALLBACK* nurlRegisterSystemCallback(const NurlCallbackRequest& r)
{
    if (r.x > Nurl::LastSystemClass)
        NURL_FATAL("x > 14", "cb:%u,%u: Invalid system callback", unsigned(r.x), unsigned(r.y));
    if (!r.sendPacker && !r.receiver)
        NURL_FATAL("no functions", "cb:%u,%u: Invalid send/recv parameters for system callback", unsigned(r.x),
                   unsigned(r.y));
    return nurlRegisterCallback(r);
}

int nurlSetCallbackClass(int x, const char* xName)
{
    g_request = NurlCallbackRequest{};
    g_request.x = uint8_t(x);
    g_request.xName = xName ? xName : "";
    return x;
}

NURL_CALLBACK* nurlMakeCallback(int x, int y, const char* yName, NurlCallbackFn sendPacker, NurlCallbackFn receiver)
{
    NurlCallbackRequest request;
    request.x = uint8_t(x);
    // The class name is carried over only while x matches the last selected class; otherwise the
    // record gets an empty name and registration still goes ahead.
    request.xName = request.x == g_request.x ? g_request.xName : std::string();
    request.y = uint8_t(y);
    request.yName = yName ? yName : "";
    request.sendPacker = std::move(sendPacker);
    request.receiver = std::move(receiver);
    try {
        // A null result becomes an exception too, so a refused class and a failure inside
        // registration reach the caller as the same runtime_error text.
        NURL_CALLBACK* callback = nurlRegisterAppCallback(request);
        if (!callback)
            throw std::logic_error("callback allocation failed");
        return callback;
    } catch (const std::exception& e) {
        char text[201];
        snprintf(text, sizeof text, "Unable to register %u/%u: %s", unsigned(request.x), unsigned(request.y), e.what());
        throw std::runtime_error(text);
    }
}

int nurlRunCallback(ENDPOINT* endpoint, NURL_CALLBACK* callback, uint8_t* payload, int32_t size)
{
    if (!callback->receiver)
        return 0;
    // The default is stored in the record, not just lent to this call, so records without user
    // data share this one object from their first run on.
    if (!callback->userData)
        callback->userData = &g_defaultUserData;
    ACTION_OBJECT a{};
    a.t = endpoint ? endpoint->index : -1;
    a.callback = callback;
    a.userData = callback->userData;
    a.buffer = payload;
    a.bitOffset = 0;
    a.size = size;
    a.peerAddress = endpoint ? endpoint->peerAddress.address : 0;
    a.peerPort = endpoint ? endpoint->peerAddress.port : 0;
    a.endpoint = endpoint;
    a.owner = endpoint ? endpoint->owner : nullptr;
    // A copy, so that the receiver may replace its own record's functions.
    NurlCallbackFn receiver = callback->receiver;
    int result;
    {
        // The bound covers just the receiver call. The byte count is widened before the
        // multiplication, as 300000000 bytes are 2400000000 bits, too many for an int32; a
        // negative size bounds zero bits.
        NurlBitRegion bound(payload, 8 * int64_t(size < 0 ? 0 : size));
        result = receiver(&a);
    }
    // The record is read again after the receiver has returned, so a receiver must not free the
    // callback table. The exempted -126 goes unlogged but is still returned.
    if (result < 0 && !(result == -NURL_ENOTCONN && callback->x == Nurl::Module::CallbackX))
        NURL_LOG(DMS_ASSERT, "t:%d callback x:%d(%s) y:%d(%s) err:%d size:%d", a.t, callback->x,
                 callback->xName.c_str(), callback->y, callback->yName.c_str(), -result, size);
    return result;
}

int nurlReceiveCallback(NURL_CALLBACK* callback, ENDPOINT* endpoint, uint8_t* payload, int32_t size)
{
    if (!callback->receiver) {
        NURL_LOG(DMS_ASSERT, "t:%d x:%d(%s) y:%d(%s) null action", endpoint ? endpoint->index : -1, callback->x,
                 callback->xName.c_str(), callback->y, callback->yName.c_str());
        return 0;
    }
    return nurlRunCallback(endpoint, callback, payload, size);
}

void nurlFreeCallbacks()
{
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            NURL_CALLBACK*& slot = g_table[x * 256 + y];
            if (!slot)
                continue;
            NURL_LOG(DMS_INFO, "freeing callback x:%d(%s) y:%d(%s)", x, slot->xName.c_str(), y, slot->yName.c_str());
            // Clearing the slot afterwards makes nurlFindCallback give null and lets the pair be
            // registered afresh.
            delete slot;
            slot = nullptr;
        }
    }
}
