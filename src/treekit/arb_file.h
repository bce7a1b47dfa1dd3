#pragma once
// The ATF token stream of one load or save: little-endian 32-bit tokens, each field token
// followed by its value.
//
//   int, token  4 bytes, two's complement     float   4 bytes, IEEE single
//   bool        1 byte, non-zero is true      string  int length n, then n bytes
//   byte        1 byte
//   vector3     3 floats                      wide int  low 32 bits, then 4 bytes never read
//   curve       a string holding the curve's text form
//
// Every read checks the bytes left and raises ArbFileError "malformed Arbora ATF file" for a
// value, string or count that reaches past the data.

#include "treekit/arb_mem.h"

#include <cstdint>

class arbBezierSpline;

class CTreeFileAccess {
public:
    // A writer.
    CTreeFileAccess();
    // A reader over a copy of the bytes (length below 0 is taken as 0).
    CTreeFileAccess(const unsigned char* bytes, int32_t length);

    int32_t ReadInt();
    float ReadFloat();
    bool ReadBool();
    uint8_t ReadByte();
    void ReadString(ArbString& text);
    void ReadVector3(float v[3]);
    int32_t ReadWideInt();
    void ReadCurve(arbBezierSpline& curve);
    int32_t PeekInt() const;
    // Moves past n bytes that are not interpreted.
    void Skip(int32_t n);
    bool MoreData() const;
    // Raises "malformed Arbora ATF file" unless count records of at least minBytes each can
    // still follow; negative counts are malformed too.
    void CheckCount(int32_t count, int32_t minBytes) const;
    int32_t Position() const { return m_nPosition; }
    size_t BytesLeft() const { return m_aBytes.size() - static_cast<size_t>(m_nPosition); }

    void WriteInt(int32_t value);
    void WriteFloat(float value);
    void WriteBool(bool value);
    void WriteByte(uint8_t value);
    void WriteString(const char* text, size_t length);
    void WriteString(const ArbString& text) { WriteString(text.data(), text.size()); }
    void WriteVector3(const float v[3]);
    void WriteWideInt(int32_t value);
    void WriteCurve(const arbBezierSpline& curve);

    // A copy of everything written in a new counted kit array (release with arbFreeArray).
    unsigned char* DetachBuffer(int32_t& length) const;

private:
    const unsigned char* Take(int32_t n);
    void Append(const void* data, size_t n);

    int32_t m_nPosition = 0;
    ArbVector<unsigned char> m_aBytes;
};
