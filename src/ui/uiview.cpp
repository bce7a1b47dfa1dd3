// View loading, script running, text conversion, the resource locator and the image cache.
#include "ui/ui_local.h"
#include "ui/uiatlas.h"

#include "app/pi.h"
#include "core/dbg.h"
#include "core/fs.h"
#include "core/pref.h"
#include "script/scenario.h"
#include "trel/builder.h"
#include "trel/dom.h"
#include "trel/js.h"
#include "trel/viewport.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// FNV-1a: each byte is XORed in before the multiplication, and swapping the two steps would give a
// different hash.
struct Fnv1a {
    size_t operator()(const std::string& s) const
    {
        uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        return size_t(h);
    }
};

// Maps located paths to texture indices, with -1 for an image that failed to load. The map is
// never deleted, so code running at process exit can still reach it.
std::unordered_map<std::string, int, Fnv1a>& imageCache()
{
    static auto* cache = new std::unordered_map<std::string, int, Fnv1a>;
    return *cache;
}

// Indexed by the language preference, so the order is fixed by the stored values; uiLanguageName
// checks the range 0 to 6 against this list.
const char* const kLanguages[] = {"english", "italian", "french", "german", "spanish", "chinese", "russian"};
// Indexed by transparency group; groups start at 1, hence the null at 0.
const char* const kGroupPrefs[] = {nullptr, "app.hudelementsalpha", "app.chatboxalpha", "app.minimapalpha",
                                   "app.voicealpha"};

// Sets background alphas through the subtree and answers the larger of the view's own alpha and
// its last child's. A view outside groups 1 to 4 contributes 0, which means no alpha to pass up.
float applyTransparency(Trel::View* v)
{
    float own = 0;
    const int group = v->GetTransparencyGroup();
    if (group >= 1 && group <= 4) {
        double value = 0;
        // A missing, zero or negative preference counts as half transparent.
        if (!prefFindDouble(kGroupPrefs[group], &value) || value <= 0)
            value = 0.5;
        own = float(value);
        v->SetBackgroundAlpha(own);
    }
    float last = 0;
    for (int i = 0; i < v->CountChildren(); ++i)
        last = applyTransparency(v->ChildAt(i));
    // The last child's result replaces the alpha set above. With 0.3 from the view's own group and
    // 0.7 from its last child, the view ends at 0.7 and 0.7 goes up to the parent.
    if (last > 0)
        v->SetBackgroundAlpha(last);
    return std::max(own, last);
}

// Results of the locator: a few rotating buffers, since lookups nest (a file callback
// locating while a caller still holds an earlier result).
const char* keep(std::string text)
{
    // A returned pointer holds its text until the eighth later call reuses the slot; a caller that
    // needs it longer must copy it.
    static std::string ring[8];
    static int next = 0;
    std::string& slot = ring[next];
    next = (next + 1) % 8;
    slot = std::move(text);
    return slot.c_str();
}

// Only the name is lowered, so the suffix must be given in lower case.
bool endsWithNoCase(const std::string& s, const char* suffix)
{
    const size_t n = strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i])
            return false;
    return true;
}

// Absolute names and names with a ".." part could leave the data folders.
bool unsafeName(const std::string& name)
{
    if (name.empty())
        return false;
    // The colon test catches drive names such as "c:file".
    if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return true;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        // Whole parts are compared: "a/../b" and "a/.." are refused, "a/..b" passes. The loop runs
        // up to and including the end so that the last part is looked at too.
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool opens(const std::string& path)
{
    const int64_t h = fsOpen(path.c_str(), true);
    if (h < 0)
        return false;
    fsClose(h);
    return true;
}

} // namespace

// ---- views ------------------------------------------------------------------------------

Trel::View* uiLoadView(const char* name, bool attach, bool show)
{
    // Builds the view tree, sets transparency, attaches it, runs its scripts and shows it, in that
    // order, so the scripts already find the view in the viewport. A failed load answers null but
    // still collects garbage and prints the line.
    UiState& ui = uiState();
    const std::string file = std::string(name ? name : "") + ".uixml";
    // Set before loading, so it also names a view that failed to load.
    ui.lastView = name ? name : "";
    Trel::View* root = Trel::ViewBuilder::LoadFile(file.c_str(), nullptr, nullptr);
    if (root && root->CountChildren() > 0) {
        // Starts at the children: the root's own group is not looked at.
        for (int i = 0; i < root->CountChildren(); ++i)
            applyTransparency(root->ChildAt(i));
    }
    if (root) {
        if (attach && ui.viewport)
            ui.viewport->AddChild(root);
        Trel::LoadViewScripts(root);
        if (show)
            root->Show();
    }
    uiGarbageCollect();
    uiConsoleprintf("------------- Loaded UIXML %s -------------\n", file.c_str());
    return root;
}

Trel::View* uiFindView(const char* name)
{
    UiState& ui = uiState();
    return ui.viewport && name ? ui.viewport->FindView(name) : nullptr;
}

Trel::Viewport* uiGetViewport() { return uiState().viewport; }
Trel::MessageLoop* uiGetMessageLoop() { return uiState().loop; }
Trel::js::Object* uiGetGameObject() { return uiState().game; }
const char* uiLastLoadedView() { return uiState().lastView.c_str(); }

void uiGarbageCollect()
{
    // There may be no script context yet, or no longer.
    if (Trel::js::Context())
        Trel::js::CollectGarbage();
}

// ---- scripts ----------------------------------------------------------------------------

void uiRunScript(const char* script)
{
    if (Trel::js::Object* game = uiState().game; game && script)
        game->Evaluate(script, nullptr);
}

void uiRunScript(Trel::View* view, const char* script)
{
    if (!view || !script || !*script)
        return;
    if (Trel::DOM::ElementDOM* element = Trel::DOM::ElementOf(view)) {
        // The script may remove its own view, so the reference keeps the element alive until
        // Evaluate returns.
        Trel::ref_ptr<Trel::DOM::ElementDOM> hold(element);
        element->Evaluate(script, nullptr);
    }
}

// Calls a function visible from the view's element with one text argument. True means the call
// finished without an exception; the function's own result is dropped.
bool uiCallViewFunction(Trel::View* view, const char* function, const char16_t* text)
{
    if (!view || !function || !*function)
        return false;
    // The name is pasted into a script below, so anything but letters, digits and underscores is
    // refused.
    for (const char* c = function; *c; ++c)
        if (!std::isalnum(uint8_t(*c)) && *c != '_')
            return false; // only a name is looked up
    Trel::DOM::ElementDOM* element = Trel::DOM::ElementOf(view);
    JSContext* cx = element ? element->Context() : nullptr;
    JSObject* self = element ? element->ScriptObject() : nullptr;
    if (!cx || !self)
        return false;
    Trel::ref_ptr<Trel::DOM::ElementDOM> hold(element);
    // typeof does not throw on an undeclared name, so a missing function yields null rather than a
    // script error, and the isObject test turns that into false.
    const std::string lookup = std::string("typeof ") + function + " === 'function' ? " + function + " : null";
    JS::RootedValue fn(cx);
    if (!element->Evaluate(lookup.c_str(), nullptr, &fn) || !fn.isObject())
        return false;
    JS::RootedObject scope(cx, self);
    // The argument string and the call have to be made in the realm of the element's object.
    JSAutoRealm ar(cx, scope);
    JS::RootedValueArray<1> args(cx);
    args[0].set(Trel::js::ToJSString(text ? text : u""));
    JS::RootedValue thisv(cx, JS::ObjectValue(*scope));
    JS::RootedValue result(cx);
    if (!JS::Call(cx, thisv, fn, args, &result)) {
        // A pending exception left on the context would surface in the next, unrelated script
        // call.
        JS_ClearPendingException(cx);
        return false;
    }
    return true;
}

void uiSetPendingCallback(UiNativeCallback callback) { uiState().pendingCallback = callback; }

// Calls a function of the game object with up to ten texts. Every variable argument must be a
// const char*, since va_arg reads it as one; null becomes an empty string, and arguments past the
// tenth are ignored.
bool uiCallScriptText(const char* name, UiNativeCallback callback, int count, ...)
{
    Trel::js::Object* game = uiState().game;
    if (!game || !game->Context())
        return false;
    JSContext* cx = game->Context();
    count = std::clamp(count, 0, 10);
    JS::RootedValueArray<10> values(cx);
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const char* text = va_arg(args, const char*);
        values[i].set(Trel::js::ToJSString(Trel::ToWide(text ? text : "")));
    }
    va_end(args);
    // There is one slot for all calls, set just before the call so that uiInvokeCallback finds
    // this callback. It is not cleared afterwards, and a later call replaces it, even with null.
    uiState().pendingCallback = callback;
    JS::RootedValue result(cx);
    return game->CallFunctionName(name, JS::HandleValueArray::subarray(values, 0, size_t(count)), &result);
}

// Like uiCallScriptText, but with ready values and the function's result handed back. A missing
// game object, context or name and a failed call all answer the integer 0. The result is no longer
// rooted once returned, so the caller must root it before anything can collect garbage.
JS::Value uiCallScript(const char* name, int argc, const JS::Value* argv, UiNativeCallback callback)
{
    Trel::js::Object* game = uiState().game;
    if (!game || !game->Context() || !name)
        return JS::Int32Value(0);
    JSContext* cx = game->Context();
    argc = std::clamp(argc, 0, 10);
    JS::RootedValueArray<10> values(cx);
    // With a null argv the slots stay undefined, yet argc still counts: argc 3 passes three
    // undefined values.
    for (int i = 0; i < argc && argv; ++i)
        values[i].set(argv[i]);
    uiState().pendingCallback = callback;
    JS::RootedValue result(cx);
    if (!game->CallFunctionName(name, JS::HandleValueArray::subarray(values, 0, size_t(argc)), &result))
        return JS::Int32Value(0);
    return result;
}

int uiCallScriptAnswer(const char* name)
{
    Trel::js::Object* game = uiState().game;
    if (!game || !game->Context() || !name)
        return 0;
    JS::RootedValue result(game->Context(), uiCallScript(name, 0, nullptr, nullptr));
    // JavaScript truth applies: the 0 of a failed call is false, but a non-empty string such as
    // "0" is true.
    return JS::ToBoolean(result) ? 1 : 0;
}

// Runs the callback stored by the latest call; with none stored it does nothing.
void uiInvokeCallback(JSContext* cx, unsigned argc, JS::Value* argv)
{
    if (UiNativeCallback callback = uiState().pendingCallback)
        callback(cx, argc, argv);
}

bool uiCallbackAnswer(unsigned argc, const JS::Value* argv)
{
    // No argument means no. The handle is made straight from argv, which must therefore be memory
    // the engine already roots.
    return argc > 0 && argv && JS::ToBoolean(JS::HandleValue::fromMarkedLocation(&argv[0]));
}

// ---- text -------------------------------------------------------------------------------

const char16_t* uiToWide(const char* utf8) { return Trel::ToWide(utf8 ? utf8 : ""); }
const char16_t* uiToWideAlt(const char* utf8) { return uiToWide(utf8); }
const char* uiToNarrow(const char16_t* wide) { return Trel::ToUtf8(wide ? wide : u""); }

// ---- resources --------------------------------------------------------------------------

const char* uiLanguageName()
{
    const int language = int(prefAppLanguage);
    // A value outside the table falls back to English: 2 gives "french", 9 gives "english".
    return kLanguages[language >= 0 && language <= 6 ? language : 0];
}

// Turns an interface name into a path for the file layer, or into an empty text for a refused
// name. "menu.uixml" becomes "ui/xml/menu.uixml", "a.ttf" becomes "fonts/a.ttf", and other names
// pass unchanged. The result lives in keep's rotating buffers.
const char* uiLocateFile(const char* nameArg)
{
    const std::string name = nameArg ? nameArg : "";
    if (name.compare(0, 6, "loc://") == 0) {
        const std::string rest = name.substr(6);
        if (rest.empty() || unsafeName(rest))
            return keep("");
        const std::string path = std::string("languages/") + uiLanguageName() + "/" + rest;
        if (strcmp(uiLanguageName(), "english") != 0 && !opens(path))
            return keep("languages/english/" + rest);
        return keep(path);
    }
    if (unsafeName(name))
        return keep("");
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        const std::string ext = name.substr(dot);
        if (endsWithNoCase(ext, ".uixml"))
            return keep("ui/xml/" + name);
        if (endsWithNoCase(ext, ".ttf"))
            return keep("fonts/" + name);
    }
    return keep(name);
}

bool uiFileExists(const char* name)
{
    const char* located = uiLocateFile(name);
    // The locator answers an empty text for refused names, which must not reach the file layer.
    return *located && opens(located);
}

int uiLoadCachedImage(const char* name)
{
    const std::string located = uiLocateFile(name);
    auto& cache = imageCache();
    auto it = cache.find(located);
    if (it != cache.end())
        return it->second;
    const int texture = located.empty() ? -1 : uiLoadBitmap(located.c_str());
    // Failures are stored as -1 too, so a missing image is searched for only once, until
    // uiFreeImage drops its entry.
    cache.emplace(located, texture);
    return texture;
}

void uiFreeImage(const char* name)
{
    auto& cache = imageCache();
    auto it = cache.find(uiLocateFile(name));
    if (it == cache.end())
        return;
    if (it->second >= 0)
        piFreeMipTextures(it->second);
    // Erasing a -1 entry as well makes the next request try the file again.
    cache.erase(it);
}

// Frees loaded textures only; the -1 entries stay, so known failures are still not retried.
void uiPurgeImageCache()
{
    auto& cache = imageCache();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->second >= 0) {
            piFreeMipTextures(it->second);
            // erase answers the next entry, as the old iterator is no longer valid.
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

Trel::ImageRef* uiFindImage(Trel::ImageRef* out, const char* nameArg, int)
{
    std::string name = nameArg ? nameArg : "";
    if (ScenarioManager* m = ScenarioManager::GetInstance(); m && m->IsActive() && name.compare(0, 11, "scenario://") == 0)
        name = scenResolveTerrainPath(m, name.c_str() + 11, 0);
    int texture = -1;
    // The whole texture is the default for whatever the lookup leaves unset.
    float u1 = 0, v1 = 0, u2 = 1, v2 = 1;
    atlasLookupImage(name.c_str(), &texture, &u1, &v1, &u2, &v2);
    *out = Trel::ImageRef();
    out->texture = texture;
    // The corners run round the rectangle from (u1, v1), not row by row.
    const float corners[4][2] = {{u1, v1}, {u2, v1}, {u2, v2}, {u1, v2}};
    memcpy(out->uv, corners, sizeof corners);
    return out;
}
