/*
 * Keeps a message's named values in a multimap created on the first add, and builds the typed
 * forms on a few core operations. addData, FindData and ReplaceData go through
 * MessageImpl::locate, which resolves name, type and index; fillEntry copies a value in and
 * entryData gives the address of its block. Two rules hold this together: the values under one
 * name share one type, and their order in the map is their index. Blocks are handed out by
 * address, so such a pointer is good only until that value is replaced or removed, or the message
 * is emptied.
 */
#include "trel/message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace Trel {

struct Message::Store {
    // Holds one value and not a whole field: a field with three values is three entries under the
    // same key. Which member carries the value depends on type and size, so read it through
    // entryData and write it through fillEntry.
    struct Entry {
        uint32_t type = 0;
        std::vector<unsigned char> bytes; // fixed-size types and texts longer than `small`
        unsigned char small[8] = {};      // up to 8 bytes held in the entry: no second block to reach
        std::unique_ptr<Value> scalar;    // SCALAR_TYPE
        std::unique_ptr<Message> message; // MESSAGE_TYPE
        uint32_t size = 0;
    };
    // Equal keys keep their insertion order, which is what gives each value its index. Nodes stay
    // where they are when others are inserted or erased, so a block's address survives changes to
    // other entries.
    std::multimap<std::string, Entry> map;
};

namespace {
using Entry = Message::Store::Entry;
using Map = std::multimap<std::string, Entry>;

// Replaces whatever e held. The old contents are released before the new ones are read, so data
// must not point into e itself. For a scalar or a message, data is an object pointer and the size
// argument is ignored in favour of a fixed one.
void fillEntry(Entry& e, uint32_t type, const void* data, uint32_t size)
{
    e.type = type;
    e.bytes.clear();
    e.scalar.reset();
    e.message.reset();
    if (type == SCALAR_TYPE) {
        e.scalar = std::make_unique<Value>(*static_cast<const Value*>(data));
        e.size = sizeof(Value);
    } else if (type == MESSAGE_TYPE) {
        e.message = std::make_unique<Message>(*static_cast<const Message*>(data));
        e.size = 8;
    } else {
        const auto* p = static_cast<const unsigned char*>(data);
        // The text "abcdefg" takes 8 bytes with its terminator and fits in small; one more letter
        // makes 9 and goes to bytes. Size 0 takes the vector branch too.
        if (size > 0 && size <= sizeof e.small)
            memcpy(e.small, p, size);
        else
            e.bytes.assign(p, p + size);
        e.size = size;
    }
}

// Must pick the holder by the same test as fillEntry, which doesn't clear small when a value goes
// to bytes. For a value of size 0 this is the data() of an empty vector, which may be null.
const void* entryData(const Entry& e)
{
    if (e.type == SCALAR_TYPE)
        return e.scalar.get();
    if (e.type == MESSAGE_TYPE)
        return e.message.get();
    return e.size > 0 && e.size <= sizeof e.small ? e.small : e.bytes.data();
}

// Nested PrintToStream calls share it, raising it on entry and lowering it on exit: the outermost
// message is indented by one tab, a message inside it by two.
int depth; // of the debug dump
} // namespace

// Message and Value both name this struct as a friend, which lets the helpers reach fields_, kind_
// and payload_.
struct MessageImpl {
    // A text scalar keeps its characters in separate strings, so its block shows the kind and the
    // payload bytes but not the text.
    static void scalarBlock(const Value& v, unsigned char out[12])
    {
        memcpy(out, &v.kind_, 4);
        memcpy(out + 4, &v.payload_, 8);
    }

    // The type is checked last, so an index past the end answers TREL_BAD_INDEX even if the type
    // is wrong too. Without a store the answer is TREL_NO_NAME whatever the index; with one, a
    // negative index is refused before the name is looked up. The iterator is mutable although m
    // is const, because constness doesn't reach through the fields_ pointer; ReplaceData relies on
    // that.
    static int locate(const Message& m, const char* name, uint32_t type, int index, Map::iterator* out)
    {
        if (!m.fields_ || index < 0)
            return m.fields_ ? TREL_BAD_INDEX : TREL_NO_NAME;
        Map& map = m.fields_->map;
        auto it = map.lower_bound(name);
        if (it == map.end() || it->first != name)
            return TREL_NO_NAME;
        // The walk may run on into later names. Keys are sorted, so it can't come back to this
        // name and one comparison after the loop is enough: with two values and index 2 it stands
        // on the next name or at the end, and both give TREL_BAD_INDEX.
        for (int i = 0; i < index; ++i) {
            ++it;
            if (it == map.end())
                return TREL_BAD_INDEX;
        }
        if (it->first != name)
            return TREL_BAD_INDEX;
        if (it->second.type != type)
            return TREL_WRONG_TYPE;
        *out = it;
        return TREL_OK;
    }

    static int replaceOrAdd(Message& m, const char* name, uint32_t type, const void* data, uint32_t size)
    {
        int r = m.ReplaceData(name, type, data, size, 0);
        if (r == TREL_NO_NAME)
            return m.addData(name, type, data, size);
        return TREL_OK;
    }

    // Copies sizeof(T) bytes from the stored block, so a value stored under this type through
    // addData directly must be at least that long. With a null out this only tests presence and
    // type.
    template <typename T>
    static int find(const Message& m, const char* name, uint32_t type, T* out, int index)
    {
        const void* data;
        uint32_t size;
        int r = m.FindData(name, type, &data, &size, index);
        if (r == TREL_OK && out)
            memcpy(out, data, sizeof(T));
        return r;
    }
};

// fields_ is already null from its member initializer, so the MakeEmpty inside the assignment has
// nothing to delete.
Message::Message(const Message& other) : what(other.what)
{
    *this = other;
}

Message& Message::operator=(const Message& other)
{
    // Without this test MakeEmpty would delete the fields about to be copied. For the same reason
    // other must not be a message stored inside this one.
    if (this == &other)
        return *this;
    MakeEmpty();
    what = other.what;
    if (other.fields_) {
        fields_ = new Store;
        for (const auto& [name, e] : other.fields_->map) {
            Entry copy;
            fillEntry(copy, e.type, entryData(e), e.size);
            // The source is walked in key order, so each entry belongs at the end. The hint spares
            // a search per entry and keeps equal names in their order, and with it their indexes.
            fields_->map.emplace_hint(fields_->map.end(), name, std::move(copy));
        }
    }
    return *this;
}

Message::~Message() { MakeEmpty(); }

int Message::addData(const char* name, uint32_t type, const void* data, uint32_t size)
{
    Map::iterator it;
    // Index 0 is enough to learn the field's type, since its values share one. A missing name is
    // fine here, but adding a String to a Long field stops with TREL_WRONG_TYPE before the store
    // is created or touched.
    int r = MessageImpl::locate(*this, name, type, 0, &it);
    if (r == TREL_WRONG_TYPE || r == TREL_BAD_INDEX)
        return r;
    if (!fields_)
        fields_ = new Store;
    Entry e;
    fillEntry(e, type, data, size);
    fields_->map.emplace(name, std::move(e)); // after the existing entries of the name
    return TREL_OK;
}

int Message::FindData(const char* name, uint32_t type, const void** data, uint32_t* size, int index) const
{
    if (size)
        *size = 0;
    Map::iterator it;
    int r = MessageImpl::locate(*this, name, type, index, &it);
    if (r != TREL_OK)
        return r;
    if (data)
        *data = entryData(it->second);
    if (size)
        *size = it->second.size;
    return TREL_OK;
}

int Message::FindLongs(const char* name, std::vector<int32_t>* out) const
{
    out->clear();
    if (!fields_ || !name)
        return TREL_NO_NAME;
    auto range = fields_->map.equal_range(name);
    if (range.first == range.second)
        return TREL_NO_NAME;
    if (range.first->second.type != LONG_TYPE)
        return TREL_WRONG_TYPE;
    for (auto it = range.first; it != range.second; ++it) {
        int32_t v = 0;
        // A Long stored through addData with fewer than 4 bytes fills only the first bytes of v
        // and the rest stay zero; a longer block is cut to 4.
        memcpy(&v, entryData(it->second), std::min<size_t>(sizeof v, it->second.size));
        out->push_back(v);
    }
    return TREL_OK;
}

int Message::ReplaceData(const char* name, uint32_t type, const void* data, uint32_t size, int index)
{
    Map::iterator it;
    int r = MessageImpl::locate(*this, name, type, index, &it);
    if (r != TREL_OK)
        return r;
    // Refilled in place, the value keeps its index, and locate has confirmed that the type is
    // unchanged. Fetch the block's address again afterwards, since the new value may be held
    // elsewhere.
    fillEntry(it->second, type, data, size);
    return TREL_OK;
}

// Takes no type. Later values of the name move down by one: removing index 0 of 10, 20, 30 leaves
// 20 at index 0. When the last value goes, so does the name, which can then be added again with
// another type.
int Message::RemoveData(const char* name, int index)
{
    if (!fields_)
        return TREL_NO_NAME;
    Map& map = fields_->map;
    auto it = map.lower_bound(name);
    if (it == map.end() || it->first != name)
        return TREL_NO_NAME;
    for (int i = 0; i < index; ++i) {
        ++it;
        if (it == map.end() || it->first != name)
            return TREL_BAD_INDEX;
    }
    map.erase(it);
    return TREL_OK;
}

int Message::RemoveName(const char* name)
{
    if (!fields_ || fields_->map.erase(name) == 0)
        return TREL_NO_NAME;
    return TREL_OK;
}

// Deleting the store also destroys the scalars and messages held in it. fields_ must return to
// null, because the other methods take a non-null pointer for a live store. The what code is kept.
void Message::MakeEmpty()
{
    delete fields_;
    fields_ = nullptr;
}

int Message::GetInfo(uint32_t type, int n, const char** name, uint32_t* typeOut, int* count) const
{
    if (!fields_ || fields_->map.empty())
        return TREL_NO_NAME;
    const Map& map = fields_->map;
    int seen = 0;
    // upper_bound skips the remaining values of a name, so each step lands on the next distinct
    // one. With a (two Longs), b (a String) and c (a Long), asking for LONG_TYPE and n = 1 counts
    // a, passes over b and answers c with a count of 1.
    for (auto it = map.begin(); it != map.end(); it = map.upper_bound(it->first)) {
        if (type != ANY_TYPE && it->second.type != type)
            continue;
        if (seen++ == n) {
            if (name)
                *name = it->first.c_str();
            if (typeOut)
                *typeOut = it->second.type;
            if (count)
                *count = int(map.count(it->first));
            return TREL_OK;
        }
    }
    return TREL_BAD_INDEX;
}

int Message::GetInfo(const char* name, uint32_t* typeOut, int* count) const
{
    if (!fields_)
        return TREL_NO_NAME;
    auto range = fields_->map.equal_range(name);
    if (range.first == range.second)
        return TREL_NO_NAME;
    if (typeOut)
        *typeOut = range.first->second.type;
    if (count)
        *count = int(std::distance(range.first, range.second));
    return TREL_OK;
}

// Removing the last field leaves an empty store behind, so a non-null fields_ alone doesn't mean
// there are fields.
bool Message::IsEmpty() const { return !fields_ || fields_->map.empty(); }

std::vector<std::string> Message::FieldNamesWithPrefix(const char* prefix) const
{
    std::vector<std::string> names;
    if (!fields_)
        return names;
    size_t n = strlen(prefix);
    // Names sharing a prefix stand next to each other in the sorted map, so the walk can stop at
    // the first mismatch. For "ab" among "aa", "ab", "abc" and "b" it starts at "ab" and stops at
    // "b".
    for (auto it = fields_->map.lower_bound(prefix); it != fields_->map.end(); ++it) {
        if (it->first.compare(0, n, prefix) != 0)
            break;
        names.push_back(it->first);
    }
    return names;
}

void Message::PrintToStream() const
{
    ++depth;
    printf("%swhat: %d\n", std::string(size_t(depth), '\t').c_str(), int32_t(what));
    if (fields_) {
        for (const auto& [name, e] : fields_->map) {
            printf("%s", std::string(size_t(depth), '\t').c_str());
            printf("\"%s\": ", name.c_str());
            const auto* b = static_cast<const unsigned char*>(entryData(e));
            switch (e.type) {
            case BOOL_TYPE: printf("%s\n", b[0] ? "true" : "false"); break;
            case CHAR_TYPE: printf("%c\n", char(b[0])); break;
            case DOUBLE_TYPE: { double d; memcpy(&d, b, 8); printf("%f\n", d); break; }
            case FLOAT_TYPE: { float f; memcpy(&f, b, 4); printf("%f\n", double(f)); break; }
            case LONG_TYPE: { int32_t l; memcpy(&l, b, 4); printf("%d\n", l); break; }
            case SHORT_TYPE: { int16_t s; memcpy(&s, b, 2); printf("%hd\n", s); break; }
            // Relies on the terminator that textSize counts into the stored block.
            case STRING_TYPE: printf("\"%s\"\n", reinterpret_cast<const char*>(b)); break;
            case POINTER_TYPE: { uint64_t p; memcpy(&p, b, 8); printf("0x%x\n", unsigned(p)); break; }
            case MESSAGE_TYPE: e.message->PrintToStream(); break;
            case SCALAR_TYPE: {
                // The scalar's block: its kind, then its eight payload bytes.
                unsigned char block[12];
                MessageImpl::scalarBlock(*e.scalar, block);
                for (unsigned char c : block)
                    printf("0x%x ", unsigned(int(static_cast<signed char>(c))));
                printf("\n");
                break;
            }
            default:
                // Wide texts land here too, having no case of their own. Bytes are widened with
                // their sign, so 0x41 prints as 0x41 but 0x80 as 0xffffff80.
                for (uint32_t i = 0; i < e.size; ++i)
                    printf("0x%x ", unsigned(int(static_cast<signed char>(b[i]))));
                printf("\n");
            }
        }
    }
    --depth;
}

// Typed forms: thin wrappers over the core operations.
#define TREL_FIXED_FORMS(Name, CType, Code)                                                          \
    int Message::add##Name(const char* name, CType v) { return addData(name, Code, &v, sizeof v); } \
    int Message::Find##Name(const char* name, CType* out, int index) const                          \
    {                                                                                               \
        return MessageImpl::find(*this, name, Code, out, index);                                    \
    }                                                                                               \
    int Message::Replace##Name(const char* name, CType v)                                           \
    {                                                                                               \
        return MessageImpl::replaceOrAdd(*this, name, Code, &v, sizeof v);                          \
    }                                                                                               \
    int Message::Replace##Name(const char* name, CType v, int index)                                \
    {                                                                                               \
        return ReplaceData(name, Code, &v, sizeof v, index);                                        \
    }

// Each use generates one add, one Find and two Replace forms. Size and type code come from the
// same line, which gives MessageImpl::find the block length it needs.
TREL_FIXED_FORMS(Bool, bool, BOOL_TYPE)
TREL_FIXED_FORMS(Char, char, CHAR_TYPE)
TREL_FIXED_FORMS(Short, int16_t, SHORT_TYPE)
TREL_FIXED_FORMS(Long, int32_t, LONG_TYPE)
TREL_FIXED_FORMS(Float, float, FLOAT_TYPE)
TREL_FIXED_FORMS(Double, double, DOUBLE_TYPE)
#undef TREL_FIXED_FORMS

static_assert(sizeof(bool) == 1 && sizeof(void*) == 8);

namespace {
uint32_t textSize(const char* v) { return uint32_t(strlen(v) + 1); }
// The size is in bytes and includes the terminator: u"abc" gives (3 + 1) * 2 = 8. Neither overload
// accepts null, since the length is found by reading the text.
uint32_t textSize(const char16_t* v) { return uint32_t((std::char_traits<char16_t>::length(v) + 1) * 2); }
} // namespace

// Find asks for no size because the stored terminator marks the end of the text. On failure *out
// is not written, so a default set by the caller survives.
#define TREL_TEXT_FORMS(Name, CType, Code)                                                                   \
    int Message::add##Name(const char* name, const CType* v)                                                 \
    {                                                                                                        \
        return addData(name, Code, v, textSize(v));                                                          \
    }                                                                                                        \
    int Message::Find##Name(const char* name, const CType** out, int index) const                           \
    {                                                                                                        \
        const void* data;                                                                                    \
        int r = FindData(name, Code, &data, nullptr, index);                                                 \
        if (r == TREL_OK && out)                                                                             \
            *out = static_cast<const CType*>(data);                                                          \
        return r;                                                                                            \
    }                                                                                                        \
    int Message::Replace##Name(const char* name, const CType* v)                                             \
    {                                                                                                        \
        return MessageImpl::replaceOrAdd(*this, name, Code, v, textSize(v));                                 \
    }                                                                                                        \
    int Message::Replace##Name(const char* name, const CType* v, int index)                                  \
    {                                                                                                        \
        return ReplaceData(name, Code, v, textSize(v), index);                                               \
    }

TREL_TEXT_FORMS(String, char, STRING_TYPE)
TREL_TEXT_FORMS(WString, char16_t, WSTRING_TYPE)
#undef TREL_TEXT_FORMS

int Message::addPointer(const char* name, const void* v) { return addData(name, POINTER_TYPE, &v, 8); }
int Message::FindPointer(const char* name, void** out, int index) const
{
    return MessageImpl::find(*this, name, POINTER_TYPE, out, index);
}
// &v stores the 8 bytes of the pointer itself and not what it points to. The message never frees
// the target, which must outlive any use of the pointer found later.
int Message::ReplacePointer(const char* name, const void* v) { return MessageImpl::replaceOrAdd(*this, name, POINTER_TYPE, &v, 8); }
int Message::ReplacePointer(const char* name, const void* v, int index) { return ReplaceData(name, POINTER_TYPE, &v, 8, index); }

// Find copies before assigning because out may be the message being searched: in
// m.FindMessage(name, &m) the assignment empties m, and with it the stored message it would still
// be reading.
#define TREL_OBJECT_FORMS(Name, CType, Code, Size)                                                     \
    int Message::add##Name(const char* name, const CType* v) { return addData(name, Code, v, Size); } \
    int Message::Find##Name(const char* name, CType* out, int index) const                            \
    {                                                                                                 \
        const void* data;                                                                             \
        int r = FindData(name, Code, &data, nullptr, index);                                          \
        if (r == TREL_OK && out) {                                                                    \
            CType copy(*static_cast<const CType*>(data)); /* out may hold the stored one */           \
            *out = copy;                                                                              \
        }                                                                                             \
        return r;                                                                                     \
    }                                                                                                 \
    int Message::Replace##Name(const char* name, const CType* v)                                      \
    {                                                                                                 \
        return MessageImpl::replaceOrAdd(*this, name, Code, v, Size);                                 \
    }                                                                                                 \
    int Message::Replace##Name(const char* name, const CType* v, int index)                           \
    {                                                                                                 \
        return ReplaceData(name, Code, v, Size, index);                                               \
    }

// The sizes given here only fill the parameter, as fillEntry records its own for both types.
TREL_OBJECT_FORMS(Message, Message, MESSAGE_TYPE, 8)
TREL_OBJECT_FORMS(Scalar, Value, SCALAR_TYPE, uint32_t(sizeof(Value)))
#undef TREL_OBJECT_FORMS

} // namespace Trel
