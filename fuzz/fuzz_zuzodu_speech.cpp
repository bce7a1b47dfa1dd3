// Voice frames of one speaker through the speech buffer: the first byte chooses Opus or Speex,
// the mixer's rate (48 or 44.1 kHz) and a local mute; then records of a 16-bit length, a
// sequence byte and the frame, each followed by a mix period. Intake and decoding never read
// past a frame or a buffer, and what comes out is finite.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QtGlobal>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"
#include "zuzodu/src/zuzodu/zuzodu_opus.h"
#include "zuzodu/src/zuzodu/zuzodu_speech.h"
#include "zuzodu/src/zuzodu/zuzodu_user.h"

using namespace zuzodu;

namespace {
// The context makes its folders where it runs: a folder of the harness's own.
VoiceClientContext* makeContext()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static char dir[] = "/tmp/fuzz_zuzodu_speech.XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0)
        __builtin_trap();
    atexit([] { std::filesystem::remove_all(dir); });
    auto* context = new VoiceClientContext(QString::fromLatin1(dir) + "/zuzodu.ini");
    VoiceClientContext::publish(context);
    context->opusCodec = new OpusCodec();
    return context;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VoiceClientContext* context = makeContext();
    (void)context;
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t mode = data[0];
    auto user = std::make_shared<PeerUser>();
    user->localMute = (mode & 4) != 0;
    const uint32_t rate = (mode & 2) ? 44100 : 48000;
    const uint32_t frames = rate / 100;
    SpeechPlayer speech(user, rate, (mode & 1) ? 2 : 4, 0);
    const uint32_t channels = speech.stereo ? 2 : 1;
    size_t at = 1;
    while (at + 3 <= size) {
        const size_t length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        const uint32_t sequence = data[at + 2];
        at += 3;
        const size_t n = std::min(length, size - at);
        speech.addFrameToBuffer(QByteArray(reinterpret_cast<const char*>(data + at), int(n)), sequence);
        at += n;
        if (!speech.prepareSampleBuffer(frames))
            break;
        for (uint32_t i = 0; i < frames * channels; i++)
            fuzzCheck(std::isfinite(speech.buffer[i]));
    }
    // The rest of the speech: concealment until it ends.
    for (int i = 0; i < 30 && speech.prepareSampleBuffer(frames); i++) {
    }
    return 0;
}
