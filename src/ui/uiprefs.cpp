/*
 * Connects stored preferences to the running interface: it sets defaults, reacts to changed rows,
 * and saves and restores the place of views. The change hook picks a reaction by row number, and
 * the larger reactions, for language and resolution, have their own helpers. Those helpers share
 * the language in use, the restart flag and the refresh rate. View places are divided by the
 * screen scale when saved and multiplied by it when restored, so they carry over between
 * resolutions.
 */
#include "ui/uiprefs.h"

#include "ui/chat.h"
#include "ui/ui.h"
#include "ui/uiloc.h"

#include "app/ddp.h"
#include "character/tslanim.h"
#include "core/dbg.h"
#include "core/pref.h"
#include "hud/pers.h"
#include "net/netprefs.h"
#include "render/wm.h"
#include "sn/ivcSupport.h"
#include "trel/message.h"
#include "trel/view.h"
#include "vegetation/clutter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr int32_t kPrefVersion = 15;
int g_languageInUse = -1; // none until the first load has run the language row
bool g_restartPending = false;
int32_t g_refreshRate = 0;

// The row's type decides how the untyped bound pointer is written. Booleans and the three integer
// kinds all write an int32_t, so a variable bound to such a row must be that wide.
void setDefault(const PrefKey& k)
{
    switch (k.type) {
    case PREF_TYPE_BOOL:
    case PREF_TYPE_INT1:
    case PREF_TYPE_INT2:
    case PREF_TYPE_INT3: *static_cast<int32_t*>(k.bound) = int32_t(k.defaultNumber); break;
    case PREF_TYPE_FLOAT: *static_cast<float*>(k.bound) = float(k.defaultNumber); break;
    case PREF_TYPE_DOUBLE: *static_cast<double*>(k.bound) = k.defaultNumber; break;
    case PREF_TYPE_STRING: {
        char* out = static_cast<char*>(k.bound);
        // For text rows, high is the buffer size including the terminator: with 64, at most 63
        // bytes are copied. It must be at least 1.
        size_t n = std::min(strlen(k.defaultText), size_t(k.high - 1));
        memcpy(out, k.defaultText, n);
        out[n] = 0;
        break;
    }
    default: break;
    }
}

// The value read is only a probe. A stored value, even zero, is left alone.
void fillWhenAbsent(int row, int32_t value)
{
    int32_t v;
    if (!prefFindLong(prefNameByIndex(row), &v))
        prefSetInt(prefNameByIndex(row), value);
}

void languageChanged()
{
    // The first call only records the language, with no reload, script or message; later calls
    // compare against it.
    if (g_languageInUse < 0) {
        g_languageInUse = prefAppLanguage;
        return;
    }
    if (prefAppLanguage == g_languageInUse)
        return;
    if (!prefIsLoading() && (prefAppLanguage == 5 || prefAppLanguage == 6)) {
        // The outline-font languages take effect at the next start: save now, and keep this
        // document from being overwritten later in the run.
        if (!g_restartPending)
            prefSave();
        prefSendGameSetting(2);
        prefSendGameSetting(3);
        // The variable goes back to the language in use only after the save and both sends, which
        // need the newly chosen one. As g_languageInUse is untouched, choosing 5 or 6 again comes
        // through here again, but without a second save.
        prefAppLanguage = g_languageInUse;
        uiLoadView("restartrequired", true, true);
        g_restartPending = true;
        prefSuppressSave();
        return;
    }
    // During a preference load the texts are not reloaded here, while the steps below still run.
    if (!prefIsLoading())
        uiLoadLocStrings(true);
    chatLoadCommandHelp();
    uiSetFontSize(float(prefGetInt("app.fontsize", 12)), nullptr);
    uiRunScript("game.onlanguagechange()");
    prefSendGameSetting(2);
    prefSendGameSetting(3);
    g_languageInUse = prefAppLanguage;
}

// "WxHxBxR": width and height only when no size is set yet, bits always, refresh when given.
// A part of 16 characters or more is refused.
void resolutionChanged()
{
    // "1920x1080x32x60" splits into "1920", "1080", "32" and "60". With "1024x768" the last two
    // parts stay empty: the colour depth becomes 0 and the refresh rate keeps its value.
    const std::string text = prefAppResolution;
    std::string parts[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t x = text.find('x', at);
        parts[i] = text.substr(at, x == std::string::npos ? std::string::npos : x - at);
        // Refusal comes before the first assignment, so a part that is too long leaves size, depth
        // and refresh rate all unchanged.
        if (parts[i].size() >= 16) {
            dbgPrintf("app.resolution: part %d of \"%s\" is too long; the setting is ignored", i + 1, text.c_str());
            return;
        }
        if (x == std::string::npos)
            break;
        at = x + 1;
    }
    // One positive dimension is enough to keep both as they are.
    if (ddpWidth <= 0 && ddpHeight <= 0) {
        ddpWidth = atoi(parts[0].c_str());
        ddpHeight = atoi(parts[1].c_str());
    }
    ddpColourDepth = atoi(parts[2].c_str());
    if (!parts[3].empty())
        g_refreshRate = atoi(parts[3].c_str());
}

// The configured screen size over the 1024 x 768 reference.
void referenceScale(float* sx, float* sy)
{
    // A setting of 1920x1080 gives 1.875 and 1.40625. Text that does not parse falls back to the
    // current screen size, and an axis still without a size gets 1, so the factors are never zero
    // and the save can divide by them.
    int w = 0, h = 0;
    if (sscanf(prefAppResolution, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        w = ddpGetWidth();
        h = ddpGetHeight();
    }
    *sx = w > 0 ? float(w) / 1024.0f : 1.0f;
    *sy = h > 0 ? float(h) / 768.0f : 1.0f;
}

std::string viewKey(const char* name, const char* part)
{
    // Keys are cut at 128 characters. Saving and restoring both build them here, so they agree on
    // the cut form.
    char key[129];
    snprintf(key, sizeof key, "view.%s.%s", name, part);
    return key;
}

} // namespace

void prefSetDefaults()
{
    int32_t version = 0;
    // A store with no version, or a different one, gets the current version and has just these two
    // rows rewritten; its other rows are not touched here.
    if (!prefFindLong("app.version", &version) || version != kPrefVersion) {
        prefSetInt("app.version", kPrefVersion);
        float volume = 0.5f;
        int32_t crashOption = 0;
        prefSetByIndex(PREF_ROW_VOLUMEMULTIPLIER, &volume, true);
        prefSetByIndex(PREF_ROW_CRASHREPORTINGOPTION, &crashOption, true);
    }
    for (const PrefKey& k : prefKeys)
        if (k.bound)
            setDefault(k);
}

int uiSceneFeatureMask = 0x25;

void uiApplyPrefChange(int row)
{
    // Runs for every row, including those the switch has no reaction for.
    CRadClutter::SettingsChanged();
    switch (row) {
    case PREF_ROW_AUTOLEADER: prefSendGameSetting(5); break;
    case 10:
        if (!prefGetBool("app.corpses", true))
            tslAnimFreeAllTroopers();
        break;
    case 13:
    case 47: uiRunScript("game.onmusicchange()"); break;
    case 14: uiSetTooltips(prefGetBool("app.tooltips", true)); break;
    case 17: uiSetFontSize(float(prefGetInt("app.fontsize", 12)), nullptr); break;
    case 31: wmSetIconMode(prefGetInt("app.iconmode", 0)); break;
    case 72:
    case 73:
    case 78:
    case 79:
    case 96:
    case 97:
    case 99:
    case 100:
    case 101: AudioSetIVCDevices(); break;
    case 92: resolutionChanged(); break;
    case 90:
        persGunsightSetRange(float(prefAppConv));
        // Prints the range read back from the gunsight, not the one requested.
        chatWPrintf("Default convergence set to %.0fm ", double(persGunsightGetRange()));
        break;
    case PREF_ROW_ISRECRUITING: prefSendGameSetting(4); break;
    case PREF_ROW_USENETCODE: prefSendGameSetting(8); break;
    case PREF_ROW_SETDECAL: prefSendGameSetting(7); break;
    case PREF_ROW_VISPLAYERLIMIT: prefSendGameSetting(1); break;
    case PREF_ROW_AWSHIGH:
    case PREF_ROW_PPONOK: fillWhenAbsent(row, 0x0000FF); break;
    case PREF_ROW_AWSLOW: fillWhenAbsent(row, 0x00FFFF); break;
    case PREF_ROW_PPOOK: fillWhenAbsent(row, 0x00FF00); break;
    case PREF_ROW_LANGUAGE: languageChanged(); break;
    case PREF_ROW_SHADOWRECEIVERS:
        // Zero is replaced in the variable only; the case below also writes its correction to the
        // store.
        if (prefAppShadowreceivers == 0)
            prefAppShadowreceivers = 37;
        break;
    case PREF_ROW_SHADOWSIZESELECT:
        // Only 0 and 6 are kept: a value of 3, for example, becomes 6.
        if (prefAppShadowsizeselect != 0 && prefAppShadowsizeselect != 6) {
            prefAppShadowsizeselect = 6;
            prefSetInt(prefNameByIndex(row), 6);
        }
        break;
    default: break; // the other rows act on views, sound and rendering not built yet
    }
}

int32_t uiPrefRefreshRate() { return g_refreshRate; }
bool uiRestartPending() { return g_restartPending; }
void uiPrefsResetForTest()
{
    g_languageInUse = -1;
    g_restartPending = false;
    g_refreshRate = 0;
}

void uiRestoreViewSettings(Trel::View* view, int flags)
{
    Trel::Message* store = prefStore();
    if (!store || !view || !view->Name()[0])
        return;
    const char* name = view->Name();
    if (flags & 1)
        view->RestoreValues(*store);
    float sx = 1, sy = 1;
    referenceScale(&sx, &sy);
    // Each coordinate falls back to the view's current one when its key is absent. A saved x of
    // 512 on a screen 1920 wide becomes 512 * 1.875 = 960.
    if (flags & 2) {
        float x = view->X(), y = view->Y(), v = 0;
        if (prefFindFloat(viewKey(name, "x").c_str(), &v))
            x = v * sx;
        if (prefFindFloat(viewKey(name, "y").c_str(), &v))
            y = v * sy;
        view->MoveTo(x, y);
    }
    if (flags & 4) {
        float w = view->Width(), h = view->Height(), v = 0;
        if (prefFindFloat(viewKey(name, "width").c_str(), &v))
            w = v * sx;
        if (prefFindFloat(viewKey(name, "height").c_str(), &v))
            h = v * sy;
        view->ResizeTo(w, h);
    }
    bool visible = false;
    // Without a stored value the view is neither shown nor hidden.
    if ((flags & 8) && prefFindBool(viewKey(name, "visible").c_str(), &visible)) {
        if (visible)
            view->Show();
        else
            view->Hide();
    }
}

void uiSaveViewSettings(Trel::View* view, int flags)
{
    Trel::Message* store = prefStore();
    if (!store || !view || !view->Name()[0])
        return;
    const char* name = view->Name();
    if (flags & 1) {
        view->SaveValues(store);
        // SaveValues writes into the store directly instead of through the prefSet functions, so
        // the change is reported separately.
        prefStoreChanged();
    }
    float sx = 1, sy = 1;
    referenceScale(&sx, &sy);
    if (flags & 2) {
        // The inverse of the restore: 960 on a screen 1920 wide is saved as 512.
        prefSetFloat(viewKey(name, "x").c_str(), view->X() / sx);
        prefSetFloat(viewKey(name, "y").c_str(), view->Y() / sy);
    }
    if (flags & 4) {
        prefSetFloat(viewKey(name, "width").c_str(), view->Width() / sx);
        prefSetFloat(viewKey(name, "height").c_str(), view->Height() / sy);
    }
    if (flags & 8)
        prefSetBool(viewKey(name, "visible").c_str(), view->IsVisible());
}
