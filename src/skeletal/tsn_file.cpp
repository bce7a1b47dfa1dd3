// Reading tsl files from memory: magic and header checks, sections, pointer fix-ups, byte order.
// Every offset, count and reference a file gives is checked before it is used.
#include "skeletal/tsn_codec.h"
#include "skeletal/tsn_local.h"

#include "platform/plat_memory.h"

#define TSN_MODULE "tessel_file"

namespace {


// These are macros rather than functions so that __LINE__ gives the place of the report.
#define TSN_FILE_ERROR(...) \
    tsnLog(tsnLogMessageType::Error, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__, __VA_ARGS__)
#define TSN_FILE_WARNING(...) \
    tsnLog(tsnLogMessageType::Warning, tsnLogMessageOrigin::FileReading, TSN_MODULE, __LINE__, __VA_ARGS__)

// Alignment of sections beyond this is refused rather than honoured.
constexpr uint32_t kMaxSectionAlignment = 4096;
// Sections from this size are filled through large pages where the system has them: the first
// touch of fresh memory, page by page, costs far more than the copy into it.
constexpr uint32_t kLargePageSectionSize = 4u << 20;

} // namespace

// The row number carries the meaning: kRowPointerSize and kRowLittleEndian are indexed by it, and
// tsnGetPlatformFormat names row 2 directly. Reordering the rows means changing all three.
const uint8_t tsnFileMagicTable[4][16] = {
    {0x29, 0xde, 0x6c, 0xc0, 0xba, 0xa4, 0x53, 0x2b, 0x25, 0xf5, 0xb7, 0xa5, 0xf6, 0x66, 0xe2, 0xee},
    {0x0e, 0x11, 0x95, 0xb5, 0x6a, 0xa5, 0xb5, 0x4b, 0xeb, 0x28, 0x28, 0x50, 0x25, 0x78, 0xb3, 0x04},
    {0xe5, 0x9b, 0x49, 0x5e, 0x6f, 0x63, 0x1f, 0x14, 0x1e, 0x13, 0xeb, 0xa9, 0x90, 0xbe, 0xed, 0xc4},
    {0x31, 0x95, 0xd4, 0xe3, 0x20, 0xdc, 0x4f, 0x62, 0xcc, 0x36, 0xd0, 0x3a, 0xb1, 0x82, 0xff, 0x89},
};
// This magic says nothing of pointer size, so such files are taken as 32-bit. Stored as written it
// means little-endian, and with each word reversed it means big-endian.
const uint8_t tsnOldFileMagic[16] = {0xb8, 0x67, 0xb0, 0xca, 0xf8, 0x6d, 0xb1, 0x0f,
                                     0x84, 0x72, 0x8c, 0x7e, 0x5e, 0x19, 0x00, 0x1e};

namespace {

const int32_t kRowPointerSize[4] = {32, 32, 64, 64};
const bool kRowLittleEndian[4] = {true, false, true, false};

// Compares with the bytes of each 4-byte word turned round while the words keep their order: 1 2 3
// 4 matches 4 3 2 1 within one word.
bool wordsReversedEqual(const uint8_t* magic, const uint8_t* row)
{
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b)
            if (magic[4 * w + b] != row[4 * w + 3 - b])
                return false;
    return true;
}

} // namespace

// Both outputs may be null and are written only on a match, so after false the caller's variables
// keep what they held.
bool tsnMatchFileMagic(const uint8_t* magic, int32_t* pointerSize, bool* littleEndian)
{
    int32_t size = 0;
    bool little = false;
    bool found = true;
    if (std::memcmp(magic, tsnOldFileMagic, 16) == 0) {
        size = 32;
        little = true;
    } else if (wordsReversedEqual(magic, tsnOldFileMagic)) {
        size = 32;
        little = false;
    } else {
        found = false;
        for (int row = 0; row < 4 && !found; ++row) {
            // Either byte order of a row gives that row's answer. The endianness comes from the
            // row matched, not from which of the two comparisons succeeded, unlike the old magic
            // above.
            if (std::memcmp(magic, tsnFileMagicTable[row], 16) == 0 || wordsReversedEqual(magic, tsnFileMagicTable[row])) {
                size = kRowPointerSize[row];
                little = kRowLittleEndian[row];
                found = true;
            }
        }
    }
    if (!found) {
        TSN_FILE_WARNING("Magic value (0x%x, 0x%x, 0x%x, 0x%x) doesn't match any known file format",
                         tsnLoad<uint32_t>(magic), tsnLoad<uint32_t>(magic + 4), tsnLoad<uint32_t>(magic + 8),
                         tsnLoad<uint32_t>(magic + 12));
        return false;
    }
    if (pointerSize)
        *pointerSize = size;
    if (littleEndian)
        *littleEndian = little;
    return true;
}

// Row 2 stands for 64-bit pointers and little-endian data, so that is the format this build treats
// as its own.
void tsnGetPlatformFormat(int32_t* pointerSize, bool* littleEndian)
{
    tsnMatchFileMagic(tsnFileMagicTable[2], pointerSize, littleEndian);
}

// Decodes without changing the block: the header size at byte 16 is returned in machine order but
// stays in file order in the block.
bool tsnDecodeMagicBlock(const uint8_t* magicBlock, uint32_t* headerSize, bool* byteReversed, bool* pointerSizeDiffers)
{
    if (!magicBlock || !headerSize || !byteReversed || !pointerSizeDiffers) {
        TSN_PARAMETER_FAILED(FileReading);
        return false;
    }
    int32_t pointerSize;
    bool little;
    if (!tsnMatchFileMagic(magicBlock, &pointerSize, &little))
        return false;
    *byteReversed = !little;
    *pointerSizeDiffers = pointerSize != 64;
    uint32_t size = tsnLoad<uint32_t>(magicBlock + 16);
    *headerSize = little ? size : tsnReverse32(size);
    return true;
}

// Replaces the 16 magic bytes by the table row of the same format, so an old little-endian file
// gets row 0 and an old big-endian one row 1. The header size and format words behind them are
// left as they are, and an unknown magic becomes zeros.
void tsnNormalizeFileMagic(uint8_t* magicBlock)
{
    int32_t pointerSize;
    bool little;
    for (int row = 0; row < 4; ++row) {
        // Pointer size and endianness together pick one row, since the four rows cover the four
        // combinations.
        if (tsnMatchFileMagic(magicBlock, &pointerSize, &little) && pointerSize == kRowPointerSize[row] &&
            little == kRowLittleEndian[row]) {
            std::memcpy(magicBlock, tsnFileMagicTable[row], 16);
            return;
        }
    }
    std::memset(magicBlock, 0, 16);
}

// Nothing is checked here: the section index must be in range and the offset inside the section
// before the call. A section that isn't loaded gives null whatever the offset.
void* tsnResolveReference(void* const* sections, tsnReference reference)
{
    auto* base = static_cast<uint8_t*>(sections[reference.SectionIndex]);
    return base ? base + reference.Offset : nullptr;
}

// A section holds 32-bit data first, then 16-bit data, then bytes. With splits at 100 and 160 in a
// section of 200 bytes, 25 words and 30 half-words are reversed and the last 40 bytes are left
// alone.
void tsnReverseSectionBytes(uint32_t first16Bit, uint32_t first8Bit, void* section)
{
    auto* bytes = static_cast<uint8_t*>(section);
    tsnReverse32Block(first16Bit, bytes);
    if (first8Bit > first16Bit)
        tsnReverse16Block(first8Bit - first16Bit, bytes + first16Bit);
}

// Applies records without range checks, so they must have been checked before. fixOnePointer is
// the form that checks each record as it goes.
void tsnApplyPointerFixups(int32_t count, const tsnPointerFixup* fixups, void* const* sections, void* section)
{
    auto* base = static_cast<uint8_t*>(section);
    for (int32_t i = 0; i < count; ++i) {
        tsnPointerFixup f = tsnLoad<tsnPointerFixup>(&fixups[i]);
        tsnStore<void*>(base + f.FromOffset, tsnResolveReference(sections, f.To));
    }
}

void tsnApplyMixedMarshalling(int32_t count, const tsnMixedMarshallingFixup* records, void* const* sections,
                              void* section)
{
    auto* base = static_cast<uint8_t*>(section);
    for (int32_t i = 0; i < count; ++i) {
        tsnMixedMarshallingFixup r = tsnLoad<tsnMixedMarshallingFixup>(&records[i]);
        // The type definition is read from a loaded section, so it must already be in machine
        // order with its own pointers set when the records are applied.
        auto* type = static_cast<const tsnMemberDefinition*>(tsnResolveReference(sections, r.Type));
        tsnReverseTypeBytes(type, int32_t(r.Count), base + r.Offset);
    }
}

const char* tsnGetStandardSectionName(int32_t sectionIndex)
{
    static const char* const names[] = {"0 - StandardMainSection",
                                        "1 - StandardRigidVertexSection",
                                        "2 - StandardRigidIndexSection",
                                        "3 - StandardDeformableVertexSection",
                                        "4 - StandardDeformableIndexSection",
                                        "5 - StandardTextureSection",
                                        "6 - StandardDiscardableSection",
                                        "7 - StandardUnloadedSection"};
    return sectionIndex >= 0 && sectionIndex < 8 ? names[sectionIndex] : "(non-standard section)";
}

// SectionArrayOffset counts from the start of the header block. The entries live in that block, so
// the pointer is good until tsnFreeFile.
const tsnFileSection* tsnGetFileSectionEntries(const tsnFile* file)
{
    if (!file || !file->Header)
        return nullptr;
    return reinterpret_cast<const tsnFileSection*>(reinterpret_cast<const uint8_t*>(file->Header) +
                                                   file->Header->SectionArrayOffset);
}

// ---------------------------------------------------------------------------------------------
// Readers

namespace {

// Base must stay the first member: the functions below cast the reader they are given to this
// type, and memoryClose frees the whole record through that same pointer.
struct tsnMemoryReader {
    tsnFileReader Base;
    int32_t Size;
    // Borrowed, not copied. The caller must keep the bytes in place until the reader is closed,
    // and closing doesn't free them.
    const uint8_t* Data;
};

void memoryClose(tsnFileReader* reader)
{
    TSN_DEALLOCATE(reader);
}

int32_t memoryRead(tsnFileReader* reader, int32_t position, int32_t length, void* destination)
{
    auto* r = reinterpret_cast<tsnMemoryReader*>(reader);
    if (position < 0 || position > r->Size || length < 0) {
        TSN_PARAMETER_FAILED(FileReading);
        return 0;
    }
    // A read that crosses the end is shortened: with 100 bytes of data, 20 bytes asked for at 90
    // return 10. A position equal to the size is allowed and returns 0.
    int32_t n = r->Size - position < length ? r->Size - position : length;
    if (n > 0)
        std::memcpy(destination, r->Data + position, size_t(n));
    return n;
}

bool memorySize(tsnFileReader* reader, int32_t* size)
{
    *size = reinterpret_cast<tsnMemoryReader*>(reader)->Size;
    return true;
}

int32_t readerSize(tsnFileReader* reader)
{
    // A reader that can't tell its size counts as empty, so fitsInReader then refuses everything
    // but a zero length at position 0.
    int32_t size = 0;
    return reader->Size(reader, &size) ? size : 0;
}

// Reads length bytes at a 64-bit position; false for anything outside the data.
bool readExact(tsnFileReader* reader, uint64_t position, uint64_t length, void* destination)
{
    // Readers take signed 32-bit positions and lengths, so the end of the read must stay within
    // INT32_MAX. Subtracting position from the limit, rather than adding the two, can't wrap.
    if (position > uint64_t(INT32_MAX) || length > uint64_t(INT32_MAX) - position)
        return false;
    // An empty read succeeds without a call to the reader, even at a position beyond the data.
    if (length == 0)
        return true;
    return reader->Read(reader, int32_t(position), int32_t(length), destination) == int32_t(length);
}

bool fitsInReader(tsnFileReader* reader, uint64_t position, uint64_t length)
{
    uint64_t size = uint64_t(readerSize(reader));
    // The position is tested first, so the subtraction can't go below zero. For 100 bytes, 50 at
    // position 60 fail because only 40 are left.
    return position <= size && length <= size - position;
}

} // namespace

bool tsnInitFileReader(tsnFileReaderClose* close, tsnFileReaderRead* read, tsnFileReaderSize* size,
                       tsnFileReader* reader)
{
    if (!close || !read || !size || !reader) {
        TSN_PARAMETER_FAILED(FileReading);
        return false;
    }
    reader->Close = close;
    reader->Read = read;
    reader->Size = size;
    return true;
}

tsnFileReader* tsnCreateMemoryReader(int32_t size, const void* data)
{
    // Null data is accepted for a size of zero, which gives a reader with nothing to read.
    if (size < 0 || (!data && size != 0)) {
        TSN_PARAMETER_FAILED(FileReading);
        return nullptr;
    }
    auto* reader = static_cast<tsnMemoryReader*>(TSN_ALLOCATE(8, sizeof(tsnMemoryReader), TesselAllocationUnknown));
    if (!reader)
        return nullptr;
    tsnInitFileReader(memoryClose, memoryRead, memorySize, &reader->Base);
    reader->Size = size;
    reader->Data = static_cast<const uint8_t*>(data);
    return &reader->Base;
}

void tsnCloseFileReader(tsnFileReader* reader)
{
    if (reader)
        reader->Close(reader);
}

// ---------------------------------------------------------------------------------------------
// Header

namespace {

// The header region, normalised: 72 header bytes, then the section array at offset 72 or more.
// *regionBytes receives the bytes of the block that hold the header region after the move.
tsnFileHeader* tsnReadFileHeader(tsnFileReader* reader, bool* byteReversed, bool* pointerSizeDiffers, uint8_t* magic,
                              uint64_t* regionBytes)
{
    // These 32 bytes hold the magic in the first 16, the header size at 16 and the header format
    // at 20.
    if (!readExact(reader, 0, 32, magic)) {
        TSN_FILE_ERROR("Unable to read magic value");
        return nullptr;
    }
    uint32_t headerSize;
    if (!tsnDecodeMagicBlock(magic, &headerSize, byteReversed, pointerSizeDiffers)) {
        TSN_FILE_ERROR("File is not a Tessel file");
        return nullptr;
    }
    // Must follow the decoding, which has to see the file's own magic. The caller keeps this block
    // in the file record, where the format is matched again later.
    tsnNormalizeFileMagic(magic);
    uint32_t format = tsnLoad<uint32_t>(magic + 20);
    // Only zero is accepted, and zero reads the same in both byte orders, so the word needs no
    // reversal.
    if (format != 0) {
        TSN_FILE_ERROR("File has an unrecognized header format (%d)", int32_t(format));
        return nullptr;
    }
    // The header size includes the 32 bytes already read. A size of 16 gives -16, and one too
    // large for a signed value also turns negative, so the one test below refuses both.
    int32_t length = int32_t(headerSize - 32u);
    if (length <= 0) {
        TSN_PARAMETER_FAILED(FileReading);
        TSN_FILE_ERROR("Unable to read file header");
        return nullptr;
    }
    // Tested before the allocation, so a header size larger than the file takes no memory.
    if (!fitsInReader(reader, 32, uint64_t(length))) {
        TSN_FILE_ERROR("Unable to read file header");
        TSN_FILE_ERROR("Unable to read file header");
        return nullptr;
    }
    // Room for the region and for its section array moved to 72.
    uint64_t capacity = tsnAlignUp(uint64_t(length) + 72 + 4, 4);
    auto* block = static_cast<uint8_t*>(TSN_ALLOCATE(4, capacity, TesselAllocationFileData));
    if (!block)
        return nullptr;
    // Zeros stand in for the header fields that a region shorter than 72 bytes doesn't have.
    std::memset(block, 0, size_t(capacity));
    if (!readExact(reader, 32, uint64_t(length), block)) {
        TSN_DEALLOCATE(block);
        TSN_FILE_ERROR("Unable to read file header");
        TSN_FILE_ERROR("Unable to read file header");
        return nullptr;
    }
    // The section array may start anywhere after the header's fields (or, in older files, among
    // them): it is moved to 72, where its words are aligned, before anything is put in this
    // machine's byte order.
    uint32_t offset = tsnLoad<uint32_t>(block + 12);
    if (*byteReversed)
        offset = tsnReverse32(offset);
    // A start below 72 is believed only if the rest of the region is a whole number of 44-byte
    // entries. With a region of 144 bytes and a start at 56, the 88 bytes left make two entries.
    if (offset < 72 && (offset > uint32_t(length) || (uint32_t(length) - offset) % 44 != 0)) {
        TSN_DEALLOCATE(block);
        TSN_PARAMETER_FAILED(FileReading);
        TSN_FILE_ERROR("Unable to read file header");
        return nullptr;
    }
    const uint64_t arrayBytes = offset <= uint32_t(length) ? uint64_t(uint32_t(length) - offset) : 0;
    uint64_t region = uint64_t(length);
    // For that region of 144 with a start at 56, the 88 bytes move to 72, bytes 56 to 71 are
    // cleared because they held entry data and not header fields, and the region becomes 160 bytes
    // long.
    if (offset != 72 && offset <= uint32_t(length)) {
        tsnCopyOverlapping(arrayBytes, block + offset, block + 72);
        if (offset < 72)
            std::memset(block + offset, 0, 72 - offset);
        // Clears what an array that moved down leaves behind it, so that old entry bytes aren't
        // found after the new end.
        std::memset(block + 72 + arrayBytes, 0, size_t(capacity - 72 - arrayBytes));
        region = 72 + arrayBytes;
    }
    // The header and the array are treated as runs of 32-bit words. The array length is rounded up
    // to a whole word, for which the capacity leaves room.
    if (*byteReversed) {
        tsnReverse32Block(72, block);
        tsnReverse32Block(tsnAlignUp(region > 72 ? region - 72 : 0, 4), block + 72);
    }
    auto* header = reinterpret_cast<tsnFileHeader*>(block);
    // Has to come after the reversal, which would turn the 72 round. An offset beyond the region
    // is left as it was, and the check below then refuses it, since the array end can't be less
    // than its start.
    if (offset <= uint32_t(length))
        header->SectionArrayOffset = 72;
    uint64_t arrayEnd = uint64_t(header->SectionArrayOffset) + 44 * uint64_t(header->SectionArrayCount);
    // The sum is made in 64 bits, so a huge count can't wrap to a small end. The count must also
    // fit a signed value, because the file record keeps it as int32_t.
    if (header->SectionArrayCount > uint32_t(INT32_MAX) || arrayEnd > region) {
        TSN_FILE_ERROR("Section array (%d sections) does not fit in the file header", int32_t(header->SectionArrayCount));
        TSN_DEALLOCATE(block);
        return nullptr;
    }
    // Another version is reported but still read.
    if (header->Version != tsnCurrentFileVersion)
        TSN_FILE_WARNING("File is file format revision %d (current version is %d)", int32_t(header->Version),
                         int32_t(tsnCurrentFileVersion));
    *regionBytes = region;
    return header;
}

// Whether a type 3 or 4 stream of stored bytes can expand to expanded bytes: it starts with a
// 2-byte magic and every 64 KiB block of output takes at least a 2-byte header. Checked before
// the output is allocated, so a small file can't claim gigabytes.
bool packedCanHold(uint64_t stored, uint64_t expanded)
{
    // An output of 65536 bytes is one block and needs at least 4 stored bytes; 65537 bytes are two
    // blocks and need 6.
    return stored >= 2 + 2 * ((expanded + 65535) / 65536);
}

// Types 1 and 2 code each symbol adaptively, so a few stored bytes can stand for a very long
// output and no bound follows from the stored size; a section of a model never comes near this.
constexpr uint64_t kArithmeticSectionLimit = uint64_t(256) << 20;

// A section entry is checked before anything of it is loaded.
bool checkSectionEntry(tsnFileReader* reader, const tsnFileSection& s, int32_t i)
{
    {
        // The splits must rise in order, and the 32-bit and 16-bit spans must hold whole words and
        // half-words, because tsnReverseSectionBytes works through them by those units.
        if (s.First16Bit > s.First8Bit || s.First8Bit > s.ExpandedDataSize || s.First16Bit % 4 != 0 ||
            (s.First8Bit - s.First16Bit) % 2 != 0) {
            TSN_FILE_ERROR("Section %d has split offsets out of order (%d, %d, %d)", i, int32_t(s.First16Bit),
                           int32_t(s.First8Bit), int32_t(s.ExpandedDataSize));
            return false;
        }
        // An empty section passes whatever its format, alignment and offset say, since nothing of
        // it will be loaded.
        if (s.ExpandedDataSize == 0)
            return true;
        if (!tsnSectionCodecAvailable(int32_t(s.Format))) {
            tsnReportSectionCodec(int32_t(s.Format));  // before any memory is taken for the expansion
            return false;
        }
        if (s.InternalAlignment > kMaxSectionAlignment) {
            TSN_FILE_ERROR("Section %d asks for an alignment of %d", i, int32_t(s.InternalAlignment));
            return false;
        }
        // One MiB of output is 16 blocks, so a packed section that claims it with fewer than 34
        // stored bytes is refused.
        if (((s.Format == 3 || s.Format == 4) && !packedCanHold(s.DataSize, s.ExpandedDataSize)) ||
            ((s.Format == 1 || s.Format == 2) && s.ExpandedDataSize > kArithmeticSectionLimit)) {
            TSN_FILE_ERROR("Section %d claims %u bytes from %u stored", i, unsigned(s.ExpandedDataSize),
                           unsigned(s.DataSize));
            return false;
        }
        if (s.Format == 0 && s.DataSize != s.ExpandedDataSize) {
            TSN_FILE_ERROR("Section %d stores %d bytes for %d", i, int32_t(s.DataSize), int32_t(s.ExpandedDataSize));
            return false;
        }
        if (!fitsInReader(reader, s.DataOffset, s.DataSize)) {
            TSN_FILE_ERROR("Section %d data lies beyond the end of the file", i);
            return false;
        }
    }
    return true;
}

// Returns the section in file byte order, null both for an empty section and for a failure, so
// callers tell the two apart by ExpandedDataSize. A caller's buffer must hold at least that many
// bytes; its size isn't known here.
void* tsnLoadSectionData(tsnFileReader* reader, const tsnFileSection& entry, bool byteReversed, void* buffer)
{
    if (entry.ExpandedDataSize == 0)
        return nullptr;
    void* destination = buffer;
    if (!destination) {
        tsnAggrAlloc plan;
        // The plan writes the address into destination when it ends, and a failed allocation
        // leaves null there.
        tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
        tsnAggrAllocSetAlignment(&plan, entry.InternalAlignment);
        tsnAggrAllocPush(&plan, &destination, tsnAlignUp(entry.ExpandedDataSize, 4));
        tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationFileData);
        if (!destination)
            return nullptr;
        // The advice has to be given before the first write, since pages are set up when they are
        // first touched.
        if (entry.ExpandedDataSize >= kLargePageSectionSize)
            platAdviseLargePages(destination, entry.ExpandedDataSize);
        // The block is rounded up to whole words and the spare bytes are cleared: 4097 bytes get 3
        // zero bytes behind them. A caller's buffer gets no such padding.
        uint64_t padded = tsnAlignUp(entry.ExpandedDataSize, 4);
        std::memset(static_cast<uint8_t*>(destination) + entry.ExpandedDataSize, 0,
                    size_t(padded - entry.ExpandedDataSize));
    }
    bool ok = false;
    // Plain data is read straight into place and type 4 is decoded chunk by chunk. The other types
    // need their stored bytes in memory as a whole, in a temporary block freed right after.
    if (entry.Format == 0) {
        ok = entry.DataSize <= entry.ExpandedDataSize &&
             readExact(reader, entry.DataOffset, entry.DataSize, destination);
    } else if (entry.Format == 4) {
        ok = tsnStreamDecompress(reader, int32_t(entry.DataOffset), byteReversed, 4, entry.DataSize,
                                 entry.ExpandedDataSize, destination);
    } else {
        uint32_t slack = entry.Format == 1 || entry.Format == 2 ? 4 : 0;
        auto* stored = static_cast<uint8_t*>(
            TSN_ALLOCATE(4, uint64_t(entry.DataSize) + slack, TesselAllocationTemporary));
        if (stored) {
            if (readExact(reader, entry.DataOffset, entry.DataSize, stored))
                ok = tsnDecompressSection(int32_t(entry.Format), byteReversed, entry.DataSize, stored,
                                          entry.First16Bit, entry.First8Bit, entry.ExpandedDataSize, destination);
            TSN_DEALLOCATE(stored);
        }
    }
    // Only memory taken here is freed. A buffer from the caller stays with the caller and may hold
    // part of the section.
    if (!ok) {
        if (!buffer)
            TSN_DEALLOCATE(destination);
        return nullptr;
    }
    return destination;
}

} // namespace

// Loads one section and puts its plain data in machine order, but applies no fix-ups. A non-null
// buffer receives the data and stays the caller's property.
bool tsnReadFileSection(tsnFileReader* reader, tsnFile* file, int32_t index, void* buffer)
{
    if (!reader || !file || !file->Header || index < 0 || index >= file->SectionCount) {
        TSN_PARAMETER_FAILED(FileReading);
        return false;
    }
    // A loaded section is kept and counts as success, so the buffer passed in this call remains
    // unused.
    if (file->Sections[index]) {
        TSN_FILE_WARNING("Ignored request to read already populated file section %d", index);
        return true;
    }
    const tsnFileSection& entry = tsnGetFileSectionEntries(file)[index];
    if (!checkSectionEntry(reader, entry, index))
        return false;
    file->Sections[index] = tsnLoadSectionData(reader, entry, file->IsByteReversed != 0, buffer);
    // Remembers who owns the memory: freeSection doesn't deallocate a section that sits in a
    // caller's buffer.
    file->IsUserMemory[index] = file->Sections[index] && buffer ? 1 : 0;
    if (file->Sections[index] && file->IsByteReversed)
        tsnReverseSectionBytes(entry.First16Bit, entry.First8Bit, file->Sections[index]);
    // A file in machine order has nothing left to marshal, so its sections count as done. A
    // reversed one waits for tsnMarshalSection.
    file->Marshalled[index] = file->IsByteReversed ? 0 : 1;
    return entry.ExpandedDataSize == 0 || file->Sections[index] != nullptr;
}

namespace {

// Reads count records of recordSize at the entry's offset; null array and true for count 0.
bool readRecordArray(tsnFileReader* reader, const tsnFileSection& entry, bool byteReversed, uint32_t offset,
                     uint32_t count, uint32_t recordSize, void** array)
{
    *array = nullptr;
    if (count == 0)
        return true;
    uint64_t bytes = uint64_t(count) * recordSize;
    // The count gives the expanded size only, so for packed records this range check would be
    // meaningless. They are checked through their own length word instead.
    if (entry.Format != 4 && !fitsInReader(reader, offset, bytes))
        return false;
    if (bytes > uint64_t(INT32_MAX))
        return false;
    uint32_t length = 0;
    // A packed array starts with a 4-byte stored length in file order, and the stream follows it
    // at offset + 4.
    if (entry.Format == 4) {
        if (!readExact(reader, offset, 4, &length))
            return false;
        if (byteReversed)
            length = tsnReverse32(length);
        if (!packedCanHold(length, bytes))
            return false;
    }
    void* data = TSN_ALLOCATE(4, bytes, TesselAllocationTemporary);
    if (!data)
        return false;
    bool ok;
    if (entry.Format == 4) {
        ok = tsnStreamDecompress(reader, int32_t(offset + 4u), byteReversed, 4, length, uint32_t(bytes), data);
    } else {
        ok = readExact(reader, offset, bytes, data);
    }
    if (!ok) {
        TSN_DEALLOCATE(data);
        return false;
    }
    // Every field of a record is taken as a 32-bit word, so the array is reversed as one block. On
    // success it belongs to the caller, who has to free it.
    if (byteReversed)
        tsnReverse32Block(bytes, data);
    *array = data;
    return true;
}

bool tsnReadFixupArray(tsnFileReader* reader, const tsnFileSection& entry, bool byteReversed, void** array)
{
    return readRecordArray(reader, entry, byteReversed, entry.PointerFixupArrayOffset, entry.PointerFixupArrayCount,
                           sizeof(tsnPointerFixup), array);
}

bool tsnReadMarshallingArray(tsnFileReader* reader, const tsnFileSection& entry, bool byteReversed, void** array)
{
    return readRecordArray(reader, entry, byteReversed, entry.MixedMarshallingFixupArrayOffset,
                           entry.MixedMarshallingFixupArrayCount, sizeof(tsnMixedMarshallingFixup), array);
}

bool referenceInside(const tsnFile* file, tsnReference r, uint64_t length)
{
    if (r.SectionIndex >= uint32_t(file->SectionCount))
        return false;
    uint64_t size = tsnGetFileSectionEntries(file)[r.SectionIndex].ExpandedDataSize;
    // A section without memory can only be named by an empty reference at offset 0. In a loaded
    // one, an offset equal to the size is allowed when the length is zero.
    if (!file->Sections[r.SectionIndex])
        return r.Offset == 0 && length == 0;
    return r.Offset <= size && length <= size - r.Offset;
}

// One pointer fix-up checked and applied: an 8-byte slot inside the section, a target inside a
// loaded section (or offset 0 of an empty one, which gives null).
inline bool fixOnePointer(tsnFile* file, const tsnFileSection* entries, uint8_t* base, uint64_t size,
                          const uint8_t* record)
{
    const uint32_t from = tsnLoad<uint32_t>(record);
    const uint32_t toSection = tsnLoad<uint32_t>(record + 4);
    const uint32_t toOffset = tsnLoad<uint32_t>(record + 8);
    // The size is tested first so that size - 8 can't wrap. In a section of 20 bytes the last slot
    // may start at 12.
    if (size < 8 || from > size - 8 || toSection >= uint32_t(file->SectionCount))
        return false;
    auto* target = static_cast<uint8_t*>(file->Sections[toSection]);
    // A target exactly at the end of its section is accepted, as for a pointer to an array with no
    // elements.
    if (target ? toOffset > tsnLoad<uint32_t>(&entries[toSection].ExpandedDataSize) : toOffset != 0)
        return false;
    tsnStore<void*>(base + from, target ? target + toOffset : nullptr);
    return true;
}

// Reads, checks and applies the pointer fix-ups of one section, a slice at a time through a small
// buffer, so that a million fix-ups take no memory of their own. A bad one stops the read: the
// caller frees the file with whatever was already written into it.
bool tsnApplySectionFixups(tsnFileReader* reader, tsnFile* file, int32_t index)
{
    // Fix-ups store real addresses, so the sections they point into must be loaded before this
    // runs.
    const tsnFileSection* entries = tsnGetFileSectionEntries(file);
    const tsnFileSection& entry = entries[index];
    const uint32_t count = entry.PointerFixupArrayCount;
    if (count == 0)
        return true;
    auto* base = static_cast<uint8_t*>(file->Sections[index]);
    // A section without memory gets size 0, so its first fix-up fails in fixOnePointer before base
    // is used.
    const uint64_t size = base ? entry.ExpandedDataSize : 0;
    const bool reversed = file->IsByteReversed != 0;
    auto fail = [&](uint32_t i) {
        TSN_FILE_ERROR("Pointer fix-up %d of section %d points outside the file", int32_t(i), index);
        return false;
    };
    if (entry.Format == 4) {
        // Packed record arrays only decode whole.
        void* records = nullptr;
        if (!tsnReadFixupArray(reader, entry, reversed, &records)) {
            TSN_FILE_ERROR("Unable to read the pointer fix-ups of section %d", index);
            return false;
        }
        bool ok = true;
        // Stops at the first bad record, with ok carrying the result past the release of the
        // array.
        for (uint32_t i = 0; ok && i < count; ++i)
            if (!fixOnePointer(file, entries, base, size, static_cast<const uint8_t*>(records) + 12 * uint64_t(i)))
                ok = fail(i);
        TSN_DEALLOCATE(records);
        return ok;
    }
    // Tests the whole range once at the start, so an array that runs past the end fails before any
    // pointer is written.
    if (!fitsInReader(reader, entry.PointerFixupArrayOffset, uint64_t(count) * sizeof(tsnPointerFixup))) {
        TSN_FILE_ERROR("Unable to read the pointer fix-ups of section %d", index);
        return false;
    }
    constexpr uint32_t kSlice = 1024;
    alignas(8) uint8_t slice[kSlice * sizeof(tsnPointerFixup)];
    for (uint32_t done = 0; done < count;) {
        // 2500 fix-ups are read as slices of 1024, 1024 and 452. At 12 bytes each, a full slice
        // takes 12288 bytes of stack.
        const uint32_t n = count - done < kSlice ? count - done : kSlice;
        const uint64_t bytes = uint64_t(n) * sizeof(tsnPointerFixup);
        if (!readExact(reader, uint64_t(entry.PointerFixupArrayOffset) + uint64_t(done) * sizeof(tsnPointerFixup),
                       bytes, slice)) {
            TSN_FILE_ERROR("Unable to read the pointer fix-ups of section %d", index);
            return false;
        }
        if (reversed)
            tsnReverse32Block(bytes, slice);
        for (uint32_t i = 0; i < n; ++i)
            if (!fixOnePointer(file, entries, base, size, slice + 12 * uint64_t(i)))
                return fail(done + i);
        done += n;
    }
    return true;
}

// Reverses the mixed members of one section's objects once; the pointer slots of string and
// array members come out reversed, so they are filled again.
bool tsnMarshalSection(tsnFileReader* reader, tsnFile* file, int32_t index, void* marshalling)
{
    const uint32_t records = tsnGetFileSectionEntries(file)[index].MixedMarshallingFixupArrayCount;
    // Reversing a section twice would bring back the file's byte order, so the Marshalled flag
    // lets it happen once.
    if (!file->IsByteReversed || !records || file->Marshalled[index])
        return true;
    tsnApplyMixedMarshalling(int32_t(records), static_cast<tsnMixedMarshallingFixup*>(marshalling), file->Sections,
                             file->Sections[index]);
    file->Marshalled[index] = 1;
    return tsnApplySectionFixups(reader, file, index);
}

void freeSection(tsnFile* file, int32_t index)
{
    void* memory = file->Sections[index];
    if (memory) {
        // The flush needs the address and size of the section, so it comes before the memory is
        // released. It is done for a caller's buffer too.
        FlushBindingsInMemoryRange(memory, tsnGetFileSectionEntries(file)[index].ExpandedDataSize);
        if (!file->IsUserMemory[index])
            TSN_DEALLOCATE(memory);
    }
    // Clearing all three entries makes a second call harmless and lets the section be read again.
    file->Sections[index] = nullptr;
    file->Marshalled[index] = 0;
    file->IsUserMemory[index] = 0;
}

void freeArrays(void** arrays, int32_t count)
{
    if (!arrays)
        return;
    for (int32_t i = 0; i < count; ++i)
        TSN_DEALLOCATE(arrays[i]);
    TSN_DEALLOCATE(arrays);
}

void** newArrayList(int32_t count)
{
    // At least one slot is asked for, so a file without sections still gets a list and null can
    // only mean that memory ran out.
    auto** list = static_cast<void**>(
        TSN_ALLOCATE(8, uint64_t(count > 0 ? count : 1) * sizeof(void*), TesselAllocationTemporary));
    // Zeroed at once, so that freeArrays can walk the list even if reading stopped halfway.
    if (list)
        tsnZeroPointers(count > 0 ? count : 1, list);
    return list;
}

} // namespace

// Reads the header and sets up the file record with no section loaded. Sections can then be loaded
// one by one, and tsnFreeFile releases the result.
tsnFile* ReadPartialFileFromReader(tsnFileReader* reader)
{
    if (!reader) {
        TSN_PARAMETER_FAILED(FileReading);
        return nullptr;
    }
    uint64_t regionBytes = 0;
    bool byteReversed = false, pointerSizeDiffers = false;
    uint8_t magic[32];
    tsnFileHeader* header = tsnReadFileHeader(reader, &byteReversed, &pointerSizeDiffers, magic, &regionBytes);
    if (!header)
        return nullptr;
    int32_t count = int32_t(header->SectionArrayCount);
    tsnFile* file = nullptr;
    uint8_t* magicCopy = nullptr;
    tsnAggrAlloc plan;
    tsnAggrAllocBegin(&plan, TSN_MODULE, __LINE__);
    tsnAggrAllocSetAlignment(&plan, 8);  // the record holds pointers
    // The record, its copy of the magic and the three per-section arrays share one block, so
    // tsnFreeFile releases them in a single call. Only the header is a block of its own.
    tsnAggrAllocPush(&plan, &file, sizeof(tsnFile));
    tsnAggrAllocPush(&plan, &magicCopy, 32);
    // The array pointers are members of a record that has no address yet, so the plan is given
    // their offsets and fills them in when it ends.
    tsnAggrAllocPushMember(&plan, file, offsetof(tsnFile, Sections), uint64_t(count) * sizeof(void*));
    tsnAggrAllocPushMember(&plan, file, offsetof(tsnFile, Marshalled), uint64_t(count));
    tsnAggrAllocPushMember(&plan, file, offsetof(tsnFile, IsUserMemory), uint64_t(count));
    tsnAggrAllocEnd(&plan, TSN_MODULE, __LINE__, TesselAllocationFileData);
    if (!file) {
        TSN_DEALLOCATE(header);
        return nullptr;
    }
    file->IsByteReversed = byteReversed ? 1 : 0;
    // From here on the file record owns the header block; up to this point a failure had to free
    // it separately.
    file->Header = header;
    file->SourceMagicValue = magicCopy;
    std::memcpy(magicCopy, magic, 32);
    file->SectionCount = count;
    // Cleared before any loading, because null in Sections is what marks a section as not loaded.
    for (int32_t i = 0; i < count; ++i) {
        file->Sections[i] = nullptr;
        file->Marshalled[i] = 0;
        file->IsUserMemory[i] = 0;
    }
    file->ConvertedRoot = nullptr;
    file->ConvertedRootSize = 0;
    file->RootChecked = 0;
    return file;
}

namespace {

struct MarshalPlan {
    tsnMixedMarshallingFixup* Records;
    uint32_t Count;
};

// Checks every marshalling record of the file before any is applied: types checked, object ranges
// inside their section and clear of every type definition the records use (so reversing one
// record cannot change a definition another record relies on).
bool checkMarshalling(tsnFile* file, void** arrays)
{
    const tsnFileSection* entries = tsnGetFileSectionEntries(file);
    tsnFileCheck check;
    bool ok = tsnFileCheckBegin(&check, file);
    for (int32_t s = 0; ok && s < file->SectionCount; ++s) {
        auto* records = static_cast<tsnMixedMarshallingFixup*>(arrays[s]);
        for (uint32_t i = 0; ok && records && i < entries[s].MixedMarshallingFixupArrayCount; ++i) {
            tsnMixedMarshallingFixup r = tsnLoad<tsnMixedMarshallingFixup>(&records[i]);
            int64_t size = 0;
            // The order of these tests matters: the reference is checked before the type is
            // followed, and the type check gives the size used in the last test. An offset of 16
            // with 3 objects of 40 bytes needs a section of at least 136.
            ok = referenceInside(file, r.Type, sizeof(tsnMemberDefinition)) && file->Sections[s] &&
                 tsnFileCheckType(&check, static_cast<const tsnMemberDefinition*>(
                                              tsnResolveReference(file->Sections, r.Type)),
                                  &size) &&
                 uint64_t(r.Offset) + uint64_t(r.Count) * uint64_t(size) <= entries[s].ExpandedDataSize;
            if (!ok)
                TSN_FILE_ERROR("Marshalling record %d of section %d lies outside the file", int32_t(i), s);
        }
    }
    // A second pass is needed because the extents are complete only after the first: a record of
    // section 0 may cover a definition that only a record of section 5 uses.
    for (int32_t s = 0; ok && s < file->SectionCount; ++s) {
        auto* records = static_cast<tsnMixedMarshallingFixup*>(arrays[s]);
        for (uint32_t i = 0; ok && records && i < entries[s].MixedMarshallingFixupArrayCount; ++i) {
            tsnMixedMarshallingFixup r = tsnLoad<tsnMixedMarshallingFixup>(&records[i]);
            int64_t size = 0;
            tsnFileCheckType(&check, static_cast<const tsnMemberDefinition*>(tsnResolveReference(file->Sections, r.Type)),
                             &size);
            uint64_t start = reinterpret_cast<uintptr_t>(file->Sections[s]) + r.Offset;
            uint64_t end = start + uint64_t(r.Count) * uint64_t(size);
            // The extents are pairs of addresses, start then end.
            auto* extents = reinterpret_cast<const uint64_t*>(check.TypeExtents.Data);
            // Both ranges exclude their end, so objects at 100 to 140 and a definition at 140 to
            // 180 touch without overlapping.
            for (uint64_t e = 0; ok && e < check.TypeExtents.Count; ++e)
                if (start < extents[2 * e + 1] && extents[2 * e] < end)
                    ok = false;
            if (!ok)
                TSN_FILE_ERROR("Marshalling record %d of section %d overlaps a type definition", int32_t(i), s);
        }
    }
    tsnFileCheckEnd(&check);
    return ok;
}

} // namespace


// Loads a section but leaves its bytes in file order, whatever the file's endianness, with no
// fix-ups applied. Unlike tsnReadFileSection it marks the section as not marshalled even in a file
// of machine order.
bool tsnLoadSectionInFileOrder(tsnFileReader* reader, tsnFile* file, int32_t index)
{
    const tsnFileSection& entry = tsnGetFileSectionEntries(file)[index];
    if (file->Sections[index])
        return true;
    if (!checkSectionEntry(reader, entry, index))
        return false;
    file->Sections[index] = tsnLoadSectionData(reader, entry, file->IsByteReversed != 0, nullptr);
    file->IsUserMemory[index] = 0;
    file->Marshalled[index] = 0;
    return entry.ExpandedDataSize == 0 || file->Sections[index] != nullptr;
}

// The array handed back belongs to the caller. For a count of zero it is null and the call still
// succeeds.
bool tsnReadSectionRecords(tsnFileReader* reader, const tsnFile* file, int32_t index, bool marshalling, void** array)
{
    const tsnFileSection& entry = tsnGetFileSectionEntries(file)[index];
    return marshalling ? tsnReadMarshallingArray(reader, entry, file->IsByteReversed != 0, array)
                       : tsnReadFixupArray(reader, entry, file->IsByteReversed != 0, array);
}

// A file shorter than its header's total size was cut: the parts read may be whole, but the
// file is not.
static tsnFile* refuseIfCut(tsnFileReader* reader, tsnFile* file)
{
    int32_t size = 0;
    // A reader that can't give its size proves nothing, so the file is kept. A null file passes
    // straight through, which lets the callers hand over a failed read without testing it.
    if (!file || !reader->Size || !reader->Size(reader, &size) || size < 0 || uint64_t(size) >= file->Header->TotalSize)
        return file;
    TSN_FILE_ERROR("File is cut: %d bytes of the %u its header gives", size, file->Header->TotalSize);
    tsnFreeFile(file);
    return nullptr;
}

tsnFile* ReadEntireFileFromReader(tsnFileReader* reader)
{
    if (!reader) {
        TSN_PARAMETER_FAILED(FileReading);
        return nullptr;
    }
    tsnFile* file = ReadPartialFileFromReader(reader);
    if (!file)
        return nullptr;
    // The stored magic was normalised when the header was read, so it matches a table row here and
    // both variables are set.
    int32_t pointerSize, platformPointerSize;
    bool little, platformLittle;
    tsnMatchFileMagic(file->SourceMagicValue, &pointerSize, &little);
    tsnGetPlatformFormat(&platformPointerSize, &platformLittle);
    if (pointerSize != platformPointerSize) {
        TSN_FILE_WARNING("Converting pointer size from %d to %d.  This is EXTREMELY SLOW!\n -- Consider using "
                         "'preprocessor PlatformConvert' to remove this conversion step",
                         pointerSize, platformPointerSize);
        // A different pointer size changes the layout of the structures, so none of the steps
        // below apply and the whole rest of the load happens in this call.
        return refuseIfCut(reader, ReadRestOfFileFromReaderPointerSize(reader, file));
    }
    if (little != platformLittle)
        TSN_FILE_WARNING("Endian mismatch between current platform and source.  File will be endian marshalled.");

    const tsnFileSection* entries = tsnGetFileSectionEntries(file);
    int32_t count = file->SectionCount;
    // All sections are loaded before the first fix-up, because a pointer in section 0 may lead
    // into the last one and needs its address.
    for (int32_t i = 0; i < count; ++i) {
        if (!tsnReadFileSection(reader, file, i, nullptr)) {
            TSN_FILE_ERROR("ReadEntireFileFromReader: Failed to load section: %d", i);
            tsnFreeFile(file);
            return nullptr;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!tsnApplySectionFixups(reader, file, i)) {
            tsnFreeFile(file);
            return nullptr;
        }
    }
    // Comes after the fix-ups because the type definitions that drive the reversal are reached
    // through pointers. Reversing objects then spoils their pointer slots, so tsnMarshalSection
    // applies the section's fix-ups again.
    if (file->IsByteReversed) {
        void** marshalling = newArrayList(count);
        bool ok = marshalling != nullptr;
        for (int32_t i = 0; ok && i < count; ++i) {
            ok = tsnReadMarshallingArray(reader, entries[i], true, &marshalling[i]);
            if (!ok)
                TSN_FILE_ERROR("ReadEntireFile: unable to load marshalling array for section: %d", i);
        }
        // Every record is checked before the first is applied, since once objects are reversed a
        // bad record could no longer be judged against unchanged data.
        ok = ok && checkMarshalling(file, marshalling);
        for (int32_t i = 0; ok && i < count; ++i)
            ok = tsnMarshalSection(reader, file, i, marshalling[i]);
        // Runs on success and failure alike, and returns at once if the list itself could not be
        // allocated.
        freeArrays(marshalling, count);
        if (!ok) {
            tsnFreeFile(file);
            return nullptr;
        }
    }
    return refuseIfCut(reader, file);
}

// The reader serves this one read only and is closed whether or not the file could be loaded.
tsnFile* tsnReadFileFromMemory(int32_t size, const void* data)
{
    tsnFileReader* reader = tsnCreateMemoryReader(size, data);
    if (!reader)
        return nullptr;
    tsnFile* file = ReadEntireFileFromReader(reader);
    tsnCloseFileReader(reader);
    return file;
}

// Pointers from other sections into this one aren't cleared, so nothing may follow them after the
// call.
void tsnFreeFileSection(tsnFile* file, int32_t sectionIndex)
{
    if (!file || sectionIndex < 0 || sectionIndex >= file->SectionCount) {
        TSN_PARAMETER_FAILED(FileReading);
        return;
    }
    freeSection(file, sectionIndex);
}

void tsnFreeFile(tsnFile* file)
{
    if (!file)
        return;
    for (int32_t i = 0; i < file->SectionCount; ++i)
        freeSection(file, i);
    // This block lies outside the sections, so it gets its own flush and release.
    if (file->ConvertedRoot) {
        FlushBindingsInMemoryRange(file->ConvertedRoot, file->ConvertedRootSize);
        TSN_DEALLOCATE(file->ConvertedRoot);
    }
    // The header goes after the sections because freeSection reads their sizes from it, and the
    // file record goes last because it holds the section arrays.
    TSN_DEALLOCATE(file->Header);
    TSN_DEALLOCATE(file);
}

// ---------------------------------------------------------------------------------------------
// Streamed section data: plain data streams here; other types go to the section codecs.

namespace {

// One streamed decompression: plain data is copied as it comes, packed data goes through the
// codec's decoder, whose state lives in the record's work area.
struct tsnStreamDecoder {
    // The record is made on the stack by tsnStreamDecompress, so a larger work area adds directly
    // to the stack that each streamed read needs.
    alignas(64) uint8_t Work[16384];
    int32_t Type = 0;
    uint8_t* Destination = nullptr;
    uint32_t Capacity = 0;
    uint32_t Total = 0;
    bool Overflow = false;
    tsnPackedSectionDecoder* Packed = nullptr;
};

// False for a type with no streamed form (reported by the codecs).
bool tsnBeginStreamDecoder(tsnStreamDecoder* d, int32_t type, void* destination, uint32_t expandedSize)
{
    if (type != 0 && type != 4) {
        tsnReportSectionCodec(type);
        return false;
    }
    d->Type = type;
    d->Destination = static_cast<uint8_t*>(destination);
    d->Capacity = expandedSize;
    d->Total = 0;
    d->Overflow = false;
    // The decoder is set up inside Work, so the record must not be copied or moved until the
    // stream has ended.
    d->Packed = type == 4 ? tsnType4StreamInit(d->Work, destination, expandedSize) : nullptr;
    return true;
}

bool tsnStreamDecoderPush(tsnStreamDecoder* d, const uint8_t* data, uint32_t size)
{
    if (d->Type == 4)
        return tsnType4StreamFeed(d->Packed, data, size);
    // Added in 64 bits, so two large sizes can't wrap past the test. A piece that doesn't fit is
    // refused whole and nothing of it is written.
    if (uint64_t(d->Total) + size > d->Capacity) {
        d->Overflow = true;
        return false;
    }
    std::memcpy(d->Destination + d->Total, data, size);
    d->Total += size;
    return true;
}

bool tsnEndStreamDecoder(tsnStreamDecoder* d)
{
    return d->Type == 4 ? tsnType4StreamFinish(d->Packed) : !d->Overflow;
}

} // namespace

// Decodes type 0 or 4 from the reader into a destination of expandedSize bytes. On false the
// destination may already hold part of the output, which the caller has to discard.
bool tsnStreamDecompress(tsnFileReader* reader, int32_t fileOffset, bool, int32_t compressionType,
                         uint32_t storedSize, uint32_t expandedSize, void* destination)
{
    tsnStreamDecoder decoder;
    if (!tsnBeginStreamDecoder(&decoder, compressionType, destination, expandedSize))
        return false;
    uint8_t chunk[8192];
    for (uint32_t total = 0; total < storedSize;) {
        // 20000 stored bytes arrive as chunks of 8192, 8192 and 3616.
        uint32_t want = storedSize - total < sizeof chunk ? storedSize - total : uint32_t(sizeof chunk);
        // The offset is taken back to unsigned, so one above 2 GiB becomes a large position that
        // readExact refuses rather than a negative one. A chunk is decoded only if it was read in
        // full.
        if (!readExact(reader, uint64_t(uint32_t(fileOffset)) + total, want, chunk) ||
            !tsnStreamDecoderPush(&decoder, chunk, want))
            return false;
        total += want;
    }
    // The end of a packed stream is judged by its decoder, so a stream that delivered all its
    // bytes can still fail here.
    return tsnEndStreamDecoder(&decoder);
}
