/*
 * Loads XML from memory filled by the file layer, walks the element tree through registered
 * handlers, and converts attribute or element text to typed values. Parsing goes through
 * xmlLoaderParseFile, which first installs a process-wide entity loader that refuses external
 * resources. A loader object owns its parsed document, so node pointers given to handlers last
 * only until the next load, close, reset or destruction. The typed readers stand apart from the
 * class and share one static buffer for strings.
 */
#include "core/xmlloader.h"

#include "core/dbg.h"
#include "core/fs.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
char g_readBuffer[256];
const char kDefaultName[] = "_DEFAULT_";

// Filled by installLoader before documentOnlyLoader is put in place, so it is set by the time that
// function forwards to it.
xmlExternalEntityLoader g_previousLoader;

// The document itself is loaded while the context has no input yet; anything asked for once
// parsing has begun (external entities, DTDs) is refused.
xmlParserInputPtr documentOnlyLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    // inputNr counts the inputs on the parser's stack, so above zero means the request comes from
    // inside a document.
    if (ctxt && ctxt->inputNr > 0) {
        dbgPrintf("XML: external resource refused: %s", url ? url : (id ? id : "?"));
        return nullptr;
    }
    return g_previousLoader(url, id, ctxt);
}

void installLoader()
{
    xmlExternalEntityLoader current = xmlGetExternalEntityLoader();
    // Without this test a second call would save documentOnlyLoader as its own predecessor, and
    // forwarding would recurse without end.
    if (current != documentOnlyLoader) {
        g_previousLoader = current;
        xmlSetExternalEntityLoader(documentOnlyLoader);
    }
}

int safeOptions(int options)
{
    // Other bits from the caller pass through. The default 5 is recover (1) plus DTD load (4), so
    // recover and no-network are what remain.
    options &= ~(XML_PARSE_DTDLOAD | XML_PARSE_DTDVALID | XML_PARSE_DTDATTR | XML_PARSE_XINCLUDE | XML_PARSE_HUGE);
    return options | XML_PARSE_NONET;
}
} // namespace

xmlDocPtr xmlLoaderParseFile(const char* path, int options)
{
    if (!path || !*path)
        return nullptr;
    // A missing file is one line here rather than libxml2's complaints about an empty document.
    if (!fsExists(path)) {
        dbgPrintf("XML file %s is missing", path);
        return nullptr;
    }
    // Read through the file layer only: a file it refuses (a damaged archive entry) is never
    // looked for by libxml2 elsewhere.
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const bool read = fsLoadFile(path, &data, &size);
    // xmlReadMemory takes its length as an int, hence the upper limit. On this path data may still
    // be null, which free accepts.
    if (!read || size == 0 || size > INT_MAX) {
        dbgPrintf(read && size == 0 ? "XML file %s is empty" : "XML file %s could not be read", path);
        free(data);
        return nullptr;
    }
    installLoader();
    xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data), int(size), path, nullptr, safeOptions(options));
    // The parsed tree holds its own copies of the text, so the file bytes can go at once, whether
    // or not parsing succeeded.
    free(data);
    return doc;
}

void xmlLoaderRegisterInput() { fsRegisterXmlInput(); }
void xmlLoaderCleanupInput() { xmlCleanupInputCallbacks(); }

XMLLoader::XMLLoader() { xmlLoaderRegisterInput(); }

XMLLoader::XMLLoader(const char* path, Handler defaultHandler, int options) : m_options(options), m_path(path ? path : "")
{
    if (defaultHandler)
        setElementHandler(kDefaultName, defaultHandler);
    xmlLoaderRegisterInput();
}

XMLLoader::~XMLLoader()
{
    // After close() the document is already freed, and clearing the input list again would also
    // drop what another loader has registered since.
    if (!m_closed) {
        if (m_document)
            xmlFreeDoc(m_document);
        xmlLoaderCleanupInput();
    }
}

void XMLLoader::setDefaultHandler(Handler handler)
{
    if (handler)
        setElementHandler(kDefaultName, handler);
}

void XMLLoader::setElementHandler(const char* name, Handler handler)
{
    if (name && handler)
        m_handlers[name] = handler;
}

bool XMLLoader::load(void* user)
{
    if (m_path.empty())
        return false;
    if (m_document)
        xmlFreeDoc(m_document);
    // Stored even when null, so a failed load does not leave m_document pointing at the tree just
    // freed.
    m_document = xmlLoaderParseFile(m_path.c_str(), m_options);
    if (!m_document)
        return false;
    xmlNodePtr root = xmlDocGetRootElement(m_document);
    if (!root)
        return false;
    parseElement(root, user);
    return true;
}

bool XMLLoader::parseElement(xmlNodePtr node, void* user)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return true;
    Handler handler = nullptr;
    if (!m_handlers.empty()) {
        auto it = m_handlers.find(reinterpret_cast<const char*>(node->name));
        if (it == m_handlers.end())
            it = m_handlers.find(kDefaultName);
        if (it != m_handlers.end())
            handler = it->second;
    }
    // The handler was looked up once, so entering and leaving reach the same function even if a
    // handler registers others during the walk.
    if (handler && !handler(this, node, true, user))
        return true;
    // The next pointer is read after the child's subtree has been walked, so a handler must not
    // free the node it is given.
    for (xmlNodePtr child = node->children; child; child = child->next)
        parseElement(child, user);
    if (handler)
        handler(this, node, false, user);
    return true;
}

xmlDocPtr XMLLoader::getDocument() { return m_document; }
xmlNodePtr XMLLoader::getRootElement() { return m_document ? xmlDocGetRootElement(m_document) : nullptr; }

void XMLLoader::close()
{
    if (m_closed)
        return;
    if (m_document)
        xmlFreeDoc(m_document);
    m_document = nullptr;
    xmlLoaderCleanupInput();
    m_closed = true;
}

void XMLLoader::reset()
{
    // Must come before m_closed is cleared: on a loader already closed it returns early and leaves
    // the input list alone.
    close();
    xmlLoaderRegisterInput();
    m_path.clear();
    m_options = kDefaultOptions;
    m_closed = false;
    m_document = nullptr;
    m_handlers.clear();
}

namespace {
// Compares letter by letter, accepting the capital of each. A shorter string stops at its
// terminator, and the final test rejects longer ones, so "TRUE" passes while "true " and "1" do
// not.
bool equalsTrue(const char* s)
{
    const char* t = "true";
    for (; *t; ++s, ++t)
        if (*s != *t && *s != *t - 'a' + 'A')
            return false;
    return *s == 0;
}

// Both calls return an allocated copy that the caller must release with xmlFree.
xmlChar* nodeText(xmlNodePtr node, const char* attribute)
{
    if (!node)
        return nullptr;
    return attribute ? xmlGetProp(node, reinterpret_cast<const xmlChar*>(attribute)) : xmlNodeGetContent(node);
}

// The text xmlGetProp would copy, read where it lies when the attribute's value is one text
// node (as parsing leaves it); null when a copy must be made (default values, entity parts,
// no attribute).
const xmlChar* textInPlace(xmlNodePtr node, const char* attribute)
{
    if (!node || !attribute)
        return nullptr;
    // xmlHasProp may return a DTD default declaration cast to an attribute, which the type test
    // filters out. The text returned belongs to the tree and must not be freed.
    xmlAttrPtr a = xmlHasProp(node, reinterpret_cast<const xmlChar*>(attribute));
    if (!a || a->type != XML_ATTRIBUTE_NODE || !a->children || a->children->next ||
        (a->children->type != XML_TEXT_NODE && a->children->type != XML_CDATA_SECTION_NODE))
        return nullptr;
    return a->children->content;
}

const char* intoReadBuffer(const xmlChar* text)
{
    // The cut is made by bytes: a 300-byte text keeps its first 255.
    size_t n = strnlen(reinterpret_cast<const char*>(text), sizeof g_readBuffer - 1);
    memcpy(g_readBuffer, text, n);
    g_readBuffer[n] = 0;
    return g_readBuffer;
}

// The text converted by kind into out.
void convert(const xmlChar* text, int kind, void* out)
{
    // out must point to the type that kind names, since nothing here can check it.
    const char* s = reinterpret_cast<const char*>(text);
    switch (kind) {
    case XML_READ_BOOL:
        *static_cast<bool*>(out) = equalsTrue(s);
        break;
    case XML_READ_INT:
    // Text without leading digits gives 0, and anything after the number is ignored: "12px" gives
    // 12.
    case XML_READ_INT2:
        *static_cast<int32_t*>(out) = int32_t(strtol(s, nullptr, 10));
        break;
    case XML_READ_LONG:
        *static_cast<int32_t*>(out) = int32_t(strtol(s, nullptr, 10));
        break;
    case XML_READ_FLOAT:
        *static_cast<float*>(out) = float(strtod(s, nullptr));
        break;
    case XML_READ_DOUBLE:
        *static_cast<double*>(out) = strtod(s, nullptr);
        break;
    case XML_READ_STRING:
        *static_cast<const char**>(out) = intoReadBuffer(text);
        break;
    default:
        break;
    }
}
} // namespace

bool xmlReadTyped(xmlNodePtr node, int kind, void* out, const char* attribute)
{
    if (const xmlChar* inPlace = textInPlace(node, attribute)) {
        convert(inPlace, kind, out);
        return true;
    }
    xmlChar* text = nodeText(node, attribute);
    if (!text)
        return false;
    // Converting before the free is enough for strings too, because out then points into
    // g_readBuffer and not into text.
    convert(text, kind, out);
    xmlFree(text);
    return true;
}

const char* xmlReadString(xmlNodePtr node, const char* attribute)
{
    if (const xmlChar* inPlace = textInPlace(node, attribute))
        return intoReadBuffer(inPlace);
    xmlChar* text = nodeText(node, attribute);
    if (!text)
        return "";
    const char* out = intoReadBuffer(text);
    xmlFree(text);
    return out;
}

