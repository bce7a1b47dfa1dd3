// The reader of the settings program's language files: any bytes give a table of entity texts
// or none, never an external load.
// fuzz-libs: settings_lib
#include "settings_prefs.h"
#include "fuzz_common.h"

#include <libxml/xmlerror.h>

#include <string>
#include <unistd.h>

namespace {
void quiet(void*, const char*, ...) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzTempPath("fuzz_settings_dtd", ".dtd");
    static const bool ready = [] {
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    if (!fuzzWriteFile(path, data, size))
        return 0;
    settingsLoadLanguageFile(0, path);
    for (const auto& [name, text] : settingsTexts[0])
        fuzzCheck(!name.empty() && text.size() <= 8191);
    unlink(path.c_str());
    return 0;
}
