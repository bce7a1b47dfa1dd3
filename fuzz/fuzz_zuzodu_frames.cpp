// The control stream cut into frames: the input arrives in chunks whose sizes the input itself
// chooses (first byte), through a real socket, and every frame delivered fits the limit.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include "zuzodu/src/zuzodu/zuzodu_connection.h"

#include <QCoreApplication>
#include <QSslSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_zuzodu_frames";
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does.
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    if (size < 1 || size > (1u << 16))
        return 0;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    auto* socket = new QSslSocket;
    // Once adopted, pair[0] is the socket's to close, so only this failure path closes it by hand;
    // the normal end closes just pair[1].
    if (!socket->setSocketDescriptor(pair[0])) {
        delete socket;
        close(pair[0]);
        close(pair[1]);
        return 0;
    }
    auto connection = std::make_unique<zuzodu::Connection>(nullptr, socket, false);
    size_t delivered = 0;
    bool closed = false;
    QObject::connect(connection.get(), &zuzodu::Connection::message, [&](unsigned, const QByteArray& payload) {
        fuzzCheck(uint32_t(payload.size()) <= zuzodu::Connection::kMaxPayload);
        delivered += size_t(payload.size()) + zuzodu::Connection::kHeader;
    });
    QObject::connect(connection.get(), &zuzodu::Connection::connectionClosed,
                     [&](QAbstractSocket::SocketError, const QString&) { closed = true; });
    // Chunks run from 1 to 16 bytes: a first byte of 37 gives 37 % 16 + 1 = 6.
    const size_t chunk = size_t(data[0] % 16) + 1;
    for (size_t at = 1; at < size && !closed; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        if (write(pair[1], data + at, n) != ssize_t(n))
            break;
        // No event loop runs here, so this wait, 100 ms at most, is what lets the socket take in a
        // chunk before the next is written.
        socket->waitForReadyRead(100);
    }
    fuzzCheck(delivered <= size - 1);
    // The lambdas hold delivered and closed by reference, and both would die before connection at
    // the end of the scope, so it goes first.
    connection.reset();
    close(pair[1]);
    return 0;
}
