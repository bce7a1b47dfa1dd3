#pragma once
// XML loader base: reads one XML file through the file layer (archive entries in mode 1, files
// of the file-layer folder in mode 0) and walks its elements depth first, calling the handler
// registered under each element's name or the default handler under "_DEFAULT_".
//
// A handler gets (loader, element, entering, user) and is called on entering and, after the
// children, on leaving; false on entering skips the element's children and its leaving call.
// Parsing recovers from errors and substitutes internal entities, but never touches the network
// and never loads external entities or DTDs. Main thread only.
#include <libxml/tree.h>

#include <map>
#include <string>

class XMLLoader {
public:
    using Handler = bool (*)(XMLLoader* loader, xmlNodePtr node, bool entering, void* user);
    static constexpr int kDefaultOptions = 5; // recover, substitute entities

    // No path, no handlers; registers the file layer's input.
    XMLLoader();
    // A path to load and an optional default handler; registers the file layer's input.
    XMLLoader(const char* path, Handler defaultHandler, int options = kDefaultOptions);
    virtual ~XMLLoader();
    XMLLoader(const XMLLoader&) = delete;
    XMLLoader& operator=(const XMLLoader&) = delete;

    // A null handler is ignored (a handler can't be removed).
    virtual void setDefaultHandler(Handler handler);
    virtual void setElementHandler(const char* name, Handler handler);
    // False for an empty path, a file that can't be read or parsed, or a document without a
    // root element. Otherwise walks the tree and returns true whatever the handlers returned.
    virtual bool load(void* user);
    virtual bool parseElement(xmlNodePtr node, void* user);
    virtual xmlDocPtr getDocument();
    virtual xmlNodePtr getRootElement();
    // Frees the document and clears libxml2's (process-wide) input list; once until reset.
    virtual void close();
    // close, then ready for another file: input registered again, no path, no handlers.
    virtual void reset();

    void setPath(const char* path) { m_path = path ? path : ""; }

private:
    int m_options = kDefaultOptions;
    bool m_closed = false;
    xmlDocPtr m_document = nullptr;
    std::string m_path;
    std::map<std::string, Handler> m_handlers;
};

// Parses a file through the registered input with the safe form of the options: no network, no
// DTD loading or validation, no external entities, no XInclude, no huge-document mode.
xmlDocPtr xmlLoaderParseFile(const char* path, int options);

// A loader of the same design for typed loaders: each handler is a member function stored with
// the object it is called on.
template <typename T> class XMLLoader2 {
public:
    using Handler = bool (T::*)(XMLLoader2* loader, xmlNodePtr node, bool entering, void* user);

    explicit XMLLoader2(const char* path = nullptr, int options = XMLLoader::kDefaultOptions)
        : m_options(options), m_path(path ? path : "")
    {
        registerInput();
    }
    virtual ~XMLLoader2() { close(); }
    XMLLoader2(const XMLLoader2&) = delete;
    XMLLoader2& operator=(const XMLLoader2&) = delete;

    void setDefaultHandler(T* object, Handler handler) { setElementHandler("_DEFAULT_", object, handler); }
    void setElementHandler(const char* name, T* object, Handler handler)
    {
        if (name && object && handler)
            m_handlers[name] = Bound{object, handler};
    }
    void setPath(const char* path) { m_path = path ? path : ""; }

    bool load(void* user)
    {
        if (m_path.empty())
            return false;
        if (m_document)
            xmlFreeDoc(m_document);
        m_document = xmlLoaderParseFile(m_path.c_str(), m_options);
        xmlNodePtr root = m_document ? xmlDocGetRootElement(m_document) : nullptr;
        if (!root)
            return false;
        parseElement(root, user);
        return true;
    }

    bool parseElement(xmlNodePtr node, void* user)
    {
        if (!node || node->type != XML_ELEMENT_NODE)
            return true;
        const Bound* h = nullptr;
        if (!m_handlers.empty()) {
            auto it = m_handlers.find(reinterpret_cast<const char*>(node->name));
            if (it == m_handlers.end())
                it = m_handlers.find("_DEFAULT_");
            if (it != m_handlers.end())
                h = &it->second;
        }
        if (h && !(h->object->*h->handler)(this, node, true, user))
            return true;
        for (xmlNodePtr child = node->children; child; child = child->next)
            parseElement(child, user);
        if (h)
            (h->object->*h->handler)(this, node, false, user);
        return true;
    }

    xmlDocPtr getDocument() { return m_document; }
    xmlNodePtr getRootElement() { return m_document ? xmlDocGetRootElement(m_document) : nullptr; }

    void close()
    {
        if (m_closed)
            return;
        if (m_document)
            xmlFreeDoc(m_document);
        m_document = nullptr;
        cleanupInput();
        m_closed = true;
    }

    void reset()
    {
        close();
        registerInput();
        m_path.clear();
        m_options = XMLLoader::kDefaultOptions;
        m_closed = false;
        m_handlers.clear();
    }

private:
    struct Bound {
        T* object;
        Handler handler;
    };
    static void registerInput();
    static void cleanupInput();

    int m_options;
    bool m_closed = false;
    xmlDocPtr m_document = nullptr;
    std::string m_path;
    std::map<std::string, Bound> m_handlers;
};

void xmlLoaderRegisterInput();
void xmlLoaderCleanupInput();
template <typename T> void XMLLoader2<T>::registerInput() { xmlLoaderRegisterInput(); }
template <typename T> void XMLLoader2<T>::cleanupInput() { xmlLoaderCleanupInput(); }

// Typed attribute (or, with a null attribute name, element text) readers.
enum XmlReadKind : int {
    XML_READ_BOOL = 0,   // bool: "true" in any case, else false
    XML_READ_INT = 1,    // int32 as atoi
    XML_READ_INT2 = 2,   // int32 as atoi
    XML_READ_LONG = 3,   // int32 as atol
    XML_READ_FLOAT = 4,  // float
    XML_READ_DOUBLE = 5, // double
    XML_READ_STRING = 6, // const char*: into the shared 256-byte read buffer (255 bytes kept)
};
// False, output untouched, when the text is absent; true otherwise (an unknown kind converts nothing).
bool xmlReadTyped(xmlNodePtr node, int kind, void* out, const char* attribute);
// The text in the shared read buffer (replaced by the next string read), or "" when absent.
const char* xmlReadString(xmlNodePtr node, const char* attribute);
