// The WAVE reader against files written by tests/peers/wav_gen.py from the RIFF layout.
#include "sound_fixture.h"

#include "sound/wav.h"

namespace {

// One file and what opening it must give. The format fields and the size are compared when result
// is S_OK; failing rows hold zeros there.
struct WavRow {
    const char* file;
    HRESULT result;
    uint16_t tag;
    uint16_t channels;
    uint16_t extraSize;
    uint32_t dataSize;
};

class WavTable : public SoundTest, public ::testing::WithParamInterface<WavRow> {};

// 0.05 s of 22050 Hz 16-bit mono is 1102 frames; 44100 Hz float is 2205 frames.
const WavRow kRows[] = {
    {"pcm16.wav", S_OK, 1, 1, 0, 2204},
    {"pcm16_fmt18.wav", S_OK, 1, 1, 0, 2204},
    {"pcm16_fmt20.wav", S_OK, 1, 1, 0, 2204}, // PCM ignores what follows the 16 bytes
    {"pcm8_stereo.wav", S_OK, 1, 2, 0, 1102},
    {"float_extra.wav", S_OK, 3, 1, 4, 8820},
    {"float_fmt16.wav", S_OK, 3, 1, 0, 8820},
    {"list_data.wav", S_OK, 1, 1, 0, 2204}, // odd "junk" and "LIST" chunks before "data"
    {"odd_data.wav", S_OK, 1, 1, 0, 3},
    {"data_lies.wav", S_OK, 1, 1, 0, 200}, // clamped to what the file holds
    {"riff_lies.wav", S_OK, 1, 1, 0, 64},
    {"fmt14.wav", E_FAIL, 0, 0, 0, 0},
    {"not_riff.wav", E_FAIL, 0, 0, 0, 0},
    {"not_wave.wav", E_FAIL, 0, 0, 0, 0},
    {"no_data.wav", E_FAIL, 0, 0, 0, 0},
    {"cut_fmt.wav", E_FAIL, 0, 0, 0, 0},
    {"empty.wav", E_FAIL, 0, 0, 0, 0},
    {"extra_lies.wav", E_FAIL, 0, 0, 0, 0},
    {"missing.wav", E_FAIL, 0, 0, 0, 0},
};

} // namespace

TEST_P(WavTable, OpensAndReadsTheFormat)
{
    const WavRow& row = GetParam();
    WaveFile w;
    // Needed before the first open: wavReadFile() releases what the record holds, and would
    // otherwise free uninitialised pointers.
    wavInit(&w);
    ASSERT_EQ(wavReadFile(&w, row.file, WAVEFILE_READ), row.result);
    if (row.result == S_OK) {
        ASSERT_NE(w.format, nullptr);
        EXPECT_EQ(w.format->formatTag, row.tag);
        EXPECT_EQ(w.format->channels, row.channels);
        EXPECT_EQ(w.format->extraSize, row.extraSize);
        EXPECT_EQ(wavGetSize(&w), row.dataSize);
        // The extra bytes lie directly behind the 18-byte record; the first and last of the four
        // show that the copy starts and ends in the right place.
        if (row.extraSize == 4) {
            const uint8_t* extra = reinterpret_cast<const uint8_t*>(w.format) + sizeof(WaveFormat);
            EXPECT_EQ(extra[0], 1);
            EXPECT_EQ(extra[3], 4);
        }
        // Everything the data chunk holds comes out, then nothing.
        std::vector<uint8_t> buf(row.dataSize + 100, 0xEE);
        uint32_t got = 0;
        // Asks for 100 bytes more than the chunk holds. The count must stop at the chunk's size,
        // and the 0xEE filler just behind it must be untouched.
        EXPECT_EQ(wavRead(&w, buf.data(), uint32_t(buf.size()), &got), S_OK);
        EXPECT_EQ(got, row.dataSize);
        EXPECT_EQ(buf[row.dataSize], 0xEE);
        // Reading at the end is a success with a count of 0, not an error.
        EXPECT_EQ(wavRead(&w, buf.data(), 10, &got), S_OK);
        EXPECT_EQ(got, 0u);
    } else {
        // A failed open must leave no half-filled record: the image and any format already read
        // are released.
        EXPECT_EQ(w.format, nullptr);
        EXPECT_EQ(w.image, nullptr);
        EXPECT_EQ(wavGetSize(&w), 0u);
    }
    wavClose(&w);
    wavClose(&w); // twice is harmless
}

INSTANTIATE_TEST_SUITE_P(Files, WavTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "pcm16.wav" becomes "pcm16_wav". File names must stay
                             // distinct after the replacement.
                             std::string n = info.param.file;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// Three data bytes are read two at a time: the first call gives 2, the second continues at the
// third byte and gives 1.
TEST_F(SoundTest, WavReadsInPiecesInFileOrder)
{
    WaveFile w;
    wavInit(&w);
    ASSERT_EQ(wavReadFile(&w, "odd_data.wav", WAVEFILE_READ), S_OK);
    uint8_t b[2] = {};
    uint32_t got = 0;
    ASSERT_EQ(wavRead(&w, b, 2, &got), S_OK);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[1], 0x90);
    ASSERT_EQ(wavRead(&w, b, 2, &got), S_OK);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(b[0], 0xA0);
    wavClose(&w);
}

TEST_F(SoundTest, WavArgumentErrors)
{
    WaveFile w;
    wavInit(&w);
    EXPECT_EQ(wavReadFile(&w, nullptr, WAVEFILE_READ), E_INVALIDARG);
    uint8_t b[4];
    uint32_t got = 0;
    // The record is initialised but holds no file. Null arguments are checked before that, so the
    // next two calls report E_INVALIDARG instead.
    EXPECT_EQ(wavRead(&w, b, 4, &got), CO_E_NOTINITIALIZED);
    EXPECT_EQ(wavRead(&w, nullptr, 4, &got), E_INVALIDARG);
    EXPECT_EQ(wavRead(&w, b, 4, nullptr), E_INVALIDARG);
    // A second open of the same record releases the first.
    ASSERT_EQ(wavReadFile(&w, "pcm16.wav", WAVEFILE_READ), S_OK);
    // No wavClose() in between: the second open must replace the PCM format with the float one,
    // tag 3.
    ASSERT_EQ(wavReadFile(&w, "float_extra.wav", WAVEFILE_READ), S_OK);
    EXPECT_EQ(w.format->formatTag, 3);
    EXPECT_EQ(w.mode, WAVEFILE_READ);
    wavClose(&w);
}
