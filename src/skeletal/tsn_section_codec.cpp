// Section decompression dispatch by compression type.
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_compression"

bool tsnSectionCodecAvailable(int32_t compressionType)
{
    return compressionType == 0;
}

void tsnReportSectionCodec(int32_t compressionType)
{
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::Compressor, TSN_MODULE, __LINE__,
           compressionType > 4 || compressionType < 0 ? "Unrecognized compression type %d"
                                                      : "Compression type %d is not supported by this build",
           compressionType);
}

bool tsnDecompressSection(int32_t compressionType, bool, uint32_t storedSize, const uint8_t* stored, uint32_t,
                          uint32_t, uint32_t expandedSize, void* destination)
{
    if (compressionType == 0 && storedSize >= expandedSize) {
        std::memcpy(destination, stored, expandedSize);
        return true;
    }
    tsnReportSectionCodec(compressionType);
    return false;
}
