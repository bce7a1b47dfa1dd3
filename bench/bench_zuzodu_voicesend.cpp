// Voice packets out: 10,000 packets of 40 to 219 bytes through ServerLink::sendVoicePacket
// (the datagram lock, OCB2 encryption, the datagram write) against 10,000 plain writes of the
// same sizes on a bare UDP socket, to the same local receiver, in one run. Goal: within 2x.
// bench-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QCoreApplication>
#include <QHostAddress>
#include <QSslSocket>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "zuzodu/src/zuzodu/zuzodu_cipher.h"
#include "zuzodu/src/zuzodu/zuzodu_connection.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"

using namespace zuzodu;

namespace {

constexpr int kPackets = 10000;

int sizeOf(int i) { return 40 + (i * 37) % 180; }

struct Sink {
    QUdpSocket socket;
    Sink() { socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    // Drains what arrived, so the receiver's buffer never drops a writer into a slow path.
    void drain()
    {
        char buffer[4096];
        while (socket.hasPendingDatagrams())
            socket.readDatagram(buffer, sizeof buffer);
    }
};

void BM_SendVoicePacket(benchmark::State& state)
{
    Sink sink;
    ServerLink link;
    auto connection = std::make_shared<Connection>(nullptr, new QSslSocket, false);
    connection->cipher().setKey(std::string(16, '\x21'), std::string(16, '\x01'), std::string(16, '\x02'));
    auto* udp = new QUdpSocket;
    udp->bind(QHostAddress(QHostAddress::LocalHost), 0);
    link.attachConnection(connection, QHostAddress::LocalHost, sink.socket.localPort(), udp);
    std::vector<char> packet(256, '\x80');
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            link.sendVoicePacket(packet.data(), sizeOf(i));
            if ((i & 255) == 255)
                sink.drain();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackets);
}
BENCHMARK(BM_SendVoicePacket)->Unit(benchmark::kMillisecond);

void BM_PlainUdpWrite(benchmark::State& state)
{
    Sink sink;
    QUdpSocket udp;
    udp.bind(QHostAddress(QHostAddress::LocalHost), 0);
    std::vector<char> packet(256, '\x80');
    for (auto _ : state) {
        for (int i = 0; i < kPackets; ++i) {
            udp.writeDatagram(packet.data(), sizeOf(i) + 4, QHostAddress::LocalHost, sink.socket.localPort());
            if ((i & 255) == 255)
                sink.drain();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPackets);
}
BENCHMARK(BM_PlainUdpWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
