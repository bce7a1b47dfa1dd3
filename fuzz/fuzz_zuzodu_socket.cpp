// The local control socket's request stream: arbitrary bytes handed over in arbitrary pieces (the
// first byte sets the piece size) to one connection's reader. Every reply is one whole "reply"
// document, and a dropped connection answers nothing more.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_socket.h"

namespace {
const bool g_quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)g_quiet;
    if (size < 1 || size > (1u << 17))
        return 0;
    const size_t piece = size_t(data[0] % 17) + 1;
    zuzodu::ControlSocketClient client(nullptr, nullptr);
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = at + piece <= size ? piece : size - at;
        const bool wasAborted = client.aborted();
        client.receive(QByteArray(reinterpret_cast<const char*>(data + at), int(n)));
        const QByteArray written = client.takeWritten();
        fuzzCheck(!wasAborted || written.isEmpty());
        if (!written.isEmpty())
            fuzzCheck(written.startsWith("<reply>") && written.endsWith("</reply>\n"));
    }
    return 0;
}
