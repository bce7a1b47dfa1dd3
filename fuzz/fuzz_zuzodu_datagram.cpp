// Voice arriving at a keyed server link, without sockets: records of a kind byte, a two-byte
// length and the bytes. Kind 0 encrypts the bytes as the server would and hands the datagram
// to the link; kind 1 hands the bytes over as a datagram unchanged; kind 2 as one from another
// port; kinds 3 and 4 are control frames of type 1 (tunnelled voice) and 3 (a ping reply).
// Nothing may read past a buffer, whatever the sizes and headers.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QHostAddress>
#include <QSslSocket>
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_cipher.h"
#include "zuzodu/src/zuzodu/zuzodu_connection.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

using namespace zuzodu;

namespace {
const bool g_quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);

class QuietLink : public ServerLink {
public:
    void sendMessage(const google::protobuf::Message&, unsigned) override {}
};

const std::string kKey(16, '\x5a');
const std::string kUp(16, '\x01');
const std::string kDown(16, '\x02');
constexpr uint16_t kPort = 40000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)g_quiet;
    if (size > (1u << 16))
        return 0;
    const QHostAddress server(QStringLiteral("127.0.0.9"));
    auto connection = std::make_shared<Connection>(nullptr, new QSslSocket, false);
    connection->cipher().setKey(kKey, kUp, kDown);
    PacketCipherOcb2 serverSide;
    serverSide.setKey(kKey, kDown, kUp);
    QuietLink link;
    link.attachConnection(connection, server, kPort);
    std::shared_ptr<ServerModel> model = ServerModel::create();
    PeerUser::add(*model, 1);
    link.setModel(model);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at] % 5;
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        // An exact copy, never null even when empty: a read one past it is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
        std::copy(data + at, data + at + length, copy.get());
        struct {
            const uint8_t* p;
            size_t n;
            const uint8_t* data() const { return p; }
            size_t size() const { return n; }
        } bytes{copy.get(), length};
        at += length;
        switch (kind) {
        case 0: {
            std::vector<uint8_t> datagram(bytes.size() + PacketCipherOcb2::kHeader);
            if (serverSide.encrypt(bytes.data(), datagram.data(), unsigned(bytes.size())))
                link.processDatagram(datagram.data(), int(datagram.size()), server, kPort);
            break;
        }
        case 1:
            link.processDatagram(bytes.data(), int(bytes.size()), server, kPort);
            break;
        case 2:
            link.processDatagram(bytes.data(), int(bytes.size()), server, kPort + 1);
            break;
        case 3:
            link.message(1, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
            break;
        default:
            link.message(3, QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())));
            break;
        }
    }
    return 0;
}
