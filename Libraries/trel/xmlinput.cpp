// libxml2 input through the toolkit's file callbacks, with external entities fenced to "loc://".
#include "trel/xmlinput.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>

#include <cstring>
#include <cstdio>
#include <string>

namespace Trel {

namespace {

constexpr char kLocScheme[] = "loc://";

const FileCallbacks* g_table = nullptr; // the table of the parse in progress

bool isLoc(const char* name) { return name && strncmp(name, kLocScheme, sizeof kLocScheme - 1) == 0; }

struct Handle {
    const FileCallbacks* table;
    void* file;
};

int locMatch(const char* name) { return g_table && isLoc(name); }

void* locOpen(const char* name)
{
    void* file = g_table ? g_table->openRead(name) : nullptr;
    return file ? new Handle{g_table, file} : nullptr;
}

int ioRead(void* ctx, char* buffer, int len)
{
    auto* h = static_cast<Handle*>(ctx);
    int64_t n = h->table->read(h->file, buffer, len);
    return n < 0 ? -1 : int(n);
}

int ioClose(void* ctx)
{
    auto* h = static_cast<Handle*>(ctx);
    int rc = h->table->close(h->file) == 0 ? 0 : -1;
    delete h;
    return rc;
}


// Everything but "loc://" is refused before libxml2 would open a file or a socket.
xmlParserInputPtr fencedLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt)
{
    if (!isLoc(url) || !ctxt)
        return nullptr;
    // Straight to the input callbacks (ours match "loc://"): a loader installed by the host
    // may refuse every external load.
    (void)id;
    return xmlNewInputFromFile(ctxt, url);
}

// Pushes the callbacks and the loader for one parse and undoes exactly that.
class Scope {
public:
    explicit Scope(const FileCallbacks* table)
    {
        outerTable_ = g_table;
        g_table = table;
        pushed_ = xmlRegisterInputCallbacks(locMatch, locOpen, ioRead, ioClose) >= 0;
        outerLoader_ = xmlGetExternalEntityLoader();
        if (outerLoader_ != fencedLoader)
            xmlSetExternalEntityLoader(fencedLoader);
    }
    ~Scope()
    {
        xmlSetExternalEntityLoader(outerLoader_);
        if (pushed_)
            xmlPopInputCallbacks();
        g_table = outerTable_;
    }

private:
    const FileCallbacks* outerTable_;
    xmlExternalEntityLoader outerLoader_;
    bool pushed_ = false;
};

} // namespace

_xmlDoc* XmlReadFile(const char* path, const FileCallbacks* table, int options, bool* missing)
{
    const FileCallbacks* t = table ? table : &GetFileCallbacks();
    void* file = path ? t->openRead(path) : nullptr;
    if (missing)
        *missing = !file;
    if (!file)
        return nullptr;
    Scope scope(t);
    // libxml2 closes the handle through the callback, also when the parse fails.
    return xmlReadIO(ioRead, ioClose, new Handle{t, file}, path, nullptr, options | XML_PARSE_NONET);
}

namespace {
xmlParserInputPtr refuseAll(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }
void quietErrors(void*, const char*, ...) {}
} // namespace

_xmlDtd* XmlReadDtd(const char* path, const FileCallbacks* table)
{
    const FileCallbacks* t = table ? table : &GetFileCallbacks();
    void* file = path ? t->openRead(path) : nullptr;
    if (!file)
        return nullptr;
    std::string data;
    char buffer[4096];
    for (;;) {
        const int64_t n = t->read(file, buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, size_t(n));
    }
    t->close(file);
    xmlParserInputBufferPtr input = xmlParserInputBufferCreateMem(data.data(), int(data.size()), XML_CHAR_ENCODING_NONE);
    if (!input)
        return nullptr;
    const xmlExternalEntityLoader outer = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(refuseAll);
    // Errors go to libxml2's generic handler; keep them off the console.
    xmlGenericErrorFunc previous = xmlGenericError;
    void* previousContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, quietErrors);
    xmlDtdPtr dtd = xmlIOParseDTD(nullptr, input, XML_CHAR_ENCODING_NONE); // frees `input`
    xmlSetGenericErrorFunc(previousContext, previous);
    xmlSetExternalEntityLoader(outer);
    return dtd;
}

} // namespace Trel
