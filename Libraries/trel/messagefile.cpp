/*
 * Turns a Message into a libxml2 tree and back, and moves that tree through a FileCallbacks table.
 * Save builds the tree with Message::WriteXml, then streams it out through two callbacks that
 * share an IoContext on its stack. Load parses the file and lets Message::ReadXml add the fields
 * it recognises. Both directions recurse for nested messages. The type names in the attributes
 * bind the two sides, so a name changed in the writer must change in the reader too.
 */
#include "trel/messagefile.h"
#include "trel/text_local.h"
#include "trel/xmlinput.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Trel {

namespace {
struct IoContext {
    const FileCallbacks* table;
    void* handle;
};

// A short write counts as failure: if 4000 of 4096 bytes are taken, the answer is -1, which
// libxml2 records as an error and Save reports as MSGFILE_WRITE_FAILED.
int writeCallback(void* ctx, const char* buffer, int len)
{
    auto* io = static_cast<IoContext*>(ctx);
    int64_t n = io->table->write(io->handle, buffer, len);
    return n == len ? len : -1;
}

int closeCallback(void* ctx)
{
    auto* io = static_cast<IoContext*>(ctx);
    return io->table->close(io->handle) == 0 ? 0 : -1;
}

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// XML 1.0 can't carry every text: bytes that aren't UTF-8 and characters outside the XML
// character set become U+FFFD, so a saved document always loads again.
std::string xmlSafe(const char* text)
{
    std::u16string w = utf8ToUtf16(text);
    for (char16_t& c : w) {
        // Works on single UTF-16 units. Surrogates pass, so a character above U+FFFF survives as
        // its pair, while a control such as 0x01 is replaced.
        bool ok = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
        if (!ok)
            c = 0xFFFD;
    }
    return utf16ToUtf8(w);
}

// Name and value go through xmlSafe; element and type are fixed names passed as they are.
// xmlSetProp copies the text, so the temporary strings may die with the statement. Markup
// characters such as & are escaped when the tree is saved.
void addElement(xmlNodePtr parent, const char* element, const char* name, const char* type, const std::string& value)
{
    xmlNodePtr child = xmlNewChild(parent, nullptr, X(element), nullptr);
    xmlSetProp(child, X("name"), X(xmlSafe(name).c_str()));
    xmlSetProp(child, X("type"), X(type));
    xmlSetProp(child, X("value"), X(xmlSafe(value.c_str()).c_str()));
}

std::string printf1(const char* fmt, double v)
{
    char buf[64];
    snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Shortest text that reads back as the same double ("0.5", "0.1", "1e+30").
std::string doubleText(double v)
{
    char buf[64];
    // to_chars writes no terminator, so one byte is held back for it. Even
    // -1.7976931348623157e+308 takes just 24 characters, so the call fits.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, v);
    *r.ptr = 0;
    return buf;
}

// Indexed by Value kind, so the order must follow that enumeration. Slot 0 has no name; both users
// start at BOOL, which keeps the null out of strcmp and addElement.
const char* const kScalarTypes[] = {nullptr, "bool", "char", "short", "long", "float", "double", "pointer", "string"};

// Owned copy of an attribute, empty-and-absent told apart.
struct Attr {
    xmlChar* text;
    explicit Attr(xmlNodePtr node, const char* name) : text(xmlGetProp(node, X(name))) {}
    ~Attr() { xmlFree(text); }
    Attr(const Attr&) = delete;
    Attr& operator=(const Attr&) = delete;
    explicit operator bool() const { return text != nullptr; }
    const char* c() const { return reinterpret_cast<const char*>(text); }
};
} // namespace

// Asks GetInfo for field 0, 1, 2 and so on until it stops answering TREL_OK, and handles each item
// by itself: a field holding three longs gives three sibling elements with the same name.
void Message::WriteXml(_xmlNode* element) const
{
    char what_[16];
    // Written as a signed number: 0xFFFFFFFF becomes "-1", and ReadXml casts it back to the same
    // bits.
    snprintf(what_, sizeof what_, "%d", int32_t(what));
    xmlSetProp(element, X("what"), X(what_));
    const char* name;
    uint32_t type;
    int count;
    for (int n = 0; GetInfo(ANY_TYPE, n, &name, &type, &count) == TREL_OK; ++n) {
        for (int i = 0; i < count; ++i) {
            const void* data;
            uint32_t size;
            FindData(name, type, &data, &size, i);
            const auto* b = static_cast<const unsigned char*>(data);
            switch (type) {
            case BOOL_TYPE: addElement(element, "value", name, "bool", b[0] ? "true" : "false"); break;
            // A zero char is written as an empty value; ReadXml then takes the terminator as v[0]
            // and gets 0 again.
            case CHAR_TYPE: addElement(element, "value", name, "char", std::string(b[0] ? 1 : 0, char(b[0]))); break;
            case SHORT_TYPE: {
                int16_t s;
                memcpy(&s, b, 2);
                addElement(element, "value", name, "short", std::to_string(s));
                break;
            }
            case LONG_TYPE: {
                int32_t l;
                memcpy(&l, b, 4);
                addElement(element, "value", name, "long", std::to_string(l));
                break;
            }
            case FLOAT_TYPE: {
                float f;
                memcpy(&f, b, 4);
                addElement(element, "value", name, "float", printf1("%f", double(f)));
                break;
            }
            case DOUBLE_TYPE: {
                double d;
                memcpy(&d, b, 8);
                addElement(element, "value", name, "double", doubleText(d));
                break;
            }
            case POINTER_TYPE: {
                uint64_t p;
                memcpy(&p, b, 8);
                // Stored as the low 32 bits, signed. An all-ones pointer becomes "-1", which
                // ReadXml widens through intptr_t to all ones again.
                addElement(element, "value", name, "pointer", std::to_string(int32_t(uint32_t(p))));
                break;
            }
            case STRING_TYPE:
                addElement(element, "value", name, "string", reinterpret_cast<const char*>(b));
                break;
            case SCALAR_TYPE: {
                const auto* v = static_cast<const Value*>(data);
                // The range test also guards the table index; a value of another kind is left out
                // of the document.
                if (v->Kind() >= Value::BOOL && v->Kind() <= Value::STRING)
                    addElement(element, "scalar", name, kScalarTypes[v->Kind()], v->ToString());
                break;
            }
            case MESSAGE_TYPE: {
                xmlNodePtr child = xmlNewChild(element, nullptr, X("message"), nullptr);
                xmlSetProp(child, X("name"), X(xmlSafe(name).c_str()));
                static_cast<const Message*>(data)->WriteXml(child);
                break;
            }
            default: break; // wide texts and unknown types have no document form
            }
        }
    }
}

// Adds to what the message already holds, so a caller that wants just the document's content must
// empty it first, as Load does. Children without a name or with an unknown tag are skipped, and
// the rest still loads.
void Message::ReadXml(_xmlNode* node)
{
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->next;
    if (!node)
        return;
    if (Attr w(node, "what"); w)
        what = uint32_t(parseInt32(w.c()));
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const char* element = reinterpret_cast<const char*>(child->name);
        Attr name(child, "name");
        if (!name)
            continue;
        if (strcmp(element, "message") == 0) {
            Message nested;
            nested.ReadXml(child);
            addMessage(name.c(), &nested);
            continue;
        }
        Attr type(child, "type");
        Attr value(child, "value");
        if (!type || !value)
            continue;
        const char* t = type.c();
        const char* v = value.c();
        if (strcmp(element, "scalar") == 0) {
            // Starts as a string and converts to the named kind: "42" with type "long" matches
            // slot 4 and becomes a long. "string" and unknown types match nothing in the loop, so
            // they stay strings.
            Value s = Value::fromString(v);
            for (int k = Value::BOOL; k <= Value::POINTER; ++k)
                if (strcmp(t, kScalarTypes[k]) == 0)
                    s.ChangeType(k);
            addScalar(name.c(), &s);
        } else if (strcmp(element, "value") == 0) {
            // Only the exact text "true" gives true, so "1" reads as false. A short keeps the low
            // 16 bits: 70000 becomes 4464.
            if (strcmp(t, "bool") == 0)
                addBool(name.c(), strcmp(v, "true") == 0);
            else if (strcmp(t, "char") == 0)
                addChar(name.c(), v[0]);
            else if (strcmp(t, "short") == 0)
                addShort(name.c(), int16_t(parseInt32(v)));
            else if (strcmp(t, "long") == 0)
                addLong(name.c(), parseInt32(v));
            else if (strcmp(t, "float") == 0)
                addFloat(name.c(), float(strtod(v, nullptr)));
            else if (strcmp(t, "double") == 0)
                addDouble(name.c(), strtod(v, nullptr));
            else if (strcmp(t, "string") == 0)
                addString(name.c(), v);
            else if (strcmp(t, "pointer") == 0)
                addPointer(name.c(), reinterpret_cast<const void*>(intptr_t(parseInt32(v))));
        }
    }
}

int MessageFile::Load(Message& message, const char* path, const FileCallbacks* table)
{
    message.MakeEmpty();
    bool missing = false;
    xmlDocPtr doc = XmlReadFile(path, table, XML_PARSE_DTDLOAD, &missing);
    if (missing)
        return MSGFILE_MISSING;
    if (!doc)
        return MSGFILE_BROKEN;
    int status = MSGFILE_BROKEN;
    if (xmlNodePtr root = xmlDocGetRootElement(doc)) {
        message.ReadXml(root);
        if (xmlStrcmp(root->name, X("message")) == 0)
            status = MSGFILE_OK;
    }
    xmlFreeDoc(doc);
    return status;
}

int MessageFile::Save(const Message& message, const char* path, const FileCallbacks* table)
{
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X("message"), nullptr);
    // From here the document owns the root and its children, and xmlFreeDoc frees them together.
    xmlDocSetRootElement(doc, root);
    message.WriteXml(root);

    IoContext io{table ? table : &GetFileCallbacks(), nullptr};
    io.handle = io.table->openWrite(path);
    int status = MSGFILE_WRITE_FAILED;
    if (io.handle) {
        xmlOutputBufferPtr out = xmlOutputBufferCreateIO(writeCallback, closeCallback, &io, nullptr);
        // Without a buffer the close callback never runs, so the handle is closed by hand.
        // Otherwise xmlSaveFormatFileTo closes the buffer even when writing failed, and closing
        // here as well would hit a handle already closed.
        if (!out)
            io.table->close(io.handle);
        else if (xmlSaveFormatFileTo(out, doc, "UTF-8", 1) >= 0) // closes through the callback
            status = MSGFILE_OK;
    }
    xmlFreeDoc(doc);
    return status;
}

} // namespace Trel
