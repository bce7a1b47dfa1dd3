// XML loader base: any bytes as an XML file load or fail cleanly, and every handler call and
// typed read stays within the document.
// fuzz-libs: vy7_core
#include "fuzz_datafile.h"
#include "core/xmlloader.h"

#include <cstdint>
#include <string>

namespace {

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
    if (!fuzzWriteDataFile("fuzz_xml", "in.xml", data, size))
        return 0;
    int visits = 0;
    XMLLoader loader("in.xml", visit);
    loader.setElementHandler("item", visit);
    loader.load(&visits);
    return 0;
}
