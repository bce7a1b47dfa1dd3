/*
 * Keeps string values in a text file that is read anew for each lookup and written whole for each
 * change. entryKey folds root, key and name into one map key, which the lines of the file also
 * carry, so reads and writes must both go through it. The machine identifier bypasses the store on
 * reads. Text is UTF-8 in the file and UTF-16 at the interface.
 */
#include "platform/plat_registry.h"
#include "platform/plat_utf.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
fs::path storeDir()
{
    // A variable set to empty text counts as unset, and the search moves on.
    if (const char* d = getenv("VY7_REGISTRY_DIR"); d && *d)
        return d;
    if (const char* x = getenv("XDG_CONFIG_HOME"); x && *x)
        return fs::path(x) / "vy7";
    if (const char* h = getenv("HOME"); h && *h)
        return fs::path(h) / ".config" / "vy7";
    return fs::path(".vy7");
}

std::string lower(std::string s)
{
    // The cast keeps UTF-8 bytes above 127 from reaching tolower as negative values.
    for (char& c : s)
        c = char(tolower(uint8_t(c)));
    return s;
}

// CurrentUser, "Software\Foo" and "Bar" give "HKCU\software\foo|bar".
std::string entryKey(PlatRegRoot root, const std::string& subKey, const std::string& name)
{
    // Registry names compare without case.
    return std::string(root == PlatRegRoot::LocalMachine ? "HKLM\\" : "HKCU\\") + lower(subKey) + "|" + lower(name);
}

std::map<std::string, std::string> loadStore(const fs::path& file)
{
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The first '=' ends the key, so a value may hold more of them; lines without one are
        // skipped.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

bool machineGuid(std::u16string& out)
{
    const char* path = getenv("VY7_MACHINE_ID_FILE");
    std::ifstream in(path && *path ? path : "/etc/machine-id");
    std::string id;
    if (!(in >> id) || id.size() != 32)
        return false;
    for (char c : id)
        if (!isxdigit(uint8_t(c)))
            return false;
    std::string guid = id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) +
                       "-" + id.substr(20, 12);
    return platUtf8ToUtf16(guid, out);
}
} // namespace

bool platRegReadString(PlatRegRoot root, const std::string& subKey, const std::string& name, std::u16string& out)
{
    if (root == PlatRegRoot::LocalMachine && lower(subKey) == "software\\microsoft\\cryptography" &&
        lower(name) == "machineguid")
        return machineGuid(out);
    auto values = loadStore(storeDir() / "registry.txt");
    auto it = values.find(entryKey(root, subKey, name));
    if (it == values.end())
        return false;
    return platUtf8ToUtf16(it->second, out);
}

bool platRegWriteString(PlatRegRoot root, const std::string& subKey, const std::string& name, const std::u16string& value)
{
    std::string text;
    // A line break would split the entry into two lines of the store.
    if (!platUtf16ToUtf8(value, text) || text.find('\n') != std::string::npos)
        return false;
    std::error_code ec;
    fs::path dir = storeDir();
    // The error is not checked here: a missing folder shows up when the temporary file can't be
    // written.
    fs::create_directories(dir, ec);
    fs::path file = dir / "registry.txt";
    auto values = loadStore(file);
    values[entryKey(root, subKey, name)] = text;

    // Write beside and rename, so a crash never leaves half a store.
    fs::path tmp = dir / ("registry.txt." + std::to_string(getpid()) + ".tmp");
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const auto& [k, v] : values)
            out << k << '=' << v << '\n';
        // Flushing here brings buffered write errors to light before the rename replaces the old
        // store.
        if (!out.flush())
            return false;
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}
