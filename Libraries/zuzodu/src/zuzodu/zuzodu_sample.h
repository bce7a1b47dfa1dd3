#pragma once
// Sound files played beside the voices (the transmission cues): libsndfile reads them through
// a Qt file, so resources (":/cue_on.ogg") play as well as files on disk; the sample player
// streams one period's worth at a time, at the mixer's rate, looping when asked.
//
// Threads: a file is opened on the asking thread (the capture thread for cues) and read by the
// playback thread once its player is in the mix; never by both at once.
#include <QFile>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include <sndfile.h>

#include "zuzodu/src/zuzodu/zuzodu_playback.h"

struct SpeexResamplerState_;

namespace zuzodu {

class SoundFile : public QObject {
    Q_OBJECT
public:
    // Opens the named file read-only and hands it to libsndfile (the warning when it refuses).
    explicit SoundFile(const QString& fileName);
    ~SoundFile() override;

    bool isOpen() const { return handle_ != nullptr && file_.isOpen(); }
    int channels() const { return info_.channels; }
    int sampleRate() const { return info_.samplerate; }
    int64_t frames() const { return info_.frames; }
    int error() const { return sf_error(handle_); }
    QString errorText() const { return QString::fromUtf8(sf_strerror(handle_)); }
    int64_t seek(int64_t frames, int whence) { return handle_ ? sf_seek(handle_, frames, whence) : -1; }
    // Interleaved samples read, at most `items`.
    int64_t read(float* out, int64_t items) { return handle_ ? sf_read_float(handle_, out, items) : 0; }

    // libsndfile's virtual input and output over the Qt file; -1 while it isn't open.
    static sf_count_t ioFileLength(void* user);
    static sf_count_t ioSeek(sf_count_t offset, int whence, void* user);
    static sf_count_t ioRead(void* buffer, sf_count_t count, void* user);
    static sf_count_t ioWrite(const void* buffer, sf_count_t count, void* user);
    static sf_count_t ioTell(void* user);

private:
    SNDFILE* handle_ = nullptr;
    SF_INFO info_{};
    QFile file_;
};

class SamplePlayer : public PlaybackBuffer {
    Q_OBJECT
public:
    // The highest file rate played: twice the fastest studio rate.
    static constexpr int kMaxSampleRate = 384000;
    // A file that opens, reads without error, holds one or two channels and has a rate of 1 to
    // kMaxSampleRate; none otherwise (the warning says why).
    static std::unique_ptr<SoundFile> loadSoundFile(const QString& fileName);

    SamplePlayer(const QString& name, std::unique_ptr<SoundFile> file, bool loop, uint32_t outputRate,
                 uint32_t systemMaxBuffer);
    ~SamplePlayer() override;

    // False from the period the end of a non-looping file (or a read error) is met.
    bool prepareSampleBuffer(uint32_t frameCount) override;
    bool hasFile() const { return file_ != nullptr; }
    bool hasResampler() const { return resampler_ != nullptr; }
    // Interleaved samples read from the file so far (tests).
    int64_t samplesRead() const { return samplesRead_; }
    int reads() const { return reads_; }

signals:
    void playbackFinished();

private:
    uint32_t lastConsume_ = 0;
    uint32_t filled_ = 0;
    uint32_t outputRate_;
    SpeexResamplerState_* resampler_ = nullptr;
    std::unique_ptr<SoundFile> file_;
    bool loop_;
    bool endReached_ = false;
    std::vector<float> scratch_;
    int64_t samplesRead_ = 0;
    int reads_ = 0;
};

} // namespace zuzodu
