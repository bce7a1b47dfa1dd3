/*
 * Hands an address or a document path to the desktop's opener once it has passed one of two
 * checks. The caller's flag picks the check, and text that fails it is logged and never reaches
 * platShellOpen.
 */
#include "app/url.h"

#include "core/appdirs.h"
#include "app/ddp.h"
#include "nurl/dms.h"
#include "platform/plat_shell.h"
#include "platform/plat_window.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint64_t kScMinimize = 0xF020;

// Only `text` is folded, so `prefix` must be lower case. Text shorter than the prefix fails.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i)
        if (i >= text.size() || tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

bool isWebAddress(const std::string& text)
{
    return (startsWithNoCase(text, "http://") && text.size() > 7) || (startsWithNoCase(text, "https://") && text.size() > 8);
}

// The resolved path of a document inside the documents folder, or empty.
std::string documentPath(const std::string& relative)
{
    std::error_code ec;
    fs::path docs = fs::canonical(appDocsDir, ec);
    if (ec || relative.empty())
        return std::string();
    fs::path file = fs::canonical(fs::current_path(ec) / relative, ec);
    if (ec || !fs::is_regular_file(file, ec))
        return std::string();
    // Both paths are canonical here, so links and ".." are already resolved. Whole components are
    // compared: for docs "/c/docs", the file "/c/docs2/a.txt" gives "../docs2/a.txt" and is
    // refused.
    fs::path inside = file.lexically_relative(docs);
    if (inside.empty() || *inside.begin() == "..")
        return std::string();
    return file.string();
}
} // namespace

bool urlOpenInBrowser(const std::string& text, bool local)
{
    std::string target;
    if (local) {
        target = documentPath(text);
        if (target.empty()) {
            dmsLog("", 0, DMS_WARNING, "urlOpenInBrowser: not a document of the client: %s", text.c_str());
            return false;
        }
    } else if (isWebAddress(text)) {
        target = text;
    } else {
        dmsLog("", 0, DMS_WARNING, "urlOpenInBrowser: not a web address: %s", text.c_str());
        return false;
    }
    if (!platShellOpen(target))
        return false;
    if (PlatWindow* window = ddpGetWindow())
        platPostMessage(window, kWmSysCommand, kScMinimize, 0);
    return true;
}
