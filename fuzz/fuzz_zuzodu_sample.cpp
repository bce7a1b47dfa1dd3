// A sound file (WAV, Ogg or anything else) through the sample player: the first byte chooses
// looping and the mixer's rate, the second the period lengths; the rest is the file. A file
// that opens plays a few periods without reading past a buffer; the end comes once.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QtGlobal>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_sample.h"

using namespace zuzodu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);
    (void)quiet;
    if (size < 2 || size > (1u << 20))
        return 0;
    static const std::string path = [] {
        static std::string p = "/tmp/fuzz_zuzodu_sample." + std::to_string(getpid());
        atexit([] { unlink(p.c_str()); });
        return p;
    }();
    if (!fuzzWriteFile(path, data + 2, size - 2))
        return 0;
    std::unique_ptr<SoundFile> file = SamplePlayer::loadSoundFile(QString::fromStdString(path));
    if (!file)
        return 0;
    fuzzCheck(file->channels() == 1 || file->channels() == 2);
    const bool loop = data[0] & 1;
    const uint32_t rates[] = {48000, 44100, 8000, 96000};
    SamplePlayer player(QString::fromStdString(path), std::move(file), loop, rates[(data[0] >> 1) & 3], 0);
    const uint32_t channels = player.stereo ? 2 : 1;
    int ends = 0;
    QObject::connect(&player, &SamplePlayer::playbackFinished, [&] { ends++; });
    for (int i = 0; i < 8; i++) {
        const uint32_t frames = 1 + uint32_t((data[1] * (i + 1)) % 960);
        const bool more = player.prepareSampleBuffer(frames);
        if (player.hasFile())
            for (uint32_t k = 0; k < frames * channels; k++)
                fuzzCheck(!std::isnan(player.buffer[k]));
        if (!more)
            break;
    }
    fuzzCheck(ends <= 1);
    return 0;
}
