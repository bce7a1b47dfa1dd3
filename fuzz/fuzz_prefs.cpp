// The preferences document: any bytes as the user's "zararu.xml" load (a broken document is
// set aside), fill the bound variables through the table's checks and save again, and what was
// saved loads back.
// fuzz-libs: vy7_client
#include "fuzz_common.h"
#include "core/appdirs.h"
#include "core/pref.h"
#include "net/netprefs.h"
#include "ui/uiprefs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
int noSend(int, uint8_t, uint8_t, const std::vector<uint8_t>& payload) { return int(payload.size()); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace fs = std::filesystem;
    static const fs::path dir = fuzzTempPath("fuzz_prefs");
    static const bool ready = [] {
        prefSetInterfaceHooks(uiSetDefaultSettings, uiApplyPrefChange);
        netprefsSetCellEndpoint(-1);
        netprefsSetSendHook(noSend);
        return true;
    }();
    (void)ready;
    // A fresh folder each time: no backup or set-aside document of an earlier input is read.
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    appUserDir = dir.string();
    FILE* f = fopen((dir / "zararu.xml").c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    prefResetForTest();
    if (!prefLoad())
        __builtin_trap();
    prefUpdateDefaults();
    prefSave();
    prefResetForTest();
    if (!prefLoad())
        __builtin_trap();
    prefResetForTest();
    return 0;
}
