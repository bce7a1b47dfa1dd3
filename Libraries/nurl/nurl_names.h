#pragma once
// Other names of transport operations, as the game's message code calls them.
#include "nurl/nurl.h"

// Shuts the transport down: closes every endpoint, the log and the callback table.
inline void nurlShutdown() { nurlClose(); }
// Selects the message class that the following registrations use.
inline int nurlSelectClass(int x, const char* name) { return nurlSetCallbackClass(x, name); }
// A raw field of 1..32 bits.
inline int32_t nurlPackBits(uint8_t* buffer, int32_t offset, uint32_t value, int bits)
{
    return nurlPackUInt32(1, buffer, offset, &value, bits);
}
inline int32_t nurlUnpackBits(uint8_t* buffer, int32_t offset, uint32_t* value, int bits)
{
    return nurlPackUInt32(0, buffer, offset, value, bits);
}
inline int32_t nurlPackFloat(int mode, uint8_t* buffer, int32_t offset, float* value)
{
    return nurlPackFloat32(mode, buffer, offset, value);
}
// A time in seconds relative to now, in the given bits.
inline int32_t nurlPackRelativeTime(int mode, uint8_t* buffer, int32_t offset, uint32_t* seconds, int bits)
{
    return nurlPackClockTime(mode, buffer, offset, seconds, bits);
}
// A millisecond instant as 20 ms ticks from now on the action object's stream.
inline int32_t nurlPackVarTime(uint64_t instantMs, ACTION_OBJECT* a, int bits) { return nurlPackTimeMs(a, instantMs, bits); }
inline int32_t nurlUnpackVarTime(uint64_t* instantMs, ACTION_OBJECT* a, int bits) { return nurlUnpackTimeMs(a, instantMs, bits); }
