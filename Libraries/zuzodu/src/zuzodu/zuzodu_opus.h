#pragma once
// The one binding to libopus, shared through the context, and its deferred initialiser. The
// library is linked, so the binding is valid unless a test takes an entry away.
#include <opus/opus.h>

#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu {

class OpusCodec {
public:
    OpusCodec();
    virtual ~OpusCodec() = default;
    OpusCodec(const OpusCodec&) = delete;
    OpusCodec& operator=(const OpusCodec&) = delete;

    bool isValid() const { return valid; }
    // Logs "Static Version <libopus's version>".
    void report() const;

    bool valid = false;
    const char* (*opus_get_version_string)() = nullptr;
    OpusEncoder* (*opus_encoder_create)(opus_int32, int, int, int*) = nullptr;
    int (*opus_encoder_ctl)(OpusEncoder*, int, ...) = nullptr;
    void (*opus_encoder_destroy)(OpusEncoder*) = nullptr;
    OpusDecoder* (*opus_decoder_create)(opus_int32, int, int*) = nullptr;
    int (*opus_decoder_ctl)(OpusDecoder*, int, ...) = nullptr;
    void (*opus_decoder_destroy)(OpusDecoder*) = nullptr;
    opus_int32 (*opus_encode)(OpusEncoder*, const opus_int16*, int, unsigned char*, opus_int32) = nullptr;
    int (*opus_decode_float)(OpusDecoder*, const unsigned char*, opus_int32, float*, int, int) = nullptr;
    int (*opus_decoder_get_nb_samples)(const OpusDecoder*, const unsigned char*, opus_int32) = nullptr;
    int (*opus_packet_get_samples_per_frame)(const unsigned char*, opus_int32) = nullptr;
    int (*opus_packet_get_nb_samples)(const unsigned char*, opus_int32, opus_int32) = nullptr;

protected:
    // Whether every entry is bound.
    bool allBound() const;
};

// Makes the binding into the context's Opus slot (or queues the critical log entry) and
// deletes it at teardown.
class CodecInit : public StartupHook {
public:
    CodecInit() : StartupHook(0) {}
    void initialize() override;
    void destroy() override;
    // Tests make the binding fail: the factory of the next initialize.
    static void setFactory(OpusCodec* (*make)());
};

} // namespace zuzodu
