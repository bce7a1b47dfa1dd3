// Linked into every test program: the environment every test runs in (message boxes answer at
// once, registry, XDG folders inside the build folder), set before main so a test program
// started by hand behaves as under ctest and never touches the user's own settings.
#include <cstdlib>
#include <string>

namespace {
const bool g_environmentSet = [] {
    std::string list = VY7_TEST_ENVIRONMENT; // "NAME=value|NAME=value"
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('|', start);
        if (end == std::string::npos)
            end = list.size();
        std::string entry = list.substr(start, end - start);
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
        start = end + 1;
    }
    return true;
}();
} // namespace
