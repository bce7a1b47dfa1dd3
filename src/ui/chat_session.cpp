/*
 * Passes UTF-8 text on to the chat and the interface script, writing a journal line before the
 * forwarded call so the record does not depend on what that call does. Text that the chat wants
 * wide is converted here, and the converted strings live until the call returns. Radio tunes go
 * two ways: into a local slot table that callers can read back, and on to the chat. Localised
 * lookups share one override map, consulted ahead of the interface table, and marker filling
 * builds on them. The tables are globals without locks, so calls must stay on one thread.
 */
#include "ui/chat_session.h"
#include "ui/chat_local.h"
#include "ui/uiloc.h"

#include "core/dbg.h"
#include "core/loc.h"
#include "core/pname.h"
#include "net/chatrec.h"
#include "net/netjournal.h"
#include "ui/ui.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <map>
#include <set>

namespace {

ChatRadioSlot g_slots[CHAT_RADIO_SLOTS];
std::map<std::string, std::string> g_loc;
std::set<std::string> g_views;

// Cuts at most limit bytes without splitting a UTF-8 sequence.
void cutUtf8(std::string& s, size_t limit)
{
    if (s.size() <= limit)
        return;
    // s[n] is the first byte to be dropped. If it is a continuation byte (10xxxxxx), the cut would
    // fall inside a character, so n steps back to the lead byte. With "aé" (61 C3 A9) and limit 2,
    // s[2] is A9, n becomes 1, and "a" is kept.
    size_t n = limit;
    while (n > 0 && (uint8_t(s[n]) & 0xC0) == 0x80)
        --n;
    s.resize(n);
}

std::string replaceMarkers(std::string text, const std::vector<std::string>& texts)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string marker = "{" + std::to_string(i + 1) + "}";
        // The search resumes behind the inserted text, so a text that contains its own marker
        // cannot make the loop endless. The closing brace in the marker keeps {1} from matching
        // {10}.
        for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + texts[i].size()))
            text.replace(at, marker.size(), texts[i]);
    }
    return text;
}

} // namespace

void chatPrintText(const std::string& text)
{
    netJournal("chatWPrintf %s", text.c_str());
    // The text goes in as an argument of a fixed format, so a percent sign in it is printed and
    // not interpreted.
    chatWPrintf("%s", text.c_str());
}

void chatWPrintfColored(uint32_t colour, const std::string& text)
{
    netJournal("chatWPrintfColored 0x%08x %s", colour, text.c_str());
    chatWPrintfColored(colour, "%s", text.c_str());
}

void chatPrintf(int a, int b, int c, uint32_t colour, const std::string& text)
{
    netJournal("chatPrintf %d %d %d 0x%08x %s", a, b, c, colour, text.c_str());
    const ChatIconSet icons{{a, b, c}};
    chatPrintf(&icons, colour, "%s", text.c_str());
}

void chatPrintWhoLine(const std::string& head, const std::string& body)
{
    netJournal("uiChatPrintLine %s: %s", head.c_str(), body.c_str());
    uiChatPrintLine("%s: %s", head.c_str(), body.c_str());
}

void chatPrintLocArgs(int a, int b, int32_t colour, const char* key, const std::vector<std::string>& texts)
{
    netJournal("chatPrintLocArgs %d %d %d %s", a, b, colour, locFormatArgs(key, texts).c_str());
    // Two passes are needed: a growing vector moves its strings, and short strings keep their
    // characters inside the object, so pointers taken during the first loop could dangle.
    std::vector<std::u16string> wide;
    std::vector<const char16_t*> pointers;
    for (const std::string& t : texts)
        wide.push_back(chatWide(t.c_str()));
    for (const std::u16string& w : wide)
        pointers.push_back(w.c_str());
    const ChatIconSet icons{{a, b, -1}};
    chatPrintLocArgs(&icons, uint32_t(colour), key, int(pointers.size()), pointers.data());
}

void chatFormatMessage(int group, int kind, int number, const std::vector<std::string>& texts)
{
    netJournal("chatFormatMessage %d %s", kind,
               replaceMarkers(chatLocStringById(group, number), texts).c_str());
    std::u16string wide[6];
    // Entries without a text stay null. The array of strings does not move, so pointers can be
    // taken in the same loop that fills it.
    const char16_t* pointers[6] = {};
    for (size_t i = 0; i < 6 && i < texts.size(); ++i) {
        wide[i] = chatWide(texts[i].c_str());
        pointers[i] = wide[i].c_str();
    }
    chatFormatMessage(group, kind, number, pointers);
}

void chatFormatPrivate(const ChatLine& line)
{
    netJournal("chatFormatPrivate %u %s %s", line.kind, pnameText(line.sender), line.text ? line.text : "");
    chatFormatPlayerLine(line);
}

void chatFormatCapture(const uint8_t* notice, int flag)
{
    // The notice must not be null, as its first byte is read for the journal.
    netJournal("chatFormatCapture %u %d", notice[0], flag);
    chatFormatCapture(notice, flag != 0);
}


void chatApplyChannelTune(const ChannelTune& tune)
{
    // The check comes before both the table write and the chat call, so an out-of-range slot
    // changes nothing and leaves no journal line.
    if (tune.slot >= CHAT_RADIO_SLOTS)
        return;
    ChatRadioSlot& s = g_slots[tune.slot];
    s.channel = tune.channel;
    // Receive and transmit together give 3, transmit alone gives 2.
    s.flags = (tune.receive ? 1u : 0u) | (tune.transmit ? 2u : 0u);
    s.name = tune.name;
    netJournal("chatApplyChannelTune %u %u %u", tune.slot, s.channel, s.flags);
    chatSetChannel(tune);
}

void chatClearRadioSlot(uint32_t slot)
{
    if (slot >= CHAT_RADIO_SLOTS)
        return;
    g_slots[slot] = ChatRadioSlot{};
    netJournal("chatClearRadioSlot %u", slot);
    chatClearChannel(slot);
}

// Points at CHAT_RADIO_SLOTS entries that are updated in place, so the pointer stays valid and
// shows later tunes.
const ChatRadioSlot* chatRadioSlots() { return g_slots; }

std::string chatLocString(const char* key)
{
    if (!key)
        return {};
    auto it = g_loc.find(key);
    if (it != g_loc.end())
        return it->second;
    // A key without any text comes back unchanged, which keeps a missing translation visible.
    return uiHasLocString(key) ? std::string(uiLocString2(key)) : std::string(key);
}

std::string chatLocStringById(int group, int number)
{
    const char* key = locFormatChat(group, uint32_t(number));
    return key ? chatLocString(key) : std::string();
}

// Both pointers must be non-null, since they become std::string values; a repeated key replaces
// the earlier text.
void uiLocSetStandIn(const char* key, const char* text) { g_loc[key] = text; }
void uiLocClearStandIns() { g_loc.clear(); }

std::string locFormatArgs(const char* key, const std::vector<std::string>& texts)
{
    return replaceMarkers(chatLocString(key), texts);
}

void uiCallScriptFunction(const char* name, const std::vector<std::string>& args)
{
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i)
        joined += (i ? ", " : "") + args[i];
    netJournal("uiCallScriptFunction %s(%s)", name, joined.c_str());
}

void uiRunScriptText(const char* text)
{
    netJournal("uiRunScript %s", text);
    if (text && *text)
        uiRunScript(text);
}

bool chatViewExists(const char* name) { return g_views.count(name) || uiFindView(name); }

void chatSetViewStandIn(const char* name, bool present)
{
    if (present)
        g_views.insert(name);
    else
        g_views.erase(name);
}

void chatRunViewScript(const char* view, const char* text)
{
    netJournal("uiRunScript %s %s", view, text);
    // The journal line is written even if the view is not loaded; the script then does not run.
    if (Trel::View* v = uiFindView(view))
        uiRunScript(v, text);
}

void uiCloseRootChild(const char* name)
{
    if (chatViewExists(name))
        netJournal("uiCloseView %s", name);
}

std::string chatFormatChecked(const std::string& format, const std::vector<std::string>& args, size_t limit)
{
    std::string out;
    // Counts placeholders met so far, whether or not an argument exists for them. "%s: %ls 50%"
    // with {"a", "b"} gives "a: b 50%"; inserted arguments are not scanned again.
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && format.compare(i, 2, "%s") == 0) {
            out += next < args.size() ? args[next] : std::string();
            ++next;
            i += 1;
        } else if (c == '%' && format.compare(i, 3, "%ls") == 0) {
            out += next < args.size() ? args[next] : std::string();
            ++next;
            i += 2;
        } else {
            out += c;
        }
        // An argument is appended whole, so the result can overshoot the limit here. The loop
        // stops early, and cutUtf8 then trims to a character boundary.
        if (out.size() > limit)
            break;
    }
    cutUtf8(out, limit);
    return out;
}

std::string chatScriptQuote(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    // Unsigned bytes matter: as signed values, UTF-8 bytes from 0x80 up would be negative and pass
    // the test for control characters. A single pass also keeps added backslashes from being
    // escaped again.
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\'': out += "\\'"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    // Line and paragraph separators end a script line in older engines.
    for (size_t at = out.find("\xE2\x80\xA8"); at != std::string::npos; at = out.find("\xE2\x80\xA8", at))
        out.replace(at, 3, "\\u2028");
    // The replacement is plain ASCII and cannot match the pattern, so searching again from the
    // same position still ends.
    for (size_t at = out.find("\xE2\x80\xA9"); at != std::string::npos; at = out.find("\xE2\x80\xA9", at))
        out.replace(at, 3, "\\u2029");
    return out;
}
