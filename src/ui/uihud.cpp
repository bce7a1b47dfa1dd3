/*
 * Draws the images, icons, target marker and compass of the in-game interface and makes them
 * available to pages as markup elements. uiRegisterHudElements ties tag names to factories; a
 * factory creates the view, applies the common attributes and then reads its own. The views keep
 * plain fields that their Draw methods read, so a script that changes a field through its element
 * object changes what the next draw shows. Icon sets live in slots of the shared interface state,
 * are loaded by the first element that needs them and are reached through the slot's address.
 */
#include "ui/uihud.h"

#include "ui/hcunit.h"
#include "ui/ui.h"
#include "ui/ui_local.h"

#include "app/gmlp.h"
#include "app/pi.h"
#include "core/world.h"
#include "hud/pers.h"
#include "hud/reticle.h"
#include "script/scenario.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/js.h"
#include "trel/message.h"
#include "veh/veh.h"
#include "weap/decal.h"
#include "weap/weapdecal.h"

#include <GL/glew.h>
#include <libxml/tree.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979f;

// ---- drawing ----------------------------------------------------------------------------------

void drawTexturedFrame(Trel::GraphicsContext* gc, int32_t texture, float w, float h, float u1, float v1, float u2,
                       float v2)
{
    // The colour is whatever the caller set last. Corner and texture pair go together by index:
    // (u1, v1) lands on the origin corner and (u2, v2) on the opposite one, so swapping v1 and v2
    // turns the image upside down.
    gc->EnableTexturing();
    gc->BindTexture(texture);
    const Trel::Point quad[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const float uv[4][2] = {{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}};
    gc->DrawQuad(quad, uv);
}

} // namespace

void DrawIconView::Draw() { DrawTinted(1, 1, 1, 1); }

// The base view is drawn first, so the icon lies on top of it. The set is looked up through its
// slot at each draw, not when the view is made. An index outside 0 to count - 1 draws no icon:
// with 12 icons, 11 is the last that shows.
void DrawIconView::DrawTinted(float r, float g, float b, float a)
{
    View::Draw();
    Trel::GraphicsContext* gc = GetGraphicsContext();
    const PersIconSet* set = set_ ? *set_ : nullptr;
    const int texture = persReticleGetTexture(set);
    if (!gc || texture < 0 || icon_ < 0 || icon_ >= set->count())
        return;
    gc->SetColor(r, g, b, a);
    float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
    persReticleGetRect(set, icon_, &u1, &v1, &u2, &v2);
    drawTexturedFrame(gc, texture, Width(), Height(), u1, v1, u2, v2);
    // The colour stays set in the context, so white is put back to keep the tint off whatever is
    // drawn next.
    gc->SetColor(1, 1, 1, 1);
}

// Unlike DrawIconView, this doesn't call View::Draw. A negative texture means there is no image,
// and the view then draws nothing.
void ImageUVView::Draw()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc || texture < 0)
        return;
    gc->SetColor(1, 1, 1, 1);
    drawTexturedFrame(gc, texture, Width(), Height(), u1, v1, u2, v2);
}

// Halves the float's bit pattern, which halves the exponent, and adds half the pattern of 1.0 to
// restore the exponent's bias. 4.0 is 0x40800000; halved and added to 0x1FC00000 it gives
// 0x40000000, exactly 2.0. For 2.0 the result is 1.5 instead of 1.414, the largest error for
// normal numbers, about 6% too high. The value must not be negative, as the sign bit would shift
// into the exponent.
float uiApproxSqrt(float value)
{
    uint32_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 1) + (0x3F800000u >> 1);
    float out = 0;
    memcpy(&out, &bits, sizeof out);
    return out;
}

// With reproject the target's world position is projected again; without it only the child is
// placed, from the px, py and depth of the last projection.
void TargetView::Update(bool reproject)
{
    if (reproject) {
        float kept[16];
        // A copy, not a pointer, so that the restore below doesn't depend on what setting another
        // matrix does to that storage.
        memcpy(kept, piGetViewMatrix(), sizeof kept);
        piSetViewMatrix(piGetCameraViewMatrix());
        Vec3d origin{};
        worldGetOrigin(&origin);
        // x and y are taken relative to the world's origin, while z is only negated: tx 1500 with
        // an origin at 1000 is passed as 500, tz 20 as -20. The camera's matrix has to be in place
        // here, and the former one comes back right after.
        piProjectPoint(tx - origin.x, ty - origin.y, -tz, &px, &py, &depth);
        piSetViewMatrix(kept);
    }
    side = 0;
    Trel::View* child = ChildAt(0);
    if (!child)
        return;
    const double x = px - child->Width() / 2;
    // side stays 0 while depth is below 1. From 1 on the projected point counts as mirrored, as in
    // Draw, so the sides are swapped. The test uses the child's left edge: in a view 800 wide, px
    // 300 and a child 100 wide give x = 250, below 400, so side is 1.
    if (depth >= 1)
        side = x < Width() / 2 ? 1 : -1;
    // Puts the child's middle, not its corner, on the projected point.
    child->MoveTo(float(x), float(py - child->Height() / 2));
}

// Two independent parts: a label with name and distance at the target, drawn only when no child
// view takes its place, and an arrow around the view's centre that shows the direction to a target
// far from it or at depth 1 or more.
void TargetView::Draw()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    const float cx = Width() / 2, cy = Height() / 2;
    if (depth <= 1 && CountChildren() == 0) {
        // Moves the origin onto the target, so the label's shapes use offsets from it. This is
        // undone by an opposite Translate at the end of the block, not by a matrix stack, so an
        // early exit in between would shift everything drawn later.
        gc->Translate(float(px), float(py));
        unsigned metres = 0;
        // Without a player vehicle the label reads 0 m. The conversion cuts the fraction off:
        // 149.9 shows as 149.
        if (const Vehicle* v = persGetPlayerVehicle()) {
            const double dx = v->position[0] - tx, dy = v->position[1] - ty, dz = v->position[2] - tz;
            metres = unsigned(std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        char text[160];
        snprintf(text, sizeof text, "%s: %u m", Name(), metres);
        const float w = gc->TextWidthA(0, text), h = gc->LineHeight(0);
        // The box leaves 4 units around the text and begins targetSize away from the target. With
        // w = 60, h = 12 and targetSize 100 it runs from -34 to 34 and from 100 to 120; the
        // pointer's tip at (0, 0) is the target itself.
        const float left = -(w / 2 + 4), right = w / 2 + 4, bottom = float(targetSize), top = float(targetSize) + h + 8;
        const Trel::Point pointer[5] = {{left, top}, {left, bottom}, {0, 0}, {right, bottom}, {right, top}};
        float r, g, b, a;
        gc->DisableTexturing();
        GetBackgroundColor(&r, &g, &b, &a);
        gc->SetColor(r, g, b, a);
        gc->FillPolygon(5, pointer);
        GetBorderColor(&r, &g, &b, &a);
        gc->SetColor(r, g, b, a);
        gc->DrawPolylineWidth(5, pointer, true, 3);
        const Trel::Point box[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
        gc->DrawPolylineWidth(4, box, true, 4);
        GetTextColor(&r, &g, &b, &a);
        gc->SetColor(r, g, b, a);
        gc->Translate(-w / 2, float(targetSize) + 4);
        gc->DrawTextA(0, text);
        gc->Translate(w / 2, -(float(targetSize) + 4));
        gc->Translate(-float(px), -float(py));
    }
    float dx = float(px) - cx, dy = float(py) - cy;
    // The projected point is mirrored at these depths, so both signs are turned to make the arrow
    // show the real direction.
    if (depth >= 1) {
        dx = -dx;
        dy = -dy;
    }
    // The approximate root reads slightly high: a true distance of 96 comes out as exactly 100, so
    // the arrow appears just beyond 96 units from the centre.
    if (arrowImage.texture >= 0 && (depth >= 1 || uiApproxSqrt(dx * dx + dy * dy) > 100)) {
        gc->PushMatrix();
        gc->Translate(cx, cy);
        // atan2(dx, dy) measures from the +y axis towards +x, whereas glRotatef turns the other
        // way, hence the minus. A target straight along +x gives 90, and the rotation of -90 turns
        // an image that points along +y towards it.
        glRotatef(-std::atan2(dx, dy) * 180.0f / kPi, 0, 0, 1);
        gc->SetColor(0.74f, 0.88f, 0.80f, 0.66f);
        gc->EnableTexturing();
        // Centred on the origin, so the arrow turns about its own middle.
        gc->DrawImage(arrowImage, -15, -15, 30, 30);
        gc->SetColor(1, 1, 1, 1);
        gc->PopMatrix();
    }
    gc->SetColor(1, 1, 1, 1);
}

void CompassView::Draw()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc || image.texture < 0)
        return;
    GmlpPosition position{};
    gmlpReadPosition(&position);
    // The angle is measured from +y: direction (0, 1) gives 0 and leaves the image upright, (1, 0)
    // gives 90.
    const float angle = std::atan2(position.dirX, position.dirY) * 180.0f / kPi;
    gc->PushMatrix();
    // The transforms reach the image in reverse order: its centre is moved to the origin, turned
    // there and moved back, so it spins in place.
    gc->Translate(Width() / 2, Height() / 2);
    glRotatef(-angle, 0, 0, 1);
    glTranslatef(-Width() / 2, -Height() / 2, 0);
    gc->EnableTexturing();
    gc->SetColor(1, 1, 1, 1);
    gc->DrawImage(image, 0, 0, Width(), Height());
    gc->PopMatrix();
}

// ---- vehicle decals ---------------------------------------------------------------------------

void uiApplyVehicleDecals(Vehicle* vehicle)
{
    decalPlaceIndividual(vehicle);
    decalPlacePersonal(vehicle);
    decalPlaceUnitNumbers(vehicle);
}

// The decal list is shared state. Its texture becomes -1 and its entries are cleared even when the
// texture was no longer valid, so a second call has nothing to free.
void uiFreeVehicleDecals()
{
    DecalVehicleList& list = decalVehicleList();
    if (list.texture >= 0 && piIsTextureValid(list.texture, 0))
        piFreeMipTextures(list.texture);
    list.texture = -1;
    list.decals.clear();
}

// ---- script faces -----------------------------------------------------------------------------

namespace {

std::string textOf(JS::HandleValue v) { return Trel::ToUtf8(Trel::js::ToWideString(v)); }

// Script object of an ImageUVView. view_ is used only while GetView() still returns the same view;
// otherwise access goes to the base class. Reading src and writing u1 to v2 go there too.
class jsImageUV : public Trel::DOM::ElementDOM {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kOwn[];
    jsImageUV(ImageUVView* view, Trel::DOM::ElementDOM* document) : ElementDOM(view, document, &kClass), view_(view)
    {
        DefineProperties(kOwn);
    }
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        if (GetView() != view_ || id < 101 || id > 105)
            return ElementDOM::GetProperty(cx, id, vp);
        // The ids of the four coordinates follow each other from 102, so id - 102 is the index:
        // 104 reads u2.
        const float uv[4] = {view_->u1, view_->v1, view_->u2, view_->v2};
        if (id == 101)
            vp.setInt32(view_->texture);
        else
            vp.setDouble(uv[id - 102]);
        return true;
    }
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        if (GetView() != view_ || (id != 100 && id != 101))
            return ElementDOM::SetProperty(cx, id, vp);
        if (id == 100) {
            view_->texture = uiLoadCachedImage(textOf(vp).c_str());
        } else {
            double n = 0;
            if (!JS::ToNumber(cx, vp, &n) || std::isnan(n)) {
                // A value that can't become a number is no script error here: the exception is
                // cleared and -1 makes the view draw nothing.
                JS_ClearPendingException(cx);
                view_->texture = -1;
            } else {
                view_->texture = int32_t(n);
            }
        }
        return true;
    }

private:
    ImageUVView* view_;
};

const JSClass jsImageUV::kClass = Trel::js::MakeClass("imageuv", Trel::DOM::ElementDOM::kValueSlots);
// The ids must agree with the numbers tested in GetProperty and SetProperty; the null entry ends
// the table.
const Trel::js::PropertySpec jsImageUV::kOwn[] = {
    {"src", 100, Trel::js::PROP_PERMANENT}, {"texid", 101, Trel::js::PROP_PERMANENT},
    {"u1", 102, Trel::js::PROP_PERMANENT},  {"v1", 103, Trel::js::PROP_PERMANENT},
    {"u2", 104, Trel::js::PROP_PERMANENT},  {"v2", 105, Trel::js::PROP_PERMANENT},
    {nullptr, 0, 0},
};

// Script object of a TargetView. Six properties can be written here, but only tx, ty and tz are
// read here; the rest are read through the base class. Writing a coordinate doesn't move the
// marker at once: px, py and depth follow at the next Update(true), which the script's update()
// runs.
class jsTargetView : public Trel::DOM::ElementDOM {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kOwn[];
    static const Trel::js::FunctionSpec kOwnFunctions[];
    jsTargetView(TargetView* view, Trel::DOM::ElementDOM* document) : ElementDOM(view, document, &kClass), view_(view)
    {
        DefineProperties(kOwn);
        DefineFunctions(kOwnFunctions);
    }
    // Null once the element no longer has the view it was made for, so callers check it before
    // touching view_.
    TargetView* Target() const { return GetView() == view_ ? view_ : nullptr; }
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        if (!Target() || id < 103 || id > 105)
            return ElementDOM::GetProperty(cx, id, vp);
        vp.setDouble(id == 103 ? view_->tx : id == 104 ? view_->ty : view_->tz);
        return true;
    }
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        if (!Target() || id < 100 || id > 105)
            return ElementDOM::SetProperty(cx, id, vp);
        if (id == 100 || id == 101) {
            Trel::ImageRef image;
            uiFindImage(&image, textOf(vp).c_str());
            (id == 100 ? view_->targetImage : view_->arrowImage) = image;
            return true;
        }
        double n = 0;
        // A failed conversion leaves the field as it was and lets the script go on.
        if (!JS::ToNumber(cx, vp, &n)) {
            JS_ClearPendingException(cx);
            return true;
        }
        // The order must match the ids 102 to 105: id 104 picks entry 2, ty.
        double* field[4] = {&view_->targetSize, &view_->tx, &view_->ty, &view_->tz};
        *field[id - 102] = n;
        return true;
    }

private:
    TargetView* view_;
};

bool target_update(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    // The function can be called on another object, so the cast has to confirm that it is a target
    // element before its view is used.
    auto* element = dynamic_cast<jsTargetView*>(Trel::js::ThisElement(args));
    if (!element || !element->Target())
        return false;
    element->Target()->Update(true);
    args.rval().setBoolean(true);
    return true;
}

const JSClass jsTargetView::kClass = Trel::js::MakeClass("target", Trel::DOM::ElementDOM::kValueSlots);
const Trel::js::PropertySpec jsTargetView::kOwn[] = {
    {"targettex", 100, Trel::js::PROP_PERMANENT}, {"arrowtex", 101, Trel::js::PROP_PERMANENT},
    {"targetsize", 102, Trel::js::PROP_PERMANENT}, {"tx", 103, Trel::js::PROP_PERMANENT},
    {"ty", 104, Trel::js::PROP_PERMANENT},        {"tz", 105, Trel::js::PROP_PERMANENT},
    {nullptr, 0, 0},
};
const Trel::js::FunctionSpec jsTargetView::kOwnFunctions[] = {{"update", target_update, 0, 0, 0},
                                                              {nullptr, nullptr, 0, 0, 0}};

// A page may name this class for an element of another kind; the cast then fails and no script
// object is made.
Trel::Referenced* makeImageUVElement(const char*, Trel::View* view, Trel::Referenced* document)
{
    auto* image = dynamic_cast<ImageUVView*>(view);
    return image ? new jsImageUV(image, dynamic_cast<Trel::DOM::ElementDOM*>(document)) : nullptr;
}

Trel::Referenced* makeTargetElement(const char*, Trel::View* view, Trel::Referenced* document)
{
    auto* target = dynamic_cast<TargetView*>(view);
    return target ? new jsTargetView(target, dynamic_cast<Trel::DOM::ElementDOM*>(document)) : nullptr;
}

// ---- markup -----------------------------------------------------------------------------------

// The attribute's text, or empty when missing.
std::string attribute(_xmlNode* e, const char* name, bool* present = nullptr)
{
    // libxml returns an allocated copy, which is freed below after the text has been taken from
    // it. present tells an empty attribute from a missing one, which the returned text alone
    // can't.
    xmlChar* v = e ? xmlGetProp(reinterpret_cast<xmlNode*>(e), reinterpret_cast<const xmlChar*>(name)) : nullptr;
    if (present)
        *present = v != nullptr;
    std::string text = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return text;
}

int intAttribute(_xmlNode* e, const char* name, int def)
{
    bool present = false;
    const std::string text = attribute(e, name, &present);
    // The default stands only for a missing attribute. Text that isn't a number gives 0, not def.
    return present ? atoi(text.c_str()) : def;
}

double numberAttribute(_xmlNode* e, const char* name, double def)
{
    bool present = false;
    const std::string text = attribute(e, name, &present);
    return present ? atof(text.c_str()) : def;
}

// The element's script class unless the page names one.
void scriptClass(Trel::View* view, const char* name)
{
    // A nonzero result means that the property isn't there. Callers run this after
    // ApplyElementAttributes, so a class already set on the view wins.
    const char* cls = nullptr;
    if (view->Properties()->FindString("dom/class", &cls) != 0)
        view->Properties()->addString("dom/class", name);
}

// Loads the set on first use and shares it afterwards; if loading gives null, the next element
// tries again. Views keep the returned address, so the slot must outlive them.
PersIconSet* const* iconSet(PersIconSet*& slot, const char* name)
{
    if (!slot)
        slot = persReticleLoad(name);
    return &slot;
}

Trel::View* iconView(_xmlNode* e, Trel::View* parent, PersIconSet* const* set, const char* attr)
{
    auto* view = new DrawIconView(set, intAttribute(e, attr, 0));
    Trel::ApplyElementAttributes(view, e, parent);
    return view;
}

// This factory and the next three differ only in slot, image set and the attribute that holds the
// index, which is 0 when missing.
Trel::View* makeRankIcon(_xmlNode* e, Trel::View* parent)
{
    return iconView(e, parent, iconSet(uiState().rankIcons, "ui/uidata/chat/commrank"), "rank");
}
Trel::View* makeMapKeyIcon(_xmlNode* e, Trel::View* parent)
{
    return iconView(e, parent, iconSet(uiState().mapKeyIcons, "ui/uidata/map/mapkey"), "icon");
}
Trel::View* makeContactIcon(_xmlNode* e, Trel::View* parent)
{
    return iconView(e, parent, iconSet(uiState().mapVehicleIcons, "ui/textures/mapvehicles"), "index");
}
Trel::View* makeFlagIcon(_xmlNode* e, Trel::View* parent)
{
    return iconView(e, parent, iconSet(uiState().chatIcons, "ui/uidata/chat/commicons3"), "index");
}

// With none of the attributes given, all corners share the point (0, 0) and the quad shows a
// single spot of the texture, so a page has to give at least u2 and v2.
void readUV(ImageUVView* view, _xmlNode* e)
{
    view->u1 = float(numberAttribute(e, "u1", 0));
    view->v1 = float(numberAttribute(e, "v1", 0));
    view->u2 = float(numberAttribute(e, "u2", 0));
    view->v2 = float(numberAttribute(e, "v2", 0));
}

Trel::View* makeImageUV(_xmlNode* e, Trel::View* parent)
{
    auto* view = new ImageUVView();
    Trel::ApplyElementAttributes(view, e, parent);
    bool present = false;
    const std::string src = attribute(e, "src", &present);
    view->texture = present ? uiLoadCachedImage(src.c_str()) : -1;
    // src comes first; texid counts when src is missing or fails to load. With a failed src and
    // texid="12" the texture is 12.
    if (view->texture < 0)
        view->texture = intAttribute(e, "texid", -1);
    readUV(view, e);
    scriptClass(view, "imageuv");
    return view;
}

Trel::View* makeBrigadeDecal(_xmlNode* e, Trel::View* parent)
{
    auto* view = new BrigadeDecalView();
    Trel::ApplyElementAttributes(view, e, parent);
    const int unit = intAttribute(e, "brigadeid", -1);
    // With no such unit, or no decal for it, the view is still returned with its initial values,
    // so the element keeps its place in the page.
    if (const HCUnit* u = HCUnit::Lookup(unit)) {
        float u1 = 0, v1 = 0, u2 = 0, v2 = 0;
        int texture = -1;
        if (decalGetBrigadeDecal(u, &texture, &u1, &v1, &u2, &v2)) {
            view->texture = texture;
            // The decal images are stored upside down.
            view->u1 = u1;
            view->v1 = v2;
            view->u2 = u2;
            view->v2 = v1;
        }
    }
    return view;
}

Trel::View* makeScenImage(_xmlNode* e, Trel::View* parent)
{
    auto* view = new Trel::ImageView();
    Trel::ApplyElementAttributes(view, e, parent);
    const std::string src = attribute(e, "src");
    // src isn't used as a path directly: the scenario code resolves it first, and the image is
    // looked up under the result.
    const std::string path = scenResolveTerrainPath(src.c_str());
    uiFindImage(&view->Image(), path.c_str());
    return view;
}

Trel::View* makeTarget(_xmlNode* e, Trel::View* parent)
{
    auto* view = new TargetView();
    Trel::ApplyElementAttributes(view, e, parent);
    bool present = false;
    std::string name = attribute(e, "tsrc", &present);
    if (present)
        uiFindImage(&view->targetImage, name.c_str());
    name = attribute(e, "asrc", &present);
    if (present)
        uiFindImage(&view->arrowImage, name.c_str());
    // Distance between the target and its label box, 100 unless the page gives ts.
    view->targetSize = numberAttribute(e, "ts", 100);
    view->tx = numberAttribute(e, "tx", 0);
    view->ty = numberAttribute(e, "ty", 0);
    view->tz = numberAttribute(e, "tz", 0);
    scriptClass(view, "target");
    return view;
}

Trel::View* makeCompass(_xmlNode* e, Trel::View* parent)
{
    auto* view = new CompassView();
    Trel::ApplyElementAttributes(view, e, parent);
    bool present = false;
    const std::string src = attribute(e, "src", &present);
    if (present)
        uiFindImage(&view->image, src.c_str());
    return view;
}

Trel::View* makeBarCompass(_xmlNode* e, Trel::View* parent)
{
    // The texture path is fixed, so the page can't choose another image through an attribute.
    auto* view = new BarCompassView(uiLoadTextureFile("ui/textures/barcompass.dds"));
    Trel::ApplyElementAttributes(view, e, parent);
    return view;
}

} // namespace

// Has to run before a page with these tags is built. The two script class names must stay equal to
// those that makeImageUV and makeTarget pass to scriptClass, since that name links a view to its
// script object.
void uiRegisterHudElements()
{
    Trel::RegisterElement("rankicon", makeRankIcon);
    Trel::RegisterElement("mapkeyicon", makeMapKeyIcon);
    Trel::RegisterElement("contacticon", makeContactIcon);
    Trel::RegisterElement("flagicon", makeFlagIcon);
    Trel::RegisterElement("imageuv", makeImageUV);
    Trel::RegisterElement("brigadedecal", makeBrigadeDecal);
    Trel::RegisterElement("scenimage", makeScenImage);
    Trel::RegisterElement("target", makeTarget);
    Trel::RegisterElement("compass", makeCompass);
    Trel::RegisterElement("barcompass", makeBarCompass);
    Trel::RegisterScriptClass("imageuv", makeImageUVElement);
    Trel::RegisterScriptClass("target", makeTargetElement);
}
