// XML loader base: any bytes as an XML file load or fail cleanly, and every handler call and
// typed read stays within the document.
// fuzz-libs: vy7_core
#include "core/appdirs.h"
#include "core/fs.h"
#include "core/xmlloader.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
void quiet(void*, const char*, ...) {}

bool visit(XMLLoader*, xmlNodePtr node, bool entering, void* user)
{
    if (!entering)
        return true;
    int32_t i;
    float f;
    bool b;
    const char* s;
    xmlReadTyped(node, XML_READ_INT, &i, "n");
    xmlReadTyped(node, XML_READ_FLOAT, &f, "f");
    xmlReadTyped(node, XML_READ_BOOL, &b, "b");
    xmlReadTyped(node, XML_READ_STRING, &s, nullptr);
    xmlReadString(node, "name");
    ++*static_cast<int*>(user);
    return node->name[0] != 's'; // prune some subtrees
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = "/tmp/fuzz_xml_" + std::to_string(getpid());
    static bool ready = [] {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        appDataDir = dir;
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    FILE* f = fopen((dir + "/in.xml").c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    fsSetMode(0);
    int visits = 0;
    XMLLoader loader("in.xml", visit);
    loader.setElementHandler("item", visit);
    loader.load(&visits);
    return 0;
}
