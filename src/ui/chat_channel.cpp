// The six channel slots, the radio operations, the flood limit and the sending of one line.
#include "ui/chat.h"
#include "ui/chat_local.h"

#include "app/gmlp.h"
#include "app/rnmain.h"
#include "core/hostinfo.h"
#include "core/pname.h"
#include "net/chat.h"
#include "net/chatrec.h"
#include "net/client.h"
#include "script/tutevent.h"
#include "script/tutorial.h"
#include "ui/ui.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by slot number, which is also the bit number in chatChannelMask. A cleared slot has an
// empty name, type 0 and both flags off.
ChatChannelSlot g_slots[CHAT_SLOTS];
ChatRateLimiter g_limiter;
// The script's "sendchatmessage" counts its lines apart from the chat window's.
ChatRateLimiter g_scriptLimiter;
ChatClock g_clock = nullptr;
ChatSendHook g_sendHook = nullptr;
// -1 asks rnmainIsOnline; 0 forces offline and a positive value forces online.
int g_online = -1;

constexpr int kMaxSamples = 25;

// Fallback names for slots whose record carries no usable name; a type without a case here, 0
// included, reads "custom".
const char16_t* typeName(int32_t type)
{
    switch (type) {
    case 1: return u"brigade";
    case 2: return u"mission";
    case 3: return u"squad";
    case 9: return u"origin";
    case 10: return u"objective";
    case 11: return u"side";
    case 12: return u"help";
    case 13: return u"ops";
    default: return u"custom";
    }
}

// Writes the same value to both limiters, so they share settings but keep separate timing. A
// missing or non-numeric setting leaves the earlier value in place.
void readSetting(const char* key, int32_t ChatRateLimiter::*field)
{
    const char* value = hostInfoFind(key);
    int v = 0;
    if (value && sscanf(value, "%d", &v) == 1)
        g_limiter.*field = g_scriptLimiter.*field = v;
}

// After the tutorial event: the flood limit, the commands, then the send on the transmitting
// slots.
void sendUnder(ChatRateLimiter& limiter, const std::u16string& text, std::string narrow)
{
    // Checked before the command lookup, so commands count toward the limit and are refused during
    // a penalty too.
    if (limiter.refuse(chatClockNow())) {
        const ChatIconSet icons{{-1, -1, 28}};
        chatPrintLocArgs(&icons, CHAT_YELLOW, "chat.ratelimited", 0, nullptr);
        return;
    }
    const bool command = chatIsCommand(text.c_str());
    if (command) {
        const int32_t result = chatRunCommand(text.c_str());
        if (result <= 0)
            return;
        // Offline, a result of 2 goes on with the text as typed.
        if (result == 2 && chatOnline())
            narrow = chatNarrow(chatLastCommand());
    }
    // Offline no host sends the line back into the window: it goes into the history here, as
    // a received line without a sender would.
    if (!command && !chatOnline()) {
        // The record points into narrow rather than owning a copy, so narrow must stay unchanged
        // until the call returns.
        ChatLine own;
        own.text = narrow.data();
        own.length = uint32_t(narrow.size());
        chatFormatPlayerLine(own);
    }
    // Read only after the command has run, so a command that changes the transmit flags affects
    // this same line.
    const uint32_t mask = chatChannelMask();
    if (g_sendHook) {
        g_sendHook(mask, narrow.c_str());
        return;
    }
    if (GameClient* client = GameClient::existing())
        client->SendChat(int(mask), narrow.c_str());
    else
        chatSendMessage(-1, int(mask), narrow.c_str());
}

} // namespace

int64_t chatClockNow() { return g_clock ? g_clock() : int64_t(gmlpFrameTime); }
void chatSetClock(ChatClock clock) { g_clock = clock; }
void chatSetSendHook(ChatSendHook hook) { g_sendHook = hook; }
void chatSetOnlineForTest(int online) { g_online = online; }
bool chatOnline() { return g_online >= 0 ? g_online != 0 : rnmainIsOnline() != 0; }

const ChatChannelSlot* chatSlots() { return g_slots; }

void chatSetChannel(const ChannelTune& r)
{
    if (r.slot >= CHAT_SLOTS)
        return;
    ChatChannelSlot& s = g_slots[r.slot];
    s.type = int32_t(r.channel);
    s.receive = r.receive != 0;
    s.transmit = r.transmit != 0;
    // The decoded name wins only when decoding succeeds and yields at least one character.
    char16_t custom[PNAME_WIDE_SIZE] = {};
    if (r.name && pnameDecodeWide(custom, r.name) && custom[0])
        s.name = custom;
    else
        s.name = typeName(s.type);
}

void chatClearChannel(uint32_t slot)
{
    if (slot < CHAT_SLOTS)
        g_slots[slot] = ChatChannelSlot{};
}

void chatSetTransmit(int slot, bool on)
{
    if (slot >= 0 && slot < CHAT_SLOTS)
        g_slots[slot].transmit = on;
}

void chatFlipTransmit(int slot)
{
    if (slot >= 0 && slot < CHAT_SLOTS)
        g_slots[slot].transmit = !g_slots[slot].transmit;
}

uint32_t chatChannelMask()
{
    // Slots 0 and 2 transmitting give 1 + 4 = 5.
    uint32_t mask = 0;
    for (int i = 0; i < CHAT_SLOTS; ++i)
        if (g_slots[i].transmit)
            mask |= 1u << i;
    return mask;
}

void uiChatSetRadio(int slot, int type)
{
    // Choosing the type a slot already has makes no request. Otherwise only the tune call goes
    // out; the slot itself is not written here.
    if (slot < 0 || slot >= CHAT_SLOTS || g_slots[slot].type == type)
        return;
    chatTuneChannel(clientCellFlags(), slot, type);
}

int uiChatGetRadio(int slot) { return slot >= 0 && slot < CHAT_SLOTS ? g_slots[slot].type : 0; }

// Keeps the latest gaps between lines, newest at samples - 1, and refuses when all of them are
// short. With samples 3, threshold 120 and penalty 600, lines at 200000, 210000, 220000 and 230000
// ms leave gaps of 10000 three times at the fourth line, which is refused, as is everything before
// 830000.
bool ChatRateLimiter::refuse(int64_t now)
{
    // Comes before the samples test, so switching the limit off does not end a running penalty.
    // Lines refused here leave last and the gaps untouched.
    if (now < refuseUntil)
        return true;
    if (samples <= 0)
        return false;
    if (samples > kMaxSamples)
        samples = kMaxSamples;
    // A last of 0 means no line has been counted yet; otherwise the oldest gap drops out to make
    // room.
    if (last == 0)
        memset(intervals, 0, sizeof intervals);
    else if (samples > 1)
        memmove(intervals, intervals + 1, sizeof intervals[0] * size_t(samples - 1));
    const int64_t gap = now - last;
    // Clamped because the gap is 64-bit and the array holds 32-bit values.
    intervals[samples - 1] = gap > INT32_MAX ? INT32_MAX : gap < INT32_MIN ? INT32_MIN : int32_t(gap);
    last = now;
    int fast = 0;
    // Zero marks an unfilled entry and is not counted as fast. The product is 64-bit since a large
    // threshold in seconds would overflow 32 bits as milliseconds.
    for (int i = 0; i < samples; ++i)
        if (intervals[i] != 0 && int64_t(intervals[i]) <= int64_t(threshold) * 1000)
            ++fast;
    if (fast == samples) {
        refuseUntil = now + int64_t(penalty) * 1000;
        return true;
    }
    return false;
}

ChatRateLimiter& chatRateLimiter() { return g_limiter; }
ChatRateLimiter& chatScriptRateLimiter() { return g_scriptLimiter; }

void chatLoadRateSettings()
{
    readSetting("chat_rate_samples", &ChatRateLimiter::samples);
    readSetting("chat_rate_threshold", &ChatRateLimiter::threshold);
    readSetting("chat_rate_penalty", &ChatRateLimiter::penalty);
}

void chatSendLine(const char16_t* textIn)
{
    const std::u16string text = textIn ? textIn : u"";
    std::string narrow = chatNarrow(text);
    // Posted before the limit is checked, so the tutorial also sees lines that are then refused.
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_CHAT, narrow.c_str());
    sendUnder(g_limiter, text, std::move(narrow));
}

void chatSendScriptLine(const char16_t* textIn)
{
    uiRunScript("game.onchatdeactivate()");
    const std::u16string text = textIn ? textIn : u"";
    if (text.empty())
        return;
    std::string narrow = chatNarrow(text);
    TutorialManager::GetInstance()->PostEvent(TUT_EVENT_CHAT, narrow.c_str());
    sendUnder(g_scriptLimiter, text, std::move(narrow));
}

void chatResetChannelsForTest()
{
    for (ChatChannelSlot& s : g_slots)
        s = ChatChannelSlot{};
    // Default limiters have samples 0, which leaves the limit off until settings are loaded.
    g_limiter = ChatRateLimiter{};
    g_scriptLimiter = ChatRateLimiter{};
    g_online = -1;
    g_sendHook = nullptr;
    g_clock = nullptr;
}
