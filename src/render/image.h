#pragma once
// Counted images and the image-file readers (DDS, TGA, BMP).
//
// An Image holds the pixels of every mip level in one block, level 0 first, rows bottom-up as GL
// takes them. For compressed (S3TC) images the pixel format is the compressed GL format itself
// and rows are rows of 4 x 4 blocks. Readers never read past their input: a truncated or
// inconsistent file gives null with one log line naming the file and the reason. Main thread
// only (counts are plain integers).
#include "core/referenced.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Image : public Referenced {
public:
    Image();

    // Takes the pixels (all levels, level 0 first). mipmapOffsets as described below.
    void setImage(int width, int height, int depth, int32_t internalFormat, uint32_t pixelFormat,
                  uint32_t dataType, std::vector<uint8_t> data, unsigned packing,
                  std::vector<uint32_t> mipmapOffsets = {});
    // Drops the pixels (the image then counts as empty).
    void clear();

    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    int32_t internalFormat() const { return m_internalFormat; }
    uint32_t pixelFormat() const { return m_pixelFormat; }
    uint32_t dataType() const { return m_dataType; }
    unsigned packing() const { return m_packing; }
    // The file's own pixel format; recorded only by the DDS reader, 0 otherwise.
    uint32_t sourcePixelFormat() const { return m_sourcePixelFormat; }
    void setSourcePixelFormat(uint32_t format) { m_sourcePixelFormat = format; }
    const std::string& fileName() const { return m_fileName; }
    void setFileName(const std::string& name) { m_fileName = name; }

    bool hasData() const { return !m_data.empty(); }
    const uint8_t* data() const { return m_data.empty() ? nullptr : m_data.data(); }
    uint8_t* data() { return m_data.empty() ? nullptr : m_data.data(); }
    size_t totalBytes() const { return m_data.size(); }

    // Images with two or more levels: floor(log2(larger side)) entries, entry k the byte offset
    // of level k + 1 from the start of the data, entries past the last level 0. Empty otherwise.
    const std::vector<uint32_t>& mipmapOffsets() const { return m_mipmapOffsets; }
    // Levels present in the data (1 + the nonzero offsets).
    int levelCount() const;
    int levelWidth(int level) const;
    int levelHeight(int level) const;
    size_t levelOffset(int level) const;
    size_t levelBytes(int level) const;

    // Row bytes of width x height x depth of level 0.
    size_t byteSize() const;
    bool isCompressed() const { return isCompressedFormat(m_pixelFormat); }

    // Both flips keep every mip level. A compressed level whose size doesn't let its 4 x 4
    // blocks move whole (a side above 4 and not a multiple of 4) can't be flipped exactly: the
    // image then loses its data and false comes back.
    bool flipVertical();
    bool flipHorizontal();

    // Changes with every new pixel block; a texture re-sends its image when this moves.
    uint64_t serial() const { return m_serial; }
    void dirty();

    static bool isCompressedFormat(uint32_t pixelFormat);
    // Components of a pixel format: RGBA, BGRA and S3TC formats with alpha 4, RGB, BGR and DXT1
    // without alpha 3, luminance-alpha 2, single channels 1, anything else 0.
    static int components(uint32_t pixelFormat);
    // Bytes of one pixel of an uncompressed format and type; 0 for unknown pairs.
    static int pixelBytes(uint32_t pixelFormat, uint32_t dataType);
    // Bytes of a row of width pixels, rounded up to packing (1, 2, 4 or 8). For S3TC formats one
    // row of 4 x 4 blocks (packing ignored).
    static size_t rowBytes(int width, uint32_t pixelFormat, uint32_t dataType, unsigned packing);
    // Bytes of a whole width x height level (S3TC: whole blocks).
    static size_t levelSize(int width, int height, uint32_t pixelFormat, uint32_t dataType, unsigned packing);

protected:
    ~Image() override;

private:
    int m_width = 0, m_height = 0, m_depth = 0;
    int32_t m_internalFormat = 0;
    uint32_t m_pixelFormat = 0, m_dataType = 0;
    unsigned m_packing = 1;
    uint32_t m_sourcePixelFormat = 0;
    std::string m_fileName;
    std::vector<uint8_t> m_data;
    std::vector<uint32_t> m_mipmapOffsets;
    uint64_t m_serial = 0;
};

// Readers through the file layer. The results come with no holder (count 0): take a reference
// (RefPtr) to keep them. Null on failure, logged by the reader.
Image* ReadDDSFile(const char* fileName);
Image* ReadTGAFile(const char* fileName);
// colourKey 0xAABBGGRR, or 0xFFFFFFFF for none. A companion "<base>_alpha.bmp" becomes the
// alpha channel. The image has an alpha channel when the companion exists or the key's alpha
// byte is nonzero; pixels equal to the key (with alpha 255 then, else 0) become all zero.
Image* ReadBMPFile(const char* fileName, uint32_t colourKey);

// The same over bytes in memory; name only labels the log lines.
Image* ReadDDSMemory(const uint8_t* data, size_t size, const char* name);
Image* ReadTGAMemory(const uint8_t* data, size_t size, const char* name);
// alpha may be null (no companion).
Image* ReadBMPMemory(const uint8_t* data, size_t size, uint32_t colourKey, const uint8_t* alpha,
                     size_t alphaSize, const char* name);
