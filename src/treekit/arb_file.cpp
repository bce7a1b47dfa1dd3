/*
 * Encodes and decodes the little-endian token stream in memory, with one byte vector serving both
 * directions. Reads go through a bounds-checked take that hands out a pointer and moves the shared
 * position on, while the peek makes its own check and leaves the position alone. Writes append at
 * the end and don't touch the position. The finished bytes leave as a separate copy, and malformed
 * input raises the kit's file error.
 */
#include "treekit/arb_file.h"

#include "treekit/arb_error.h"
#include "treekit/arb_spline.h"

#include <cstring>

namespace {

// Assembles the value byte by byte, so host byte order and pointer alignment don't matter. The
// bytes C9 32 00 00 give 0x32C9, which is 13001.
uint32_t LoadU32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreU32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

[[noreturn]] void Malformed()
{
    throw ArbFileError("malformed Arbora ATF file");
}

} // namespace

std::string MakeErrorText(const char* message, const char* detail)
{
    return std::string(message) + " [" + detail + "]";
}

CTreeFileAccess::CTreeFileAccess() = default;

CTreeFileAccess::CTreeFileAccess(const unsigned char* bytes, int32_t length)
{
    if (bytes && length > 0)
        m_aBytes.assign(bytes, bytes + length);
}

const unsigned char* CTreeFileAccess::Take(int32_t n)
{
    // Compares n with the bytes left instead of adding it to the position, so a huge n can't
    // overflow a sum. With 10 bytes and position 8, n of 2 passes and n of 3 raises the error
    // before the position moves.
    if (n < 0 || static_cast<size_t>(n) > m_aBytes.size() - static_cast<size_t>(m_nPosition))
        Malformed();
    const unsigned char* p = m_aBytes.data() + m_nPosition;
    m_nPosition += n;
    return p;
}

int32_t CTreeFileAccess::ReadInt()
{
    return static_cast<int32_t>(LoadU32(Take(4)));
}

float CTreeFileAccess::ReadFloat()
{
    const uint32_t bits = LoadU32(Take(4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool CTreeFileAccess::ReadBool()
{
    return ReadByte() != 0;
}

uint8_t CTreeFileAccess::ReadByte()
{
    return *Take(1);
}

void CTreeFileAccess::ReadString(ArbString& text)
{
    const int32_t length = ReadInt();
    // Take refuses a negative or overlong length before the cast to size_t below, so text stays
    // unchanged in that case.
    const unsigned char* p = Take(length);
    text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}

void CTreeFileAccess::ReadVector3(float v[3])
{
    for (int i = 0; i < 3; ++i)
        v[i] = ReadFloat();
}

int32_t CTreeFileAccess::ReadWideInt()
{
    const int32_t value = ReadInt();
    Take(4);
    return value;
}

void CTreeFileAccess::ReadCurve(arbBezierSpline& curve)
{
    ArbString text;
    ReadString(text);
    curve.Parse(text.c_str());
}

int32_t CTreeFileAccess::PeekInt() const
{
    if (m_aBytes.size() - static_cast<size_t>(m_nPosition) < 4)
        Malformed();
    return static_cast<int32_t>(LoadU32(m_aBytes.data() + m_nPosition));
}

void CTreeFileAccess::Skip(int32_t n)
{
    Take(n);
}

bool CTreeFileAccess::MoreData() const
{
    return static_cast<uint32_t>(m_nPosition) < m_aBytes.size();
}

void CTreeFileAccess::CheckCount(int32_t count, int32_t minBytes) const
{
    const size_t left = m_aBytes.size() - static_cast<size_t>(m_nPosition);
    // The product is formed in 64 bits: a count of 0x40000000 with 4 bytes each gives 4294967296,
    // where 32 bits would wrap to 0 and pass.
    if (count < 0 || static_cast<uint64_t>(count) * static_cast<uint64_t>(minBytes) > left)
        Malformed();
}

void CTreeFileAccess::Append(const void* data, size_t n)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    m_aBytes.insert(m_aBytes.end(), p, p + n);
}

void CTreeFileAccess::WriteInt(int32_t value)
{
    unsigned char b[4];
    StoreU32(b, static_cast<uint32_t>(value));
    Append(b, 4);
}

void CTreeFileAccess::WriteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char b[4];
    StoreU32(b, bits);
    Append(b, 4);
}

void CTreeFileAccess::WriteBool(bool value)
{
    WriteByte(value ? 1 : 0);
}

void CTreeFileAccess::WriteByte(uint8_t value)
{
    Append(&value, 1);
}

void CTreeFileAccess::WriteString(const char* text, size_t length)
{
    WriteInt(static_cast<int32_t>(length));
    Append(text, length);
}

void CTreeFileAccess::WriteVector3(const float v[3])
{
    for (int i = 0; i < 3; ++i)
        WriteFloat(v[i]);
}

void CTreeFileAccess::WriteWideInt(int32_t value)
{
    WriteInt(value);
    // The upper half is 0 even for a negative value, which still reads back right because
    // ReadWideInt uses the low half alone.
    WriteInt(0);
}

void CTreeFileAccess::WriteCurve(const arbBezierSpline& curve)
{
    WriteString(curve.ToString());
}

unsigned char* CTreeFileAccess::DetachBuffer(int32_t& length) const
{
    unsigned char* copy = arbNewArray<unsigned char>(static_cast<int64_t>(m_aBytes.size()));
    if (!m_aBytes.empty())
        std::memcpy(copy, m_aBytes.data(), m_aBytes.size());
    length = static_cast<int32_t>(m_aBytes.size());
    return copy;
}
