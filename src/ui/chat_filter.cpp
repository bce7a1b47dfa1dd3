// The language filter: rules of "languages/<language>/badwords.xml" mask what they match.
#include "ui/chat.h"
#include "ui/chat_local.h"
#include "ui/chat_pattern.h"

#include "core/pref.h"
#include "core/xmlloader.h"
#include "ui/ui.h"

#include <memory>

namespace {

// Applied in load order, and each rule searches the text as the earlier ones have already masked
// it.
std::vector<std::unique_ptr<ChatPattern>> g_rules;

// Joins surrogate pairs so that the patterns see one element per character: D83D DE00 becomes
// 0x1F600. An unpaired half passes through as it is. This needs a wchar_t of 32 bits.
std::wstring toCodePoints(const std::u16string& s)
{
    std::wstring out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            out += wchar_t(0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            out += wchar_t(c);
        }
    }
    return out;
}

// The inverse of toCodePoints: 0x1F600 is split into D83D DE00 again, and unpaired halves come
// back unchanged.
std::u16string toUnits(const std::wstring& s)
{
    std::u16string out;
    out.reserve(s.size());
    for (wchar_t c : s) {
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// A rule that does not compile is dropped and returns false; the rules already held stay.
bool addRule(const std::u16string& text)
{
    auto rule = std::make_unique<ChatPattern>();
    if (!rule->compile(toCodePoints(text)))
        return false;
    g_rules.push_back(std::move(rule));
    return true;
}

// Every case-insensitive occurrence of `word` in `text` becomes "#"s.
void maskLiteral(std::wstring& text, const std::wstring& word)
{
    // An empty word would match at every position without moving on, and the loop would never end.
    if (word.empty() || word.size() > text.size())
        return;
    std::wstring folded(word.size(), 0);
    for (size_t i = 0; i < word.size(); ++i)
        folded[i] = chatFoldCase(word[i]);
    for (size_t at = 0; at + word.size() <= text.size();) {
        size_t k = 0;
        while (k < word.size() && chatFoldCase(text[at + k]) == folded[k])
            ++k;
        if (k == word.size()) {
            // One '#' per character keeps the length, so positions stay valid. The search goes on
            // behind the mask: "aa" in "aaa" gives "##a".
            text.replace(at, word.size(), word.size(), L'#');
            at += word.size();
        } else {
            ++at;
        }
    }
}

class BadWordLoader : public XMLLoader2<BadWordLoader> {
public:
    explicit BadWordLoader(const char* path) : XMLLoader2<BadWordLoader>(path)
    {
        setElementHandler("rule", this, &BadWordLoader::onRule);
    }
    ~BadWordLoader() override = default;
    int added = 0;

private:
    bool onRule(XMLLoader2<BadWordLoader>*, xmlNodePtr node, bool entering, void*)
    {
        // Acts on entering the element only, so that a rule is not added again on leaving it. The
        // count covers rules that compiled.
        if (entering && addRule(chatWide(xmlReadString(node, nullptr))))
            ++added;
        return true;
    }
};

} // namespace

// The old rules go first. If the file cannot be read, the list stays empty, 0 is returned and
// chatFilterText passes text through unchanged.
int chatLoadBadWordsFile(const char* path)
{
    g_rules.clear();
    BadWordLoader loader(path);
    loader.load(nullptr);
    return loader.added;
}

bool chatLoadBadWords()
{
    const std::string path = std::string("languages/") + uiLanguageName() + "/badwords.xml";
    chatLoadBadWordsFile(path.c_str());
    return true;
}

// Replaces all rules and returns how many of them compiled, which may be fewer than were given.
int chatSetBadWordRules(const std::vector<std::u16string>& rules)
{
    g_rules.clear();
    for (const std::u16string& r : rules)
        addRule(r);
    return int(g_rules.size());
}

// Each rule is searched once; the texts it captured are then masked throughout the message, not
// just where the rule matched. A word caught in one context is therefore hidden elsewhere in the
// same message too.
std::u16string chatFilterText(const std::u16string& text)
{
    if (g_rules.empty() || !prefGetBool("app.languagefilter", true))
        return text;
    std::wstring filtered = toCodePoints(text);
    std::vector<int> caps;
    for (const auto& rule : g_rules) {
        if (!rule->search(filtered, &caps))
            continue;
        // The texts the match took, from the text as it was searched.
        std::vector<std::wstring> words;
        // caps holds start and end pairs. A negative start or an empty range took no text and is
        // skipped.
        for (size_t g = 0; g + 1 < caps.size(); g += 2)
            if (caps[g] >= 0 && caps[g + 1] > caps[g])
                words.push_back(filtered.substr(size_t(caps[g]), size_t(caps[g + 1] - caps[g])));
        // The words were copied out beforehand because masking overwrites the text that the
        // positions refer to.
        for (const std::wstring& w : words)
            maskLiteral(filtered, w);
    }
    return toUnits(filtered);
}

// Counts matching rules without masking and without asking the preference. Every rule sees the
// original text, so an earlier rule cannot hide a match from a later one.
int chatFilterSearchOnly(const std::u16string& text)
{
    const std::wstring wide = toCodePoints(text);
    std::vector<int> caps;
    int matched = 0;
    for (const auto& rule : g_rules)
        matched += rule->search(wide, &caps) ? 1 : 0;
    return matched;
}
