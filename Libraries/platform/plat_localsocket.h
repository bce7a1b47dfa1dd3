#pragma once
// Local (same machine) sockets: who is at the other end, and whether a folder is the user's
// alone. Both answer false when the question cannot be answered.
#include <cstdint>

// The peer of a connected local socket runs as this process's user.
bool platLocalPeerIsOwnUser(intptr_t descriptor);
// The folder exists, belongs to this process's user and grants nothing to group or others.
bool platFolderIsPrivate(const char* path);
