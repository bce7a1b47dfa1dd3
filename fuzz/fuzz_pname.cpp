// Packed names and the bounded UTF conversions over arbitrary bytes: the input is tried as
// UTF-8 text, as UTF-16 units and as packed values; buffers are allocated to their exact
// contract size so that any write past them is caught, and round trips must hold.
// fuzz-libs: vy7_core
#include "core/pname.h"
#include "platform/plat_utf.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text a buffer holds is terminated within size and is whole UTF-8.
void checkUtf8(const char* buf, size_t size)
{
    size_t len = strnlen(buf, size);
    fuzzCheck(len < size);
    std::u16string ignored;
    fuzzCheck(platUtf8ToUtf16(std::string_view(buf, len), ignored));
}

void checkUtf16(const char16_t* buf, size_t units)
{
    size_t len = 0;
    while (len < units && buf[len])
        ++len;
    fuzzCheck(len < units);
    std::string ignored;
    fuzzCheck(platUtf16ToUtf8(std::u16string_view(buf, len), ignored));
}

void fuzzValue(PackedName v)
{
    auto narrow = std::make_unique<char[]>(PNAME_TEXT_SIZE);
    auto wide = std::make_unique<char16_t[]>(PNAME_WIDE_SIZE);
    pnameDecode(narrow.get(), v);
    checkUtf8(narrow.get(), PNAME_TEXT_SIZE);
    pnameDecodeWide(wide.get(), v);
    checkUtf16(wide.get(), PNAME_WIDE_SIZE);
    checkUtf8(pnameText(v), PNAME_COPY_SIZE);
    PackedName lower = pnameLower(v);
    fuzzCheck(pnameLower(lower) == lower);
    pnameIsValid(v);
}

// A value that packing produced decodes to text that packs to the same value.
void checkRoundTrip(PackedName v)
{
    if (v == 0)
        return;
    char16_t wide[PNAME_WIDE_SIZE];
    fuzzCheck(pnameDecodeWide(wide, v));
    fuzzCheck(pnameEncodeWide(wide) == v);
    char narrow[PNAME_TEXT_SIZE];
    fuzzCheck(pnameDecode(narrow, v));
    // The narrow text loses only a fifth wide character that does not fit 12 bytes.
    PackedName back = pnameEncode(narrow);
    fuzzCheck(back == v || (v & PNAME_WIDE && back == (v & ~(PackedName(0x3F) << 56))));
    fuzzValue(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);  // terminated at the first zero
    std::vector<char16_t> units(size / 2 + 1, 0);
    memcpy(units.data(), data, size / 2 * 2);

    checkRoundTrip(pnameEncode(text.c_str()));
    checkRoundTrip(pnameEncodeWide(units.data()));
    checkRoundTrip(pnameFromTextChecked(text.c_str()));
    checkRoundTrip(pnameCompareWide(units.data()));
    pnameFromWideChecked(units.data());
    pnameCountryIndex(text.c_str());

    for (size_t i = 0; i + 8 <= size; i += 8) {
        PackedName v;
        memcpy(&v, data + i, 8);
        fuzzValue(v);
    }

    auto field = std::make_unique<char[]>(PNAME_COPY_SIZE);
    pnameCopyText(field.get(), text.c_str());
    std::u16string whole16;
    if (platUtf8ToUtf16(text.c_str(), whole16))
        checkUtf8(field.get(), PNAME_COPY_SIZE);

    // Bounded conversions into buffers of every small size: the first byte picks the size.
    size_t bytes = size ? data[0] % 40 : 0;
    auto buf16 = std::make_unique<char16_t[]>(bytes / 2);
    if (strUtf8ToUtf16Buf(text.c_str(), buf16.get(), bytes)) {
        fuzzCheck(bytes >= 2);
        checkUtf16(buf16.get(), bytes / 2);
    }
    auto buf8 = std::make_unique<char[]>(bytes);
    if (strUtf16ToUtf8Buf(units.data(), buf8.get(), bytes))
        checkUtf8(buf8.get(), bytes);
    return 0;
}
