// Content pages: reader, page objects and the scenario registry.
#include "ui/content.h"
#include "ui/ui.h"
#include "ui/ui_local.h"

#include "trel/filecallbacks.h"
#include "trel/message.h"
#include "trel/xmlinput.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <set>
#include <strings.h>

namespace {

void noPersona(int* country, int* branch)
{
    *country = 0;
    *branch = 0;
}
// Never null: contentSetPersonaSource puts noPersona in place of a null source, so calls need no
// check.
void (*g_persona)(int*, int*) = noPersona;

std::string lowered(const std::string& s)
{
    std::string out = s;
    // tolower is undefined for negative values, hence the step through unsigned char.
    for (char& c : out)
        c = char(tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads an attribute and keeps at most 255 bytes of it; a missing one gives an empty string. The
// value from xmlGetProp belongs to the caller and must go back through xmlFree.
std::string attr255(xmlNode* e, const char* name)
{
    xmlChar* v = xmlGetProp(e, reinterpret_cast<const xmlChar*>(name));
    std::string out = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    if (out.size() > 255)
        out.resize(255);
    return out;
}

void readType(xmlNode* e, jsContentData* page)
{
    xmlChar* v = xmlGetProp(e, reinterpret_cast<const xmlChar*>("type"));
    // strtol yields 0 for text that does not begin with a number, the same as for a missing
    // attribute.
    page->type = v ? int32_t(strtol(reinterpret_cast<const char*>(v), nullptr, 10)) : 0;
    xmlFree(v);
}

// Walks an element, its following siblings and their children, collecting links, type, body,
// includes and attributes into the page. Nesting does not matter: a link counts at whatever depth
// it stands.
void visit(xmlNode* e, jsContentData* page)
{
    for (; e; e = e->next) {
        if (e->type != XML_ELEMENT_NODE)
            continue;
        const char* name = reinterpret_cast<const char*>(e->name);
        if (strcmp(name, "link") == 0) {
            std::string path = attr255(e, "path"), title = attr255(e, "title");
            // A link without a path is dropped, while one without a title is kept.
            if (!path.empty())
                page->links.emplace_back(path, title);
        } else if (strcmp(name, "content") == 0) {
            readType(e, page);
        } else {
            // The content covers the text of all descendants, so an outer element stores the
            // joined text of its children before they are visited for themselves. For a repeated
            // name the later element wins, except that includes add up.
            xmlChar* content = xmlNodeGetContent(e);
            std::string text = content ? reinterpret_cast<const char*>(content) : "";
            xmlFree(content);
            if (!text.empty()) {
                if (strcasecmp(name, "body") == 0)
                    page->body = text;
                else if (strcasecmp(name, "include") == 0)
                    page->includes.push_back(text);
                else
                    page->attributes[name] = text;
            }
        }
        visit(e->children, page);
    }
}

// The dot belongs to a word, so "menu.title" is a single key.
bool isWord(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; }

// One "key = value" line; the value runs to the end of the line (a carriage return ends it
// and only blanks may follow it).
bool parseLine(const std::string& line, std::string* key, std::string* value)
{
    // For "  a.b = hi\r" the key starts at 2 and ends before 5, the equals sign is at 6 and the
    // carriage return at 10. The blank at 7 is skipped, and the value is "hi".
    size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    const size_t keyStart = i;
    while (i < line.size() && isWord(line[i]))
        ++i;
    if (i == keyStart)
        return false;
    *key = line.substr(keyStart, i - keyStart);
    while (i < line.size() && isBlank(line[i]))
        ++i;
    if (i >= line.size() || line[i] != '=')
        return false;
    ++i;
    size_t end = line.find('\r', i);
    if (end == std::string::npos)
        end = line.size();
    for (size_t j = end; j < line.size(); ++j)
        if (!isBlank(line[j]))
            return false;
    // Blanks before the value go, but a value of blanks only keeps its last one.
    while (i + 1 < end && isBlank(line[i]))
        ++i;
    // Nothing after the equals sign means no entry, so "key=" is rejected.
    if (i >= end)
        return false;
    *value = line.substr(i, end - i);
    return true;
}

// Reads one file into the page, then pulls in its includes by recursion. False means that the file
// gave no document or no root; an include that fails is skipped without failing the page.
bool parseInto(const std::string& file, jsContentData* page, std::set<std::string>& visited)
{
    // Entered before reading and in lower case, so pages that include each other stop at the
    // second visit, even if their paths differ in case. The set is shared by the whole recursion,
    // so a file is merged at most once.
    visited.insert(lowered(file));
    xmlDoc* doc = Trel::XmlReadFile(file.c_str(), &uiHostFiles(),
                                    XML_PARSE_RECOVER | XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_NOERROR |
                                        XML_PARSE_NOWARNING);
    if (!doc)
        return false;
    xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) {
        xmlFreeDoc(doc);
        return false;
    }
    // visit follows sibling links, so nodes after the root are unhooked to keep it inside the
    // root. The link is put back before xmlFreeDoc, which needs the full chain to free everything.
    xmlNode* next = root->next;
    root->next = nullptr;
    visit(root, page);
    root->next = next;
    xmlFreeDoc(doc);

    for (const std::string& include : std::vector<std::string>(page->includes)) {
        // The persona variant is chosen first, so the visited test sees the file that would really
        // be read.
        const std::string path = contentSpecializePath("loc://" + include);
        if (visited.count(lowered(path)))
            continue; // the page itself, or one already on the way here
        jsContentData included;
        if (parseInto(path, &included, visited))
            jsContentData::Merge(*page, included);
    }
    // This runs after the merge, so the table also covers lines from included bodies, and a type
    // or "bodyloc" brought in by an include counts too.
    if (page->type == 5 || page->attributes.count("bodyloc"))
        contentBuildStringTable(page);
    return true;
}

} // namespace

void jsContentData::Clear()
{
    type = 0;
    body.clear();
    links.clear();
    includes.clear();
    strings.reset();
    attributes.clear();
}

// Bodies and links are appended; the type and attributes of the same name are taken from the
// included page. Its includes and string table are left out: the recursion has dealt with the
// former, and parseInto builds the latter from the joined body.
void jsContentData::Merge(jsContentData& target, const jsContentData& included)
{
    target.type = included.type;
    target.body += included.body;
    target.links.insert(target.links.end(), included.links.begin(), included.links.end());
    for (const auto& [name, value] : included.attributes)
        target.attributes[name] = value;
}

// Classifies a path and completes it in place. "help" and "help/" both become "help/index.xml" and
// count as a directory; "help/a.xml" is a file and stays as it is.
const char* contentPathType(std::string& path)
{
    if (path.find("index.xml") != std::string::npos)
        return "directory";
    if (path.find('.') == std::string::npos) {
        if (path.empty() || path.back() != '/')
            path += '/';
        path += "index.xml";
        return "directory";
    }
    return "file";
}

void contentSetPersonaSource(void (*source)(int*, int*)) { g_persona = source ? source : noPersona; }

// Looks for a variant made for the current country and branch, from the most specific to the
// least. With country 2 and branch 3, "a.xml" tries a.2.3.xml, a.2.0.xml and a.0.3.xml, and falls
// back to "a.xml" itself.
std::string contentSpecializePath(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    const std::string stem = path.substr(0, dot);
    int c = 0, b = 0;
    g_persona(&c, &b);
    char name[255];
    const int variants[3][2] = {{c, b}, {c, 0}, {0, b}};
    for (const auto& v : variants) {
        // snprintf returns the length it needed, so a name that would have been cut short is
        // skipped and not looked up.
        if (snprintf(name, sizeof name, "%s.%d.%d.xml", stem.c_str(), v[0], v[1]) >= int(sizeof name))
            continue;
        if (uiFileExists(name))
            return name;
    }
    return path;
}

void contentBuildStringTable(jsContentData* page)
{
    size_t start = 0;
    const std::string& body = page->body;
    // With start equal to the size, the line is empty and is rejected by parseLine; start then
    // moves past the end and the loop stops. An empty body is handled the same way.
    while (start <= body.size()) {
        size_t end = body.find('\n', start);
        if (end == std::string::npos)
            end = body.size();
        std::string key, value;
        if (parseLine(body.substr(start, end - start), &key, &value)) {
            // The four-character mark shrinks to one newline, so at + 1 is the first character
            // after it: "a[NL]b" becomes two lines.
            for (size_t at = value.find("[NL]"); at != std::string::npos; at = value.find("[NL]", at + 1))
                value.replace(at, 4, "\n");
            // Created with the first valid line, so a null table means that the body held no
            // entries. A repeated key keeps its last value.
            if (!page->strings)
                page->strings = std::make_unique<std::map<std::string, std::u16string>>();
            (*page->strings)[key] = Trel::ToWide(value.c_str());
        }
        start = end + 1;
    }
}

// Starts a fresh visited set for each call. The page is not cleared first, so it should come in
// empty.
bool contentLocalizeBody(const char* filePath, jsContentData* page)
{
    std::set<std::string> visited;
    return filePath && page && parseInto(filePath, page, visited);
}

// ---- page objects -----------------------------------------------------------------------

const JSClass jsContent::kClass = Trel::js::MakeClass("content");
const Trel::js::FunctionSpec jsContent::kFunctions[] = {{"getloc", jsContent::getloc, 1, 0, 0},
                                                        {nullptr, nullptr, 0, 0, 0}};

jsContent::jsContent(JSObject* parent, int32_t type) : Object(&kClass, nullptr, parent, kFunctions, nullptr), type_(type)
{
}

bool jsContent::getloc(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // Null is set up front, so every early return gives the script null. The function returns true
    // throughout, as a missing text is no script error.
    args.rval().setNull();
    jsContent* self = Trel::js::NativeThis<jsContent>(args);
    if (!self || !self->strings_ || args.length() < 1)
        return true;
    const std::string key = Trel::ToUtf8(Trel::js::ToWideString(args[0]));
    auto it = key.empty() ? self->strings_->end() : self->strings_->find(key);
    // An empty text counts as missing and leaves the result null.
    if (it != self->strings_->end() && !it->second.empty())
        args.rval().set(Trel::js::ToJSString(it->second.c_str()));
    return true;
}

namespace {
// Scripts can list these properties but can neither change nor delete them.
const unsigned kFixed = JSPROP_ENUMERATE | JSPROP_READONLY | JSPROP_PERMANENT;

bool defineText(JSContext* cx, Trel::js::Object& o, const char* name, const char16_t* text)
{
    // Rooted so that the new string survives a collection while the property is being defined.
    JS::RootedValue v(cx, Trel::js::ToJSString(text));
    return o.DefineProperty(name, v, kFixed);
}
} // namespace

Trel::js::Object* contentLoadPage(JSContext* cx, JSObject* parentArg, const char* pathArg, bool localised)
{
    if (!cx || !pathArg)
        return nullptr;
    std::string path = pathArg;
    const char* type = contentPathType(path);
    const std::string file = localised ? "loc://" + path : path;
    jsContentData page;
    if (!contentLocalizeBody(file.c_str(), &page))
        return nullptr;
    // Creating objects and strings below can trigger a garbage collection, so the parent, the page
    // object and the link array are held in rooted handles.
    JS::RootedObject parent(cx, parentArg);
    auto* object = new jsContent(parent, page.type);
    JS::RootedObject self(cx, object->ScriptObject());
    if (!self) {
        // Without its script object the wrapper is of no use, so its reference is dropped here.
        object->unref();
        return nullptr;
    }
    defineText(cx, *object, "type", Trel::ToWide(type));
    defineText(cx, *object, "path", Trel::ToWide(path.c_str()));
    // A page with a string table shows an empty body, and its texts are reached through getloc.
    // The table moves into the object and so outlives the local page data.
    if (page.strings) {
        defineText(cx, *object, "body", u"");
        object->strings_ = std::move(page.strings);
    } else if (!page.body.empty()) {
        defineText(cx, *object, "body", Trel::ToWide(page.body.c_str()));
    }
    for (const auto& [name, value] : page.attributes) {
        if (name == "type" || name == "path" || name == "body" || name == "links")
            continue; // the page's own properties come first
        defineText(cx, *object, name.c_str(), Trel::ToWide(value.c_str()));
    }
    if (!page.links.empty()) {
        JS::RootedObject array(cx, JS::NewArrayObject(cx, page.links.size()));
        if (array) {
            for (size_t i = 0; i < page.links.size(); ++i) {
                std::string linkPath = page.links[i].first;
                const char* linkType = contentPathType(linkPath);
                auto* link = new jsContent(self, -1);
                JS::RootedObject linkObject(cx, link->ScriptObject());
                if (!linkObject) {
                    link->unref();
                    // Skipping leaves a gap at index i, so the remaining links keep their
                    // positions.
                    continue;
                }
                if (!page.links[i].second.empty())
                    defineText(cx, *link, "title", Trel::ToWide(page.links[i].second.c_str()));
                defineText(cx, *link, "path", Trel::ToWide(linkPath.c_str()));
                defineText(cx, *link, "type", Trel::ToWide(linkType));
                JS::RootedValue v(cx, JS::ObjectValue(*linkObject));
                JS_SetElement(cx, array, uint32_t(i), v);
            }
            JS::RootedValue v(cx, JS::ObjectValue(*array));
            object->DefineProperty("links", v, kFixed);
        }
    }
    page.Clear();
    return object;
}

// ---- scenarios --------------------------------------------------------------------------

namespace {
std::map<std::string, std::shared_ptr<Scenario>>& registry()
{
    // Allocated once and not destroyed, so lookups still work while other static objects are being
    // torn down at exit.
    static auto* r = new std::map<std::string, std::shared_ptr<Scenario>>;
    return *r;
}
} // namespace

// Derives the name, terrain and offset from the attributes, so it has to run after parsing.
// Everything is reset first, which makes a repeated call start clean.
void Scenario::ApplyOffset(const char* pagePath)
{
    path = pagePath ? pagePath : "";
    auto it = attributes.find("name");
    name = it != attributes.end() ? it->second : "";
    it = attributes.find("terrain");
    terrain = it != attributes.end() ? it->second : "";
    offsetX = offsetY = offsetZ = 0;
    it = attributes.find("offset");
    if (it == attributes.end())
        return;
    // The offset is data: read with a point whatever the program's locale.
    static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // uselocale affects the calling thread alone. If the "C" locale could not be created, saved
    // stays null and the current locale is used and left unchanged.
    locale_t saved = c ? uselocale(c) : nullptr;
    const char* text = it->second.c_str();
    double x = 0, y = 0, z = 0;
    // The longest form is tried first, because the shorter formats would also accept the start of
    // a longer text. "10,20,5" sets x, y and z, "10,20" sets x and y, and a lone "5" sets z.
    if (sscanf(text, "%lf,%lf,%lf", &x, &y, &z) == 3) {
        offsetX = x, offsetY = y, offsetZ = z;
    } else if (sscanf(text, "%lf,%lf", &x, &y) == 2) {
        offsetX = x, offsetY = y;
    } else if (sscanf(text, "%lf", &z) == 1) {
        offsetZ = z;
    }
    if (saved)
        uselocale(saved);
}

const char* Scenario::GetAttribute(const char* key) const
{
    auto it = key ? attributes.find(key) : attributes.end();
    // The pointer refers into the attributes and holds until that entry is changed or removed.
    return it != attributes.end() ? it->second.c_str() : nullptr;
}

bool Scenario::LoadIndex(jsContentData* index) const
{
    std::string file = "loc://" + path;
    const size_t slash = file.rfind('/');
    file = slash > 5 ? file.substr(0, slash) + "/index.xml" : "loc://index.xml";
    return contentLocalizeBody(file.c_str(), index);
}

std::u16string Scenario::GetLocString(const char* key) const
{
    if (!strings || !key)
        return u"";
    auto it = strings->find(key);
    return it != strings->end() ? it->second : u"";
}

// Loads a page as a scenario and registers it under its path. On failure nothing is registered,
// and an earlier scenario with that path stays in place.
Scenario* scenLoadScenario(const char* pagePath)
{
    if (!pagePath)
        return nullptr;
    auto scenario = std::make_shared<Scenario>();
    if (!contentLocalizeBody((std::string("loc://") + pagePath).c_str(), scenario.get()))
        return nullptr;
    scenario->ApplyOffset(pagePath);
    Scenario* raw = scenario.get();
    // Loading the same path again replaces the entry and releases the registry's share of the old
    // scenario. Raw pointers to the old one then hold only as long as somebody keeps a shared
    // pointer to it.
    registry()[pagePath] = std::move(scenario);
    return raw;
}

// For callers that must keep a scenario across a reload of its path; null if the path is null or
// not registered.
std::shared_ptr<Scenario> scenShareScenario(const char* pagePath)
{
    auto it = pagePath ? registry().find(pagePath) : registry().end();
    return it != registry().end() ? it->second : nullptr;
}

// Does not load anything. The result is owned by the registry and should not be kept beyond the
// next load of that path.
Scenario* scenFindScenario(const char* pagePath)
{
    auto it = pagePath ? registry().find(pagePath) : registry().end();
    return it != registry().end() ? it->second.get() : nullptr;
}
