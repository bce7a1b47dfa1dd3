// The launcher's login history "lg.dat": any bytes read over the defaults give a saved password
// only with a length the field can hold, texts that end inside their fields, and a file written
// back that holds no digest.
// fuzz-libs: launcher_lib
#include "login.h"

#include "fuzz_common.h"
#include "nurl/dms.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        dmsOpen(0, nullptr); // no log file: lines are formatted, then dropped
        const std::filesystem::path d = fuzzTempPath("wendrop_history");
        std::filesystem::create_directories(d);
        // No desktop store here: a persistent login is not kept.
        loginCredentialStore().save = [](const std::string&, const std::string&) { return false; };
        loginCredentialStore().load = [](const std::string&, std::string*) { return false; };
        loginCredentialStore().forget = [](const std::string&) { return false; };
        return (d / "lg.dat").string();
    }();
    LoginHistorySetPath(path);
    if (!fuzzWriteFile(path, data, size))
        return 0;
    loginHistory = LoginHistory{};
    fuzzCheck(ReadLoginHistory() == (size > 7));
    const LoginHistory& h = loginHistory;
    fuzzCheck(h.passwordLength == -1 || (h.passwordLength >= 1 && h.passwordLength <= 31));
    if (h.passwordLength == -1)
        fuzzCheck(h.digestHigh == 0 && h.digestLow == 0);
    fuzzCheck(LoginHistoryAccount().size() <= 20 && LoginHistoryRegion().size() <= 128);
    loginHistory.writePending = 1;
    fuzzCheck(WriteLoginHistory());
    LoginHistory file;
    FILE* f = fopen(path.c_str(), "rb");
    fuzzCheck(f && fread(&file, 1, sizeof file, f) == sizeof file);
    fclose(f);
    fuzzCheck(file.digestHigh == 0 && file.digestLow == 0 && file.writePending == 0);
    return 0;
}
