/*
 * Turns version facts about the system into the texts the client reports. The readers fill a facts
 * record from the os-release file and the kernel, and separate functions format such records
 * without touching the system. The registry-style text is preferred, with the table-style text as
 * the fallback when it comes out empty. The numeric text is the only one kept between calls, under
 * a mutex that also guards its replaceable source.
 */
#include "zuzodu/src/zuzodu/zuzodu_platform.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <mutex>

namespace zuzodu {

namespace VersionText {

// The whole text must be (\d+)\.(\d+)\.(\d+).
bool fromString(const std::string& text, int* major, int* minor, int* patch)
{
    int values[3] = {};
    size_t at = 0;
    for (int group = 0; group < 3; ++group) {
        // The increment steps over the dot, so the digits of the next group start right after it.
        if (group > 0 && (at >= text.size() || text[at++] != '.'))
            return false;
        const size_t start = at;
        long long value = 0;
        // Digits are still consumed once the value has passed the 32-bit limit, but no longer
        // added, so a long run can't overflow the 64-bit value. "99999999999.1.2" still matches
        // and gives 0, 1 and 2.
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            if (value <= 0x7FFFFFFF)
                value = value * 10 + (text[at] - '0');
        if (at == start)
            return false;
        values[group] = value > 0x7FFFFFFF ? 0 : int(value);
    }
    if (at != text.size())
        return false;
    // Nothing is stored until the whole text has matched, which keeps the caller's values intact
    // on false. Null outputs are skipped.
    int* outputs[] = {major, minor, patch};
    for (int i = 0; i < 3; ++i)
        if (outputs[i])
            *outputs[i] = values[i];
    return true;
}

// "1.2.3" gives 0x010203, or 66051. The text "0.0.0" also gives 0, so the result alone doesn't
// tell it from a text that fails to match.
uint32_t toNumber(const std::string& text)
{
    int major = 0, minor = 0, patch = 0;
    if (!fromString(text, &major, &minor, &patch))
        return 0;
    return (((uint32_t(major) << 8) | uint32_t(minor)) << 8) | uint32_t(patch);
}

} // namespace VersionText

namespace PlatformInfo {
namespace {

// A registry text read into 128 bytes: 64 UTF-16 units with the terminating NUL.
bool fits(const std::string& utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes are skipped and each lead byte counts as one unit, or two from 0xF0
        // up, where UTF-16 needs a surrogate pair. With the NUL taking one of the 64, at most 63
        // units pass.
        if ((c & 0xC0) != 0x80)
            units += (c >= 0xF0) ? 2 : 1;
    }
    return units < 64;
}

// With no NUL in the text, find returns npos and the whole text is kept.
std::string cut(const std::string& text) { return text.substr(0, text.find('\0')); }

// Each text starts with a space because it is appended straight to the system name; an unlisted
// type adds nothing.
const char* editionOf(uint32_t productType)
{
    switch (productType) {
    case 1: return " Ultimate Edition";
    case 2: return " Home Basic Edition";
    case 3: return " Home Premium Edition";
    case 4: return " Enterprise Edition";
    case 6: return " Business Edition";
    case 7: return " Standard Edition";
    case 8: return " Datacenter Edition";
    case 9: return " Small Business Server";
    case 10: return " Enterprise Edition";
    case 11: return " Starter Edition";
    case 12: return " Datacenter Edition (core installation)";
    case 13: return " Standard Edition (core installation)";
    case 14: return " Enterprise Edition (core installation)";
    case 15: return " Enterprise Edition for Itanium-based Systems";
    case 17: return " Web Server Edition";
    case 18: return " Cluster Server Edition";
    case 25: return " Small Business Server Premium Edition";
    case 48: return " Professional";
    default: return "";
    }
}

// Major 10 is decided without looking at the minor number, and 6.4 gives the same names. A pair
// not listed gives an empty name, which versionFrom accepts and continues from.
std::string nameAbove5(const VersionFacts& f)
{
    const bool ws = f.workstation;
    if (f.major == 10)
        return ws ? "Windows 10" : "Windows 10 Server";
    if (f.major != 6)
        return "";
    switch (f.minor) {
    case 0: return ws ? "Windows Vista" : "Windows Server 2008";
    case 1: return ws ? "Windows 7" : "Windows Server 2008 R2";
    case 2: return ws ? "Windows 8" : "Windows Server 2012";
    case 3: return ws ? "Windows 8.1" : "Windows Server 2012 R2";
    case 4: return ws ? "Windows 10" : "Windows 10 Server";
    default: return "";
    }
}

// The suite bits are tested in order and the first hit wins, so a mask with both the datacenter
// and enterprise bits is named as datacenter. Reordering the tests would change the name for such
// masks.
std::string name5(const VersionFacts& f)
{
    const auto has = [&](uint32_t bit) { return (f.suiteMask & bit) != 0; };
    const bool amd64 = f.architecture == kArchitectureAmd64;
    switch (f.minor) {
    case 0:
        return std::string("Windows 2000") + (f.workstation             ? " Professional"
                                              : has(suite::kDatacenter) ? " Datacenter Server"
                                              : has(suite::kEnterprise) ? " Advanced Server"
                                                                        : " Server");
    case 1:
        return std::string("Windows XP") + (has(suite::kPersonal) ? " Home Edition" : " Professional");
    case 2: {
        std::string name = f.serverR2                     ? "Windows Server 2003 R2"
                           : has(suite::kStorageServer)   ? "Windows Storage Server 2003"
                           : has(suite::kHomeServer)      ? "Windows Home Server"
                           : (f.workstation && amd64)     ? "Windows XP Professional x64 Edition"
                                                          : "Windows Server 2003";
        // A workstation name is already complete; the edition endings below are for servers.
        if (f.workstation)
            return name;
        if (amd64)
            return name + (has(suite::kDatacenter)   ? " Datacenter x64 Edition"
                           : has(suite::kEnterprise) ? " Enterprise x64 Edition"
                                                     : " Standard x64 Edition");
        return name + (has(suite::kComputeServer) ? " Compute Cluster Edition"
                       : has(suite::kDatacenter)  ? " Datacenter Edition"
                       : has(suite::kEnterprise)  ? " Enterprise Edition"
                       : has(suite::kBlade)       ? " Web Edition"
                                                  : " Standard Edition");
    }
    default:
        return "";
    }
}

// Guards the cached text, its flag and the source pointer together.
std::mutex numbersLock;
std::string numbersCache;
bool numbersCached = false;
NumberSource numberSource = nullptr;

bool kernelNumbers(unsigned out[3], std::string* machine)
{
    utsname name{};
    if (uname(&name) != 0)
        return false;
    out[0] = out[1] = out[2] = 0;
    // Two numbers are enough: "6.8.0-45-generic" gives 6, 8 and 0, while "6.8-rc1" leaves the
    // third at the 0 set above.
    if (std::sscanf(name.release, "%u.%u.%u", &out[0], &out[1], &out[2]) < 2)
        return false;
    if (machine)
        *machine = name.machine;
    return true;
}

int architectureOf(const std::string& machine)
{
    if (machine == "x86_64")
        return kArchitectureAmd64;
    // Matches i386 to i686 by their first letter and last two digits. Other machine names, such as
    // "aarch64", give -1, which the registry-style text shows as an unknown architecture.
    if (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")
        return kArchitectureIntel;
    return -1;
}

// One os-release value: unquoted, or in double or single quotes with backslash escapes.
std::string osReleaseValue(std::string raw)
{
    // The length test keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
        const char quote = raw.front();
        raw = raw.substr(1, raw.size() - 2);
        if (quote == '"') {
            std::string out;
            for (size_t i = 0; i < raw.size(); ++i) {
                // Drops the backslash and keeps the character after it, so \" becomes a plain
                // quote. A backslash at the very end stays. Single-quoted text skips this loop and
                // is kept as it stands.
                if (raw[i] == '\\' && i + 1 < raw.size())
                    ++i;
                out += raw[i];
            }
            return out;
        }
    }
    return raw;
}

} // namespace

std::string displayableVersionFrom(const RegistryFacts& f)
{
    if (!f.opened)
        return "";
    for (const std::optional<std::string>* text : {&f.productName, &f.releaseId, &f.currentBuild})
        if (!*text || !fits(**text))
            return "";
    if (!f.ubr)
        return "";
    const char* arch = f.architecture == kArchitectureAmd64   ? "x64"
                       : f.architecture == kArchitectureIntel ? "x86"
                                                              : "(unknown arch)";
    return cut(*f.productName) + " " + arch + " " + cut(*f.releaseId) + " " + cut(*f.currentBuild) + "." +
           std::to_string(*f.ubr);
}

// Builds the text from left to right: 6.1.7601 as an amd64 workstation with product type 48 and
// "Service Pack 1" gives "Windows 7 Professional Service Pack 1 x64 - 6.1.7601".
std::string versionFrom(const VersionFacts& f)
{
    if (!f.queried)
        return "";
    std::string text;
    if (f.major > 5) {
        text = nameAbove5(f);
        // Above major 5 a missing product type empties the whole text, whereas an unlisted one
        // only leaves the edition out. Major 5 never needs it.
        if (!f.productType)
            return "";
        text += editionOf(*f.productType);
    } else if (f.major == 5) {
        text = name5(f);
    }
    if (!f.servicePack.empty())
        text += " " + f.servicePack;
    if (f.major > 5) {
        if (f.architecture == kArchitectureAmd64)
            text += " x64";
        else if (f.architecture == kArchitectureIntel)
            text += " x86";
    }
    return text + " - " + std::to_string(f.major) + "." + std::to_string(f.minor) + "." + std::to_string(f.build);
}

std::string versionNumbersFrom(const VersionFacts& f)
{
    if (!f.queried)
        return "";
    return std::to_string(f.major) + "." + std::to_string(f.minor) + "." + std::to_string(f.build) + "." +
           (f.workstation ? "1" : "0");
}

RegistryFacts readRegistryFacts(const std::string& osReleasePath)
{
    RegistryFacts facts;
    std::ifstream file(osReleasePath);
    if (!file)
        return facts;
    facts.opened = true;
    std::string line;
    while (std::getline(file, line)) {
        const size_t equals = line.find('=');
        // The search for the equals sign comes first, so an empty line is skipped before its first
        // character is read.
        if (equals == std::string::npos || line[0] == '#')
            continue;
        // A key missing from the file leaves its field unset, and the display text is then empty.
        // If a key occurs twice, the later line wins.
        const std::string key = line.substr(0, equals);
        if (key == "NAME")
            facts.productName = osReleaseValue(line.substr(equals + 1));
        else if (key == "VERSION_ID")
            facts.releaseId = osReleaseValue(line.substr(equals + 1));
    }
    unsigned numbers[3];
    std::string machine;
    if (kernelNumbers(numbers, &machine)) {
        // The kernel's major number stands in for the build and its minor for the ubr. If the
        // kernel query fails, both stay unset and no display text is made.
        facts.currentBuild = std::to_string(numbers[0]);
        facts.ubr = numbers[1];
        facts.architecture = architectureOf(machine);
    }
    return facts;
}

// The default record has queried false, so versionFrom turns it into an empty text.
VersionFacts readVersionFacts() { return {}; }

VersionFacts readNumberFacts()
{
    VersionFacts facts;
    unsigned numbers[3];
    if (!kernelNumbers(numbers, nullptr))
        return facts;
    facts.queried = true;
    facts.major = numbers[0];
    facts.minor = numbers[1];
    facts.build = numbers[2];
    facts.workstation = true;
    return facts;
}

std::string getOS() { return "WinX64"; }

std::string getOSDisplayableVersion() { return displayableVersionFrom(readRegistryFacts()); }

std::string getOSVersion()
{
    const std::string registry = getOSDisplayableVersion();
    // The table facts are read only when the registry-style text is empty.
    return registry.empty() ? versionFrom(readVersionFacts()) : registry;
}

std::string getOSVersionNumbers()
{
    // Held while the source runs, so concurrent first callers wait and then get the cached text. A
    // source must not call this function or setNumberSource, because the mutex isn't recursive.
    std::lock_guard<std::mutex> hold(numbersLock);
    if (numbersCached)
        return numbersCache;
    const VersionFacts facts = numberSource ? numberSource() : readNumberFacts();
    if (!facts.queried)
        return "";
    numbersCache = versionNumbersFrom(facts);
    numbersCached = true;
    return numbersCache;
}

void setNumberSource(NumberSource source)
{
    std::lock_guard<std::mutex> hold(numbersLock);
    numberSource = source;
    // Clearing the flag is enough: the old text is not returned again and is overwritten by the
    // next successful query.
    numbersCached = false;
}

} // namespace PlatformInfo
} // namespace zuzodu
