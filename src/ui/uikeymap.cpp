/*
 * Lets the player rebind controls and shape axis curves, and opens and closes the in-game key
 * mapper. Clicks on a focused key-map view start the one shared capture, which goes through the
 * actions left by uiSetFrameActions frame by frame, stores the binding through the imap calls and
 * then runs onkeymapchange(). The views keep no copy of a binding or curve: they read it back on
 * each draw, so a stored change shows by itself. The mapper functions share one on/off flag.
 */
#include "ui/uikeymap.h"

#include "ui/jsworld.h"
#include "ui/ui.h"
#include "ui/ui_local.h"
#include "ui/uikeymapper.h"

#include "core/fs.h"
#include "fps/fpszone.h"
#include "hud/perscrew.h"
#include "input/imap.h"
#include "input/imapname.h"
#include "input/imapview.h"
#include "input/keymapedit.h"
#include "map/map.h"
#include "trel/builder.h"
#include "trel/message.h"
#include "trel/viewport.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// Input codes the capture tells apart.
constexpr uint32_t kEscape = 1;
constexpr uint32_t kControlLeft = 92, kControlRight = 96;
constexpr uint32_t kPlusMain = 29, kPlusPad = 58;
constexpr uint32_t kMinusMain = 28, kMinusPad = 37;
constexpr uint32_t kMouseFirst = 0x80000000u, kMouseLast = 0x80000002u;
// The two tracker codes lie inside this range, so isAxisCode accepts them and threshold can then
// single them out.
constexpr uint32_t kStickFirst = 0x81000000u, kStickLast = 0x89000006u;
constexpr uint32_t kTrackerYaw = 0x89000001u, kTrackerPitch = 0x89000000u;

bool isMouseAxis(uint32_t code) { return code >= kMouseFirst && code <= kMouseLast; }
bool isAxisCode(uint32_t code) { return isMouseAxis(code) || (code >= kStickFirst && code <= kStickLast); }

// How far an axis must move from its first seen value before the capture takes it; a movement of
// exactly this size is not enough.
int32_t threshold(uint32_t code) { return code == kTrackerYaw ? 75 : code == kTrackerPitch ? 300 : 500; }

std::vector<IACEvent>& frameActions()
{
    static std::vector<IACEvent> actions;
    return actions;
}

std::unique_ptr<ImapPeriodical>& capture()
{
    static std::unique_ptr<ImapPeriodical> periodical;
    return periodical;
}

std::string controlText(uint32_t code)
{
    char text[128] = {};
    imapControlText(code, text, sizeof text);
    return text;
}

bool g_mapperOn = false;

} // namespace

// ---- key-map view ------------------------------------------------------------------------------

KeymapView::KeymapView(int group, int vehicle, int functionIndex, int keyIndex)
    : group_(group), vehicle_(vehicle), functionIndex_(functionIndex), keyIndex_(keyIndex),
      function_(imapListKeymaps(group, vehicle, functionIndex)),
      axis_(imapFunctionIsAxis(function_) != 0)
{
    // axis_ is computed from function_, so function_ must stay declared before it in the class:
    // members are initialised in declaration order.
    SetAcceptsFocus(true);
}

// Two layouts: a key binding or an axis half lists its keys, a whole axis shows its modifiers and
// then the control. Both lookups also set found_, which Draw turns into a colour. A failed lookup
// leaves only the half's prefix, or nothing.
std::string KeymapView::BindingText()
{
    keymapEntry e{};
    std::string text;
    if (!axis_ || keyIndex_ == 1 || keyIndex_ == 2) {
        int32_t id = keyIndex_, kind = KEYMAP_KEYPRESS;
        if (axis_) {
            text = keyIndex_ == 1 ? "-: " : "+: ";
            id = imapBindingSlot(function_, keyIndex_);
            kind = imapBindingKind(function_, keyIndex_);
        }
        if (imapGetBinding(group_, vehicle_, function_, id, kind, &e, &found_) == 0)
            for (int i = 0; i < e.numKeys && i < 4; ++i)
                text += (i ? ", " : "") + controlText(e.keys[i]);
        return text;
    }
    if (imapGetBinding(group_, vehicle_, function_, 0, KEYMAP_AXIS, &e, &found_) == 0) {
        // For an axis, keys[1] holds the modifier bits that wholeAxis stored, not a key. The value
        // 7 (4 and 3) gives "!-" before the control's name.
        const uint32_t flags = e.keys[1];
        if (flags & 4)
            text += "!";
        if ((flags & 3) == 3)
            text += "-";
        else if ((flags & 3) == 1)
            text += "+";
        text += controlText(e.keys[0]);
    }
    return text;
}

void KeymapView::Draw()
{
    // Cleared first, so a lookup that finds nothing cannot keep the colour of an earlier frame.
    found_ = 0;
    const std::string text = BindingText();
    SetValue(Trel::Value::fromString(text.c_str()));
    if (IsFocused())
        SetTextColor(0, 0, 0, 1);
    else if (found_ == 1)
        SetTextColor(1, 1, 0, 1);
    else if (found_ == 2)
        SetTextColor(0, 1, 0, 1);
    else
        SetTextColor(1, 1, 1, 1);
    Caption::Draw();
}

bool KeymapView::MakeFocus(bool focus)
{
    uiKeymapCapture();
    if (focus) {
        SetBackgroundColor(1, 1, 1, 1);
    } else {
        SetBackgroundColor(0, 0, 0, 0);
        // Losing the focus arms the view again, so the first press after the focus returns cannot
        // start a capture.
        armed_ = true;
    }
    return Caption::MakeFocus(focus);
}

bool KeymapView::MouseDown(float, float, int32_t)
{
    if (!IsFocused())
        return true;
    // A focused view needs two presses: the first only clears armed_, the next starts the capture
    // and arms the view again.
    if (armed_) {
        armed_ = false;
        return true;
    }
    uiKeymapCapture()->Begin(group_, vehicle_, function_, keyIndex_, axis_);
    uiSetCursor(0);
    if (Trel::js::Object* game = uiGetGameObject(); game && game->Context()) {
        JSContext* cx = game->Context();
        auto* map = new jsKeymap(group_, vehicle_, functionIndex_, keyIndex_);
        // Both values are rooted because the script call may run the garbage collector. Without a
        // game object the capture still runs, only the page is not told.
        JS::RootedValue arg(cx, map->ScriptValue());
        JS::RootedValue result(cx);
        game->CallFunctionName("onkeymapenter", JS::HandleValueArray(arg), &result);
    }
    armed_ = true;
    return true;
}

// ---- capture -----------------------------------------------------------------------------------

ImapPeriodical::ImapPeriodical() = default;

ImapPeriodical* uiKeymapCapture()
{
    if (!capture())
        capture() = std::make_unique<ImapPeriodical>();
    return capture().get();
}

void uiSetFrameActions(const IACEvent* actions, int count)
{
    // A null pointer or a count of zero or less empties the list, so no actions of an earlier
    // frame remain.
    frameActions().assign(actions, actions + (actions && count > 0 ? count : 0));
}

void ImapPeriodical::Begin(int group, int vehicle, int32_t function, int keyIndex, bool axis)
{
    // The click that starts the capture may still be among the frame's actions; skipping one run
    // keeps it from becoming the binding.
    skip_ = true;
    group_ = group;
    vehicle_ = vehicle;
    function_ = function;
    keyIndex_ = keyIndex;
    axis_ = axis;
    modifiers_ = 0;
    seen_.clear();
    Start();
}

// Modifier keys only change modifiers_ and never end the capture. Plus and minus share the low two
// bits, so the later press wins and releasing either clears both; Control has bit 4 to itself.
bool ImapPeriodical::wholeAxis(const IACEvent& e)
{
    const bool down = e.pressed != 0;
    switch (e.iac) {
    case kControlLeft:
    case kControlRight: modifiers_ = down ? modifiers_ | 4 : modifiers_ & ~4u; return false;
    case kPlusMain:
    case kPlusPad: modifiers_ = (modifiers_ & ~3u) | (down ? 1 : 0); return false;
    case kMinusMain:
    case kMinusPad: modifiers_ = (modifiers_ & ~3u) | (down ? 3 : 0); return false;
    default: break;
    }
    // Escape ends the capture with nothing stored; other keys are ignored while an axis is
    // awaited.
    if (!isAxisCode(e.iac))
        return e.iac == kEscape;
    auto it = seen_.find(e.iac);
    // The first event sets both start and last value, so it never triggers by itself. Mouse values
    // are then summed, while other axes keep their latest reading. Mouse events of 30, 200 and 320
    // give 30 against 550, a difference of 520, which passes 500.
    if (it == seen_.end())
        it = seen_.emplace(e.iac, std::make_pair(e.value, e.value)).first;
    else if (isMouseAxis(e.iac))
        it->second.second += e.value;
    else
        it->second.second = e.value;
    // Widened to 64 bits, since the difference of two 32-bit values can overflow.
    if (std::abs(int64_t(it->second.first) - int64_t(it->second.second)) <= threshold(e.iac))
        return false;
    keymapEntry entry{};
    entry.functionCode = function_;
    entry.keymapType = KEYMAP_AXIS;
    entry.numKeys = 2;
    entry.keys[0] = e.iac;
    entry.keys[1] = modifiers_;
    imapSetBinding(group_, vehicle_, function_, keyIndex_, entry);
    return true;
}

// Stores the binding again on every accepted event, and the first release of a captured key ends
// the capture. Pressing A stores A, adding B stores both, and letting go of either one finishes
// with the pair.
bool ImapPeriodical::keys(const IACEvent& e)
{
    if (isAxisCode(e.iac))
        return false;
    const bool known = seen_.count(e.iac) != 0;
    // A new code is taken only when pressed and while fewer than two are held in seen_. The
    // release of a key already down before the capture is therefore ignored, as is a third key.
    if (!known && !(seen_.size() < 2 && e.pressed))
        return false;
    seen_[e.iac] = {int32_t(e.pressed), int32_t(e.pressed)};
    keymapEntry entry{};
    entry.functionCode = function_;
    // The map is ordered by code, so the keys are stored in ascending order, whichever was pressed
    // first.
    for (const auto& [code, state] : seen_)
        if (entry.numKeys < 4)
            entry.keys[entry.numKeys++] = code;
    int32_t id = keyIndex_;
    if (axis_) {
        // Slot and kind come from the same calls as in BindingText, so the view reads back the
        // entry written here.
        id = imapBindingSlot(function_, keyIndex_);
        entry.keymapType = imapBindingKind(function_, keyIndex_);
        const int32_t flags = imapFunctionFlags(function_);
        // A delta half moves the axis by steps, 0.01 per press with flag 0x80 and otherwise 0.1
        // per second; the other kinds store a fixed position.
        if (entry.keymapType == KEYMAP_KEYDELTA) {
            const bool fine = flags & 0x80;
            entry.deltaType = fine ? IMAP_DELTA_PER_PRESS : IMAP_DELTA_PER_SECOND;
            const float step = fine ? 0.01f : 0.1f;
            entry.rate = keyIndex_ == 1 ? step : -step;
        } else if (flags & 0x40) {
            entry.percent = keyIndex_ == 1 ? 0.4f : 0.6f;
        } else {
            entry.percent = keyIndex_ == 1 ? 0.0f : 1.0f;
        }
    } else {
        entry.keymapType = KEYMAP_KEYPRESS;
    }
    imapSetBinding(group_, vehicle_, function_, id, entry);
    return !e.pressed;
}

void ImapPeriodical::end()
{
    Stop();
    seen_.clear();
    uiSetCursor(1);
    uiRunScript("onkeymapchange()");
}

void ImapPeriodical::Run(int32_t)
{
    if (skip_) {
        skip_ = false;
        return;
    }
    // A copy, so the loop stays valid even if a call made inside it refills the shared list.
    const std::vector<IACEvent> actions = frameActions();
    for (const IACEvent& e : actions) {
        // Only the whole binding of an axis waits for a movement; its halves and plain functions
        // take keys.
        const bool ended = axis_ && keyIndex_ == 0 ? wholeAxis(e) : keys(e);
        if (ended) {
            end();
            // The rest of the frame's events are dropped, so nothing can alter the binding once
            // the capture has ended.
            return;
        }
    }
}

// ---- calibration view --------------------------------------------------------------------------

uint32_t JoystickCalibView::Code()
{
    const Trel::Value value = GetValue();
    const char16_t* name = value.ToWideString();
    return imapCodeFromName(Trel::ToUtf8(name ? name : u""));
}

void JoystickCalibView::Draw()
{
    Trel::GraphicsContext* gc = GetGraphicsContext();
    if (!gc)
        return;
    float low = 0, high = 1, centre = 0.5f, curve = 0.5f;
    imapGetControlCalibration(Code(), &low, &high, &centre, &curve);
    const float w = Width(), h = Height();
    gc->DisableTexturing();
    gc->SetColor(1, 1, 1, 1);
    Trel::Point points[65];
    // The middle point serves as both inner control points, so the curve is pulled towards it
    // without reaching it in general. With low 0, high 1, centre 0.5 and curve 0.8, t = 0.5 gives
    // a height of 0.75 * 0.8 + 0.125 = 0.725, below the red square at 0.8.
    const Trel::Point p0{low * w, 0}, p1{centre * w, curve * h}, p3{high * w, h};
    for (int i = 0; i <= 64; ++i) {
        const float t = float(i) / 64, s = 1 - t;
        // Control points p0, p1, p1, p3.
        const float a = s * s * s, b = 3 * s * s * t + 3 * s * t * t, d = t * t * t;
        points[i] = {a * p0.x + b * p1.x + d * p3.x, a * p0.y + b * p1.y + d * p3.y};
    }
    gc->DrawPolyline(65, points, false);
    gc->SetColor(1, 0, 0, 1);
    const Trel::Point square[4] = {
        {p1.x - 5, p1.y - 5}, {p1.x + 5, p1.y - 5}, {p1.x + 5, p1.y + 5}, {p1.x - 5, p1.y + 5}};
    gc->DrawQuad(square, nullptr);
    gc->SetColor(0, 1, 0, 1);
    for (float x : {low * w, high * w}) {
        const Trel::Point bar[4] = {{x - 2, 0}, {x + 2, 0}, {x + 2, h}, {x - 2, h}};
        gc->DrawQuad(bar, nullptr);
    }
    gc->SetColor(1, 1, 1, 1);
}

bool JoystickCalibView::MouseDragged(float x, float y, int32_t, bool dragStart)
{
    const float w = Width(), h = Height();
    // A view of no size has no handles to drag.
    if (w <= 0 || h <= 0)
        return true;
    const uint32_t code = Code();
    float low = 0, high = 1, centre = 0.5f, curve = 0.5f;
    imapGetControlCalibration(code, &low, &high, &centre, &curve);
    if (dragStart) {
        // The tests run in the reverse order of the choice made below: maximum, minimum, centre.
        // Where handles overlap, the last match sets offsetX_ and is also the one that moves, so
        // the offset belongs to it. Keep both orders in step.
        grabMin_ = grabMax_ = grabCentre_ = false;
        if (std::fabs(x - high * w) <= 10) {
            grabMax_ = true;
            offsetX_ = x - high * w;
        }
        if (std::fabs(x - low * w) <= 10) {
            grabMin_ = true;
            offsetX_ = x - low * w;
        }
        if (std::fabs(x - centre * w) <= 10 && std::fabs(y - curve * h) <= 10) {
            grabCentre_ = true;
            offsetX_ = x - centre * w;
            offsetY_ = y - curve * h;
        }
    }
    if (!grabMin_ && !grabMax_ && !grabCentre_)
        return true;
    if (grabCentre_) {
        // The grab offset stops the handle from jumping to the pointer: grabbed at 104 when it
        // stood at 100, then dragged to 150, it goes to 146.
        centre = (x - offsetX_) / w;
        curve = (y - offsetY_) / h;
    } else if (grabMin_) {
        low = (x - offsetX_) / w;
    } else {
        high = (x - offsetX_) / w;
    }
    const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    // Keeps low and high 0.1 apart. Low stops short of high, but high pushes low ahead of it: high
    // dragged to 0.05 moves low to 0 and ends at 0.1 itself.
    low = unit(std::min(low, high - 0.1f));
    high = unit(std::max(high, low + 0.1f));
    // The inner maximum keeps the upper bound from falling below the lower one through rounding
    // when the gap is just 0.1, which std::clamp does not allow.
    centre = unit(std::clamp(centre, low + 0.05f, std::max(low + 0.05f, high - 0.05f)));
    curve = unit(curve);
    imapSetCalibration(code, low, high, centre, curve);
    return true;
}

// ---- markup ------------------------------------------------------------------------------------

namespace {

int intAttribute(_xmlNode* e, const char* name, int def)
{
    // xmlGetProp returns a copy that the caller must free. A missing attribute gives def, but text
    // that is no number gives 0.
    xmlChar* v = e ? xmlGetProp(reinterpret_cast<xmlNode*>(e), reinterpret_cast<const xmlChar*>(name)) : nullptr;
    const int out = v ? atoi(reinterpret_cast<const char*>(v)) : def;
    xmlFree(v);
    return out;
}

Trel::View* makeKeymap(_xmlNode* e, Trel::View* parent)
{
    // The attributes are read before construction because the constructor resolves the function
    // from them.
    auto* view = new KeymapView(intAttribute(e, "category", 0), intAttribute(e, "vehidx", 0),
                                intAttribute(e, "funcidx", 0), intAttribute(e, "keyidx", 0));
    Trel::ApplyElementAttributes(view, e, parent);
    return view;
}

Trel::View* makeJoycalib(_xmlNode* e, Trel::View* parent)
{
    auto* view = new JoystickCalibView();
    Trel::ApplyElementAttributes(view, e, parent);
    return view;
}

} // namespace

void uiRegisterKeymapElements()
{
    Trel::RegisterElement("keymap", makeKeymap);
    Trel::RegisterElement("joycalib", makeJoycalib);
}

// ---- the in-game key mapper --------------------------------------------------------------------

bool uiIngameKeymapperOn() { return g_mapperOn; }

int uiToggleIngameKeymapper(bool pressed)
{
    if (!pressed)
        return 0;
    // The flag flips before the health check, so a badly hurt player's press always ends in the
    // closing branch.
    g_mapperOn = !g_mapperOn;
    if (persIsBadlyHurt())
        g_mapperOn = false;
    Trel::View* mapper = uiFindView("ingamekeymapper");
    Trel::View* hint = uiFindView("overlayhint");
    if (g_mapperOn) {
        if (!mapper)
            mapper = uiLoadView("ingamekeymapper", true, false);
        if (uiMapIngameMapUp())
            uiMapHideIngameMap(false);
        if (hint)
            hint->Hide();
        fpFreezeControls(true);
        uiSetCursor(1);
        if (mapper)
            mapper->Show();
    } else {
        fpFreezeControls(false);
        // Cursor and view are touched only if the mapper is showing; the controls are released and
        // the hint returns either way.
        if (mapper && mapper->IsVisible()) {
            mapper->Hide();
            uiSetCursor(0);
            if (fsGetMode() == 0)
                mapper->Close();
            uiGarbageCollect();
            g_mapperOn = false;
        }
        if (hint)
            hint->Show();
    }
    uiGarbageCollect();
    return 0;
}

void uiHideIngameKeymapper(bool force)
{
    if (Trel::View* mapper = uiFindView("ingamekeymapper")) {
        mapper->Hide();
        uiSetCursor(0);
        if (force || fsGetMode() == 0)
            mapper->Close();
    }
    uiGarbageCollect();
    // Cleared even when no view was found, so the next press counts as opening.
    g_mapperOn = false;
}

void uiKeymapperHide(bool force) { uiHideIngameKeymapper(force); }
