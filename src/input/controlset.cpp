/*
 * Converts key bindings between a keymap and control set XML. Reading runs libxml2's SAX parser
 * over a file handle or a memory block: start tags gather bindings, end tags turn the collected
 * text into control codes, and closing a control element inserts its bindings into the map under
 * one function. Writing walks the keymap and groups neighbouring entries of the same function into
 * control elements. Both directions share the name codec and the same packing of axis flags, so a
 * change to one side needs the matching change on the other. File handles stay open and belong to
 * the caller.
 */
#include "input/controlset.h"

#include "core/fs.h"
#include "input/imapname.h"

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <strings.h>

const char* imapFunctionEnglishText(int32_t code) { return vy7FunctionControlName(code); }

// Returns 0 for null, empty or unknown text. 0 also ends the table, so no function can have it as
// its code.
int32_t imapFunctionByEnglishText(const char* text)
{
    if (!text || !*text)
        return 0;
    for (const ImapFunctionRow* r = imapFunctionTable; r->code; ++r)
        if (imapNameEquals(r->name, text))
            return r->code;
    return 0;
}

namespace {

// The id of a binding marked edit="0". As an int32_t it is negative, which is how the writer
// recognises it.
constexpr int32_t kFixedId = int32_t(0x80000000u);

enum Element {
    E_OTHER,
    E_CONTROLSET,
    E_CONTROL,
    E_FUNCTION,
    E_KEY,
    E_MOUSEBUTTON,
    E_JOYBUTTON,
    E_COMBO,
    E_KEYDELTA,
    E_KEYABSOLUTE,
    E_JOYAXIS,
    E_MOUSEAXIS
};

// Matches tag names without regard to case; unknown tags become E_OTHER and are passed over.
Element elementOf(const char* name)
{
    static const struct {
        const char* name;
        Element e;
    } kNames[] = {{"controlset", E_CONTROLSET}, {"control", E_CONTROL},   {"function", E_FUNCTION},
                  {"key", E_KEY},               {"mousebutton", E_MOUSEBUTTON}, {"joybutton", E_JOYBUTTON},
                  {"combo", E_COMBO},           {"keydelta", E_KEYDELTA}, {"keyabsolute", E_KEYABSOLUTE},
                  {"joyaxis", E_JOYAXIS},       {"mouseaxis", E_MOUSEAXIS}};
    for (const auto& n : kNames)
        if (strcasecmp(name, n.name) == 0)
            return n.e;
    return E_OTHER;
}

// Reads the digits at the front and ignores the rest: "12abc" is 12, and text without digits is 0.
long leadingInteger(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')
        ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+')
        ++s;
    long v = 0;
    // Capping at every step keeps the next multiplication by ten within even a 32-bit long.
    for (; *s >= '0' && *s <= '9'; ++s)
        v = std::min(v * 10 + (*s - '0'), 100000000L);
    return negative ? -v : v;
}

// A decimal number whatever the process locale ("12.50" is 12.5).
double decimal(const char* s)
{
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '+')
        ++s;
    double v = 0;
    // The fixed format takes no exponent, so "1e5" reads as 1. Text that isn't a number gives 0.
    const char* end = s + strlen(s);
    if (std::from_chars(s, end, v, std::chars_format::fixed).ec != std::errc())
        return 0;
    return std::clamp(v, -1.0e6, 1.0e6);
}

// One binding under construction, held until its control element closes. For an axis, keys[1] is
// not a second key but a word of flags.
struct Gathered {
    // True while a combo, keydelta or keyabsolute element is still taking in its child controls.
    bool open = false;
    int32_t type = 0;
    int32_t deltaType = 0;
    float value = 0;
    bool onrelease = false;
    float releaseValue = 0;
    int32_t id = 0;
    int numControls = 0;
    uint32_t keys[4] = {};
    int stick[4] = {};
    int device[4] = {};
};

// The state one parse carries between callbacks. The map and filter are borrowed. The target is an
// index rather than a pointer because the vector may move its elements as it grows.
struct ControlSetReader {
    keymap* map = nullptr;
    const std::vector<int32_t>* filter = nullptr;
    std::string language, keyboard;
    std::string text;
    int32_t function = 0;
    std::vector<Gathered> gathered;
    // Where the text of the control element now open goes: binding and control slot, or -1.
    int target = -1, targetSlot = -1;
};

// The attributes of a single start tag; these defaults stand for whatever the tag leaves out.
struct Attributes {
    bool editable = true;
    int32_t index = 0;
    int stick = 1;
    int halfaxis = 0;
    int invert = 0;
    int emulate = 0;
    double value = 0;
    bool per = false; // "keypress"
    bool onrelease = false;
    double releaseValue = 0;
};

// edit="0" overrides any index given on the same tag.
int32_t idOf(const Attributes& a) { return a.editable ? a.index : kFixedId; }

void startElement(void* ctx, const xmlChar* rawName, const xmlChar** atts)
{
    ControlSetReader& r = *static_cast<ControlSetReader*>(ctx);
    // Each start tag drops the text collected so far, so the codec sees only what follows the
    // latest tag.
    r.text.clear();
    Attributes a;
    // SAX passes names and values alternately, ended by null, or a null array when there are no
    // attributes. File values are percentages, so "12.50" is stored as 0.125.
    for (int i = 0; atts && atts[i] && atts[i + 1]; i += 2) {
        const char* n = reinterpret_cast<const char*>(atts[i]);
        const char* v = reinterpret_cast<const char*>(atts[i + 1]);
        if (!strcasecmp(n, "edit"))
            a.editable = leadingInteger(v) != 0;
        else if (!strcasecmp(n, "index"))
            // Kept well below the top so raising a taken id can't overflow.
            a.index = int32_t(std::clamp(leadingInteger(v), 0L, 0x3FFFFFFFL));
        else if (!strcasecmp(n, "stick"))
            a.stick = int(leadingInteger(v));
        else if (!strcasecmp(n, "halfaxis"))
            a.halfaxis = !strcmp(v, "+") ? 1 : !strcmp(v, "-") ? -1 : 0;
        else if (!strcasecmp(n, "invert"))
            a.invert = int(leadingInteger(v) & 1);
        else if (!strcasecmp(n, "emulatejoystick"))
            a.emulate = int(leadingInteger(v) & 1);
        else if (!strcasecmp(n, "value"))
            a.value = decimal(v) / 100.0;
        else if (!strcasecmp(n, "per"))
            a.per = !strcasecmp(v, "keypress");
        else if (!strcasecmp(n, "onrelease")) {
            // The presence of the attribute is what turns the release value on, even when the
            // value is 0.
            a.onrelease = true;
            a.releaseValue = decimal(v) / 100.0;
        } else if (!strcasecmp(n, "function"))
            r.function = imapFunctionByEnglishText(v);
        else if (!strcasecmp(n, "language"))
            r.language.assign(v, strnlen(v, IMAP_CONTROLSET_TEXT));
        else if (!strcasecmp(n, "keyboard"))
            r.keyboard.assign(v, strnlen(v, IMAP_CONTROLSET_TEXT));
    }
    // Measured before this tag adds anything; the cases below treat a full list differently.
    const bool full = r.gathered.size() >= IMAP_CONTROLSET_MAX_BINDINGS;
    // Without a target the end tag ignores the element, so the text of a dropped control can't
    // land in an earlier binding.
    r.target = r.targetSlot = -1;
    switch (elementOf(reinterpret_cast<const char*>(rawName))) {
    case E_COMBO:
    case E_KEYDELTA:
    case E_KEYABSOLUTE: {
        // When the list is full the whole element is dropped. Its child keys are dropped too,
        // since no open binding is left to take them.
        if (full)
            break;
        Gathered g;
        g.open = true;
        g.id = idOf(a);
        const Element e = elementOf(reinterpret_cast<const char*>(rawName));
        g.type = e == E_COMBO ? KEYMAP_KEYPRESS : e == E_KEYDELTA ? KEYMAP_KEYDELTA : KEYMAP_KEYABSOLUTE;
        if (e == E_KEYDELTA) {
            g.deltaType = a.per ? IMAP_DELTA_PER_PRESS : IMAP_DELTA_PER_SECOND;
            g.value = float(a.value);
        } else if (e == E_KEYABSOLUTE) {
            g.value = float(a.value);
            g.onrelease = a.onrelease;
            g.releaseValue = float(a.releaseValue);
        }
        r.gathered.push_back(g);
        break;
    }
    case E_JOYAXIS:
    case E_MOUSEAXIS: {
        // An axis is not dropped when the list is full: it replaces the last binding.
        if (full)
            r.gathered.pop_back(); // the last one is reused
        Gathered g;
        g.type = KEYMAP_AXIS;
        g.id = idOf(a);
        g.numControls = 1;
        g.stick[0] = a.stick;
        g.device[0] = elementOf(reinterpret_cast<const char*>(rawName)) == E_MOUSEAXIS ? IMAP_DEVICE_MOUSE
                                                                                       : IMAP_DEVICE_JOYSTICK;
        // Bits 0 and 1 hold the half axis, bit 2 invert and bit 3 joystick emulation. "-" is -1,
        // and -1 & 3 is 3, so an inverted negative half gives 3 | 4 = 7. The writer decodes the
        // same bits.
        g.keys[1] = uint32_t(a.halfaxis & 3) | uint32_t(a.invert) << 2 | uint32_t(a.emulate) << 3;
        r.gathered.push_back(g);
        r.target = int(r.gathered.size()) - 1;
        r.targetSlot = 0;
        break;
    }
    case E_KEY:
    case E_MOUSEBUTTON:
    case E_JOYBUTTON: {
        const Element e = elementOf(reinterpret_cast<const char*>(rawName));
        // A key outside a combo-like element becomes a keypress binding of its own. It is not
        // marked open, so the next lone key starts another one instead of joining it.
        if (r.gathered.empty() || !r.gathered.back().open) {
            if (full)
                break;
            Gathered g;
            g.type = KEYMAP_KEYPRESS;
            g.id = idOf(a);
            r.gathered.push_back(g);
        }
        Gathered& g = r.gathered.back();
        if (g.numControls >= 4)
            break; // a fifth control of a combo is ignored
        const int slot = g.numControls++;
        g.keys[slot] = 0;
        g.stick[slot] = a.stick;
        g.device[slot] = e == E_KEY ? IMAP_DEVICE_KEYBOARD : e == E_MOUSEBUTTON ? IMAP_DEVICE_MOUSE : IMAP_DEVICE_JOYSTICK;
        // Remembers where the code belongs; it can only be worked out at the end tag, once the
        // name's text has arrived.
        r.target = int(r.gathered.size()) - 1;
        r.targetSlot = slot;
        break;
    }
    default:
        break;
    }
}

void endElement(void* ctx, const xmlChar* rawName)
{
    ControlSetReader& r = *static_cast<ControlSetReader*>(ctx);
    switch (elementOf(reinterpret_cast<const char*>(rawName))) {
    case E_KEY:
    case E_MOUSEBUTTON:
    case E_JOYBUTTON:
    case E_JOYAXIS:
    case E_MOUSEAXIS: {
        if (r.target < 0 || r.target >= int(r.gathered.size()))
            break;
        Gathered& g = r.gathered[size_t(r.target)];
        const int slot = r.targetSlot;
        ImapControlDescription d{g.stick[slot], g.device[slot], g.type == KEYMAP_AXIS ? 1 : 0, 0};
        uint32_t code = 0;
        // The codec is given a mutable, null-terminated buffer, so the text is copied rather than
        // passed from the string.
        std::vector<char> text(r.text.begin(), r.text.end());
        text.push_back(0);
        // A first argument of 0 turns a name into a code; the writer passes 1 for the other
        // direction. The description tells the codec which device and stick the name belongs to.
        imapControlNameCodec(0, &code, text.data(), text.size(), &d);
        g.keys[slot] = code;
        break;
    }
    case E_COMBO:
    case E_KEYDELTA:
    case E_KEYABSOLUTE:
        // Closing the element stops later keys from being added to this binding.
        if (!r.gathered.empty())
            r.gathered.back().open = false;
        break;
    case E_FUNCTION:
        r.function = imapFunctionByEnglishText(r.text.c_str());
        break;
    case E_CONTROL:
        // Bindings are inserted only here, so the function may be named before or after its keys
        // inside the control element.
        for (const Gathered& g : r.gathered) {
            // Without a known function the gathered bindings are discarded.
            if (r.function == 0)
                break;
            // A null or empty filter lets every function through.
            if (r.filter && !r.filter->empty() &&
                std::find(r.filter->begin(), r.filter->end(), r.function) == r.filter->end())
                break;
            // Starts zeroed, so fields that don't apply to this kind of binding stay 0.
            keymapEntry e{};
            e.functionCode = r.function;
            e.id = g.id;
            e.keymapType = g.type;
            e.numKeys = g.numControls;
            if (g.type == KEYMAP_AXIS) {
                e.keys[0] = g.keys[0];
                e.keys[1] = g.keys[1];
            } else {
                std::copy(g.keys, g.keys + 4, e.keys);
            }
            if (g.type == KEYMAP_KEYDELTA) {
                e.deltaType = g.deltaType;
                e.rate = g.value;
            } else if (g.type == KEYMAP_KEYABSOLUTE) {
                e.percent = g.value;
                e.onrelease = g.onrelease ? 1 : 0;
                e.releasePercent = g.releaseValue;
            }
            keymapInsertNextId(r.map, e);
        }
        // Resets everything a control element collects, so nothing carries over into the next one.
        r.gathered.clear();
        r.function = 0;
        r.text.clear();
        r.target = r.targetSlot = -1;
        break;
    default:
        break;
    }
}

void characters(void* ctx, const xmlChar* chars, int length)
{
    ControlSetReader& r = *static_cast<ControlSetReader*>(ctx);
    // The parser may deliver one text in several pieces, so they are appended up to a limit.
    // Taking the minimum first keeps the unsigned subtraction from wrapping.
    const size_t room = IMAP_CONTROLSET_TEXT - std::min<size_t>(r.text.size(), IMAP_CONTROLSET_TEXT);
    r.text.append(reinterpret_cast<const char*>(chars), std::min(room, size_t(std::max(length, 0))));
}

// Swallows the parser's warnings and errors, which would otherwise have no handler here.
void quiet(void*, const char*, ...) {}

// Where the parser's bytes come from: the file when handle is 0 or more, else the memory block.
struct Source {
    int64_t handle = -1;
    const char* data = nullptr;
    size_t size = 0, pos = 0;
};

// Follows libxml2's read callback contract: the number of bytes delivered, 0 at the end, -1 on
// failure.
int readSource(void* context, char* buffer, int length)
{
    Source& s = *static_cast<Source*>(context);
    if (length <= 0)
        return 0;
    if (s.handle >= 0) {
        int64_t n = fsRead(s.handle, buffer, uint64_t(length));
        return n < 0 ? -1 : int(n);
    }
    size_t n = std::min(size_t(length), s.size - s.pos);
    memcpy(buffer, s.data + s.pos, n);
    s.pos += n;
    return int(n);
}

// Returns 0 whatever the parse came to. The map is emptied first, so a malformed document leaves
// only the control elements completed before the error.
int parse(keymap* map, const std::vector<int32_t>* filter, Source& source)
{
    keymapClear(map);
    if (!map)
        return 0;
    // Only the three content callbacks: no entity, DTD or external-subset handling exists, so
    // nothing is declared, expanded or fetched.
    xmlSAXHandler sax;
    // Zeroing also leaves the handler's version marker unset, which makes libxml2 use the plain
    // startElement and endElement callbacks rather than the namespace ones.
    memset(&sax, 0, sizeof sax);
    sax.startElement = startElement;
    sax.endElement = endElement;
    sax.characters = characters;
    sax.warning = quiet;
    sax.error = quiet;
    sax.fatalError = quiet;
    ControlSetReader reader;
    reader.map = map;
    reader.filter = filter;
    // No close callback is given, so freeing the parser doesn't close the caller's handle.
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, &reader, readSource, nullptr, &source, XML_CHAR_ENCODING_NONE);
    if (!ctxt)
        return 0;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
    xmlParseDocument(ctxt);
    // libxml2 keeps declared entities in a document of its own even for a SAX parse, and leaves
    // it behind when the parse stops inside the DTD.
    if (ctxt->myDoc) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    return 0;
}

// ---- writer ----

std::string number(double v)
{
    // Always two decimals with a point, whatever the locale: a rate of 0.125 is passed as 12.5 and
    // written as "12.50".
    char buffer[64];
    auto res = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
    return res.ec == std::errc() ? std::string(buffer, res.ptr) : std::string("0.00");
}

// Thin wrapper over a borrowed XML writer. Attributes must be written straight after start, before
// any text or child, while the tag is still open.
struct ControlSetWriter {
    xmlTextWriterPtr w;
    void start(const char* name) { xmlTextWriterStartElement(w, BAD_CAST name); }
    void attribute(const char* name, const std::string& value)
    {
        xmlTextWriterWriteAttribute(w, BAD_CAST name, BAD_CAST value.c_str());
    }
    void end() { xmlTextWriterEndElement(w); }
    void text(const char* s) { xmlTextWriterWriteString(w, BAD_CAST s); }

    // An id of 0 writes nothing, because the reader assumes index 0 when the attribute is missing.
    void idAttributes(int32_t id)
    {
        if (id < 0)
            attribute("edit", "0");
        else if (id > 0)
            attribute("index", std::to_string(id));
    }

    // Writes one key or button. The codec fills in both the name and the device, and the device
    // decides the tag. Inside a combo the id belongs to the enclosing element, hence withId.
    void control(uint32_t code, bool withId, int32_t id)
    {
        ImapControlDescription d{};
        char name[64] = "";
        uint32_t c = code;
        imapControlNameCodec(1, &c, name, sizeof name, &d);
        if (d.deviceKind == IMAP_DEVICE_JOYSTICK) {
            start("joybutton");
            // A stick number below 1 is written as 1, the same value the reader assumes by
            // default.
            attribute("stick", std::to_string(d.stick > 0 ? d.stick : 1));
        } else {
            start(d.deviceKind == IMAP_DEVICE_MOUSE ? "mousebutton" : "key");
        }
        if (withId)
            idAttributes(id);
        text(name);
        end();
    }

    void binding(const keymapEntry& e)
    {
        // An entry has room for four keys, so a count outside 0 to 4 must not drive the loops.
        const int n = std::clamp(e.numKeys, 0, 4);
        switch (e.keymapType) {
        case KEYMAP_KEYPRESS:
            // A single key needs no wrapper, since the reader makes a keypress out of a lone key.
            // Any other count is written as a combo.
            if (n == 1) {
                control(e.keys[0], true, e.id);
                return;
            }
            start("combo");
            idAttributes(e.id);
            for (int k = 0; k < n; ++k)
                control(e.keys[k], false, 0);
            end();
            return;
        case KEYMAP_AXIS: {
            ImapControlDescription d{};
            char name[64] = "";
            uint32_t c = e.numKeys > 0 ? e.keys[0] : 0;
            imapControlNameCodec(1, &c, name, sizeof name, &d);
            // Whatever the codec doesn't report as a mouse axis is written as a joystick axis.
            if (d.deviceKind == IMAP_DEVICE_MOUSE && d.isAxis) {
                start("mouseaxis");
            } else {
                start("joyaxis");
                attribute("stick", std::to_string(d.stick));
            }
            idAttributes(e.id);
            // Undoes the reader's packing: 1 is the positive half, 3 the negative half, and other
            // values write no halfaxis.
            int range = int(e.keys[1] & 3);
            if (range == 1)
                attribute("halfaxis", "+");
            else if (range == 3)
                attribute("halfaxis", "-");
            if (e.keys[1] & 4)
                attribute("invert", "1");
            if (e.keys[1] & 8)
                attribute("emulatejoystick", "1");
            text(name);
            end();
            return;
        }
        case KEYMAP_KEYDELTA:
            start("keydelta");
            attribute("value", number(double(e.rate) * 100.0));
            // The reader tests only for "keypress"; any other word, "sec" included, reads back as
            // per second.
            attribute("per", e.deltaType == IMAP_DELTA_PER_PRESS ? "keypress" : "sec");
            break;
        case KEYMAP_KEYABSOLUTE:
            start("keyabsolute");
            attribute("value", number(double(e.percent) * 100.0));
            // Written only when set, because the reader takes the mere presence of the attribute
            // as the flag.
            if (e.onrelease & 1)
                attribute("onrelease", number(double(e.releasePercent) * 100.0));
            break;
        default:
            return;
        }
        // Shared by keydelta and keyabsolute. The id has to go out before the child keys, which
        // close the start tag.
        idAttributes(e.id);
        for (int k = 0; k < n; ++k)
            control(e.keys[k], false, 0);
        end();
    }
};

} // namespace

int imapReadControlSet(keymap* map, int64_t handle)
{
    // An empty list stands for no filter, so all functions are read.
    static const std::vector<int32_t> none;
    return imapReadControlSetFiltered(map, none, handle);
}

int imapReadControlSetFiltered(keymap* map, const std::vector<int32_t>& functions, int64_t handle)
{
    Source s;
    s.handle = handle;
    // Handled here because the reader callback takes a negative handle to mean a memory source.
    // The map still ends up empty.
    if (handle < 0) {
        keymapClear(map);
        return 0;
    }
    return parse(map, &functions, s);
}

int imapReadControlSetMemory(keymap* map, const std::vector<int32_t>& functions, const void* data, size_t size)
{
    Source s;
    s.data = static_cast<const char*>(data);
    // Null data is treated as empty whatever size is passed, so nothing is copied from it.
    s.size = data ? size : 0;
    return parse(map, &functions, s);
}

std::vector<char> imapControlSetText(const keymap* map)
{
    // Returned empty only when the XML buffer or writer can't be created; otherwise it holds at
    // least the document head.
    std::vector<char> out;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return out;
    xmlTextWriterPtr w = xmlNewTextWriterMemory(buffer, 0);
    if (!w) {
        xmlBufferFree(buffer);
        return out;
    }
    xmlTextWriterSetIndent(w, 1);
    xmlTextWriterSetIndentString(w, BAD_CAST "\t");
    ControlSetWriter wr{w};
    wr.start("controlset");
    wr.attribute("version", "1.1.0");
    wr.attribute("language", "english");
    wr.attribute("keyboard", "us");
    bool open = false;
    int32_t previous = 0;
    size_t inElement = 0;
    for (int i = 0; i < keymapCount(map); ++i) {
        const keymapEntry& e = *keymapAt(map, i);
        // The reader keeps a control element's first bindings only: more go in another one.
        if (!open || e.functionCode != previous || inElement >= IMAP_CONTROLSET_MAX_BINDINGS) {
            if (open)
                wr.end();
            wr.start("control");
            wr.attribute("function", imapFunctionEnglishText(e.functionCode));
            open = true;
            previous = e.functionCode;
            inElement = 0;
        }
        wr.binding(e);
        ++inElement;
    }
    if (open)
        wr.end();
    wr.end();
    // The writer must be flushed and freed before the buffer is read, or the end of the document
    // could be missing. Freeing the writer leaves the buffer to be freed separately.
    xmlTextWriterFlush(w);
    xmlFreeTextWriter(w);
    static const char kHead[] = "<?xml version='1.0'?>\n<!DOCTYPE controlset SYSTEM \"cfml.dtd\">\n";
    // The size less one leaves out the string's terminating null.
    out.assign(kHead, kHead + sizeof kHead - 1);
    const char* body = reinterpret_cast<const char*>(xmlBufferContent(buffer));
    out.insert(out.end(), body, body + xmlBufferLength(buffer));
    if (out.empty() || out.back() != '\n')
        out.push_back('\n');
    // Freed only after the copy, since body points into this buffer.
    xmlBufferFree(buffer);
    return out;
}

int imapWriteControlSet(const keymap* map, int64_t handle)
{
    std::vector<char> text = imapControlSetText(map);
    // Empty text can only mean a failed allocation, as even an empty keymap produces the head and
    // a controlset element.
    if (text.empty())
        return IMAP_ERR_MEMORY;
    // With a negative handle nothing is written, and the result is still 0.
    if (handle >= 0)
        fsWrite(handle, text.data(), text.size());
    return 0;
}
