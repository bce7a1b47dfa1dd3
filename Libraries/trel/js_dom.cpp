// Script elements of views: the "element" script class, and the passes that give a freshly
// built tree its elements and run its scripts.
#include "trel/dom.h"

#include "trel/builder.h"
#include "trel/control.h"
#include "trel/drawer.h"
#include "trel/listview.h"
#include "trel/menu.h"
#include "trel/periodical.h"
#include "trel/textcontrol.h"
#include "trel/textview.h"
#include "trel/viewport.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace Trel {

namespace DOM {

namespace {

// Holds the address of each element between its constructor and its destructor, for IsLive to
// search.
std::set<const ElementDOM*>& liveElements()
{
    // Allocated once and not freed: elements can still be destroyed by the engine's exit hook,
    // after static destructors have run, and ~ElementDOM erases itself from this set.
    static auto* live = new std::set<const ElementDOM*>;
    return *live;
}

// Ids that tie the rows of kProperties to the cases of GetProperty and SetProperty. A new property
// needs an id here, a row in the table and a case in the switches; an id without a case reads as
// undefined and ignores writes.
enum Prop : int8_t {
    P_WINDOW = 0, P_CHECKED = 1, P_ENABLED = 2, P_VALUE = 3, P_LEFT = 4, P_RIGHT = 5, P_BOTTOM = 6, P_TOP = 7,
    P_WIDTH = 8, P_HEIGHT = 9, P_X = 10, P_Y = 11, P_SRC = 12, P_DOCUMENT = 13, P_SELECTEDITEM = 14, P_LABEL = 15,
    P_NAME = 16, P_SELECTEDDATA = 17, P_VISIBLE = 18, P_ID = 19, P_TEXT = 20, P_FOCUSED = 21, P_SELECTEDROW = 22,
    P_PARENT = 23, P_LENGTH = 24, P_SCREENX = 25, P_SCREENY = 26, P_SELECTEDINDEX = 27, P_SCROLLX = 28,
    P_SCROLLY = 29, P_ACCEPTSFOCUS = 30, P_MAXWIDTH = 31, P_MAXHEIGHT = 32, P_SHADOWX = 33, P_SHADOWY = 34,
    P_ACCEPTSMOUSE = 35, P_MODAL = 36, P_TABX = 37, P_TABY = 38, P_TABW = 39, P_TABH = 40, P_STRINGLENGTH = 41,
    P_WINDOWX = 42, P_WINDOWY = 43, P_PARENTWIN = 44, P_NX = 45, P_NY = 46, P_NWIDTH = 47, P_NHEIGHT = 48,
};

// RW properties reach SetProperty when a script assigns to them, which does not mean that a write
// has an effect: parent, name and nx, among others, are accepted and dropped there.
constexpr uint8_t RW = js::PROP_PERMANENT;
constexpr uint8_t RO = js::PROP_PERMANENT | js::PROP_READONLY;

// Values the element holds itself live in slots of its script object, so compiled scripts load
// them without a call: the document (also the window) and the source text last written.
constexpr uint32_t DOCUMENT_SLOT = js::FIRST_VALUE_SLOT;
// The constructor fills the document slot; this one gets its value on the first successful write
// to src.
constexpr uint32_t SRC_SLOT = js::FIRST_VALUE_SLOT + 1;
constexpr uint8_t RO_SLOT = RO | js::PROP_SLOT;
constexpr uint8_t RW_SLOT = RW | js::PROP_SLOT;

// The engine's narrow form of a string: the low byte of each unit.
std::string narrowArg(JS::HandleValue v)
{
    // Cuts each unit to eight bits, so text beyond Latin-1 changes: U+0141 becomes byte 0x41, the
    // letter A. Callers that must keep such text use utf8Arg or wideArg.
    std::string out;
    // The pointer leads into the one conversion buffer that the bridge shares, so nothing in this
    // loop may convert another value.
    for (const char16_t* w = js::ToWideString(v); *w; ++w)
        out += char(*w & 0xFF);
    return out;
}

// Copies the text out of the shared conversion buffer, because the next ToWideString call
// overwrites it. Keep results of two conversions in strings like this, not as two pointers.
std::u16string wideArg(JS::HandleValue v) { return js::ToWideString(v); }
std::string utf8Arg(JS::HandleValue v) { return ToUtf8(js::ToWideString(v)); }

// Gives the script value of the view's element, or null when there is no view or it has no
// element, so callers can pass a lookup result straight in.
JS::Value elementValue(const View* view)
{
    ElementDOM* e = view ? ElementOf(view) : nullptr;
    return e ? e->ScriptValue() : JS::NullValue();
}

// Adds up the X of the view and of its ancestors: a view at 10 inside a panel at 30 inside a
// window at 100 gives 140. A null view gives 0, which the screenx setter relies on for a view
// without a parent.
float screenX(const View* v)
{
    float x = 0;
    for (; v; v = v->Parent())
        x += v->X();
    return x;
}

// The vertical twin of screenX, with the same result of 0 for a null view.
float screenY(const View* v)
{
    float y = 0;
    for (; v; v = v->Parent())
        y += v->Y();
    return y;
}

View* windowOf(View* v) { return v ? v->FindWindow() : nullptr; }

// Null when the view has no drawer or one of another kind; callers must test it before reading
// style values.
CSSViewDrawer* styleDrawer(View* v) { return dynamic_cast<CSSViewDrawer*>(v->Drawer()); }

// The record belongs to the parent TabView, so this finds something just for a view that is itself
// a page. For others it is null, and the tabx to tabh reads turn that into 0.
const TabRecord* tabOf(View* v)
{
    auto* tabs = dynamic_cast<TabView*>(v->Parent());
    return tabs ? tabs->TabOfPage(v) : nullptr;
}

// Builds markup text registered as an in-memory file; the file is gone again on return.
View* buildMarkup(const char* name, const std::string& markup, View* parent)
{
    // The name is taken for the length of the load and dropped before the caller's markup string,
    // often a temporary, goes away. A failed load takes the same path, so the name does not stay
    // registered.
    RegisterMemoryFile(name, markup.data(), int64_t(markup.size()));
    View* view = ViewBuilder::LoadFile(name, &MemoryFiles, parent);
    UnregisterMemoryFile(name);
    return view;
}

// Without a graphics context there is no font to measure and the height is 0; rows built at that
// point get no height.
float lineHeightOf(View* v)
{
    GraphicsContext* gc = v->GetGraphicsContext();
    return gc ? gc->LineHeight(v->GetFont()) : 0;
}

// Makes a caption one text line high, measured with the list's font, and copies the list's text
// colour into it. The colour is a copy: changing the list's colour later does not reach captions
// made here.
Caption* rowCaption(ListView* list, const char16_t* text, float width)
{
    auto* caption = new Caption();
    caption->SetValue(Value::fromWString(text));
    caption->ResizeTo(width, lineHeightOf(list));
    float r, g, b, a;
    list->GetTextColor(&r, &g, &b, &a);
    caption->SetTextColor(r, g, b, a);
    return caption;
}

// Turns an axis name, in upper or lower case, into the code that ScaleValue and NormValue take: 1
// width, 2 height, 3 x, 4 y. GetProperty passes the same codes as plain numbers for nx to nheight,
// so the two places must agree.
int axisOf(const std::string& name)
{
    std::string n;
    // The cast matters: tolower has undefined behaviour for a negative char, which bytes above
    // 0x7F are where char is signed.
    for (char c : name)
        n += char(tolower(static_cast<unsigned char>(c)));
    if (n == "width" || n == "w")
        return 1;
    if (n == "height" || n == "h")
        return 2;
    if (n == "x")
        return 3;
    if (n == "y")
        return 4;
    return 0;
}

// The events el_addevent accepts, written with the prefix and in lower case because it compares
// them with a lowercased name. A name absent here is not stored on the view.
const char* const kEventNames[] = {
    "dom/onclick",     "dom/onload",       "dom/onunload",     "dom/ondrag",      "dom/onshow",
    "dom/onhide",      "dom/onupdate",     "dom/onenter",      "dom/onmouseenter", "dom/onmouseexit",
    "dom/onmouseover", "dom/onselect",     "dom/ondblclick",   "dom/ondblselect", "dom/onmousedown",
    "dom/onmouseup",   "dom/onrightclick", "dom/ontab",
};

// Declares args, self and view in the calling function and leaves it with false when the element
// has lost its view or too few arguments came. Setting the result to undefined is needed: the
// result shares its place with the callee, so a method that set nothing would otherwise answer
// with its own function. It comes last, after this has been read.
#define ELEMENT_PROLOGUE(minArgs)                                                                              \
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);                                                          \
    ElementDOM* self = js::ThisElement(args);                                                                  \
    View* view = self ? self->GetView() : nullptr;                                                             \
    if (!view || int(args.length()) < (minArgs))                                                                 \
        return false;                                                                                          \
    args.rval().setUndefined();

// A script may close the very view it belongs to this way, which is why RunElementScripts looks at
// GetView after each script it runs.
bool el_close(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(0)
    view->Close();
    return true;
}

// A null name, a name that is not found and a view without an element give the same answer,
// undefined, and the call still succeeds.
bool el_findview(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    if (args[0].isNull())
        return true;
    View* found = view->FindView(narrowArg(args[0]).c_str());
    if (ElementDOM* e = found ? ElementOf(found) : nullptr)
        args.rval().set(e->ScriptValue());
    return true;
}

// Takes the row in one of four forms: an array gives one caption per item, an element gives its
// view, text starting with "<" is built as markup, and other text becomes a single caption. The
// answer is the row's script value, or null when no row was added or the row has no element, as
// with captions made here.
bool el_addrow(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    auto* list = dynamic_cast<ListView*>(view);
    if (!list)
        return false;
    args.rval().setNull();
    View* row = nullptr;
    JS::RootedValue first(cx, args[0]);
    bool isArray = false;
    // Asking whether an object is an array can itself fail, for instance on a revoked proxy, so
    // the failure is passed on and not read as "no array".
    if (first.isObject() && !JS::IsArrayObject(cx, first, &isArray))
        return false;
    if (first.isObject() && isArray) {
        JS::RootedObject array(cx, &first.toObject());
        uint32_t count = 0;
        if (!JS::GetArrayLength(cx, array, &count))
            return false;
        row = new View();
        const float width = list->Width();
        // Columns are spaced evenly by offset: four items in a list 200 wide start at 0, 50, 100
        // and 150. The captions themselves keep the full list width. An empty array skips the
        // loop, and with it the division by count, and gives an empty row.
        for (uint32_t i = 0; i < count; ++i) {
            JS::RootedValue item(cx);
            if (!JS_GetElement(cx, array, i, &item))
                return false;
            Caption* c = rowCaption(list, wideArg(item).c_str(), width);
            c->MoveTo(float(i) * (width / float(count)), 0);
            row->AddChild(c);
            c->Show();
        }
        row->ResizeTo(width, lineHeightOf(list));
    } else if (first.isObject()) {
        ElementDOM* other = dynamic_cast<ElementDOM*>(js::Object::FromScriptObject(&first.toObject()));
        // Refuses a view that already has a parent, the list itself, and an ancestor of the list,
        // which would make the view tree a cycle. The call then succeeds with null, so scripts
        // have to check the answer.
        row = other ? other->GetView() : nullptr;
        if (!row || row->Parent() || row == list || row->IsAncestorOf(list))
            return true; // a row must be a free view
    } else {
        const std::string text = utf8Arg(first);
        // The test looks at the first character alone: text with a space before "<" is shown as
        // written and not built.
        if (!text.empty() && text[0] == '<') {
            row = buildMarkup("listview.addrow", text, nullptr);
            if (!row)
                return true;
            // The elements get the list's element as their document, so row scripts not marked
            // private run in its scope. Both steps come before AddRow, so these scripts see the
            // row while it is not yet in the list.
            AttachElements(row, ElementOf(list), nullptr);
            RunElementScripts(row, nullptr);
        } else {
            row = rowCaption(list, ToWide(text.c_str()), list->Width());
        }
    }
    // Wraps the script's value in a counted object the list can hold; reading selecteddata unwraps
    // it again. The local reference keeps the wrapper alive across AddRow. Without a second
    // argument the row carries no data.
    ref_ptr<Referenced> data;
    if (args.length() >= 2)
        data = new js::jsvalRef(cx, args[1]);
    const bool selectable = args.length() == 3 ? JS::ToBoolean(args[2]) : true;
    list->AddRow(row, data.get(), selectable);
    args.rval().set(elementValue(row));
    return true;
}

// Answers false for a negative index and true otherwise. True means that the request was passed to
// the list, since the index is not compared with the row count here.
bool el_removerow(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    auto* list = dynamic_cast<ListView*>(view);
    if (!list)
        return false;
    int32_t index = -1;
    // Conversion follows script rules: 2.9 becomes 2, and text that is no number becomes 0, which
    // is the first row and not an invalid index.
    if (!JS::ToInt32(cx, args[0], &index))
        return false;
    if (index >= 0) {
        list->RemoveRow(index);
        args.rval().setBoolean(true);
    } else {
        args.rval().setBoolean(false);
    }
    return true;
}

bool el_clearrows(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(0)
    auto* list = dynamic_cast<ListView*>(view);
    if (!list)
        return false;
    list->ClearRows();
    return true;
}

// Fails for a view without a CSS drawer and for a name that is not a string. A property the drawer
// has no value for gives an empty string, not null.
bool el_getstyleproperty(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    args.rval().setNull();
    CSSViewDrawer* css = styleDrawer(view);
    if (!css || !args[0].isString())
        return false;
    const char* value = css->StyleProperty(narrowArg(args[0]).c_str());
    args.rval().set(js::ToJSStringA(value ? value : ""));
    return true;
}

// Symbols are turned away first because they have no string form: ToWideString would swallow the
// error and hand back empty text as the name or value.
bool el_setstyleproperty(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(2)
    if (args[0].isSymbol() || args[1].isSymbol())
        return false;
    // Recursion needs a real boolean true as the third argument; a truthy value such as 1 leaves
    // it off.
    const bool recursive = args.length() == 3 && args[2].isBoolean() && args[2].toBoolean();
    view->SetStyleProperty(narrowArg(args[0]).c_str(), narrowArg(args[1]).c_str(), recursive);
    return true;
}

// Starts at the parent, so a view does not find itself, and compares names exactly, case included.
// The climb stops after 50 ancestors. When nothing matches, the call fails and does not answer
// null as other lookups do.
bool el_findparent(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    if (args[0].isNull())
        return false;
    const std::string name = narrowArg(args[0]);
    View* v = view->Parent();
    for (int i = 0; v && i < 50; ++i, v = v->Parent()) {
        if (name == v->Name()) {
            args.rval().set(elementValue(v));
            return true;
        }
    }
    return false;
}

// Feeds the amount in as a mouse wheel step at position 0, 0, so the view's own wheel handling
// decides how far it moves. For an exact position there is el_scrollto.
bool el_scrollby(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    int32_t n = 0;
    if (!JS::ToInt32(cx, args[0], &n))
        return false;
    view->MouseWheel(0, 0, n);
    return true;
}

bool el_scrolltorow(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    auto* list = dynamic_cast<ListView*>(view);
    int32_t n = 0;
    if (!list || !JS::ToInt32(cx, args[0], &n))
        return false;
    list->ScrollToRow(n);
    return true;
}

// Builds markup under this view and answers with the new element, or null if the markup cannot be
// built. The view is put in the tree first, then gets its elements, then runs its scripts, and is
// shown last, so scripts can set it up before that.
bool el_addview(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    args.rval().setNull();
    View* made = buildMarkup("elementdom.addview", utf8Arg(args[0]), view);
    if (!made)
        return true;
    // The loader was given the parent and may have placed the view already; adding it a second
    // time is avoided by this test.
    if (!made->Parent())
        view->AddChild(made);
    // This element itself becomes the document of the new views, not this element's own document,
    // so their shared scripts run in the scope of the element that addview was called on.
    AttachElements(made, self, nullptr);
    RunElementScripts(made, nullptr);
    made->Show();
    args.rval().set(elementValue(made));
    return true;
}

bool el_settip(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    view->SetTooltip(wideArg(args[0]).c_str());
    return true;
}

// A name that is not found is no error: the call succeeds and gives undefined either way, so
// scripts cannot tell from the answer whether a view was closed.
bool el_delview(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    if (View* found = view->FindView(utf8Arg(args[0]).c_str()))
        found->Close();
    return true;
}

// Moves vertically and passes the current horizontal offset back unchanged, since ScrollTo sets
// both.
bool el_scrollto(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    double y = 0;
    if (!JS::ToNumber(cx, args[0], &y))
        return false;
    float sx, sy;
    view->GetScroll(&sx, &sy);
    view->ScrollTo(sx, float(y));
    return true;
}

// Works on a tab view or on one of its pages: if this view is not a tab view, its parent is tried.
// An index that names no tab is ignored without an error, while a view with no tab view at hand
// makes the call fail.
bool el_showtab(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(2)
    auto* tabs = dynamic_cast<TabView*>(view);
    if (!tabs)
        tabs = dynamic_cast<TabView*>(view->Parent());
    int32_t index = 0;
    if (!tabs || !JS::ToInt32(cx, args[0], &index))
        return false;
    if (tabs->IsValidTab(index))
        tabs->SetTabShown(index, JS::ToBoolean(args[1]));
    return true;
}

bool el_resizetotext(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(0)
    auto* text = dynamic_cast<TextContainer*>(view);
    if (!text)
        return false;
    text->ResizeToText();
    return true;
}

bool el_isselectable(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    auto* list = dynamic_cast<ListView*>(view);
    int32_t n = 0;
    if (!list || !JS::ToInt32(cx, args[0], &n))
        return false;
    args.rval().setBoolean(list->IsSelectable(n));
    return true;
}

// Builds a menu below this view and answers with its element, or null if the markup cannot be
// built.
bool el_addmenu(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    args.rval().setNull();
    View* menu = buildMarkup("ctxmenu.addmenu", utf8Arg(args[0]), nullptr);
    if (!menu)
        return true;
    // Attached first, so its onload texts and click targets find the message loop.
    view->AddChild(menu);
    // With no document passed, the menu's element acts as the document for the views inside it, so
    // their shared scripts do not run in the scope of the view that opened the menu.
    AttachElements(menu, nullptr, nullptr);
    RunElementScripts(menu, nullptr);
    // The second argument is kept on the menu under "menudom", where reading selecteddata finds
    // it. For markup whose root is not a CtxMenu it is dropped.
    if (dynamic_cast<CtxMenu*>(menu) && args.length() == 2)
        menu->SetNamed("menudom", new js::jsvalRef(cx, args[1]));
    args.rval().set(elementValue(menu));
    return true;
}

// Stores script text on the view as a "dom/" property, for listed events alone. Empty text stores
// nothing and answers false, so this call cannot be used to remove a handler.
bool el_addevent(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(2)
    args.rval().setBoolean(false);
    const std::string name = "dom/" + utf8Arg(args[0]);
    const std::string text = utf8Arg(args[1]);
    if (text.empty())
        return true;
    std::string lower;
    for (char c : name)
        lower += char(tolower(static_cast<unsigned char>(c)));
    bool known = false;
    for (const char* e : kEventNames)
        known = known || lower == e;
    if (known) {
        view->Properties()->addString(lower.c_str(), text.c_str());
        // An update handler also needs a running periodical, not just the property. One that
        // exists gets the new text; otherwise one is made and handed to the element, which owns it
        // from then on.
        if (lower == "dom/onupdate") {
            if (OnUpdatePeriodical* p = self->UpdatePeriodical())
                p->SetText(text.c_str());
            else
                self->SetUpdatePeriodical(new OnUpdatePeriodical(view, self, text.c_str(), view->FindFilePath()));
        }
    }
    const char* first = nullptr;
    args.rval().setBoolean(view->Properties()->FindString(name.c_str(), &first) == 0 && first && text == first);
    return true;
}

bool el_addcommand(JSContext*, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    auto* console = dynamic_cast<ConsoleView*>(view);
    if (!console)
        return false;
    console->RunCommand(wideArg(args[0]).c_str());
    return true;
}

// Gives null for a null argument, an index out of range or a child without an element. The range
// is checked here before ChildAt is called, so with three children the valid indexes are 0 to 2.
bool el_getchild(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    args.rval().setNull();
    if (args[0].isNull())
        return true;
    int32_t index = -1;
    if (!JS::ToInt32(cx, args[0], &index))
        return false;
    if (index >= 0 && index < view->CountChildren())
        args.rval().set(elementValue(view->ChildAt(index)));
    return true;
}

bool el_resizetoaspect(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    int32_t mode = 0;
    if (!JS::ToInt32(cx, args[0], &mode))
        return false;
    view->ResizeToAspect(mode);
    return true;
}

// The four numbers are converted before the request is made, so one that cannot be converted fails
// the call with no snapshot requested.
bool el_snapshot(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(4)
    auto* mirror = dynamic_cast<MirrorView*>(view);
    if (!mirror)
        return false;
    double r[4];
    for (int i = 0; i < 4; ++i)
        if (!JS::ToNumber(cx, args[i], &r[i]))
            return false;
    mirror->RequestSnapshot(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
    return true;
}

// Looks up one piece of input method state by a name in upper or lower case. An unknown name gives
// null, which tells it apart from known text that is empty.
bool el_getimeproperty(JSContext* cx, unsigned argc, JS::Value* vp)
{
    ELEMENT_PROLOGUE(1)
    auto* ime = dynamic_cast<IMEControl*>(view);
    if (!ime)
        return false;
    std::string name;
    for (char c : narrowArg(args[0]))
        name += char(tolower(static_cast<unsigned char>(c)));
    args.rval().setNull();
    if (name == "description")
        args.rval().set(js::ToJSString(ime->Description().c_str()));
    else if (name == "composition")
        args.rval().set(js::ToJSString(ime->Composition().c_str()));
    else if (name == "reading")
        args.rval().set(js::ToJSString(ime->Reading().c_str()));
    else if (name == "result")
        args.rval().set(js::ToJSString(ime->Result().c_str()));
    else if (name == "selection")
        args.rval().setInt32(ime->Selection());
    else if (name == "curpos")
        args.rval().setInt32(ime->CursorPos());
    else if (name == "candidates")
        args.rval().setInt32(ime->Candidates() ? int32_t(ime->Candidates()->size()) : 0);
    else if (name == "candidate") {
        // The index starts at -1, so asking for a candidate without one falls out of range and
        // gives an empty string, as does an index past the end or a missing list.
        int32_t i = -1;
        if (args.length() >= 2 && !JS::ToInt32(cx, args[1], &i))
            return false;
        const auto* list = ime->Candidates();
        const bool in = list && i >= 0 && size_t(i) < list->size();
        args.rval().set(js::ToJSString(in ? (*list)[size_t(i)].c_str() : u""));
    }
    return true;
}

// Shared body of scalev and normv, which differ in the view method that is called. Results for a
// known axis pass through float and lose double precision.
bool scaleOrNorm(JSContext* cx, unsigned argc, JS::Value* vp, bool scale)
{
    ELEMENT_PROLOGUE(2)
    if (args[0].isSymbol())
        return false;
    double v = 0;
    if (!JS::ToNumber(cx, args[1], &v))
        return false;
    const int axis = axisOf(narrowArg(args[0]));
    const float out = scale ? view->ScaleValue(axis, float(v)) : view->NormValue(axis, float(v));
    // An unknown axis hands the number back as it came: scalev("depth", 5) gives 5. The original
    // double is used here, so no rounding takes place.
    args.rval().setDouble(axis == 0 ? v : double(out));
    return true;
}

bool el_scalev(JSContext* cx, unsigned argc, JS::Value* vp) { return scaleOrNorm(cx, argc, vp, true); }
bool el_normv(JSContext* cx, unsigned argc, JS::Value* vp) { return scaleOrNorm(cx, argc, vp, false); }

#undef ELEMENT_PROLOGUE

void setNumber(JS::MutableHandleValue vp, double v) { vp.setNumber(v); }

} // namespace

// The slot count must cover DOCUMENT_SLOT and SRC_SLOT; raise it along with any slot added above.
const JSClass ElementDOM::kClass = js::MakeClass("element", ElementDOM::kValueSlots);

// The number after a function is not the minimum it demands: addrow is listed with 3, but its
// prologue asks for 1. The check that fails a call lives in the prologue. The null row ends the
// table and must stay last.
const js::FunctionSpec ElementDOM::kFunctions[] = {
    {"close", el_close, 0, 0, 0},
    {"findview", el_findview, 1, 0, 0},
    {"addrow", el_addrow, 3, 0, 0},
    {"removerow", el_removerow, 1, 0, 0},
    {"clearrows", el_clearrows, 0, 0, 0},
    {"getstyleproperty", el_getstyleproperty, 1, 0, 0},
    {"setstyleproperty", el_setstyleproperty, 2, 0, 0},
    {"findparent", el_findparent, 1, 0, 0},
    {"scrollby", el_scrollby, 1, 0, 0},
    {"scrolltorow", el_scrolltorow, 1, 0, 0},
    {"addview", el_addview, 1, 0, 0},
    {"settip", el_settip, 1, 0, 0},
    {"delview", el_delview, 1, 0, 0},
    {"scrollto", el_scrollto, 1, 0, 0},
    {"showtab", el_showtab, 2, 0, 0},
    {"resizetotext", el_resizetotext, 0, 0, 0},
    {"isselectable", el_isselectable, 1, 0, 0},
    {"addmenu", el_addmenu, 2, 0, 0},
    {"addevent", el_addevent, 2, 0, 0},
    {"addcommand", el_addcommand, 1, 0, 0},
    {"getchild", el_getchild, 1, 0, 0},
    {"resizetoaspect", el_resizetoaspect, 1, 0, 0},
    {"snapshot", el_snapshot, 4, 0, 0},
    {"getimeproperty", el_getimeproperty, 2, 0, 0},
    {"scalev", el_scalev, 2, 0, 0},
    {"normv", el_normv, 2, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};

// The names document and window share one slot and so give the same object. Slot properties have
// no case in GetProperty; their values come from the slot, so code that changes such a value must
// store it there. The null row ends the table.
const js::PropertySpec ElementDOM::kProperties[] = {
    {"document", P_DOCUMENT, RO_SLOT, DOCUMENT_SLOT},
    {"window", P_WINDOW, RO_SLOT, DOCUMENT_SLOT},
    {"length", P_LENGTH, RO},             {"checked", P_CHECKED, RW},
    {"enabled", P_ENABLED, RW},           {"value", P_VALUE, RW},
    {"label", P_LABEL, RW},               {"left", P_LEFT, RW},
    {"right", P_RIGHT, RW},               {"bottom", P_BOTTOM, RW},
    {"top", P_TOP, RW},                   {"width", P_WIDTH, RW},
    {"height", P_HEIGHT, RW},             {"x", P_X, RW},
    {"y", P_Y, RW},                       {"src", P_SRC, RW_SLOT, SRC_SLOT},
    {"name", P_NAME, RW},                 {"visible", P_VISIBLE, RW},
    {"id", P_ID, RW},                     {"text", P_TEXT, RW},
    {"focused", P_FOCUSED, RW},           {"parent", P_PARENT, RW},
    {"selecteditem", P_SELECTEDITEM, RW}, {"selecteddata", P_SELECTEDDATA, RO},
    {"selectedrow", P_SELECTEDROW, RO},   {"screenx", P_SCREENX, RW},
    {"screeny", P_SCREENY, RW},           {"selectedindex", P_SELECTEDINDEX, RO},
    {"scrollx", P_SCROLLX, RW},           {"scrolly", P_SCROLLY, RW},
    {"acceptsfocus", P_ACCEPTSFOCUS, RW}, {"maxwidth", P_MAXWIDTH, RW},
    {"maxheight", P_MAXHEIGHT, RW},       {"shadowx", P_SHADOWX, RW},
    {"shadowy", P_SHADOWY, RW},           {"acceptsmouse", P_ACCEPTSMOUSE, RW},
    {"modal", P_MODAL, RW},               {"tabx", P_TABX, RO},
    {"taby", P_TABY, RO},                 {"tabw", P_TABW, RO},
    {"tabh", P_TABH, RO},                 {"stringlength", P_STRINGLENGTH, RO},
    {"windowx", P_WINDOWX, RO},           {"windowy", P_WINDOWY, RO},
    {"parentwin", P_PARENTWIN, RO},       {"nx", P_NX, RW},
    {"ny", P_NY, RW},                     {"nwidth", P_NWIDTH, RW},
    {"nheight", P_NHEIGHT, RW},           {nullptr, 0, 0},
};

// Ties an element to its view in both directions: view_ points to the view, and the view keeps the
// element under "dom", where ElementOf looks. An element without a document, or given itself,
// stores null in document_ and so holds no reference to itself.
ElementDOM::ElementDOM(View* view, ElementDOM* document, const JSClass* clasp)
    : js::Object(clasp ? clasp : &kClass, nullptr, document ? document->ScriptObject() : nullptr, kFunctions,
                 kProperties),
      view_(view), document_(document == this ? nullptr : document), documentRef_(document_)
{
    liveElements().insert(this);
    // Without a script context there is no slot to fill, and the element is still built.
    if (JSContext* cx = Context()) {
        JS::RootedValue doc(cx, Document()->ScriptValue());
        StoreSlotThing(DOCUMENT_SLOT, doc);
    }
    if (view_) {
        view_->SetNamed("dom", this);
        auto* invoker = dynamic_cast<Invoker*>(view_);
        const char* click = nullptr;
        const char* enter = nullptr;
        view_->Properties()->FindString("dom/onclick", &click);
        view_->Properties()->FindString("dom/onenter", &enter);
        // A view that can invoke gets its click and enter scripts as one message, with both texts
        // added under the same name, click first. On other views the texts just stay in the
        // properties.
        if (invoker && (click || enter)) {
            Message m(SCRIPT_RUN_WHAT);
            if (click) {
                m.addString("dom/script", click);
                m.addPointer("dom/object", this);
            }
            if (enter) {
                m.addString("dom/script", enter);
                m.addPointer("dom/object", this);
            }
            m.addBool("dom/element", true);
            invoker->SetMessage(m);
            // A view outside a window may have no loop yet, and then no target is set. This is why
            // el_addmenu adds its menu to the tree before attaching elements.
            if (MessageLoop* loop = view_->Loop())
                invoker->SetTarget(loop);
        }
    }
    // Keeps the script object from being collected while the element exists, even if no script
    // refers to it; the destructor takes the root back.
    AddRoot();
}

// Leaves the live set first, so IsLive already answers false while the rest is taken down. The
// periodical goes before the root is dropped, as it was made with a pointer to this element.
ElementDOM::~ElementDOM()
{
    liveElements().erase(this);
    update_.reset();
    source_.reset();
    RemoveRoot();
}

// Looks the address up without reading through it, so it can be asked about a pointer whose
// element may be gone, such as one carried in a message.
bool ElementDOM::IsLive(const ElementDOM* element) { return element && liveElements().count(element) != 0; }

// Cuts the element loose from a view that is going away. Scripts may hold the element longer than
// the view lives; from here on its methods and property accesses fail because view_ is null. A
// call for some other view is ignored.
void ElementDOM::ViewDestroyed(View* view)
{
    if (view != view_)
        return;
    view_ = nullptr;
    StopSlotRows();
    if (update_)
        update_->ForgetView();
}

// Takes ownership of the periodical and releases the one held before; null just stops the updates.
void ElementDOM::SetUpdatePeriodical(OnUpdatePeriodical* periodical) { update_.reset(periodical); }

// Reads the state from the view at the moment of the call and keeps no copy. It fails once the
// view is gone; an id without a case succeeds with undefined.
bool ElementDOM::GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    View* v = view_;
    if (!v)
        return false;
    // This stands for cases that do not apply: length, selectedindex and selectedrow of a view
    // that is no list read as undefined, not 0 or null.
    vp.setUndefined();
    // Only the list rows pay for the type check: most reads are geometry and values.
    auto asList = [v] { return dynamic_cast<ListView*>(v); };
    switch (id) {
    case P_LENGTH:
        if (auto* list = asList())
            vp.setInt32(list->CountRows());
        break;
    case P_CHECKED:
    case P_SELECTEDITEM:
        // Both names read the view's value as a whole number. They differ on writing: checked sets
        // that value, selecteditem is accepted and ignored.
        vp.setInt32(int32_t(v->GetValue().AsLong()));
        break;
    case P_ENABLED:
        // Gives the numbers 1 and 0, unlike visible and focused, which give booleans. A script
        // testing enabled with === true gets false.
        vp.setInt32(v->IsEnabled() ? 1 : 0);
        break;
    case P_VALUE:
        setNumber(vp, v->GetValue().AsDouble());
        break;
    case P_LABEL:
        // A control has a label besides its value; for other views the value stands in.
        // SetProperty makes the same choice, so a label that was written can be read back.
        if (auto* c = dynamic_cast<Control*>(v))
            vp.set(js::ToJSString(c->Label().ToWideString()));
        else
            vp.set(js::ToJSString(v->GetValue().ToWideString()));
        break;
    case P_LEFT:
    case P_X:
        setNumber(vp, v->X());
        break;
    case P_RIGHT:
        setNumber(vp, v->X() + v->Width());
        break;
    case P_BOTTOM:
    case P_Y:
        setNumber(vp, v->Y());
        break;
    case P_TOP:
        // The vertical axis points up: y and bottom are the lower edge and top is that plus the
        // height. A view at y 20 with height 50 has bottom 20 and top 70.
        setNumber(vp, v->Y() + v->Height());
        break;
    case P_WIDTH:
        setNumber(vp, v->Width());
        break;
    case P_HEIGHT:
        setNumber(vp, v->Height());
        break;
    case P_NAME:
    case P_ID:
        vp.set(js::ToJSStringA(v->Name()));
        break;
    case P_VISIBLE:
        vp.setBoolean(v->IsVisible());
        break;
    case P_TEXT:
        if (auto* t = dynamic_cast<TextContainer*>(v))
            vp.set(js::ToJSString(t->Text().c_str()));
        else
            vp.set(js::ToJSString(v->GetValue().ToWideString()));
        break;
    case P_FOCUSED:
        vp.setBoolean(v->IsFocused());
        break;
    case P_PARENT:
        vp.set(elementValue(v->Parent()));
        break;
    case P_SELECTEDDATA:
        vp.setNull();
        if (auto* list = asList()) {
            // The cast yields null for a row added without data or with data that is no script
            // value, and the result then stays null.
            auto* data = dynamic_cast<js::jsvalRef*>(list->RowData(list->SelectedIndex()));
            if (data)
                vp.set(data->get());
        } else if (dynamic_cast<CtxMenu*>(v)) {
            if (auto* data = dynamic_cast<js::jsvalRef*>(v->LookupNamed("menudom")))
                vp.set(data->get());
        }
        break;
    case P_SELECTEDROW:
        if (auto* list = asList())
            if (View* row = list->SelectedRowView())
                if (ElementDOM* e = ElementOf(row))
                    vp.set(e->ScriptValue());
        break;
    case P_SCREENX:
        setNumber(vp, screenX(v));
        break;
    case P_SCREENY:
        setNumber(vp, screenY(v));
        break;
    case P_SELECTEDINDEX:
        if (auto* list = asList())
            vp.setInt32(list->SelectedIndex());
        break;
    case P_SCROLLX:
    case P_SCROLLY: {
        float sx = 0, sy = 0;
        // Scroll offsets are read from lists; other views read 0, even after el_scrollto has moved
        // them.
        if (auto* list = asList())
            list->GetScroll(&sx, &sy);
        setNumber(vp, id == P_SCROLLX ? sx : sy);
        break;
    }
    case P_ACCEPTSFOCUS:
        vp.setBoolean(v->AcceptsFocus());
        break;
    case P_MAXWIDTH:
    case P_MAXHEIGHT: {
        float w, h;
        v->GetMaxSize(&w, &h);
        setNumber(vp, id == P_MAXWIDTH ? w : h);
        break;
    }
    case P_SHADOWX:
    case P_SHADOWY: {
        CSSViewDrawer* css = styleDrawer(v);
        setNumber(vp, css ? (id == P_SHADOWX ? css->ShadowX() : css->ShadowY()) : 0);
        break;
    }
    case P_ACCEPTSMOUSE:
        vp.setBoolean(v->AcceptsMouseClicks());
        break;
    case P_MODAL:
        vp.setBoolean(v->IsModal());
        break;
    case P_TABX:
    case P_TABY:
    case P_TABW:
    case P_TABH: {
        const TabRecord* tab = tabOf(v);
        // A view that is not a page of a tab view has no record, and the four tab values read as
        // 0.
        const float value = !tab ? 0
                            : id == P_TABX ? tab->x
                            : id == P_TABY ? tab->y
                            : id == P_TABW ? tab->width
                                           : tab->height;
        setNumber(vp, value);
        break;
    }
    case P_STRINGLENGTH: {
        GraphicsContext* gc = v->GetGraphicsContext();
        float w = 0;
        if (gc) {
            // What is measured depends on the kind of view: a caption's value, a text control's
            // text, a text view's content width, another control's label. Views of other kinds
            // read 0, and so does a view without a graphics context.
            if (dynamic_cast<Caption*>(v))
                w = gc->TextWidthW(v->GetFont(), v->GetValue().ToWideString());
            else if (auto* tc = dynamic_cast<TextControl*>(v))
                w = gc->TextWidthW(v->GetFont(), tc->Text().c_str());
            else if (dynamic_cast<TextView*>(v))
                w = v->ContentWidth();
            else if (auto* c = dynamic_cast<Control*>(v))
                w = gc->TextWidthW(v->GetFont(), c->Label().ToWideString());
        }
        setNumber(vp, w);
        break;
    }
    case P_WINDOWX:
    case P_WINDOWY: {
        View* w = windowOf(v);
        // Both positions are taken from the root and subtracted, which leaves the offset inside
        // the window: a view at 140 overall in a window at 100 gives 40. Without a window the full
        // position is given.
        const float s = id == P_WINDOWX ? screenX(v) - (w ? screenX(w) : 0) : screenY(v) - (w ? screenY(w) : 0);
        setNumber(vp, s);
        break;
    }
    case P_PARENTWIN:
        vp.set(elementValue(windowOf(v)));
        break;
    case P_NX:
        setNumber(vp, v->NormValue(3, v->X()));
        break;
    case P_NY:
        setNumber(vp, v->NormValue(4, v->Y()));
        break;
    case P_NWIDTH:
        setNumber(vp, v->NormValue(1, v->Width()));
        break;
    case P_NHEIGHT:
        setNumber(vp, v->NormValue(2, v->Height()));
        break;
    default:
        break;
    }
    (void)cx;
    return true;
}

// Converts the script value first and changes the view afterwards, so a number that cannot be
// converted fails the write and leaves the view as it was. Values with no meaning for this kind of
// view are accepted without effect.
bool ElementDOM::SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    View* v = view_;
    if (!v)
        return false;
    auto number = [&](double* out) { return JS::ToNumber(cx, vp, out); };
    double d = 0;
    switch (id) {
    case P_CHECKED: {
        int32_t i = 0;
        if (!JS::ToInt32(cx, vp, &i))
            return false;
        // The value is cut to an integer: true is stored as 1 and 2.7 as 2.
        v->SetValue(Value(i));
        break;
    }
    case P_ENABLED: {
        int32_t i = 0;
        if (!JS::ToInt32(cx, vp, &i))
            return false;
        v->SetEnabled(i != 0);
        break;
    }
    case P_VALUE:
        if (!number(&d))
            return false;
        v->SetValue(Value(d));
        break;
    case P_LABEL: {
        const std::u16string text = js::ToWideString(vp);
        if (auto* c = dynamic_cast<Control*>(v))
            c->SetLabel(Value::fromWString(text.c_str()));
        else
            v->SetValue(Value::fromWString(text.c_str()));
        break;
    }
    case P_LEFT: {
        if (!number(&d))
            return false;
        // Moves the left edge and keeps the right one. A view at x 10 with width 100 given left 30
        // ends at x 30 with width 80; left 150 lies past the right edge, so the width is held at
        // 0. Writing x moves the view and keeps its width.
        const float x = float(d), w = v->X() + v->Width() - x;
        v->SetFrameDirect(x, v->Y(), w < 0 ? 0 : w, v->Height());
        break;
    }
    case P_RIGHT: {
        if (!number(&d))
            return false;
        // Moves the right edge and keeps the left one: at x 10, right 60 gives width 50. A value
        // left of x, say 5, moves the view there with width 0, so that right still reads 5.
        const float w = float(d) - v->X();
        if (w < 0)
            v->SetFrameDirect(float(d), v->Y(), 0, v->Height());
        else
            v->SetFrameDirect(v->X(), v->Y(), w, v->Height());
        break;
    }
    case P_BOTTOM: {
        if (!number(&d))
            return false;
        // Moves the lower edge and keeps the upper one: with y 20 and height 50, bottom 40 gives y
        // 40 and height 30. Above the upper edge the height stops at 0.
        const float y = float(d), h = v->Y() + v->Height() - y;
        v->SetFrameDirect(v->X(), y, v->Width(), h < 0 ? 0 : h);
        break;
    }
    case P_TOP: {
        if (!number(&d))
            return false;
        // Moves the upper edge and keeps the lower one: with y 20, top 70 gives height 50. A value
        // below y, say 10, moves the view there with height 0.
        const float h = float(d) - v->Y();
        if (h < 0)
            v->SetFrameDirect(v->X(), float(d), v->Width(), 0);
        else
            v->SetFrameDirect(v->X(), v->Y(), v->Width(), h);
        break;
    }
    case P_WIDTH:
        if (!number(&d))
            return false;
        v->ResizeTo(float(d), v->Height());
        break;
    case P_HEIGHT:
        if (!number(&d))
            return false;
        v->ResizeTo(v->Width(), float(d));
        break;
    case P_X:
        if (!number(&d))
            return false;
        v->MoveTo(float(d), v->Y());
        break;
    case P_Y:
        if (!number(&d))
            return false;
        v->MoveTo(v->X(), float(d));
        break;
    case P_SRC: {
        std::string text;
        // The source is narrowed to one byte per unit, and the slot is filled from the narrowed
        // text, so U+0141 written to src reads back as the letter A.
        for (const char16_t* w = js::ToWideString(vp); *w; ++w)
            text += char(*w & 0xFF);
        // What reads answer from now on.
        JS::RootedValue stored(cx, js::ToJSStringA(text.c_str()));
        // The conversion gives null when the string cannot be made. Leaving here keeps the slot
        // and source_ on the old value, so the two do not drift apart.
        if (!stored.isString())
            return false;
        StoreSlotThing(SRC_SLOT, stored);
        // The text is kept in the element because the lookup gets a pointer into it, which stays
        // valid until the next write to src or the end of the element; the local string would be
        // gone on return.
        if (!source_)
            source_ = std::make_unique<std::string>();
        *source_ = text;
        auto* image = dynamic_cast<ImageView*>(v);
        if (ScriptImageLookup lookup = GetScriptImageLookup(); image && lookup)
            lookup(&image->Image(), source_->c_str(), 0);
        break;
    }
    case P_VISIBLE:
        // Script truth applies, so a non-empty string counts as true: visible = "0" shows the
        // view, while enabled = "0" is converted to a number and disables it.
        if (JS::ToBoolean(vp))
            v->Show();
        else
            v->Hide();
        break;
    case P_TEXT: {
        const std::u16string text = js::ToWideString(vp);
        if (auto* t = dynamic_cast<TextContainer*>(v))
            t->SetText(text.c_str());
        else
            v->SetValue(Value::fromWString(text.c_str()));
        break;
    }
    case P_FOCUSED:
        v->MakeFocus(JS::ToBoolean(vp));
        break;
    case P_SCREENX:
    case P_SCREENY: {
        // Placed so that a later read gives the value written: the parents' offset is taken
        // off, not the view's own position.
        if (!number(&d))
            return false;
        // With ancestors that add up to 130, writing 140 moves the view to 10 in its parent, and
        // screenx then reads 10 + 130 = 140.
        if (id == P_SCREENX)
            v->MoveTo(float(d) - screenX(v->Parent()), v->Y());
        else
            v->MoveTo(v->X(), float(d) - screenY(v->Parent()));
        break;
    }
    case P_SCROLLX:
    case P_SCROLLY: {
        auto* list = dynamic_cast<ListView*>(v);
        if (!number(&d))
            return false;
        // Here ScrollTo sets both offsets, so the one not written is passed back as read. Views
        // that are not lists ignore the write, although the value must still convert to a number.
        if (list) {
            float sx, sy;
            list->GetScroll(&sx, &sy);
            list->ScrollTo(id == P_SCROLLX ? float(d) : sx, id == P_SCROLLY ? float(d) : sy);
        }
        break;
    }
    case P_ACCEPTSFOCUS:
        v->SetAcceptsFocus(JS::ToBoolean(vp));
        break;
    case P_MAXWIDTH:
    case P_MAXHEIGHT: {
        if (!number(&d))
            return false;
        float w, h;
        // The limits are set as a pair; reading them first lets the one that was not written keep
        // its value.
        v->GetMaxSize(&w, &h);
        v->SetMaxSize(id == P_MAXWIDTH ? float(d) : w, id == P_MAXHEIGHT ? float(d) : h);
        break;
    }
    case P_SHADOWX:
    case P_SHADOWY:
        if (!number(&d))
            return false;
        if (CSSViewDrawer* css = styleDrawer(v)) {
            if (id == P_SHADOWX)
                css->SetShadowX(float(d));
            else
                css->SetShadowY(float(d));
        }
        break;
    case P_ACCEPTSMOUSE:
        v->SetAcceptsMouseClicks(JS::ToBoolean(vp));
        break;
    case P_MODAL:
        v->SetModal(JS::ToBoolean(vp));
        break;
    default: // name, id, parent, selecteditem, nx ... : accepted, changing nothing
        break;
    }
    return true;
}

// Null when there is no view, when nothing is stored under "dom", or when what is stored there is
// not an element.
ElementDOM* ElementOf(const View* view)
{
    return view ? dynamic_cast<ElementDOM*>(view->LookupNamed("dom")) : nullptr;
}

// Gives a view and the views below it their elements, parents before children. Inline scripts are
// not run here; RunElementScripts does that in a second pass, when the elements of the whole tree
// exist.
void AttachElements(View* view, ElementDOM* document, const char* filePath)
{
    if (!view)
        return;
    // The path passed in wins, then the one the view knows, then empty text. Children receive the
    // result, so the root's path holds for the whole pass.
    std::string file = filePath && *filePath ? filePath : (view->FindFilePath() ? view->FindFilePath() : "");
    ElementDOM* element = nullptr;
    const char* cls = nullptr;
    if (view->Properties()->FindString("dom/class", &cls) == 0 && cls) {
        Referenced* made = CreateScriptClass(cls, view, document);
        // If the named class yields something that is not an element, its reference is given back
        // and the view gets a plain element below, so it does not end up without one.
        element = dynamic_cast<ElementDOM*>(made);
        if (made && !element)
            made->unref();
        // A factory's element stores itself under "dom"; make sure it is this view's.
        if (element && ElementOf(view) != element)
            view->SetNamed("dom", element);
    }
    if (!element)
        element = new ElementDOM(view, document);
    const char* onload = nullptr;
    if (view->Properties()->FindString("dom/onload", &onload) == 0 && onload) {
        if (MessageLoop* loop = view->Loop()) {
            // The message carries a bare pointer, so a reference is taken for it before posting.
            // If posting fails there will be no receiver, and the flag and the reference are both
            // taken back here. Being posted, the onload text does not run within this pass. A view
            // without a loop posts nothing.
            element->SetLoadPending(true);
            element->ref();
            Message m(SCRIPT_RUN_WHAT);
            m.addString("dom/script", onload);
            m.addPointer("dom/object", element);
            m.addBool("dom/element", true);
            if (loop->PostMessage(m, loop) != 0) {
                element->SetLoadPending(false);
                element->unref();
            }
        }
    }
    // The topmost element is the document for the whole tree, not the nearest parent: in a window
    // with a panel holding a button, panel and button both get the window's element.
    ElementDOM* childDocument = document ? document : element;
    for (int i = 0; i < view->CountChildren(); ++i)
        AttachElements(view->ChildAt(i), childDocument, file.c_str());
    // Started after the children have been attached, and with the resolved path. The element owns
    // the periodical.
    const char* onupdate = nullptr;
    if (view->Properties()->FindString("dom/onupdate", &onupdate) == 0 && onupdate)
        element->SetUpdatePeriodical(new OnUpdatePeriodical(view, element, onupdate, file.c_str()));
}

// Runs the inline scripts of a view in stored order and then those of its children. It expects
// AttachElements to have run before; a view without an element has its own scripts skipped, but
// its children are still visited.
void RunElementScripts(View* view, const char* filePath)
{
    if (!view)
        return;
    std::string file = filePath && *filePath ? filePath : (view->FindFilePath() ? view->FindFilePath() : "");
    ElementDOM* element = ElementOf(view);
    if (element) {
        // A script may close the view and so drop the last other reference; this one keeps the
        // element valid for the GetView test after the script.
        ref_ptr<ElementDOM> hold(element);
        for (int i = 0;; ++i) {
            const char* text = nullptr;
            if (view->Properties()->FindString("dom/script", &text, i) != 0 || !text)
                break;
            // The flag is read at the same index as the text, so the two lists must be filled in
            // step. A missing flag leaves it false, and the script then runs in the document's
            // scope, where its names are shared with the other views.
            bool isPrivate = false;
            view->Properties()->FindBool("dom/script/private", &isPrivate, i);
            js::Object* scope = isPrivate ? element : element->Document();
            // The text belongs to the view's properties, which the running script can change or
            // destroy by closing the view, so a copy is evaluated.
            std::string copy = text;
            scope->Evaluate(copy.c_str(), file.c_str());
            if (!element->GetView())
                return; // a script closed its own view
        }
    }
    // Children by index: a script may add or remove views.
    for (int i = 0; i < view->CountChildren(); ++i)
        RunElementScripts(view->ChildAt(i), file.c_str());
}

namespace {
// Two full passes, not one per view, so that the script of an early view can already reach the
// elements of views that come after it. With a null document the root's element becomes the
// document.
void loadViewScripts(View* view, const char* fileName)
{
    AttachElements(view, nullptr, fileName);
    RunElementScripts(view, fileName);
}
} // namespace

void InstallViewScriptLoader() { SetViewScriptLoader(loadViewScripts); }

} // namespace DOM

namespace js {
DOM::ElementDOM* ThisElement(const JS::CallArgs& args) { return NativeThis<DOM::ElementDOM>(args); }
} // namespace js

} // namespace Trel
