// Weapon and spawn tables: any bytes as a weapon, spawn or class file read or fail cleanly, and
// every entry read has a terminated lower-case short name.
// fuzz-libs: vy7_client
#include "fuzz_datafile.h"
#include "weap/weap.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Writes the input over every weapon and spawn table, loads them beside a fixed country list, and
// checks the names of the entries that result. The same bytes then go through the identifier
// parser before the tables are freed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* country = "section,c\n1,UK_,MORV_ENGLAND,ALLIED,1\n";
    const char* classes = "section,AC_\n1,fighter\nsection,GV_\n3,tank\n";
    fuzzWriteDataFile("fuzz_weaptables", "w/weapCountry.csv", reinterpret_cast<const uint8_t*>(country),
                      std::strlen(country));
    // One length in three also makes the input the class file; other lengths get valid classes, so
    // the tables are read against known ones.
    const bool classFile = size % 3 == 0;
    if (classFile)
        fuzzWriteDataFile("fuzz_weaptables", "w/weapClasses.csv", data, size);
    else
        fuzzWriteDataFile("fuzz_weaptables", "w/weapClasses.csv", reinterpret_cast<const uint8_t*>(classes),
                          std::strlen(classes));
    for (const char* b : {"AC_", "GV_", "SV_", "IN_", "MN_"})
        for (const char* k : {"weap.csv", "spawn.csv"})
            fuzzWriteDataFile("fuzz_weaptables", (std::string("w/UK_") + b + k).c_str(), data, size);
    weapReadWeaponTables("w");
    for (int i = 0; i < weapEntryCount(); ++i) {
        const WeaponEntry* e = weapEntryAt(i);
        if (!std::memchr(e->shortName, 0, sizeof e->shortName) || !std::memchr(e->longName, 0, sizeof e->longName))
            __builtin_trap();
        // This walk relies on the terminator check above to stop inside the array.
        for (const char* c = e->shortName; *c; ++c)
            if (std::isupper(static_cast<unsigned char>(*c)))
                __builtin_trap();
    }
    WEAPON_SPEC k{};
    // The string copy supplies the terminating zero that raw input lacks.
    weapParseIdentString(&k, reinterpret_cast<const char*>(std::string(reinterpret_cast<const char*>(data), size).c_str()));
    weapFreeTables();
    return 0;
}
