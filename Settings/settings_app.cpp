// The settings program: one modal dialog over the game's preferences document.
#include "settings_dlg.h"

#include "core/appdirs.h"
#include "platform/plat_process.h"

#include <QApplication>

class CsettingsApp {
public:
    int InitInstance(int argc, char** argv)
    {
        QApplication app(argc, argv);
        // The preferences folder first: the folder set-up ends the program on a broken install.
        std::string prefsFolder = settingsPreferencesFolder();
        appResolveClientDirs();
        CsettingsDlg dialog(appDataDir, prefsFolder);
        dialog.OnInitDialog();
        dialog.exec();
        return 0;
    }
};

static CsettingsApp theApp;

int main(int argc, char** argv)
{
    platSetArgs(argc, argv);
    return theApp.InitInstance(argc, argv);
}
