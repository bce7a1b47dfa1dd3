#pragma once
// Content pages: small XML pages ("content" root) that scripts load by path and read as
// objects, and in which each offline scenario describes itself. Main thread only.
#include "ui/contentdata.h"

#include "trel/js.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// "file" or "directory"; a path without "." names a folder and is completed to its
// "index.xml" in place.
const char* contentPathType(std::string& path);
// The country and branch variant of an include path that exists ("x.c.b.xml", "x.c.0.xml",
// "x.0.b.xml"), else the path itself.
std::string contentSpecializePath(const std::string& path);
// The selected persona's country and branch (none selected: 0, 0).
void contentSetPersonaSource(void (*source)(int* country, int* branch));
// Builds the string table from the body's "key = value" lines.
void contentBuildStringTable(jsContentData* page);

// The page script object (class "content"); link objects have type -1.
class jsContent : public Trel::js::Object {
public:
    static const JSClass kClass;
    jsContent(JSObject* parent, int32_t type);
    int32_t Type() const { return type_; }
    const std::map<std::string, std::u16string>* Strings() const { return strings_.get(); }

private:
    friend Trel::js::Object* contentLoadPage(JSContext*, JSObject*, const char*, bool);
    static bool getloc(JSContext* cx, unsigned argc, JS::Value* vp);
    static const Trel::js::FunctionSpec kFunctions[];
    int32_t type_;
    std::unique_ptr<std::map<std::string, std::u16string>> strings_;
};

// The page object of the path ("loc://" prefixed when localised), with `parent` as its script
// parent; null when the page cannot be read.
Trel::js::Object* contentLoadPage(JSContext* cx, JSObject* parent, const char* path, bool localised);

