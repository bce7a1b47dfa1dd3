// Style drawers and the widget drawers.
#include "trel/drawer.h"
#include "trel/builder.h"
#include "trel/control.h"
#include "trel/widgets.h"

#include <GL/glew.h>

#include <cstring>
#include <strings.h>

namespace Trel {

namespace {

// Turns style properties given as text into state on a view and its drawer, and draws from that
// state. Each property passes through SetStyleProperty, which records the text, updates the view
// or the drawer's own fields, then recomputes the active flag, the sizes and the border insets.
// Drawing later reads those fields together with the colours kept in the view, working in
// coordinates where y grows upwards. The widget drawers replace the base Draw with their own
// images and label, except the slider's, which only takes extra properties. The factory chooses
// the drawer from the view's dynamic type.
struct ImageName {
    const char* name;
    int slot;
    int mode;
};

// SetStyleProperty searches this table only after its built-in names have failed, and stops at the
// first match, so a name listed here must be unique and must not equal a built-in one. A new image
// needs both an enumerator before IMG_COUNT and a row here.
constexpr ImageName kImages[] = {
    {"background-image", IMG_BACKGROUND, 0},
    {"border-topleft", IMG_BORDER_TOPLEFT, 0},
    {"border-topright", IMG_BORDER_TOPRIGHT, 0},
    {"border-top", IMG_BORDER_TOP, 1},
    {"border-top-corner", IMG_BORDER_TOP_CORNER, 0},
    {"border-bottom-corner", IMG_BORDER_BOTTOM_CORNER, 0},
    {"border-left", IMG_BORDER_LEFT, 1},
    {"border-right", IMG_BORDER_RIGHT, 1},
    {"border-bottomleft", IMG_BORDER_BOTTOMLEFT, 0},
    {"border-bottom", IMG_BORDER_BOTTOM, 1},
    {"border-bottomright", IMG_BORDER_BOTTOMRIGHT, 0},
    {"control-on", IMG_CONTROL_ON, 0},
    {"control-off", IMG_CONTROL_OFF, 0},
    {"control-on-back", IMG_CONTROL_ON_BACK, 0},
    {"control-on-endcap", IMG_CONTROL_ON_ENDCAP, 0},
    {"control-off-back", IMG_CONTROL_OFF_BACK, 0},
    {"control-off-endcap", IMG_CONTROL_OFF_ENDCAP, 0},
    {"border-vertical", IMG_BORDER_VERTICAL, 1},
    {"border-horizontal", IMG_BORDER_HORIZONTAL, 1},
    {"border-corner", IMG_BORDER_CORNER, 0},
    {"border-sides", IMG_BORDER_SIDES, 1},
    {"control-disabled", IMG_CONTROL_DISABLED, 0},
};

// Fills with the context's current colour, so callers set the colour and turn texturing off first.
// The corners run from bottom left to bottom right, top right and top left.
void fillRect(GraphicsContext* gc, float x1, float y1, float x2, float y2)
{
    const Point q[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    gc->DrawQuad(q, nullptr);
}

void outlineRect(GraphicsContext* gc, float x1, float y1, float x2, float y2)
{
    const Point q[4] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    gc->DrawPolyline(4, q, true);
}

// Copies the label's wide text into *out, turning a null text into an empty string, so callers can
// measure and draw *out without a check. Answers false for an empty label.
bool labelText(const Value& label, std::u16string* out)
{
    const char16_t* t = label.ToWideString();
    *out = t ? t : u"";
    return !out->empty();
}

} // namespace

// Only `a` may be null; the other three are written at once. Parsing stops at the first incomplete
// or non-hex pair and keeps what it has: "#ff80" gives red 1, green 128/255 (about 0.5), blue 0,
// alpha 1. Text without a leading '#' therefore yields opaque black, and alpha 0 has to be spelled
// out, as in "#00000000".
void ParseColor(const char* text, float* r, float* g, float* b, float* a)
{
    float* out[4] = {r, g, b, a};
    *r = *g = *b = 0;
    if (a)
        *a = 1;
    if (!text || text[0] != '#')
        return;
    const char* p = text + 1;
    for (int i = 0; i < 4; ++i, p += 2) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        // p[0] is tested before p[1], so an odd digit at the end of the text never leads to a read
        // past the terminator.
        if (!p[0] || !p[1])
            return;
        int hi = hex(p[0]), lo = hex(p[1]);
        if (hi < 0 || lo < 0)
            return;
        if (out[i])
            *out[i] = float(hi * 16 + lo) / 255.0f;
    }
}

// --- CSSViewDrawer -------------------------------------------------------------------------

CSSViewDrawer::CSSViewDrawer(View* view, View* root, ImageLookup lookup) : view_(view), root_(root), lookup_(lookup)
{
    active_ = false;
}

// The root's context is preferred because fonts are loaded through it; the view's own is the
// fallback when there is no root or the root has no context. The drawing methods do not use this
// and ask the view directly.
GraphicsContext* CSSViewDrawer::context() const
{
    if (root_)
        if (GraphicsContext* gc = root_->GetGraphicsContext())
            return gc;
    return view_ ? view_->GetGraphicsContext() : nullptr;
}

// The pointer belongs to the stored string and is good only until the same property is set again
// or the drawer is destroyed.
const char* CSSViewDrawer::StyleProperty(const char* name) const
{
    auto it = properties_.find(name ? name : "");
    return it == properties_.end() ? nullptr : it->second.c_str();
}

// Names are matched with exact case. Whatever the name, the tail of the method runs: it recomputes
// active_, applies any size again and writes the insets back.
void CSSViewDrawer::SetStyleProperty(const char* name, const char* value)
{
    if (!name || !view_)
        return;
    if (!value)
        value = "";
    // Stored before the name is recognised, so an unknown property can still be read back through
    // StyleProperty. A null value is kept as an empty string.
    properties_[name] = value;
    GraphicsContext* gc = context();
    std::string fontName = gc ? gc->FontName(0) : "";
    // The view keeps right, left, top, bottom; the drawer left, right, top, bottom.
    float ins[4];
    {
        // Starting from the view's present insets means a property that sets one side keeps the
        // other three, including insets that were changed on the view directly.
        float r, l, t, b;
        view_->GetInsets(&r, &l, &t, &b);
        ins[0] = l;
        ins[1] = r;
        ins[2] = t;
        ins[3] = b;
    }
    // Worked out for every property, but used only by the branches that expect a number.
    const double number = ParseNumber(value);
    const float hlen = view_->ScaleValue(1, float(number)), vlen = view_->ScaleValue(2, float(number));
    float f = 0, g = 0;
    auto is = [name](const char* n) { return strcmp(name, n) == 0; };
    float c[4];
    auto colour = [&](float* dst) {
        ParseColor(value, &c[0], &c[1], &c[2], &c[3]);
        memcpy(dst, c, sizeof c);
    };
    if (is("width"))
        width_ = hlen;
    else if (is("height"))
        height_ = vlen;
    else if (is("font-size")) {
        f = vlen;
        // A leading sign makes the size relative to font 0 of the context. If the scaled value is
        // 2 and font 0 has size 12, size 14 is loaded and 2 is handed to SetFont as its second
        // argument. With an unsigned value that argument is 0.
        if ((value[0] == '+' || value[0] == '-') && gc) {
            g = f;
            f += float(gc->FontSize(0));
        }
    } else if (is("transparency")) {
        static const char* const groups[] = {"TRANSPARENCY_HUD", "TRANSPARENCY_CHAT", "TRANSPARENCY_MINIMAP",
                                             "TRANSPARENCY_VOICE"};
        // Groups count from 1 in the order of the list, so "TRANSPARENCY_MINIMAP" selects 3.
        // Another text leaves the view's group unchanged.
        for (int i = 0; i < 4; ++i)
            if (strcmp(value, groups[i]) == 0)
                view_->SetTransparencyGroup(i + 1);
    } else if (is("background-color")) {
        // Background, border and text colours are held by the view and read at each draw, so a
        // later change made on the view itself also shows. None of them makes the drawer active.
        colour(c);
        view_->SetBackgroundColor(c[0], c[1], c[2], c[3]);
    } else if (is("border-color")) {
        colour(c);
        view_->SetBorderColor(c[0], c[1], c[2], c[3]);
    } else if (is("color")) {
        colour(c);
        view_->SetTextColor(c[0], c[1], c[2], c[3]);
    } else if (is("control-on-color"))
        colour(controlOn_);
    else if (is("text-align")) {
        // The property acts only on captions; for another kind of view it is merely recorded. An
        // unknown word keeps the present alignment.
        if (auto* cap = dynamic_cast<Caption*>(view_)) {
            if (strcmp(value, "left") == 0)
                cap->SetAlignment(ALIGN_LEFT);
            else if (strcmp(value, "center") == 0)
                cap->SetAlignment(ALIGN_CENTER);
            else if (strcmp(value, "right") == 0)
                cap->SetAlignment(ALIGN_RIGHT);
        }
    } else if (is("border-width"))
        ins[0] = ins[1] = hlen;
    else if (is("border-height"))
        ins[2] = ins[3] = vlen;
    else if (is("border-size-left"))
        ins[0] = view_->ScaleValue(3, float(number));
    else if (is("border-size-right"))
        ins[1] = view_->ScaleValue(3, float(number));
    else if (is("border-size-top"))
        ins[2] = vlen;
    else if (is("border-size-bottom"))
        ins[3] = vlen;
    else if (is("tooltip"))
        view_->SetTooltip(ToWide(value));
    else if (is("tooltip-delay"))
        view_->SetTooltipDelay(int32_t(number));
    else if (is("tab-align")) {
        if (auto* tabs = dynamic_cast<TabView*>(view_)) {
            if (strcmp(value, "left") == 0)
                tabs->SetTabAlignment(TABS_LEFT);
            else if (strcmp(value, "right") == 0)
                tabs->SetTabAlignment(TABS_RIGHT);
            else if (strcmp(value, "bottom") == 0)
                tabs->SetTabAlignment(TABS_BOTTOM);
        }
    } else if (is("shadow-type")) {
        if (strcmp(value, "point") == 0)
            shadowType_ = SHADOW_POINT;
        else if (strcmp(value, "shade") == 0)
            shadowType_ = SHADOW_SHADE;
    } else if (is("shadow-color"))
        colour(shadow_);
    else if (is("shadow-border-color"))
        colour(shadowBorder_);
    else {
        // With no lookup the slot stays as it was. With one, the slot takes whatever reference the
        // lookup leaves, so an image that ends up with a negative texture empties a slot that was
        // filled before.
        for (const ImageName& im : kImages)
            if (is(im.name)) {
                if (lookup_) {
                    ImageRef ref;
                    lookup_(&ref, value, im.mode);
                    images_[im.slot] = ref;
                }
                break;
            }
    }
    bool any = false;
    for (const ImageRef& im : images_)
        any = any || im.texture >= 0;
    // Recomputed from scratch on each call, so a drawer can also turn inactive again, for instance
    // when its only source was a shadow colour that is now set to "#00000000".
    active_ = any || shadow_[3] != 0 || shadowBorder_[3] != 0;
    // Once either size is above 0, every later property applies both again, replacing sizes set on
    // the view in the meantime. A dimension that was never given is passed as 0.
    if (width_ > 0 || height_ > 0) {
        view_->SetPreferredSize(width_, height_);
        view_->SetMinSize(width_, height_);
    }
    // Without a context no font is loaded, though the text of the property stays recorded. Sizes
    // of 0 or less are ignored too, which a large negative relative size can produce.
    if (f > 0 && gc) {
        view_->SetFont(gc->LoadFont(fontName.c_str(), int(f)), int(g));
    }
    // The drawer's copy, which the drawing code uses, is refreshed here only; insets changed
    // directly on the view reach it with the next property. The view takes right before left,
    // hence the swapped first two arguments.
    memcpy(borders_, ins, sizeof ins);
    view_->SetInsets(ins[1], ins[0], ins[2], ins[3]);
}

// Painted from back to front: the shadow lies under the background and the border comes last. A
// shadow needs both a colour with alpha and a "shadow-type", since the type starts as SHADOW_NONE.
void CSSViewDrawer::Draw(View*, GraphicsContext*)
{
    if (!view_)
        return;
    if (shadow_[3] != 0 && (shadowType_ == SHADOW_POINT || shadowType_ == SHADOW_SHADE))
        DrawShadow();
    DrawBackground(view_->Width(), view_->Height());
    DrawBorder(view_->Width(), view_->Height());
}

// The size is a parameter because a subclass may paint less than the whole view; the tab drawer
// leaves out its strip. A background image covers the full area and replaces the colour.
void CSSViewDrawer::DrawBackground(float w, float h)
{
    GraphicsContext* gc = view_->GetGraphicsContext();
    if (!gc)
        return;
    if (images_[IMG_BACKGROUND].texture >= 0) {
        gc->EnableTexturing();
        gc->SetColor(1, 1, 1, 1);
        gc->DrawImage(images_[IMG_BACKGROUND], 0, 0, w, h);
        return;
    }
    float c[4], p[4];
    view_->GetBackgroundColor(&c[0], &c[1], &c[2], &c[3]);
    if (c[3] == 0)
        return;
    // A colour exactly equal to the parent's is not painted again, which also keeps a translucent
    // one from being blended twice.
    if (View* parent = view_->Parent()) {
        parent->GetBackgroundColor(&p[0], &p[1], &p[2], &p[3]);
        if (memcmp(c, p, sizeof c) == 0)
            return;
    }
    gc->DisableTexturing();
    gc->SetColor(c[0], c[1], c[2], c[3]);
    // The fill stays inside the borders. For a 100 by 50 area with left and right 4, top and
    // bottom 2, it spans x 4 to 96 and y 2 to 48.
    fillRect(gc, borders_[0], borders_[3], w - borders_[1], h - borders_[2]);
}

// Fills eight places around the area, each at most once. The calls go from specific to general
// images, so "border-topleft" beats "border-top-corner", which beats "border-corner"; changing
// their order changes which image wins.
void CSSViewDrawer::DrawBorder(float w, float h)
{
    GraphicsContext* gc = view_->GetGraphicsContext();
    if (!gc)
        return;
    const float L = borders_[0], R = borders_[1], T = borders_[2], B = borders_[3];
    float c[4];
    view_->GetBorderColor(&c[0], &c[1], &c[2], &c[3]);
    if (c[3] != 0) {
        gc->DisableTexturing();
        gc->SetColor(c[0], c[1], c[2], c[3]);
        outlineRect(gc, 0, 0, w, h);
    }
    // The outline may have left texturing off and its own colour current, so both are set again
    // before the images.
    gc->EnableTexturing();
    gc->SetColor(1, 1, 1, 1);
    // Positions: corners TL TR BR BL, then edges L R T B.
    const float pos[8][4] = {{0, h - T, L, h},     {w - R, h - T, w, h}, {w - R, 0, w, B},     {0, 0, L, B},
                             {0, B, L, h - T},     {w - R, B, w, h - T}, {L, h - T, w - R, h}, {L, 0, w - R, B}};
    // Indexed like pos. With w 100, h 60, side borders 8 and top and bottom 6, place 0 is (0, 54)
    // to (8, 60) and place 4 is (0, 6) to (8, 54).
    bool drawn[8] = {};
    auto plain = [&](int slot, int at) {
        if (drawn[at] || images_[slot].texture < 0)
            return;
        gc->DrawImage(images_[slot], pos[at][0], pos[at][1], pos[at][2], pos[at][3]);
        drawn[at] = true;
    };
    auto flipped = [&](int slot, int at, bool flip) {
        if (drawn[at] || images_[slot].texture < 0)
            return;
        gc->DrawImageFlipped(images_[slot], pos[at][0], pos[at][1], pos[at][2], pos[at][3], flip, false);
        drawn[at] = true;
    };
    auto turned = [&](int slot, int at, int turns) {
        if (drawn[at] || images_[slot].texture < 0)
            return;
        gc->DrawImageRotated(images_[slot], pos[at][0], pos[at][1], pos[at][2], pos[at][3], turns);
        drawn[at] = true;
    };
    plain(IMG_BORDER_TOPLEFT, 0);
    plain(IMG_BORDER_TOPRIGHT, 1);
    plain(IMG_BORDER_BOTTOMRIGHT, 2);
    plain(IMG_BORDER_BOTTOMLEFT, 3);
    // The shared top image is drawn as it is at the left and mirrored at the right; the shared
    // bottom image is the other way round, unmirrored at the right.
    flipped(IMG_BORDER_TOP_CORNER, 0, false);
    flipped(IMG_BORDER_TOP_CORNER, 1, true);
    flipped(IMG_BORDER_BOTTOM_CORNER, 2, false);
    flipped(IMG_BORDER_BOTTOM_CORNER, 3, true);
    // Places 0 to 3 run clockwise from the top left, so the place number doubles as the turn
    // count.
    for (int k = 0; k < 4; ++k)
        turned(IMG_BORDER_CORNER, k, k);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    plain(IMG_BORDER_LEFT, 4);
    plain(IMG_BORDER_RIGHT, 5);
    plain(IMG_BORDER_TOP, 6);
    plain(IMG_BORDER_BOTTOM, 7);
    turned(IMG_BORDER_VERTICAL, 4, 0);
    turned(IMG_BORDER_VERTICAL, 5, 2);
    turned(IMG_BORDER_HORIZONTAL, 6, 0);
    turned(IMG_BORDER_HORIZONTAL, 7, 2);
    // One image serves all four edges, again turned clockwise: left 0, top 1, right 2, bottom 3.
    // That is why the places are not in numeric order here.
    turned(IMG_BORDER_SIDES, 4, 0);
    turned(IMG_BORDER_SIDES, 6, 1);
    turned(IMG_BORDER_SIDES, 5, 2);
    turned(IMG_BORDER_SIDES, 7, 3);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void CSSViewDrawer::DrawShadow()
{
    View* parent = view_->Parent();
    GraphicsContext* gc = view_->GetGraphicsContext();
    if (!parent || !gc)
        return;
    // Expects the origin at the view's corner and moves it to the parent's, with the parent's
    // clip, since a shadow falls outside the view. The translation and the view's clip must both
    // be put back before the background is drawn.
    gc->Translate(-view_->X(), -view_->Y());
    parent->ComputeClip();
    if (shadowType_ == SHADOW_SHADE)
        parent->DrawShadeShadow(view_);
    else if (shadowType_ == SHADOW_POINT)
        parent->DrawPointShadow(view_);
    gc->Translate(view_->X(), view_->Y());
    view_->ComputeClip();
}

// --- factory -------------------------------------------------------------------------------

CSSViewDrawer* CSSViewDrawerFactory::CreateDrawer(View* view)
{
    // The first match wins and a cast also accepts derived classes, so a test for a derived widget
    // has to stand before the one for its base. The result is a new object passed to the caller as
    // a raw pointer.
    if (auto* c = dynamic_cast<Checkbox*>(view))
        return new CheckboxDrawer(c, root_, lookup_);
    if (auto* b = dynamic_cast<Button*>(view))
        return new ButtonDrawer(b, root_, lookup_);
    if (auto* t = dynamic_cast<TabView*>(view))
        return new TabViewDrawer(t, root_, lookup_);
    if (auto* s = dynamic_cast<Scrollbar*>(view))
        return new ScrollbarDrawer(s, root_, lookup_);
    if (auto* r = dynamic_cast<RadioButton*>(view))
        return new RadioButtonDrawer(r, root_, lookup_);
    if (auto* s = dynamic_cast<Slider*>(view))
        return new SliderDrawer(s, root_, lookup_);
    return new CSSViewDrawer(view, root_, lookup_);
}

ViewDrawer* CSSViewDrawerFactory::MakeDrawer(View* view, _xmlNode*) { return CreateDrawer(view); }

// --- widget drawers ------------------------------------------------------------------------

ButtonDrawer::ButtonDrawer(Button* button, View* root, ImageLookup lookup)
    : CSSViewDrawer(button, root, lookup), button_(button)
{
}

// Takes the place of the base Draw, so no shadow, background or border is painted for a button.
void ButtonDrawer::Draw(View*, GraphicsContext* gc)
{
    if (!button_ || !gc)
        return;
    const float w = button_->Width(), h = button_->Height();
    gc->SetColor(1, 1, 1, 1);
    gc->EnableTexturing();
    const bool enabled = button_->IsEnabled();
    if (enabled) {
        // A toggle button also looks pressed while its value is true; for a plain button the value
        // does not matter.
        bool on = button_->IsPressed() || (button_->IsToggle() && button_->GetValue().AsBool());
        gc->DrawImage(images_[on ? IMG_CONTROL_ON : IMG_CONTROL_OFF], 0, 0, w, h);
    } else if (ImageSet(IMG_CONTROL_DISABLED))
        gc->DrawImage(images_[IMG_CONTROL_DISABLED], 0, 0, w, h);
    float c[4];
    button_->GetTextColor(&c[0], &c[1], &c[2], &c[3]);
    gc->SetColor(c[0], c[1], c[2], c[3]);
    std::u16string label;
    labelText(button_->Label(), &label);
    const int font = button_->GetFont();
    // Centres the label: a text 40 wide in a button 100 wide starts at 30. A text wider than the
    // button gives a negative offset and sticks out equally on both sides.
    const float tx = (w - gc->TextWidthW(font, label.c_str())) / 2, ty = (h - gc->LineHeight(font)) / 2;
    gc->Translate(tx, ty);
    gc->DrawTextW(font, label.c_str());
    gc->Translate(-tx, -ty);
    // Replaces the missing disabled image with a half-transparent white layer, drawn last so that
    // it also fades the label.
    if (!enabled && !ImageSet(IMG_CONTROL_DISABLED)) {
        gc->DisableTexturing();
        gc->SetColor(1, 1, 1, 0.5f);
        fillRect(gc, 0, 0, w, h);
    }
}

namespace {
// Shared by check boxes and radio buttons. It is a free function, so it reads the images through
// the drawer's public Image.
void drawCheckLike(CSSViewDrawer* d, Control* control, GraphicsContext* gc, bool tintDisabled)
{
    const float h = control->Height();
    float r, l, t, b;
    control->GetInsets(&r, &l, &t, &b);
    float c[4];
    control->GetTextColor(&c[0], &c[1], &c[2], &c[3]);
    gc->SetColor(c[0], c[1], c[2], c[3]);
    gc->EnableTexturing();
    const int font = control->GetFont();
    // The text starts beyond the image, whose right side is at h: with h 16, left inset 2 and
    // right inset 4 it begins at 22.
    const float tx = l + r + h, ty = (h - gc->LineHeight(font)) / 2;
    std::u16string label;
    labelText(control->Label(), &label);
    gc->Translate(tx, ty);
    gc->DrawTextW(font, label.c_str());
    gc->Translate(-tx, -ty);
    gc->EnableTexturing();
    // Set after the text because the text colour is still current and the image needs its own.
    if (tintDisabled && !control->IsEnabled())
        gc->SetColor(0.8f, 0.8f, 0.8f, 1);
    else
        gc->SetColor(1, 1, 1, 1);
    gc->DrawImage(d->Image(control->GetValue().AsBool() ? IMG_CONTROL_ON : IMG_CONTROL_OFF), l, 0, h, h);
}
} // namespace

CheckboxDrawer::CheckboxDrawer(Checkbox* box, View* root, ImageLookup lookup)
    : CSSViewDrawer(box, root, lookup), box_(box)
{
}

void CheckboxDrawer::Draw(View*, GraphicsContext* gc)
{
    if (box_ && gc)
        drawCheckLike(this, box_, gc, false);
}

RadioButtonDrawer::RadioButtonDrawer(RadioButton* radio, View* root, ImageLookup lookup)
    : CSSViewDrawer(radio, root, lookup), radio_(radio)
{
}

void RadioButtonDrawer::Draw(View*, GraphicsContext* gc)
{
    if (radio_ && gc)
        drawCheckLike(this, radio_, gc, true);
}

ScrollbarDrawer::ScrollbarDrawer(Scrollbar* bar, View* root, ImageLookup lookup)
    : CSSViewDrawer(bar, root, lookup), bar_(bar)
{
}

void ScrollbarDrawer::Draw(View*, GraphicsContext* gc)
{
    if (!bar_ || !gc || !bar_->Parent())
        return;
    // Unlike the other widget drawers, this one starts from the parent's origin and moves to the
    // bar's position itself, undoing the move at the end.
    const float w = bar_->Width(), h = bar_->Height();
    gc->Translate(bar_->X(), bar_->Y());
    gc->SetClipRect(0, 0, w, h);
    DrawBackground(w, h);
    gc->EnableTexturing();
    float t, c;
    // c is the centre of the thumb and t half its length: c 40 and t 10 cover y 30 to 50. When
    // Thumb answers false only the background is seen.
    if (bar_->Thumb(&t, &c))
        gc->DrawImage(images_[IMG_CONTROL_ON], 0, c - t, w, c + t);
    gc->Translate(-bar_->X(), -bar_->Y());
}

SliderDrawer::SliderDrawer(Slider* slider, View* root, ImageLookup lookup)
    : CSSViewDrawer(slider, root, lookup), slider_(slider)
{
}

void SliderDrawer::SetStyleProperty(const char* name, const char* value)
{
    // The base runs first, so the property is recorded under the exact spelling given, although
    // the slider names below match in any case. A null value reaches ParseColor as null and gives
    // opaque black.
    CSSViewDrawer::SetStyleProperty(name, value);
    if (!slider_ || !name)
        return;
    float c[4];
    ParseColor(value, &c[0], &c[1], &c[2], &c[3]);
    if (strcasecmp(name, "slide-color") == 0)
        slider_->SetSlideColor(c[0], c[1], c[2], c[3]);
    else if (strcasecmp(name, "thumb-on-color") == 0)
        slider_->SetThumbOnColor(c[0], c[1], c[2], c[3]);
    else if (strcasecmp(name, "thumb-off-color") == 0)
        slider_->SetThumbOffColor(c[0], c[1], c[2], c[3]);
}

TabViewDrawer::TabViewDrawer(TabView* tabs, View* root, ImageLookup lookup)
    : CSSViewDrawer(tabs, root, lookup), tabs_(tabs)
{
}

void TabViewDrawer::Draw(View*, GraphicsContext* gc)
{
    if (!tabs_ || !gc)
        return;
    const float w = tabs_->Width(), h = tabs_->Height();
    const int font = tabs_->GetFont();
    // Thickness of the tab strip. The 4 extra units leave room for the label, which DrawTab raises
    // by 2.
    const float s = gc->LineHeight(font) + 4;
    float r, l, t, b;
    tabs_->GetInsets(&r, &l, &t, &b);
    const bool right = tabs_->TabAlignment() == TABS_RIGHT;
    float base, farEnd;
    if (right) {
        DrawBackground(w - s, h);
        DrawBorder(w - s, h);
        gc->PushMatrix();
        // After the turn and the move, a strip point (x, y) lands at (w - s + y, h - x): tabs run
        // from the top down along the right side, and the loops below can treat both layouts as
        // horizontal.
        glRotatef(-90, 0, 0, 1);
        gc->Translate(-h, w - s);
        base = 0;
        farEnd = h;
    } else {
        DrawBackground(w, h - s);
        DrawBorder(w, h - s);
        gc->PushMatrix();
        base = h - s;
        farEnd = w;
    }
    float c[4];
    tabs_->GetTextColor(&c[0], &c[1], &c[2], &c[3]);
    gc->Translate(l, base);
    gc->SetColor(c[0], c[1], c[2], c[3]);
    gc->EnableTexturing();
    const int selected = int(tabs_->GetValue().AsLong());
    bool anyRight = false;
    for (int i = 0; i < tabs_->TabCount(); ++i) {
        const TabRecord& tab = tabs_->Tab(i);
        // Tabs aligned to the right are left for a second pass, which starts from the far end.
        if (tab.alignment == 1) {
            anyRight = true;
            continue;
        }
        if (!tab.shown)
            continue;
        DrawTab(gc, tab, font);
        gc->Translate(tab.width, 0);
        // DrawTab may switch to the control-on colour for the selected tab, so the text colour is
        // restored for the next ones. DrawTab compares tab.index and this loop the position, so
        // the two must agree.
        if (i == selected)
            gc->SetColor(c[0], c[1], c[2], c[3]);
    }
    gc->PopMatrix();
    if (anyRight) {
        gc->PushMatrix();
        if (right) {
            glRotatef(-90, 0, 0, 1);
            gc->Translate(-h, w - s);
        }
        gc->Translate(farEnd - r, base);
        // Going backwards keeps the tabs in index order from left to right. With the far end at
        // 300, no right inset, and tabs 3 and 4 being 50 and 60 wide, tab 4 is drawn at 240 and
        // tab 3 at 190.
        for (int i = tabs_->TabCount() - 1; i >= 0; --i) {
            const TabRecord& tab = tabs_->Tab(i);
            if (tab.alignment != 1 || !tab.shown)
                continue;
            gc->Translate(-tab.width, 0);
            DrawTab(gc, tab, font);
            if (i == selected)
                gc->SetColor(c[0], c[1], c[2], c[3]);
        }
        gc->PopMatrix();
    }
    gc->SetColor(1, 1, 1, 1);
}

// Draws at the current origin and restores it, but not the colour; the caller advances by the
// tab's width.
void TabViewDrawer::DrawTab(GraphicsContext* gc, const TabRecord& tab, int font)
{
    const float tw = tab.width, th = tab.height;
    const bool selected = tab.index == int(tabs_->GetValue().AsLong());
    const ImageRef& cap = images_[selected ? IMG_CONTROL_ON_ENDCAP : IMG_CONTROL_OFF_ENDCAP];
    gc->DrawImageFlipped(cap, 0, 0, 8, th, false, false);
    gc->DrawImageFlipped(cap, tw - 8, 0, tw, th, true, false);
    // Overlaps each end cap by one unit so no gap shows: for a width of 60 the caps cover 0 to 8
    // and 52 to 60, the middle 7 to 53.
    gc->DrawImage(images_[selected ? IMG_CONTROL_ON_BACK : IMG_CONTROL_OFF_BACK], 7, 0, tw - 7, th);
    if (selected && controlOn_[3] != 0)
        gc->SetColor(controlOn_[0], controlOn_[1], controlOn_[2], controlOn_[3]);
    gc->Translate(5, 2);
    gc->DrawTextW(font, tab.label.c_str());
    gc->Translate(-5, -2);
}

} // namespace Trel
