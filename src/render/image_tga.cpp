// TGA reader: true-colour images (types 2 and 10), 24 or 32 bits, any origin corner.
#include "core/dbg.h"
#include "core/fs.h"
#include "render/image.h"
#include "render/image_format.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every rejection in ReadTGAMemory goes through here, so a failed check is one return statement; a
// null name is logged as an empty string.
Image* refuse(const char* name, const char* why)
{
    dbgPrintf("[ReadTGAFile] %s: %s", name ? name : "", why);
    return nullptr;
}

} // namespace

Image* ReadTGAMemory(const uint8_t* data, size_t size, const char* name)
{
    if (!data || size < tga::kHeaderSize)
        return refuse(name, "file shorter than its header");
    uint8_t type = data[tga::kImageType];
    if (type != tga::kTypeTrueColour && type != tga::kTypeTrueColourRle)
        return refuse(name, "only true-colour images (types 2 and 10) are supported");
    uint8_t bits = data[tga::kPixelBits];
    if (bits != 24 && bits != 32)
        return refuse(name, "only 24 and 32 bits per pixel are supported");
    int width = imgLe16(data + tga::kWidth), height = imgLe16(data + tga::kHeight);
    if (width == 0 || height == 0)
        return refuse(name, "bad image size");
    uint8_t descriptor = data[tga::kDescriptor];

    // Skip the id and any colour map (a true-colour file may still carry one).
    size_t pos = tga::kHeaderSize + data[tga::kIdLength];
    // Map entries are rounded up to whole bytes: 256 entries of 15 bits skip 256 * 2 = 512 bytes.
    if (data[tga::kMapType] == 1)
        pos += size_t(imgLe16(data + tga::kMapLength)) * ((size_t(data[tga::kMapBits]) + 7) / 8);
    // From here on pos <= size, so the unsigned size - pos below cannot wrap round.
    if (pos > size)
        return refuse(name, "file too short for its colour map");

    const size_t px = bits / 8;
    const size_t count = size_t(width) * size_t(height);
    // Check before allocating: a packet of 1 + px bytes covers at most 128 pixels.
    if (type == tga::kTypeTrueColour ? (size - pos) / px < count : (size - pos) / (1 + px) * 128 < count)
        return refuse(name, "file too short for its image");
    // An RLE image of 100 x 100 at 24 bits gets here with 316 bytes left (316 / 4 * 128 = 10112
    // pixels) but not with 312 (9984), so a tiny file cannot ask for a huge buffer.
    std::vector<uint8_t> pixels(count * px);
    if (type == tga::kTypeTrueColour) {
        memcpy(pixels.data(), data + pos, pixels.size());
    } else {
        size_t done = 0;
        while (done < count) {
            if (pos >= size)
                return refuse(name, "file too short for its packets");
            uint8_t head = data[pos++];
            // The low seven bits hold the length minus one and the top bit tells a run from
            // literals: 0x83 repeats one pixel 4 times, 0x03 is followed by 4 pixels.
            size_t n = size_t(head & 0x7F) + 1;
            // A packet that runs past the last pixel is cut there: nothing lands outside the image.
            size_t take = n < count - done ? n : count - done;
            uint8_t* out = pixels.data() + done * px;
            if (head & 0x80) {
                if (size - pos < px)
                    return refuse(name, "file too short for its packets");
                for (size_t i = 0; i < take; ++i)
                    memcpy(out + i * px, data + pos, px);
                pos += px;
            } else {
                // Tested against n, not take, because pos moves on by the whole packet even when
                // its tail is cut.
                if ((size - pos) / px < n)
                    return refuse(name, "file too short for its packets");
                memcpy(out, data + pos, take * px);
                pos += n * px;
            }
            done += take;
        }
    }

    Image* image = new Image;
    // TGA stores blue first, hence the BGR source formats; pixels is moved from and must not be
    // used after this call.
    image->setImage(width, height, 1, bits == 32 ? GL_RGBA8 : GL_RGB8, bits == 32 ? GL_BGRA : GL_BGR,
                    GL_UNSIGNED_BYTE, std::move(pixels), 1);
    // GL's first row is the bottom one.
    if (descriptor & tga::kTopToBottom)
        image->flipVertical();
    // The two flips are independent, so together they cover all four origin corners.
    if (descriptor & tga::kRightToLeft)
        image->flipHorizontal();
    return image;
}

Image* ReadTGAFile(const char* fileName)
{
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    if (!fileName || !fsLoadFile(fileName, &buf, &size)) {
        dbgPrintf("[ReadTGAFile] cannot open %s", fileName ? fileName : "");
        return nullptr;
    }
    Image* image = ReadTGAMemory(buf, size, fileName);
    // The file buffer can go at once: the decoder copied the pixels into a vector of its own.
    free(buf);
    if (image)
        image->setFileName(fileName);
    return image;
}
