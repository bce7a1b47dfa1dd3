// The chat history and its print entry points.
#include "ui/chat.h"
#include "ui/chat_local.h"

#include "core/dbg.h"
#include "core/loc.h"
#include "trel/graphics.h"
#include "trel/listview.h"
#include "trel/textview.h"
#include "ui/ui.h"
#include "ui/uiloc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Kept in step with the rows of g_view: chatAddText adds to both and removes the oldest from both.
std::deque<Chat::ChatLine> g_history;
// While this is null, chatAddText drops new lines; they are neither stored nor shown later.
Trel::ListView* g_view = nullptr;

// The host multi-part accumulator and the result of chatBuildMessageText.
std::u16string g_parts;
// Set by the last part of a host message, so that the next part starts a new one.
bool g_partsComplete = false;
std::u16string g_message;

constexpr size_t kLineMax = 4095;
constexpr size_t kLocMax = 254;
constexpr size_t kNarrowMax = 4096;
constexpr size_t kPartsMax = 4095;

// Falls back to 16 when the view has no graphics context or its font reports no height, so rows
// never get a height of zero.
float lineHeightOf(Trel::View* view)
{
    Trel::GraphicsContext* gc = view->GetGraphicsContext();
    const float h = gc ? gc->LineHeight(view->GetFont()) : 0;
    return h > 0 ? h : 16;
}

std::u16string vformatLine(const char* format, va_list ap, size_t limit)
{
    if (!format)
        return {};
    // A UTF-16 unit needs at most three UTF-8 bytes, so 4095 units fit in 12285 of these 16384
    // bytes. The limit in units therefore decides where a long line is cut, not the end of the
    // buffer.
    std::vector<char> narrow(kNarrowMax * 4);
    va_list copy;
    // Formatting consumes the copy, which leaves the caller's list usable.
    va_copy(copy, ap);
    const int n = vsnprintf(narrow.data(), narrow.size(), format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    std::u16string wide = chatWide(narrow.data());
    chatCut(wide, limit);
    return wide;
}

} // namespace

// ---- helpers shared by the chat files ----------------------------------------------------

std::u16string chatWide(const char* utf8) { return std::u16string(uiToWide(utf8 ? utf8 : "")); }
// Passes no length, so text behind an embedded zero is lost.
std::string chatNarrow(const std::u16string& wide) { return std::string(uiToNarrow(wide.c_str())); }

// Shortens to at most limit units. If unit 253 of a longer text is a high surrogate, a limit of
// 254 leaves 253 units.
void chatCut(std::u16string& text, size_t limit)
{
    if (text.size() <= limit)
        return;
    size_t n = limit;
    // Never leave the high half of a pair at the end.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
        --n;
    text.resize(n);
}

void chatReplaceMarker(std::u16string& text, int j, const std::u16string& with)
{
    const std::u16string marker = u"{" + std::u16string(1, char16_t(u'0' + j)) + u"}";
    // Goes on behind the inserted text; otherwise a text that itself contains "{1}" would be
    // replaced again without end.
    for (size_t at = text.find(marker); at != std::u16string::npos; at = text.find(marker, at + with.size()))
        text.replace(at, marker.size(), with);
}

std::u16string chatLocText(const char* key) { return std::u16string(uiLocString(key ? key : "")); }

// An unknown number gives "?", and callers test for that first character to recognise a missing
// text.
std::u16string chatLocTextById(int domain, int number)
{
    const char* key = locFormatChat(domain, uint32_t(number));
    return key ? chatLocText(key) : std::u16string(u"?");
}

// ---- history -------------------------------------------------------------------------------

const std::deque<Chat::ChatLine>& chatHistory() { return g_history; }
Trel::ListView* chatHistoryView() { return g_view; }
// Only swaps the pointer: lines already in the history get no rows in the new view.
void chatSetHistoryView(Trel::ListView* view) { g_view = view; }

// Builds one row: three icon columns, each one line height wide, then the wrapped text. The row is
// first made one line high, measured, and then resized before it joins the list.
void chatListAddRow(Trel::ListView* list, const ChatIconSet* icons, uint32_t colour, const char16_t* text)
{
    if (!list)
        return;
    const float h = lineHeightOf(list);
    float right, left, top, bottom;
    list->GetInsets(&right, &left, &top, &bottom);
    // The minimum leaves the text at least one unit of width beside the icons: with h at 16 the
    // label starts at 48 and the row is at least 49 wide.
    const float width = std::max(list->Width() - left - right, 3 * h + 1);
    auto* row = new Trel::View();
    row->SetFrameDirect(0, 0, width, h);
    // -1 is an empty slot. Its column stays blank, so the text of all rows starts at the same x.
    if (icons)
        for (int i = 0; i < 3; ++i)
            if (icons->icon[i] != -1) {
                Trel::View* icon = chatMakeIconView(icons->icon[i]);
                icon->SetFrameDirect(float(i) * h, 0, h, h);
                row->AddChild(icon);
                icon->Show();
            }
    auto* label = new Trel::TextView();
    label->SetFont(list->GetFont(), 0);
    label->SetFrameDirect(3 * h, 0, width - 3 * h, h);
    // The lowest byte is the first colour component and the top byte the fourth: 0xFF0000FF gives
    // 1, 0, 0, 1.
    label->SetTextColor(float(colour & 0xFF) / 255.f, float(colour >> 8 & 0xFF) / 255.f,
                        float(colour >> 16 & 0xFF) / 255.f, float(colour >> 24) / 255.f);
    label->SetText(text ? text : u"");
    row->AddChild(label);
    // Wrapping needs the list's graphics context: lay the text out while the row hangs on the
    // list itself, then hand the row over at its final height.
    list->AddChild(row);
    label->Layout();
    list->RemoveChild(row);
    // An empty text may yield no lines but still takes a row one line high. Three lines at h 16
    // give a height of 48, with the icons at y 32.
    const int lines = std::max<int>(1, int(label->Lines().size()));
    const float rowHeight = float(lines) * h;
    row->SetFrameDirect(0, 0, width, rowHeight);
    label->SetFrameDirect(3 * h, 0, width - 3 * h, rowHeight);
    // Icons sit on the first text line (the toolkit's y grows upwards).
    for (int i = 0; i < row->CountChildren(); ++i)
        if (Trel::View* c = row->ChildAt(i); c != label)
            c->SetFrameDirect(c->X(), rowHeight - h, h, h);
    label->Show();
    list->AddRow(row, nullptr, true);
    // Follow the newest line unless the reader scrolled up.
    const float content = list->ContentHeight(), visible = list->Height();
    float sx, sy;
    list->GetScroll(&sx, &sy);
    // "Near the end" means within two heights of the new row. With content 500, visible 200 and a
    // row of 16, the list follows when sy is above 268.
    if (content > visible && sy > content - visible - 2 * rowHeight)
        list->ScrollBy(0, rowHeight);
}

// The common end of the print functions. Returns the number of units stored after the cut, or -1
// without a view.
int chatAddText(const char16_t* action, const ChatIconSet* icons, uint32_t colour, const std::u16string& textIn)
{
    if (!g_view)
        return -1;
    if (g_view->CountRows() >= CHAT_HISTORY_MAX) {
        // Scrolls back by the height of the row about to go, so that the lines on screen do not
        // jump. This must precede RemoveRow, which takes away the row whose height is needed.
        if (Trel::View* first = g_view->RowView(0))
            g_view->ScrollBy(0, -first->Height());
        g_view->RemoveRow(0);
        if (!g_history.empty())
            g_history.pop_front();
    }
    std::u16string text = textIn;
    chatCut(text, kLineMax);
    Chat::ChatLine line;
    if (icons)
        line.icons = *icons;
    line.colour = colour;
    line.text = text;
    // The action is kept only in the history line; the row is built without it.
    line.action = action ? action : u"";
    g_history.push_back(line);
    chatListAddRow(g_view, icons, colour, text.c_str());
    return int(text.size());
}

// Tests the view before formatting, so a line that has nowhere to go costs no work.
int chatAddLine(const char16_t* action, const ChatIconSet* icons, uint32_t colour, const char* format, va_list ap)
{
    if (!g_view)
        return -1;
    return chatAddText(action, icons, colour, vformatLine(format, ap, kLineMax));
}

int uiChatPrintLine(const char* format, ...)
{
    if (!g_view)
        return -1;
    char narrow[kNarrowMax];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(narrow, sizeof narrow, format ? format : "", ap);
    va_end(ap);
    if (n < 0)
        narrow[0] = 0;
    // A cut may end inside a UTF-8 character; drop its head bytes.
    size_t len = strnlen(narrow, sizeof narrow);
    // vsnprintf returns the full length wanted, so a value of 4096 or more means a cut. Going back
    // over the continuation bytes finds the head byte, which becomes the end: a tail of E3 80
    // disappears. A multi-byte last character goes even if it was complete. A negative n also gets
    // in here, as a huge size_t, but len is then 0 and nothing changes.
    if (size_t(n) >= sizeof narrow) {
        size_t k = len;
        while (k > 0 && (uint8_t(narrow[k - 1]) & 0xC0) == 0x80)
            --k;
        if (k > 0 && (uint8_t(narrow[k - 1]) & 0xC0) == 0xC0)
            narrow[k - 1] = 0;
    }
    return chatAddText(nullptr, nullptr, CHAT_WHITE, chatWide(narrow));
}

// A macro because va_start must stand in the variadic function itself. It declares `text` and
// expects a parameter called `format`.
#define CHAT_FORMAT_INTO(limit, last)                                                                                  \
    va_list ap;                                                                                                        \
    va_start(ap, last);                                                                                                \
    const std::u16string text = vformatLine(format, ap, limit);                                                        \
    va_end(ap)

// The printf entry points format once, through chatAddLine.
#define CHAT_ADD_LINE(action, icons, colour)                                                                           \
    va_list ap;                                                                                                        \
    va_start(ap, format);                                                                                              \
    const int n = chatAddLine(action, icons, colour, format, ap);                                                     \
    va_end(ap);                                                                                                        \
    return n

int chatWPrintf(const char* format, ...) { CHAT_ADD_LINE(nullptr, nullptr, CHAT_WHITE); }

int chatWPrintfColored(uint32_t colour, const char* format, ...) { CHAT_ADD_LINE(nullptr, nullptr, colour); }

int chatPrintf(const ChatIconSet* icons, uint32_t colour, const char* format, ...)
{
    CHAT_ADD_LINE(nullptr, icons, colour);
}

int chatPrintClickable(const char16_t* action, const ChatIconSet* icons, uint32_t colour, const char* format, ...)
{
    CHAT_ADD_LINE(action, icons, colour);
}

#undef CHAT_ADD_LINE

// Cuts at 254 units, unlike the 4095 of chatWPrintf. The result is 0 only for a null format; 1
// does not tell whether a view took the line.
int chatPrintLoc(const char* format, ...)
{
    if (!format)
        return 0;
    CHAT_FORMAT_INTO(kLocMax, format);
    chatAddText(nullptr, nullptr, CHAT_WHITE, text);
    return 1;
}

int chatPrintLocColored(uint32_t colour, const char* format, ...)
{
    if (!format)
        return 1;
    CHAT_FORMAT_INTO(kLocMax, format);
    chatAddText(nullptr, nullptr, colour, text);
    return 1;
}

#undef CHAT_FORMAT_INTO

int chatPrintLocKey(int domain, int number) { return chatPrintLocKeyColored(domain, number, CHAT_WHITE); }

int chatPrintLocKeyColored(int domain, int number, uint32_t colour)
{
    return chatPrintLocKeyAffixed(domain, number, colour, nullptr, nullptr);
}

// The cut comes after joining, so an overlong line loses its suffix first.
int chatPrintLocKeyAffixed(int domain, int number, uint32_t colour, const char16_t* prefix, const char16_t* suffix)
{
    std::u16string text = (prefix ? prefix : u"") + chatLocTextById(domain, number) + (suffix ? suffix : u"");
    chatCut(text, kLocMax);
    chatAddText(nullptr, nullptr, colour, text);
    return 1;
}

// The texts pass through narrow form for chatFormatChecked, and the result is converted back and
// cut to 254 units. highlight selects both the icon and the colour.
int chatPrintLocKeyFormat(int domain, int number, bool highlight, const std::vector<std::u16string>& texts)
{
    std::vector<std::string> narrow;
    for (const std::u16string& t : texts)
        narrow.push_back(chatNarrow(t));
    std::u16string text =
        chatWide(chatFormatChecked(chatNarrow(chatLocTextById(domain, number)), narrow, kLineMax * 3).c_str());
    chatCut(text, kLocMax);
    const ChatIconSet icons{{highlight ? 28 : 23, -1, -1}};
    chatAddText(nullptr, &icons, highlight ? CHAT_ORANGE : CHAT_LIGHTGREEN, text);
    return 1;
}

void locFormatArgs(std::u16string* out, const char* key, int count, const char16_t* const* texts)
{
    if (!out)
        return;
    *out = chatLocText(key);
    // Markers have a single digit, hence the limit of 9. The first null text ends the loop: with
    // "A", null, "C" only {1} is filled, and {2} and {3} stay as they are.
    for (int j = 1; j <= count && j <= 9 && texts && texts[j - 1]; ++j)
        chatReplaceMarker(*out, j, texts[j - 1]);
}

void chatPrintLocArgs(const ChatIconSet* icons, uint32_t colour, const char* key, int count, const char16_t* const* texts)
{
    if (!g_view)
        return;
    std::u16string text;
    locFormatArgs(&text, key, count, texts);
    chatAddText(nullptr, icons, colour, text);
}

// Returns the finished text, or null while a host message is still being collected. The pointer is
// into g_message and holds until a later call changes it.
const char16_t* chatBuildMessageText(int domain, int number, const char16_t* const texts[6])
{
    const char16_t* first = texts && texts[0] ? texts[0] : u"";
    // -1000 starts a message, -999 adds on a new line, -998 adds after a blank, and -997 adds
    // after a blank and finishes. Parts a, b, c, d sent as -1000, -998, -999, -997 give "a b", a
    // line break, then "c d".
    if (domain == 3 && number >= -1000 && number <= -997) {
        // Clearing waits until the next part arrives, so a message that begins without -1000 does
        // not continue the finished one.
        if (g_partsComplete) {
            g_parts.clear();
            g_partsComplete = false;
        }
        if (number == -1000) {
            g_parts = first;
        } else {
            if (!g_parts.empty())
                g_parts += number == -999 ? u'\n' : u' ';
            g_parts += first;
        }
        if (g_parts.size() > kPartsMax) {
            dbgPrintf("chat: host message over %zu characters, the rest dropped", kPartsMax);
            chatCut(g_parts, kPartsMax);
        }
        if (number != -997)
            return nullptr;
        g_partsComplete = true;
        g_message = g_parts;
        return g_message.c_str();
    }
    g_message = chatLocTextById(domain, number);
    for (int i = 1; i <= 6; ++i) {
        // Most texts hold one marker or none: a text is copied only for a place it goes to.
        const char16_t marker[] = {u'{', char16_t(u'0' + i), u'}', 0};
        // Outside domain 3 a text may also hold "%ls", and each round fills the first one left:
        // "%ls hit %ls" with Ann and Bob becomes "Ann hit Bob".
        const bool percent = domain != 3 && g_message.size() > 2 && g_message.find(u"%ls") != std::u16string::npos;
        if (!percent && g_message.find(marker) == std::u16string::npos)
            continue;
        const char16_t* t = texts ? texts[i - 1] : nullptr;
        // A null or empty text shows as "?null?", but only where the message has a place for it.
        const std::u16string with = t && *t ? std::u16string(t) : std::u16string(u"?null?");
        if (domain != 3 && g_message.size() > 2) {
            const size_t at = g_message.find(u"%ls");
            if (at != std::u16string::npos)
                g_message.replace(at, 3, with);
        }
        chatReplaceMarker(g_message, i, with);
    }
    chatCut(g_message, kLineMax);
    return g_message.c_str();
}

void chatLogHistory()
{
    dbgPrintf("chat: history of %zu lines", g_history.size());
    for (const Chat::ChatLine& l : g_history)
        dbgPrintf("chat: %s", chatNarrow(l.text).c_str());
}

// Leaves g_view and its rows as they are.
void chatResetHistoryForTest()
{
    g_history.clear();
    g_parts.clear();
    g_partsComplete = false;
}
