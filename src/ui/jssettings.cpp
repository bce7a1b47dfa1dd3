// The settings object, the colour object and the device records of the settings pages.
#include "ui/jssettings.h"

#include "ui/ui.h"
#include "ui/uispec.h"

#include "app/app.h"
#include "net/vy7client.h"
#include "script/scenario.h"
#include "trel/viewport.h"

#include "core/pref.h"
#include "trel/message.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using Trel::js::PROP_PERMANENT;
using Trel::js::PROP_READONLY;

// Preference rows take the ids 0 to 108, one number serving as index into prefKeys, as property id
// and as row of g_table. The fixed rows follow directly after them.
constexpr int kPrefRows = 109;
// These ids continue where the preference rows stop, so an id shows by its value alone whether it
// is a preference. They must fit int8_t, the type of the ids in the table: the last is 119 and the
// limit is 127.
enum : int8_t {
    S_RESTART = 109,
    S_VIDEO,
    S_SOUND,
    S_LANGUAGES,
    S_SSE2,
    S_WATER,
    S_REFLECTIONS,
    S_POSTRENDER,
    S_GRASS,
    S_NORMALMAPS,
    S_REFRACTIONS,
};

bool storedColourRow(int id) { return id == 3 || id == 4 || id == 53 || id == 54; }
// These rows show the current value of the variable the preference is bound to, while the rows of
// storedColourRow show what the preference store holds. Script sees both as text.
bool boundColourRow(int id) { return id == 15 || id == 18 || id == 45 || id == 46 || id == 50 || id == 81; }

JS::Value textValue(const char* utf8) { return Trel::js::ToJSString(Trel::ToWide(utf8 ? utf8 : "")); }
std::string utf8Of(JS::HandleValue v) { return Trel::ToUtf8(Trel::js::ToWideString(v)); }

// The rows pages read as they draw (font size, panel alphas, tooltips, icon and readout modes):
// their values wait in value slots, so a read costs what reading a script variable costs. The
// store's observer stores each again after every change of the store.
constexpr int kSlotRows[] = {6, 14, 17, 25, 31, 44, 64, 65, 66};
constexpr uint32_t kSlotRowCount = uint32_t(sizeof kSlotRows / sizeof kSlotRows[0]);

// Names live as long as the table: the key after its first ".".
Trel::js::PropertySpec g_table[kPrefRows + 12];
// Sized once and not resized afterwards: g_table points into these strings, and a reallocation
// would move the short ones, whose characters lie inside the string object itself.
std::vector<std::string> g_names(kPrefRows);

const Trel::js::PropertySpec kFixed[] = {
    {"restartneeded", S_RESTART, PROP_PERMANENT | PROP_READONLY},
    {"videocards", S_VIDEO, PROP_PERMANENT | PROP_READONLY},
    {"soundcards", S_SOUND, PROP_PERMANENT | PROP_READONLY},
    {"languages", S_LANGUAGES, PROP_PERMANENT | PROP_READONLY},
    {"sse2supported", S_SSE2, PROP_PERMANENT | PROP_READONLY},
    {"watersupported", S_WATER, PROP_PERMANENT | PROP_READONLY},
    {"reflectionssupported", S_REFLECTIONS, PROP_PERMANENT | PROP_READONLY},
    {"postrendersupported", S_POSTRENDER, PROP_PERMANENT | PROP_READONLY},
    {"grassshadersupported", S_GRASS, PROP_PERMANENT | PROP_READONLY},
    {"normalmapssupported", S_NORMALMAPS, PROP_PERMANENT | PROP_READONLY},
    {"refractionssupported", S_REFRACTIONS, PROP_PERMANENT | PROP_READONLY},
    {nullptr, 0, 0},
};

const Trel::js::PropertySpec* buildTable()
{
    // The cut is at the first dot, so the key "app.abc.def" gives the name "abc.def". A key
    // without a dot is used whole.
    for (int i = 0; i < kPrefRows; ++i) {
        const char* key = prefKeys[i].key;
        const char* dot = strchr(key, '.');
        g_names[size_t(i)] = dot ? dot + 1 : key;
        g_table[i] = {g_names[size_t(i)].c_str(), int8_t(i), PROP_PERMANENT};
    }
    // Must follow the loop above, which assigns whole entries and would wipe the flag and slot set
    // here. Row 17 is third in kSlotRows, so it gets FIRST_VALUE_SLOT + 2.
    for (uint32_t j = 0; j < kSlotRowCount; ++j) {
        g_table[kSlotRows[j]].flags |= Trel::js::PROP_SLOT;
        g_table[kSlotRows[j]].slot = uint8_t(Trel::js::FIRST_VALUE_SLOT + j);
    }
    // Eleven fixed rows and the null terminator make the 12. Without the terminator a walk over
    // the table would run past its last row.
    for (int i = 0; i < 12; ++i)
        g_table[kPrefRows + i] = kFixed[i];
    return g_table;
}

// A display adapter of the settings object's list; its modes are listed on the first read.
class jsVideoCard : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsVideoCard(int index, UiAdapter adapter)
        : Object(&kClass, nullptr, kProperties), index_(index), adapter_(std::move(adapter))
    {
    }
    ~jsVideoCard() override
    {
        // The array exists only if script has read "modes", and only then are there a root and a
        // reference to give back.
        if (modes_) {
            modes_->RemoveRoot();
            modes_->unref();
        }
    }
    bool GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp) override
    {
        vp.setNull();
        switch (id) {
        case 0: vp.setInt32(index_); break;
        case 1: vp.set(textValue(adapter_.label.c_str())); break;
        case 2:
            if (!modes_) {
                modes_ = new Trel::js::Array();
                modes_->ref();
                modes_->AddRoot();
            }
            // The size is tested and not just the pointer, so a listing that found no modes is
            // tried again at the next read, while a filled one is kept for the life of the card.
            if (modes_->size() == 0) {
                std::vector<std::string> modes;
                displayListModes(index_, modes);
                JS::RootedValue text(Context());
                for (size_t i = 0; i < modes.size(); ++i) {
                    text.set(textValue(modes[i].c_str()));
                    modes_->setElement(text, uint32_t(i));
                }
            }
            vp.set(modes_->ScriptValue());
            break;
        case 3: vp.set(textValue(adapter_.device.c_str())); break;
        default: break;
        }
        return true;
    }

private:
    int index_;
    UiAdapter adapter_;
    Trel::js::Array* modes_ = nullptr;
};

// A sound device of the settings object's list.
class jsSoundCard : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsSoundCard(int index, UiSoundDevice device)
        : Object(&kClass, nullptr, kProperties), index_(index), device_(std::move(device))
    {
    }
    bool GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp) override
    {
        vp.setNull();
        switch (id) {
        case 0: vp.setInt32(index_); break;
        case 1: vp.set(textValue(device_.description.c_str())); break;
        case 2: vp.set(textValue(device_.id.c_str())); break;
        default: break;
        }
        return true;
    }

private:
    int index_;
    UiSoundDevice device_;
};

// A voice output or input device, as the voice interface lists it.
class jsIVCSoundCard : public Trel::js::Object {
public:
    static const Trel::js::PropertySpec kProperties[];
    jsIVCSoundCard(int index, ivc::api::DeviceInfo device)
        : Object(&jsSoundCard::kClass, nullptr, kProperties), index_(index), device_(std::move(device))
    {
    }
    bool GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp) override
    {
        vp.setNull();
        switch (id) {
        case 0: vp.setInt32(index_); break;
        case 1: vp.set(textValue(device_.name.c_str())); break;
        // Goes through setNumber because an id outside the int32 range is then kept as a double.
        case 2: vp.setNumber(double(device_.id)); break;
        case 3: vp.set(textValue(device_.uid.c_str())); break;
        default: break;
        }
        return true;
    }

private:
    int index_;
    ivc::api::DeviceInfo device_;
};

const JSClass jsVideoCard::kClass = Trel::js::MakeClass("videocard");
// Voice devices share the class name of the sound cards.
const JSClass jsSoundCard::kClass = Trel::js::MakeClass("soundcard");
const Trel::js::PropertySpec jsVideoCard::kProperties[] = {
    {"index", 0, PROP_PERMANENT | PROP_READONLY}, {"name", 1, PROP_PERMANENT | PROP_READONLY},
    {"modes", 2, PROP_PERMANENT | PROP_READONLY}, {"id", 3, PROP_PERMANENT | PROP_READONLY},
    {nullptr, 0, 0},
};
const Trel::js::PropertySpec jsSoundCard::kProperties[] = {
    {"index", 0, PROP_PERMANENT | PROP_READONLY},
    {"name", 1, PROP_PERMANENT | PROP_READONLY},
    {"id", 2, PROP_PERMANENT | PROP_READONLY},
    {nullptr, 0, 0},
};
const Trel::js::PropertySpec jsIVCSoundCard::kProperties[] = {
    {"index", 0, PROP_PERMANENT | PROP_READONLY}, {"name", 1, PROP_PERMANENT | PROP_READONLY},
    {"id", 2, PROP_PERMANENT | PROP_READONLY},    {"uid", 3, PROP_PERMANENT | PROP_READONLY},
    {nullptr, 0, 0},
};

// Maps the property table onto the preference store. Reads pass the special cases (colours, voice
// devices, device lists, hardware tests) before they fall to readRow, writes go by the
// preference's type, and the rows in kSlotRows have value slots that RefreshSlots must keep
// current.
class jsSettings : public Trel::js::Object {
public:
    static const JSClass kClass;
    jsSettings() : Object(&kClass, nullptr, buildTable())
    {
        // The five arrays live as long as this object: each takes one reference and one root here,
        // and the destructor gives both back, in reverse order. They start empty and are filled
        // when read.
        for (Trel::js::Array** a : {&video_, &sound_, &voiceOut_, &voiceIn_, &languages_}) {
            *a = new Trel::js::Array();
            (*a)->ref();
            (*a)->AddRoot();
        }
    }
    ~jsSettings() override
    {
        for (Trel::js::Array* a : {languages_, voiceIn_, voiceOut_, sound_, video_}) {
            a->RemoveRoot();
            a->unref();
        }
    }
    bool GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override;
    // Stores the slot rows' values again: the row of `key`, or all of them for null.
    void RefreshSlots(const char* key);

private:
    Trel::js::Array *video_ = nullptr, *sound_ = nullptr, *voiceOut_ = nullptr, *voiceIn_ = nullptr,
                    *languages_ = nullptr;
};

const JSClass jsSettings::kClass = Trel::js::MakeClass("settings", kSlotRowCount);

// Leaves vp as it was when the store gives no value or the type is unknown, so callers must set
// null beforehand. The result is always true: a failed read shows as null and not as a script
// error.
bool readRow(int id, JS::MutableHandleValue vp)
{
    const PrefKey& k = prefKeys[id];
    switch (k.type) {
    case PREF_TYPE_BOOL: {
        // The variable has to match the width of the row's type, because the store writes through
        // its address. A bool preference is read as one byte and turned into a boolean afterwards.
        uint8_t b = 0;
        if (prefGetByIndex(id, &b, true))
            vp.setBoolean(b != 0);
        break;
    }
    case PREF_TYPE_INT1:
    case PREF_TYPE_INT2:
    case PREF_TYPE_INT3: {
        int32_t v = 0;
        if (prefGetByIndex(id, &v, true))
            vp.setInt32(v);
        break;
    }
    case PREF_TYPE_FLOAT: {
        float v = 0;
        if (prefGetByIndex(id, &v, true))
            vp.setNumber(double(v));
        break;
    }
    case PREF_TYPE_DOUBLE: {
        double v = 0;
        if (prefGetByIndex(id, &v, true))
            vp.setNumber(v);
        break;
    }
    case PREF_TYPE_STRING: {
        // Room for k.high characters and a terminator: 32 gives 33 bytes, and 0 or less gives 2.
        // The zero fill keeps the text terminated as long as the store writes no more than k.high
        // characters.
        std::vector<char> text(size_t(k.high > 0 ? k.high : 1) + 1, 0);
        if (prefGetByIndex(id, text.data(), true))
            vp.set(textValue(text.data()));
        break;
    }
    default: break;
    }
    return true;
}

void jsSettings::RefreshSlots(const char* key)
{
    JSContext* cx = Context();
    if (!cx)
        return;
    JS::RootedValue v(cx);
    for (uint32_t j = 0; j < kSlotRowCount; ++j) {
        const int id = kSlotRows[j];
        // Keys compare without regard to case. A change of a preference outside kSlotRows matches
        // nothing and costs nine comparisons.
        if (key && strcasecmp(key, prefKeys[id].key) != 0)
            continue;
        // Reset for each row: readRow leaves the value alone on failure, so the previous row's
        // value would otherwise land in this slot.
        v.setNull();
        if (prefStore())
            readRow(id, &v);
        StoreSlotValue(Trel::js::FIRST_VALUE_SLOT + j, v);
    }
}

bool jsSettings::GetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    vp.setNull();
    // The colour rows come first because readRow would hand them out by their stored type and not
    // as "#rrggbb".
    if (storedColourRow(id)) {
        int32_t v = 0;
        if (prefGetByIndex(id, &v, true))
            vp.set(textValue(jsColorText(uint32_t(v))));
        return true;
    }
    if (boundColourRow(id)) {
        if (prefKeys[id].bound)
            vp.set(textValue(jsColorText(uint32_t(*static_cast<int32_t*>(prefKeys[id].bound)))));
        return true;
    }
    switch (id) {
    // These two rows lie inside the preference range, but reading them gives device lists. A write
    // still goes through SetProperty, which stores a plain preference by its type.
    case 70:
    case 71: {
        // Rebuilt on every read: the voice client's output (1) or input (2) devices.
        Trel::js::Array* list = id == 70 ? voiceOut_ : voiceIn_;
        // Emptied before the client is looked for, so without a game client or voice client the
        // page gets an empty array and no stale devices. The array object is the same at every
        // read, so one kept by script changes with it.
        list->clear();
        GameClient* game = GameClient::existing();
        if (std::shared_ptr<ivc::api::Client> voice = game ? game->GetData() : nullptr) {
            const std::vector<ivc::api::DeviceInfo> devices = voice->getDevices(id == 70 ? 1 : 2);
            for (size_t i = 0; i < devices.size(); ++i)
                list->setAt(*new jsIVCSoundCard(int(i), devices[i]), uint32_t(i));
        }
        vp.set(list->ScriptValue());
        return true;
    }
    case S_RESTART: vp.setBoolean(prefTakeRestartFlag()); return true;
    case S_VIDEO:
        // Built at the first read that finds adapters and then kept; an empty result is asked for
        // again. A card's number is its position in this list, and jsVideoCard later hands that
        // number to displayListModes.
        if (video_->size() == 0) {
            std::vector<UiAdapter> adapters;
            displayListAdapters(adapters);
            for (size_t i = 0; i < adapters.size(); ++i)
                video_->setAt(*new jsVideoCard(int(i), adapters[i]), uint32_t(i));
        }
        vp.set(video_->ScriptValue());
        return true;
    case S_SOUND:
        // Kept in the same way as the adapters, so a device added after the first successful
        // listing does not show up.
        if (sound_->size() == 0) {
            std::vector<UiSoundDevice> devices;
            soundListDevices(devices);
            for (size_t i = 0; i < devices.size(); ++i)
                sound_->setAt(*new jsSoundCard(int(i), devices[i]), uint32_t(i));
        }
        vp.set(sound_->ScriptValue());
        return true;
    case S_LANGUAGES:
        if (languages_->size() == 0) {
            static const char* const kLanguages[] = {"english", "italian", "french", "german",
                                                     "spanish", "chinese", "russian"};
            JS::RootedValue text(cx);
            for (uint32_t i = 0; i < 7; ++i) {
                text.set(textValue(kLanguages[i]));
                languages_->setElement(text, i);
            }
        }
        vp.set(languages_->ScriptValue());
        return true;
    case S_SSE2: vp.setBoolean(specIsFeatureSupported(105)); return true;
    case S_WATER: vp.setBoolean(specIsFeatureSupported(12)); return true;
    case S_REFLECTIONS: vp.setBoolean(specIsFeatureSupported(23)); return true;
    case S_POSTRENDER: vp.setBoolean(specIsFeatureSupported(52)); return true;
    case S_GRASS: vp.setBoolean(specIsFeatureSupported(21)); return true;
    case S_NORMALMAPS: vp.setBoolean(specIsFeatureSupported(51)); return true;
    case S_REFRACTIONS: vp.setBoolean(specIsFeatureSupported(24)); return true;
    default: break;
    }
    if (id >= 0 && id < kPrefRows)
        return readRow(id, vp);
    return true;
}

bool jsSettings::SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    // Writes to the fixed rows end here without a script error.
    if (id < 0 || id >= kPrefRows)
        return true;
    const PrefKey& k = prefKeys[id];
    if (storedColourRow(id) || boundColourRow(id)) {
        uint32_t colour = 0;
        // Text that is no colour leaves the preference unchanged. "#102030" becomes 0x302010, with
        // red in the lowest byte.
        if (!jsColorParse(utf8Of(vp).c_str(), &colour))
            return true;
        int32_t value = int32_t(colour);
        // The variable is set before the store, so it already holds the new colour during
        // prefSetByIndex and whatever that calls.
        if (boundColourRow(id) && k.bound) {
            *static_cast<int32_t*>(k.bound) = value;
            value = *static_cast<int32_t*>(k.bound);
        }
        prefSetByIndex(id, &value, false);
        return true;
    }
    switch (k.type) {
    case PREF_TYPE_BOOL: {
        // Script truth decides: 0, null, NaN and an empty text store 0, while the text "false"
        // stores 1.
        const uint8_t b = JS::ToBoolean(vp) ? 1 : 0;
        prefSetByIndex(id, &b, true);
        break;
    }
    case PREF_TYPE_INT1:
    case PREF_TYPE_INT2:
    case PREF_TYPE_INT3: {
        int32_t v = 0;
        // Conversion truncates: 5.9 stores 5, and text that is no number stores 0. Only a
        // conversion that throws, such as that of a symbol, leaves the preference alone; its
        // exception is cleared so that the page runs on.
        if (JS::ToInt32(cx, vp, &v))
            prefSetByIndex(id, &v, true);
        else
            JS_ClearPendingException(cx);
        break;
    }
    case PREF_TYPE_FLOAT:
    case PREF_TYPE_DOUBLE: {
        double d = 0;
        if (!JS::ToNumber(cx, vp, &d)) {
            JS_ClearPendingException(cx);
            break;
        }
        // The value is narrowed into a real float first, since a float row is set from the bytes
        // of a float and not from those of a double.
        if (k.type == PREF_TYPE_FLOAT) {
            const float f = float(d);
            prefSetByIndex(id, &f, true);
        } else {
            prefSetByIndex(id, &d, true);
        }
        break;
    }
    // The temporary string lives only until this call returns, so its pointer must not be kept.
    case PREF_TYPE_STRING: prefSetByIndex(id, utf8Of(vp).c_str(), true); break;
    default: break;
    }
    return true;
}

jsSettings* g_settings = nullptr;

// The unsigned view sends negative numbers to the top: -1 becomes 4294967295 and is cut to 255,
// just as 300 is.
uint32_t clampComponent(int32_t v) { return uint32_t(v) > 255u ? 255u : uint32_t(v); }

} // namespace

const char* jsColorText(uint32_t colour)
{
    // One shared buffer: each call overwrites the last result, so callers must copy the text at
    // once. Eight bytes hold "#", six digits and the terminator, as the masks below keep each
    // component to two digits. The top byte of the colour is dropped.
    static char text[8];
    snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

bool jsColorParse(const char* text, uint32_t* colour)
{
    unsigned r = 0, g = 0, b = 0;
    // Each field takes at most two digits: "#fff" gives ff and f and then nothing, so it fails and
    // *colour is left untouched. Text after the third field is ignored.
    if (!text || sscanf(text, "#%02x%02x%02x", &r, &g, &b) != 3)
        return false;
    *colour = r | g << 8 | b << 16;
    return true;
}

Trel::js::Object* jsSettingsCreate()
{
    if (g_settings)
        return g_settings;
    if (!Trel::js::Context())
        return nullptr;
    g_settings = new jsSettings();
    g_settings->ref();
    g_settings->AddRoot();
    // The first fill is done by hand because the observer answers only later changes; until such a
    // change the slots would hold no preference values.
    g_settings->RefreshSlots(nullptr);
    prefSetStoreObserver([](const char* key) {
        // The store may still report changes when the engine is gone, hence the test at each call.
        if (g_settings && Trel::js::Context())
            g_settings->RefreshSlots(key);
    });
    return g_settings;
}

// ---- colour -----------------------------------------------------------------------------

const JSClass jsColor::kClass = Trel::js::MakeClass("color");
const Trel::js::PropertySpec jsColor::kProperties[] = {
    {"r", 0, PROP_PERMANENT},
    {"g", 1, PROP_PERMANENT},
    {"b", 2, PROP_PERMANENT},
    {"rhex", 3, PROP_PERMANENT | PROP_READONLY},
    {"ghex", 4, PROP_PERMANENT | PROP_READONLY},
    {"bhex", 5, PROP_PERMANENT | PROP_READONLY},
    {"color", 6, PROP_PERMANENT | PROP_READONLY},
    {"colorhex", 7, PROP_PERMANENT | PROP_READONLY},
    {"colorhexcss", 8, PROP_PERMANENT | PROP_READONLY},
    {nullptr, 0, 0},
};

jsColor::jsColor(JSContext* cx, JSObject* parent) : Object(&kClass, cx, parent, nullptr, kProperties) {}

jsColor::jsColor(JSContext* cx, JSObject* parent, int32_t r, int32_t g, int32_t b) : jsColor(cx, parent)
{
    rgb_[0] = clampComponent(r);
    rgb_[1] = clampComponent(g);
    rgb_[2] = clampComponent(b);
}

jsColor::jsColor(JSContext* cx, JSObject* parent, const char* hex) : jsColor(cx, parent)
{
    unsigned r = 0, g = 0, b = 0;
    if (hex && *hex == '#')
        ++hex;
    // The fields are read into locals first, so a text with only one or two valid fields changes
    // nothing and the colour stays white.
    if (hex && sscanf(hex, "%02x%02x%02x", &r, &g, &b) == 3) {
        rgb_[0] = r;
        rgb_[1] = g;
        rgb_[2] = b;
    }
}

bool jsColor::GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp)
{
    char text[16];
    vp.setNull();
    switch (id) {
    case 0:
    case 1:
    case 2: vp.setInt32(int32_t(rgb_[id])); break;
    case 3:
    case 4:
    case 5:
        // Ids 3 to 5 are the components 0 to 2 as two-digit text: a green of 10 reads as "0a".
        snprintf(text, sizeof text, "%02x", rgb_[id - 3]);
        vp.set(textValue(text));
        break;
    // Red is the lowest byte, as in the colour preferences: components 16, 32 and 48 give 16 +
    // 8192 + 3145728 = 3153936.
    case 6: vp.setInt32(int32_t(rgb_[0] + rgb_[1] * 256 + rgb_[2] * 65536)); break;
    case 7:
    case 8:
        snprintf(text, sizeof text, id == 8 ? "#%02x%02x%02x" : "%02x%02x%02x", rgb_[0], rgb_[1], rgb_[2]);
        vp.set(textValue(text));
        break;
    default: break;
    }
    return true;
}

bool jsColor::SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp)
{
    // Only r, g and b can be written; the other values are derived from them at each read.
    if (id < 0 || id > 2)
        return true;
    int32_t v = 0;
    if (!JS::ToInt32(cx, vp, &v)) {
        JS_ClearPendingException(cx);
        return true;
    }
    rgb_[id] = clampComponent(v);
    return true;
}

// ---- cursor and scenario state ------------------------------------------------------------

namespace {

// Gives script the pointer's client position and its visibility. Nothing is kept here: each read
// and write goes straight to the application or the UI.
class jsCursor : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::FunctionSpec kFunctions[];
    static const Trel::js::PropertySpec kProperties[];
    jsCursor() : Object(&kClass, kFunctions, kProperties) {}
    bool GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp) override
    {
        int x = 0, y = 0;
        appGetCursorClientPos(&x, &y);
        switch (id) {
        case 0: vp.setInt32(x); break;
        case 1: vp.setInt32(y); break;
        case 2: vp.setBoolean(uiGetCursor() != 0); break;
        default: vp.setNull();
        }
        return true;
    }
    bool SetProperty(JSContext* cx, int32_t id, JS::MutableHandleValue vp) override
    {
        if (id == 2) {
            uiSetCursor(JS::ToBoolean(vp) ? 1 : 0);
            return true;
        }
        // Only a value that is a whole number moves the cursor.
        double d = 0;
        // So 12.0 moves it, while 12.5 and the text "12" are ignored without an error.
        if (id < 0 || id > 1 || !vp.isNumber() || !JS::ToNumber(cx, vp, &d) || d != double(int32_t(d)))
            return true;
        // Script writes one coordinate at a time, so the present position supplies the other.
        int x = 0, y = 0;
        appGetCursorClientPos(&x, &y);
        appSetCursorClientPos(id == 0 ? int32_t(d) : x, id == 1 ? int32_t(d) : y);
        return true;
    }
};

// (optional view name): in the world the pointer shows while a visible view other than the
// named one holds a modal view; outside the world it always shows.
bool cursor_update(JSContext*, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    const std::string name = args.length() >= 1 && args[0].isString() ? utf8Of(args[0]) : std::string();
    bool show = true;
    if (uiInGame()) {
        Trel::Viewport* root = uiGetViewport();
        // In the world a missing root viewport hides the pointer. An empty name is passed as null,
        // so that no view is left out of the search.
        show = root && root->HasModalDescendant(name.empty() ? nullptr : name.c_str(), true);
    }
    uiSetCursor(show ? 1 : 0);
    return true;
}

const JSClass jsCursor::kClass = Trel::js::MakeClass("cursor");
const Trel::js::FunctionSpec jsCursor::kFunctions[] = {
    {"update", cursor_update, 1, 0, 0},
    {nullptr, nullptr, 0, 0, 0},
};
const Trel::js::PropertySpec jsCursor::kProperties[] = {
    {"x", 0, PROP_PERMANENT},
    {"y", 1, PROP_PERMANENT},
    {"visible", 2, PROP_PERMANENT},
    {nullptr, 0, 0},
};

// Asks the scenario manager at each read, except that "status" reads 0 in every state. "ready1"
// and "ready2" turn true as soon as the count for 1 or 2 is above zero.
class jsScenarioState : public Trel::js::Object {
public:
    static const JSClass kClass;
    static const Trel::js::PropertySpec kProperties[];
    jsScenarioState() : Object(&kClass, nullptr, kProperties) {}
    bool GetProperty(JSContext*, int32_t id, JS::MutableHandleValue vp) override
    {
        ScenarioManager* m = ScenarioManager::GetInstance();
        switch (id) {
        case 0: vp.setInt32(0); break;
        case 1: vp.setBoolean(m->IsActive()); break;
        case 2: vp.setBoolean(m->GetReadyCount(1) > 0); break;
        case 3: vp.setBoolean(m->GetReadyCount(2) > 0); break;
        case 4: vp.setInt32(m->GetTeam()); break;
        default: vp.setNull();
        }
        return true;
    }
};

const JSClass jsScenarioState::kClass = Trel::js::MakeClass("scenariostate");
const Trel::js::PropertySpec jsScenarioState::kProperties[] = {
    {"status", 0, PROP_PERMANENT | PROP_READONLY}, {"active", 1, PROP_PERMANENT | PROP_READONLY},
    {"ready1", 2, PROP_PERMANENT | PROP_READONLY}, {"ready2", 3, PROP_PERMANENT | PROP_READONLY},
    {"team", 4, PROP_PERMANENT | PROP_READONLY},   {nullptr, 0, 0},
};

template <typename T>
Trel::js::Object* once(T*& held)
{
    // Makes the object on the first call that finds an engine and returns null before that. The
    // reference and the root are taken once, together with the object, and later calls return the
    // same one.
    if (!held && Trel::js::Context()) {
        held = new T();
        held->ref();
        held->AddRoot();
    }
    return held;
}

jsCursor* g_cursor = nullptr;
jsScenarioState* g_scenarioState = nullptr;

} // namespace

Trel::js::Object* jsCursorCreate() { return once(g_cursor); }
Trel::js::Object* jsScenarioStateCreate() { return once(g_scenarioState); }
