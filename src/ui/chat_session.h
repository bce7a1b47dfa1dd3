#pragma once
// The chat as the game-server client's receivers use it, in UTF-8: each entry point prints
// through the chat (ui/chat.h) and also records one line in the client's journal
// (net/netjournal.h), which the receivers' tests read. Main thread only.
#include "ui/chat.h"

#include <cstdint>
#include <string>
#include <vector>

struct ChatLine;
struct ChannelTune;

// A plain line in white: "chatWPrintf <text>".
void chatPrintText(const std::string& text);
// A line in a colour: "chatWPrintfColored 0x<colour> <text>".
void chatWPrintfColored(uint32_t colour, const std::string& text);
// A line with three icons and a colour: "chatPrintf a b c 0x<colour> <text>".
void chatPrintf(int a, int b, int c, uint32_t colour, const std::string& text);
// A rank line of the who list (uiChatPrintLine): "uiChatPrintLine <head>: <body>".
void chatPrintWhoLine(const std::string& head, const std::string& body);
// The localised text of key with {1}..{n} replaced by texts, with the icons (a, b, none) and
// the colour: "chatPrintLocArgs a b colour <text>".
void chatPrintLocArgs(int a, int b, int32_t colour, const char* key, const std::vector<std::string>& texts);
// The notice (group, number) of a kind: "chatFormatMessage kind <text>", its markers filled
// from up to six texts.
void chatFormatMessage(int group, int kind, int number, const std::vector<std::string>& texts = {});
// A received chat line (chatFormatPlayerLine): "chatFormatPrivate kind sender <text>".
void chatFormatPrivate(const ChatLine& line);
// The 88 raw bytes of a capture notice (chatFormatCapture, quiet when flag is set):
// "chatFormatCapture <first byte> <flag>".
void chatFormatCapture(const uint8_t* notice, int flag);

// Radio slots 0 to 5 as the receivers see them: channel, flags (bit 0 receive, bit 1
// transmit), name; the chat's own table is chatSlots.
struct ChatRadioSlot {
    uint32_t channel = 0;
    uint32_t flags = 0;
    uint64_t name = 0;
};
constexpr int CHAT_RADIO_SLOTS = 6;
// Sets a slot from a tune record (chatSetChannel); slots above 5 are ignored.
void chatApplyChannelTune(const ChannelTune& tune);
// Clears a slot (channel and flags 0, no name); slots above 5 are ignored.
void chatClearRadioSlot(uint32_t slot);
const ChatRadioSlot* chatRadioSlots();

// Localised text of a key, UTF-8: a text set with uiLocSetStandIn, else the interface
// table's, else the key itself.
std::string chatLocString(const char* key);
// "loc.<group name>.<number>" localised (group 0 "ui", 3 "host").
std::string chatLocStringById(int group, int number);
void uiLocSetStandIn(const char* key, const char* text);
void uiLocClearStandIns();
// The localised text of key with {1}..{n} replaced.
std::string locFormatArgs(const char* key, const std::vector<std::string>& texts);

// The interface script: "uiCallScriptFunction name(args)", "uiGameEventCall code text",
// "uiShowMessageBox n", "uiRunScript <text>", "uiRunScript <view> <text>"; the script object
// client's evaluations are ui/jsclient.h's.
void uiCallScriptFunction(const char* name, const std::vector<std::string>& args);
// Game event with one text (ui/uigame.h), also as the journal line "uiGameEventCall code text".
void uiGameEventCall(int code, const std::string& text);
// Game event with texts ("uiGameEventValues code a|b|..." in the journal).
void uiGameEventValues(int code, const std::vector<std::u16string>& values);
// The message box view with message `number` ("uiShowMessageBox messagebox.msg.n"); false when
// the view does not load.
bool uiShowMessageBox(int number);
void uiRunScriptText(const char* text);
// Whether a named view exists (the real lookup, or one that tests declare present).
bool chatViewExists(const char* name);
void chatSetViewStandIn(const char* name, bool present);
// Runs script text in a named view.
void chatRunViewScript(const char* view, const char* text);
// Closes a child view of the root viewport by name when it exists.
void uiCloseRootChild(const char* name);

// Fills "%s" and "%ls" of format with args in order (missing ones empty); every other "%"
// stays as it is, so a localised text can never act as a printf format. At most `limit`
// bytes, never cutting a UTF-8 character.
std::string chatFormatChecked(const std::string& format, const std::vector<std::string>& args, size_t limit = 400);
// The text as the inside of a script string literal: backslash, both quotes and control
// characters escaped.
std::string chatScriptQuote(const std::string& text);
