// The Null audio endpoints: WAV files read and written, capture packets and render padding on
// the advanced clock, loopback of what was rendered, exclusive formats, and malformed files.
#include "platform/plat_endpoint_null.h"
#include "../../../tests/support/test_name.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A plain WAV written byte by byte from the layout, independently of the back end's writer.
std::vector<uint8_t> wavBytes(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    // WAV numbers are little-endian: the low byte goes first and the cast drops the rest, so
    // 0x1234 becomes 34 12. Callers pass values that fit in 16 bits.
    auto u16 = [&](uint32_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    // Low half first, so the four bytes come out in little-endian order too.
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Copies exactly four characters; the terminating zero of the literal stays out of the file.
    auto tag4 = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag4("RIFF");
    // The RIFF size leaves out its own 8-byte header: 4 bytes of WAVE, 24 of the fmt chunk and 8
    // of the data chunk's header make 36, and the samples come on top.
    u32(36 + uint32_t(data.size()));
    tag4("WAVE");
    tag4("fmt ");
    u32(16);
    u16(tag);
    u16(channels);
    u32(rate);
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 gives 176400 and 4. With zero
    // channels or a zero rate these simply become 0, which lets the malformed-file test build such
    // headers.
    u32(rate * channels * bits / 8);
    u16(channels * bits / 8);
    u16(bits);
    tag4("data");
    u32(uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Gives each test its own scratch directory and a backend whose clock stands still until the test
// calls advance, so packet and padding counts are exact.
class NullEndpoints : public ::testing::Test {
protected:
    // The process id and the test's name keep tests running side by side out of each other's
    // files.
    fs::path dir = fs::temp_directory_path() / ("platep" + std::to_string(getpid()) + "_" +
                                               testFileNamePart());
    NullEndpoints() { fs::create_directories(dir); }
    // This body runs before the members are destroyed, so the files are gone by the time backend
    // is. A test that wants to read a file back must do it in its own body.
    ~NullEndpoints() override { fs::remove_all(dir); }
    std::string write(const char* name, const std::vector<uint8_t>& bytes)
    {
        const fs::path p = dir / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is handed out.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        return p.string();
    }
    PlatNullBackend backend;
};

// 16-bit little-endian samples rising by 7 from -3000. As 3000 is no multiple of 7, the ramp steps
// over zero (-2, then 5), so a sample of it can't be mistaken for silence. The longest ramp used
// here, 2846 samples, ends at 16915 and doesn't wrap.
std::vector<uint8_t> ramp16(size_t samples)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < samples; i++) {
        const int16_t v = int16_t(i * 7 - 3000);
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(uint16_t(v) >> 8));
    }
    return out;
}

TEST_F(NullEndpoints, CapturePacketsFollowTheClockAndEndInSilence)
{
    // 2846 samples are 1423 stereo frames: three periods of 441 and 100 frames over, so the fourth
    // packet has to be filled up with 341 frames of silence.
    const std::vector<uint8_t> data = ramp16(2 * 441 * 3 + 2 * 100); // stereo 44.1 kHz: three periods and a bit
    PlatNullEndpointSpec mic;
    mic.id = "mic";
    mic.name = "Mic";
    mic.flow = PLAT_FLOW_CAPTURE;
    mic.wavPath = write("in.wav", wavBytes(1, 2, 44100, 16, data));
    ASSERT_TRUE(backend.addEndpoint(mic));
    std::shared_ptr<PlatEndpointDevice> device;
    ASSERT_EQ(backend.device("mic", &device), PLAT_EP_OK);
    std::unique_ptr<PlatAudioClient> client;
    ASSERT_EQ(device->activate(&client), PLAT_EP_OK);
    PlatMixFormat format;
    ASSERT_EQ(client->mixFormat(&format), PLAT_EP_OK);
    EXPECT_EQ(format.tag, PLAT_FORMAT_PCM);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.rate, 44100u);
    EXPECT_EQ(format.bits, 16);
    // The endpoint lists no exclusive formats, so exclusive mode is refused even for its own mix
    // format. The refusal must leave the client uninitialized, since the shared call below uses
    // the same one.
    EXPECT_EQ(client->initialize(PLAT_SHARE_EXCLUSIVE, PLAT_STREAM_EVENTCALLBACK, 100000, 100000, format),
              PLAT_EP_E_EXCLUSIVE_MODE_NOT_ALLOWED);
    ASSERT_EQ(client->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, 0, 0, format), PLAT_EP_OK);
    PlatEndpointEvent event;
    ASSERT_EQ(client->setEventHandle(&event), PLAT_EP_OK);
    std::unique_ptr<PlatCaptureClient> reader;
    ASSERT_EQ(client->captureClient(&reader), PLAT_EP_OK);
    std::unique_ptr<PlatRenderClient> wrong;
    EXPECT_EQ(client->renderClient(&wrong), PLAT_EP_E_WRONG_ENDPOINT_TYPE);
    ASSERT_EQ(client->start(), PLAT_EP_OK);

    // Starts at a value the call can't plausibly give, so the 0 expected below must have been
    // written by it.
    uint32_t next = 99;
    ASSERT_EQ(reader->nextPacketSize(&next), PLAT_EP_OK);
    EXPECT_EQ(next, 0u) << "nothing before the clock moves";
    // The clock counts microseconds: 5000 is half of a 10 ms period. The durations given to
    // initialize are in units of 100 ns instead, where 100000 is 10 ms.
    backend.advance(5000);
    EXPECT_FALSE(event.wait(0)) << "half a period sets nothing";
    backend.advance(5000);
    // A wait of 0 only polls. Nothing else moves this clock, so the event must already be set when
    // advance returns.
    EXPECT_TRUE(event.wait(0));
    std::vector<uint8_t> got;
    // The two half steps above have already made the first packet, so the clock moves only from
    // the second round on. Each packet is released before the next is due, which keeps one pending
    // at a time.
    for (int period = 0; period < 4; period++) {
        if (period > 0)
            backend.advance(10000);
        ASSERT_EQ(reader->nextPacketSize(&next), PLAT_EP_OK);
        ASSERT_EQ(next, 441u) << period;
        const uint8_t* p = nullptr;
        uint32_t frames = 0, flags = 0;
        ASSERT_EQ(reader->getBuffer(&p, &frames, &flags), PLAT_EP_OK);
        EXPECT_EQ(frames, 441u);
        // Copied before releaseBuffer, which gives the packet's memory back to the stream. A frame
        // is 4 bytes, two 16-bit channels.
        got.insert(got.end(), p, p + frames * 4);
        ASSERT_EQ(reader->releaseBuffer(frames), PLAT_EP_OK);
    }
    ASSERT_EQ(got.size(), 441u * 4 * 4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin())) << "the file's frames in order";
    for (size_t i = data.size(); i < got.size(); i++)
        ASSERT_EQ(got[i], 0) << "past the file: silence";
    // An empty stream must set the frame count to 0 as well as return its status, hence the 7 to
    // overwrite. The flags pointer may be null.
    const uint8_t* p = nullptr;
    uint32_t frames = 7;
    EXPECT_EQ(reader->getBuffer(&p, &frames, nullptr), PLAT_EP_BUFFER_EMPTY);
    EXPECT_EQ(frames, 0u);
}

TEST_F(NullEndpoints, RenderWritesAWavAndFeedsTheLoopback)
{
    PlatNullEndpointSpec speaker;
    speaker.id = "out";
    speaker.name = "Out";
    speaker.flow = PLAT_FLOW_RENDER;
    speaker.wavPath = (dir / "out.wav").string();
    // Keeps a copy of the rendered bytes, which backend.rendered returns for the comparison with
    // the file at the end.
    speaker.keepRendered = true;
    PlatMixFormat exclusive;
    exclusive.tag = PLAT_FORMAT_PCM;
    exclusive.bits = 16;
    speaker.exclusiveFormats.push_back(exclusive);
    backend.addEndpoint(speaker);
    std::shared_ptr<PlatEndpointDevice> device;
    ASSERT_EQ(backend.device("out", &device), PLAT_EP_OK);
    // Two clients of one render endpoint: one plays, the other captures what the first one played.
    std::unique_ptr<PlatAudioClient> loop, play;
    ASSERT_EQ(device->activate(&loop), PLAT_EP_OK);
    ASSERT_EQ(device->activate(&play), PLAT_EP_OK);
    PlatMixFormat format;
    play->mixFormat(&format);
    PlatMixFormat closest;
    EXPECT_EQ(play->isFormatSupported(PLAT_SHARE_EXCLUSIVE, exclusive, nullptr), PLAT_EP_OK);
    // The 16-bit format is accepted in exclusive mode only. Shared mode answers PLAT_EP_FALSE,
    // which is no error, and suggests the nearest format it takes, with 32-bit samples.
    EXPECT_EQ(play->isFormatSupported(PLAT_SHARE_SHARED, exclusive, &closest), PLAT_EP_FALSE);
    EXPECT_EQ(closest.bits, 32);
    ASSERT_EQ(loop->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_LOOPBACK | PLAT_STREAM_EVENTCALLBACK, 0, 0, format), PLAT_EP_OK);
    ASSERT_EQ(play->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, 600000, 0, format), PLAT_EP_OK);
    uint32_t bufferFrames = 0;
    ASSERT_EQ(play->bufferSize(&bufferFrames), PLAT_EP_OK);
    EXPECT_EQ(bufferFrames, 2880u) << "60 ms at 48 kHz";
    std::unique_ptr<PlatRenderClient> writer;
    std::unique_ptr<PlatCaptureClient> reader;
    ASSERT_EQ(play->renderClient(&writer), PLAT_EP_OK);
    ASSERT_EQ(loop->captureClient(&reader), PLAT_EP_OK);
    // Both streams start before the clock moves, so the loopback misses none of the first frames.
    play->start();
    loop->start();

    uint8_t* out = nullptr;
    // Asking for one frame more than the whole buffer fails, and the writer must still serve the
    // next request.
    EXPECT_EQ(writer->getBuffer(bufferFrames + 1, &out), PLAT_EP_E_BUFFER_TOO_LARGE);
    ASSERT_EQ(writer->getBuffer(960, &out), PLAT_EP_OK);
    float* f = reinterpret_cast<float*>(out);
    for (int i = 0; i < 960 * 2; i++)
        f[i] = float(i) / 2000.0f;
    // Saved before the release, as the buffer belongs to the stream again afterwards. A frame is 8
    // bytes here, two channels of 4-byte floats, and the ramp's top value is 1919 / 2000, just
    // under full scale.
    const std::vector<uint8_t> first(out, out + 960 * 8);
    ASSERT_EQ(writer->releaseBuffer(960, 0), PLAT_EP_OK);
    ASSERT_EQ(writer->getBuffer(480, &out), PLAT_EP_OK);
    // Non-zero bytes on purpose: with PLAT_BUFFER_SILENT the content must be ignored, and the
    // zeros checked at the end prove that it was.
    memset(out, 0x7F, 480 * 8);
    ASSERT_EQ(writer->releaseBuffer(480, PLAT_BUFFER_SILENT), PLAT_EP_OK);
    uint32_t padding = 0;
    writer->padding(&padding);
    EXPECT_EQ(padding, 1440u);
    // 20 ms at 48 kHz are 960 frames: of the 1440 queued, 480 stay as padding. The loopback gets
    // the same time as two packets of 480 frames, and only the first is read below.
    backend.advance(20000);
    writer->padding(&padding);
    EXPECT_EQ(padding, 480u) << "the clock drains 960 frames";

    uint32_t next = 0;
    ASSERT_EQ(reader->nextPacketSize(&next), PLAT_EP_OK);
    EXPECT_EQ(next, 480u);
    const uint8_t* back = nullptr;
    uint32_t frames = 0;
    ASSERT_EQ(reader->getBuffer(&back, &frames, nullptr), PLAT_EP_OK);
    EXPECT_EQ(memcmp(back, first.data(), 480 * 8), 0) << "the loopback hears the first frames";
    reader->releaseBuffer(frames);

    play.reset(); // closes the WAV
    PlatMixFormat written;
    std::vector<uint8_t> data;
    std::string error;
    ASSERT_TRUE(platReadWav((dir / "out.wav").string(), &written, &data, &error)) << error;
    EXPECT_EQ(written.channels, 2);
    EXPECT_EQ(written.rate, 48000u);
    EXPECT_EQ(written.bits, 32);
    // The file holds all 1440 released frames, although the clock had drained just 960 when the
    // stream was closed.
    ASSERT_EQ(data.size(), 1440u * 8);
    EXPECT_EQ(data, backend.rendered("out"));
    for (size_t i = 960 * 8; i < data.size(); i++)
        ASSERT_EQ(data[i], 0) << "a silent buffer is written as zeros";
}

TEST_F(NullEndpoints, MalformedWavFilesAreRefusedWithAReason)
{
    const std::vector<uint8_t> good = wavBytes(1, 1, 48000, 16, ramp16(10));
    std::vector<uint8_t> cut = good;
    // The fmt chunk's 16 bytes start at offset 20 and would end at 36, so a cut at 30 falls inside
    // them.
    cut.resize(30);
    std::vector<uint8_t> longChunk = good;
    // Offset 40 is the low byte of the data chunk's size: 12 bytes of RIFF header, 24 of fmt and
    // the 4-byte tag come before it. The size turns from 20 into 255.
    longChunk[40] = 0xFF; // the data chunk claims more than the file holds
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // Apart from the text file, each row breaks one thing and keeps the rest acceptable, so that
    // the expected reason is the one reported. The row without a rate, for instance, uses tag 3
    // with 32 bits, a float format the reader takes.
    const std::vector<Row> rows = {
        {"text.wav", {'h', 'e', 'l', 'l', 'o'}, "not a RIFF WAVE file"},
        {"cut.wav", cut, "a chunk runs past the end of the file"},
        {"long.wav", longChunk, "a chunk runs past the end of the file"},
        {"alaw.wav", wavBytes(6, 1, 8000, 8, {1, 2, 3}), "only 16-bit PCM and 32-bit float are read"},
        {"pcm24.wav", wavBytes(1, 1, 48000, 24, {1, 2, 3}), "only 16-bit PCM and 32-bit float are read"},
        {"nochannels.wav", wavBytes(1, 0, 48000, 16, {}), "channel count or rate out of range"},
        {"norate.wav", wavBytes(3, 1, 0, 32, {}), "channel count or rate out of range"},
    };
    for (const Row& r : rows) {
        std::string error;
        // The format and data outputs may be null when just the verdict and the reason matter.
        EXPECT_FALSE(platReadWav(write(r.name, r.bytes), nullptr, nullptr, &error)) << r.name;
        // A substring search, so the message may carry more than the reason, such as the file's
        // path.
        EXPECT_NE(error.find(r.reason), std::string::npos) << r.name << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(platReadWav((dir / "missing.wav").string(), nullptr, nullptr, &error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);

    PlatNullEndpointSpec mic;
    mic.id = "mic";
    mic.flow = PLAT_FLOW_CAPTURE;
    mic.wavPath = write("text.wav", {'x'});
    // False reports the unreadable file, but the endpoint is registered all the same, as the
    // enumeration below shows.
    EXPECT_FALSE(backend.addEndpoint(mic, &error));
    std::vector<std::shared_ptr<PlatEndpointDevice>> all;
    backend.enumerate(PLAT_FLOW_CAPTURE, &all);
    EXPECT_EQ(all.size(), 1u) << "the endpoint stays, silent";
}

TEST_F(NullEndpoints, AccessDeniedAndRemovedEndpointsRefuseStreams)
{
    PlatNullEndpointSpec mic;
    mic.id = "mic";
    mic.flow = PLAT_FLOW_CAPTURE;
    mic.denyAccess = true;
    backend.addEndpoint(mic);
    std::shared_ptr<PlatEndpointDevice> device;
    ASSERT_EQ(backend.device("mic", &device), PLAT_EP_OK);
    std::unique_ptr<PlatAudioClient> client;
    // Activation and the mix format work without access; the refusal comes from initialize, so a
    // caller has to handle it there.
    device->activate(&client);
    PlatMixFormat format;
    client->mixFormat(&format);
    EXPECT_EQ(client->initialize(PLAT_SHARE_SHARED, 0, 0, 0, format), PLAT_EP_E_ACCESSDENIED);
    // The endpoint still denies access, so this also fixes the order of the checks: the wrong kind
    // of endpoint is reported ahead of the denial.
    EXPECT_EQ(client->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_LOOPBACK, 0, 0, format), PLAT_EP_E_WRONG_ENDPOINT_TYPE)
        << "a capture endpoint has no loopback";
    // The device pointer obtained earlier outlives the removal. It still hands out a client, and
    // that client reports the loss when it is initialized.
    backend.removeEndpoint("mic");
    std::unique_ptr<PlatAudioClient> late;
    device->activate(&late);
    EXPECT_EQ(late->initialize(PLAT_SHARE_SHARED, 0, 0, 0, format), PLAT_EP_E_DEVICE_INVALIDATED);
    std::shared_ptr<PlatEndpointDevice> none;
    // The removed microphone was the sole capture endpoint, so no default is left to fall back on.
    EXPECT_EQ(backend.defaultEndpoint(PLAT_FLOW_CAPTURE, PLAT_ROLE_CONSOLE, &none), PLAT_EP_E_NOTFOUND);
}

TEST(NullEndpointsRealTime, TheTickerMovesStreamsWithoutAnAdvance)
{
    // With true the backend moves its clock by itself; this test never calls advance.
    PlatNullBackend backend(true);
    PlatNullEndpointSpec mic;
    mic.id = "mic";
    mic.flow = PLAT_FLOW_CAPTURE;
    backend.addEndpoint(mic);
    std::shared_ptr<PlatEndpointDevice> device;
    backend.device("mic", &device);
    std::unique_ptr<PlatAudioClient> client;
    device->activate(&client);
    PlatMixFormat format;
    client->mixFormat(&format);
    ASSERT_EQ(client->initialize(PLAT_SHARE_SHARED, PLAT_STREAM_EVENTCALLBACK, 0, 0, format), PLAT_EP_OK);
    PlatEndpointEvent event;
    client->setEventHandle(&event);
    client->start();
    bool woke = false;
    // Waits up to 100 times 100 ms, about ten seconds, so a slow machine doesn't fail the test,
    // and stops at the first wake-up.
    for (int i = 0; i < 100 && !woke; i++)
        woke = event.wait(100);
    EXPECT_TRUE(woke);
}

} // namespace

namespace {

TEST(NullEndpointsSessions, OtherStreamsKeepTheirVolumesPerRenderEndpoint)
{
    PlatNullBackend backend;
    PlatNullEndpointSpec out;
    out.id = "out";
    out.flow = PLAT_FLOW_RENDER;
    backend.addEndpoint(out);
    PlatAudioSession player;
    player.key = "7";
    player.processId = 4242;
    player.grouping = "client 3";
    player.volume = 0.8f;
    backend.addSession("out", player);
    // Adding a session to an unknown endpoint is ignored and creates no endpoint; the last check
    // gets -1 for it, a value no real volume has.
    backend.addSession("missing", player);
    std::shared_ptr<PlatEndpointDevice> device;
    ASSERT_EQ(backend.device("out", &device), PLAT_EP_OK);
    std::vector<PlatAudioSession> sessions;
    ASSERT_EQ(device->sessions(&sessions), PLAT_EP_OK);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].processId, 4242u);
    EXPECT_EQ(sessions[0].grouping, "client 3");
    // Differs from the initial 0.8, so the two reads below, one through the device and one through
    // the backend, show that the change reached the shared state.
    ASSERT_EQ(device->setSessionVolume("7", 0.4f), PLAT_EP_OK);
    float volume = 0;
    ASSERT_EQ(device->sessionVolume("7", &volume), PLAT_EP_OK);
    EXPECT_FLOAT_EQ(volume, 0.4f);
    EXPECT_FLOAT_EQ(backend.sessionVolumeOf("out", "7"), 0.4f);
    EXPECT_EQ(device->setSessionVolume("8", 0.4f), PLAT_EP_E_NOTFOUND);
    EXPECT_FLOAT_EQ(backend.sessionVolumeOf("missing", "7"), -1.0f);
}

TEST(NullEndpointsClock, AStoppedCaptureStreamHasNoPacket)
{
    PlatNullBackend backend;
    PlatNullEndpointSpec mic;
    mic.id = "mic";
    mic.flow = PLAT_FLOW_CAPTURE;
    backend.addEndpoint(mic);
    std::shared_ptr<PlatEndpointDevice> device;
    backend.device("mic", &device);
    std::unique_ptr<PlatAudioClient> client;
    device->activate(&client);
    PlatMixFormat format;
    client->mixFormat(&format);
    ASSERT_EQ(client->initialize(PLAT_SHARE_SHARED, 0, 0, 0, format), PLAT_EP_OK);
    std::unique_ptr<PlatCaptureClient> reader;
    client->captureClient(&reader);
    client->start();
    backend.advance(10000);
    // Stopped with one period captured and unread. Stopping hides that packet but doesn't discard
    // it.
    client->stop();
    uint32_t next = 99;
    ASSERT_EQ(reader->nextPacketSize(&next), PLAT_EP_OK);
    EXPECT_EQ(next, 0u) << "stopped: nothing pending";
    // The clock doesn't move after this restart, so the 480 frames found next, 10 ms at 48 kHz,
    // can only be those captured before the stop.
    client->start();
    ASSERT_EQ(reader->nextPacketSize(&next), PLAT_EP_OK);
    EXPECT_EQ(next, 480u) << "the period made before the stop is still there";
}

} // namespace
