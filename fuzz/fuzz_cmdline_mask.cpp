// The command line as it is logged: any text keeps its white space and every token in its place,
// and the token after each "-serverotp" (any case) is masked, so no one-time password reaches the
// log. The tokens are split again here, from the text itself.
// fuzz-libs: vy7_client
#include "app/app.h"
#include "fuzz_common.h"

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> tokens(const std::string& s, std::string* spaces)
{
    std::vector<std::string> out;
    std::string current;
    for (char c : s) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!current.empty())
                out.push_back(current);
            current.clear();
            *spaces += c;
        } else {
            current += c;
        }
    }
    if (!current.empty())
        out.push_back(current);
    return out;
}

bool isOtpSwitch(const std::string& t)
{
    static const char kName[] = "-serverotp";
    if (t.size() != sizeof kName - 1)
        return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(t[i])) != kName[i])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const std::string masked = appMaskCommandLine(text.c_str());
    std::string spacesIn, spacesOut;
    const std::vector<std::string> in = tokens(text, &spacesIn), out = tokens(masked, &spacesOut);
    fuzzCheck(spacesIn == spacesOut && in.size() == out.size());
    bool maskNext = false;
    for (size_t i = 0; i < in.size(); ++i) {
        if (maskNext) {
            fuzzCheck(out[i] == "********");
            maskNext = false;
        } else {
            fuzzCheck(out[i] == in[i]);
            maskNext = isOtpSwitch(in[i]);
        }
    }
    fuzzCheck(appMaskCommandLine(nullptr).empty());
    return 0;
}
