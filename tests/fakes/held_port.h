#pragma once
// A TCP port of 127.0.0.1 that the kernel chose, held bound but never listening for the
// object's life: connecting to it is refused, and the kernel gives it to no one else meanwhile
// (a port probed and let go at once could be another program's by the time it is used). It is
// bound with address reuse, so a server of ours may still listen on it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

class HeldPort {
public:
    HeldPort() : fd_(socket(AF_INET, SOCK_STREAM, 0))
    {
        const int on = 1;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd_ >= 0 && setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            bind(fd_, reinterpret_cast<sockaddr*>(&a), n) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
    }
    ~HeldPort()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    uint16_t port = 0; // 0 when no port could be had

private:
    int fd_;
};
