// The launcher's game-launch inputs: the first byte picks one (0 AppVerify, 1 AppLaunch, 2 the
// launch template, 3 the Windows command-line splitter), the rest is the payload or the text.
// The receivers read nothing past the payload; the expansion keeps to its 499 characters; no
// argument is longer than the text it came from.
// fuzz-libs: launcher_lib
#include "game_launch.h"
#include "launcher.h"

#include "core/appdirs.h"
#include "fuzz_common.h"
#include "nurl/dms.h"
#include "nurl/nurl_pack.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool opened = [] {
        dmsOpen(0, nullptr);
        // Nothing to start: a launch finds no program here.
        appInstallDir = "/nonexistent-wendrop-fuzz";
        return true;
    }();
    (void)opened;
    if (size < 1)
        return 0;
    std::vector<uint8_t> payload(data + 1, data + size);
    const std::string text(payload.begin(), payload.end());
    switch (data[0] % 4) {
    case 0:
    case 1: {
        ACTION_OBJECT a{};
        a.buffer = payload.data();
        a.size = int32_t(payload.size());
        NurlBitRegion bound(a.buffer, 8 * int64_t(payload.size()));
        const int result = data[0] % 4 == 0 ? OnAppVerify(&a) : OnLaunchReply(&a);
        fuzzCheck(result < 0 || result <= int(payload.size()) * 8);
        break;
    }
    case 2: {
        AuthLaunch l;
        l.address = 0xC0A80001;
        std::snprintf(l.text, sizeof l.text, "%s", "https://example.invalid/x");
        fuzzCheck(ExpandLaunchTemplate(text, l).size() <= 499);
        break;
    }
    default: {
        size_t total = 0;
        for (const std::string& arg : SplitWindowsCommandLine(text))
            total += arg.size();
        fuzzCheck(total <= text.size());
        break;
    }
    }
    return 0;
}
