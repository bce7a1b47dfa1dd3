#pragma once
// The chat: the history of the last 256 lines and every print entry point, the language
// filter, the received notices and player lines, the command registry, the channel slots with
// the sending of lines under the flood limit, and the chat window with its keys.
//
// Lines are UTF-16. Formats are UTF-8 printf formats the compiler checks; a text that came from
// a server, a player or a language file is only ever an argument ("%s"), never a format.
// Without a loaded chat window (no history view) every print returns -1 and keeps nothing.
// Main thread only; the working buffers make nothing here reentrant.
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct ChatLine;
struct ChannelTune;
namespace Trel {
class View;
class ListView;
class TextControl;
} // namespace Trel

// ---- history and printing ---------------------------------------------------------------

// Colour words: red in the low byte, alpha in the high byte.
constexpr uint32_t CHAT_WHITE = 0xFFFFFFFF;
constexpr uint32_t CHAT_GREEN = 0xFF00FF00;
constexpr uint32_t CHAT_YELLOW = 0xFF00FFFF;
constexpr uint32_t CHAT_RED = 0xFF0000FF;
constexpr uint32_t CHAT_CYAN = 0xFFFFFF00;
constexpr uint32_t CHAT_ORANGE = 0xFF007FFF;
constexpr uint32_t CHAT_LIGHTGREEN = 0xFF40C060;
constexpr uint32_t CHAT_BLUE = 0xFFDC7C1E;

constexpr int CHAT_HISTORY_MAX = 256;

// Three icons of the atlas "ui/uidata/chat/commicons3", left to right; -1 none.
struct ChatIconSet {
    int32_t icon[3] = {-1, -1, -1};
};

namespace Chat {
// One history entry. (The received record of the same name in net/chatrec.h is another type.)
struct ChatLine {
    ChatIconSet icons;
    uint32_t colour = CHAT_WHITE;
    std::u16string text;
    std::u16string action; // empty: not clickable; else sent as typed when its row is selected
};
} // namespace Chat

const std::deque<Chat::ChatLine>& chatHistory();
// The list the lines are printed into (the chat element's ChatListView), or null.
Trel::ListView* chatHistoryView();
void chatSetHistoryView(Trel::ListView* view);
// Appends one row for a line to the list (also the window's rebuild). Null list: nothing.
void chatListAddRow(Trel::ListView* list, const ChatIconSet* icons, uint32_t colour, const char16_t* text);

// Formats (at most 4095 UTF-16 units, never splitting a pair) and appends one line. The
// character count, or -1 without a history view. Null action or icons: none.
int chatAddLine(const char16_t* action, const ChatIconSet* icons, uint32_t colour, const char* format, va_list ap)
    __attribute__((format(printf, 4, 0)));
// Appends a finished text unchanged (never a format). The count or -1.
int chatAddText(const char16_t* action, const ChatIconSet* icons, uint32_t colour, const std::u16string& text);
// The narrow line (4096 bytes at most) in white.
int uiChatPrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
int chatWPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int chatWPrintfColored(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
int chatPrintf(const ChatIconSet* icons, uint32_t colour, const char* format, ...) __attribute__((format(printf, 3, 4)));
int chatPrintClickable(const char16_t* action, const ChatIconSet* icons, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Formatted into 254 units, in white: 0 for a null format, else 1.
int chatPrintLoc(const char* format, ...) __attribute__((format(printf, 1, 2)));
int chatPrintLocColored(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The localised text of "loc.<domain>.<number>" (0 ui, 1 iac, 2 function, 3 host, 4 mspawn,
// 5 english). Each returns 1.
int chatPrintLocKey(int domain, int number);
int chatPrintLocKeyColored(int domain, int number, uint32_t colour);
int chatPrintLocKeyAffixed(int domain, int number, uint32_t colour, const char16_t* prefix, const char16_t* suffix);
// The localised text filled with the texts through the checked substituter ("%s"/"%ls" take
// the texts in order; any other "%" stays). Highlighted: icons (28,-,-), orange; else (23,-,-),
// light green. 1.
int chatPrintLocKeyFormat(int domain, int number, bool highlight, const std::vector<std::u16string>& texts);
// The key's localised text with "{1}".."{count}" replaced, stopping at the first null text;
// a replacement is never scanned again.
void locFormatArgs(std::u16string* out, const char* key, int count, const char16_t* const* texts);
void chatPrintLocArgs(const ChatIconSet* icons, uint32_t colour, const char* key, int count, const char16_t* const* texts);
// The message text of (domain, number) with six texts, or null while a host multi-part message
// (-1000 to -997) is being collected (at most 4095 units; the rest is logged and dropped).
// Valid until the next call.
const char16_t* chatBuildMessageText(int domain, int number, const char16_t* const texts[6]);
// "loc." + domain name + "." + number, localised ("?..." when missing).
std::u16string chatLocTextById(int domain, int number);

// ---- language filter --------------------------------------------------------------------

// Empties the rules and loads "languages/<language>/badwords.xml". True, also when the file is
// missing (no rules: every text passes).
bool chatLoadBadWords();
// Loads the rules of one file (tests, fuzzing); the number of rules kept.
int chatLoadBadWordsFile(const char* path);
// Rules from texts (tests and the benchmark): invalid ones are left out. The count kept.
int chatSetBadWordRules(const std::vector<std::u16string>& rules);
// Every case-insensitive literal occurrence of each text the rule's first match (and its
// groups) took is masked with "#", one per character. The input when no rules are loaded or
// "app.languagefilter" is off. Each search is linear in the text; none recurses.
std::u16string chatFilterText(const std::u16string& text);
// The bare first-match search of every rule over a text: how many matched (the benchmark's
// other side).
int chatFilterSearchOnly(const std::u16string& text);

// ---- received lines and notices ---------------------------------------------------------

// A notice of (domain, kind, number) with six texts (null entries absent).
void chatFormatMessage(int domain, int kind, int number, const char16_t* const texts[6]);
// The capture notice: type LE 32 | object 8 bytes | second object 8 bytes | place name to the
// end, at most 68 bytes (NUL-ended or cut at the record's end).
constexpr int CHAT_CAPTURE_BYTES = 88;
void chatFormatCapture(const uint8_t* notice, bool quiet);
void chatFormatPlayerLine(const ChatLine& line);
// The text with "[Click To Join Mission]" replaced by "loc.ui.click.join" and a blank; false
// for any other pattern or a text without it. Cut at capacity - 1 units.
bool chatReplaceJoinLink(std::u16string* out, size_t capacity, const std::u16string& text, const char16_t* pattern);
const std::u16string& chatLastPartner();
void chatSetLastPartner(const std::u16string& name);
// The alert time (game seconds) from which the next kind-3 sound may play.
void chatResetAlert();
// The ids of the server-tracked objects the clone command made, kept by the chat module.
void chatRecordObjectId(uint32_t id);
bool chatHasRecordedObjectId(uint32_t id);
void chatForgetRecordedObjects();

// ---- commands ---------------------------------------------------------------------------

using ChatCommandNarrow = int32_t (*)(const char* text);
using ChatCommandWide = int32_t (*)(const char16_t* text);
void chatRegisterCommands();
void chatRegisterCommand(const char16_t* name, ChatCommandNarrow handler);
void chatRegisterCommandW(const char16_t* name, ChatCommandWide handler);
void chatLoadCommandHelp();
// A one-word confirmed form of a command (".leaveconfirm"): dispatched like a command, but not a
// registry entry, so help and completion don't list it.
void chatRegisterConfirmedForm(const char16_t* name, ChatCommandNarrow handler);
// The registered names in registry order (tests).
std::vector<std::u16string> chatCommandNames();
bool chatIsCommand(const char16_t* text);
bool chatIsCommandText(const char* text);
// <= 0 done, nothing sent; 1 send the line as typed; 2 send chatLastCommand instead.
int32_t chatRunCommand(const char16_t* text);
int32_t chatRunCommandText(const char* text);
const char16_t* chatLastCommand();
// Word 0 is the command word; the count is the number of words less one.
struct ChatArgs {
    std::vector<std::string> words;
    int count = 0;
};
void chatSplitArgs(ChatArgs* out, const char* text, int max, bool joinRest);
std::u16string chatCompleteCommand(const std::u16string& text, bool cycle);
// The report tag of a problem report for four build numbers (base64 of 21 bytes).
std::string chatReportTag(const uint16_t builds[4]);
// The build numbers the tag carries (tests set them; else the program's version record).
void chatSetBuildNumbers(const uint16_t builds[4]);

// ---- channels, sending and the flood limit ----------------------------------------------

struct ChatChannelSlot {
    std::u16string name;
    bool transmit = false;
    bool receive = false;
    int32_t type = 0;
};
constexpr int CHAT_SLOTS = 6;
const ChatChannelSlot* chatSlots();
void chatSetChannel(const ChannelTune& record);
void chatClearChannel(uint32_t slot);
void chatSetTransmit(int slot, bool on);
void chatFlipTransmit(int slot);
// Bits 0-5: the transmitting slots (the client adds 0x40 for the say flag).
uint32_t chatChannelMask();
void uiChatSetRadio(int slot, int type);
int uiChatGetRadio(int slot);

// The flood limit: N samples (0 off, above 25 used as 25 and stored back), threshold and
// penalty in seconds; times are game-clock milliseconds.
struct ChatRateLimiter {
    int32_t samples = 0;
    int32_t threshold = 120;
    int32_t penalty = 600;
    int64_t last = 0;
    int64_t refuseUntil = 0;
    int32_t intervals[25] = {};
    // True when the line at `now` is refused.
    bool refuse(int64_t now);
};
// The chat window's limiter and the script's own (both take the server's settings).
ChatRateLimiter& chatRateLimiter();
ChatRateLimiter& chatScriptRateLimiter();
// "chat_rate_samples", "chat_rate_threshold", "chat_rate_penalty" of the server settings.
void chatLoadRateSettings();
// Sends one typed or clicked line: the limit, the commands, then GameClient::SendChat.
void chatSendLine(const char16_t* text);
// The script's "sendchatmessage": runs "game.onchatdeactivate()" first; an empty text ends
// there; else the steps of chatSendLine under the script's own limiter.
void chatSendScriptLine(const char16_t* text);
// The game clock the limiter reads, in ms (tests may set their own).
using ChatClock = int64_t (*)();
void chatSetClock(ChatClock clock);

// ---- window -----------------------------------------------------------------------------

// Registers the elements "chat", "chaticon" and "chatinput".
void chatRegisterElements();
void chatShow();
void chatHide(bool close);
Trel::View* chatGetView();
// The script's "reloadchat": closes and opens the window again, hidden when it was hidden.
void chatReload();
void chatFreeIcons();
void chatToggleHeight(int value);
// Game key codes: 1 Escape, 2..7 F1..F6, 71 Enter, 91 keypad Enter. True when used up.
bool chatHandleKey(int key);
void chatStartPrivateMessage(const char16_t* name);
// The window's children (tests).
Trel::TextControl* chatMessageField();
// Logs every history line (shutdown).
void chatLogHistory();
