#pragma once
// Host information: the named text values a game host sends about itself after login, kept in
// one process-wide map that readers all over the client look keys up in (falling back to their
// own defaults when a key is missing). Main thread only.
//
// Payload, bit-packed most significant bit first at the message's bit offset:
//   pair count (8) | per pair: key length (5), value length (8), key bytes, value bytes
// A key holds at most 25 bytes and a value at most 250; a zero byte ends either early.
#include <map>
#include <string>

struct ACTION_OBJECT;

enum { HOSTINFO_MAX_KEY = 25, HOSTINFO_MAX_VALUE = 250 };

using HostInfoMap = std::map<std::string, std::string>;

// The client's map. Cleared at each login, so one host's values never reach the next.
extern HostInfoMap hostInfoMap;

// Reads one payload at the message's bit offset into the map and stores the offset reached
// back into the message. A key the map already holds keeps its earlier value. Returns the new
// bit offset, or a negative packer code (-22) when the payload is truncated or a length is over
// its limit; then the map and the message's offset are left as they were.
int hostInfoUnpack(HostInfoMap& map, ACTION_OBJECT* message);
void hostInfoClear();
// The value of key, or null when the host didn't send it.
const char* hostInfoFind(const char* key);

// The host settings of the lobby's host description: the same map under its settings name.
extern HostInfoMap& hostSettings;
// Mode 0 reads a payload into hostSettings as hostInfoUnpack does; mode 1 packs the whole map
// in the same layout (pairs past 255, and bytes past a key's 25 or a value's 250, are left
// out). Returns the bit offset after the table (also stored in the message), or negative.
int hostSettingsPack(int mode, ACTION_OBJECT* message);
