// A voice server's messages as a server instance receives them: records of a type byte, a
// two-byte length and the payload, any type, mutated or cut short, each handled on one
// instance's model; a record whose type byte is 0xFF ends the connection instead. Afterwards
// the model's tables must agree with each other.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_channel.h"
#include "zuzodu/src/zuzodu/zuzodu_instance.h"
#include "zuzodu/src/zuzodu/zuzodu_link.h"
#include "zuzodu/src/zuzodu/zuzodu_model.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

using namespace zuzodu;

namespace {
const bool g_quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}),
    freopen("/dev/null", "w", stdout), true);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)g_quiet;
    if (size > (1u << 16))
        return 0;
    auto instance = std::make_unique<api::ServerInstance>(1, nullptr);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t type = data[at];
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (length > size - at)
            length = size - at;
        if (type == 0xFF) {
            instance->serverMessage(nullptr);
        } else {
            // An exact copy, so a read past the payload is caught.
            QByteArray payload(reinterpret_cast<const char*>(data + at), int(length));
            instance->serverMessage(new ServerLinkEvent(payload, type % 32));
        }
        at += length;
    }
    ServerModel& model = *instance->serverModel();
    for (uint32_t session : model.sessions()) {
        std::shared_ptr<PeerUser> user = PeerUser::getBySession(model, session);
        fuzzCheck(user && !user->isDetached());
        if (const std::optional<int32_t> channel = user->channelId())
            fuzzCheck(Channel::getById(model, *channel) != nullptr);
    }
    instance->stopServer();
    return 0;
}
