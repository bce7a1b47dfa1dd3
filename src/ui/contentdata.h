#pragma once
// Content records: what a content page holds once read, and the offline scenario record built
// from one. Free of the script engine, so the scenario system can use them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct jsContentData {
    std::map<std::string, std::string> attributes;
    int32_t type = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> links; // (path, title)
    std::vector<std::string> includes;
    std::unique_ptr<std::map<std::string, std::u16string>> strings; // absent until the first entry

    virtual ~jsContentData() = default;
    void Clear();
    // The included type replaces ours; its body is appended, its links appended, its attributes
    // set. Its string table is not merged (its lines come along in the body).
    static void Merge(jsContentData& target, const jsContentData& included);
};

// Parses the page file (and its includes, each once: cycles end) into `page`; false when the
// file cannot be read or parsed.
bool contentLocalizeBody(const char* filePath, jsContentData* page);

struct Scenario : jsContentData {
    std::string path, name, terrain, tileModel;
    double offsetX = 0, offsetY = 0, offsetZ = 0;
    // The page path, and the "name", "terrain" and "offset" ("x,y,z", "x,y" or "z") attributes.
    void ApplyOffset(const char* pagePath);
    // The attribute's text, null when absent.
    const char* GetAttribute(const char* key) const;
    // Reads "index.xml" of the scenario's folder into the record.
    bool LoadIndex(jsContentData* index) const;
    // The key's text in the scenario's string table, or the empty text.
    std::u16string GetLocString(const char* key) const;
    std::u16string FindText(const char* key) const { return GetLocString(key); }
};

// Reads "loc://" + path into a scenario record kept in the registry under the path (an older
// record of that path is replaced; holders of its shared form keep it); null when the page
// cannot be read.
Scenario* scenLoadScenario(const char* pagePath);
inline Scenario* contentLoadScenario(const char* pagePath) { return scenLoadScenario(pagePath); }
Scenario* scenFindScenario(const char* pagePath);
// The registry's shared hold on the record of that path (empty when none).
std::shared_ptr<Scenario> scenShareScenario(const char* pagePath);
