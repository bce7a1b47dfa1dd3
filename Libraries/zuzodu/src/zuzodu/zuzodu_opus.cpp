/*
 * Binds the libopus functions into one table of pointers and puts it into the context's slot at
 * startup. Initialising builds the table through a replaceable factory, checks it, and swaps it
 * in; teardown swaps null back and empties the codecs as well. Without a context both do nothing.
 */
#include "zuzodu/src/zuzodu/zuzodu_opus.h"

#include <QCoreApplication>

#include <atomic>

#include <log4cxx/logger.h>

#include "zuzodu/src/zuzodu/zuzodu_log.h"

namespace zuzodu {

namespace {
const log4cxx::LoggerPtr& opusLog()
{
    // The logger pointer is allocated once and never deleted, so it stays usable while other
    // statics are being destroyed.
    static const auto* logger = new log4cxx::LoggerPtr(log4cxx::Logger::getLogger("zuzodu.OpusCodec"));
    return *logger;
}
OpusCodec* makeCodec() { return new OpusCodec(); }
std::atomic<OpusCodec* (*)()> g_factory{makeCodec};
} // namespace

OpusCodec::OpusCodec()
    : opus_get_version_string(::opus_get_version_string),
      opus_encoder_create(::opus_encoder_create),
      opus_encoder_ctl(::opus_encoder_ctl),
      opus_encoder_destroy(::opus_encoder_destroy),
      opus_decoder_create(::opus_decoder_create),
      opus_decoder_ctl(::opus_decoder_ctl),
      opus_decoder_destroy(::opus_decoder_destroy),
      opus_encode(::opus_encode),
      opus_decode_float(::opus_decode_float),
      opus_decoder_get_nb_samples(::opus_decoder_get_nb_samples),
      opus_packet_get_samples_per_frame(::opus_packet_get_samples_per_frame),
      opus_packet_get_nb_samples(::opus_packet_get_nb_samples)
{
    valid = allBound();
}

bool OpusCodec::allBound() const
{
    return opus_get_version_string && opus_encoder_create && opus_encoder_ctl && opus_encoder_destroy && opus_decoder_create &&
           opus_decoder_ctl && opus_decoder_destroy && opus_encode && opus_decode_float && opus_decoder_get_nb_samples &&
           opus_packet_get_samples_per_frame && opus_packet_get_nb_samples;
}

// Calls through the bound entry, so that entry must not be null; initialize checks validity first.
void OpusCodec::report() const { LOG4CXX_DEBUG(opusLog(), "Static Version " << opus_get_version_string()); }

// Null puts the default factory back.
void CodecInit::setFactory(OpusCodec* (*make)()) { g_factory.store(make ? make : makeCodec); }

void CodecInit::initialize()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    OpusCodec* codec = g_factory.load()();
    if (codec && codec->isValid()) {
        codec->report();
        // The exchange publishes the new binding first and returns the previous one, so a repeated
        // initialize frees the old table and the slot never holds a deleted one.
        delete context->opusCodec.exchange(codec);
        return;
    }
    // On failure the slot keeps what it held, and only the rejected binding is deleted.
    Log::logOrQueue(Critical, QCoreApplication::translate("QObject", "CodecInit: Opus could not be loaded; voice encoding and decoding are unavailable."));
    delete codec;
}

void CodecInit::destroy()
{
    VoiceClientContext* context = VoiceClientContext::get();
    if (!context)
        return;
    delete context->opusCodec.exchange(nullptr);
    context->codecs.set({});
}

} // namespace zuzodu
