#pragma once
// Shared steps of the message receivers and installers of the game-server client. Main thread
// only.
#include "net/vy7client.h"
#include "nurl/dms.h"
#include "nurl/nurl.h"

#include <exception>
#include <functional>

// Runs one class's registrations; a failed registration ends the program, as a client that
// cannot speak the protocol is of no use.
inline int netInstall(const std::function<void()>& registrations)
{
    try {
        registrations();
    } catch (const std::exception& e) {
        dmsFatal(__FILE__, __LINE__, -1, "network error", "callback allocation failed: %s", e.what());
    }
    nurlSetLastError(0);
    return 0;
}

// Unpacks record from the payload and, when every field read, hands it to the client of the
// connection (dropped without one). A record that fails to read is refused with -22 and
// reaches no one.
template <typename R, typename Deliver>
int netReceive(ACTION_OBJECT* a, R& record, Deliver deliver)
{
    if (a->bitOffset < 0 || record.pack(0, a) < 0)
        return a->bitOffset = -NURL_EINVAL;
    if (vy7::Client* client = vy7::Client::FromNurlIndex(a->t))
        deliver(*client, record);
    return a->bitOffset;
}

// Packs the record a send carries in its user data; -22 without one.
template <typename R>
int netPackUserData(ACTION_OBJECT* a)
{
    auto* record = static_cast<R*>(a->userData);
    if (!record) {
        dmsLog(__FILE__, __LINE__, DMS_ASSERT, "passed in a null object!");
        return a->bitOffset = -NURL_EINVAL;
    }
    return record->pack(1, a);
}

// nurlSend of a registered method; -22 while its class is not installed.
inline int netSend(int t, NURL_CALLBACK* handle, void* record)
{
    if (!handle)
        return -NURL_EINVAL;
    return nurlSend(t, handle, record, NURL_ROUTE_SOCKET);
}
