/*
 * Fills the settings dialog's combo boxes from the platform, FAudio and the preference store. Each
 * fill clears its list, inserts the rows and then selects the stored choice; device rows carry the
 * text to be stored as item data, so selection doesn't depend on the visible label. Resolutions
 * are read for the selected display device, so the card list has to be filled first. Sound outputs
 * pass from the current enumerator through addSoundRow into a shared table, which later fills
 * reuse.
 */
#include "settings_devices.h"

#include "settings_prefs.h"

#include "platform/plat_audio.h"
#include "platform/plat_display.h"
#include "platform/plat_utf.h"

#include <FAudio.h>
#include <QComboBox>

#include <strings.h>

// Empty means not enumerated yet: settingsFillSoundCards fills it then, so an output that appears
// later isn't listed until the table is cleared.
std::vector<SoundDeviceEntry> settingsSoundDevices;

namespace {

QString q(const std::u16string& s) { return QString::fromUtf16(s.data(), int(s.size())); }
// Copies the text with its explicit length, so the result doesn't depend on the QString's
// lifetime.
std::u16string w(const QString& s) { return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }

std::u16string wideName(const char* utf8)
{
    std::u16string out;
    // When the platform's conversion reports failure, its output is dropped and the settings
    // converter is used on the same bytes.
    return platUtf8ToUtf16(utf8, out) ? out : settingsUtf8ToWide(utf8);
}

// The client's outputs: the system default first (no identifier), then every FAudio device
// under the identifier text of its name, the text the client matches "app.sound" against.
void faudioEnumerate(SettingsSoundReport report, void* context)
{
    // Reported before FAudio is touched, so the list has an entry even where audio can't be
    // opened.
    SoundDeviceEntry primary;
    primary.description = u"Primary Sound Driver";
    if (!report(primary, context))
        return;
    FAudio* engine = nullptr;
    if (!platAudioProbe() || FAudioCreate(&engine, 0, FAUDIO_DEFAULT_PROCESSOR) != 0)
        return;
    // A failed count becomes zero rather than an early return, so the engine is still released
    // below.
    uint32_t count = 0;
    if (FAudio_GetDeviceCount(engine, &count) != 0)
        count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        FAudioDeviceDetails d{};
        if (FAudio_GetDeviceDetails(engine, i, &d) != 0)
            continue;
        std::u16string name;
        // The name ends at the first zero or after 256 units, so an unterminated one isn't read
        // past its array.
        for (size_t k = 0; k < 256 && d.DisplayName[k] != 0; ++k)
            name.push_back(char16_t(uint16_t(d.DisplayName[k])));
        SoundDeviceEntry e;
        e.hasIdentifier = true;
        // The identifier is made from the name, not from the index i, so it doesn't depend on the
        // order of devices.
        e.identifier = platAudioDeviceIdText(settingsWideToUtf8(name));
        e.description = name;
        // Leaves the loop instead of returning, so that the engine is released.
        if (!report(e, context))
            break;
    }
    FAudio_Release(engine);
}

SettingsSoundEnumerator g_enumerator = faudioEnumerate;

bool addSoundRow(const SoundDeviceEntry& device, void*)
{
    // The limit counts the primary driver too: with 64 rows stored, the next report gets false and
    // the enumerator stops.
    if (settingsSoundDevices.size() >= SETTINGS_SOUND_DEVICE_MAX)
        return false;
    settingsSoundDevices.push_back(device);
    return true;
}

} // namespace

void settingsSetSoundEnumerator(SettingsSoundEnumerator enumerator)
{
    g_enumerator = enumerator ? enumerator : faudioEnumerate;
    // Rows from the previous source are dropped, so the next settingsFillSoundCards asks the new
    // one. A list already on screen keeps its rows until then.
    settingsSoundDevices.clear();
}

void settingsBuildVideoTable(std::vector<DisplayDeviceEntry>& table)
{
    table.clear();
    PlatDisplayDevice d{};
    for (int i = 0; platEnumDisplayDevice(i, &d); ++i) {
        DisplayDeviceEntry e;
        e.number = i;
        e.deviceName = wideName(d.name);
        e.description = wideName(d.description);
        // Labels count from 1 while number counts from 0: device 0 reads "Display 1 - " and its
        // description.
        e.label = u"Display " + wideName(std::to_string(i + 1).c_str()) + u" - " + e.description;
        table.push_back(std::move(e));
    }
}

void settingsFillVideoCards(QComboBox* list, const std::vector<DisplayDeviceEntry>& table, const PreferenceStore& store)
{
    list->clear();
    for (const DisplayDeviceEntry& e : table) {
        PlatDisplayMode m{};
        // Asking for mode 0 is enough to tell whether the device has any. Skipped devices make
        // list rows and table places differ: if device 0 has no mode, row 0 is device 1.
        if (platEnumDisplayMode(settingsWideToUtf8(e.deviceName).c_str(), 0, &m))
            list->insertItem(list->count(), q(e.label), q(e.deviceName));
    }
    if (list->count() == 0)
        return;
    list->setCurrentIndex(0);
    const QString stored = q(store.textOf("app.video"));
    for (int i = 0; i < list->count(); ++i)
        if (list->itemData(i).toString() == stored)
            list->setCurrentIndex(i);
}

void settingsFillResolutions(QComboBox* resolutions, const QComboBox* cards, const PreferenceStore& store)
{
    resolutions->clear();
    // With no card selected the list stays empty.
    if (cards->currentIndex() < 0)
        return;
    const std::string device = cards->currentData().toString().toStdString();
    PlatDisplayMode m{};
    for (int i = 0; platEnumDisplayMode(device.c_str(), i, &m); ++i) {
        if (m.width < 800 || m.height < 600 || m.bitsPerPixel < 32)
            continue;
        const QString text = QString::asprintf("%dx%dx%d", m.width, m.height, m.bitsPerPixel);
        // The list's own search: a case-insensitive prefix match over every entry.
        if (resolutions->findText(text, Qt::MatchStartsWith) >= 0)
            continue;
        resolutions->insertItem(resolutions->count(), text);
    }
    if (resolutions->count() == 0)
        return;
    // findText gives -1 when the stored resolution isn't offered by this card; the first entry is
    // selected then.
    const int stored = resolutions->findText(q(store.textOf("app.resolution")), Qt::MatchExactly | Qt::MatchCaseSensitive);
    resolutions->setCurrentIndex(stored >= 0 ? stored : 0);
}

void settingsFillSoundCards(QComboBox* list, const PreferenceStore& store)
{
    list->clear();
    if (settingsSoundDevices.empty())
        g_enumerator(addSoundRow, nullptr);
    const std::string stored = settingsWideToUtf8(store.textOf("app.sound"));
    // Row 0 stays chosen unless an identifier matches. A stored "Primary" can't match, as
    // identifiers begin with a brace. The loop doesn't stop at a match, so a later one wins.
    int chosen = 0;
    for (size_t i = 0; i < settingsSoundDevices.size(); ++i) {
        const SoundDeviceEntry& e = settingsSoundDevices[i];
        list->insertItem(int(i), q(e.description), e.hasIdentifier ? QString::fromStdString(e.identifier) : QString());
        if (e.hasIdentifier && e.identifier.size() >= stored.size() &&
            strncasecmp(e.identifier.c_str(), stored.c_str(), stored.size()) == 0)
            chosen = int(i);
    }
    if (list->count() > 0)
        list->setCurrentIndex(chosen);
}

void settingsFillLanguageList(QComboBox* list, int language)
{
    // The order is the language numbering: the row serves as the language number in the selection
    // below, so reordering the names would select the wrong one.
    static const char* const kNames[SETTINGS_LANGUAGE_COUNT] = {
        "settings.language.english", "settings.language.italian", "settings.language.french",
        "settings.language.german",  "settings.language.spanish", "settings.language.chinese",
        "settings.language.russian"};
    list->clear();
    for (int i = 0; i < SETTINGS_LANGUAGE_COUNT; ++i)
        list->insertItem(i, q(settingsLookupText(language, kNames[i])));
    list->setCurrentIndex(language);
}

void settingsFillConnections(QComboBox* list, int language, const PreferenceStore& store)
{
    static const char* const kRoutes[3] = {"settings.net.usebest", "settings.net.useprimary", "settings.net.usesecondary"};
    list->clear();
    for (int i = 0; i < 3; ++i)
        list->insertItem(i, q(settingsLookupText(language, kRoutes[i])));
    // The row number is the stored value. A missing preference gives 0, the first route; a stored
    // 5 gives -1, which selects nothing.
    const int32_t route = store.number("app.usenetworkroute", 0);
    list->setCurrentIndex(route >= 0 && route <= 2 ? int(route) : -1);
}

std::u16string settingsSoundChoiceText(const QComboBox* list)
{
    const QString id = list->currentData().toString();
    // The primary driver's row carries an empty string as data. A list without a selection has no
    // data either and also gives "Primary".
    return id.isEmpty() ? u"Primary" : w(id);
}
