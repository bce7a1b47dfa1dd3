// The settings program's reader of the preferences document: any bytes load or are refused, and
// what loaded is written back as a document that loads again.
// fuzz-libs: settings_lib
#include "settings_prefs.h"
#include "fuzz_common.h"

#include <libxml/xmlerror.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
void quiet(void*, const char*, ...) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = fuzzTempPath("fuzz_settings_document");
    static const bool ready = [] {
        xmlSetGenericErrorFunc(nullptr, quiet);
        std::filesystem::create_directories(dir + "/out");
        return true;
    }();
    (void)ready;
    const std::string path = dir + "/in.xml";
    if (!fuzzWriteFile(path, data, size))
        return 0;
    PreferenceStore store;
    if (settingsLoadDocument(store, path)) {
        for (const PreferenceEntry& e : store.entries())
            fuzzCheck(!e.name.empty());
        std::string error;
        if (settingsWritePreferences(store, dir + "/out", &error)) {
            PreferenceStore again;
            fuzzCheck(settingsLoadDocument(again, dir + "/out/zararu.xml"));
        }
    }
    return 0;
}
