// The chat window: its element kinds, show and hide, the chat keys and the typing field.
#include "ui/chat.h"
#include "ui/chat_local.h"

#include "core/dbg.h"
#include "hud/reticle.h"
#include "net/vy7client.h"
#include "trel/builder.h"
#include "trel/control.h"
#include "trel/dom.h"
#include "trel/graphics.h"
#include "trel/listview.h"
#include "trel/message.h"
#include "trel/textcontrol.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "ui/uihud.h"

#include <cstring>
#include <strings.h>
#include <memory>

namespace {

// These three pointers do not own their views. They are set in chatShow and cleared together when
// the window closes; null means not loaded or not found.
Trel::View* g_window = nullptr;
Trel::View* g_messageField = nullptr;
Trel::View* g_say = nullptr;
// Typing history carried over from a closed window to the next one; null when there is nothing to
// restore.
std::unique_ptr<std::vector<std::u16string>> g_savedInput;

// F1 to F6 must stay consecutive, because chatHandleKey derives the slot from the distance to
// KEY_F1.
constexpr int KEY_ESCAPE = 1, KEY_F1 = 2, KEY_F6 = 7, KEY_ENTER = 71, KEY_PAD_ENTER = 91;
// Counted in UTF-16 units and including the command word itself.
constexpr size_t kReportKeep = 216;

// Loads the icon set on first use and keeps it in the shared interface state. Icon views receive
// the address of that pointer, not its value, so a set that is freed and loaded again reaches
// views that already exist.
PersIconSet* icons()
{
    UiState& ui = uiState();
    if (!ui.chatIcons)
        ui.chatIcons = persReticleLoad("ui/uidata/chat/commicons3");
    return ui.chatIcons;
}

bool startsWith(const std::u16string& text, const char16_t* start)
{
    return text.compare(0, std::char_traits<char16_t>::length(start), start) == 0;
}

// The list of received lines. A row's index is used directly as an index into chatHistory(), so
// rows and history must keep the same order.
class ChatListView : public Trel::ListView {
public:
    ~ChatListView() override
    {
        // Another list may have been registered since, and that registration must survive the
        // destruction of this one.
        if (chatHistoryView() == this)
            chatSetHistoryView(nullptr);
    }
    void HandleMessage(Trel::Message* message, void* data) override
    {
        if (message && message->what == Trel::TypeCode("SLCT")) {
            const int index = SelectedIndex();
            const auto& history = chatHistory();
            if (index >= 0 && index < int(history.size())) {
                // Sending works on a copy of the action, so the text stays valid even if sending
                // changes the history.
                if (!history[size_t(index)].action.empty())
                    chatSendLine(std::u16string(history[size_t(index)].action).c_str());
                // A selection that maps to a history entry ends here, with or without an action;
                // the base class handles the others.
                return;
            }
        }
        Trel::ListView::HandleMessage(message, data);
    }
};

// The typing field. It rewrites its own text after a key press to expand the reply command and to
// bound the length of reports.
class ChatInput : public Trel::TextControl {
public:
    ChatInput() { SetCompletionCallback(chatCompleteCommand); }
    ~ChatInput() override
    {
        if (g_messageField == this)
            g_messageField = nullptr;
    }
    bool KeyDown(int32_t key, int32_t character) override
    {
        // The base class goes first, so that GetText below already includes the character just
        // typed.
        Trel::TextControl::KeyDown(key, character);
        const std::u16string text = GetText(false);
        // The space after ".r" triggers the expansion: with a last partner Ann, ".r " becomes ".r
        // Ann ". The result no longer equals the trigger, so the next key leaves it alone.
        // Deleting back to ".r " would expand it again at once, hence Backspace empties the field.
        if (text == u".r " || text == u"/r ") {
            if (key == Trel::KEY_BACKSPACE)
                SetText(u"");
            else
                SetText((text + chatLastPartner() + u" ").c_str());
        } else if ((startsWith(text, u".bug ") || startsWith(text, u"/bug ") || startsWith(text, u".report ") ||
                    startsWith(text, u"/report ")) &&
                   text.size() > kReportKeep) {
            std::u16string kept = text;
            chatCut(kept, kReportKeep);
            SetText(kept.c_str());
        }
        // Reports the key as handled whatever the base class returned.
        return true;
    }
};

// The script element of a chat icon: "channelname" picks the icon of a channel by its name.
class jsChatIcon : public Trel::DOM::ElementDOM {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kOwnProperties[];
    // Ties the entry in kOwnProperties to the accessors below; other ids go on to ElementDOM.
    static constexpr int8_t kChannelName = 100;

    jsChatIcon(DrawIconView* view, Trel::DOM::ElementDOM* document) : ElementDOM(view, document, &kClass), icon_(view)
    {
        DefineProperties(kOwnProperties);
    }
    ~jsChatIcon() override = default;

    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        if (id != kChannelName)
            return ElementDOM::GetProperty(cx, id, vp);
        // The channel name is not stored, so a script that reads the property gets null.
        vp.setNull();
        return true;
    }
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        if (id != kChannelName)
            return ElementDOM::SetProperty(cx, id, vp);
        // The view may have gone before its element.
        if (GetView() == icon_)
            icon_->SetIcon(chatChannelIcon(vp.isString() ? chatNarrow(Trel::js::ToWideString(vp)).c_str() : ""));
        return true;
    }

private:
    // Not owned. It is compared with GetView() before use, because the element can outlive the
    // view.
    DrawIconView* icon_;
};

const JSClass jsChatIcon::kClass = Trel::js::MakeClass("chaticon", Trel::DOM::ElementDOM::kValueSlots);
const Trel::js::PropertySpec jsChatIcon::kOwnProperties[] = {
    {"channelname", jsChatIcon::kChannelName, Trel::js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

Trel::Referenced* makeChatIconElement(const char*, Trel::View* view, Trel::Referenced* document)
{
    // Yields no element for a view of another kind, since jsChatIcon needs SetIcon.
    auto* icon = dynamic_cast<DrawIconView*>(view);
    if (!icon)
        return nullptr;
    return new jsChatIcon(icon, dynamic_cast<Trel::DOM::ElementDOM*>(document));
}

Trel::View* makeChat(_xmlNode* e, Trel::View* parent)
{
    icons();
    auto* list = new ChatListView();
    Trel::ApplyElementAttributes(list, e, parent);
    // Registers the list while the page is still being built, which lets chatShow find it through
    // chatHistoryView() right after loading.
    chatSetHistoryView(list);
    return list;
}

Trel::View* makeChatIcon(_xmlNode* e, Trel::View* parent)
{
    icons();
    auto* icon = new DrawIconView(&uiState().chatIcons, -1);
    Trel::ApplyElementAttributes(icon, e, parent);
    // Its script element is a jsChatIcon whether the page names the kind or its class.
    const char* cls = nullptr;
    // A non-zero result means the property is absent. The class is added only then, so one given
    // by the page is kept.
    if (icon->Properties()->FindString("dom/class", &cls) != 0)
        icon->Properties()->addString("dom/class", "chaticon");
    return icon;
}

Trel::View* makeChatInput(_xmlNode* e, Trel::View* parent)
{
    auto* input = new ChatInput();
    Trel::ApplyElementAttributes(input, e, parent);
    Trel::ApplyTextControlAttributes(input, e);
    return input;
}

// Null when the window is not loaded or "chatmsg" is not a text control, so callers test the
// result.
Trel::TextControl* field() { return dynamic_cast<Trel::TextControl*>(g_messageField); }

// Triggers the "chatsay" control from code; does nothing if the view is missing or is not a
// control.
void fireSay()
{
    if (auto* control = dynamic_cast<Trel::Control*>(g_say))
        control->Invoke();
}

void setSayFlag(bool on)
{
    // Uses the client if there is one and does not create it just to set a flag.
    if (GameClient* client = GameClient::existing())
        client->SetChatFlagMode(on);
}

} // namespace

Trel::View* chatMakeIconView(int index)
{
    icons();
    return new DrawIconView(&uiState().chatIcons, index);
}

void chatRegisterElements()
{
    Trel::RegisterElement("chat", makeChat);
    Trel::RegisterElement("chaticon", makeChatIcon);
    Trel::RegisterElement("chatinput", makeChatInput);
    Trel::RegisterScriptClass("chaticon", makeChatIconElement);
}

// Names match without regard to case, so "squad" gives 12. A null or empty name gives 48, and an
// unknown name gives 14.
int chatChannelIcon(const char* name)
{
    static const struct {
        const char* name;
        int icon;
    } kChannels[] = {{"Brigade", 18}, {"Mission", 11}, {"Origin", 13}, {"Objective", 20}, {"Squad", 12},
                     {"Side", 9},     {"Help", 19},    {"Say", 22},    {"Ops", 10}};
    if (!name || !*name)
        return 48;
    for (const auto& c : kChannels)
        if (strcasecmp(name, c.name) == 0)
            return c.icon;
    return 14;
}

int chatIconViewIcon(const Trel::View* view)
{
    const auto* icon = dynamic_cast<const DrawIconView*>(view);
    // -2 marks a view that is not an icon view, distinct from the -1 that makeChatIcon starts its
    // icons with.
    return icon ? icon->Icon() : -2;
}

// Loads the window on first use and otherwise just makes it visible. If loading fails, g_window
// stays null and the next call tries again.
void chatShow()
{
    if (!g_window) {
        g_window = uiLoadView("chat", true, false);
        if (!g_window)
            return;
        g_say = g_window->FindView("chatsay");
        g_messageField = g_window->FindView("chatmsg");
        if (Trel::ListView* list = chatHistoryView()) {
            // A new list knows nothing of lines received earlier, so its rows are rebuilt in
            // history order, as the row selection relies on.
            list->ClearRows();
            for (const Chat::ChatLine& l : chatHistory())
                chatListAddRow(list, &l.icons, l.colour, l.text.c_str());
        }
    }
    if (g_savedInput) {
        if (Trel::TextControl* f = field())
            f->SetHistory(g_savedInput.get(), true);
        // Dropped after one attempt, even when the new window has no typing field.
        g_savedInput.reset();
    }
    if (!g_window->IsVisible())
        g_window->Show();
}

// Without close the window is merely hidden and keeps its state; with close it is destroyed after
// the typing history has been saved.
void chatHide(bool close)
{
    if (!g_window)
        return;
    g_window->Hide();
    if (!close)
        return;
    if (Trel::TextControl* f = field()) {
        g_savedInput = std::make_unique<std::vector<std::u16string>>();
        f->GetHistory(g_savedInput.get(), true);
        f->SetText(u"");
        f->SetCaret(0);
    }
    // The globals and the history view are cleared before Close, so code that runs during closing
    // finds no window instead of one half torn down.
    Trel::View* window = g_window;
    g_window = g_messageField = g_say = nullptr;
    chatSetHistoryView(nullptr);
    window->Close();
}

Trel::View* chatGetView() { return g_window; }

void chatReload()
{
    // No window counts as hidden, so a reload then leaves one loaded but not visible.
    const bool hidden = !g_window || !g_window->IsVisible();
    chatHide(true);
    chatShow();
    if (hidden)
        chatHide(false);
}

void chatFreeIcons()
{
    UiState& ui = uiState();
    if (ui.chatIcons)
        persReticleFree(ui.chatIcons);
    // Null makes icons() load the set again on its next call.
    ui.chatIcons = nullptr;
}

void chatToggleHeight(int value)
{
    if (g_window && value == 0)
        uiRunScript(g_window, "toggleChatHeight()");
}

Trel::TextControl* chatMessageField() { return field(); }

// Returns true if the key is used up. F1 to F6 are, once the window is visible; Enter and Escape
// act but return false, so the caller can go on handling them.
bool chatHandleKey(int key)
{
    const bool fkey = key >= KEY_F1 && key <= KEY_F6;
    const bool enter = key == KEY_ENTER || key == KEY_PAD_ENTER;
    // In the game these keys bring up the chat; elsewhere they work only if it is already visible.
    if ((fkey || enter) && uiInGame())
        chatShow();
    if (!g_window || !g_window->IsVisible())
        return false;
    if (fkey || enter) {
        // With a view already focused, typing is under way and the say control is left alone.
        // Otherwise the client's flag is set for Enter, or cleared for a function key, before the
        // control fires.
        if (!uiHasFocusView()) {
            setSayFlag(enter);
            if (!g_window->IsVisible())
                chatShow();
            fireSay();
        }
        if (fkey) {
            // F3 has code 4, so 4 - 2 flips slot 2.
            chatFlipTransmit(key - KEY_F1);
            return true;
        }
        return false;
    }
    // Escape is acted on only while the typing field has the focus, so it keeps its usual meaning
    // in other views.
    if (key == KEY_ESCAPE && g_messageField && uiFocusedView() == g_messageField) {
        for (int i = 0; i < CHAT_SLOTS; ++i)
            chatSetTransmit(i, false);
        if (Trel::TextControl* f = field())
            f->SetText(u"");
        chatShow();
        fireSay();
        uiRunScript("game.onchatdeactivate()");
    }
    return false;
}

void chatStartPrivateMessage(const char16_t* name)
{
    if (!g_messageField)
        return;
    // Enter runs first to show the chat and fire the say control; the text is set afterwards, so
    // it is what remains in the field. For Ann that is ".m Ann " with the message still to type.
    chatHandleKey(KEY_ENTER);
    if (Trel::TextControl* f = field())
        f->SetText((u".m " + std::u16string(name ? name : u"") + u" ").c_str());
}
