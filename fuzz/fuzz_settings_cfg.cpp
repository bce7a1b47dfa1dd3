// The importer of the older "zararu.cfg": any bytes add only "app." entries of the four types.
// fuzz-libs: settings_lib
#include "settings_prefs.h"
#include "fuzz_common.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f)
        return 0;
    PreferenceStore store;
    settingsImportOldConfig(store, f);
    fclose(f);
    for (const PreferenceEntry& e : store.entries()) {
        fuzzCheck(e.name.compare(0, 4, "app.") == 0 && e.name.size() <= 4 + 63);
        fuzzCheck(e.type == "long" || e.type == "float" || e.type == "string" || e.type == "bool");
        fuzzCheck(e.text.size() <= 8191);
    }
    return 0;
}
