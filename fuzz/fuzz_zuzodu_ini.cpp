// The voice client's "zuzodu.ini": any bytes as the file the context is made on, every group and
// key read back as the settings reader gives them. Reading never changes the user's file.
// fuzz-libs: vy7_zuzodu Qt5::Core Qt5::Network
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_common.h"
#include "zuzodu/src/zuzodu/zuzodu_context.h"

namespace zuzodu_ini_fuzz {

// The context makes its folders where it runs: a folder of the harness's own.
const std::string& folder()
{
    static const std::string made = [] {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        const std::string path = fuzzTempPath("fuzz_zuzodu_ini");
        std::filesystem::create_directories(path);
        if (chdir(path.c_str()) != 0)
            __builtin_trap();
        return path;
    }();
    return made;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace zuzodu_ini_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    // A file of its own per input: the settings library keeps what it read of a file name and
    // takes a same-sized rewrite within its time stamp for the same file.
    static unsigned run = 0;
    const std::string path = zuzodu_ini_fuzz::folder() + "/" + std::to_string(run++ % 64) + "/zuzodu.ini";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (!fuzzWriteFile(path, data, size))
        return 0;
    {
        zuzodu::VoiceClientContext context(QString::fromStdString(path));
        QSettings& ini = *context.iniSettings;
        fuzzCheck(ini.format() == QSettings::IniFormat);
        const QStringList keys = ini.allKeys();
        for (const QString& key : keys)
            (void)ini.value(key).toString();
        for (const QString& group : ini.childGroups()) {
            ini.beginGroup(group);
            (void)ini.childKeys();
            ini.endGroup();
        }
        fuzzCheck(ini.status() != QSettings::AccessError);
    }
    const std::string after = zuzodu_ini_fuzz::contents(path);
    fuzzCheck(after.size() == size && (size == 0 || after.compare(0, size, reinterpret_cast<const char*>(data), size) == 0));
    return 0;
}
