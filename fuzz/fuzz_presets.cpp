// Presets list: any bytes as "cfml/presets.xml" load or fail cleanly and every chosen preset
// is inside its group's list.
// fuzz-libs: vy7_client platform
#include "core/appdirs.h"
#include "core/fs.h"
#include "input/keymaps.h"

#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
void quiet(void*, const char*, ...) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = "/tmp/fuzz_presets_" + std::to_string(getpid());
    static bool ready = [] {
        std::error_code ec;
        std::filesystem::create_directories(dir + "/cfml", ec);
        appDataDir = dir;
        xmlSetGenericErrorFunc(nullptr, quiet);
        return true;
    }();
    (void)ready;
    FILE* f = fopen((dir + "/cfml/presets.xml").c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    fsSetMode(0);
    imapLoadPresets();
    for (int g = 0; g < IMAP_GROUPS; ++g) {
        const keymapGroup* group = imapGetKeymapGroup(g);
        if (!group->presets.empty() && (group->selected < 0 || group->selected >= int(group->presets.size())))
            abort();
        imapSelectPresetForLevel(g, 1);
        imapGroupDefaultPath(g);
    }
    return 0;
}
