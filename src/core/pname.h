#pragma once
// Packed names: callsigns and short names as one 64-bit value, and the bounded
// UTF-8 / UTF-16 conversions the client uses for fixed-size text buffers.
//
// Narrow form (bit 63 clear): up to ten 6-bit codes, first character in the low bits.
//   0 ends, 1-26 "a"-"z", 27-52 "A"-"Z", 53-62 "0"-"9", 63 "-" ("_" packs as "-").
// Wide form (bit 63 set): four 14-bit codes in bits 0-55 (codes 0-63 as above, 64-6826
//   the GB 2312 ideographs in Unicode order) and a fifth 6-bit character in bits 56-61.
// The value 0 is no name. Every function may be called from any thread.
#include <cstddef>
#include <cstdint>

using PackedName = uint64_t;

constexpr PackedName PNAME_WIDE = PackedName(1) << 63;
constexpr int PNAME_MAX_CHARS = 10;      // narrow form
constexpr int PNAME_MAX_WIDE_CHARS = 5;  // wide form
constexpr size_t PNAME_TEXT_SIZE = 13;   // pnameDecode buffer: 12 UTF-8 bytes and the terminator
constexpr size_t PNAME_WIDE_SIZE = 11;   // pnameDecodeWide buffer, in UTF-16 units
constexpr size_t PNAME_COPY_SIZE = 14;   // pnameCopyText record field

// 0 for null, empty or unpackable text. Text starting with an ASCII byte packs narrow
// (at most ten characters); other text is UTF-8 and packs wide (at most five characters).
PackedName pnameEncode(const char* text);
// As pnameEncode for UTF-16 text: ASCII first unit packs narrow, anything else wide.
PackedName pnameEncodeWide(const char16_t* text);

// Writes the name as UTF-8 into buf (at least PNAME_TEXT_SIZE bytes), always terminated
// and never ending in part of a character; a wide name whose UTF-8 exceeds 12 bytes loses
// its last character. False, with the empty text written, for no name.
bool pnameDecode(char* buf, PackedName name);
// Writes the name as UTF-16 into buf (at least PNAME_WIDE_SIZE units). False, with the
// empty text written, for no name.
bool pnameDecodeWide(char16_t* buf, PackedName name);
// The same decodes, returning buf (name first to tell them apart from the bool forms).
char* pnameDecode(PackedName name, char* buf);
char16_t* pnameDecodeWide(PackedName name, char16_t* buf);

// The decoded text in one of 16 rotating buffers per ring: it stays valid until sixteen
// further calls of the same function anywhere in the process. Copy it before keeping it.
const char* pnameText(PackedName name);
const char16_t* pnameTextWide(PackedName name);

// The text folded to lower case and cut to the longest name (ten narrow bytes, or five
// UTF-16 units of UTF-8 text), then packed; 0 when it can't be packed.
PackedName pnameFromTextChecked(const char* text);
// The first ten units folded to lower case and packed; 0 when they can't be.
PackedName pnameCompareWide(const char16_t* text);
// The same name with "A"-"Z" folded to lower case.
PackedName pnameLower(PackedName name);
// True when the text may be offered as a name: not starting with "-", and either 2-10
// narrow characters or up to four alphabet units and an optional 6-bit fifth. Units after
// the fifth are not checked: pack the text afterwards and treat 0 as refusal.
bool pnameFromWideChecked(const char16_t* text);
// True when the value is a well-formed name of at least two narrow characters, or a
// wide name whose codes are all assigned.
bool pnameIsValid(PackedName name);

// Index 0-7 of the country key ("ND_", "UK_", "US_", "DE_", "FR_", "IT_", "FY_", "EY_")
// equal to the text ignoring case; 0 when none is (or text is null).
int pnameCountryIndex(const char* text);

// Copies text into a PNAME_COPY_SIZE-byte record field: at most 13 bytes, cut before a
// UTF-8 character that would not fit, zero-filled to the end. Returns buf.
char* pnameCopyText(char* buf, const char* text);

// Converts the whole UTF-8 text, then writes at most size/2 - 1 units of it and zero-fills
// the rest of the size/2 units; a surrogate pair that would not fit is left out whole.
// False, with buf untouched, for invalid UTF-8, null text or a buffer under 2 bytes.
bool strUtf8ToUtf16Buf(const char* text, char16_t* buf, size_t sizeBytes);
// Converts the whole UTF-16 text, then writes at most size - 1 bytes of it, cut before a
// character that would not fit, and zero-fills the rest of size. False, with buf untouched,
// for an unpaired surrogate, null text or a zero size.
bool strUtf16ToUtf8Buf(const char16_t* text, char* buf, size_t sizeBytes);
