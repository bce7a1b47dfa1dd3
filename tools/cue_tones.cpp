// Writes the two transmission cue sounds as Ogg Vorbis: a short rising pair of tones for the
// start of a transmission and a falling pair for its end, mono at 48 kHz.
//   cue_tones <cue_on.ogg> <cue_off.ogg>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {
bool writeCue(const char* path, double first, double second)
{
    const int rate = 48000;
    const int each = rate * 60 / 1000; // 60 ms a tone
    std::vector<float> samples;
    for (double f : {first, second}) {
        for (int i = 0; i < each; i++) {
            // A raised-cosine envelope keeps the edges from clicking.
            const double env = 0.5 - 0.5 * std::cos(2 * M_PI * i / (each - 1));
            samples.push_back(float(0.4 * env * std::sin(2 * M_PI * f * i / rate)));
        }
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* out = sf_open(path, SFM_WRITE, &info);
    if (!out) {
        std::fprintf(stderr, "cue_tones: %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    const sf_count_t written = sf_write_float(out, samples.data(), sf_count_t(samples.size()));
    sf_close(out);
    if (written != sf_count_t(samples.size())) {
        std::fprintf(stderr, "cue_tones: %s: short write\n", path);
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: cue_tones <cue_on.ogg> <cue_off.ogg>\n");
        return 2;
    }
    return writeCue(argv[1], 880, 1320) && writeCue(argv[2], 1320, 880) ? 0 : 1;
}
