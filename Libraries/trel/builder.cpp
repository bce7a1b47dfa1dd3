// The markup builder, its element table and the host hooks.
#include "trel/builder.h"
#include "trel/listview.h"
#include "trel/menu.h"
#include "trel/textcontrol.h"
#include "trel/widgets.h"
#include "trel/xmlinput.h"

#include "platform/plat_window.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <map>
#include <string>
#include <vector>

namespace Trel {

namespace {

// --- process-wide state ----------------------------------------------------------------------

std::map<std::string, ElementFactory>& elements()
{
    // Built on first use, so an element can be registered from another file's static initialiser
    // before this file's own globals are set up.
    static std::map<std::string, ElementFactory> table;
    return table;
}

bool g_toolkitRegistered = false;
// Reference resolution that markup sizes are written against. LoadFile resets it to 1024 by 768; a
// viewportwidth or viewportheight attribute then changes it for that element and for everything
// built after it in the same load, included files too. These are plain globals without a lock, so
// loads must not overlap across threads.
float g_refW = 1024, g_refH = 768;
float g_screenW = 1024, g_screenH = 768, g_usableW = 1024;
// Set by loadDocument and read by fInclude, so an included file is fetched through the same
// callbacks as the file naming it.
const FileCallbacks* g_loadTable = nullptr;  // the table of the load in progress
std::vector<std::string> g_loading;          // files on the include chain, outermost first
int g_classDepth = 0;                         // inside a "class" factory: no second class step

ImageLookup g_imageLookup = nullptr;
TextureCreation g_textureCreation = nullptr;
TextureRelease g_textureRelease = nullptr;
ViewDrawerFactory* g_drawerFactory = nullptr;
ClipboardCallback g_clipboard = nullptr;
TextLookup g_textLookup = nullptr;
WideTextLookup g_wideTextLookup = nullptr;

// Numeric-only "C" locale, created once and kept for the life of the process. ParseNumber needs it
// so that "0.5" reads the same when the host has chosen a locale with a decimal comma.
locale_t cLocale()
{
    static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return loc;
}

// --- attribute access ----------------------------------------------------------------------------

// An element's own attribute of that name, found the way xmlHasProp finds it; null when it has
// none. `declared` is set when the answer could still come from the document's DTD.
xmlAttr* ownAttr(xmlNode* e, const char* name, bool* declared)
{
    *declared = false;
    if (!e || e->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttr* a = e->properties; a; a = a->next) {
        const char* n = reinterpret_cast<const char*>(a->name);
        // The first-character test spares a strcmp call on most mismatches, as this loop runs for
        // each attribute lookup.
        if (n && n[0] == name[0] && strcmp(n, name) == 0)
            return a;
    }
    // Only a document with attribute declarations can give a default.
    const xmlDoc* d = e->doc;
    *declared = d && ((d->intSubset && d->intSubset->attributes) || (d->extSubset && d->extSubset->attributes));
    return nullptr;
}

// True for an empty attribute as well, since only presence counts. xmlHasProp is asked only when
// the document declares attributes and could supply a default.
bool hasAttr(xmlNode* e, const char* name)
{
    bool declared = false;
    if (ownAttr(e, name, &declared))
        return true;
    return declared && xmlHasProp(e, reinterpret_cast<const xmlChar*>(name));
}

// A page asks each element for some forty attributes it mostly lacks: a plain attribute's text is
// read in place, and only values libxml2 must assemble (or a DTD default) are copied.
class Attr {
public:
    // Ends in one of three states: v_ null for an absent attribute, v_ pointing into the document
    // tree, or v_ pointing at a copy held in owned_. In the second state the object must not
    // outlive the document or a change to that attribute.
    Attr(xmlNode* e, const char* name)
    {
        bool declared = false;
        if (xmlAttr* a = ownAttr(e, name, &declared)) {
            xmlNode* t = a->children;
            // An attribute written with an empty value has no child node. It still has to test as
            // present, so v_ becomes an empty string and not null.
            if (!t) {
                v_ = reinterpret_cast<const xmlChar*>("");
                return;
            }
            // Exactly one text or CDATA child means its content is the whole value. Several
            // children, such as text around an entity reference, have to be joined by xmlGetProp
            // below.
            if (!t->next && (t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) && t->content) {
                v_ = t->content;
                return;
            }
        } else if (!declared) {
            return;
        }
        // Reached for a value in several pieces or a possible DTD default. xmlGetProp returns an
        // allocated string, or null when there is no default either, and the destructor frees it.
        owned_ = xmlGetProp(e, reinterpret_cast<const xmlChar*>(name));
        v_ = owned_;
    }
    ~Attr() { xmlFree(owned_); }
    // Copying is barred because two objects would free the same owned_ string.
    Attr(const Attr&) = delete;
    Attr& operator=(const Attr&) = delete;
    explicit operator bool() const { return v_ != nullptr; }
    // Gives an empty string for an absent attribute, so callers can pass the result on without a
    // null check; use the bool conversion to tell absent from empty.
    const char* c() const { return v_ ? reinterpret_cast<const char*>(v_) : ""; }
    bool is(const char* text) const { return v_ && strcmp(c(), text) == 0; }

private:
    const xmlChar* v_ = nullptr;
    xmlChar* owned_ = nullptr;
};

// The fallback applies only when the attribute is absent. A value that is present but holds no
// number comes back as 0 from ParseNumber.
double num(xmlNode* e, const char* name, double absent)
{
    Attr a(e, name);
    return a ? ParseNumber(a.c()) : absent;
}

// Clamps to the int range where a plain cast could wrap: "99999999999" gives 2147483647. Text
// without leading digits gives 0.
int integer(const char* text)
{
    long v = strtol(text, nullptr, 10);
    return int(std::max<long>(INT_MIN, std::min<long>(INT_MAX, v)));
}


// Markup text passes through the host's text lookup first, so an attribute may hold a lookup key
// in place of the final wording.
Value wide(const char* text) { return Value::fromWString(LookupText(text).c_str()); }

// An absent or unrecognised value returns `keep`, so the caller decides whether that means the
// view's current alignment or a fixed default.
int32_t alignOf(const Attr& a, int32_t keep)
{
    if (a.is("center"))
        return ALIGN_CENTER;
    if (a.is("left"))
        return ALIGN_LEFT;
    if (a.is("right"))
        return ALIGN_RIGHT;
    return keep;
}

// --- factory prologue and common attributes ------------------------------------------------------

View* classView(xmlNode* e, View* parent)
{
    // The class factory receives the same element, class attribute included, and usually ends up
    // back here through make. Without this guard a class attribute would recurse without end.
    if (g_classDepth > 0)
        return nullptr;
    Attr cls(e, "class");
    if (!cls)
        return nullptr;
    ++g_classDepth;
    // An unknown class name yields null, and the caller then falls back to its own view type. The
    // depth is lowered again before children are built, since Build descends only after the
    // factory has returned.
    View* v = CreateElement(cls.c(), e, parent);
    --g_classDepth;
    if (v)
        v->Properties()->addString("dom/class", cls.c());
    return v;
}

// Runs in a fixed order: drawer, flags and scale factors, size, position, then behaviour. Each
// ScaleValue call relies on the flags and factors set before it, and the edge attributes rely on
// the size. With a toolkit class it runs twice on one view, inside the class factory and again in
// the outer one, so steps added here must bear repetition.
void applyCommon(View* v, xmlNode* e, View* parent)
{
    if (g_drawerFactory)
        v->ApplyDrawer(g_drawerFactory, e);
    // A child starts from the low seven bits of its parent's layout flags, so an aspect choice
    // carries down until an element overrides it. A view without a parent starts from 3.
    uint32_t flags = parent ? parent->LayoutFlags() & 127u : 3u;
    if (Attr a(e, "viewportwidth"); a)
        g_refW = float(ParseNumber(a.c()));
    if (Attr a(e, "viewportheight"); a)
        g_refH = float(ParseNumber(a.c()));
    // Alignment named on this element is kept apart from inherited flags, because the horizontal
    // offset below must be set only where the alignment is declared.
    uint32_t own = 0;
    if (Attr a(e, "aspectalign"); a)
        own = a.is("left") ? uint32_t(LAYOUT_ALIGN_LEFT) : a.is("center") ? uint32_t(LAYOUT_ALIGN_CENTER) : a.is("right") ? uint32_t(LAYOUT_ALIGN_RIGHT) : 0u;
    // "width" or "height" selects one axis and clears the other; any other text is read as a
    // boolean that switches both together.
    if (Attr a(e, "aspectscale"); a) {
        if (a.is("width"))
            flags = (flags & ~LAYOUT_VSCALE) | LAYOUT_HSCALE;
        else if (a.is("height"))
            flags = (flags & ~LAYOUT_HSCALE) | LAYOUT_VSCALE;
        else if (ViewBuilder::ParseBool(a.c()))
            flags |= LAYOUT_HSCALE | LAYOUT_VSCALE;
        else
            flags &= ~(LAYOUT_HSCALE | LAYOUT_VSCALE);
    }
    if (Attr a(e, "aspectlimit"); a) {
        if (a.is("width"))
            flags = (flags & ~LAYOUT_VASPECT) | LAYOUT_HASPECT;
        else if (a.is("height"))
            flags = (flags & ~LAYOUT_HASPECT) | LAYOUT_VASPECT;
        else if (ViewBuilder::ParseBool(a.c()))
            flags |= LAYOUT_HASPECT | LAYOUT_VASPECT;
        else
            flags &= ~(LAYOUT_HASPECT | LAYOUT_VASPECT);
    }
    const bool narrow = g_usableW < g_screenW;
    // On a 5760-wide screen with a usable width of 1920, centre shifts by 1920 and right by 3840,
    // the starts of the second and third parts. Left needs no shift.
    if (own & LAYOUT_ALIGN_CENTER)
        v->SetHorizontalOffset(narrow ? g_usableW : 0);
    else if (own & LAYOUT_ALIGN_RIGHT)
        v->SetHorizontalOffset(narrow ? 2 * g_usableW : 0);
    flags |= own;
    const bool aligned = flags & (LAYOUT_ALIGN_LEFT | LAYOUT_ALIGN_CENTER | LAYOUT_ALIGN_RIGHT);
    // Aligned views scale against the usable part, others against the full screen. With a
    // reference width of 1024, a usable 1920 gives 1.875 while the full 5760 gives 5.625. A zero
    // reference size gives factor 0, avoiding a division by zero.
    const float basis = aligned && narrow ? g_usableW : g_screenW;
    const float hScale = g_refW != 0 ? basis / g_refW : 0, vScale = g_refH != 0 ? g_screenH / g_refH : 0;
    if (Attr a(e, "id"); a)
        v->SetName(a.c());
    if (Attr a(e, "enabled"); a)
        v->SetEnabled(ViewBuilder::ParseBool(a.c()));
    // -10000 marks a size the markup left out; the raw numbers are also what SetDesignSize records
    // further down, before any scaling.
    const float width = float(num(e, "width", -10000)), height = float(num(e, "height", -10000));
    const float hAspect = height == 0 ? 1 : vScale, vAspect = width == 0 ? 1 : hScale;
    // Flags and factors have to be in place before the first ScaleValue call below.
    v->SetLayoutFlags(flags);
    v->SetLayoutFactors(hScale, vScale, hAspect, vAspect);
    float w = v->ScaleValue(1, width), h = v->ScaleValue(2, height);
    const float maxW = v->ScaleValue(1, float(num(e, "maxwidth", 10000)));
    const float maxH = v->ScaleValue(2, float(num(e, "maxheight", 10000)));
    v->SetMaxSize(maxW, maxH);
    v->ResizeTo(w, h);
    v->SetDesignSize(width, height);

    // Marks an edge that was not given, so 0 stays usable as a real coordinate.
    constexpr float absent = -10000;
    const float pw = parent ? parent->Width() : 0, ph = parent ? parent->Height() : 0;
    float x = absent, y = absent, top = absent, right = absent;
    // The spellings are tried in this order and the last one present wins, whatever their order in
    // the markup: with both x and left, left counts.
    for (const char* n : {"x", "left", "rleft"})
        if (Attr a(e, n); a)
            x = v->ScaleValue(3, float(ParseNumber(a.c())));
    for (const char* n : {"y", "bottom", "rbottom"})
        if (Attr a(e, n); a)
            y = v->ScaleValue(4, float(ParseNumber(a.c())));
    if (Attr a(e, "top"); a)
        top = v->ScaleValue(4, float(ParseNumber(a.c())));
    // The r-forms of top and right measure inwards from the parent's far edge: rtop 10 in a parent
    // 600 high puts the top at 590, given a scale of 1. Without a parent that edge is 0.
    if (Attr a(e, "rtop"); a)
        top = ph - v->ScaleValue(4, float(ParseNumber(a.c())));
    if (Attr a(e, "right"); a)
        right = v->ScaleValue(3, float(ParseNumber(a.c())));
    if (Attr a(e, "rright"); a)
        right = pw - v->ScaleValue(3, float(ParseNumber(a.c())));
    // Vertical positions grow upwards, so top is y plus height. Bottom 10 with top 50 gives height
    // 40, replacing any height attribute; top alone keeps the height and moves y. With neither,
    // the view is centred in its parent.
    if (top != absent) {
        if (y != absent)
            h = top - y;
        else
            y = top - h;
    } else if (y == absent)
        y = parent ? ph / 2 - h / 2 : 0;
    // In a parent 800 wide, a view 200 wide lands at 300 when no edge is given and at 500 when
    // only right is 700. Left 100 with right 700 fixes the width at 600 and overrides the width
    // attribute.
    if (x == absent)
        x = right != absent ? right - w : parent ? pw / 2 - w / 2 : 0;
    else if (right != absent)
        w = right - x;
    v->MoveTo(x, y);
    // Sized a second time because a pair of opposite edges may have replaced the width or height
    // applied earlier.
    v->ResizeTo(w, h);

    if (Attr a(e, "acceptsfocus"); a)
        v->SetAcceptsFocus(ViewBuilder::ParseBool(a.c()));
    struct Follow {
        const char* name;
        uint32_t bits;
    };
    // Bits combine: followall is 1+2+4+8 and followfont is 64+128. Table order decides conflicts,
    // not markup order, so followfontwidth "true" with followfont "false" ends with both font bits
    // clear.
    static const Follow follows[] = {{"followtop", 4},         {"followleft", 1},       {"followbottom", 8},
                                     {"followright", 2},       {"followall", 15},       {"followfontwidth", 128},
                                     {"followfontheight", 64}, {"followfont", 192}};
    for (const Follow& f : follows)
        if (Attr a(e, f.name); a) {
            uint32_t ff = v->FollowFlags();
            v->SetFollowFlags(ViewBuilder::ParseBool(a.c()) ? ff | f.bits : ff & ~f.bits);
        }
    if (Attr a(e, "layer"); a) {
        const int layer = integer(a.c());
        if (layer != v->Layer())
            v->SetLayer(layer);
    }
    if (Attr a(e, "moveondrag"); a)
        v->SetMoveOnDrag(ViewBuilder::ParseBool(a.c()));
    // Declarations are written into the view's drawer, which exists only if ApplyDrawer ran at the
    // top; hence the factory check and the late position.
    if (Attr a(e, "style"); a && g_drawerFactory)
        ApplyStyle(v, a.c());
    if (Attr a(e, "acceptmouseclick"); a)
        v->SetAcceptsMouseClicks(ViewBuilder::ParseBool(a.c()));
    if (Attr a(e, "tip"); a)
        v->SetTooltip(LookupText(a.c()).c_str());
    if (Attr a(e, "modal"); a)
        v->SetModal(ViewBuilder::ParseBool(a.c()));
}

// Creates the view for a factory. `out` receives the view in every case, while the returned
// pointer is null when a class attribute produced a view that is not a T. Callers therefore guard
// type-specific setup with the result but still return `out`.
template <class T>
T* make(xmlNode* e, View* parent, View** out)
{
    View* v = classView(e, parent);
    if (!v)
        v = new T();
    applyCommon(v, e, parent);
    *out = v;
    return dynamic_cast<T*>(v);
}

void controlAttributes(Control* c, xmlNode* e)
{
    if (!c)
        return;
    if (Attr a(e, "label"); a)
        c->SetLabel(wide(a.c()));
    // Only the exact text "true" checks the control; "1" or "yes" gives false, unlike the
    // attributes read through ParseBool.
    if (Attr a(e, "checked"); a)
        c->SetValue(Value(a.is("true")));
}

// Both attributes write the same value, so label wins when an element has the two.
void valueAndLabel(View* v, xmlNode* e)
{
    if (Attr a(e, "value"); a)
        v->SetValue(wide(a.c()));
    if (Attr a(e, "label"); a)
        v->SetValue(wide(a.c()));
}

// Callers that must keep an existing image test hasAttr first, because an absent attribute returns
// an empty reference here.
ImageRef imageAttr(xmlNode* e, const char* name)
{
    Attr a(e, name);
    return a ? LookupImage(a.c(), 0) : ImageRef();
}

// --- the toolkit's elements ----------------------------------------------------------------------

View* fView(xmlNode* e, View* p)
{
    View* v;
    make<View>(e, p, &v);
    return v;
}

View* fWindow(xmlNode* e, View* p)
{
    View* v = fView(e, p);
    v->SetWindow(true);
    return v;
}

View* fViewport(xmlNode* e, View* p)
{
    View* v = fView(e, p);
    v->SetAcceptsMouseClicks(false);
    // Overrides whatever position and size the common attributes gave, so a viewport covers the
    // full screen regardless of its markup.
    v->MoveTo(0, 0);
    v->ResizeTo(g_screenW, g_screenH);
    return v;
}

View* fImage(xmlNode* e, View* p)
{
    View* v;
    if (auto* iv = make<ImageView>(e, p, &v); iv && hasAttr(e, "src"))
        iv->Image() = imageAttr(e, "src");
    return v;
}

View* fStencil(xmlNode* e, View* p)
{
    View* v;
    if (auto* sv = make<StencilView>(e, p, &v); sv && hasAttr(e, "src"))
        sv->Image() = imageAttr(e, "src");
    return v;
}

// Makes no view: the script text is stored on the parent's properties, so a script without a
// parent is dropped.
View* fScript(xmlNode* e, View* p)
{
    if (!p)
        return nullptr;
    const bool isPrivate = [&] {
        Attr a(e, "private");
        return a ? ViewBuilder::ParseBool(a.c()) : false;
    }();
    for (xmlNode* c = e->children; c; c = c->next) {
        // Comment nodes count too, so a script body may be wrapped in an XML comment.
        if (c->type != XML_TEXT_NODE && c->type != XML_COMMENT_NODE)
            continue;
        const char* text = reinterpret_cast<const char*>(c->content);
        if (!text)
            continue;
        bool ink = false;
        // The cast matters because isspace is undefined for negative values, which bytes above 127
        // would be where char is signed.
        for (const char* q = text; *q && !ink; ++q)
            ink = !isspace(static_cast<unsigned char>(*q));
        if (!ink)
            continue;
        // Text and privacy flag are written as a pair for each non-blank piece; keep the two calls
        // together.
        p->Properties()->addString("dom/script", text);
        p->Properties()->addBool("dom/script/private", isPrivate);
    }
    return nullptr;
}

View* fCaption(xmlNode* e, View* p)
{
    View* v;
    if (auto* c = make<Caption>(e, p, &v)) {
        valueAndLabel(c, e);
        Attr a(e, "align");
        c->SetAlignment(alignOf(a, c->Alignment()));
        // Runs after the common attributes, so it sees the final size. Either dimension at or
        // below zero switches to sizing by content.
        if (c->Width() <= 0 || c->Height() <= 0)
            c->SetAutoSize(true);
    }
    return v;
}

View* fTabView(xmlNode* e, View* p)
{
    View* v;
    make<TabView>(e, p, &v);
    return v;
}

// Useful as a plain view too: the tab record is added only when the parent really is a TabView.
// AddTab gets just the record; the page view itself is attached later by Build.
View* fTab(xmlNode* e, View* p)
{
    View* v = fView(e, p);
    if (auto* tabs = dynamic_cast<TabView*>(p)) {
        TabRecord tab;
        tab.alignment = Attr(e, "align").is("right") ? 1 : 0;
        if (Attr a(e, "label"); a)
            tab.label = LookupText(a.c());
        if (Attr a(e, "showtab"); a)
            tab.shown = ViewBuilder::ParseBool(a.c());
        // The tooltip moves from the page to its tab, and is cleared on the page so that it does
        // not show over the page's contents as well.
        tab.tooltip = v->TooltipText();
        v->SetTooltip(u"");
        tabs->AddTab(tab);
    }
    return v;
}

View* fButton(xmlNode* e, View* p)
{
    View* v;
    if (auto* b = make<Button>(e, p, &v)) {
        controlAttributes(b, e);
        if (Attr a(e, "toggle"); a)
            b->SetToggle(a.is("true"));
    }
    return v;
}

View* fCheckbox(xmlNode* e, View* p)
{
    View* v;
    controlAttributes(make<Checkbox>(e, p, &v), e);
    return v;
}

View* fProgress(xmlNode* e, View* p)
{
    View* v;
    if (auto* b = make<ProgressBar>(e, p, &v)) {
        if (hasAttr(e, "fill"))
            b->Fill() = imageAttr(e, "fill");
        if (hasAttr(e, "background"))
            b->Background() = imageAttr(e, "background");
        // The range is set before the value so that the value meets its final limits; left out, it
        // runs from 0 to 1.
        b->SetRange(float(num(e, "minvalue", 0)), float(num(e, "maxvalue", 1)));
        if (Attr a(e, "value"); a)
            b->SetValue(Value(float(ParseNumber(a.c()))));
        Attr o(e, "orient");
        b->SetOrientation(o.is("rightleft")   ? PROGRESS_RIGHTLEFT
                          : o.is("bottomtop") ? PROGRESS_BOTTOMTOP
                          : o.is("topbottom") ? PROGRESS_TOPBOTTOM
                                              : PROGRESS_LEFTRIGHT);
    }
    return v;
}

View* fStack(xmlNode* e, View* p)
{
    View* v;
    make<StackView>(e, p, &v);
    return v;
}

View* fList(xmlNode* e, View* p)
{
    View* v;
    make<ListView>(e, p, &v);
    return v;
}

void textAttributes(TextView* t, xmlNode* e)
{
    if (!t)
        return;
    if (Attr a(e, "maxlength"); a)
        t->SetMaxLength(integer(a.c()));
    const float sx = float(num(e, "fontshadowx", 0)), sy = float(num(e, "fontshadowy", 0));
    if (sx != 0 || sy != 0)
        t->SetShadow(sx, sy);
    xmlChar* content = xmlNodeGetContent(e);
    if (content) {
        const char* raw = reinterpret_cast<const char*>(content);
        // The looked-up text serves only to decide whether there is anything visible to show. The
        // raw text goes to the view, and whitespace-only content, such as indentation between
        // tags, leaves the view's text alone.
        const std::u16string shown = LookupText(raw);
        bool ink = false;
        for (char16_t c : shown)
            ink = ink || !(c == ' ' || (c >= 9 && c <= 13));
        if (ink)
            t->SetTextUtf8(raw);
        // xmlNodeGetContent returns an allocated copy, freed here after its last use through
        // `raw`.
        xmlFree(content);
    }
}

View* fText(xmlNode* e, View* p)
{
    View* v;
    textAttributes(make<TextView>(e, p, &v), e);
    return v;
}

View* fConsole(xmlNode* e, View* p)
{
    View* v;
    make<ConsoleView>(e, p, &v);
    return v;
}

View* fTooltip(xmlNode* e, View* p)
{
    View* v = fText(e, p);
    // The tooltip is named after the innermost file being loaded, replacing any id, so it can be
    // found by file path. The list is empty when the factory runs outside a load.
    if (!g_loading.empty())
        v->SetName(g_loading.back().c_str());
    v->SetMaxSize(v->Width(), v->Height());
    v->Hide();
    return v;
}

View* fTextControl(xmlNode* e, View* p)
{
    View* v;
    if (auto* t = make<TextControl>(e, p, &v))
        ApplyTextControlAttributes(t, e);
    return v;
}

View* fIme(xmlNode* e, View* p)
{
    View* v;
    make<IMEControl>(e, p, &v);
    return v;
}

View* fPopup(xmlNode* e, View* p)
{
    View* v;
    make<PopupMenuButton>(e, p, &v);
    return v;
}

// A menu item is not a view, so null is returned in each case and Build has nothing to attach.
// Outside a popup that has a menu the element is ignored.
View* fMenuItem(xmlNode* e, View* p)
{
    auto* button = dynamic_cast<PopupMenuButton*>(p);
    if (!button || !button->GetMenu())
        return nullptr;
    auto* item = new MenuItem();
    if (Attr a(e, "label"); a)
        item->SetLabel(LookupText(a.c()).c_str());
    // A nonzero result means the menu did not take the item, so it is still ours to delete. After
    // zero it must not be touched here.
    if (button->GetMenu()->AddItem(item) != 0)
        delete item;
    return nullptr;
}

View* loadDocument(const char* path, const FileCallbacks* table, View* parent);

View* fInclude(xmlNode* e, View* p)
{
    Attr file(e, "file");
    if (!file)
        return nullptr;
    // The inner Build already attaches the included root to `p`, and the outer one skips AddChild
    // because the view has a parent. Events and children on the include element then go to that
    // root.
    return loadDocument(file.c(), g_loadTable, p);
}

// Written out instead of using make because the constructor needs the orientation. Anything but
// "horizontal" gives a vertical bar, whereas a slider defaults to horizontal.
View* fScrollbar(xmlNode* e, View* p)
{
    const bool horizontal = Attr(e, "orient").is("horizontal");
    View* v = classView(e, p);
    if (!v)
        v = new Scrollbar(horizontal);
    applyCommon(v, e, p);
    if (auto* s = dynamic_cast<Scrollbar*>(v)) {
        // Scaled with the factors the common attributes just set, so the size takes effect.
        const float size = float(num(e, "minbarsize", 20));
        s->SetMinBarSize(s->ScaleValue(horizontal ? 1 : 2, size));
    }
    // Set last, so it replaces any layer attribute.
    v->SetLayer(100);
    return v;
}

View* fRow(xmlNode* e, View* p)
{
    View* v = fView(e, p);
    // Under a list the row goes in through AddRow; under any other parent it is an ordinary view.
    // Build later calls AddChild only if the row has no parent by then.
    if (auto* list = dynamic_cast<ListView*>(p))
        list->AddRow(v, nullptr, true);
    return v;
}

View* fSlider(xmlNode* e, View* p)
{
    const bool vertical = Attr(e, "orient").is("vertical");
    View* v = classView(e, p);
    if (!v)
        v = new Slider(!vertical);
    applyCommon(v, e, p);
    if (auto* s = dynamic_cast<Slider*>(v)) {
        // Missing limits keep the slider's own defaults.
        s->SetRange(float(num(e, "minvalue", s->Minimum())), float(num(e, "maxvalue", s->Maximum())));
        // Read after the common attributes so that thumb sizes from an inline style are seen. A
        // value like "12px" gives 12, and a missing property gives 0.
        if (auto* css = dynamic_cast<CSSViewDrawer*>(s->Drawer())) {
            const char* tw = css->StyleProperty("thumb-width");
            const char* th = css->StyleProperty("thumb-height");
            s->SetThumbSize(tw ? float(ParseNumber(tw)) : 0, th ? float(ParseNumber(th)) : 0);
        }
    }
    return v;
}

// Shared by two menu types that differ only in their first state: the context menu starts hidden,
// the other stays shown.
template <class Menu>
View* menuFactory(xmlNode* e, View* p, bool hide)
{
    View* v;
    if (auto* m = make<Menu>(e, p, &v)) {
        valueAndLabel(m, e);
        Attr a(e, "align");
        m->SetAlignment(alignOf(a, m->Alignment()));
        m->SetChildOffset(float(num(e, "hindent", 0)), float(num(e, "vindent", 0)));
        if (hide)
            m->Hide();
    }
    return v;
}

View* fContextMenu(xmlNode* e, View* p) { return menuFactory<ContextMenu>(e, p, true); }
View* fCtxMenu(xmlNode* e, View* p) { return menuFactory<CtxMenu>(e, p, false); }

View* fRadioButton(xmlNode* e, View* p)
{
    View* v;
    controlAttributes(make<RadioButton>(e, p, &v), e);
    return v;
}

View* fRadioGroup(xmlNode* e, View* p)
{
    View* v;
    controlAttributes(make<RadioGroup>(e, p, &v), e);
    return v;
}

View* fPanel(xmlNode* e, View* p)
{
    View* v;
    if (auto* panel = make<Panel>(e, p, &v)) {
        valueAndLabel(panel, e);
        // An absent align leaves the panel as it is, but an unrecognised one sets left, unlike
        // fCaption, which keeps the current alignment.
        if (Attr a(e, "align"); a)
            panel->SetAlignment(alignOf(a, ALIGN_LEFT));
    }
    return v;
}

View* fMirror(xmlNode* e, View* p)
{
    View* v;
    make<MirrorView>(e, p, &v);
    return v;
}

// Runs once, at the first LoadFile, and overwrites entries of the same name. A host replacing a
// toolkit element must therefore register it after that first load; before it, CreateElement knows
// only host elements.
void registerToolkit()
{
    if (g_toolkitRegistered)
        return;
    g_toolkitRegistered = true;
    static const std::pair<const char*, ElementFactory> names[] = {
        {"view", fView},
        {"image", fImage},
        {"stencil", fStencil},
        {"script", fScript},
        {"caption", fCaption},
        {"tabview", fTabView},
        {"tab", fTab},
        {"button", fButton},
        {"checkbox", fCheckbox},
        {"progressbar", fProgress},
        {"viewport", fViewport},
        {"stackview", fStack},
        {"list", fList},
        {"text", fText},
        {"textcontrol", fTextControl},
        {"imecontrol", fIme},
        {"popup", fPopup},
        {"menuitem", fMenuItem},
        {"include", fInclude},
        {"scrollbar", fScrollbar},
        {"row", fRow},
        {"slider", fSlider},
        {"tooltip", fTooltip},
        {"window", fWindow},
        {"contextmenu", fContextMenu},
        {"ctxmenu", fCtxMenu},
        {"radiobutton", fRadioButton},
        {"radiogroup", fRadioGroup},
        {"panel", fPanel},
        {"console", fConsole},
        {"mirror", fMirror},
    };
    // Raise this count together with the table when adding an element.
    static_assert(sizeof names / sizeof names[0] == 31);
    for (const auto& [name, factory] : names)
        elements()[name] = factory;
}

const char* const kEvents[] = {"onclick",     "onload",       "onunload",     "ondrag",       "onshow",
                               "onhide",      "onupdate",     "onenter",      "onmouseenter", "onmouseexit",
                               "onmouseover", "onselect",     "ondblselect",  "ondblclick",   "onmousedown",
                               "onmouseup",   "onrightclick", "ontab"};

// Handler text is kept as a property, for example onclick under "dom/onclick". The ontab handler
// is stored only on a TabView.
void storeEvents(View* v, xmlNode* e)
{
    for (const char* name : kEvents) {
        if (strcmp(name, "ontab") == 0 && !dynamic_cast<TabView*>(v))
            continue;
        Attr a(e, name);
        if (!a)
            continue;
        const std::string field = std::string("dom/") + name;
        v->Properties()->addString(field.c_str(), a.c());
    }
}

// Parses and builds one file; refuses a file already on the include chain.
View* loadDocument(const char* path, const FileCallbacks* table, View* parent)
{
    // Paths are compared as text. If a.xml includes b.xml and b.xml includes a.xml, the second
    // a.xml yields null. Including one file twice in a row is fine, since its entry is popped when
    // its load ends.
    if (!path || std::find(g_loading.begin(), g_loading.end(), path) != g_loading.end())
        return nullptr;
    xmlDoc* doc = XmlReadFile(path, table, XML_PARSE_RECOVER | XML_PARSE_DTDLOAD | XML_PARSE_NOENT |
                                               XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc)
        return nullptr;
    // Saved and put back below, as an include runs this function again while the outer load is
    // still going.
    const FileCallbacks* outerTable = g_loadTable;
    g_loadTable = table;
    g_loading.emplace_back(path);
    View* view = nullptr;
    if (xmlNode* root = xmlDocGetRootElement(doc)) {
        // Only the root element: siblings of the root can't exist in a well-formed document,
        // and in recover mode anything after it is dropped.
        xmlNode* next = root->next;
        // Build walks the sibling chain, so it is cut for the call and rejoined before xmlFreeDoc,
        // which must still reach the later nodes to free them.
        root->next = nullptr;
        view = ViewBuilder::Build(root, parent);
        root->next = next;
    }
    g_loading.pop_back();
    g_loadTable = outerTable;
    xmlFreeDoc(doc);
    return view;
}

} // namespace

// --- public --------------------------------------------------------------------------------------

double ParseNumber(const char* text) { return text ? strtod_l(text, nullptr, cLocale()) : 0; }

void RegisterElement(const char* name, ElementFactory factory)
{
    if (name)
        elements()[name] = factory;
}

void ApplyElementAttributes(View* view, _xmlNode* element, View* parent)
{
    if (view && element)
        applyCommon(view, element, parent);
}

void ApplyTextControlAttributes(TextControl* t, _xmlNode* e)
{
    if (!t || !e)
        return;
    if (Attr a(e, "maxlength"); a)
        t->SetMaxLength(integer(a.c()));
    Attr al(e, "align");
    if (al)
        t->SetAlignment(alignOf(al, ALIGN_LEFT));
    if (Attr a(e, "history"); a)
        t->SetHistorySize(integer(a.c()));
    if (Attr a(e, "obscure"); a)
        t->SetObscure(a.is("true"));
    if (Attr a(e, "fakelength"); a)
        t->SetFakeLength(integer(a.c()));
    if (Attr a(e, "maintainfake"); a)
        t->SetMaintainFake(a.is("true"));
}

View* CreateElement(const char* name, _xmlNode* element, View* parent)
{
    if (!name)
        return nullptr;
    ElementFactory f = elements()[name]; // an unknown name gets an empty entry
    return f ? f(element, parent) : nullptr;
}

// Only the exact words "false", "no" and "0" are false. Null, an empty string and "FALSE" all
// count as true, so test for presence before calling.
bool ViewBuilder::ParseBool(const char* text)
{
    return !(text && (strcmp(text, "false") == 0 || strcmp(text, "no") == 0 || strcmp(text, "0") == 0));
}

View* ViewBuilder::LoadFile(const char* path, const FileCallbacks* files, View* parent)
{
    registerToolkit();
    // Undoes any viewport size left by an earlier load, which would otherwise scale this page.
    g_refW = 1024;
    g_refH = 768;
    const FileCallbacks* table = files ? files : &Trel::GetFileCallbacks();
    View* view = loadDocument(path, table, parent);
    if (view && path && *path)
        view->SetFilePath(path);
    return view;
}

// Builds an element chain depth first and returns the view of its last element, or null if that
// element made none. With a parent, the views made here are attached to it; without one, the
// caller owns the returned view.
View* ViewBuilder::Build(_xmlNode* element, View* parent)
{
    View* last = nullptr;
    for (xmlNode* e = element; e; e = e->next) {
        if (e->type != XML_ELEMENT_NODE)
            continue;
        View* v = CreateElement(reinterpret_cast<const char*>(e->name), e, parent);
        if (v) {
            storeEvents(v, e);
            // A factory may already have attached the view, as an include does, so only a view
            // without a parent is added.
            if (parent && !v->Parent())
                parent->AddChild(v);
        }
        // An element that makes no view is transparent: its children are built directly under the
        // surrounding parent.
        View* inner = Build(e->children, v ? v : parent);
        // Without any parent only the last view is handed out; the others would be lost.
        if (!v && !parent && inner && !inner->Parent())
            delete inner;
        // An earlier top-level view is freed once a later element takes its place. The parent
        // check spares views owned elsewhere.
        if (!parent && last && last != v && !last->Parent())
            delete last;
        last = v;
    }
    return last;
}

// At or above the threshold ratio the screen is treated as three equal parts: 5760 by 1080 is
// about 5.33, so with a threshold of 4 the usable width is 1920. A height of 0 skips the division
// and keeps the full width. Views already built are not laid out again here.
void SetScreenSize(float width, float height, float threshold)
{
    g_screenW = width;
    g_screenH = height;
    g_usableW = height > 0 && width / height >= threshold ? width / 3 : width;
}

void GetScreenSize(float* width, float* height, float* usable)
{
    *width = g_screenW;
    *height = g_screenH;
    *usable = g_usableW;
}

void SetImageLookup(ImageLookup lookup) { g_imageLookup = lookup; }
ImageLookup GetImageLookup() { return g_imageLookup; }

// The hook fills the reference through a pointer; with no hook or a null name the caller gets an
// empty one.
ImageRef LookupImage(const char* name, int mode)
{
    ImageRef ref;
    if (g_imageLookup && name)
        g_imageLookup(&ref, name, mode);
    return ref;
}

void SetTextureCreation(TextureCreation hook) { g_textureCreation = hook; }
void SetTextureRelease(TextureRelease hook) { g_textureRelease = hook; }

ImageRef CreateTexture(int width, int height, int kind)
{
    ImageRef ref;
    if (g_textureCreation)
        g_textureCreation(&ref, width, height, kind);
    return ref;
}

void ReleaseTexture(int texture)
{
    if (g_textureRelease)
        g_textureRelease(texture);
}

void SetDrawerFactory(ViewDrawerFactory* factory) { g_drawerFactory = factory; }
ViewDrawerFactory* GetDrawerFactory() { return g_drawerFactory; }

void SetClipboardCallback(ClipboardCallback callback) { g_clipboard = callback; }
// Without a callback nothing is stored and the result is empty, so callers need no check of their
// own.
std::u16string Clipboard(const char16_t* text) { return g_clipboard ? g_clipboard(text) : std::u16string(); }

// One function for both directions: non-null text is written and returned unchanged, null reads
// the clipboard. An empty string is not null, so it is written.
std::u16string SystemClipboard(const char16_t* text)
{
    if (text) {
        platClipboardSetText(ToUtf8(text));
        return text;
    }
    return ToWide(platClipboardGetText().c_str());
}

void SetTextLookup(TextLookup lookup) { g_textLookup = lookup; }
// Null and empty text never reach the hook. Without a hook the text itself is converted and shown.
std::u16string LookupText(const char* text)
{
    if (!text || !*text)
        return u"";
    return g_textLookup ? g_textLookup(text) : std::u16string(ToWide(text));
}

void SetWideTextLookup(WideTextLookup lookup) { g_wideTextLookup = lookup; }
std::u16string LookupWideText(const char16_t* text)
{
    if (!text || !*text)
        return u"";
    return g_wideTextLookup ? g_wideTextLookup(text) : std::u16string(text);
}

// Parses "name: value" pairs split by semicolons; "color: red; thumb-width: 12px" sets color to
// red and thumb-width to 12px. Does nothing unless the view's drawer is a CSSViewDrawer.
void ApplyStyle(View* view, const char* declarations)
{
    auto* css = view ? dynamic_cast<CSSViewDrawer*>(view->Drawer()) : nullptr;
    if (!css || !declarations)
        return;
    // Removes whitespace everywhere, not just at the ends, so "1 2" becomes "12".
    auto squeeze = [](const std::string& s) {
        std::string out;
        for (char c : s)
            if (!isspace(static_cast<unsigned char>(c)))
                out += c;
        return out;
    };
    std::string all = declarations;
    size_t start = 0;
    // `start` may equal the size after a trailing semicolon; the last part is then empty, has no
    // colon and is skipped. Otherwise the final step sets it to size + 1, which ends the loop.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string part = all.substr(start, end - start);
        const size_t colon = part.find(':');
        if (colon != std::string::npos) {
            const size_t second = part.find(':', colon + 1);
            const std::string name = squeeze(part.substr(0, colon));
            // The value stops at a second colon: "a:b:c" sets a to b.
            const std::string value = squeeze(part.substr(colon + 1, second == std::string::npos ? std::string::npos
                                                                                              : second - colon - 1));
            css->SetStyleProperty(name.c_str(), value.c_str());
        }
        start = end + 1;
    }
}

} // namespace Trel
