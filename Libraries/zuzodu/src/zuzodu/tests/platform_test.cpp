// The version report: the packed release number, both version paths over their facts, the
// os-release reading and the numbers cache.
#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "zuzodu/src/zuzodu/zuzodu_platform.h"

namespace zuzodu {
namespace {

using namespace PlatformInfo;

TEST(VoiceVersionText, OnlyAWholeThreePartTextPacks)
{
    // One byte per part: 1 << 16 | 4 << 8 | 0. A text that does not parse gives 0.
    EXPECT_EQ(VersionText::toNumber("1.4.0"), 0x10400u);
    EXPECT_EQ(VersionText::toNumber("1.2.3"), 0x10203u);
    EXPECT_EQ(VersionText::toNumber("1.4"), 0u);
    EXPECT_EQ(VersionText::toNumber("1.4.0-beta"), 0u);
    EXPECT_EQ(VersionText::toNumber(" 1.4.0"), 0u);
    // The parts are joined with OR, so the ninth bit of 300 lands on the major number's place: the
    // result is 0x12c02.
    EXPECT_EQ(VersionText::toNumber("1.300.2"), (((1u << 8) | 300u) << 8) | 2u); // minor unmasked

    // Starting at -1 makes an untouched output visible.
    int major = -1, minor = -1, patch = -1;
    for (const char* text : {"x.1.2", "1.4", "1.4.", "1..4", "1.4.0.1", ""}) {
        EXPECT_FALSE(VersionText::fromString(text, &major, &minor, &patch)) << text;
        EXPECT_EQ(major, -1) << text;
    }
    // A null pointer skips a part that is not wanted, so minor keeps its -1. The skipped digits
    // are far too large for an int and still do not make the text fail.
    EXPECT_TRUE(VersionText::fromString("3.99999999999.7", &major, nullptr, &patch));
    EXPECT_EQ(major, 3);
    EXPECT_EQ(minor, -1);
    EXPECT_EQ(patch, 7);
    // 2147483647 is the largest int and is kept; the next number no longer fits and reads as 0
    // without failing the text.
    EXPECT_TRUE(VersionText::fromString("2147483647.2147483648.0", &major, &minor));
    EXPECT_EQ(major, 2147483647);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(getOS(), "WinX64");
}

TEST(VoicePlatform, TheRegistryPathNeedsEveryValue)
{
    RegistryFacts facts;
    facts.opened = true;
    facts.productName = std::string("Windows 10 Pro");
    facts.releaseId = std::string("2009");
    facts.currentBuild = std::string("19045");
    facts.ubr = 3803;
    facts.architecture = kArchitectureAmd64;
    EXPECT_EQ(displayableVersionFrom(facts), "Windows 10 Pro x64 2009 19045.3803");
    facts.architecture = kArchitectureIntel;
    EXPECT_EQ(displayableVersionFrom(facts), "Windows 10 Pro x86 2009 19045.3803");
    // 12 is neither of the two named architectures, so the text says so instead of leaving the
    // place empty.
    facts.architecture = 12;
    EXPECT_EQ(displayableVersionFrom(facts), "Windows 10 Pro (unknown arch) 2009 19045.3803");
    // The explicit length keeps the bytes after the NUL in the string. Without it the constructor
    // itself would stop there, and the cut would not be tested.
    facts.releaseId = std::string("20\0H2", 5); // a text ends at its NUL
    EXPECT_EQ(displayableVersionFrom(facts), "Windows 10 Pro (unknown arch) 20 19045.3803");

    // Each case starts again from the full facts, so exactly one thing is wrong at a time.
    RegistryFacts missing = facts;
    missing.ubr.reset();
    EXPECT_EQ(displayableVersionFrom(missing), "");
    missing = facts;
    // As two-byte characters, 64 of them fill the 128 bytes alone and leave no room for the
    // terminating NUL.
    missing.productName = std::string(64, 'n'); // does not fit in its 128 bytes
    EXPECT_EQ(displayableVersionFrom(missing), "");
    missing = facts;
    // All values are still there; the closed key alone empties the report.
    missing.opened = false;
    EXPECT_EQ(displayableVersionFrom(missing), "");
}

TEST(VoicePlatform, TheTablePathNamesTheSystemFromItsFacts)
{
    VersionFacts ten;
    ten.queried = true;
    ten.major = 10;
    ten.minor = 0;
    ten.build = 19045;
    ten.workstation = true;
    ten.architecture = kArchitectureAmd64;
    ten.productType = 48;
    ten.servicePack = "Service Pack 1";

    // Starts as a copy of ten, so whatever should differ must be set again, the service pack
    // included.
    VersionFacts server7 = ten;
    server7.major = 6;
    server7.minor = 1;
    server7.build = 7601;
    server7.workstation = false;
    server7.productType = 7;
    server7.servicePack = "";
    server7.architecture = kArchitectureIntel;

    VersionFacts noProductInfo = ten;
    // From 6.0 on the edition comes from the product type. Without it the row below expects an
    // empty text, not a name with a gap.
    noProductInfo.productType.reset();

    // Builds facts for the 5.x systems, which leave the product type unset: the rows tell their
    // editions apart by minor number, workstation flag, suite bits and architecture. The fixed
    // build makes every such text end in 2600.
    const auto five = [](unsigned minor, bool workstation, uint32_t suiteMask, int arch, bool r2 = false) {
        VersionFacts f;
        f.queried = true;
        f.major = 5;
        f.minor = minor;
        f.build = 2600;
        f.workstation = workstation;
        f.suiteMask = suiteMask;
        f.architecture = arch;
        f.serverR2 = r2;
        return f;
    };
    // 4.0 has no name in the table, so its text begins with the space that precedes the service
    // pack.
    VersionFacts old;
    old.queried = true;
    old.major = 4;
    old.build = 1381;
    old.servicePack = "Service Pack 6";

    // Rows with two suite bits fix the order of the checks on 5.2 x86 servers: compute wins over
    // datacenter, datacenter over enterprise, and enterprise over blade. A workstation ignores the
    // server bits, so 2000 with the datacenter bit is still Professional. An unknown system such
    // as 5.3 loses its name but keeps its numbers, while facts that were never queried give
    // nothing at all.
    const struct {
        const char* name;
        VersionFacts facts;
        const char* text;
    } rows[] = {
        {"10.0 workstation", ten, "Windows 10 Professional Service Pack 1 x64 - 10.0.19045"},
        {"6.1 server", server7, "Windows Server 2008 R2 Standard Edition x86 - 6.1.7601"},
        {"no product info", noProductInfo, ""},
        {"2000 professional", five(0, true, suite::kDatacenter, 0), "Windows 2000 Professional - 5.0.2600"},
        {"2000 datacenter", five(0, false, suite::kDatacenter, 0), "Windows 2000 Datacenter Server - 5.0.2600"},
        {"2000 advanced", five(0, false, suite::kEnterprise, 0), "Windows 2000 Advanced Server - 5.0.2600"},
        {"2000 server", five(0, false, 0, 0), "Windows 2000 Server - 5.0.2600"},
        {"xp home", five(1, true, suite::kPersonal, 0), "Windows XP Home Edition - 5.1.2600"},
        {"xp pro", five(1, true, 0, 0), "Windows XP Professional - 5.1.2600"},
        {"2003 r2", five(2, false, suite::kEnterprise, 9, true), "Windows Server 2003 R2 Enterprise x64 Edition - 5.2.2600"},
        {"storage", five(2, false, suite::kStorageServer, 0), "Windows Storage Server 2003 Standard Edition - 5.2.2600"},
        {"home server", five(2, false, suite::kHomeServer | suite::kBlade, 0),
         "Windows Home Server Web Edition - 5.2.2600"},
        {"xp x64", five(2, true, 0, 9), "Windows XP Professional x64 Edition - 5.2.2600"},
        {"2003 workstation x86", five(2, true, suite::kDatacenter, 0), "Windows Server 2003 - 5.2.2600"},
        {"2003 datacenter x64", five(2, false, suite::kDatacenter, 9),
         "Windows Server 2003 Datacenter x64 Edition - 5.2.2600"},
        {"2003 standard x64", five(2, false, 0, 9), "Windows Server 2003 Standard x64 Edition - 5.2.2600"},
        {"2003 compute", five(2, false, suite::kComputeServer | suite::kDatacenter, 0),
         "Windows Server 2003 Compute Cluster Edition - 5.2.2600"},
        {"2003 datacenter", five(2, false, suite::kDatacenter | suite::kEnterprise, 0),
         "Windows Server 2003 Datacenter Edition - 5.2.2600"},
        {"2003 enterprise", five(2, false, suite::kEnterprise | suite::kBlade, 0),
         "Windows Server 2003 Enterprise Edition - 5.2.2600"},
        {"5.3", five(3, true, 0, 9), " - 5.3.2600"},
        {"4.0", old, " Service Pack 6 - 4.0.1381"},
        {"no query", VersionFacts{}, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(versionFrom(row.facts), row.text) << row.name;

    // 6.9 has no name, and neither the product type nor the architecture is known, so only the
    // separator and the numbers remain.
    VersionFacts unknownMinor = server7;
    unknownMinor.minor = 9;
    unknownMinor.productType = 99;
    unknownMinor.architecture = 5;
    EXPECT_EQ(versionFrom(unknownMinor), " - 6.9.7601");
    // The fourth number is the kind of system: 1 for a workstation, 0 for a server.
    EXPECT_EQ(versionNumbersFrom(ten), "10.0.19045.1");
    EXPECT_EQ(versionNumbersFrom(server7), "6.1.7601.0");
}

TEST(VoicePlatform, TheOsReleaseFileGivesTheRegistryValues)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("os-release").toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. PRETTY_NAME comes first to show that only the whole key NAME matches; the values
    // cover escaped double quotes and single quotes.
    std::ofstream(path) << "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian \\\"GNU\\\"/Linux\"\n"
                           "VERSION_ID='12'\nID=debian\n";
    const RegistryFacts facts = readRegistryFacts(path);
    EXPECT_TRUE(facts.opened);
    EXPECT_EQ(facts.productName.value_or("?"), "Debian \"GNU\"/Linux");
    EXPECT_EQ(facts.releaseId.value_or("?"), "12");
    // These two are not in the file, so their values depend on the machine. They must exist before
    // the lines below dereference them.
    ASSERT_TRUE(facts.currentBuild && facts.ubr);
    const std::string text = displayableVersionFrom(facts);
    // A search limited to position 0 tests how the text begins. The architecture between the two
    // checked pieces varies by machine and is left out.
    EXPECT_EQ(text.rfind("Debian \"GNU\"/Linux ", 0), 0u) << text;
    EXPECT_NE(text.find(" 12 " + *facts.currentBuild + "." + std::to_string(*facts.ubr)), std::string::npos) << text;

    // Opening the file again truncates it, so NAME is its only line. The missing release then
    // empties the whole report, as an unset registry value does.
    std::ofstream(path) << "NAME=Debian\n"; // no VERSION_ID
    EXPECT_EQ(displayableVersionFrom(readRegistryFacts(path)), "");
    EXPECT_FALSE(readRegistryFacts(dir.filePath("none").toStdString()).opened);
    // No facts for the table path here, so the report is the registry text or nothing.
    EXPECT_EQ(versionFrom(readVersionFacts()), "");
    EXPECT_EQ(getOSVersion(), getOSDisplayableVersion());
}

// flakySource takes no arguments and is passed by address, so its state lives out here where the
// test can reset and read it.
int calls = 0;
bool failNext = true;
VersionFacts flakySource()
{
    ++calls;
    if (failNext) {
        failNext = false;
        // Default facts count as not queried, which makes the numbers text empty.
        return {};
    }
    VersionFacts f;
    f.queried = true;
    f.major = 6;
    f.minor = 1;
    f.build = 42;
    f.workstation = true;
    return f;
}

TEST(VoicePlatform, TheNumbersAreCachedOnlyOnceMade)
{
    // Set again here so that the test also holds when it is repeated in one process.
    calls = 0;
    failNext = true;
    setNumberSource(&flakySource);
    // The first call gets no facts, and its empty answer must not be stored. The second asks again
    // and succeeds, and the third comes from the cache, so the source ran twice for three calls.
    EXPECT_EQ(getOSVersionNumbers(), "");
    EXPECT_EQ(getOSVersionNumbers(), "6.1.42.1");
    EXPECT_EQ(getOSVersionNumbers(), "6.1.42.1");
    EXPECT_EQ(calls, 2);
    setNumberSource(nullptr);
    // The kernel's release as Qt reads it ("6.1.0-18-amd64"): its three numbers, then 1.
    const QStringList parts = QSysInfo::kernelVersion().split(QRegularExpression("[^0-9]+"));
    ASSERT_GE(parts.size(), 3);
    const std::string expected = (parts[0] + "." + parts[1] + "." + parts[2] + ".1").toStdString();
    EXPECT_EQ(getOSVersionNumbers(), expected);
}

} // namespace
} // namespace zuzodu
