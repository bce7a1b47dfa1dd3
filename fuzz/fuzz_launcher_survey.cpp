// The survey request's receiver and the version-note reader: the first byte picks one (even: the
// request's payload, odd: a note section). The request's receiver reads past a length field
// within its payload only; the note reader checks every length against the section.
// fuzz-libs: launcher_lib
#include "survey.h"

#include "fuzz_common.h"
#include "nurl/dms.h"
#include "nurl/nurl_pack.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool opened = [] {
        dmsOpen(0, nullptr);
        unsetenv("DISPLAY"); // the GL probe fails at once: only the reading is fuzzed
        surveySystem().cpuid = [](uint32_t, uint32_t*) { return false; };
        surveySystem().send = [](int, NURL_CALLBACK*, SurveyRecord* record) {
            fuzzCheck(record->one == 1);
            return 0;
        };
        RegisterSurveyCallbacks();
        return true;
    }();
    (void)opened;
    if (size < 1)
        return 0;
    std::vector<uint8_t> payload(data + 1, data + size); // exactly the payload: ASan sees any over-read
    if (data[0] % 2 == 0) {
        ACTION_OBJECT a{};
        a.buffer = payload.data();
        a.size = int32_t(payload.size());
        NurlBitRegion bound(a.buffer, 8 * int64_t(payload.size()));
        int result = SendSystemSurvey(&a);
        fuzzCheck(result >= 0 && result <= int(payload.size()) * 8);
    } else {
        uint16_t language = 0, codePage = 0;
        std::string text;
        if (ReadVersionNote(payload.data(), payload.size(), &language, &codePage, &text))
            fuzzCheck(text.size() + 5 <= payload.size());
    }
    return 0;
}
