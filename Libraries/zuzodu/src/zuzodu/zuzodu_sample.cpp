/*
 * Plays a sound file through a playback buffer: libsndfile decodes it by way of callbacks onto a
 * QFile, and speexdsp converts the rate when the file's differs from the output's. loadSoundFile
 * opens and checks a file, the player's constructor takes it over and sizes the buffer, and
 * prepareSampleBuffer then fills it period by period. Lengths come in two units: frames, and
 * samples, which are frames times channels.
 */
#include "zuzodu/src/zuzodu/zuzodu_sample.h"

#include <QtGlobal>

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zuzodu {

// ---- the file ----

SoundFile::SoundFile(const QString& fileName)
{
    file_.setFileName(fileName);
    if (!file_.open(QIODevice::ReadOnly))
        return;
    static SF_VIRTUAL_IO io = {&SoundFile::ioFileLength, &SoundFile::ioSeek, &SoundFile::ioRead, &SoundFile::ioWrite,
                               &SoundFile::ioTell};
    info_.channels = 1;
    // libsndfile hands `this` back to the callbacks, so the object must stay at its address while
    // the handle is open.
    handle_ = sf_open_virtual(&io, SFM_READ, &info_, this);
    if (!handle_)
        qWarning("SamplePlayer: Failed to open sound-file: %s", sf_strerror(nullptr));
}

SoundFile::~SoundFile()
{
    // Closed in the body, while file_ still exists, since closing may use the callbacks.
    if (handle_)
        sf_close(handle_);
}

sf_count_t SoundFile::ioFileLength(void* user)
{
    QFile& f = static_cast<SoundFile*>(user)->file_;
    return f.isOpen() ? sf_count_t(f.size()) : -1;
}

sf_count_t SoundFile::ioSeek(sf_count_t offset, int whence, void* user)
{
    QFile& f = static_cast<SoundFile*>(user)->file_;
    if (!f.isOpen())
        return -1;
    if (whence == SEEK_SET)
        f.seek(offset);
    else if (whence == SEEK_END)
        f.seek(f.size() + offset);
    else
        f.seek(f.pos() + offset);
    // The position reached, not the one asked for: a refused seek shows as the old position.
    return sf_count_t(f.pos());
}

sf_count_t SoundFile::ioRead(void* buffer, sf_count_t count, void* user)
{
    QFile& f = static_cast<SoundFile*>(user)->file_;
    if (!f.isOpen())
        return -1;
    return sf_count_t(f.read(static_cast<char*>(buffer), count));
}

sf_count_t SoundFile::ioWrite(const void* buffer, sf_count_t count, void* user)
{
    QFile& f = static_cast<SoundFile*>(user)->file_;
    if (!f.isOpen())
        return -1;
    return sf_count_t(f.write(static_cast<const char*>(buffer), count));
}

sf_count_t SoundFile::ioTell(void* user)
{
    QFile& f = static_cast<SoundFile*>(user)->file_;
    return f.isOpen() ? sf_count_t(f.pos()) : -1;
}

// ---- the player ----

std::unique_ptr<SoundFile> SamplePlayer::loadSoundFile(const QString& fileName)
{
    auto sound = std::make_unique<SoundFile>(fileName);
    const QByteArray name = fileName.toUtf8();
    if (!sound->isOpen()) {
        qWarning("File %s failed to open", name.constData());
        return nullptr;
    }
    if (sound->error() != 0) {
        qWarning("File %s couldn't be loaded: %s", name.constData(), sound->errorText().toUtf8().constData());
        return nullptr;
    }
    if (sound->channels() < 1 || sound->channels() > 2) {
        qWarning("File %s contains %d Channels, only 1 or 2 are supported.", name.constData(), sound->channels());
        return nullptr;
    }
    // A rate far beyond any sound card's would keep the resampler busy for seconds a period.
    if (sound->sampleRate() < 1 || sound->sampleRate() > kMaxSampleRate) {
        qWarning("File %s has a sample rate of %d hz, only 1 to %d are supported.", name.constData(),
                 sound->sampleRate(), kMaxSampleRate);
        return nullptr;
    }
    return sound;
}

SamplePlayer::SamplePlayer(const QString& name, std::unique_ptr<SoundFile> file, bool loop, uint32_t outputRate,
                           uint32_t systemMaxBuffer)
    : PlaybackBuffer(name), outputRate_(outputRate), file_(std::move(file)), loop_(loop)
{
    // A null file is accepted and leaves a player whose prepareSampleBuffer answers false.
    if (!file_)
        return;
    if (file_->channels() == 1) {
        bufferSize = systemMaxBuffer;
    } else if (file_->channels() == 2) {
        // Counted in samples: 480 frames of stereo take 960 floats.
        bufferSize = systemMaxBuffer * 2;
        stereo = true;
    } else {
        file_.reset();
        return;
    }
    buffer.reset(new float[std::max<uint32_t>(bufferSize, 1)]);
    if (uint32_t(file_->sampleRate()) != outputRate_) {
        int error = 0;
        resampler_ = speex_resampler_init(stereo ? 2 : 1, uint32_t(file_->sampleRate()), outputRate_, 3, &error);
        if (error != RESAMPLER_ERR_SUCCESS || !resampler_) {
            qWarning("Initialize %d to %u resampler failed!", file_->sampleRate(), outputRate_);
            if (resampler_)
                speex_resampler_destroy(resampler_);
            resampler_ = nullptr;
            file_.reset(); // never played: the file goes now
        }
    }
}

SamplePlayer::~SamplePlayer()
{
    if (resampler_)
        speex_resampler_destroy(resampler_);
}

// Makes frameCount frames ready and tells whether the sound goes on. The period that meets the end
// is still complete, with silence after the last samples, although the answer is false. Without a
// file nothing is prepared.
bool SamplePlayer::prepareSampleBuffer(uint32_t frameCount)
{
    if (!file_)
        return false;
    const uint32_t channels = stereo ? 2 : 1;
    const uint32_t need = frameCount * channels;
    if (shiftConsumed(filled_, lastConsume_, need))
        return true;

    const uint32_t product = frameCount * uint32_t(file_->sampleRate());
    // Rounded up so that no part of a frame is missing: 480 frames at 48000 Hz need 220.5 frames
    // of a 22050 Hz file, so 221 are read.
    const uint32_t inputFrames = uint32_t(std::ceil(float(product) / float(outputRate_)));
    const uint32_t inputSamples = inputFrames * channels;
    if (resampler_ && scratch_.size() < inputSamples)
        scratch_.resize(inputSamples);
    bool eof = false;
    bool rewound = false;
    while (filled_ < need) {
        // A resampled chunk is capped at frameCount frames, which is `need` samples, so this
        // leaves enough room for it. The pointer below is taken afterwards because growing can
        // replace the array.
        growBuffer(filled_ + need);
        float* out = resampler_ ? scratch_.data() : buffer.get() + filled_;
        int64_t read = file_->read(out, inputSamples);
        reads_++;
        if (read < 0)
            read = 0;
        samplesRead_ += read;
        if (read < int64_t(inputSamples)) {
            // Nothing read straight after a rewind: the file is empty, and would loop for ever.
            if (file_->error() != 0 || !loop_ || (rewound && read == 0)) {
                std::fill(out + read, out + inputSamples, 0.0f);
                read = inputSamples;
                eof = true;
            } else {
                // The short chunk is kept and the loop reads on from the start. For mono without
                // resampling, 300 of 480 samples are followed by 480 more, giving 780, of which
                // 300 are left for the next period.
                file_->seek(0, SEEK_SET);
                rewound = true;
            }
        } else {
            rewound = false;
        }
        spx_uint32_t inlen = uint32_t(read) / channels;
        spx_uint32_t outlen = inlen;
        if (resampler_) {
            // speexdsp counts per channel and changes both lengths: outlen goes in as the room and
            // comes back as the frames written.
            outlen = frameCount;
            float* to = buffer.get() + filled_;
            if (stereo)
                speex_resampler_process_interleaved_float(resampler_, out, &inlen, to, &outlen);
            else
                speex_resampler_process_float(resampler_, 0, out, &inlen, to, &outlen);
        }
        filled_ += outlen * channels;
        if (eof && filled_ < need) {
            // The resampler keeps some input back: pad the rest of the period with silence.
            growBuffer(need);
            std::fill(buffer.get() + filled_, buffer.get() + need, 0.0f);
            filled_ = need;
        }
    }
    // Later calls can meet the end again; the flag keeps the signal to one emission. Directly
    // connected slots run inside this call, on its thread.
    if (eof && !endReached_) {
        endReached_ = true;
        emit playbackFinished();
    }
    return !eof;
}

} // namespace zuzodu
