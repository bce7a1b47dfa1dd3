#pragma once
// Typed messages and scalar values of the interface toolkit.
//
// A Message is a 32-bit "what" code plus named fields; each field is an ordered array of
// values of one type. Fields enumerate in ascending byte order of their names. Field
// operations answer TREL_OK (0), TREL_NO_NAME (1: no such field, or no fields at all),
// TREL_WRONG_TYPE (2) or TREL_BAD_INDEX (3), and leave the message unchanged on any non-zero
// answer, so callers pre-load outputs with a default. Copies are always deep.
//
// Main thread only: the dump's depth counter and the text buffers are process-wide.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct _xmlNode;

namespace Trel {

// A type code is four ASCII characters, the first in the most significant byte.
constexpr uint32_t TypeCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

enum : uint32_t {
    BOOL_TYPE = TypeCode("Bool"),
    CHAR_TYPE = TypeCode("Char"),
    SHORT_TYPE = TypeCode("Shrt"),
    LONG_TYPE = TypeCode("Long"),
    FLOAT_TYPE = TypeCode("Flot"),
    DOUBLE_TYPE = TypeCode("Doub"),
    STRING_TYPE = TypeCode("Str "),
    WSTRING_TYPE = TypeCode("WStr"),
    POINTER_TYPE = TypeCode("Ptr "),
    SCALAR_TYPE = TypeCode("Sclr"),
    MESSAGE_TYPE = TypeCode("Msg "),
    ANY_TYPE = TypeCode("Any "),
};
static_assert(BOOL_TYPE == 0x426F6F6C && STRING_TYPE == 0x53747220 && SCALAR_TYPE == 0x53636C72);

enum : int {
    TREL_OK = 0,
    TREL_NO_NAME = 1,
    TREL_WRONG_TYPE = 2,
    TREL_BAD_INDEX = 3,
};

// The scalar variant. Kinds: 0 none, 1 bool, 2 char, 3 short, 4 long, 5 float, 6 double,
// 7 pointer, 8 narrow (UTF-8) text, 9 wide (UTF-16) text. Setters convert the argument to
// the value's current kind (a value of kind 0 takes the setter's kind); every setter clears
// the cached text forms.
class Value {
public:
    enum Kind : int32_t { NONE, BOOL, CHAR, SHORT, LONG, FLOAT, DOUBLE, POINTER, STRING, WSTRING };

    Value() = default;
    explicit Value(bool v);
    explicit Value(char v);
    explicit Value(int16_t v);
    explicit Value(int32_t v);
    explicit Value(float v);
    explicit Value(double v);
    explicit Value(void* v);
    static Value fromString(const char* text);
    static Value fromWString(const char16_t* text);
    Value(const Value& other) { Assign(other); }
    Value& operator=(const Value& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }

    // A wide-text target given narrow text stays wide; otherwise this takes other's kind and
    // value (its cached text forms are not copied).
    void Assign(const Value& other);

    void SetBool(bool v);
    void SetChar(char v);
    void SetShort(int16_t v);
    void SetLong(int32_t v);
    void SetFloat(float v);
    void SetDouble(double v);
    void SetPointer(void* v);
    void SetString(const char* v);
    void SetWString(const char16_t* v);

    int32_t Kind() const { return kind_; }
    bool AsBool() const;
    char AsChar() const;
    // 32-bit value, sign-extended; for a pointer the full 64 bits.
    int64_t AsLong() const;
    float AsFloat() const { return float(AsDouble()); }
    double AsDouble() const;
    void* AsPointer() const { return reinterpret_cast<void*>(uintptr_t(payload_.p)); }
    // Text forms, cached until the next setter. Valid while the value lives unchanged.
    const char* ToString() const;
    const char16_t* ToWideString() const;

    // Converts the payload in place. Cached texts stay, so a text value changed to a number
    // keeps its original text as its text form.
    void ChangeType(int32_t kind);
    void ClearText();

private:
    friend struct MessageImpl;
    union Payload {
        bool b;
        char c;
        int16_t s;
        int32_t l;
        float f;
        double d;
        uint64_t p;
    };
    void convertFrom(const Value& src);

    int32_t kind_ = NONE;
    Payload payload_{.p = 0};
    mutable std::string text_;     // the value for kind 8, else the cached narrow form
    mutable std::u16string wtext_; // the value for kind 9, else the cached wide form
};

class Message {
public:
    uint32_t what = 0;

    Message() = default;
    explicit Message(uint32_t whatCode) : what(whatCode) {}
    Message(const Message& other);
    Message& operator=(const Message& other);
    ~Message();

    // Core operations. For SCALAR_TYPE the data is a Value*, for MESSAGE_TYPE a Message*;
    // both are copied. Other types copy `size` bytes.
    int addData(const char* name, uint32_t type, const void* data, uint32_t size);
    // On TREL_OK hands out the stored block (not a copy) and its size; size is 0 otherwise.
    int FindData(const char* name, uint32_t type, const void** data, uint32_t* size, int index = 0) const;
    int ReplaceData(const char* name, uint32_t type, const void* data, uint32_t size, int index = 0);
    int RemoveData(const char* name, int index = 0);
    int RemoveName(const char* name);
    void MakeEmpty();
    // The n-th distinct field name, in name order, among fields of `type` (ANY_TYPE matches
    // all). TREL_NO_NAME with no fields, TREL_BAD_INDEX past the last one. The name stays
    // valid while the field lives.
    int GetInfo(uint32_t type, int n, const char** name, uint32_t* typeOut, int* count) const;
    int GetInfo(const char* name, uint32_t* typeOut, int* count) const;
    bool IsEmpty() const;
    // One entry per value, in name order.
    std::vector<std::string> FieldNamesWithPrefix(const char* prefix) const;
    void PrintToStream() const;

    // Typed forms. add: append a value; Find: copy value `index` out; Replace (name, v):
    // replace value 0 or add the field when it is missing; Replace (name, v, index): replace
    // only. Texts found are the message's own (valid while the field lives).
    int addBool(const char* name, bool v);
    int addChar(const char* name, char v);
    int addShort(const char* name, int16_t v);
    int addLong(const char* name, int32_t v);
    int addFloat(const char* name, float v);
    int addDouble(const char* name, double v);
    int addString(const char* name, const char* v);
    int addWString(const char* name, const char16_t* v);
    int addPointer(const char* name, const void* v);
    int addMessage(const char* name, const Message* v);
    int addScalar(const char* name, const Value* v);

    int FindBool(const char* name, bool* out, int index = 0) const;
    int FindChar(const char* name, char* out, int index = 0) const;
    int FindShort(const char* name, int16_t* out, int index = 0) const;
    int FindLong(const char* name, int32_t* out, int index = 0) const;
    // Every value of a Long field, in index order, in one walk (FindLong of each index walks
    // from the first); TREL_NO_NAME or TREL_WRONG_TYPE leave `out` empty.
    int FindLongs(const char* name, std::vector<int32_t>* out) const;
    int FindFloat(const char* name, float* out, int index = 0) const;
    int FindDouble(const char* name, double* out, int index = 0) const;
    int FindString(const char* name, const char** out, int index = 0) const;
    int FindWString(const char* name, const char16_t** out, int index = 0) const;
    int FindPointer(const char* name, void** out, int index = 0) const;
    int FindMessage(const char* name, Message* out, int index = 0) const;
    int FindScalar(const char* name, Value* out, int index = 0) const;

    int ReplaceBool(const char* name, bool v);
    int ReplaceChar(const char* name, char v);
    int ReplaceShort(const char* name, int16_t v);
    int ReplaceLong(const char* name, int32_t v);
    int ReplaceFloat(const char* name, float v);
    int ReplaceDouble(const char* name, double v);
    int ReplaceString(const char* name, const char* v);
    int ReplaceWString(const char* name, const char16_t* v);
    int ReplacePointer(const char* name, const void* v);
    int ReplaceMessage(const char* name, const Message* v);
    int ReplaceScalar(const char* name, const Value* v);

    int ReplaceBool(const char* name, bool v, int index);
    int ReplaceChar(const char* name, char v, int index);
    int ReplaceShort(const char* name, int16_t v, int index);
    int ReplaceLong(const char* name, int32_t v, int index);
    int ReplaceFloat(const char* name, float v, int index);
    int ReplaceDouble(const char* name, double v, int index);
    int ReplaceString(const char* name, const char* v, int index);
    int ReplaceWString(const char* name, const char16_t* v, int index);
    int ReplacePointer(const char* name, const void* v, int index);
    int ReplaceMessage(const char* name, const Message* v, int index);
    int ReplaceScalar(const char* name, const Value* v, int index);

    // The XML form of the message document (messagefile.h): WriteXml sets "what" on the
    // element and appends one child per value; ReadXml reads the first element at or after
    // `node` into this message.
    void WriteXml(_xmlNode* element) const;
    void ReadXml(_xmlNode* node);

    struct Store; // the field store, private to message.cpp

private:
    friend struct MessageImpl;

    Store* fields_ = nullptr; // owned; absent until the first add
};

// UTF-8 to UTF-16 into the next of 8 rotating buffers of 16384 units (at most 16383 kept),
// and back into 8 buffers of 16384 bytes. Invalid sequences become U+FFFD; nothing aborts.
// A result stays valid until eight further conversions of the same direction.
const char16_t* ToWide(const char* utf8);
const char* ToUtf8(const char16_t* utf16);
// Escapes " ' < > for markup into one static buffer (16384 units); stops at 16372 units.
const char16_t* HtmlEncode(const char16_t* text);

} // namespace Trel
