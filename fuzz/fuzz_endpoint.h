#pragma once
// For targets that run receivers on a connection: an open stream endpoint held in memory, with
// no socket, owned by the given object. Made again when a receiver closed the one before, so no
// input sees another's closed connection and no port is ever bound.
#include "nurl/nurl.h"
#include "nurl/nurl_local.h"

#include <cstdint>

inline ENDPOINT* fuzzEndpoint(void* owner)
{
    static ENDPOINT* e = nullptr;
    static uint32_t generation = 0;
    if (e && e->inUse && e->generation == generation && !e->closed && e->state == NURL_STATE_OPEN)
        return e;
    if (e && e->inUse && e->generation == generation)
        nurlCloseEndpoint(e);
    nurlReapDeadEndpoints();
    e = nurlAllocEndpoint(NURL_STATE_OPEN, 30000, PROTOCOL_TCP);
    if (!e)
        return nullptr;
    generation = e->generation;
    e->peerAddress = e->destinationAddress = NurlSockAddr{2, 40000, 0x7F000001};
    e->localAddress = NurlSockAddr{2, 30000, 0x7F000001};
    nurlSetEndpointOwner(e->index, owner);
    return e;
}
