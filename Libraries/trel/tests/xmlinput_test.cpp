// Documents read through the toolkit's libxml2 input: "loc://" entity files only, through the
// host table, and libxml2's callback table left as found.
#include "trel/filecallbacks.h"
#include "trel/messagefile.h"
#include "trel/xmlinput.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace Trel;

namespace {

std::string bodyOf(xmlDocPtr doc)
{
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

void silence(void*, const char*, ...) {}

struct MemDoc {
    std::string name, text;
    MemDoc(std::string n, std::string t) : name(std::move(n)), text(std::move(t))
    {
        RegisterMemoryFile(name.c_str(), text.data(), int64_t(text.size()));
    }
    ~MemDoc() { UnregisterMemoryFile(name.c_str()); }
};

TEST(XmlInput, LocEntityFilesLoadThroughTheHostTable)
{
    MemDoc dtd("loc://english/ui.dtd", "<!ENTITY greet \"hello\">");
    MemDoc doc("page.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE page SYSTEM \"loc://english/ui.dtd\">\n"
                           "<page>&greet;</page>");
    xmlDocPtr d = XmlReadFile("page.xml", &MemoryFiles, XML_PARSE_DTDLOAD | XML_PARSE_NOENT);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(bodyOf(d), "hello");
    xmlFreeDoc(d);
}

TEST(XmlInput, OtherExternalNamesAreNeverOpened)
{
    xmlSetGenericErrorFunc(nullptr, silence);
    std::string path = (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-ent.dtd")).string();
    std::ofstream(path) << "<!ENTITY greet \"leaked\">";
    for (std::string system : {path, "file://" + path, std::string("http://127.0.0.1:9/ui.dtd")}) {
        MemDoc doc("page.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE page SYSTEM \"" + system +
                                   "\">\n<page>x&greet;</page>");
        xmlDocPtr d = XmlReadFile("page.xml", &MemoryFiles, XML_PARSE_DTDLOAD | XML_PARSE_NOENT | XML_PARSE_RECOVER);
        if (d) {
            EXPECT_EQ(bodyOf(d).find("leaked"), std::string::npos) << system;
        }
        xmlFreeDoc(d);
    }
    std::filesystem::remove(path);
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

int hostMatch(const char* name) { return strncmp(name, "game://", 7) == 0; }
void* hostOpen(const char*) { return new size_t(0); }
int hostRead(void* ctx, char* buffer, int len)
{
    static const char doc[] = "<host/>";
    size_t* at = static_cast<size_t*>(ctx);
    int n = std::min(len, int(sizeof doc - 1 - *at));
    memcpy(buffer, doc + *at, size_t(n));
    *at += size_t(n);
    return n;
}
int hostClose(void* ctx)
{
    delete static_cast<size_t*>(ctx);
    return 0;
}

TEST(XmlInput, CallbacksRegisteredBeforeStayAfterEveryRead)
{
    ASSERT_GE(xmlRegisterInputCallbacks(hostMatch, hostOpen, hostRead, hostClose), 0);
    MemDoc doc("page.xml", "<page/>");
    for (int i = 0; i < 3; ++i)
        xmlFreeDoc(XmlReadFile("page.xml", &MemoryFiles, 0));
    EXPECT_EQ(XmlReadFile("missing.xml", &MemoryFiles, 0), nullptr);
    xmlDocPtr host = xmlReadFile("game://x.xml", nullptr, 0);
    ASSERT_NE(host, nullptr) << "the host's callbacks were dropped";
    EXPECT_STREQ(reinterpret_cast<const char*>(xmlDocGetRootElement(host)->name), "host");
    xmlFreeDoc(host);
    xmlPopInputCallbacks();
}

TEST(XmlInput, MessageDocumentsFollowTheSameFence)
{
    xmlSetGenericErrorFunc(nullptr, silence);
    std::string path = (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-msg.dtd")).string();
    std::ofstream(path) << "<!ENTITY v \"7\">";
    MemDoc loc("loc://msg.dtd", "<!ENTITY v \"7\">");
    for (std::string system : {path, std::string("loc://msg.dtd")}) {
        MemDoc doc("prefs.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE message SYSTEM \"" + system +
                                    "\">\n<message what=\"PREF\"><value name=\"a\" type=\"long\" value=\"&v;\"/></message>");
        Message m;
        MessageFile::Load(m, "prefs.xml", &MemoryFiles);
        int32_t a = 0;
        m.FindLong("a", &a);
        EXPECT_EQ(a, system == path ? 0 : 7) << system;
    }
    bool missing = false;
    EXPECT_EQ(XmlReadFile("nothing", &MemoryFiles, 0, &missing), nullptr);
    EXPECT_TRUE(missing);
    Message m;
    EXPECT_EQ(MessageFile::Load(m, "nothing.xml", &MemoryFiles), MSGFILE_MISSING);
    std::filesystem::remove(path);
    xmlSetGenericErrorFunc(nullptr, nullptr);
}

} // namespace
