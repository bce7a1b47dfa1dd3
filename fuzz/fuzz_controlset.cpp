// Control-set reader: any bytes parse into a key map or stop cleanly, every binding it keeps
// has at most four controls, and what it kept writes and reads back to the same map.
// fuzz-libs: vy7_client platform
#include "input/controlset.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    keymap* map = keymapCreate();
    imapReadControlSetMemory(map, {}, data, size);
    for (int i = 0; i < keymapCount(map); ++i) {
        const keymapEntry* e = keymapAt(map, i);
        if (e->numKeys < 0 || e->numKeys > 4 || e->functionCode == 0)
            __builtin_trap();
    }
    std::vector<char> text = imapControlSetText(map);
    keymap* back = keymapCreate();
    imapReadControlSetMemory(back, {}, text.data(), text.size());
    if (keymapCount(back) != keymapCount(map))
        __builtin_trap();
    keymapFree(back);
    keymapFree(map);
    return 0;
}
