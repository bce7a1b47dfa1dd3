#pragma once
// The settings dialog: five lists, four labels, two group boxes, Save and Cancel, laid out at
// the dialog-unit positions of its template. Every choice goes to the program's preference
// store at once; only Save writes the preferences document.
#include "settings_devices.h"
#include "settings_prefs.h"

#include <QDialog>
#include <QFont>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

// Program-wide state, living until the program ends.
extern PreferenceStore settingsStore;
extern int settingsCurrentLanguage;

class CsettingsDlg : public QDialog {
public:
    // `dataFolder` holds "loc/<language>/settings.dtd"; `prefsFolder` the document (empty: none).
    CsettingsDlg(std::string dataFolder, std::string prefsFolder);
    ~CsettingsDlg() override; // empties the store

    // Loads the texts and the preferences and fills the lists; run once before showing.
    void OnInitDialog();

    // The change handlers, as a user's choice in each list runs them.
    void OnSelchangeLanguage();
    void OnSelchangeVideoCard();
    void OnSelchangeResolution();
    void OnSelchangeConnection();
    void OnSelchangeSoundCard();
    // Stores every selection and writes the document; closes with the OK result when written,
    // else shows why and stays open.
    void settingsOnSave();
    // The full refill: every list from the store, every text in the current language.
    void settingsFillLanguages();

    QComboBox* languageList() const { return language_; }
    QComboBox* videoList() const { return video_; }
    QComboBox* resolutionList() const { return resolution_; }
    QComboBox* connectionList() const { return connection_; }
    QComboBox* soundList() const { return sound_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Labels 1000, 1009, 1002, 1004, 1012 in that order; group boxes 1007 and 1010.
    QLabel* label(int i) const { return labels_[i]; }
    QGroupBox* group(int i) const { return groups_[i]; }
    const std::vector<DisplayDeviceEntry>& videoDevices() const { return videoDevices_; }

private:
    void applyTexts();

    std::string dataFolder_;
    std::string prefsFolder_;
    QComboBox* language_;
    QComboBox* video_;
    QComboBox* resolution_;
    QComboBox* connection_;
    QComboBox* sound_;
    QLabel* labels_[5];
    QGroupBox* groups_[2];
    QPushButton* save_;
    QPushButton* cancel_;
    QFont font_;
    std::vector<DisplayDeviceEntry> videoDevices_;
};

// The window icon, drawn rather than loaded.
QIcon settingsMakeIcon();
