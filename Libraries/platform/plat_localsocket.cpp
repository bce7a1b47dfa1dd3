/*
 * Answers two ownership questions from what the kernel records, comparing with the effective user
 * id.
 */
#include "platform/plat_localsocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

bool platLocalPeerIsOwnUser(intptr_t descriptor)
{
    struct ucred peer = {};
    socklen_t length = sizeof peer;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return false;
    return peer.uid == geteuid();
}

bool platFolderIsPrivate(const char* path)
{
    struct stat st = {};
    // lstat describes a symbolic link itself, so a link to a folder fails S_ISDIR.
    if (!path || lstat(path, &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}
