// The chat command registry, dispatch, help, completion and the commands that prepare text
// for the server (who, bug/report, time).
#include "ui/chat.h"
#include "ui/chat_local.h"

#include "app/appcheck.h"
#include "core/str.h"
#include "net/chat.h"
#include "net/vy7client.h"
#include "platform/plat_version.h"
#include "ui/squad_command.h"
#include "ui/squad_vehicle.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

namespace {

// Registration sets one of the two handlers and leaves the localised fields empty;
// chatLoadCommandHelp fills them later. chatRunCommand tries the wide handler first.
struct Command {
    ChatCommandNarrow narrow = nullptr;
    ChatCommandWide wide = nullptr;
    std::u16string locName, locHelp;
    bool hasLocName = false, hasLocHelp = false;
};

// Ordered by UTF-16 units, a shorter name before a longer one with the same beginning.
std::map<std::u16string, Command> g_commands;
// Consulted by chatRunCommand after both the registered and the localised names have failed. The
// compare is exact, case included.
std::map<std::u16string, ChatCommandNarrow> g_confirmedForms;
// The last command line, at most 254 units. Handlers that return 2 (who, bug, report) have put
// here the text they prepared.
std::u16string g_last;
constexpr size_t kLastMax = 254;
constexpr size_t kWordMax = 255;
uint16_t g_builds[4] = {};
bool g_buildsSet = false;

// State kept between calls of chatCompleteCommand, so that a repeated key press can step through
// the same matches. Candidates are stored without the command character, which is put back from
// prefix.
struct Completion {
    std::vector<std::u16string> candidates;
    size_t index = 0;
    char16_t prefix = 0; // 0 none, '/' or '.'
};
Completion g_completion;

// 0x3002 is the ideographic full stop, accepted as a third command character beside '.' and '/'.
bool isCommandChar(char16_t c) { return c == u'.' || c == u'/' || c == 0x3002; }
bool isBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

// Folds A to Z only. Accented and non-Latin letters compare exactly, so a localised name holding
// them must be typed in the same case.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool equalNoCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}

// The size test comes first, so that substr yields a piece as long as start. An empty start
// matches any text.
bool startsNoCase(const std::u16string& text, const std::u16string& start)
{
    return text.size() >= start.size() && equalNoCase(text.substr(0, start.size()), start);
}

// The first word of text from `from` (up to white space), at most 255 units.
std::u16string firstWord(const std::u16string& text, size_t from = 0)
{
    // `from` may equal the size, which gives an empty word; beyond the size, substr would throw.
    size_t i = from;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    size_t end = i;
    while (end < text.size() && !isBlank(text[end]))
        ++end;
    std::u16string w = text.substr(i, end - i);
    chatCut(w, kWordMax);
    return w;
}

void setLast(const std::u16string& text)
{
    g_last = text;
    chatCut(g_last, kLastMax);
}

// Linear search in key order, so the first of two equal localised names wins. Both results point
// into the map and hold until that entry is erased; `registered` is left untouched when nothing
// matches.
Command* findByLocalName(const std::u16string& name, const std::u16string** registered = nullptr)
{
    for (auto& [key, c] : g_commands)
        if (c.hasLocName && equalNoCase(c.locName, name)) {
            if (registered)
                *registered = &key;
            return &c;
        }
    return nullptr;
}

// The host commands this player is offered (restricted ones only with staff permission).
std::vector<std::u16string> offeredHostCommands()
{
    std::vector<std::u16string> out;
    GameClient* client = GameClient::existing();
    // Without a client nobody counts as staff, so commands with a nonzero value stay out of the
    // list.
    const bool staff = client && client->HasPermission(0x4000000000000000ull);
    for (const ChatHostCommand& h : chatHostCommands())
        if (!h.value || staff)
            out.push_back(chatWide(h.name.c_str()));
    return out;
}

// Applies the same staff rule as offeredHostCommands: a restricted command gives null to other
// players, just as an unknown name does.
const ChatHostCommand* findHostCommand(const std::u16string& name)
{
    GameClient* client = GameClient::existing();
    const bool staff = client && client->HasPermission(0x4000000000000000ull);
    for (const ChatHostCommand& h : chatHostCommands())
        if ((!h.value || staff) && equalNoCase(chatWide(h.name.c_str()), name))
            return &h;
    return nullptr;
}

std::string joined(const std::vector<std::u16string>& names)
{
    std::u16string out;
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? u", " : u"") + names[i];
    return chatNarrow(out);
}

// Without an argument it lists the names; with one it prints that command's help. Returns 0 if it
// had something to show and 1 if the word has no help text and is no offered host command.
int32_t commandHelp(const char16_t* textIn)
{
    const std::u16string text = textIn ? textIn : u"";
    // The text starts with the command word; the argument follows it.
    const std::u16string commandWord = firstWord(text);
    // The word is searched for rather than assumed at position 0, since firstWord skips leading
    // blanks. For "help who" the command word ends at 4 and the next word is "who".
    const size_t after = text.find(commandWord) + commandWord.size();
    std::u16string word = firstWord(text, after);
    if (word.empty()) {
        chatPrintLocKey(0, 258);
        std::vector<std::u16string> names;
        for (const auto& [name, c] : g_commands)
            names.push_back(c.hasLocName ? c.locName : name);
        chatWPrintf("%s", joined(names).c_str());
        if (chatOnline())
            chatWPrintfColored(CHAT_GREEN, "%s", joined(offeredHostCommands()).c_str());
        return 0;
    }
    // The map lookup is exact while the registered names here are in lower case, so "WHO" must
    // become "who" first.
    for (char16_t& c : word)
        c = lower(c);
    int32_t result = 1;
    auto it = g_commands.find(word);
    Command* found = it != g_commands.end() ? &it->second : findByLocalName(word);
    if (found && found->hasLocHelp) {
        chatWPrintf("%s", chatNarrow(found->locHelp).c_str());
        result = 0;
    }
    // Runs even after local help was printed: a name known to both sides shows both texts.
    if (chatOnline())
        if (const ChatHostCommand* h = findHostCommand(word)) {
            const std::u16string usage = chatLocTextById(3, h->a);
            const std::u16string detail = chatLocTextById(3, h->b);
            // A leading '?' marks a missing text, such as the "?" that chatLocTextById returns for
            // an unknown number, so that line is left out.
            if (usage.empty() || usage[0] != u'?')
                chatWPrintfColored(CHAT_GREEN, "%s: %s", "HOST USAGE", chatNarrow(usage).c_str());
            if (detail.empty() || detail[0] != u'?')
                chatWPrintfColored(CHAT_GREEN, "%s: %s", "HOST DETAIL", chatNarrow(detail).c_str());
            return 0;
        }
    return result;
}

// Turns a localised command word back into the registered one for the server. If "who" is
// localised as "quien", "quien bob" leaves "/who bob" as the last command and returns 2. A word
// that is no localised name returns 1, and the last command stays as chatRunCommand stored it.
int32_t commandWho(const char16_t* textIn)
{
    const std::u16string text = textIn ? textIn : u"";
    const std::u16string word = firstWord(text);
    const std::u16string* registered = nullptr;
    if (!findByLocalName(word, &registered))
        return 1;
    const size_t blank = text.find(u' ');
    setLast(u"/" + *registered + (blank == std::u16string::npos ? std::u16string() : text.substr(blank)));
    return 2;
}

// Serves both bug and report; the typed word stays in the text and tells them apart. "/bug stuck"
// becomes the tag between two U+0001 units, then ".bug stuck". The tag takes 28 units and the
// marks and dot 3, so 223 of the 254 units are left for the typed text.
int32_t commandBug(const char16_t* textIn)
{
    const std::string tag = chatReportTag(g_builds);
    setLast(u"\u0001" + chatWide(tag.c_str()) + u"\u0001." + (textIn ? textIn : u""));
    return 2;
}

int32_t commandTime(const char* text)
{
    // A blank means that something follows the command word; then nothing is printed.
    if (text && strchr(text, ' '))
        return 1;
    char when[30];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // strftime returns 0 when the text does not fit, and the buffer's contents are then
    // unspecified, so it is made an empty string.
    if (strftime(when, sizeof when, "%a %b %d %X %Y", &local) == 0)
        when[0] = 0;
    const std::u16string w = chatWide(when);
    const char16_t* texts[6] = {w.c_str(), u"", u"", u"", u"", u""};
    chatFormatMessage(3, 1, 230, texts);
    return 1;
}

} // namespace

// Packs 21 bytes: a leading 3, four build numbers as four hex digits each, and a four-byte tail.
// As 21 divides by three, the base64 text is 28 characters without padding.
std::string chatReportTag(const uint16_t builds[4])
{
    uint8_t bytes[21];
    bytes[0] = 3;
    for (int i = 0; i < 4; ++i) {
        char hex[5];
        appHex4(hex, builds[i]);
        // Copies the four digits only; the fifth place in hex is for a terminator, which must not
        // enter the packed bytes.
        memcpy(bytes + 1 + 4 * i, hex, 4);
    }
    const uint32_t tail = 0x02042601;
    // Low byte first whatever the machine's own byte order: 01 26 04 02.
    for (int i = 0; i < 4; ++i)
        bytes[17 + i] = uint8_t(tail >> (8 * i));
    return strBase64Encode(bytes, sizeof bytes);
}

// Reads four values. They take effect for the next report even after registration, and a later
// chatRegisterCommands does not replace them.
void chatSetBuildNumbers(const uint16_t builds[4])
{
    memcpy(g_builds, builds, sizeof g_builds);
    g_buildsSet = true;
}

// The name goes in without a command character. Registering a name again replaces the whole entry,
// localised name and help included, until chatLoadCommandHelp runs again.
void chatRegisterCommand(const char16_t* name, ChatCommandNarrow handler)
{
    if (!name)
        return;
    g_commands[name] = Command{handler, nullptr, {}, {}, false, false};
}

// As above, for a handler that takes UTF-16. The pointer it receives belongs to a local string of
// chatRunCommand, so it must not be kept after the handler returns.
void chatRegisterCommandW(const char16_t* name, ChatCommandWide handler)
{
    if (!name)
        return;
    g_commands[name] = Command{nullptr, handler, {}, {}, false, false};
}

void chatRegisterCommands()
{
    // Numbers given through chatSetBuildNumbers win over the platform's. Without version
    // information the array keeps what it had, zeros at start.
    if (!g_buildsSet)
        if (const PlatVersionInfo* v = platVersionInfo())
            memcpy(g_builds, v->fileVersion, sizeof g_builds);
    chatRegisterCommandW(u"help", commandHelp);
    chatRegisterCommand(u"time", commandTime);
    chatRegisterCommandW(u"who", commandWho);
    chatRegisterCommandW(u"bug", commandBug);
    chatRegisterCommandW(u"report", commandBug);
    squadRegisterCommands();
    squadRegisterVehicleCommands();
    // Must come last: it walks the commands registered so far, and one added later has no
    // localised name or help until the next load.
    chatLoadCommandHelp();
}

// Looks up two keys per command, for example "dotcom.who" and "dotcom.who.help". An empty text or
// one starting with '?' counts as absent. It can run again, as each pass overwrites all four
// fields.
void chatLoadCommandHelp()
{
    for (auto& [name, c] : g_commands) {
        const std::string key = "dotcom." + chatNarrow(name);
        const std::u16string locName = chatLocText(key.c_str());
        const std::u16string locHelp = chatLocText((key + ".help").c_str());
        c.hasLocName = !locName.empty() && locName[0] != u'?';
        c.locName = c.hasLocName ? locName : std::u16string();
        c.hasLocHelp = !locHelp.empty() && locHelp[0] != u'?';
        c.locHelp = c.hasLocHelp ? locHelp : std::u16string();
    }
}

std::vector<std::u16string> chatCommandNames()
{
    std::vector<std::u16string> out;
    for (const auto& [name, c] : g_commands)
        out.push_back(name);
    return out;
}

// Tells a command from chat that merely begins with a command character. "/who" is a command;
// "...", "//", "/ who" and a lone "/" are not.
bool chatIsCommand(const char16_t* text)
{
    if (!text || !isCommandChar(text[0]))
        return false;
    if (text[1] == text[0] || text[1] == 0 || text[1] == u' ')
        return false;
    // Reading text[2] is within the string, because text[1] was just found not to be the
    // terminator. "/a!" is refused here, while "/a" passes.
    return text[2] != u'!';
}

bool chatIsCommandText(const char* text) { return text && chatIsCommand(chatWide(text).c_str()); }

// Ignores a null handler, which lets chatRunCommand call what it finds without a test.
void chatRegisterConfirmedForm(const char16_t* name, ChatCommandNarrow handler)
{
    if (name && handler)
        g_confirmedForms[name] = handler;
}

// Tries the registered name, then the localised name, then the confirmed forms, and returns the
// handler's result. Text that is no command or an unknown one returns 1 and leaves the last
// command unchanged.
int32_t chatRunCommand(const char16_t* textIn)
{
    if (!textIn || !isCommandChar(textIn[0]))
        return 1;
    const std::u16string text = textIn;
    const std::u16string word = firstWord(text);
    // A command character alone has no name to look up.
    if (word.size() < 2)
        return 1;
    const std::u16string name = word.substr(1);
    auto it = g_commands.find(name);
    Command* c = it != g_commands.end() ? &it->second : findByLocalName(name);
    if (!c) {
        auto form = g_confirmedForms.find(name);
        if (form == g_confirmedForms.end())
            return 1;
        setLast(text);
        return form->second(chatNarrow(text.substr(1)).c_str());
    }
    // Stored before the handler runs, because who and bug replace it with their own text. "doover"
    // is not stored, so its handler still finds the command before it.
    if (!equalNoCase(name, u"doover"))
        setLast(text);
    if (c->wide)
        return c->wide(text.c_str() + 1);
    // The narrow form without its first character (which may be several bytes).
    const std::string narrow = chatNarrow(text.substr(1));
    // A command registered with a null handler ends here with 1.
    return c->narrow ? c->narrow(narrow.c_str()) : 1;
}

int32_t chatRunCommandText(const char* text) { return text ? chatRunCommand(chatWide(text).c_str()) : 1; }

// The pointer is into g_last and does not outlive the next change to it.
const char16_t* chatLastCommand() { return g_last.c_str(); }

// Word 0 is the command itself and is not counted, so up to max + 1 words are kept. With max 2, "a
// b c d" gives a, b, c, or with joinRest a, b, "c d"; count is 2 both times.
void chatSplitArgs(ChatArgs* out, const char* text, int max, bool joinRest)
{
    if (!out)
        return;
    out->words.clear();
    out->count = 0;
    if (!text || !*text)
        return;
    const char* p = text;
    while (joinRest || int(out->words.size()) <= max) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!*p)
            break;
        std::string word;
        // Quotes matter only at the start of a word: they keep blanks inside it and are dropped
        // themselves, while "it's" stays whole. An unclosed quote runs to the end of the text.
        if (*p == '"' || *p == '\'') {
            const char mark = *p++;
            while (*p && *p != mark)
                word += *p++;
            if (*p)
                ++p;
        } else {
            while (*p && *p != ' ')
                word += *p++;
        }
        // The empty() test keeps the command word even if max is negative.
        if (int(out->words.size()) < max + 1 || out->words.empty())
            out->words.push_back(word);
        else
            out->words.back() += " " + word;
    }
    out->count = out->words.empty() ? 0 : int(out->words.size()) - 1;
}

// A new search returns the first match and remembers the rest; with cycle set, the next call
// ignores `text` and steps on from there. With help as the only match, "/h" gives "/help ". If no
// matches are remembered, cycle starts a new search too.
std::u16string chatCompleteCommand(const std::u16string& text, bool cycle)
{
    std::u16string result;
    if (cycle && !g_completion.candidates.empty()) {
        // Wraps round to the first candidate after the last.
        g_completion.index = (g_completion.index + 1) % g_completion.candidates.size();
        result = g_completion.candidates[g_completion.index] + u" ";
    } else {
        result = text;
        g_completion = Completion{};
        size_t n = 0;
        if (text.size() > 1 && isCommandChar(text[0])) {
            // Both full stops are given back as '.'.
            g_completion.prefix = text[0] == u'/' ? u'/' : u'.';
            result = text.substr(1);
            n = result.size();
        }
        // Text without a command character leaves n at 0 and is returned as it came, with the old
        // candidates cleared.
        if (n > 0) {
            auto& list = g_completion.candidates;
            for (const auto& [name, c] : g_commands) {
                if (startsNoCase(name, result))
                    list.push_back(name);
                if (c.hasLocName && startsNoCase(c.locName, result))
                    list.push_back(c.locName);
            }
            // A host command that differs from a listed name only in case is not offered twice.
            if (chatOnline())
                for (const std::u16string& h : offeredHostCommands())
                    if (startsNoCase(h, result) &&
                        std::none_of(list.begin(), list.end(), [&](const std::u16string& x) { return equalNoCase(x, h); }))
                        list.push_back(h);
            if (!list.empty()) {
                // Sorted before the first is taken, so that index 0 is the one shown and cycling
                // goes on from index 1.
                std::sort(list.begin(), list.end());
                result = list[0] + u" ";
            }
        }
    }
    if (g_completion.prefix)
        return std::u16string(1, g_completion.prefix) + result;
    return result;
}

void chatResetCommandsForTest()
{
    g_commands.clear();
    g_confirmedForms.clear();
    g_last.clear();
    g_completion = Completion{};
}
