// Member-wise object conversion, the scalar readers, packed normals and half floats.
#include "skeletal/tsn_local.h"

#include <cmath>

#define TSN_MODULE "tessel_data_type"

namespace {

// Inline nesting of a conversion stops here; checked file types stay far below it.
constexpr int kMaxConvertDepth = 64;

bool validKind(int32_t kind)
{
    return kind >= 0 && kind < tsnMemberTypeCount;
}

// A range test: it relies on the scalar kinds lying together in the enum, from Real32Member to
// Real16Member.
bool isScalarKind(int32_t kind)
{
    return kind >= Real32Member && kind <= Real16Member;
}

// Picks the text form in scalarToString: these kinds are written as reals, the other scalars as
// integers.
bool isRealKind(int32_t kind)
{
    return kind == Real32Member || kind == BinormalInt8Member || kind == NormalUInt8Member ||
           kind == BinormalInt16Member || kind == NormalUInt16Member || kind == Real16Member;
}

// Float to integer toward zero without undefined behaviour: NaN gives 0, the rest saturates.
int64_t toInteger(double v)
{
    if (!(v == v))
        return 0;
    // The limits sit just inside the 64-bit range (about 9.22e18), so the cast below is reached
    // only with values it can represent.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return int64_t(v);
}

int32_t toInt32(double v)
{
    int64_t i = toInteger(v);
    return i > INT32_MAX ? INT32_MAX : i < INT32_MIN ? INT32_MIN : int32_t(i);
}

void convertObject(tsnConversionContext* context, const tsnMemberDefinition* sourceType, const uint8_t* source,
                   const tsnMemberDefinition* destinationType, uint8_t* destination, int depth);

// Members have no stored offsets: an address is the sum of the sizes before it, so with sizes 4,
// 12 and 4 the third member is at 16. The first name that matches without regard to case wins.
// When nothing matches, the address is left unset.
const tsnMemberDefinition* findSource(const tsnMemberDefinition* sourceType, const uint8_t* source, const char* name,
                                      const uint8_t** address)
{
    if (!sourceType)
        return nullptr;
    for (const tsnMemberDefinition* s = sourceType; s->Type != EndMember; ++s) {
        if (tsnStringsEqualNoCase(s->Name, name)) {
            *address = source;
            return s;
        }
        source += tsnGetMemberSize(s);
    }
    return nullptr;
}

// Driven by the destination type: each of its members is looked up by name in the source, so order
// and offsets may differ between the two. Source members without a counterpart are ignored.
void convertObject(tsnConversionContext* context, const tsnMemberDefinition* sourceType, const uint8_t* source,
                   const tsnMemberDefinition* destinationType, uint8_t* destination, int depth)
{
    // Past the depth limit the nested object keeps whatever it already holds, which also ends the
    // recursion for a type that contains itself.
    if (!destinationType || !destination || depth > kMaxConvertDepth)
        return;
    for (const tsnMemberDefinition* d = destinationType; d->Type != EndMember; ++d) {
        int32_t size = tsnGetMemberSize(d);
        if (validKind(d->Type)) {
            // Defaults go in before the lookup, so a member that is missing or cannot be converted
            // keeps its default. Without the Defaults flag it keeps its previous bytes.
            if (context && context->Defaults)
                tsnMakeDefaultMember(d, destination);
            const uint8_t* from = nullptr;
            const tsnMemberDefinition* s = findSource(sourceType, source, d->Name, &from);
            if (!s) {
                // A curve tail absent from the source ends this object: the members after it get
                // neither values nor defaults.
                if (tsnIsCurveTail(d))
                    return;
            } else if (!validKind(s->Type) || !from) {
                // nothing to convert from
            } else if (s->Type == InlineMember) {
                // Inline objects are matched member by member here; tsnConvertMember would copy
                // them as raw bytes, which is wrong once the two layouts differ. Inline paired
                // with any other kind is not converted.
                if (d->Type == InlineMember) {
                    // The shorter array decides: from 3 elements to 5, the last two stay at their
                    // defaults.
                    int32_t n = tsnGetMemberArrayCount(s) < tsnGetMemberArrayCount(d) ? tsnGetMemberArrayCount(s)
                                                                                        : tsnGetMemberArrayCount(d);
                    int32_t sourceStep = tsnGetMemberElementSize(s);
                    int32_t destinationStep = tsnGetMemberElementSize(d);
                    for (int32_t k = 0; k < n; ++k)
                        convertObject(context, s->ReferenceType, from + int64_t(k) * sourceStep, d->ReferenceType,
                                      destination + int64_t(k) * destinationStep, depth + 1);
                }
            } else if (d->Type != InlineMember) {
                tsnConvertMember(context, s, from, d, destination);
            }
        }
        // Runs for unknown kinds as well, because the next member's address depends on it.
        destination += size;
    }
}

// Converts one element by reading it as an integer or a real, whichever suits the destination
// kind, so no table of kind pairs is needed.
void storeScalar(int32_t kind, uint8_t* to, int32_t sourceKind, const uint8_t* from)
{
    switch (kind) {
    case Real32Member:
        tsnStore<float>(to, tsnReadMemberAsReal(sourceKind, from));
        break;
    case Int8Member:
    case UInt8Member:
        *to = uint8_t(tsnReadMemberAsInteger(sourceKind, from));
        break;
    case BinormalInt8Member:
        *to = uint8_t(toInteger(double(tsnReadMemberAsReal(sourceKind, from) * 127.0f + 0.5f)));
        break;
    case NormalUInt8Member:
        *to = uint8_t(toInteger(double(tsnReadMemberAsReal(sourceKind, from) * 255.0f + 0.5f)));
        break;
    case Int16Member:
    case UInt16Member:
        tsnStore<uint16_t>(to, uint16_t(tsnReadMemberAsInteger(sourceKind, from)));
        break;
    case BinormalInt16Member:
        tsnStore<uint16_t>(to, uint16_t(toInteger(double(tsnReadMemberAsReal(sourceKind, from) * 32767.0f + 0.5f))));
        break;
    case NormalUInt16Member:
        tsnStore<uint16_t>(to, uint16_t(toInteger(double(tsnReadMemberAsReal(sourceKind, from) * 65535.0f + 0.5f))));
        break;
    case Int32Member:
    case UInt32Member:
        tsnStore<int32_t>(to, tsnReadMemberAsInteger(sourceKind, from));
        break;
    case Real16Member:
        tsnStore<uint16_t>(to, tsnFloatToHalf(tsnReadMemberAsReal(sourceKind, from)));
        break;
    default:
        break;
    }
}

// Turns the first element of a scalar into text placed in the conversion's own block, with the
// destination pointing at it.
void scalarToString(tsnConversionContext* context, const tsnMemberDefinition* sourceMember, const uint8_t* source,
                    uint8_t* destination)
{
    if (!context || !isScalarKind(sourceMember->Type))
        return;  // no text space, or nothing a number can be made of: the string stays null
    // One byte more than the 256 given to the writers, for the terminator.
    char text[257];
    uint32_t length =
        isRealKind(sourceMember->Type)
            ? tsnWriteReal(256, text, tsnReadMemberAsReal(sourceMember->Type, source), 10.0, 6, tsnLowerDigits)
            : tsnWriteSigned32(256, text, tsnReadMemberAsInteger(sourceMember->Type, source), 10, tsnLowerDigits);
    text[length] = 0;
    // Reserved even when not writing, so that a measuring pass counts the same bytes. The text
    // "1234" needs 5 bytes with its terminator and takes 8.
    uint8_t* place = tsnConversionReserve(context, int32_t(tsnAlignUp(length + 1, 4)));
    if (!place || !context->Writing)
        return;
    std::memcpy(place, text, length + 1);
    tsnStore<const char*>(destination, reinterpret_cast<const char*>(place));
}

} // namespace

// Hands out space from the context's block in call order. With a running size of 5, a request for
// 6 starts at 8 and leaves the size at 14; the next one starts at 16.
uint8_t* tsnConversionReserve(tsnConversionContext* context, int32_t size)
{
    // Each block starts on 4 bytes, as a file's objects do: the readers use converted objects
    // through their own types, and a type of odd size would leave the next one off its floats.
    const int32_t start = context ? int32_t(tsnAlignUp(uint64_t(context->RunningSize), 4)) : 0;
    // The last test is a subtraction so that the check itself cannot overflow.
    if (!context || size < 0 || size > 0x7ffffffc || start > INT32_MAX - size) {
        TSN_PARAMETER_FAILED(DataType);
        return nullptr;
    }
    // When not writing, the result is a non-null marker that means success and must not be
    // dereferenced. Callers test Writing before they store anything.
    uint8_t* place = context->Writing ? context->Base + start : reinterpret_cast<uint8_t*>(1);
    context->RunningSize = start + size;
    return place;
}

// Entry point that starts the nesting count at zero.
void tsnConvertObjectMembers(tsnConversionContext* context, const tsnMemberDefinition* sourceType,
                             const void* source, const tsnMemberDefinition* destinationType, void* destination)
{
    convertObject(context, sourceType, static_cast<const uint8_t*>(source), destinationType,
                  static_cast<uint8_t*>(destination), 0);
}

void tsnConvertMember(tsnConversionContext* context, const tsnMemberDefinition* sourceMember, const void* source,
                      const tsnMemberDefinition* destinationMember, void* destination)
{
    if (!sourceMember || !destinationMember || !source || !destination)
        return;
    if (!validKind(sourceMember->Type) || !validKind(destinationMember->Type))
        return;
    // The callback sees the member first, and a true result means it has done the whole
    // conversion.
    if (context && context->MemberCallback &&
        context->MemberCallback(sourceMember, source, destinationMember, destination))
        return;
    auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    // Equal kinds are copied bitwise up to the smaller size, so pointers in the member are copied
    // as pointers and still refer to the source's data.
    if (sourceMember->Type == destinationMember->Type) {
        int32_t a = tsnGetMemberSize(sourceMember), b = tsnGetMemberSize(destinationMember);
        std::memcpy(to, from, size_t(a < b ? a : b));
        return;
    }
    int32_t kind = destinationMember->Type;
    if (kind == StringMember) {
        scalarToString(context, sourceMember, from, to);
        return;
    }
    if (!isScalarKind(kind))
        return;  // references, transforms, inline and removed members keep their defaults
    int32_t n = tsnGetMemberArrayCount(sourceMember) < tsnGetMemberArrayCount(destinationMember)
                    ? tsnGetMemberArrayCount(sourceMember)
                    : tsnGetMemberArrayCount(destinationMember);
    int32_t sourceStep = tsnGetMemberElementSize(sourceMember);
    int32_t destinationStep = tsnGetMemberElementSize(destinationMember);
    for (int32_t i = 0; i < n; ++i)
        storeScalar(kind, to + int64_t(i) * destinationStep, sourceMember->Type, from + int64_t(i) * sourceStep);
}

int32_t tsnReadMemberAsInteger(int32_t kind, const void* element)
{
    auto* p = static_cast<const uint8_t*>(element);
    if (!p)
        return 0;
    switch (kind) {
    case StringMember: {
        const char* text = tsnLoad<const char*>(p);
        return text ? tsnTextToInt32(text) : 0;
    }
    case Real32Member:
        // 2.7 becomes 3.2 and is cut to 3. Values beyond the 32-bit range saturate and NaN gives
        // 0.
        return toInt32(double(tsnLoad<float>(p) + 0.5f));
    case Int8Member:
        return int8_t(*p);
    case UInt8Member:
        return *p;
    case BinormalInt8Member: {
        int8_t v = int8_t(*p);
        // Rounds the fraction to a whole number: 64 stands for 64/127, just over a half, and gives
        // 1, while 63 gives 0.
        return v > 63 ? 1 : v < -63 ? -1 : 0;
    }
    case NormalUInt8Member:
        // 128/255 is just over a half and gives 1; 127 gives 0.
        return *p > 127 ? 1 : 0;
    case Int16Member:
        return tsnLoad<int16_t>(p);
    case UInt16Member:
        return tsnLoad<uint16_t>(p);
    case BinormalInt16Member: {
        int16_t v = tsnLoad<int16_t>(p);
        return v > 16383 ? 1 : v < -16383 ? -1 : 0;
    }
    case NormalUInt16Member:
        return tsnLoad<uint16_t>(p) > 32767 ? 1 : 0;
    case Int32Member:
    case UInt32Member:
        // Unsigned values keep their bit pattern, so 0xFFFFFFFF comes back as -1;
        // tsnReadMemberAsReal treats the two kinds separately.
        return tsnLoad<int32_t>(p);
    case Real16Member: {
        float f;
        tsnHalfToFloat(tsnLoad<uint16_t>(p), &f);
        return toInt32(double(f + 0.5f));
    }
    default:
        return 0;
    }
}

// Null elements, null strings and kinds that are not scalars read as 0.
float tsnReadMemberAsReal(int32_t kind, const void* element)
{
    auto* p = static_cast<const uint8_t*>(element);
    if (!p)
        return 0.0f;
    switch (kind) {
    case StringMember: {
        const char* text = tsnLoad<const char*>(p);
        return text ? tsnTextToFloat(text, true) : 0.0f;
    }
    case Real32Member:
        return tsnLoad<float>(p);
    case Int8Member:
    case UInt8Member:
        return float(*p);
    case BinormalInt8Member:
        // The factor is 1/127, so 127 reads as 1. The other normalized kinds likewise scale by the
        // inverse of their largest value: 255, 32767 and 65535.
        return float(int8_t(*p)) * 0.007874016f;
    case NormalUInt8Member:
        return float(*p) * 0.003921569f;
    case Int16Member:
        return float(tsnLoad<int16_t>(p));
    case UInt16Member:
        return float(tsnLoad<uint16_t>(p));
    case BinormalInt16Member:
        return float(tsnLoad<int16_t>(p)) * 0.00003051851f;
    case NormalUInt16Member:
        return float(tsnLoad<uint16_t>(p)) * 0.000015259022f;
    case Int32Member:
        return float(tsnLoad<int32_t>(p));
    case UInt32Member:
        return float(tsnLoad<uint32_t>(p));
    case Real16Member: {
        float f;
        tsnHalfToFloat(tsnLoad<uint16_t>(p), &f);
        return f;
    }
    default:
        return 0.0f;
    }
}

int32_t tsnGetSqueeze1TailSize()
{
    return 8;
}

// ---------------------------------------------------------------------------------------------
// Packed normals and half floats

namespace {
bool namesNormalOrTangent(const char* name)
{
    return tsnFindNoCase(name, "normal") || tsnFindNoCase(name, "tangent");
}

// Maps -1..1 to 0..1023, cutting the fraction: 1 gives 1023 and 0 gives 511. The first test is
// negated so that NaN becomes -1 rather than reaching the integer cast.
uint32_t packComponent(float v)
{
    if (!(v > -1.0f))
        v = -1.0f;
    else if (v > 1.0f)
        v = 1.0f;
    return uint32_t((v + 1.0f) * 511.5f);
}
} // namespace

// x takes the low ten bits, y the next ten and z the ten above; the top two stay zero. Clamping in
// packComponent keeps one component from spilling into the next.
uint32_t tsnPackNormal101010(float x, float y, float z)
{
    return packComponent(x) | packComponent(y) << 10 | packComponent(z) << 20;
}

// Reverses tsnPackNormal101010 to within one step of about 0.002: a packed 0 comes back as 511,
// about -0.001. The top two bits are ignored.
void tsnUnpackNormal101010(uint32_t word, float* xyz)
{
    const float k = 1.0f / 1023.0f;
    for (int i = 0; i < 3; ++i)
        xyz[i] = float((word >> (10 * i)) & 0x3FF) * k * 2.0f - 1.0f;
}

// Takes the same arguments as the MemberCallback that tsnConvertMember calls. False means nothing
// was written and the ordinary conversion should go on. Only the source member's name is tested,
// and only three reals against one 32-bit word qualify.
bool tsnConvertPackedNormal(const tsnMemberDefinition* sourceMember, const void* source,
                            const tsnMemberDefinition* destinationMember, void* destination)
{
    if (!sourceMember || !destinationMember || !source || !destination || !namesNormalOrTangent(sourceMember->Name))
        return false;
    if (sourceMember->Type == Real32Member && sourceMember->ArrayWidth == 3 &&
        destinationMember->Type == UInt32Member && destinationMember->ArrayWidth == 0) {
        float v[3];
        std::memcpy(v, source, sizeof v);
        tsnStore<uint32_t>(destination, tsnPackNormal101010(v[0], v[1], v[2]));
        return true;
    }
    if (sourceMember->Type == UInt32Member && sourceMember->ArrayWidth == 0 &&
        destinationMember->Type == Real32Member && destinationMember->ArrayWidth == 3) {
        float v[3];
        tsnUnpackNormal101010(tsnLoad<uint32_t>(source), v);
        std::memcpy(destination, v, sizeof v);
        return true;
    }
    return false;
}

void tsnHalfToFloat(uint32_t half, float* destination)
{
    if (!destination) {
        TSN_PARAMETER_FAILED(DataType);
        return;
    }
    uint32_t sign = (half & 0x8000u) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t fraction = half & 0x3FF;
    uint32_t bits;
    if (exponent == 31) {
        // Infinity and NaN: a zero fraction gives infinity, and a NaN keeps its payload in the
        // upper fraction bits.
        bits = sign | 0x7F800000u | fraction << 13;
    } else if (exponent != 0) {
        // 112 is the difference between the exponent biases, 127 and 15: 0x3C00 has exponent 15,
        // which becomes 127, the value 1.0.
        bits = sign | (exponent + 112) << 23 | fraction << 13;
    } else if (fraction == 0) {
        bits = sign;
    } else {
        // Subnormal halves are normal floats, so the fraction is shifted until its leading bit
        // reaches bit 10. For 0x0001 that takes 10 shifts and gives exponent 103, which is 2^-24.
        int shifts = 0;
        while (!(fraction & 0x400)) {
            fraction <<= 1;
            ++shifts;
        }
        // The leading bit moved to bit 10 is the implicit one; its exponent is 1 - 15 - (shifts - 1).
        bits = sign | uint32_t(113 - shifts) << 23 | (fraction & 0x3FF) << 13;
    }
    std::memcpy(destination, &bits, sizeof bits);
}

uint16_t tsnFloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint32_t s = (bits >> 16) & 0x8000u;
    int32_t e = int32_t((bits >> 23) & 0xFF) - 127;
    uint32_t f = bits & 0x7FFFFFu;
    int32_t h = e + 15;
    if (h > 30) {
        // NaN stays NaN: when the kept payload bits are all zero, 1 is used, since a zero fraction
        // would mean infinity.
        if (e == 128 && f) {
            uint32_t payload = f >> 13;
            return uint16_t(s | 0x7C00u | (payload ? payload : 1));
        }
        return uint16_t(s | 0x7C00u);
    }
    // Below 2^-25 even rounding up cannot reach the smallest subnormal, so only the sign remains.
    if (h < -10)
        return uint16_t(s);
    if (h <= 0) {
        // Subnormal result: the implicit bit is made explicit and shifted into place. For 2^-24, h
        // is -9, m is 0x2000 and the stored fraction is 1. A carry into bit 10 correctly yields
        // the smallest normal half.
        uint32_t m = (f | 0x800000u) >> (1 - h);
        return uint16_t(s | ((m + 0x1000u) >> 13));
    }
    // Adds half of the last kept bit, so ties round away from zero. If the fraction overflows, the
    // exponent goes up by one: 65520 has fraction 0x7FF000, carries to h = 31 and becomes
    // infinity.
    uint32_t m = f + 0x1000u;
    if (m >= 0x800000u) {
        m = 0;
        ++h;
        if (h >= 31)
            return uint16_t(s | 0x7C00u);
    }
    return uint16_t(s | uint32_t(h) << 10 | m >> 13);
}
