// The command line (the launcher's switches): any text after a program name sets the bound
// variables within their buffers, each text value terminated. A switch holding "=" ends the
// program by design, so inputs with one are left out.
// fuzz-libs: vy7_client
#include "core/cmd.h"
#include "core/fs.h"
#include "fuzz_common.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    if (text.find('=') != std::string::npos)
        return 0;
    cmdParseText(("VY7 " + text).c_str());
    cmdParseText(text.c_str());
    for (const CmdSwitch* s = cmdSwitchTable; s->name; ++s) {
        if (s->kind == CMD_TEXT)
            fuzzCheck(memchr(s->target, 0, size_t(s->maximum)) != nullptr);
        if (s->kind == CMD_WIDE) {
            const char16_t* w = static_cast<const char16_t*>(s->target);
            bool ended = false;
            for (uint64_t i = 0; i < s->maximum && !ended; ++i)
                ended = w[i] == 0;
            fuzzCheck(ended);
        }
    }
    // The next input starts from no loose data folder.
    cmdDataDir[0] = 0;
    cmdData = 0;
    fsSetLooseDataDir("");
    return 0;
}
