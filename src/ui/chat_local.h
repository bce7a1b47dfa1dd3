#pragma once
// Helpers shared by the chat files only.
#include "ui/chat.h"

#include <string>
#include <vector>

namespace Trel {
class View;
}

// UTF-8 and UTF-16 copies (the interface's converters).
std::u16string chatWide(const char* utf8);
std::string chatNarrow(const std::u16string& wide);
// Cuts at limit units, never leaving half of a surrogate pair.
void chatCut(std::u16string& text, size_t limit);
// Every "{j}" of the text before this step becomes `with`; inserted text is not scanned.
void chatReplaceMarker(std::u16string& text, int j, const std::u16string& with);
// The localised text of a key ("?key?" when missing).
std::u16string chatLocText(const char* key);
// The formatter that fills only "%s"/"%ls" (ui/chat_session.h).
std::string chatFormatChecked(const std::string& format, const std::vector<std::string>& args, size_t limit);
// A square icon view on the chat atlas showing `index` (-1 none).
Trel::View* chatMakeIconView(int index);
// The chat icon of a channel name ("channelname" of a chat icon's script element), and the
// icon a chat icon view shows (-2: not a chat icon view).
int chatChannelIcon(const char* name);
int chatIconViewIcon(const Trel::View* view);
// The game clock in ms (chatSetClock's, else the frame time).
int64_t chatClockNow();
// Test seams: empty the history and the multi-part accumulator; the registry, the slots and
// the limiter start over.
void chatResetHistoryForTest();
void chatResetCommandsForTest();
void chatResetChannelsForTest();
// The client sends through this while set (tests without a transport); null: GameClient.
using ChatSendHook = void (*)(uint32_t mask, const char* text);
void chatSetSendHook(ChatSendHook hook);
// Whether the game is online (tests set it; null: the session's flag).
void chatSetOnlineForTest(int online);
bool chatOnline();
