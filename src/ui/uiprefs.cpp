#include "ui/uiprefs.h"

#include "core/pref.h"
#include "net/netprefs.h"
#include "trel/message.h"

#include <cstring>

namespace {
constexpr int32_t kPrefVersion = 15;
int g_languageInUse = -1; // none until the first load has run the language row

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
        size_t n = std::min(strlen(k.defaultText), size_t(k.high - 1));
        memcpy(out, k.defaultText, n);
        out[n] = 0;
        break;
    }
    default: break;
    }
}

void fillWhenAbsent(int row, int32_t value)
{
    int32_t v;
    if (!prefFindLong(prefNameByIndex(row), &v))
        prefSetInt(prefNameByIndex(row), value);
}

void languageChanged()
{
    if (g_languageInUse < 0 || prefIsLoading()) {
        g_languageInUse = prefAppLanguage;
        return;
    }
    if (prefAppLanguage == g_languageInUse)
        return;
    if (prefAppLanguage == 5 || prefAppLanguage == 6) {
        // Takes effect at the next start: save now, and keep this document from being
        // overwritten later in the run.
        prefSave();
        prefSendGameSetting(2);
        prefSendGameSetting(3);
        prefAppLanguage = g_languageInUse;
        prefSuppressSave();
        return;
    }
    prefSendGameSetting(2);
    prefSendGameSetting(3);
    g_languageInUse = prefAppLanguage;
}
} // namespace

void uiSetDefaultSettings()
{
    int32_t version = 0;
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
    switch (row) {
    case PREF_ROW_AUTOLEADER: prefSendGameSetting(5); break;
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
        if (prefAppShadowreceivers == 0)
            prefAppShadowreceivers = 37;
        break;
    case PREF_ROW_SHADOWSIZESELECT:
        if (prefAppShadowsizeselect != 0 && prefAppShadowsizeselect != 6) {
            prefAppShadowsizeselect = 6;
            prefSetInt(prefNameByIndex(row), 6);
        }
        break;
    default: break; // the other rows act on views, sound and rendering not built yet
    }
}
