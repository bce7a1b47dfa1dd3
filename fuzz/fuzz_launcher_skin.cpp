// The launcher's skin: any bytes as "bg.bmp" in the install's skin folder, loaded as the dialogs
// load it and painted centred on a dialog, as they show it. A file that loads gives a bitmap of
// a bounded size; one that doesn't gives none, and the dialog still paints.
// fuzz-libs: launcher_lib
#include "launcher_dlg.h"

#include "core/appdirs.h"
#include "fuzz_common.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace launcher_skin_fuzz {

struct Skin {
    std::string file;
    CBDialog* dialog = nullptr;
    QImage shown{480, 320, QImage::Format_RGB32};
};

Skin& skin()
{
    static Skin* s = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        static int argc = 1;
        static char name[] = "fuzz_launcher_skin";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        auto* made = new Skin;
        const std::string root = fuzzTempPath("fuzz_launcher_skin");
        std::filesystem::create_directories(root + "/wendrop");
        appDataDir = root;
        made->file = root + "/wendrop/bg.bmp";
        made->dialog = new CBDialog(135);
        made->dialog->resize(480, 320);
        made->dialog->backgroundMode = 1;
        return made;
    }();
    return *s;
}

} // namespace launcher_skin_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    launcher_skin_fuzz::Skin& s = launcher_skin_fuzz::skin();
    if (!fuzzWriteFile(s.file, data, size))
        return 0;
    const QImage image = LoadSkinBitmap("bg.bmp");
    if (!image.isNull()) {
        fuzzCheck(image.width() > 0 && image.height() > 0);
        fuzzCheck(image.width() <= SKIN_BITMAP_MAX_SIDE && image.height() <= SKIN_BITMAP_MAX_SIDE);
    }
    s.dialog->background = image;
    s.dialog->render(&s.shown);
    s.dialog->background = QImage();
    return 0;
}
