// Stand-in for the kit's wavelet texture codec until it is built: the image reads as black.
#include "skeletal/tsn_local.h"

#define TSN_MODULE "tessel_wavelet"

bool tsnDecodeWaveletTexture(int32_t width, int32_t height, uint32_t, int32_t, const void*, const pixel_layout* layout,
                             int32_t stride, void* destination)
{
    if (!layout || !destination || width < 0 || height < 0 || layout->BytesPerPixel < 0 || layout->BytesPerPixel > 4) {
        TSN_PARAMETER_FAILED(Texture);
        return false;
    }
    auto* row = static_cast<uint8_t*>(destination);
    for (int32_t y = 0; y < height; ++y, row += stride)
        std::memset(row, 0, size_t(width) * size_t(layout->BytesPerPixel));
    return true;
}
