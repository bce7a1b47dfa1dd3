// Section decompression dispatch by compression type.
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_compression"

bool tsnSectionCodecAvailable(int32_t compressionType)
{
    return compressionType >= 0 && compressionType <= 4;
}

// Both texts hold a single %d, so one argument serves either.
void tsnReportSectionCodec(int32_t compressionType)
{
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Compressor, TSN_MODULE, __LINE__,
           compressionType > 4 || compressionType < 0 ? "Unrecognized compression type %d"
                                                      : "Compression type %d is not supported by this build",
           compressionType);
}

bool tsnDecompressSection(int32_t compressionType, bool byteReversed, uint32_t storedSize, const uint8_t* stored,
                          uint32_t first16Bit, uint32_t first8Bit, uint32_t expandedSize, void* destination)
{
    if (compressionType == 1)
        return Squeeze0Decompress(byteReversed, storedSize, stored, first16Bit, first8Bit, expandedSize, destination);
    if (compressionType == 2)
        return Squeeze1Decompress(byteReversed, storedSize, stored, first16Bit, first8Bit, expandedSize, destination);
    // Types 3 and 4 share one decoder, which is not told the byte order.
    if (compressionType == 3 || compressionType == 4)
        return tsnDecodeSectionType3(storedSize, stored, first16Bit, first8Bit, expandedSize, destination);
    // Type 0 is stored bytes: expandedSize of them are copied and any surplus is ignored. Too few
    // stored bytes would make the copy read past the input, so that case falls through to the
    // error, as unknown types do.
    if (compressionType == 0 && storedSize >= expandedSize) {
        std::memcpy(destination, stored, expandedSize);
        return true;
    }
    tsnReportSectionCodec(compressionType);
    return false;
}
