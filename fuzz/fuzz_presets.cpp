// Presets list: any bytes as "cfml/presets.xml" load or fail cleanly and every chosen preset
// is inside its group's list.
// fuzz-libs: vy7_client platform
#include "fuzz_datafile.h"
#include "input/keymaps.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!fuzzWriteDataFile("fuzz_presets", "cfml/presets.xml", data, size))
        return 0;
    imapLoadPresets();
    for (int g = 0; g < IMAP_GROUPS; ++g) {
        const keymapGroup* group = imapGetKeymapGroup(g);
        if (!group->presets.empty() && (group->selected < 0 || group->selected >= int(group->presets.size())))
            __builtin_trap();
        imapSelectPresetForLevel(g, 1);
        imapGroupDefaultPath(g);
    }
    return 0;
}
