#pragma once
// The client's version and platform report for the Version message. The servers know Windows
// clients only, so the texts keep Windows' forms; each is made by pure code over a facts
// record, which on Linux is filled from /etc/os-release and the kernel release.
#include <cstdint>
#include <optional>
#include <string>

namespace zuzodu {

namespace VersionText {
// True when the whole text is "major.minor.patch" in decimal; the outputs given receive the
// numbers (one too large for a signed 32-bit integer gives 0). On false they stay untouched.
bool fromString(const std::string& text, int* major = nullptr, int* minor = nullptr, int* patch = nullptr);
// major << 16 | minor << 8 | patch, unmasked; 0 when the text doesn't match.
uint32_t toNumber(const std::string& text);
} // namespace VersionText

namespace PlatformInfo {

constexpr int kArchitectureAmd64 = 9;
constexpr int kArchitectureIntel = 0;

// What the registry path reads: "ProductName", "ReleaseId", "CurrentBuild" and "UBR".
struct RegistryFacts {
    bool opened = false;
    std::optional<std::string> productName, releaseId, currentBuild;
    std::optional<uint32_t> ubr;
    int architecture = -1;
};

// What the table path reads of the system's version record.
struct VersionFacts {
    bool queried = false; // the version query succeeded
    unsigned major = 0, minor = 0, build = 0;
    bool workstation = false;
    uint32_t suiteMask = 0;
    std::string servicePack;
    int architecture = -1;
    std::optional<uint32_t> productType; // the product-type lookup; empty when it is missing or fails
    bool serverR2 = false;
};

namespace suite {
constexpr uint32_t kEnterprise = 0x2, kDatacenter = 0x80, kPersonal = 0x200, kBlade = 0x400,
                   kStorageServer = 0x2000, kComputeServer = 0x4000, kHomeServer = 0x8000;
}

std::string displayableVersionFrom(const RegistryFacts& facts);
std::string versionFrom(const VersionFacts& facts);
std::string versionNumbersFrom(const VersionFacts& facts);

// This system's facts: the registry path from the os-release file (NAME, VERSION_ID) and the
// kernel release's first two numbers; the table path has no facts here. The numbers' facts are
// the kernel release's major, minor and patch, as a workstation.
RegistryFacts readRegistryFacts(const std::string& osReleasePath = "/etc/os-release");
VersionFacts readVersionFacts();
VersionFacts readNumberFacts();

std::string getOS();
std::string getOSVersion();
std::string getOSDisplayableVersion();
// Cached once made; a failed query caches nothing, so the next call tries again.
std::string getOSVersionNumbers();

// Tests only: where the numbers' facts come from (null: the kernel), and the cache emptied.
using NumberSource = VersionFacts (*)();
void setNumberSource(NumberSource source);

} // namespace PlatformInfo
} // namespace zuzodu
